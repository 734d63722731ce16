// Throughput of the user-side tables: a priority look-up (the path search
// asks one per lattice node), a mask look-up, a change with its locked
// rewrite of a full file, a re-read check, the four-key matcher and the
// merge of the user irregular forms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "dic/fk4.h"
#include "maint/dirg.h"
#include "maint/dirg_build.h"
#include "dic/prd.h"
#include "env/rwlk.h"

namespace {

struct scratch {
    std::string dir;
    scratch()
    {
        char t[] = "/tmp/ejbench.XXXXXX";
        dir = mkdtemp(t);
        rwlk_setdir(dir.c_str());
        setenv("EJPATH_USER", dir.c_str(), 1);
    }
    ~scratch()
    {
        prd_close();
        maskdic_close();
        std::string cmd = "rm -rf " + dir;
        if (std::system(cmd.c_str()) != 0)
            std::perror("rm");
    }
};

std::vector<std::string> words(int n)
{
    std::vector<std::string> w;
    for (int i = 0; i < n; ++i)
        w.push_back("word" + std::to_string(i * 7919 % 100003));
    return w;
}

void BM_priority_lookup(benchmark::State &st)
{
    scratch s;
    std::string path = s.dir + "/u.pri";
    prd_open(path.c_str());
    auto w = words(1000);
    rwlk_enable(0);  // fill without the writes' locks; the look-ups take none anyway
    for (const auto &x : w)
        prd_op(1, x.c_str(), "n");
    rwlk_enable(1);
    size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(prd_op(3, w[i % w.size()].c_str(), (i & 1) ? "n" : "vt"));
        ++i;
    }
    st.SetItemsProcessed(st.iterations());
    prd_close();
}
BENCHMARK(BM_priority_lookup);

void BM_mask_lookup(benchmark::State &st)
{
    scratch s;
    maskdic_open();
    auto w = words(200);
    for (const auto &x : w)
        maskdic_op(x.c_str(), "n", "", 2);
    size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(maskdic_op(w[i % w.size()].c_str(), "n", nullptr, 4));
        ++i;
    }
    st.SetItemsProcessed(st.iterations());
    maskdic_close();
}
BENCHMARK(BM_mask_lookup);

// One addition to a full table: writer lock, evict, new file, fsync,
// rename, release.
void BM_priority_change_full_file(benchmark::State &st)
{
    scratch s;
    std::string path = s.dir + "/u.pri";
    prd_open(path.c_str());
    auto w = words(1000);
    for (const auto &x : w)
        prd_op(1, x.c_str(), "n");
    size_t i = 0;
    for (auto _ : st) {
        std::string k = "new" + std::to_string(i++);
        benchmark::DoNotOptimize(prd_op(1, k.c_str(), "vt"));
    }
    st.SetItemsProcessed(st.iterations());
    prd_close();
}
BENCHMARK(BM_priority_change_full_file)->Unit(benchmark::kMicrosecond);

// The display's re-read check when nothing changed: reader lock, version.
void BM_priority_sync_unchanged(benchmark::State &st)
{
    scratch s;
    std::string path = s.dir + "/u.pri";
    prd_open(path.c_str());
    prd_op(1, "that", "cjs");
    for (auto _ : st)
        benchmark::DoNotOptimize(prd_op(4, nullptr, nullptr));
    st.SetItemsProcessed(st.iterations());
    prd_close();
}
BENCHMARK(BM_priority_sync_unchanged)->Unit(benchmark::kMicrosecond);

void BM_fk4_match4(benchmark::State &st)
{
    std::string text = "runv**走る";
    fk4rec r{text.c_str(), 0, static_cast<uint16_t>(text.size()), {3, 4, 5, 6}};
    for (auto _ : st)
        benchmark::DoNotOptimize(fk4_match4(&r, "run", "vt", "in", "on"));
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_fk4_match4);

// A merge of 200 user irregular forms (read, checked, sorted, converted).
void BM_irg_merge(benchmark::State &st)
{
    scratch s;
    std::string src;
    for (int i = 0; i < 200; ++i)
        src += "form" + std::to_string(i * 7919 % 100003) + " | base" + std::to_string(i) + " | v* | past\n";
    std::vector<uint8_t> img;
    std::string err;
    ejd_build_irg(src, "bench", nullptr, &img, &err);
    std::string base = s.dir + "/u.eud";
    FILE *f = std::fopen((base + ".irg").c_str(), "wb");
    std::fwrite(img.data(), 1, img.size(), f);
    std::fclose(f);
    for (auto _ : st)
        benchmark::DoNotOptimize(merge_usrirgdic(base.c_str()));
    st.SetItemsProcessed(st.iterations() * 200);
    free_usrirgdic();
}
BENCHMARK(BM_irg_merge)->Unit(benchmark::kMicrosecond);

} // namespace
