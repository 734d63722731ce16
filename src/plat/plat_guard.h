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

// Runs fn(arg); returns true when it completed, false when it faulted.
bool plat_guard_call(void (*fn)(void *), void *arg);

// True when faults are really caught in this build.
bool plat_guard_enabled();

// Runs a callable under the guard; false when it faulted.
template <class F>
bool plat_guarded(F &&f)
{
    auto thunk = [](void *p) { (*static_cast<F *>(p))(); };
    return plat_guard_call(thunk, &f);
}
