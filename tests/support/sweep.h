// Failure-injection sweeps: run an operation once to count the calls it
// makes through the platform seam, then once for every n up to that count
// with every call from the nth on failing, and check each outcome.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <string>

#include "plat/plat_testing.h"

namespace ejt {

// Open descriptors of this process (to see that a failed operation closes
// what it opened).
inline int open_fds()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// prepare() restores the starting state before each run; op() runs the
// operation and returns its result; check(n, rc) judges the run in which
// calls failed from the nth on (n == 0: the run without injection).
// Returns the number of calls of the clean run.
template <class Prepare, class Op, class Check>
uint64_t sweep(Prepare prepare, Op op, Check check, int err = EIO)
{
    prepare();
    plat_inject_reset();
    int fds = open_fds();
    auto rc = op();
    uint64_t calls = plat_inject_calls();
    check(0, rc);
    EXPECT_EQ(open_fds(), fds) << "clean run";
    EXPECT_GT(calls, 0u);
    for (uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("calls fail from the " + std::to_string(n) + "th of " + std::to_string(calls) + " on");
        prepare();
        plat_inject_reset();
        fds = open_fds();
        plat_inject_from(PLAT_ANY, static_cast<int>(n), err);
        rc = op();
        plat_inject_reset();
        check(n, rc);
        EXPECT_LE(open_fds(), fds);
    }
    return calls;
}

} // namespace ejt
