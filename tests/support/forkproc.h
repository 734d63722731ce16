// Test helpers for cross-process behaviour: child processes and one-way
// signals between processes.
//
// A child runs a function and leaves with _exit(result), so that neither
// the test framework's nor the sanitizers' exit handlers run twice.
#pragma once

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ejt {

// Starts a child that runs fn() and exits with its result (99 when it throws).
template <class F>
pid_t spawn(F fn)
{
    std::fflush(nullptr);
    pid_t p = fork();
    if (p == 0) {
        int rc = 99;
        try {
            rc = fn();
        } catch (...) {
        }
        _exit(rc);
    }
    return p;
}

// Waits for a child: its exit code, 128 + the signal when a signal ended it.
inline int reap(pid_t p)
{
    int st = 0;
    if (waitpid(p, &st, 0) != p)
        return -1;
    if (WIFEXITED(st))
        return WEXITSTATUS(st);
    if (WIFSIGNALED(st))
        return 128 + WTERMSIG(st);
    return -1;
}

// A one-way signal: one process raises it, another waits for it.
struct gate {
    int fd[2] = {-1, -1};
    gate()
    {
        if (pipe(fd) != 0)
            fd[0] = fd[1] = -1;
    }
    ~gate()
    {
        if (fd[0] >= 0)
            close(fd[0]);
        if (fd[1] >= 0)
            close(fd[1]);
    }
    gate(const gate &) = delete;
    gate &operator=(const gate &) = delete;
    void raise()
    {
        char c = 1;
        if (write(fd[1], &c, 1) != 1)
            std::perror("gate");
    }
    // True when raised within `ms` (a safety limit, not a measured time).
    bool wait(int ms = 20000)
    {
        struct pollfd p = {fd[0], POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return false;
        char c;
        return read(fd[0], &c, 1) == 1;
    }
};

} // namespace ejt
