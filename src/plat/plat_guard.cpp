// Fault guard on POSIX signals: SIGSEGV and SIGBUS inside a guarded call
// jump back to the innermost guard frame.
//
//   first guard of the process: install the handlers (kept from then on)
//   first guard of a thread:    give the thread an alternate signal stack
//                               unless it has one
//   host code ──► plat_guarded (outermost: publish the frame)
//                   └─► plat_guarded (nested: push frame)
//                         └─► work ... fault ──► handler ──► jump to frame
//                   ◄── returns false to the innermost frame
//
// Whether a fault is the engine's is the thread's own innermost frame
// (`plat_guard_top`, thread-local): set, the handler jumps to it; clear,
// the fault is passed on to the handler the host had when ours were
// installed.  So a
// guard costs no system call: the frame is saved without the signal mask
// (the handler blocks nothing: SA_NODEFER and an empty mask, so the mask
// at the jump is the one at the fault).
//
// The frame is the callee-saved registers, the stack pointer and the
// return address of the save, as the ABI defines them; on x86-64 the guard
// saves and restores them itself (`plat_guard_ctx_save`, `_jump`: a
// dozen moves each), since sigsetjmp also mangles the pointers and looks
// for a shadow stack on every call, which the guard pays once per exported
// property read, and the guard is entered inline in the caller
// (plat_guard.h); elsewhere it is sigsetjmp without the mask, in
// plat_guard_call (EJ_PORTABLE_GUARD=1 takes that path on x86-64 too, so
// that it is built and tested).  Nothing else needs saving: the jump leaves
// only frames that the fault abandons.
//
// The hand-written jump restores the stack pointer without stepping a CET
// shadow stack back to the frame (no incssp), so a process with shadow
// stacks enforced would fault at the first return after a jump: the
// library must not be marked shadow-stack compatible (no SHSTK property in
// its GNU property note; -fcf-protection=return or full would add it, so
// the build asks for the indirect-branch marks alone, =branch, and a test
// reads the built library's notes).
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

#if EJ_FAULT_GUARD

#if EJ_GUARD_OWNFRAME
// Restores the frame's registers and returns 1 from its save.
extern "C" [[noreturn]] void plat_guard_ctx_jump(const plat_guard_frame *frame);
#endif

namespace {

#if EJ_GUARD_OWNFRAME

asm(R"(
    .text
    .p2align 4
    .globl plat_guard_ctx_save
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

using guard_frame = plat_guard_frame;
[[noreturn]] inline void jump_to(const guard_frame *frame) { plat_guard_ctx_jump(frame); }

#else

struct guard_frame {
    sigjmp_buf env;
    guard_frame *outer;
};
[[noreturn]] inline void jump_to(guard_frame *frame) { siglongjmp(frame->env, 1); }

#endif

constexpr size_t ALTSTACK_SIZE = 64 * 1024;

// The per-call state is plain thread-local words in the initial-exec model:
// one guard costs a few loads and stores, no call to find the thread's
// block and no initialisation check (the alternate stack, which has a
// destructor, is reached only on a thread's first guard).
// (On x86-64 they are plat_guard.h's, for the inline guard.)
#if !EJ_GUARD_OWNFRAME
__attribute__((tls_model("initial-exec"))) thread_local guard_frame *plat_guard_top = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool plat_guard_ready = false;
#endif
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
    if (plat_guard_top && info && info->si_code > 0)
        jump_to(plat_guard_top);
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
    plat_guard_ready = true;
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

#if EJ_GUARD_OWNFRAME

constinit thread_local plat_guard_frame *plat_guard_top __attribute__((tls_model("initial-exec"))) = nullptr;
constinit thread_local bool plat_guard_ready __attribute__((tls_model("initial-exec"))) = false;

void plat_guard_setup() { thread_setup(); }

bool plat_guard_call(void (*fn)(void *), void *arg)
{
    return plat_guarded([fn, arg] { fn(arg); });
}

#else

bool plat_guard_call(void (*fn)(void *), void *arg)
{
    if (!plat_guard_ready)
        thread_setup();
    guard_frame frame;
    frame.outer = plat_guard_top;
    // The frame must be published only after sigsetjmp has filled it.
    if (sigsetjmp(frame.env, 0) == 0) {
        plat_guard_top = &frame;
        try {
            fn(arg);
        } catch (...) {
            // An exception leaves the frame the ordinary way.
            plat_guard_top = frame.outer;
            throw;
        }
        plat_guard_top = frame.outer;
        return true;
    }
    plat_guard_top = frame.outer;
    return false;
}

#endif

bool plat_guard_enabled() { return true; }

#else

bool plat_guard_call(void (*fn)(void *), void *arg)
{
    fn(arg);
    return true;
}

bool plat_guard_enabled() { return false; }

#endif
