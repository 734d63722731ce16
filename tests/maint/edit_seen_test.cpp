// Edits seen by another process through the exports: a long-lived host
// session (ejmt batch) in lock modes 1 and 2 lists and shows a word that
// other processes register and delete, at its next call; in lock mode 0 it
// keeps the view it opened with.  Four host processes registering at once
// lose no word in any lock mode, however busy the machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;

// A host batch session on a folder: commands in, answers (up to the line
// ".") out.
struct session {
    pid_t pid = -1;
    FILE *to = nullptr, *from = nullptr;
    session(const std::string &dir, const std::string &lockdir, const std::string &lock)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            setenv("EJLOCKDIR", lockdir.c_str(), 1);
            setenv("LANG", "C", 1);
            execl(EJMT_EXE, EJMT_EXE, "--user-dir", "none", "--dic", dir.c_str(), "--lock", lock.c_str(), "batch", (char *)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to = fdopen(in[1], "w");
        from = fdopen(out[0], "r");
    }
    ~session()
    {
        if (to)
            std::fclose(to);
        if (from)
            std::fclose(from);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
    std::string ask(const std::string &line)
    {
        std::fputs((line + "\n").c_str(), to);
        std::fflush(to);
        std::string ans;
        char buf[4096];
        while (std::fgets(buf, sizeof buf, from)) {
            if (std::string(buf) == ".\n")
                return ans;
            ans += buf;
        }
        return ans + "<ended>";
    }
};

// Runs one ejmt command on the folder: its exit status.
int ejmt(const std::string &dir, const std::string &lockdir, const std::string &args)
{
    std::string cmd = "EJLOCKDIR=" + lockdir + " LANG=C " + EJMT_EXE + " --user-dir none --dic " + dir + " " + args +
                      " >/dev/null 2>&1";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct folder {
    ejt::tmpdir d;
    std::string locks;
    folder()
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", d.path, fs::copy_options::recursive);
        locks = d / "locks";
        fs::create_directories(locks);
    }
};

TEST(EditSeen, AnotherProcessesEditAtTheNextCall)
{
    for (const char *lock : {"files", "named", "none"}) {
        folder f;
        session s(f.d.str(), f.locks, lock);
        ASSERT_EQ(s.ask("kouho\tfork"), "") << lock;
        ASSERT_EQ(ejmt(f.d.str(), f.locks, std::string("--lock ") + lock + " add fork n フォーク 名詞"), 0) << lock;
        bool seen = std::string(lock) != "none";
        EXPECT_EQ(s.ask("kouho\tfork"), seen ? "fork\tn\t名詞\n\tフォーク\tフォーク\n" : "") << lock;
        EXPECT_EQ(s.ask("show\tfork").find("フォーク") != std::string::npos, seen) << lock;
        ASSERT_EQ(ejmt(f.d.str(), f.locks, std::string("--lock ") + lock + " del fork n フォーク"), 0) << lock;
        EXPECT_EQ(s.ask("kouho\tfork"), "") << lock;
        // The session's own edit, then another's deletion of it.
        EXPECT_EQ(s.ask("add\tspoon\tn\tスプーン\t名詞"), "") << lock;
        EXPECT_NE(s.ask("kouho\tspoon"), "") << lock;
        ASSERT_EQ(ejmt(f.d.str(), f.locks, std::string("--lock ") + lock + " del spoon n スプーン"), 0) << lock;
        if (seen) {
            EXPECT_EQ(s.ask("kouho\tspoon"), "") << lock;
        }
    }
}

// The lock waits are bounded (a reader waits 2 seconds for a writer's tag,
// a named lock 10 seconds), so how many edits a loaded machine refuses with
// 104, or whether a host's start-up is refused, is a matter of timing.  What
// does not depend on it: a host either starts or is refused with 104, every
// refusal is a 104 and changes nothing, every word not refused is in the
// file, and one host alone then registers every refused word.
TEST(EditSeen, HostsRegisteringAtOnceLoseNoWord)
{
    constexpr int HOSTS = 4, WORDS = 15;
    auto word = [](int h, int i) { return "w" + std::to_string(h) + "x" + std::to_string(i); };
    for (const char *lock : {"none", "files", "named"}) {
        folder f;
        std::vector<pid_t> kids;
        for (int h = 0; h < HOSTS; ++h) {
            std::string in;
            for (int i = 0; i < WORDS; ++i)
                in += "add\t" + word(h, i) + "\tn\t語\t名詞\n";
            std::string file = f.d / ("in" + std::to_string(h));
            ejt::write_file(file, in);
            std::fflush(nullptr);
            pid_t p = fork();
            if (p == 0) {
                std::string cmd = "EJLOCKDIR=" + f.locks + " LANG=C " + EJMT_EXE + " --user-dir none --dic " + f.d.str() +
                                  " --lock " + lock + " batch <" + file + " >" + file + ".out 2>" + file + ".err";
                _exit(WEXITSTATUS(std::system(cmd.c_str())));
            }
            kids.push_back(p);
        }
        for (pid_t p : kids) {
            int st = 0;
            waitpid(p, &st, 0);
            EXPECT_TRUE(WIFEXITED(st)) << lock;
        }
        std::string dump = f.d / "dump.txt";
        std::string cmd = std::string(EJDATA_EXE) + " dicdump --check " + (f.d / "ejuser.eud") + " >" + dump;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << lock;
        std::string text = ejt::read_file(dump);
        auto stored = [&](const std::string &w) { return text.find(w + " | n |") != std::string::npos; };
        std::string again;
        for (int h = 0; h < HOSTS; ++h) {
            std::string base = f.d / ("in" + std::to_string(h));
            std::string err = ejt::read_file(base + ".err");
            bool started = err.find("initialize failed") == std::string::npos;
            if (!started) {
                EXPECT_NE(err.find("initialize failed: error 104"), std::string::npos) << lock << ": " << err;
                EXPECT_EQ(ejt::read_file(base + ".out"), "") << lock;
            } else {
                // One answer per command, so the refusals can be told apart.
                std::string dots;
                for (int i = 0; i < WORDS; ++i)
                    dots += ".\n";
                EXPECT_EQ(ejt::read_file(base + ".out"), dots) << lock;
            }
            // The refusals in the order of the input: each is a 104.
            std::vector<std::string> refused;
            for (size_t at = 0; (at = err.find("add refused", at)) != std::string::npos; ++at) {
                size_t eol = err.find('\n', at);
                std::string line = err.substr(at, eol - at);
                EXPECT_NE(line.find("error 104"), std::string::npos) << lock << ": " << line;
                refused.push_back(line);
            }
            int nrefused = started ? static_cast<int>(refused.size()) : WORDS;
            int nstored = 0;
            for (int i = 0; i < WORDS; ++i)
                nstored += stored(word(h, i));
            EXPECT_EQ(nstored + nrefused, WORDS) << lock << ": host " << h << ": " << err;
            for (int i = 0; i < WORDS; ++i)
                if (!stored(word(h, i)))
                    again += "add\t" + word(h, i) + "\tn\t語\t名詞\n";
        }
        // Alone, one host registers every word the others were refused.
        std::string file = f.d / "again";
        ejt::write_file(file, again);
        cmd = "EJLOCKDIR=" + f.locks + " LANG=C " + EJMT_EXE + " --user-dir none --dic " + f.d.str() + " --lock " + lock +
              " batch <" + file + " >/dev/null 2>" + file + ".err";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << lock << ": " << ejt::read_file(file + ".err");
        cmd = std::string(EJDATA_EXE) + " dicdump --check " + (f.d / "ejuser.eud") + " >" + dump;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << lock;
        text = ejt::read_file(dump);
        for (int h = 0; h < HOSTS; ++h)
            for (int i = 0; i < WORDS; ++i)
                EXPECT_TRUE(stored(word(h, i))) << lock << ": " << word(h, i);
    }
}

} // namespace
