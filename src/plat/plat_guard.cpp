// Fault guard on POSIX signals: SIGSEGV and SIGBUS inside a guarded call
// jump back to the innermost guard frame with siglongjmp.
//
//   host code ──► plat_guard_call (outermost: install handlers, alt stack)
//                   └─► plat_guard_call (nested: push frame)
//                         └─► work ... fault ──► handler ──► siglongjmp
//                   ◄── returns false to the innermost frame
//   ◄── outermost frame left: the host's handlers are back
//
// The handler runs on an alternate signal stack so that a stack overflow
// inside the work is caught too.  The work is abandoned where it stood:
// destructors of its frames do not run, which is what the caller expects of
// a fault (it cleans up only what it knows it holds), so guarded engine code
// keeps its working data in fixed arrays rather than in containers.  A fault
// inside the C library's allocator or streams may leave their own locks
// held; the guard is a last line of defence, not a recovery mechanism.
#include "plat/plat_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>

#ifndef EJ_FAULT_GUARD
#define EJ_FAULT_GUARD 1
#endif

#if EJ_FAULT_GUARD

namespace {

struct guard_frame {
    sigjmp_buf env;
    guard_frame *outer;
};

thread_local guard_frame *g_top = nullptr;
struct sigaction g_old_segv, g_old_bus;
stack_t g_old_stack;
bool g_altstack_set = false;
void *g_altstack_mem = nullptr;

void pass_on(int sig, siginfo_t *info, void *uc, const struct sigaction &old)
{
    if (old.sa_flags & SA_SIGINFO) {
        if (old.sa_sigaction) {
            old.sa_sigaction(sig, info, uc);
            return;
        }
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
        old.sa_handler(sig);
        return;
    }
    // Default action: restore it and return, so the fault repeats and ends
    // the process as it would have without us.
    sigaction(sig, &old, nullptr);
}

void on_fault(int sig, siginfo_t *info, void *uc)
{
    // Only a real fault of this thread's code: a SIGSEGV or SIGBUS sent by
    // kill() or raise() (si_code <= 0) goes to the host's handler.
    if (g_top && info && info->si_code > 0)
        siglongjmp(g_top->env, 1);
    pass_on(sig, info, uc, sig == SIGBUS ? g_old_bus : g_old_segv);
}

void install()
{
    if (!g_altstack_mem) {
        size_t sz = 64 * 1024;
        g_altstack_mem = std::malloc(sz);
        if (g_altstack_mem) {
            stack_t ss{};
            ss.ss_sp = g_altstack_mem;
            ss.ss_size = sz;
            g_altstack_set = sigaltstack(&ss, &g_old_stack) == 0;
        }
    } else if (!g_altstack_set) {
        stack_t ss{};
        ss.ss_sp = g_altstack_mem;
        ss.ss_size = 64 * 1024;
        g_altstack_set = sigaltstack(&ss, &g_old_stack) == 0;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &g_old_segv);
    sigaction(SIGBUS, &sa, &g_old_bus);
}

void uninstall()
{
    sigaction(SIGSEGV, &g_old_segv, nullptr);
    sigaction(SIGBUS, &g_old_bus, nullptr);
    if (g_altstack_set) {
        sigaltstack(&g_old_stack, nullptr);
        g_altstack_set = false;
    }
}

} // namespace

bool plat_guard_call(void (*fn)(void *), void *arg)
{
    guard_frame frame;
    frame.outer = g_top;
    bool outermost = frame.outer == nullptr;
    if (outermost)
        install();
    // The frame must be published only after sigsetjmp has filled it.
    if (sigsetjmp(frame.env, 1) == 0) {
        g_top = &frame;
        try {
            fn(arg);
        } catch (...) {
            // An exception leaves the frame the ordinary way: unpublish it
            // and give the host its handlers back before passing it on.
            g_top = frame.outer;
            if (outermost)
                uninstall();
            throw;
        }
        g_top = frame.outer;
        if (outermost)
            uninstall();
        return true;
    }
    g_top = frame.outer;
    if (outermost)
        uninstall();
    return false;
}

bool plat_guard_enabled() { return true; }

#else

bool plat_guard_call(void (*fn)(void *), void *arg)
{
    fn(arg);
    return true;
}

bool plat_guard_enabled() { return false; }

#endif
