// Words per second of the sentence reader (reading, splitting, tokenising)
// over the licence texts of /usr/share/common-licenses (regular files in
// name order, links skipped), repeated to a million words or more.  Words
// are counted as wc -w counts them.  Run over the fake morphology (the
// segmentation alone) and over the engine started on the sample data (the
// real morphology), at 1x and 4x the fixture; the peak resident memory is
// reported as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "api/dapi.h"
#include "ejmtdic.h"
#include "env/dsw.h"
#include "env/dtext.h"
#include "mcon/mcon.h"
#include "mcon/mcon_morph.h"
#include "support/fakemorph.h"
#include "support/runkit.h"

namespace {

namespace fs = std::filesystem;

size_t wc_words(const std::string &s)
{
    size_t n = 0;
    bool in = false;
    for (unsigned char c : s) {
        bool sp = c == ' ' || (c >= '\t' && c <= '\r');
        if (!sp && !in)
            ++n;
        in = !sp;
    }
    return n;
}

// The licence texts once, repeated to a million words; empty when the
// folder is absent.
const std::string &fixture(size_t *words)
{
    static std::string text;
    static size_t count = 0;
    static bool done = false;
    if (!done) {
        done = true;
        const fs::path dir = "/usr/share/common-licenses";
        std::error_code ec;
        std::vector<fs::path> files;
        if (fs::is_directory(dir, ec))
            for (const auto &e : fs::directory_iterator(dir, ec))
                if (!e.is_symlink() && e.is_regular_file())
                    files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::string once;
        for (const fs::path &p : files) {
            once += ejt::read_text(p.string());
            once += "\n\n";
        }
        size_t w = wc_words(once);
        if (w > 0)
            while (count < 1000000) {
                text += once;
                count += w;
            }
    }
    *words = count;
    return text;
}

double peak_kib()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss);
}

// Reads the whole text; the number of sentences.
size_t read_all(const std::string &text)
{
    dapi_settext(text.c_str());
    dapi_setfirst(1);
    size_t n = 0;
    for (;;) {
        int r = dapi_readsent();
        if (r == 1 || r == -2)
            return n;
        ++n;
    }
}

void run(benchmark::State &st)
{
    size_t words;
    const std::string &once = fixture(&words);
    if (once.empty()) {
        st.SkipWithError("/usr/share/common-licenses is absent: no fixture");
        return;
    }
    std::string text;
    for (int i = 0; i < st.range(0); ++i)
        text += once;
    words *= static_cast<size_t>(st.range(0));
    size_t sentences = 0;
    for (auto _ : st)
        sentences = read_all(text);
    st.counters["words/s"] = benchmark::Counter(static_cast<double>(words) * static_cast<double>(st.iterations()),
                                                benchmark::Counter::kIsRate);
    st.counters["words"] = static_cast<double>(words);
    st.counters["sentences"] = static_cast<double>(sentences);
    st.counters["peak_KiB"] = peak_kib();
}

void BM_reader_fake(benchmark::State &st)
{
    fakemorph::install();
    fakemorph::sample();
    dqmode = 1;
    run(st);
    size_t words;
    fixture(&words);
    st.counters["lookups/word"] =
        static_cast<double>(fakemorph::calls()) / (static_cast<double>(words) * st.range(0) * st.iterations());
    fakemorph::uninstall();
}
BENCHMARK(BM_reader_fake)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);

// A private registry root naming the sample data (the key files of the
// registry stand-in): the key text.
std::string sample_key()
{
    char tmpl[] = "/tmp/mcon_bench.XXXXXX";
    std::string root = mkdtemp(tmpl);
    return ejt::write_key(root, "mconbench", {{"EJPATH", EJ_SAMPLE_DIR}, {"EJTMPDIR", root}, {"EJLOCKDIR", root}});
}

void BM_reader_sample_data(benchmark::State &st)
{
    static bool started = false;
    if (!started) {
        std::string key = sample_key();
        if (ejt::start_engine(key) != 0) {
            st.SkipWithError("the engine does not start on the sample data");
            return;
        }
        started = true;
    }
    mcon_setmorph(nullptr);
    run(st);
}
BENCHMARK(BM_reader_sample_data)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
