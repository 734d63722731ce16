// The host's corpus subcommands: the dump against an expected file, its
// checks of a damaged file, and a learning run over a text.
#include "corpus/corpus_fixture.h"

#include <cstdlib>
#include <functional>

namespace {

using words = std::vector<std::pair<std::string, std::string>>;

// Runs a shell command: its exit status, standard output in *out, errors in *err.
int run(const std::string &cmd, std::string *out, std::string *err)
{
    ejt::tmpdir d;
    int st = std::system((cmd + " >" + (d / "out") + " 2>" + (d / "err")).c_str());
    *out = ejt::slurp(d / "out");
    *err = ejt::slurp(d / "err");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct engine_oil {
    ejt::tmpdir d;
    std::string db = d.str() + "/corpus_db/";
    engine_oil()
    {
        std::filesystem::create_directory(db);
        EXPECT_EQ(ejmtdic_init_create_database("t", "", d.str().c_str()), 0);
        ejt::sentence s(words{{"engine", "n"}, {"oil", "n"}});
        int pct;
        EXPECT_EQ(ejmtdic_make_db(0, &s.rec, &pct), 0);
        EXPECT_EQ(ejmtdic_renew_db(0), 0);
        EXPECT_EQ(ejmtdic_term_create_database(), 0);
    }
};

TEST(CorpusHost, DumpMatchesTheExpectedFile)
{
    engine_oil e;
    std::string out, err;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " cdbdump " + e.db + "t.cdb", &out, &err), 0) << err;
    EXPECT_EQ(out, ejt::slurp(std::string(EJ_TEST_DATA_DIR) + "/corpus/engine-oil.dump"));
    EXPECT_EQ(err, "");
    ejt::write_file(e.db + "t.jnl", "x");
    ASSERT_EQ(run(std::string(EJMT_EXE) + " cdbdump " + e.db + "t.cdb", &out, &err), 0);
    EXPECT_NE(err.find("t.jnl exists"), std::string::npos) << err;
}

TEST(CorpusHost, DumpNamesTheOffsetOfAFault)
{
    engine_oil e;
    const std::string good = ejt::slurp(e.db + "t.cdb");
    uint32_t oil = ejt::le32(good, CDB_OFF_HEADS + 4 * (cdb_rawhash("oil", 3) % CDB_NBUCKET));
    struct {
        const char *name;
        std::function<void(std::string &)> damage;
        std::string message;
    } cases[] = {
        {"short", [](std::string &f) { f.resize(100); }, "offset 100: shorter"},
        {"signature", [](std::string &f) { f[5] = 'x'; }, "offset 4: not the signature"},
        {"cycle", [&](std::string &f) { ejt::put32(f, oil + 4, oil); }, "offset " + std::to_string(oil + 4) + ": chain"},
        {"key without NUL", [&](std::string &f) { std::memset(f.data() + oil + 16, 'k', 8); },
         "offset " + std::to_string(oil + 16) + ": key without its NUL"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::string f = good;
        k.damage(f);
        ejt::write_file(e.db + "t.cdb", f);
        std::string out, err;
        EXPECT_EQ(run(std::string(EJMT_EXE) + " cdbdump " + e.db + "t.cdb", &out, &err), 1);
        EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }
}

TEST(CorpusHost, LearnRunsOverAText)
{
    ejt::tmpdir d;
    std::string out, err;
    std::string cmd = std::string(EJMT_EXE) + " learn --corpus " + d.str() + " --name s --renew-every 2 " +
                      EJ_SOURCE_DIR + "/data/sample.txt";
    ASSERT_EQ(run(cmd, &out, &err), 0) << err;
    EXPECT_EQ(out.rfind("learnt ", 0), 0u) << out;
    EXPECT_NE(out.find(d.str() + "/corpus_db/s.cdb"), std::string::npos) << out;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " cdbdump " + d.str() + "/corpus_db/s.cdb", &out, &err), 0) << err;
    EXPECT_EQ(out.rfind("# name s\n", 0), 0u) << out;
    EXPECT_FALSE(std::filesystem::exists(d.str() + "/corpus_db/s.sav"));
}

} // namespace
