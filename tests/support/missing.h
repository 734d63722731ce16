// What a test does when a tool or package it needs is missing: it skips,
// saying what to install, except under CI (CI=true), where nothing may go
// unchecked in silence and the test fails instead.  The tests' shell
// scripts have the same rule in support/missing.sh.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace ejt {

inline bool under_ci()
{
    const char *v = std::getenv("CI");
    return v && std::strcmp(v, "true") == 0;
}

} // namespace ejt

// Ends the test (or its SetUp) as skipped, or under CI as failed; WHY names
// what is missing and the package that has it.
#define EJT_MISSING(why)                                                                      \
    do {                                                                                      \
        if (ejt::under_ci())                                                                  \
            GTEST_FAIL() << (why) << " (a failure under CI=true)";                            \
        GTEST_SKIP() << (why);                                                                \
    } while (0)
