// Edits of a user dictionary per second, each committed with its sync: a
// registration and a deletion, on files of 100, 2,000 and 50,000 entries
// (the commit writes the whole file anew).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "dic/dicfile_build.h"
#include "maint/dfile.h"

namespace {

// Times edits made straight on a dictionary image in memory, without starting the engine. The
// benchmark builds a dictionary from generated text, loads it into a dimg and commits it once,
// untimed; each pass then inserts an entry, commits, deletes it and commits again. The same dimg
// carries through the whole loop and is not loaded again from the file.
std::string read_all(const std::string &path)
{
    std::string s, err;
    if (!ejd_read_file(path.c_str(), &s, &err))
        std::fprintf(stderr, "%s\n", err.c_str());
    return s;
}

void BM_edit_commit(benchmark::State &st)
{
    int n = static_cast<int>(st.range(0));
    std::string lex;
    // At the largest size the product reaches 49999 * 7919 = 395,942,081, which still fits a
    // 32-bit int.
    for (int i = 0; i < n; ++i)
        lex += "word" + std::to_string(i * 7919 % 1000003) + " | n | w" + std::to_string(i) + "\n";
    std::string schema = read_all(std::string(EJ_SOURCE_DIR_BENCH) + "/data/dictbl.sch");
    ejd_dicopts o;
    o.kind = 2;
    std::vector<uint8_t> file;
    std::string err;
    if (ejd_build_dic(lex, schema, o, &file, &err)) {
        st.SkipWithError(err.c_str());
        return;
    }
    char t[] = "/tmp/ejbench.XXXXXX";
    std::string dir = mkdtemp(t), path = dir + "/u.eud";
    dimg m;
    if (dimg_load(file.data(), file.size(), &m) || dfile_commit(path.c_str(), m)) {
        st.SkipWithError("cannot prepare the file");
        return;
    }
    const std::string target = "\xa5\xd5\xa5\xa9\xa1\xbc\xa5\xaf";  // katakana, EUC-JP
    int i = 0;
    for (auto _ : st) {
        std::string head = "fork" + std::to_string(i++ % 50);
        // The chain stops at the first nonzero result, so a deletion is tried only once its
        // insertion is committed; after a full pass the added entry is gone again.
        if (dfile_insert(m, head, target, "n", "") || dfile_commit(path.c_str(), m) ||
            dfile_delete(m, head, target, "n") || dfile_commit(path.c_str(), m)) {
            st.SkipWithError("edit failed");
            break;
        }
    }
    st.SetItemsProcessed(2 * st.iterations());
    st.counters["file_bytes"] = static_cast<double>(m.b.size());
    std::string cmd = "rm -rf " + dir;
    if (std::system(cmd.c_str()) != 0)
        std::perror("rm");
}
BENCHMARK(BM_edit_commit)->Arg(100)->Arg(2000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
