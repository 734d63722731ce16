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

// An exception thrown through guarded work leaves the guard the ordinary
// way, its frame no longer the thread's: a fault later inside an outer
// guard returns to the outer one, a later guard catches its own fault, and
// a fault outside every guard reaches the host's handler (42).  A frame
// left behind would send those faults into a call that has ended; the
// alarm ends a process that loops there.
[[noreturn]] void faults_after_exceptions()
{
    alarm(5);
    struct sigaction mine = {};
    mine.sa_handler = host_exit;
    sigemptyset(&mine.sa_mask);
    if (sigaction(SIGSEGV, &mine, nullptr) != 0)
        _exit(10);
    host_sig = 1;  // from here every SIGSEGV is a fault: 42
    auto throw_through = [] {
        try {
            plat_guarded([] { throw 7; });
        } catch (int) {
            return true;
        }
        return false;
    };
    int where = 0;
    bool outer = plat_guarded([&] {
        where = throw_through() ? 1 : 11;
        if (where == 1) {
            where = 2;
            bad_page()[0] = 1;
        }
        where = 3;
    });
    if (outer || where != 2)
        _exit(20 + where);
    if (!throw_through())
        _exit(30);
    if (plat_guarded([] { bad_page()[0] = 1; }))
        _exit(31);
    if (!throw_through())
        _exit(32);
    bad_page()[0] = 1;
    _exit(33);
}

TEST(Guard, AnExceptionThroughAGuardLeavesItsFrame)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    // A fresh process (the test program run again for this test alone), so
    // that the host's handler is there before the process's first guard.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(faults_after_exceptions(), ::testing::ExitedWithCode(42), "");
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

// Values the caller keeps in registers across a faulting guard are its
// own again after it: the jump back restores what the ABI says a call
// keeps.  Many values live at once on both sides, so that the work has
// put values of its own in the callee-saved registers when it faults.
[[gnu::noinline]] void fault_now() { bad_page()[0] = 1; }

[[gnu::noinline]] long busy_then_fault(volatile long *seed)
{
    long p = *seed * 31, q = p + 5, r = q * p, s = r ^ q, t = s + 9, u = t * 3, v = u - p, w = v * q;
    fault_now();
    return p + q + r + s + t + u + v + w + *seed;
}

[[gnu::noinline]] long live_values_across_fault(volatile long *seed)
{
    long a = *seed, b = a * 3, c = a + 7, d = b ^ c, e = d * 5, f = e - a, g = f + b, h = g * c;
    bool ok = plat_guarded([seed] { *seed = busy_then_fault(seed); });
    long after = *seed;
    return (ok ? 1000000 : 0) + a + b * 2 + c * 3 + d * 5 + e * 7 + f * 11 + g * 13 + h * 17 + after;
}

TEST(Guard, CallerValuesSurviveTheJumpBack)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    for (long s = 1; s < 40; s += 13) {
        volatile long seed = s;
        long a = s, b = a * 3, c = a + 7, d = b ^ c, e = d * 5, f = e - a, g = f + b, h = g * c;
        long want = a + b * 2 + c * 3 + d * 5 + e * 7 + f * 11 + g * 13 + h * 17 + s;
        EXPECT_EQ(live_values_across_fault(&seed), want) << "seed " << s;
    }
}

// Endless recursion inside a guard: the stack overflow is caught on the
// alternate stack and the guard answers false; the thread goes on, and
// guards again.  In a child process, as the stack's guard page is spent.
[[gnu::noinline]] int deep(volatile int *n)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(*n);
    *n = *n + 1;
    if (*n < (1 << 30))   // far beyond any stack
        return deep(n) + pad[0];
    return pad[0];
}

TEST(Guard, StackOverflowIsCaught)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        volatile int n = 0;
        if (plat_guarded([&] { (void)deep(&n); }))
            _exit(10);
        if (n < 1000)
            _exit(11);
        int x = 0;
        if (!plat_guarded([&] { x = 5; }) || x != 5)
            _exit(12);
        _exit(0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "status " << st;
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(Guard, FaultOutsideGuardStillEndsTheProcess)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    EXPECT_TRUE(plat_guarded([] {}));
    EXPECT_DEATH({ bad_page()[0] = 1; }, "");
}

} // namespace
