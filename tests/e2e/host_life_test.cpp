// What the host program leaves behind, run as real processes: its private
// registry root goes with it on a normal exit and when a signal ends it; a
// failed start-up names the dictionary folder and the files it missed;
// the dictionary folder is left exactly as it was; and a long input keeps
// its memory bounded.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// The entries of a folder (not "." and "..").
int entries(const std::string &dir)
{
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        closedir(d);
    }
    return n;
}

// Every entry under a folder with its kind, size and change time: equal
// snapshots mean nothing was made, removed or written there.
std::map<std::string, std::string> snapshot(const fs::path &dir)
{
    std::map<std::string, std::string> m;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0)
            continue;
        m[fs::relative(e.path(), dir).string()] =
            std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
            std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    }
    return m;
}

// A copy of the compiled sample data without a work folder of its own.
void copy_sample(const fs::path &to)
{
    fs::copy(EJ_BINARY_DIR "/sample", to, fs::copy_options::recursive);
    fs::remove_all(to / "tmp");
    fs::remove_all(to / "corpus_db");
}

TEST(HostLife, ASignalRemovesThePrivateRoot)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        ejt::tmpdir tmp;
        ejt::child c({"-"}, {"TMPDIR=" + tmp.str()});
        ASSERT_GT(c.pid, 0);
        c.write_text("A cat sleeps.\n\n");
        // The first sentence is out: the engine runs, the root exists.
        ASSERT_NE(c.read_until("EOS", 1).find("EOS"), std::string::npos);
        EXPECT_EQ(entries(tmp.str()), 1);
        ASSERT_EQ(kill(c.pid, sig), 0);
        EXPECT_EQ(c.status(), 128 + sig);
        EXPECT_EQ(entries(tmp.str()), 0);
    }
}

TEST(HostLife, FailedStartUpNamesTheFolderAndTheFilesMissed)
{
    ejt::tmpdir d;
    fs::path dic = d.path / "dic";
    copy_sample(dic);
    fs::remove(dic / "ejcom.dic");
    fs::create_directories(d.path / "t");
    std::string where = fs::canonical(dic).string();
    std::string base = "TMPDIR=" + d / "t" + " " + EJMT_EXE + " --dic " + dic.string();
    auto before = snapshot(dic);

    std::string err;
    EXPECT_EQ(ejt::run(base + " - </dev/null 2>&1 >/dev/null", &err), 1);
    EXPECT_EQ(err.rfind("ejmt: initialize failed: error 212: ", 0), 0u) << err;
    EXPECT_NE(err.find("\nejmt: dictionary folder: " + where + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\nejmt: not found: " + where + "/ejcom.dic\n"), std::string::npos) << err;

    // A log of the caller's own: what it held before is not told again.
    std::string log = d / "fail.log";
    ejt::write_file(log, "/earlier/start-up/ejcom.dic\n");
    EXPECT_EQ(ejt::run(base + " --log " + log + " - </dev/null 2>&1 >/dev/null", &err), 1);
    EXPECT_NE(err.find("\nejmt: not found: " + where + "/ejcom.dic\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("/earlier/"), std::string::npos) << err;
    std::string logged = ejt::read_file(log);
    EXPECT_EQ(logged.rfind("/earlier/start-up/ejcom.dic\n", 0), 0u) << logged;
    EXPECT_NE(logged.find(where + "/ejcom.dic\n"), std::string::npos) << logged;

    // The queries and the corpus subcommand tell the same; learning makes
    // no database folder.
    fs::create_directories(d.path / "c");
    std::string env = "TMPDIR=" + d / "t" + " " + EJMT_EXE;
    for (std::string args : {" --dic " + dic.string() + " show cat",
                             " learn --corpus " + d / "c" + " --dic " + dic.string() + " -"}) {
        EXPECT_EQ(ejt::run(env + args + " </dev/null 2>&1 >/dev/null", &err), 1) << args;
        EXPECT_NE(err.find("dictionary folder: " + where + "\n"), std::string::npos) << err;
        EXPECT_NE(err.find("not found: " + where + "/ejcom.dic\n"), std::string::npos) << err;
    }
    EXPECT_EQ(entries(d / "c"), 0);

    // Nothing was made in the dictionary folder, nothing left in $TMPDIR.
    EXPECT_EQ(snapshot(dic), before);
    EXPECT_EQ(entries(d / "t"), 0);
}

// A failed start-up says which file it could not use and why, also for a
// damaged file and for a required dictionary the folder lacks; an optional
// file that is simply absent is logged but not listed.
TEST(HostLife, FailedStartUpSaysWhichFileAndWhy)
{
    struct {
        const char *what;
        const char *file;     // damaged, or removed when `damage` is false
        bool damage;
        const char *error;    // "error N: "
        std::string line;     // the line naming it (after "ejmt: ")
    } const cases[] = {
        {"damaged morphology", "morph.dic", true, "error 220: ", "/morph.dic: damaged"},
        {"damaged generation rules", "japmrl.dic", true, "error 240: ", "/japmrl.dic: damaged"},
        {"damaged user inflections", "ejuser.eud.irg", true, "error 214: ", "/ejuser.eud.irg: damaged"},
        {"no technical dictionary", "plindor.etd", false, "error 319: ", "not found: WHERE/plindor.etd\n"},
        {"no order rules, no patch dictionary", "ichie.dic", false, "error 270: ", "not found: WHERE/ichie.dic\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ejt::tmpdir d;
        fs::path dic = d.path / "dic";
        copy_sample(dic);
        fs::remove(dic / "ejpatch.dic");
        if (c.damage)
            ejt::write_file((dic / c.file).string(), std::string(300, '\xEE'));
        else
            fs::remove(dic / c.file);
        fs::create_directories(d.path / "t");
        std::string where = fs::canonical(dic).string();
        std::string log = d / "fail.log";
        std::string err;
        EXPECT_EQ(ejt::run("TMPDIR=" + d / "t" + " " + EJMT_EXE + " --user-dir none --dic " + dic.string() + " --log " + log +
                               " - </dev/null 2>&1 >/dev/null",
                           &err),
                  1);
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        std::string line = c.line;
        if (size_t at = line.find("WHERE"); at != std::string::npos)
            line.replace(at, 5, where);
        else
            line = where + line;
        EXPECT_NE(err.find("ejmt: " + line), std::string::npos) << err;
        // The absent control file and patch dictionary are in the log, not
        // in what the user is told.
        EXPECT_EQ(err.find("custom.ctl"), std::string::npos) << err;
        EXPECT_EQ(err.find("ejpatch.dic"), std::string::npos) << err;
        std::string logged = ejt::read_file(log);
        EXPECT_NE(logged.find(where + "/custom.ctl\n"), std::string::npos) << logged;
        if (std::string(c.file) == "ichie.dic") {
            EXPECT_NE(logged.find(where + "/ejpatch.dic\n"), std::string::npos) << logged;
        }
    }
}

// Learning into a database whose journal is damaged: the run fails, and
// says which file was set aside and why.
TEST(HostLife, LearnSaysWhichCorpusFileWasSetAside)
{
    ejt::tmpdir d;
    fs::create_directories(d.path / "t");
    std::string text = d / "in.txt";
    ejt::write_file(text, "The cat saw the dog.\n");
    std::string cmd = "TMPDIR=" + d / "t" + " " + EJMT_EXE + " learn -q --user-dir none --corpus " + d.str() + " --name s " + text;
    std::string err;
    ASSERT_EQ(ejt::run(cmd + " 2>&1 >/dev/null", &err), 0) << err;
    std::string jnl = fs::canonical(d.path / "corpus_db").string() + "/s.jnl";
    ejt::write_file(jnl, "CDBJNL1");
    EXPECT_EQ(ejt::run(cmd + " 2>&1 >/dev/null", &err), 1);
    EXPECT_NE(err.find("error 1500"), std::string::npos) << err;
    EXPECT_NE(err.find("ejmt learn: " + jnl + ": damaged (fails its checks); set aside as s.jnl.bad\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(fs::exists(jnl + ".bad"));
    // The next run works.
    EXPECT_EQ(ejt::run(cmd + " 2>&1 >/dev/null", &err), 0) << err;
}

TEST(HostLife, TheDictionaryFolderIsLeftAsItWas)
{
    ejt::tmpdir d;
    fs::path dic = d.path / "dic";
    copy_sample(dic);
    fs::create_directories(d.path / "t");
    std::string base = "TMPDIR=" + d / "t" + " " + EJMT_EXE + " --dic " + dic.string();
    struct {
        const char *what;
        const char *remove;   // a file taken away first, or nullptr
        int status;
    } cases[] = {
        {"a run", nullptr, 0},
        {"no morphology", "morph.dic", 1},
        {"no rule file", "ichie.dic", 1},
        {"no user dictionary", "ejuser.eud", 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.remove)
            fs::remove(dic / c.remove);
        auto before = snapshot(dic);
        std::string out;
        EXPECT_EQ(ejt::run("echo 'A cat sleeps.' | " + base + " - 2>/dev/null", &out), c.status);
        EXPECT_EQ(out.find("EOS") != std::string::npos, c.status == 0) << out;
        EXPECT_EQ(snapshot(dic), before);
        EXPECT_EQ(entries(d / "t"), 0);
    }
}

// Peak resident size of a finished child, in KiB.
long peak_kib(pid_t pid, int *status)
{
    struct rusage ru;
    int st = 0;
    if (wait4(pid, &st, 0, &ru) != pid)
        return -1;
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return ru.ru_maxrss;
}

// Runs ejmt on a file, output thrown away: its peak resident size (KiB).
long peak_of_run(const std::string &file, int *status)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(EJMT_EXE, EJMT_EXE, file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid > 0 ? peak_kib(pid, status) : -1;
}

// 50 MB of input read through bounded buffers: long runs of blank lines, a
// line of 16 MB, paragraphs among them.  Its peak memory stays within a
// fixed margin of a one-sentence run's (the text's blanks cost the engine
// little, so the run takes seconds).
TEST(HostLife, LongInputKeepsMemoryBounded)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's quarantine holds freed memory";
#endif
    ejt::tmpdir d;
    const size_t mb = 1 << 20;
    {
        std::ofstream f(d / "big.txt", std::ios::binary);
        f << std::string(16 * mb, '\n');
        f << "A cat sleeps." << std::string(16 * mb, ' ') << "\n\n";
        for (int i = 0; i < 16; ++i)
            f << "The dog runs.\n" << std::string(mb, '\t') << "\n" << std::string(mb / 4, '\n');
        f << std::string(2 * mb, ' ');
    }
    ejt::write_file(d / "small.txt", "A cat sleeps.\n");
    ASSERT_GE(fs::file_size(d / "big.txt"), 50 * mb);
    int st_small = -1, st_big = -1;
    long small = peak_of_run(d / "small.txt", &st_small);
    long big = peak_of_run(d / "big.txt", &st_big);
    EXPECT_EQ(st_small, 0);
    EXPECT_EQ(st_big, 0);
    ASSERT_GT(small, 0);
    EXPECT_LT(big, small + 48 * 1024) << "peak " << big << " KiB against " << small << " KiB";
}

} // namespace
