// Look-ups per second in a generated 100,000-entry common dictionary: single
// words and two- and three-word sequences.  Cold: the page cache is emptied
// before every look-up of 20,000 random keys.  Warm: 64 keys asked over and
// over, their pages staying in the cache.  Random: the 20,000 keys with the
// cache kept (most pages miss, as the dictionary has ~2,900 pages).  The
// peak resident set of the process is reported as a counter.
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench_vocab.h"
#include "dic/dicfile_build.h"
#include "dic/dicfile.h"
#include "dic/dcache.h"
#include "dic/dlookup.h"

namespace {

struct benchdic {
    std::vector<std::string> words, pairs, triples;
    bool ok = false;
};

benchdic &dic()
{
    static benchdic d = [] {
        benchdic b;
        std::mt19937 rng(42);
        benchvocab v = bv_make(rng);
        const std::vector<std::string> &singles = v.singles;
        b.pairs = v.pairs;
        b.triples = v.triples;
        std::string lex = bv_lexicon(v.heads), err;
        const std::string schema = BV_SCHEMA;
        ejd_dicopts o;
        std::vector<uint8_t> img;
        if (ejd_build_dic(lex, schema, o, &img, &err) || !ejd_write_file("/tmp/ejdic_bench.dic", img, &err))
            return b;
        if (dicfile_open("/tmp/ejdic_bench.dic", 0, DKIND_COMMON, false) != 0)
            return b;
        // Sequences as the analysis forms them: half are entries, half are
        // two or three dictionary words that form no entry.
        for (size_t k = 0; k < 20000; ++k) {
            b.words.push_back(singles[rng() % singles.size()]);
            if (k % 2)
                b.pairs[k % b.pairs.size()] = singles[rng() % singles.size()] + " " + singles[rng() % singles.size()];
        }
        b.ok = true;
        return b;
    }();
    return d;
}

enum { COLD, WARM, RANDOM };

void run(benchmark::State &state, std::vector<std::string> keys, int min, int mode)
{
    if (!dic().ok) {
        state.SkipWithError("benchmark dictionary not built");
        return;
    }
    if (mode == WARM && keys.size() > 64)
        keys.resize(64);
    std::vector<std::vector<dwords>> k(keys.size(), std::vector<dwords>(DWORDS_MAX + 1));
    for (size_t i = 0; i < keys.size(); ++i)
        dwords_split(keys[i].c_str(), k[i].data());
    static drec recs[DREC_MAX];
    static dsrc labs[DREC_MAX];
    size_t i = 0, found = 0;
    for (auto _ : state) {
        if (mode == COLD)
            dcache_reset();
        uint8_t m;
        int rc = dlookup1(k[i].data(), recs, labs, &m, min, 0, 0, 0, "c", "c");
        found += rc > 0;
        benchmark::DoNotOptimize(rc);
        if (++i == k.size())
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["hit_ratio"] = state.iterations() ? static_cast<double>(found) / state.iterations() : 0;
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_kb"] = static_cast<double>(ru.ru_maxrss);
}

void BM_single_cold(benchmark::State &s) { run(s, dic().words, -1, COLD); }
void BM_single_warm(benchmark::State &s) { run(s, dic().words, -1, WARM); }
void BM_single_random(benchmark::State &s) { run(s, dic().words, -1, RANDOM); }
void BM_two_words_cold(benchmark::State &s) { run(s, dic().pairs, 1, COLD); }
void BM_two_words_warm(benchmark::State &s) { run(s, dic().pairs, 1, WARM); }
void BM_two_words_random(benchmark::State &s) { run(s, dic().pairs, 1, RANDOM); }
void BM_three_words_cold(benchmark::State &s) { run(s, dic().triples, 1, COLD); }
void BM_three_words_warm(benchmark::State &s) { run(s, dic().triples, 1, WARM); }
void BM_three_words_random(benchmark::State &s) { run(s, dic().triples, 1, RANDOM); }

BENCHMARK(BM_single_cold);
BENCHMARK(BM_single_warm);
BENCHMARK(BM_single_random);
BENCHMARK(BM_two_words_cold);
BENCHMARK(BM_two_words_warm);
BENCHMARK(BM_two_words_random);
BENCHMARK(BM_three_words_cold);
BENCHMARK(BM_three_words_warm);
BENCHMARK(BM_three_words_random);

} // namespace
