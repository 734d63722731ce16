// Fault guard on POSIX signals: SIGSEGV and SIGBUS inside a guarded call
// jump back to the innermost guard frame.
//
//   first guard of the process: install the handlers (kept from then on)
//   first guard of a thread:    give the thread an alternate signal stack
//                               unless it has one
//   host code ──► plat_guard_call (outermost: publish the frame)
//                   └─► plat_guard_call (nested: push frame)
//                         └─► work ... fault ──► handler ──► jump to frame
//                   ◄── returns false to the innermost frame
//
// Whether a fault is the engine's is the thread's own innermost frame
// (`g_top`, thread-local): set, the handler jumps to it; clear, the fault is
// passed on to the handler the host had when ours were installed.  So a
// guard costs no system call: the frame is saved without the signal mask
// (the handler blocks nothing: SA_NODEFER and an empty mask, so the mask
// at the jump is the one at the fault).
//
// The frame is the callee-saved registers, the stack pointer and the
// return address of the save, as the ABI defines them; on x86-64 the guard
// saves and restores them itself (`ctx_save`, `ctx_jump`: a dozen moves
// each), since sigsetjmp also mangles the pointers and looks for a shadow
// stack on every call, which the guard pays once per exported property
// read; elsewhere it is sigsetjmp without the mask.  Nothing else needs
// saving: the jump leaves only frames that the fault abandons.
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

#if defined(__x86_64__)

// rbx, rbp, r12-r15, then the stack pointer after the save returns and the
// address it returns to.
struct guard_ctx {
    void *reg[8];
};

// 0 when called; 1 when ctx_jump comes back to it.
extern "C" [[gnu::returns_twice]] int plat_guard_ctx_save(guard_ctx *ctx);
extern "C" [[noreturn]] void plat_guard_ctx_jump(const guard_ctx *ctx);

asm(R"(
    .text
    .p2align 4
    .type plat_guard_ctx_save, @function
    .hidden plat_guard_ctx_save
plat_guard_ctx_save:
    .cfi_startproc
    movq %rbx, 0(%rdi)
    movq %rbp, 8(%rdi)
    movq %r12, 16(%rdi)
    movq %r13, 24(%rdi)
    movq %r14, 32(%rdi)
    movq %r15, 40(%rdi)
    leaq 8(%rsp), %rdx
    movq %rdx, 48(%rdi)
    movq (%rsp), %rdx
    movq %rdx, 56(%rdi)
    xorl %eax, %eax
    ret
    .cfi_endproc
    .size plat_guard_ctx_save, .-plat_guard_ctx_save

    .p2align 4
    .type plat_guard_ctx_jump, @function
    .hidden plat_guard_ctx_jump
plat_guard_ctx_jump:
    .cfi_startproc
    movq 0(%rdi), %rbx
    movq 8(%rdi), %rbp
    movq 16(%rdi), %r12
    movq 24(%rdi), %r13
    movq 32(%rdi), %r14
    movq 40(%rdi), %r15
    movq 48(%rdi), %rsp
    movl $1, %eax
    jmpq *56(%rdi)
    .cfi_endproc
    .size plat_guard_ctx_jump, .-plat_guard_ctx_jump
)");

#define CTX_SAVE(c) plat_guard_ctx_save(&(c))
#define CTX_JUMP(c) plat_guard_ctx_jump(&(c))

#else

struct guard_ctx {
    sigjmp_buf env;
};
#define CTX_SAVE(c) sigsetjmp((c).env, 0)
#define CTX_JUMP(c) siglongjmp((c).env, 1)

#endif

struct guard_frame {
    guard_ctx ctx;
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
        CTX_JUMP(g_top->ctx);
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
    // The frame must be published only after the save has filled it.
    if (CTX_SAVE(frame.ctx) == 0) {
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
