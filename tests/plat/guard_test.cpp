// The fault guard: a fault inside guarded work comes back as false,
// guards nest, and the host's own signal handlers are back afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

#include "plat/plat_guard.h"

namespace {

// A page that faults on any access.
volatile char *bad_page()
{
    static void *p = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return static_cast<volatile char *>(p);
}

void host_handler(int) {}

TEST(Guard, WorkThatCompletesReportsTrue)
{
    int x = 0;
    EXPECT_TRUE(plat_guarded([&] { x = 42; }));
    EXPECT_EQ(x, 42);
}

TEST(Guard, FaultIsCaught)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    int reached = 0;
    EXPECT_FALSE(plat_guarded([&] {
        reached = 1;
        bad_page()[0] = 1;
        reached = 2;
    }));
    EXPECT_EQ(reached, 1);
    // The guard works again after a fault.
    EXPECT_FALSE(plat_guarded([&] { (void)bad_page()[8]; }));
}

TEST(Guard, NestedFaultReturnsToInnermost)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    bool inner = true, after = false;
    bool outer = plat_guarded([&] {
        inner = plat_guarded([&] { bad_page()[0] = 1; });
        after = true;
    });
    EXPECT_TRUE(outer);
    EXPECT_FALSE(inner);
    EXPECT_TRUE(after);
}

TEST(Guard, HostHandlersRestored)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    struct sigaction mine = {}, old = {}, now = {};
    mine.sa_handler = host_handler;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &mine, &old), 0);
    EXPECT_FALSE(plat_guarded([&] { bad_page()[0] = 1; }));
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, host_handler);
    sigaction(SIGSEGV, &old, nullptr);
}

TEST(Guard, FaultOutsideGuardStillEndsTheProcess)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    EXPECT_TRUE(plat_guarded([] {}));
    EXPECT_DEATH({ bad_page()[0] = 1; }, "");
}

} // namespace
