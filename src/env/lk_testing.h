// What only tests may change or ask of the cross-process locks: their
// waits, and the counts of the lock records held.  The lock code reads the
// waits; no other engine code includes this header.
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

// The dictionary locks' records: their number, the path of record i, and
// the state of the lock-file tags; the tag file of `path` with the given
// prefix ("W.tag-", "R.tag-", "C.tag-").
int dlk_count();
const char *dlk_path(int i);
int dlk_tagstate();
int dlk_tagname(const char *path, const char *prefix, char *out, unsigned outsz);

// The named locks' table: records in use and room, and the lock file of a
// path (1 when the path cannot be resolved or does not fit).
int rwlk_count();
int rwlk_capacity();
int rwlk_lockpath(const char *path, char *out, unsigned outsz);
