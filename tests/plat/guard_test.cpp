// The fault guard: a fault inside guarded work comes back as false,
// guards nest, each thread has its own, and the host's own signal handler
// still takes every fault outside a guard.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "plat/plat_guard.h"

namespace {

// A page that faults on any access.
volatile char *bad_page()
{
    static void *p = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return static_cast<volatile char *>(p);
}

volatile sig_atomic_t host_sig = 0;

// A host's SIGSEGV handler: a signal sent by kill() is noted (43), a real
// fault ends the process with 42.
void host_exit(int)
{
    if (host_sig == 0) {
        host_sig = 43;
        return;
    }
    _exit(42);
}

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

// The host's handler, installed before the engine's first call, still
// takes the faults that happen outside a guard, and kill()'s SIGSEGV even
// inside one; the guard keeps working around them.  In a child process of
// its own, where no guard has run yet.
TEST(Guard, HostHandlerKeepsFaultsOutsideAGuard)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct sigaction mine = {};
        mine.sa_handler = host_exit;
        sigemptyset(&mine.sa_mask);
        if (sigaction(SIGSEGV, &mine, nullptr) != 0)
            _exit(10);
        if (plat_guarded([&] { bad_page()[0] = 1; }))
            _exit(11);
        if (!plat_guarded([] {}))
            _exit(12);
        host_sig = 0;
        plat_guarded([] { kill(getpid(), SIGSEGV); });
        if (host_sig != 43)
            _exit(13);
        bad_page()[0] = 1;
        _exit(14);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "status " << st;
    EXPECT_EQ(WEXITSTATUS(st), 42);
}

// Guards on two threads at once: each fault returns to its own thread's
// frame.
TEST(Guard, ThreadsHaveTheirOwnFrames)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    std::atomic<int> caught{0};
    auto work = [&] {
        for (int i = 0; i < 200; ++i)
            if (!plat_guarded([] { (void)bad_page()[16]; }))
                ++caught;
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(caught.load(), 400);
}

TEST(Guard, FaultOutsideGuardStillEndsTheProcess)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    EXPECT_TRUE(plat_guarded([] {}));
    EXPECT_DEATH({ bad_page()[0] = 1; }, "");
}

} // namespace
