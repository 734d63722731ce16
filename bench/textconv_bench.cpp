// The programs' text converter over a real-size source: the UTF-8 check
// that runs over every ejdata source before it is built, the strict
// UTF-8 -> EUC-JP conversion of each target text, and the host's replacing
// EUC-JP -> UTF-8 conversion of its output, against a bare iconv call as
// the baseline; and the host's replacing UTF-8 -> EUC-JP conversion of an
// input strewn with characters that have no EUC-JP form (emoji), of 1 MB
// and 4 MB, which must grow with the text and not with its square.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <string>

#include "progs/common/ejconv.h"

namespace {

// A lexicon-like text: ASCII headwords and Japanese target words.
const std::string &sample_text()
{
    static const std::string t = [] {
        std::string s;
        while (s.size() < (1u << 20))
            s += "look forward to | vpt | を楽しみに待つ | infhd=1\nbank | n | -金融-銀行 -川-土手\n";
        return s;
    }();
    return t;
}

const std::string &sample_euc()
{
    static const std::string e = [] {
        std::string out;
        ejconv(EJCONV_UTF8, EJCONV_EUCJP, sample_text(), &out);
        return out;
    }();
    return e;
}

void BM_Utf8Check(benchmark::State &st)
{
    const std::string &t = sample_text();
    for (auto _ : st)
        benchmark::DoNotOptimize(ejconv_utf8_check(t));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * t.size()));
}
BENCHMARK(BM_Utf8Check);

void BM_Utf8ToEucStrict(benchmark::State &st)
{
    const std::string &t = sample_text();
    std::string out;
    for (auto _ : st)
        benchmark::DoNotOptimize(ejconv(EJCONV_UTF8, EJCONV_EUCJP, t, &out));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * t.size()));
}
BENCHMARK(BM_Utf8ToEucStrict);

void BM_EucToUtf8Replacing(benchmark::State &st)
{
    const std::string &e = sample_euc();
    std::string out;
    for (auto _ : st)
        benchmark::DoNotOptimize(ejconv_subst(EJCONV_EUCJP, EJCONV_UTF8, e, &out));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * e.size()));
}
BENCHMARK(BM_EucToUtf8Replacing);

// English prose with an emoji (no EUC-JP form) every few words, `size`
// bytes long or a little more.
std::string emoji_text(size_t size)
{
    std::string s;
    while (s.size() < size)
        s += "We like \xF0\x9F\x98\x80 tea and \xF0\x9F\x8D\xB5 cake; the cat \xF0\x9F\x90\x88 sleeps.\n";
    return s;
}

void BM_Utf8ToEucReplacingEmoji(benchmark::State &st)
{
    const std::string t = emoji_text(static_cast<size_t>(st.range(0)) << 20);
    std::string out;
    for (auto _ : st)
        benchmark::DoNotOptimize(ejconv_subst(EJCONV_UTF8, EJCONV_EUCJP, t, &out, '?'));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * t.size()));
}
BENCHMARK(BM_Utf8ToEucReplacingEmoji)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The baseline: one iconv call over the same text, no checks.
void BM_BareIconvUtf8ToEuc(benchmark::State &st)
{
    const std::string &t = sample_text();
    std::string out(t.size() * 2, '\0');
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    for (auto _ : st) {
        char *ip = const_cast<char *>(t.data()), *op = out.data();
        size_t il = t.size(), ol = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
    }
    iconv_close(cd);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * t.size()));
}
BENCHMARK(BM_BareIconvUtf8ToEuc);

} // namespace
