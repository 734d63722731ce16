// Fault guard on POSIX signals: SIGSEGV and SIGBUS inside a guarded call
// jump back to the innermost guard frame with siglongjmp.
//
//   first guard of the process: install the handlers (kept from then on)
//   first guard of a thread:    give the thread an alternate signal stack
//                               unless it has one
//   host code ──► plat_guard_call (outermost: publish the frame)
//                   └─► plat_guard_call (nested: push frame)
//                         └─► work ... fault ──► handler ──► siglongjmp
//                   ◄── returns false to the innermost frame
//
// Whether a fault is the engine's is the thread's own innermost frame
// (`g_top`, thread-local): set, the handler jumps to it; clear, the fault is
// passed on to the handler the host had when ours were installed.  So a
// guard costs no system call: the frame is saved without the signal mask
// (the handler blocks nothing: SA_NODEFER and an empty mask, so the mask
// at the jump is the one at the fault).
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

constexpr size_t ALTSTACK_SIZE = 64 * 1024;

// The per-call state is plain thread-local words in the initial-exec model:
// one guard costs a few loads and stores, no call to find the thread's
// block and no initialisation check (the alternate stack, which has a
// destructor, is reached only on a thread's first guard).
__attribute__((tls_model("initial-exec"))) thread_local guard_frame *g_top = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool g_stack_checked = false;
struct sigaction g_old_segv, g_old_bus;

// The thread's alternate signal stack when the guard gave it one; taken
// down and freed when the thread ends.
struct altstack {
    void *mem = nullptr;
    ~altstack()
    {
        if (!mem)
            return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        std::free(mem);
    }
};
thread_local altstack g_altstack;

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

bool install_handlers()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &g_old_segv);
    sigaction(SIGBUS, &sa, &g_old_bus);
    return true;
}

// Once per thread: the handlers, on the first guard of the process, and
// an alternate stack unless the thread has one already.
void thread_setup()
{
    static const bool installed = install_handlers();
    (void)installed;
    g_stack_checked = true;
    stack_t cur{};
    if (sigaltstack(nullptr, &cur) != 0 || !(cur.ss_flags & SS_DISABLE))
        return;
    void *mem = std::malloc(ALTSTACK_SIZE);
    if (!mem)
        return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = ALTSTACK_SIZE;
    if (sigaltstack(&ss, nullptr) == 0)
        g_altstack.mem = mem;
    else
        std::free(mem);
}

} // namespace

bool plat_guard_call(void (*fn)(void *), void *arg)
{
    if (!g_stack_checked)
        thread_setup();
    guard_frame frame;
    frame.outer = g_top;
    // The frame must be published only after sigsetjmp has filled it.
    if (sigsetjmp(frame.env, 0) == 0) {
        g_top = &frame;
        try {
            fn(arg);
        } catch (...) {
            // An exception leaves the frame the ordinary way.
            g_top = frame.outer;
            throw;
        }
        g_top = frame.outer;
        return true;
    }
    g_top = frame.outer;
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
