// The reader/writer protocol on two lock bytes of a lock file, shared by
// the named locks (rwlk) and the corpus guards (swmrg).
//
// PEND is the writers' turnstile, RES the resource; both are
// open-file-description byte-range locks (plat_lock.h), so the kernel
// gives them back when their holder dies.  Each attempt is non-blocking;
// a wait repeats attempts until its time-out.
//
//   reader enter:  PEND:S ──► RES:S ──► give PEND back
//                  (fails while a writer waits or writes; a reader never
//                   waits while it holds a byte)
//   reader leave:  give RES back
//   writer enter:  PEND:X ──► RES:X   (new readers stay out at once, the
//                                      readers inside finish)
//   writer leave:  give RES back ──► give PEND back
//
// Time-outs are in milliseconds: 0 makes one attempt, RWP_FOREVER waits
// without limit.  A writer's single attempt (time-out 0) tries RES:X alone:
// it needs no turnstile, as it never waits, and so of several processes
// that each drop a shared hold and try at once, the last always wins.
#pragma once

#include <cstdint>

constexpr uint32_t RWP_FOREVER = 4294967295u;

// Enters as writer (1) or reader (0) on the bytes `pend` and `res` of fd:
// 0 entered, 1 still busy at the time-out, -1 a lock call failed.  Nothing
// is held unless the result is 0.
int rwp_enter(int fd, long pend, long res, int writer, uint32_t timeout_ms, int poll_ms);
// Leaves as writer or reader: 0, or -1 when a byte could not be given back.
int rwp_leave(int fd, long pend, long res, int writer);
// Turns this description's writer hold into a reader hold without a moment
// in which nothing is held: 0, or -1.
int rwp_downgrade(int fd, long pend, long res);
