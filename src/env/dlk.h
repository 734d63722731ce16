// Dictionary locks: the read lock over every registered user dictionary,
// the write lock of the main user dictionary, the control-file lock, and
// the change check that reloads the user dictionaries another process
// changed.
//
// The mechanism is chosen by the lock mode (dlockmode) at registration:
//   0  nothing is locked and nothing is checked;
//   1  lock files ("tags") beside each guarded file:
//        "W.tag-<name>"  exists while a writer holds the lock,
//        "R.tag-<name>"  byte 0 = number of readers holding it,
//        "C.tag-<name>"  control file: byte 0 = sharers, 0 = held exclusively,
//      <name> being the guarded file's name up to its first dot.  Every
//      test-then-create and every count update is done under a short
//      exclusive hold (rwlk_hold), and the writer tag is created with
//      O_CREAT|O_EXCL, so two writers never both enter and no count is lost;
//   2  the named locks of rwlk.h (kind 1 for user dictionaries).
//
// Records: record 0 is the main user dictionary, records 1 to 7 the
// optional ones of DICT_USER_OPTIONAL.  Readers lock every record in
// ascending path order, the same in every process; the writer locks record
// 0 only, the one dictionary that is ever edited.
//
//   tag state:  0 ──'R'──► n readers ──release──► 0
//               0 ──'W'──► -1 (writer) ──release──► 0
//
// Change check: after every acquisition each record's stamp is compared
// with the one seen last (mode 1: modification time in nanoseconds and
// size; mode 2: the named lock's version); any difference runs the reload
// callback while the lock is still held.  A failed call gives back every
// lock it took in that call.
#pragma once

struct rwlkent;

// The reload run when another process changed a user dictionary: 0, or an
// error code (recorded by the callback).  Registered by the interface layer.
void dlk_set_reload(int (*fn)());

// Registers the main user dictionary `main_path` and the optional ones
// (same folder, ".eud"), records their stamps under the read lock.  0; 1
// when out of memory, the path has no folder while optional dictionaries
// are named, or more than 7 are named.  A failure of the first read lock
// records 104 but still gives 0.
int dlk_regist(const char *main_path);
// 'R': read lock on every record; 'W': write lock on record 0.  Then the
// change check with reload.  0; -2 with error 104 when a lock cannot be
// taken within the waits or the check or reload fails (nothing stays
// locked), with error 102 instead when the system refused to make or open
// a lock file (the file and the reason in the failure log).  Any other
// kind: 0.
int dlk_lock(int kind);
// Gives back what dlk_lock(kind) took; for 'W' first records this
// process's own change of record 0.  0; -2 with error 104 when something
// held could not be given back cleanly (it is given up all the same) or
// 'W' is not held.
int dlk_unlock(int kind);
// The change check: 0 nothing changed or reloaded; 1 a stamp cannot be
// read (or the lock mode is unknown); else the reload's code.  With
// `reload` 0 it only records the stamps.
int dlk_chkupd(int reload);
// Gives back every hold, drops every registration (mode 2: removes their
// named locks).
void dlk_clear();
// Drops the registrations without giving any lock back: for a child
// process after fork, whose inherited holds belong to its parent (closing
// the child's copies of their descriptors leaves the parent's holds).
void dlk_forget();
// Gives back every lock this process holds: the dictionary locks, the
// edit locks, any control-file lock and every other named lock (after a
// fault inside a guarded call).
void dlk_release_all();

// Locks one file: exclusively when `flag` is 1, shared when 0.  Kind 0
// (control file) uses the counting tag in mode 1, kind 1 the tag pair, and
// a private named lock into *handle in mode 2.  0; nonzero records 104.
int dlk_lock1(int kind, const char *path, int flag, rwlkent **handle);
int dlk_unlock1(int kind, const char *path, int flag, rwlkent **handle);

// The edit lock of `path`: byte RWLK_EDIT of its named-lock file, then
// the whole file itself (so that it holds among every process that can
// write the file, whatever their lock folders; see dlk.cpp), held
// exclusively for the whole of one change of that file, in every lock
// mode, always taken after 'W' where both are wanted.  It nests within the
// process: a second take of a path already held only counts.  0; -2 with
// error 104 when it cannot be had within the named-lock deadline (or more
// than 4 paths are held at once), with error 102 first when the file
// cannot be opened for writing (the path and the reason in the failure
// log).
int dlk_edit_lock(const char *path);
// Gives one take of the edit lock of `path` back (the last one releases).
void dlk_edit_unlock(const char *path);

// Runs fn(arg) under the read lock: -7 when the lock cannot be taken,
// else fn's result; the lock is given back in every case (a fault inside
// fn is caught by the export's guard, which calls dlk_release_all).
int dlk_rd_call(int (*fn)(void *), void *arg);
