// Test helpers for the host program run as a real process: a child with
// pipes on its standard input and output, a shell command's output and
// exit status, and a scratch text file.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ejt {

// A running ejmt with pipes on its standard input and output.
struct child {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output

    // Runs ejmt with `args`; `env` ("NAME=value") is added to its
    // environment.
    explicit child(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
    {
        int pin[2], pout[2];
        if (pipe(pin) != 0 || pipe(pout) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(pin[0], 0);
            dup2(pout[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            close(pin[1]);
            close(pout[0]);
            for (const std::string &nv : env)
                putenv(strdup(nv.c_str()));
            // The program starts as from a shell: no signal ignored or blocked.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
                signal(sig, SIG_DFL);
            std::vector<char *> argv;
            std::string exe = EJMT_EXE;
            argv.push_back(exe.data());
            std::vector<std::string> copy = args;
            for (std::string &a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(pin[0]);
        close(pout[1]);
        in = pin[1];
        out = pout[0];
    }
    ~child()
    {
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void write_text(const std::string &t) { ASSERT_EQ(write(in, t.data(), t.size()), (ssize_t)t.size()); }
    void close_input()
    {
        close(in);
        in = -1;
    }
    // Reads output until it holds `want` copies of `mark` or the output ends;
    // a guard of a minute against a hang, never a measure.
    std::string read_until(const std::string &mark, int want)
    {
        std::string got;
        for (;;) {
            int seen = 0;
            for (size_t p = got.find(mark); p != std::string::npos; p = got.find(mark, p + 1))
                ++seen;
            if (seen >= want)
                return got;
            pollfd pf{out, POLLIN, 0};
            if (poll(&pf, 1, 60000) <= 0)
                return got;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0)
                return got;
            got.append(buf, static_cast<size_t>(n));
        }
    }
    // Waits (at most a minute) for the exit status: the status, 128 + the
    // signal when one ended it, -1 if it did not end.
    int status()
    {
        for (int i = 0; i < 600; ++i) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
            }
            usleep(100000);
        }
        return -1;
    }
};

// Runs a shell command; returns its exit status (-1 when it did not exit
// normally) and its standard output.
inline int run(const std::string &cmd, std::string *out = nullptr)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    std::string o;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        o.append(buf, n);
    int st = pclose(p);
    if (out)
        *out = o;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline std::string temp_file(const std::string &text)
{
    std::string name = (std::filesystem::temp_directory_path() / "ejmt-stream-XXXXXX").string();
    int fd = mkstemp(name.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    return name;
}

// Splits a program's output into lines of tab-separated fields.
inline std::vector<std::vector<std::string>> tab_rows(const std::string &out)
{
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    while (at < out.size()) {
        size_t e = out.find('\n', at);
        if (e == std::string::npos)
            e = out.size();
        std::vector<std::string> f;
        size_t s = at;
        for (;;) {
            size_t t = out.find('\t', s);
            if (t == std::string::npos || t > e)
                t = e;
            f.push_back(out.substr(s, t - s));
            if (t == e)
                break;
            s = t + 1;
        }
        rows.push_back(std::move(f));
        at = e + 1;
    }
    return rows;
}

// Analyses TEXT with the data folder DIC in one output format (ejmt
// --format FORMAT, no personal folder, the C locale) and returns its
// lines split at tabs; the run is expected to exit 0.
inline std::vector<std::vector<std::string>> analyse_rows(const std::string &dic, const std::string &text,
                                                          const std::string &format)
{
    std::string in = temp_file(text), out;
    EXPECT_EQ(run("LC_ALL=C " + std::string(EJMT_EXE) + " --user-dir none --format " + format + " -d " + dic + " " +
                      in,
                  &out),
              0)
        << dic << ": " << text;
    unlink(in.c_str());
    return tab_rows(out);
}

} // namespace ejt
