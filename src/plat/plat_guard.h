// Fault guard: runs a piece of engine work so that an access violation
// inside it (SIGSEGV or SIGBUS) abandons the work and reports a fault
// instead of ending the host process.
//
// Guards nest: each call pushes a frame and a fault returns to the
// innermost one.  The signal handlers are installed when the outermost
// guard is entered and the host's previous handlers are restored when it is
// left, so outside a guarded call the host's own handling is untouched.
// A fault outside any guard (in a handler chain we installed) is passed on
// to the host's previous handler.  Built without EJ_FAULT_GUARD (sanitizer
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
