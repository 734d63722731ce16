// What ejmt does when the command line leaves it to choose: the dictionary
// folder without --dic (the English data set where it is built or
// installed, else the sample data), and how the input is cut without
// --lines or -z (by lines on a terminal, by paragraphs from a pipe or a
// file).  Real processes: a copy of the program in a tree of its own, and a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

const std::string sample = EJ_BINARY_DIR "/sample";

// A data folder at `to` made of links to the sample's files (so that it
// starts), with or without its common dictionary.
void data_folder(const std::string &to, bool with_common)
{
    fs::create_directories(to);
    for (const fs::directory_entry &e : fs::directory_iterator(sample)) {
        std::string name = e.path().filename().string();
        if (name == "tmp" || (!with_common && name == "ejcom.dic"))
            continue;
        fs::create_symlink(e.path(), fs::path(to) / name);
    }
}

// The folder `ejmt --help` of the program `exe` names as its default, with
// EJMT_DICDIR unset (or set to `env`).
std::string default_of(const std::string &exe, const std::string &env = "")
{
    std::string out;
    std::string set = env.empty() ? "env -u EJMT_DICDIR " : "env EJMT_DICDIR=" + env + " ";
    EXPECT_EQ(ejt::run(set + exe + " --user-dir none --help", &out), 0);
    std::string mark = "default here: ";
    size_t at = out.find(mark);
    if (at == std::string::npos)
        return "(no default named)";
    at += mark.size();
    return out.substr(at, out.find(')', at) - at);
}

} // namespace

// Which folder a program takes without --dic, for each layout of the tree
// around it.
TEST(HostDefault, FolderIsTheEnglishDataSetWhereItIsBuiltOrInstalled)
{
    struct layout {
        const char *what;
        std::vector<std::pair<const char *, bool>> folders;   // made: path, with its common dictionary
        const char *want;                                     // relative to the tree
    } cases[] = {
        {"a build tree with the sample alone", {{"bin/sample", true}}, "bin/sample"},
        {"a build tree with the English set built", {{"bin/sample", true}, {"bin/english", true}},
         "bin/english"},
        {"a build tree with an English set half built", {{"bin/sample", true}, {"bin/english", false}},
         "bin/sample"},
        {"an install with the sample alone", {{"share/ejmtdic/sample", true}}, "share/ejmtdic/sample"},
        {"an install with the English set",
         {{"share/ejmtdic/sample", true}, {"share/ejmtdic/english", true}},
         "share/ejmtdic/english"},
    };
    for (const layout &c : cases) {
        SCOPED_TRACE(c.what);
        ejt::tmpdir t;
        std::string root = fs::canonical(t.path).string();
        fs::create_directories(root + "/bin");
        fs::copy_file(EJMT_EXE, root + "/bin/ejmt");
        for (const auto &[dir, common] : c.folders)
            data_folder(root + "/" + dir, common);
        EXPECT_EQ(default_of(root + "/bin/ejmt"), root + "/" + c.want);
        // EJMT_DICDIR still comes first.
        EXPECT_EQ(default_of(root + "/bin/ejmt", sample), sample);
    }
}

// The analysis without --dic runs on the folder --help names: a copy of
// the program beside an "english" folder that cannot start says so, naming
// that folder, and with a whole one analyses.
TEST(HostDefault, AnalysisRunsOnTheDefaultFolder)
{
    ejt::tmpdir t;
    std::string root = fs::canonical(t.path).string();
    fs::copy_file(EJMT_EXE, root + "/ejmt");
    data_folder(root + "/sample", true);
    data_folder(root + "/english", true);
    fs::remove(root + "/english/morph.dic");
    std::string in = ejt::temp_file("The cat sleeps.\n");
    std::string out;
    EXPECT_EQ(ejt::run("env -u EJMT_DICDIR " + root + "/ejmt --user-dir none " + in + " 2>&1", &out), 1);
    EXPECT_NE(out.find("dictionary folder: " + root + "/english"), std::string::npos) << out;
    fs::create_symlink(sample + "/morph.dic", root + "/english/morph.dic");
    EXPECT_EQ(ejt::run("env -u EJMT_DICDIR " + root + "/ejmt --user-dir none " + in, &out), 0);
    EXPECT_NE(out.find("EOS"), std::string::npos) << out;
    unlink(in.c_str());
}

namespace {

// A running ejmt whose standard input, output and error are a
// pseudo-terminal.
struct tty_child {
    pid_t pid = -1;
    int master = -1;
    explicit tty_child(const std::vector<std::string> &args)
    {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            std::vector<std::string> copy = args;
            std::vector<char *> argv;
            std::string exe = EJMT_EXE;
            argv.push_back(exe.data());
            for (std::string &a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~tty_child()
    {
        if (master >= 0)
            close(master);
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void type(const std::string &s) { ASSERT_EQ(write(master, s.data(), s.size()), (ssize_t)s.size()); }
    // What the terminal shows until it holds `want` copies of `mark` (a
    // guard of a minute against a hang, never a measure).
    std::string read_until(const std::string &mark, int want)
    {
        for (;;) {
            int seen = 0;
            for (size_t p = shown.find(mark); p != std::string::npos; p = shown.find(mark, p + 1))
                ++seen;
            if (seen >= want)
                return shown;
            pollfd pf{master, POLLIN, 0};
            if (poll(&pf, 1, 60000) <= 0)
                return shown;
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                return shown;
            shown.append(buf, static_cast<size_t>(n));
        }
    }
    int status()
    {
        int st = 0;
        if (waitpid(pid, &st, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::string shown;
};

} // namespace

// Typed at a terminal, each line is answered as soon as Enter is pressed,
// before any more input: "The cat sleeps in" and "the sun." are two
// sentences.  The same two lines from a pipe stay one paragraph, one
// sentence.
TEST(HostDefault, TerminalIsAnsweredPerLinePipeKeepsParagraphs)
{
    {
        tty_child c({"--user-dir", "none"});
        ASSERT_GT(c.pid, 0);
        c.type("The cat sleeps in\n");
        std::string shown = c.read_until("EOS", 1);
        ASSERT_NE(shown.find("EOS"), std::string::npos) << "no answer to the first line:\n" << shown;
        EXPECT_EQ(shown.find("sun"), std::string::npos) << shown;
        c.type("the sun.\n");
        shown = c.read_until("EOS", 2);
        EXPECT_NE(shown.find("\tsun\t"), std::string::npos) << shown;
        c.type("\x04");   // Ctrl-D at the start of a line: the end of the input
        EXPECT_EQ(c.status(), 0) << c.shown;
    }
    std::string out;
    EXPECT_EQ(ejt::run("printf 'The cat sleeps in\\nthe sun.\\n' | " EJMT_EXE " --user-dir none", &out), 0);
    size_t n = 0;
    for (size_t p = out.find("EOS"); p != std::string::npos; p = out.find("EOS", p + 1))
        ++n;
    EXPECT_EQ(n, 1u) << out;
    // --lines still chooses for a pipe.
    EXPECT_EQ(ejt::run("printf 'The cat sleeps in\\nthe sun.\\n' | " EJMT_EXE " --user-dir none --lines", &out), 0);
    n = 0;
    for (size_t p = out.find("EOS"); p != std::string::npos; p = out.find("EOS", p + 1))
        ++n;
    EXPECT_EQ(n, 2u) << out;
}
