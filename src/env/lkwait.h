// The waits of the cross-process locks, in one place.
//
// The lock-file protocol waits in steps (a writer tag is tested at most 3
// times with 2 steps between, reader tags at most 11 times with 10 steps);
// a named lock is tried until its deadline, polling at a short interval.
// Tests shorten these values; the engine never changes them.
#pragma once

struct lkwait {
    int step_ms;   // one wait of the lock-file protocol (1 s)
    int limit_ms;  // deadline of a named-lock acquisition (10 s)
    int poll_ms;   // interval between attempts at a named lock
};

extern lkwait lkwaits;
