// Registrations and deletions per second through the exports, each edit
// committed with its sync, on main user dictionaries of 100, 2,000 and
// 50,000 entries: the whole path of a registration (entry checks, verb
// analysis, headword normalisation, locks, the file read, edited, written
// anew and reopened) and of a deletion.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dic/dicfile_build.h"
#include "ejmtdic.h"
#include "support/runkit.h"

namespace {

namespace fs = std::filesystem;

// Measures dictionary edits and ejmtdic_dic_del_kouho listings through the engine's exported
// calls, on a throwaway copy of the sample data. Both benchmarks make a temporary directory, have
// setup build the user dictionary and start the engine, loop over the calls, then terminate the
// engine and delete the directory, even when setup failed. The engine and the environment
// variables are process-wide, so the runs must follow one another, each ending its engine before
// the next setup.
std::string slurp(const std::string &path)
{
    std::string s, err;
    if (!ejd_read_file(path.c_str(), &s, &err))
        std::fprintf(stderr, "%s\n", err.c_str());
    return s;
}

// A copy of the sample data whose user dictionary holds n entries, the
// engine started on it (lock mode 0, or 2 for named locks): "" or the error.
std::string setup(const std::string &dir, int n, int lockmode)
{
    fs::copy(EJ_SAMPLE_DIR, dir, fs::copy_options::recursive);
    fs::create_directories(dir + "/tmp");
    fs::create_directories(dir + "/locks");
    std::string lex;
    // The multiplier scatters the headwords out of order without repeats: 1000003 is prime, so the
    // sizes used here give distinct numbers. For i = 1 the word is word7919, which BM_kouho asks
    // for; for i = 127 the product 1005713 wraps to word5710.
    for (int i = 0; i < n; ++i)
        lex += "word" + std::to_string(i * 7919 % 1000003) + " | n | w" + std::to_string(i) + "\n";
    ejd_dicopts o;
    o.kind = 2;
    o.lexver = 1;
    std::vector<uint8_t> file;
    std::string err;
    // The builder returns nonzero on failure but the writer returns false, hence the single
    // negation; err then holds the message to return.
    if (ejd_build_dic(lex, slurp(std::string(EJ_SOURCE_DIR_BENCH) + "/data/dictbl.sch"), o, &file, &err) ||
        !ejd_write_file((dir + "/ejuser.eud").c_str(), file, &err))
        return err;
    if (ejt::write_key(dir + "/reg", "ejbench",
                       {{"EJPATH", dir}, {"EJTMPDIR", dir + "/tmp"}, {"EJLOCKDIR", dir + "/locks"}})
            .empty())
        return "cannot write the key under " + dir + "/reg";
    // The last argument makes setenv overwrite: each run has its own directory, and the previous
    // run's has been deleted.
    setenv("EJPATH", dir.c_str(), 1);
    setenv("EJTMPDIR", (dir + "/tmp").c_str(), 1);
    setenv("EJLOCKDIR", (dir + "/locks").c_str(), 1);
    ejmtdic_enable_morphana();
    int rc;
    if (lockmode == 0) {
        rc = ejmtdic_initialize("HKEY_CURRENT_USER\\ejbench", 0);
    } else {
        ejmtdic_initrec rec = {0, "HKEY_CURRENT_USER\\ejbench", nullptr, 0, 0, static_cast<int16_t>(lockmode)};
        rc = ejmtdic_initialize_for_db(&rec);
    }
    return rc == 0 ? "" : "start-up error " + std::to_string(ejmtdic_get_last_error());
}

void BM_add_del(benchmark::State &st)
{
    int n = static_cast<int>(st.range(0));
    int lockmode = static_cast<int>(st.range(1));
    char t[] = "/tmp/ejdedit.XXXXXX";
    std::string dir = std::string(mkdtemp(t)) + "/dic";
    if (std::string err = setup(dir, n, lockmode); !err.empty()) {
        st.SkipWithError(err.c_str());
    } else {
        const char *target = "\xa5\xd5\xa5\xa9\xa1\xbc\xa5\xaf";  // フォーク
        const char *noun = "\xcc\xbe\xbb\xec";                    // 名詞
        int i = 0;
        for (auto _ : st) {
            // Fifty names, fork0 to fork49, are used in turn. Each addition is deleted in the same
            // pass, so a name is free again when it comes round and the dictionary keeps its n
            // entries.
            std::string head = "fork" + std::to_string(i++ % 50);
            if (ejmtdic_dic_add(head.c_str(), "n", target, noun, "") != 0 ||
                ejmtdic_dic_del(head.c_str(), "n", target) != 0) {
                st.SkipWithError(("edit failed: error " + std::to_string(ejmtdic_get_last_error())).c_str());
                break;
            }
        }
        st.SetItemsProcessed(2 * st.iterations());
        st.counters["file_bytes"] = static_cast<double>(fs::file_size(dir + "/ejuser.eud"));
    }
    ejmtdic_terminate();
    std::error_code ec;
    // dir is the dic folder inside the mkdtemp directory, so the parent is what has to be removed.
    fs::remove_all(fs::path(dir).parent_path(), ec);
}
BENCHMARK(BM_add_del)
    ->Args({100, 0})
    ->Args({2000, 0})
    ->Args({50000, 0})
    ->Args({2000, 2})
    ->ArgNames({"entries", "lockmode"})
    ->Unit(benchmark::kMillisecond);

void BM_kouho(benchmark::State &st)
{
    char t[] = "/tmp/ejdedit.XXXXXX";
    std::string dir = std::string(mkdtemp(t)) + "/dic";
    if (std::string err = setup(dir, 2000, 0); !err.empty()) {
        st.SkipWithError(err.c_str());
    } else {
        for (auto _ : st) {
            char *out = nullptr;
            // Nothing is edited here, so each pass asks the same question of the same 2,000
            // entries.
            if (ejmtdic_dic_del_kouho("word7919", &out) != 0) {
                st.SkipWithError("listing failed");
                break;
            }
            benchmark::DoNotOptimize(out);
        }
        st.SetItemsProcessed(st.iterations());
    }
    ejmtdic_terminate();
    std::error_code ec;
    fs::remove_all(fs::path(dir).parent_path(), ec);
}
BENCHMARK(BM_kouho)->Unit(benchmark::kMicrosecond);

}  // namespace
