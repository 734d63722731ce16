// Single-writer multiple-reader guards of the corpus files.
//
// A guard lets any number of readers, or one writer, work on a shared view
// across processes.  Its state is a pair of lock bytes in a lock file
// beside the guarded file (swmrg_layout.h), entered and left through the
// reader/writer protocol of env/rwproto.h with writer preference.  The
// kernel drops a dead holder's locks, so no guard is ever left abandoned.
//
// Per process a guard counts its holds:
//
//   free ──wwait──► writer (n) ──wwait──► writer (n + 1)      (nests)
//        ──rwait──► readers (n) ──rwait──► readers (n + 1)
//   writer ──rwait──► writer + readers (granted at once)
//   writer + readers ──wdone (last)──► readers (the lock becomes shared)
//
// A release without a hold does nothing; a write wait while this process
// holds only the read side answers 258 at once (it would wait on itself).
//
// Its users take it in four ways: a write lock around every change of a
// view, a read barrier (rwait then rdone) before a read, a shared presence
// hold from open to close, and the last-user test: drop one's presence
// hold, then a write wait with time-out 0 succeeds only when no other
// process holds the guard.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t SWMRG_FOREVER = 4294967295u;
constexpr uint32_t SWMRG_TIMEOUT = 258;

struct swmrg {
    int fd = -1;    // the open lock file, -1 when the guard is not made
    long pend = 0;  // the lock bytes of the guard's slot
    long res = 0;
    int wn = 0;     // write holds of this process (nested)
    int rn = 0;     // read holds of this process
};

// Interval between attempts of a waiting guard, in milliseconds.
extern int swmrg_poll_ms;

// Makes the guard `suffix` on slot `slot` of `lockfile` (created when
// missing): 0, or 1 with nothing kept when a name built from the suffix
// would need more than 256 bytes or the lock file cannot be opened.
int swmrg_init(swmrg *g, const char *suffix, const char *lockfile, int slot);
// Closes the guard's lock file, which gives back every hold: 0.
int swmrg_free(swmrg *g);
// Takes the write side within `t` ms (0 one attempt, SWMRG_FOREVER no
// limit): 0 held, 258 not.
uint32_t swmrg_wwait(swmrg *g, uint32_t t);
void swmrg_wdone(swmrg *g);
// Takes the read side within `t` ms: 0 held, 258 not.
uint32_t swmrg_rwait(swmrg *g, uint32_t t);
void swmrg_rdone(swmrg *g);
// Gives back every write hold; the read holds stay.
void swmrg_wrelease_all(swmrg *g);
// prefix + suffix into out when they fit in `size` bytes with the
// terminator: true; else false.
bool swmrg_mkname(char *out, const char *prefix, const char *suffix, size_t size);
