// Named cross-process reader/writer locks with version counters.
//
// A named lock guards one file for every process that uses it: the user
// dictionaries in lock mode 2, the priority and mask dictionaries in every
// mode, the control file in lock mode 2.  Its identity is the canonical
// path of the guarded file, so two spellings of one path meet; its state
// lives in a lock file in the lock folder (layout in rwlk_layout.h) as
// open-file-description byte-range locks, which the kernel drops when the
// holder dies, so a crashed process never wedges the others.
//
// Protocol on the two lock bytes PEND (writers' turnstile) and RES
// (resource); S = shared, X = exclusive, each attempt non-blocking and
// repeated until the deadline (lkwaits.limit_ms):
//
//   reader enter:   PEND:S ──► RES:S ──► give PEND back       (no waiting
//                   (fails while a writer    while holding anything)
//                    waits or writes)
//   reader leave:   give RES back                             (always completes)
//
//   writer enter:   PEND:X ──► RES:X  (waits for readers inside to leave;
//                   │          │       new readers already stay out)
//                   │          └─ deadline: give PEND back, fail
//                   └─ deadline: fail
//   writer leave:   version + 1 ──► give RES back ──► give PEND back
//
// A reader never waits while it holds a byte, so a writer and a first
// reader cannot wait on each other; a waiting writer closes PEND at once
// (writer preference) while the readers inside finish.
//
// Per process, a table of records, one per (kind, path) used, found by the
// exact path text; each keeps its lock file open.  A record counts the
// holds this process has through it: readers nest, a writer is alone.
//
//   free ──reader──► held by n readers ──last leaves──► free
//   free ──writer──► held by the writer ──leaves (version + 1)──► free
//
// Each lock file lives as long as some process has it open: the last one
// to close it removes it (the protocol that keeps that safe is at the top
// of rwlk.cpp), and rwlk_init sweeps away those that killed processes
// left.
//
// Results are 0 for success and 1 for failure unless said; 2 when a
// record cannot be allocated.  The lock layer records one error only: 102
// when the system refuses to make or open a lock file or the lock folder
// (the path and the system's reason go to the failure log).  Callers
// report 104 for a lock that is not had, which the first-error rule keeps
// from hiding the 102.
#pragma once

struct rwlkent;

// Lock kinds.
enum { RWLK_CTL = 0, RWLK_USER = 1, RWLK_PRI = 3, RWLK_MASK = 5 };

// Creates the table (room for 8 records), picks the lock folder (the
// configuration value EJLOCKDIR, else a private folder under /tmp) and
// removes the lock files there that nobody has open.  1 when out of
// memory.  A second call keeps the table.
int rwlk_init();
// Closes every record (table and private ones) and frees the table.
void rwlk_term();
// The enable switch (on at start): while off every operation succeeds
// without doing anything, except rwlk_getver which answers -1.  Returns
// the previous state.
int rwlk_enable(int on);
// The lock folder in use; rwlk_setdir replaces it (NULL: back to the
// configured one) for records created after the call.
const char *rwlk_dir();
void rwlk_setdir(const char *dir);

// Finds or creates the record of (kind, path) without locking.
int rwlk_regist(int kind, const char *path);
// Finds or creates the record, then acquires as writer (1) or reader (0)
// within the deadline.  1 also when this process already holds the lock
// in a way that would wait on itself (writer over any hold, reader under
// its own writer).  The v form stores the version read at acquisition.
int rwlk_lock(int kind, const char *path, int writer);
int rwlk_lockv(int kind, const char *path, int writer, int *version);
// Gives back a hold.  The v form stores the version after the release
// (one higher after a writer's).  1 when the record does not exist or is
// not held that way; also 1 when a writer's version could not be raised
// (the lock is given back all the same).
int rwlk_unlock(int kind, const char *path, int writer);
int rwlk_unlockv(int kind, const char *path, int writer, int *version);
// The current version; -1 when the record does not exist, the lock file
// cannot be read or holds no valid version, or the switch is off.
int rwlk_getver(int kind, const char *path);
// Closes the record (dropping any hold), moves the following ones down; 1
// when not found.
int rwlk_remove(int kind, const char *path);

// A private record outside the table, for a short lock (the control file):
// create and acquire into *handle / release, close and free it.
int rwlk_open1(int kind, const char *path, int writer, rwlkent **handle);
int rwlk_close1(int kind, const char *path, int writer, rwlkent **handle);
// Gives back every private record still open (after a fault).
void rwlk_close1_all();
// Gives back every hold of every table record (after a fault).
void rwlk_release_all();

// A short exclusive hold on the guard of `path` for the lock-file tags:
// 0 taken (*fd receives what rwlk_unhold needs), 1 not within the deadline
// or the lock file cannot be opened.
int rwlk_hold(const char *path, int *fd);
void rwlk_unhold(int *fd);
// The edit lock of `path` (byte RWLK_EDIT), exclusive within the deadline,
// on a descriptor of its own that rwlk_unhold closes: 0 taken, 1 not.
int rwlk_edit(const char *path, int *fd);
