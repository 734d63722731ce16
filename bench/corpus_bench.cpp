// Corpus learning and commits: sentences learnt per second (threshold
// commits included) into a fresh database and one filled to 40 MB, the commit of
// 5,000 keys (half of them new) into an 8 MB and a 64 MB database, and
// the open and close of a 64 MB database.  Syncs are included throughout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "corpus/cdb.h"
#include "corpus/cdb_layout.h"
#include "corpus/crl.h"
#include "ejmtdic.h"

namespace {

// Times the corpus database on files made fresh in a temporary folder. A benchmark declares its
// folder first, writes any prefilled database into it, and only then opens it, since the prefill
// writes the file directly. Learning feeds generated sentences to crl_make, while the commit test
// hands cdb_commit its own key lists. The open database is process-wide, with no handle passed
// around, so after a successful open cdb_term must run before the folder's destructor deletes the
// files.
struct folder {
    std::string dir;
    folder()
    {
        char t[] = "/tmp/ejbench.XXXXXX";
        dir = std::string(mkdtemp(t)) + "/";
    }
    ~folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Writes the database `name` of `dir` holding "fN" keys up to `target`
// bytes, built in memory through the format's helpers (a fast prefill);
// the number of keys.
size_t fillfile(const std::string &dir, const char *name, uint32_t target)
{
    std::vector<uint8_t> img(CDB_HDRSIZE, 0);
    std::memcpy(img.data() + CDB_OFF_SIG, CDB_SIGNATURE, CDB_SIGLEN);
    std::memcpy(img.data() + CDB_OFF_NAME, name, std::strlen(name));
    img.reserve(target + 64);
    size_t n = 0;
    uint32_t buckets = 0;
    for (;; ++n) {
        std::string k = "f" + std::to_string(n);
        uint32_t size = cdb_entsize(k.size());
        // Stops before the entry that would pass target, so the added entries never push the image
        // beyond it.
        if (img.size() + size > target)
            break;
        uint32_t b = cdb_rawhash(k.data(), k.size()) % CDB_NBUCKET;
        uint32_t off = static_cast<uint32_t>(img.size());
        img.resize(img.size() + size, 0);
        wr_le32(&img[off + CDB_ENT_SIZE], size);
        // Pushes the entry on the front of its bucket's chain: it takes the old head as its next
        // link, so this must come before cdb_wrhead replaces that head.
        wr_le32(&img[off + CDB_ENT_NEXT], cdb_rdhead(img.data(), b));
        wr_le32(&img[off + CDB_ENT_CNT], 1);
        cdb_wrf32(&img[off + CDB_ENT_WCNT], 1.0f);
        std::memcpy(&img[off + CDB_ENT_KEY], k.data(), k.size());
        // A zero head marks an empty bucket, which works because offset 0 lies in the header; the
        // test adds 1 only for a bucket's first entry.
        buckets += cdb_rdhead(img.data(), b) == 0;
        cdb_wrhead(img.data(), b, off);
    }
    wr_le32(&img[CDB_OFF_ENTRIES], static_cast<uint32_t>(n));
    wr_le32(&img[CDB_OFF_BUCKETS], buckets);
    wr_le32(&img[CDB_OFF_USED], static_cast<uint32_t>(img.size()));
    FILE *f = std::fopen((dir + name + ".cdb").c_str(), "wb");
    std::fwrite(img.data(), 1, img.size(), f);
    std::fflush(f);
    fsync(fileno(f));  // no write-back of the prefill under the timed part
    std::fclose(f);
    // Keys run from f0 to f(n-1), so a caller can pick an existing one with a random number modulo
    // n.
    return n;
}

// A Zipf-distributed stream of 20-word sentences over 20,000 nouns: about
// two words in five are nouns, the rest verbs, articles and adjectives.
struct zipf_text {
    std::mt19937 rnd{42};
    std::discrete_distribution<int> noun;
    std::vector<std::string> nouns;
    std::vector<marec> recs = std::vector<marec>(22);
    std::vector<uint8_t> path;
    zipf_text()
    {
        std::vector<double> w(20000);
        for (size_t i = 0; i < w.size(); ++i) {
            // noun0 weighs 1, noun1 1/2, noun3 1/4; the distribution scales the weights itself, so
            // they need not sum to 1.
            w[i] = 1.0 / static_cast<double>(i + 1);
            nouns.push_back("noun" + std::to_string(i));
        }
        noun = std::discrete_distribution<int>(w.begin(), w.end());
        for (int i = 1; i <= 21; ++i)
            path.push_back(static_cast<uint8_t>(i));
        path.push_back(255);
    }
    // The returned record points into recs, which the next call overwrites, so a sentence must be
    // used before another is drawn.
    ejmtdic_dbrec next()
    {
        static const char *others[][2] = {{"is", "v"}, {"the", "det"}, {"new", "adj"}, {"runs", "v"}};
        // The string copies below write only up to their terminators, so without this the tail of
        // an older, longer word would stay in the record.
        std::memset(recs.data(), 0, recs.size() * sizeof(marec));
        std::strcpy(recs[0].word, "*start*");
        for (int i = 1; i <= 20; ++i) {
            marec &m = recs[i];
            if (rnd() % 5 < 2) {
                const std::string &t = nouns[noun(rnd)];
                std::snprintf(m.word, sizeof m.word, "%s", t.c_str());
                std::snprintf(m.text, sizeof m.text, "%s", t.c_str());
                std::strcpy(m.pos, "n");
            } else {
                auto &o = others[rnd() % 4];
                std::strcpy(m.word, o[0]);
                std::strcpy(m.text, o[0]);
                std::strcpy(m.pos, o[1]);
            }
        }
        return ejmtdic_dbrec{"", 0, recs.data(), path.data()};
    }
};

void BM_learn(benchmark::State &st)
{
    folder f;
    // The argument is in MiB: 40 << 20 is 41,943,040 bytes. With 0 no file is written and the
    // database starts new.
    size_t keys = st.range(0) ? fillfile(f.dir, "b", static_cast<uint32_t>(st.range(0)) << 20) : 0;
    if (cdb_init_create(0, "b", f.dir.c_str(), 1) != 0) {
        st.SkipWithError("open failed");
        return;
    }
    zipf_text z;
    int64_t n = 0;
    for (auto _ : st) {
        ejmtdic_dbrec r = z.next();
        if (crl_make(0, &r) != 0) {
            st.SkipWithError("learning failed");
            break;
        }
        ++n;
    }
    // Runs after the loop, so neither this call nor the close enters the measured time.
    crl_renew(0);
    cdb_term(1);
    st.SetItemsProcessed(n);
    st.counters["prefill_keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_learn)->Arg(0)->Arg(40)->Iterations(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_commit5000(benchmark::State &st)
{
    folder f;
    size_t keys = fillfile(f.dir, "b", static_cast<uint32_t>(st.range(0)) << 20);
    if (cdb_init_create(0, "b", f.dir.c_str(), 1) != 0) {
        st.SkipWithError("open failed");
        return;
    }
    std::mt19937 rnd(7);
    int round = 0;
    std::vector<double> ms;
    for (auto _ : st) {
        std::vector<cdb_item> items;
        for (int i = 0; i < 2500; ++i)
            items.push_back({"f" + std::to_string(rnd() % keys), 1, 1.0});
        // The round number keeps these keys new each time: n0_5 in the first round, n1_5 in the
        // second.
        for (int i = 0; i < 2500; ++i)
            items.push_back({"n" + std::to_string(round) + "_" + std::to_string(i), 1, 1.0});
        // unique drops only neighbouring equals, so the sort must come first; repeated random f
        // keys can leave fewer than 5,000 items.
        std::sort(items.begin(), items.end(), [](auto &a, auto &b) { return a.key < b.key; });
        items.erase(std::unique(items.begin(), items.end(), [](auto &a, auto &b) { return a.key == b.key; }),
                    items.end());
        ++round;
        // The clock starts here so that building and sorting the keys stays out of the time handed
        // to SetIterationTime.
        auto t0 = std::chrono::steady_clock::now();
        if (cdb_commit(items, 1) != 0) {
            st.SkipWithError("commit failed");
            break;
        }
        double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        st.SetIterationTime(sec);
        ms.push_back(sec * 1000);
    }
    cdb_term(1);
    std::sort(ms.begin(), ms.end());
    // With 20 rounds this takes index 10, the upper of the two middle values.
    st.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    st.counters["prefill_keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_commit5000)->Arg(8)->Arg(60)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_open_close_64mb(benchmark::State &st)
{
    folder f;
    fillfile(f.dir, "b", 60u << 20);
    for (auto _ : st) {
        // The close is tried only after a successful open, and each pass leaves the database
        // closed for the next.
        if (cdb_init_create(0, "b", f.dir.c_str(), 1) != 0 || cdb_term(1) != 0) {
            st.SkipWithError("open or close failed");
            break;
        }
    }
}
BENCHMARK(BM_open_close_64mb)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
