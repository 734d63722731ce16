// Sentences per second of the whole analysis (ejmtdic_exec_morphana) over a
// prose text of the sample words in which most sentences hold names of
// persons and companies, with the proper-noun stage on and off
// (EMORPH_PROPN).  The engine runs on a copy of the compiled sample data in
// a private folder; the text is analysed whole per iteration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ejmtdic.h"
#include "morph/mstage.h"
#include "morph/mword.h"
#include "support/runkit.h"

namespace fs = std::filesystem;

namespace {

const char *const sentences[] = {
    "Kenji Tanaka, who wrote the book, is here.",
    "Tanaka arrived.",
    "Mr. Smith met the president of General Electric Co. in London.",
    "Smith et al. wrote the book.",
    "We met President Kennedy.",
    "Johnson & Company sells the box.",
    "The code is by Free Software Foundation, Inc.",
    "He met Kenji Tanaka, president of the bank.",
    "The box weighs 3.5 kg.",
    "They will reopen the school.",
};

std::string text(int copies)
{
    std::string t;
    for (int i = 0; i < copies; ++i)
        for (const char *s : sentences)
            t += std::string(s) + " ";
    return t + "\n";
}

// Starts the engine with the switch; "" or the reason it failed.
std::string start(const std::string &dir, const char *propn)
{
    setenv("EMORPH_PROPN", propn, 1);
    mpropn_forget();
    return ejt::start_copy(dir, {{"EMORPH_PROPN", propn}});
}

void BM_analysis(benchmark::State &st)
{
    const char *propn = st.range(0) ? "Y" : "N";
    std::string dir = ejt::sample_copy(EJ_SAMPLE_DIR, "ejpropn");
    if (dir.empty()) {
        st.SkipWithError("no scratch folder");
        return;
    }
    std::string err = start(dir, propn);
    if (!err.empty()) {
        st.SkipWithError(err.c_str());
        fs::remove_all(dir);
        return;
    }
    std::string t = text(20);
    long nsent = 0;
    for (auto _ : st) {
        mname_clear();
        nsent += ejt::analyse_through(t);
    }
    st.counters["sentences/s"] = benchmark::Counter(double(nsent), benchmark::Counter::kIsRate);
    ejmtdic_terminate();
    fs::remove_all(dir);
}
BENCHMARK(BM_analysis)->ArgName("propn")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
