// Fault guard: runs a piece of engine work so that an access violation
// inside it (SIGSEGV or SIGBUS) abandons the work and reports a fault
// instead of ending the host process.
//
// Guards nest: each call pushes a frame and a fault returns to the
// innermost one.  The signal handlers are installed once, when the first
// guard of the process is entered, and stay: entering and leaving a guard
// costs no system call.  A fault outside any guard, or one sent by kill(),
// is passed on to the handler the host had before, so the host's own
// handling is what it was (a host that installs its own SIGSEGV or SIGBUS
// handler after the engine's first call takes every fault itself, as it
// would without the guard).  Built without EJ_FAULT_GUARD (sanitizer
// builds) the work simply runs.
#pragma once

#include <utility>

#ifndef EJ_FAULT_GUARD
#define EJ_FAULT_GUARD 1
#endif
// The frame saved and restored by the guard's own code (x86-64), or by
// sigsetjmp (elsewhere, and everywhere in a build with
// EJ_PORTABLE_GUARD=1, which is how the portable path is tested here).
#ifndef EJ_PORTABLE_GUARD
#define EJ_PORTABLE_GUARD 0
#endif
#if defined(__x86_64__) && !EJ_PORTABLE_GUARD
#define EJ_GUARD_OWNFRAME 1
#else
#define EJ_GUARD_OWNFRAME 0
#endif

// Runs fn(arg); returns true when it completed, false when it faulted.
bool plat_guard_call(void (*fn)(void *), void *arg);

// True when faults are really caught in this build.
bool plat_guard_enabled();

#if EJ_FAULT_GUARD && EJ_GUARD_OWNFRAME

// On x86-64 the guard is entered in the caller's own code (see
// plat_guard.cpp): a guarded call costs the save of a frame and two
// thread-local stores, no call through a pointer, which matters for the
// exports called once per property read.

// One guard's frame: rbx, rbp, r12-r15, the stack pointer after the save
// returns and the address it returns to; then the frame it nests in.
struct plat_guard_frame {
    void *reg[8];
    plat_guard_frame *outer;
};

// Saves the frame's registers: 0; 1 when a fault comes back to it.
extern "C" [[gnu::returns_twice]] int plat_guard_ctx_save(plat_guard_frame *frame);

// The thread's innermost frame (null outside any guard), and whether the
// thread's first guard has set the thread up (plat_guard_setup).
extern constinit thread_local plat_guard_frame *plat_guard_top __attribute__((tls_model("initial-exec")));
extern constinit thread_local bool plat_guard_ready __attribute__((tls_model("initial-exec")));
void plat_guard_setup();

// Runs a callable under the guard; false when it faulted.
template <class F>
bool plat_guarded(F &&f)
{
    if (!plat_guard_ready)
        plat_guard_setup();
    plat_guard_frame frame;
    frame.outer = plat_guard_top;
    // The frame is published only after the save has filled it.
    if (plat_guard_ctx_save(&frame) != 0) {
        plat_guard_top = frame.outer;
        return false;
    }
    plat_guard_top = &frame;
    try {
        f();
    } catch (...) {
        // An exception leaves the frame the ordinary way.
        plat_guard_top = frame.outer;
        throw;
    }
    plat_guard_top = frame.outer;
    return true;
}

#else

// Runs a callable under the guard; false when it faulted.
template <class F>
bool plat_guarded(F &&f)
{
    auto thunk = [](void *p) { (*static_cast<F *>(p))(); };
    return plat_guard_call(thunk, &f);
}

#endif
