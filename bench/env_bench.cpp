// Throughput of the per-sentence text paths: the caller-code boundary and
// the wildcard matchers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "env/dsw.h"
#include "env/kcode.h"
#include "env/wcmatch.h"

namespace {

// "The engine reads 日本語 text." repeated, in Shift_JIS.
std::string sample_sjis(int times)
{
    const std::string one = "The engine reads \x93\xFA\x96\x7B\x8C\xEA text with \xB6\xDE\xD7\xBD. ";
    std::string s;
    for (int i = 0; i < times; ++i)
        s += one;
    return s;
}

// One pass is three steps over a single buffer: kc_in fills it from src, then kc_normin and kc_z2a
// work on it in place. Because kc_in starts from src again in each iteration, the later steps
// never see their own earlier output.
void BM_caller_text_in(benchmark::State &st)
{
    // dcharcode is a global, set here to go with the Shift_JIS sample and put back to 0 at the
    // end, as later benchmarks share the process.
    dcharcode = 1;
    std::string src = sample_sjis(static_cast<int>(st.range(0)));
    std::vector<char> buf(src.size() + kc_hkcnt(src.c_str()) + 5);
    for (auto _ : st) {
        kc_in(src.c_str(), buf.data(), buf.size());
        kc_normin(buf.data(), buf.size());
        kc_z2a(buf.data());
        benchmark::DoNotOptimize(buf.data());
    }
    // Counts source bytes, not the bytes written to buf.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(src.size()));
    dcharcode = 0;
}
BENCHMARK(BM_caller_text_in)->Arg(1)->Arg(100);

void BM_text_out(benchmark::State &st)
{
    dcharcode = 1;
    std::string src = sample_sjis(100);
    std::vector<char> eng(src.size() * 2 + 5);
    // Done once outside the loop, so only the outward conversion is measured.
    kc_toint(src.c_str(), eng.data(), eng.size());
    std::string text(eng.data());
    for (auto _ : st) {
        // kc_toout converts in place, so each iteration needs a fresh copy; the time of that copy
        // is included.
        std::string b = text;
        kc_toout(b.data());
        benchmark::DoNotOptimize(b.data());
    }
    dcharcode = 0;
}
BENCHMARK(BM_text_out);

void BM_wcmatch(benchmark::State &st)
{
    const char *texts[] = {"nn_sg", "vb_past", "adj_comp", "running", "prp_obj"};
    const char *pats[] = {"nn*", "vb*", "*_comp", "run*ing", "*_*b*"};
    // One iteration is 25 matches, five texts against five patterns, hits and misses mixed.
    for (auto _ : st)
        for (const char *t : texts)
            for (const char *p : pats)
                benchmark::DoNotOptimize(wcmatch(t, p));
}
BENCHMARK(BM_wcmatch);

void BM_wcmatchcap(benchmark::State &st)
{
    char cap[64];
    for (auto _ : st) {
        benchmark::DoNotOptimize(wcmatchcap("1,234.56", "#", cap));
        benchmark::DoNotOptimize(wcmatchcap("U.S.A", "^", cap));
        benchmark::DoNotOptimize(wcmatchcap("page12", "page#", cap));
    }
}
BENCHMARK(BM_wcmatchcap);

} // namespace
