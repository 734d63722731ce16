// The dictionary set: dicopen_all on a generated set (a 100,000-entry
// common dictionary, a 5,000-entry user dictionary of which half the
// headwords are also common ones, so they merge, and a 2,000-entry technical
// dictionary), and dlookup_all per second over it for keys of one, two and
// three words, warm (64 keys asked over and over) and cold (the page cache
// emptied before every look-up).  The peak resident set of the process
// (which also built the dictionaries) is reported as a counter, and the
// memory the open set holds as held_kb.
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench_vocab.h"
#include "dic/dcache.h"
#include "dic/dicfile.h"
#include "dic/dicfile_build.h"
#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "env/dsw.h"

namespace {

const char *const paths[] = {"/tmp/ejdicset_bench.dic", "/tmp/ejdicset_bench.etd", "/tmp/ejdicset_bench.eud"};

struct benchset {
    std::vector<std::string> words, pairs, triples;
    bool ok = false;
};

bool write(const std::vector<std::string> &heads, int kind, const char *path)
{
    ejd_dicopts o;
    o.kind = kind;
    std::vector<uint8_t> img;
    std::string err;
    return ejd_build_dic(bv_lexicon(heads), BV_SCHEMA, o, &img, &err) == 0 && ejd_write_file(path, img, &err);
}

benchset &set()
{
    static benchset b = [] {
        benchset s;
        std::mt19937 rng(7);
        benchvocab v = bv_make(rng);
        const std::set<std::string> &heads = v.heads;
        const std::vector<std::string> &singles = v.singles;
        s.pairs = v.pairs;
        s.triples = v.triples;
        std::set<std::string> user, tech;
        while (user.size() < 2500)
            user.insert(singles[rng() % singles.size()]);
        while (user.size() < 5000)
            user.insert(bv_word(rng) + "q");
        while (tech.size() < 2000)
            tech.insert(singles[rng() % singles.size()]);
        if (!write({heads.begin(), heads.end()}, 0, paths[0]) || !write({tech.begin(), tech.end()}, 1, paths[1]) ||
            !write({user.begin(), user.end()}, 2, paths[2]))
            return s;
        std::vector<std::string> users(user.begin(), user.end());
        for (size_t k = 0; k < 20000; ++k)
            s.words.push_back(k % 2 ? users[rng() % users.size()] : singles[rng() % singles.size()]);
        s.ok = true;
        return s;
    }();
    return b;
}

void peak(benchmark::State &state)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_kb"] = static_cast<double>(ru.ru_maxrss);
}

void BM_dicopen_all(benchmark::State &state)
{
    if (!set().ok) {
        state.SkipWithError("benchmark dictionaries not built");
        return;
    }
    {
        // What the open set holds: directories, tables, resident areas and
        // the search buffers.
        int16_t ver;
        dicopen_all(paths[0], paths[1], paths[2], &ver);
        double held = static_cast<double>(dmerge_sw.bufs) * DREC_MAX * (sizeof(drec) + sizeof(dsrc));
        for (const dicfile &d : dicfiles)
            if (d.fd >= 0)
                held += static_cast<double>(d.dirsize + d.ressize + DTBL_SIZE + 1);
        state.counters["held_kb"] = held / 1024;
        dicclose_all();
    }
    for (auto _ : state) {
        int16_t ver;
        int rc = dicopen_all(paths[0], paths[1], paths[2], &ver);
        benchmark::DoNotOptimize(rc);
        state.PauseTiming();
        dicclose_all();
        state.ResumeTiming();
    }
    peak(state);
}

enum { COLD, WARM };

void run(benchmark::State &state, std::vector<std::string> keys, int mode)
{
    int16_t ver;
    if (!set().ok || dicopen_all(paths[0], paths[1], paths[2], &ver) != 0) {
        state.SkipWithError("benchmark dictionaries not opened");
        return;
    }
    dmerge_sw.dicflags = 0;
    if (mode == WARM && keys.size() > 64)
        keys.resize(64);
    std::vector<std::vector<dwords>> k(keys.size(), std::vector<dwords>(DWORDS_MAX + 1));
    for (size_t i = 0; i < keys.size(); ++i)
        dwords_split(keys[i].c_str(), k[i].data());
    static drec recs[DREC_MAX];
    size_t i = 0, found = 0;
    for (auto _ : state) {
        if (mode == COLD)
            dcache_reset();
        uint8_t m;
        int rc = dlookup_all(k[i].data(), recs, &m, 1);
        found += rc > 0;
        benchmark::DoNotOptimize(rc);
        if (++i == k.size())
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["hit_ratio"] = state.iterations() ? static_cast<double>(found) / state.iterations() : 0;
    peak(state);
    dicclose_all();
}

void BM_all_single_cold(benchmark::State &s) { run(s, set().words, COLD); }
void BM_all_single_warm(benchmark::State &s) { run(s, set().words, WARM); }
void BM_all_two_words_cold(benchmark::State &s) { run(s, set().pairs, COLD); }
void BM_all_two_words_warm(benchmark::State &s) { run(s, set().pairs, WARM); }
void BM_all_three_words_cold(benchmark::State &s) { run(s, set().triples, COLD); }
void BM_all_three_words_warm(benchmark::State &s) { run(s, set().triples, WARM); }

BENCHMARK(BM_dicopen_all)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_all_single_cold);
BENCHMARK(BM_all_single_warm);
BENCHMARK(BM_all_two_words_cold);
BENCHMARK(BM_all_two_words_warm);
BENCHMARK(BM_all_three_words_cold);
BENCHMARK(BM_all_three_words_warm);

} // namespace
