// The host's corpus subcommands: the dump against an expected file, its
// checks of a damaged file, a learning run over a text, one with a bad
// byte, and one stopped by Ctrl-C.
#include "corpus/corpus_fixture.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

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

// A bad byte no longer refuses the whole text: it is named with its line
// and offset, read as the geta mark, and every sentence is learnt.
TEST(CorpusHost, LearnWarnsOfABadByteAndGoesOn)
{
    ejt::tmpdir d;
    std::string out, err;
    std::string cmd = "printf 'The cat \\377 reads books.\\n\\nA dog eats food.\\n' | " + std::string(EJMT_EXE) +
                      " learn --corpus " + d.str() + " --name s -";
    ASSERT_EQ(run(cmd, &out, &err), 0) << err;
    EXPECT_EQ(out.rfind("learnt 2 sentences into ", 0), 0u) << out;
    EXPECT_EQ(err, "ejmt learn: standard input:1: byte offset 8: invalid UTF-8 \\xFF; the engine reads it, and every "
                   "later such sequence, as 〓 (a Latin-1 text is converted first with iconv -f latin1 -t utf-8)\n");
    ASSERT_EQ(run(std::string(EJMT_EXE) + " cdbdump " + d.str() + "/corpus_db/s.cdb", &out, &err), 0) << err;
    EXPECT_NE(out.find("book"), std::string::npos) << out;
    EXPECT_NE(out.find("food"), std::string::npos) << out;
}

// Ctrl-C stops the learning after what was read: that is committed, the
// rest is not learnt, and the host says how far it got (status 130).  The
// learner reads from a pipe; the signal comes once the first paragraph is
// learnt (its words committed to the database), before the second is
// written.
TEST(CorpusHost, InterruptCommitsWhatWasLearnt)
{
    ejt::tmpdir d;
    int pin[2], perr[2], pout[2];
    ASSERT_EQ(pipe(pin), 0);
    ASSERT_EQ(pipe(perr), 0);
    ASSERT_EQ(pipe(pout), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pin[0], 0);
        dup2(pout[1], 1);
        dup2(perr[1], 2);
        close(pin[1]);
        close(pout[0]);
        close(perr[0]);
        signal(SIGINT, SIG_DFL);
        std::string db = d.str();
        execl(EJMT_EXE, EJMT_EXE, "learn", "--corpus", db.c_str(), "--name", "s", "--renew-every", "1", "-",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    // Nothing is learnt before the input's first block has come and been
    // judged text: the blank lines after the paragraph fill the block.
    std::string first = "The cat reads books.\n\n" + std::string(4096, '\n');
    ASSERT_EQ(write(pin[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // Learnt and committed (one sentence a renewal): the database shows it.
    std::string cdb = d.str() + "/corpus_db/s.cdb", seen, e1;
    for (int i = 0; i < 600 && seen.find("book") == std::string::npos; ++i) {
        if (i)
            usleep(100000);
        run(std::string(EJMT_EXE) + " cdbdump " + cdb, &seen, &e1);
    }
    ASSERT_NE(seen.find("book"), std::string::npos) << e1;
    kill(pid, SIGINT);
    std::string second = "An elephant drinks water.\n";
    ASSERT_EQ(write(pin[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    close(pin[1]);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    auto slurp_fd = [](int fd) {
        std::string s;
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            s.append(buf, static_cast<size_t>(n));
        close(fd);
        return s;
    };
    std::string out = slurp_fd(pout[0]), err = slurp_fd(perr[0]);
    ASSERT_TRUE(WIFEXITED(st)) << err;
    EXPECT_EQ(WEXITSTATUS(st), 130) << err;
    // The signal finds the learner either waiting for the second paragraph
    // or just before it reads it: it stops at the second paragraph's line
    // or at line 1.
    EXPECT_EQ(err.rfind("ejmt learn: interrupted in the paragraph at line ", 0), 0u) << err;
    EXPECT_NE(err.find(" of standard input, after 1 sentences; what was learnt is committed\n"), std::string::npos)
        << err;
    EXPECT_EQ(out.rfind("learnt 1 sentence into ", 0), 0u) << out;
    std::string dump, e2;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " cdbdump " + cdb, &dump, &e2), 0) << e2;
    EXPECT_NE(dump.find("book"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("elephant"), std::string::npos) << dump;
}

} // namespace
