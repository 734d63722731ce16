// The ordering pass and the path search on seeded hand-built lattices of
// 10, 25 and 50 positions (about 2.2 readings per position, a tenth of
// them spanning two), with the sample rules (data/ichie.rul) and with a
// generated set of 50 rules: the rules alone, the search alone (no rules
// loaded) and both together, as posseq_extract runs them.  Each run
// reports sentences and words per second and the median and 99th
// percentile time of one sentence; one lattice runs the search to its
// 200-path limit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "env/trbuf.h"
#include "morph/ichiod.h"
#include "morph/mswlist.h"
#include "morph/ordrule.h"
#include "morph/posseq.h"
#include "morph/rules_build.h"
#include "prop/pclist.h"
#include "support/handlattice.h"
#include "support/runkit.h"

namespace {

const char *const vocab[][2] = {
    {"the", "det"}, {"a", "det"}, {"can", "aux"}, {"can", "n"}, {"walk", "vi"}, {"walk", "n"},
    {"book", "n"},  {"book", "vt"}, {"to", "pre"}, {"I", "np"}, {"we", "np"}, {"open", "adj"},
    {"open", "vt"}, {"red", "adj"}, {"is", "vb"}, {"door", "n"}, {"room", "n"}, {"watch", "vt"},
    {"watch", "n"}, {"well", "adv"}, {"that", "cjs"}, {"that", "det"}, {"stop", "vi"}, {"stop", "n"},
};

struct readyl {
    std::vector<swrec> nodes;
    uint8_t count;
    int words;
};

// A seeded lattice of `positions` positions, linked as the analysis links.
readyl make_lattice(int positions, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<swrec> n(1);
    ejt::swnode(n[0], "", "", 0, 1);
    for (int p = 1; p <= positions; ++p) {
        int r = int(rng() % 100);
        int k = r < 25 ? 1 : r < 65 ? 2 : r < 90 ? 3 : 4;
        for (int i = 0; i < k; ++i) {
            const auto &v = vocab[rng() % (sizeof vocab / sizeof vocab[0])];
            int span = (p < positions && rng() % 10 == 0) ? 2 : 1;
            swrec s;
            ejt::swnode(s, v[0], v[1], p, span);
            n.push_back(s);
            n.back().prio[19] = uint8_t(rng() % 4);   // level, moved into the links below
        }
    }
    swrec end;
    ejt::swnode(end, "", "", positions + 1, 1);
    n.push_back(end);
    int last = int(n.size()) - 1;
    std::vector<uint8_t> into(n.size());
    for (size_t w = 0; w < n.size(); ++w)
        into[w] = n[w].prio[19];
    ejt::swlink(n.data(), last, into.data());
    for (swrec &s : n)
        s.prio[19] = 0;
    return {n, uint8_t(n.size()), positions};
}

void put_lattice(const readyl &l)
{
    pcreset();
    std::copy(l.nodes.begin(), l.nodes.end(), swlist);
    swnum = l.count;
}

bool keep_utf8(std::string_view in, std::string *out)
{
    *out = std::string(in);
    return true;
}

// 50 rules in the shapes the sample uses, over the benchmark's codes.
std::string stress_rules()
{
    const char *pos[] = {"det", "aux", "n", "vt", "vi", "adj", "np", "pre", "adv", "cjs", "vb"};
    std::string s;
    std::mt19937 rng(11);
    for (int i = 0; i < 50; ++i) {
        const char *a = pos[rng() % 11], *b = pos[rng() % 11], *c = pos[rng() % 11];
        switch (i % 5) {
        case 0:
            s += "common s" + std::to_string(i) + " (and (test \"*%pos=" + a + "\") (find \">*+1%pos=" + b +
                 "|pos=" + c + "\") (do \"inc(2)\"))\n";
            break;
        case 1:
            s += "common s" + std::to_string(i) + " (and (test \"*%pos=" + a + "\") (find \"<*-1%pos=" + b +
                 "\") (do \"dec(1)\"))\n";
            break;
        case 2:
            s += "common s" + std::to_string(i) + " (if (test \"*%pos=" + a + "&sw!=the\") (or (find \">*+2%pos=" + b +
                 "\") (find \">*+1%pos=" + c + "\")) (do \"NUL\"))\n";
            break;
        case 3:
            s += "common s" + std::to_string(i) + " (and (test \"*%pos=" + a + " with any pos=" + b +
                 "\") (do \"inc(*%,1)\"))\n";
            break;
        default:
            s += "final s" + std::to_string(i) + " (and (test \"*%pos=" + a + "\") (and (find \"r1:>*+1%pos=" + b +
                 "\") (do \"set(r1%,5)\")))\n";
            break;
        }
    }
    return s;
}

// Rule sets by name, built once into their own folders.
std::string rules_folder(const std::string &which)
{
    std::string dir = ejt::scratch_name("ejrules_bench", "." + which);
    if (std::filesystem::exists(dir + "/ichie.dic"))
        return dir;
    std::filesystem::create_directories(dir);
    std::string src = std::string(EJ_SOURCE_DIR_BENCH) + "/data/";
    std::vector<uint8_t> lx, fr, ich;
    std::string err;
    lxt_build(ejt::read_text(src + "ejlextbl.txt"), "lx", keep_utf8, &lx, &err);
    frl_build(ejt::read_text(src + "efilrule.txt"), "fr", &fr, &err);
    ichc_names names;
    ichc_names_of(lx, &names, &err);
    ichc_rules rules;
    std::string text = which == "sample" ? ejt::read_text(src + "ichie.rul") : which == "stress" ? stress_rules() : "";
    if (ichc_compile(text, which, names, keep_utf8, &rules, &err))
        std::fprintf(stderr, "rules: %s\n", err.c_str());
    ichc_image(rules, &ich);
    ejt::write_bytes(dir + "/ejlextbl.dic", lx.data(), lx.size());
    ejt::write_bytes(dir + "/efilrule.dic", fr.data(), fr.size());
    ejt::write_bytes(dir + "/ichie.dic", ich.data(), ich.size());
    return dir;
}

void load(const std::string &which)
{
    filrule_free();
    setenv("EJPATH", rules_folder(which).c_str(), 1);
    if (filrule_load(-1))
        std::fprintf(stderr, "rules %s do not load\n", which.c_str());
}

enum { RULES_ONLY, SEARCH_ONLY, BOTH };

void run(benchmark::State &st, const std::string &rules, int what)
{
    int positions = int(st.range(0));
    load(what == SEARCH_ONLY ? "none" : rules);
    std::vector<readyl> ls;
    for (uint32_t s = 0; s < 64; ++s)
        ls.push_back(make_lattice(positions, 1000 + s));
    std::vector<double> times;
    size_t i = 0;
    long words = 0;
    for (auto _ : st) {
        const readyl &l = ls[i++ % ls.size()];
        put_lattice(l);
        auto t0 = std::chrono::steady_clock::now();
        if (what == RULES_ONLY)
            ichiji_exec();
        else
            posseq_extract(0, 0);
        auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        words += l.words;
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        st.counters["median_us"] = times[times.size() / 2];
        st.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        // The rate one call at the median time gives (without the copy of
        // the lattice that every iteration makes).
        st.counters["median_sentences/s"] = 1e6 / times[times.size() / 2];
    }
    st.counters["sentences/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    st.counters["words/s"] = benchmark::Counter(double(words), benchmark::Counter::kIsRate);
    filrule_free();
}

void BM_SampleRules(benchmark::State &st) { run(st, "sample", RULES_ONLY); }
void BM_SampleRulesAndSearch(benchmark::State &st) { run(st, "sample", BOTH); }
void BM_SearchOnly(benchmark::State &st) { run(st, "none", SEARCH_ONLY); }
void BM_StressRules(benchmark::State &st) { run(st, "stress", RULES_ONLY); }
void BM_StressRulesAndSearch(benchmark::State &st) { run(st, "stress", BOTH); }
BENCHMARK(BM_SampleRules)->Arg(10)->Arg(25)->Arg(50);
BENCHMARK(BM_SearchOnly)->Arg(10)->Arg(25)->Arg(50);
BENCHMARK(BM_SampleRulesAndSearch)->Arg(10)->Arg(25)->Arg(50);
BENCHMARK(BM_StressRules)->Arg(10)->Arg(25)->Arg(50);
BENCHMARK(BM_StressRulesAndSearch)->Arg(10)->Arg(25)->Arg(50);

// Twelve positions of two equal readings, the hook rejecting every path
// after the first: the search runs to its 200-path limit.
void BM_SearchToPathLimit(benchmark::State &st)
{
    load("none");
    std::vector<swrec> n(1);
    ejt::swnode(n[0], "", "", 0, 1);
    for (int p = 1; p <= 12; ++p)
        for (const char *pos : {"n", "v"}) {
            swrec s;
            ejt::swnode(s, "w", pos, p, 1);
            n.push_back(s);
        }
    swrec end;
    ejt::swnode(end, "", "", 13, 1);
    n.push_back(end);
    std::vector<uint8_t> into(n.size(), 0);
    ejt::swlink(n.data(), int(n.size()) - 1, into.data());
    readyl l{n, uint8_t(n.size()), 12};
    static int calls;
    ps_hook = [](int, int b, int, int *, int, int, int) { return b ? 0 : (++calls == 1 ? 0 : -1); };
    int paths = 0;
    for (auto _ : st) {
        put_lattice(l);
        calls = 0;
        posseq_extract(0, 0);
        paths = posseq_pathcount();
    }
    ps_hook = hk_nop_b;
    st.counters["paths"] = paths;
    st.counters["sentences/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    filrule_free();
}
BENCHMARK(BM_SearchToPathLimit);

} // namespace
