// The corpus database file: one hash file of counted keys, mapped as a
// 64 MB shared read/write view by every process that opens it, with its
// snapshot, undo journal and guards (format in cdb_layout.h).
//
// Life cycle of one database in one process:
//
//   Closed ──cdb_open──► Open (create or use mode) ──cdb_close──► Closed
//          └─ failure: nothing stays taken ─┘
//
// Open means: the view is mapped, the file is 64 MB long (blocks reserved),
// this process holds cdb_gptr and cdb_gsaveptr shared.  Entries are only
// appended; counts only grow.
//
// The snapshot NAME.sav always holds the last commit:
//
//   open, no .sav ──► .sav = first `used` bytes (atomic write, under the
//                     read side of cdb_gmain)
//   commit ──► journal NAME.jnl ──► change the view ──► msync ──► bring
//              the .sav up to date (deleted when that fails) ──► delete
//              the journal (the commit point)
//   last close ──► file cut to `used`, .sav deleted
//
// A journal found by whoever takes cdb_gmain's write side can only be a
// dead writer's (the journal exists only while its writer holds that side):
// it is rolled back at once, the view and the .sav alike, so a process
// killed at any instant leaves every count as before or after its commit.
// The sole user of a database whose .sav differs from the view copies the
// .sav back (a change that no commit made durable); a .sav that fails the
// header checks is never rolled back from, only replaced by a sole user.
//
// Lock order: cdb_gmain before cdb_gsave; presence holds first of all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corpus/swmrg.h"

// One key of a commit: the counts to add.
struct cdb_item {
    std::string key;
    int64_t cnt;   // 0 for a weight-only key
    double wcnt;
};

// Opens the database `name` of `directory` in create mode (create nonzero)
// or use mode, with the direction that chooses the hash and the names.
// 0 opened (use mode also: no database, or the name "_Null_"); 1 failure
// (also a bad name: "/" inside, "." or "..", and a database already open);
// 2 the file fails its checks (untouched); -1 the name "_Null_" or empty in
// create mode.
int cdb_init_create(int direction, const char *name, const char *directory, int create);
int cdb_open(const char *name, const char *directory, int create);
// Closes: 0, or 1 when a step failed (everything is released all the same).
// Mode 1 flushes the view first; any other mode closes the no-learn list
// first instead.
int cdb_close(int mode);
int cdb_term(int mode);

// True while a database is open (its view mapped).
bool cdb_opened();
// True when open in use mode.
bool cdb_inuse();

// Commits `items` (counted keys first, then weight-only keys, each group in
// key order, no key twice) and adds `sentences` to the header's count, as
// one change under cdb_gmain's write side.  0 committed; -1 the new entries
// do not fit (nothing written); 1 no database, a damaged chain or a failed
// step (the database as before).
int cdb_commit(const std::vector<cdb_item> &items, uint32_t sentences);
// Called with k = 0, 1, ... before each key a commit applies (tests only).
extern void (*cdb_commit_hook)(size_t k);

// Single-key operations, each under the write side (no journal).
bool cdb_addent(const char *key, int cnt, int wcnt);  // false: full, fault, not open
bool cdb_addcnt(const char *key, int n);              // false: key absent
bool cdb_addwcnt(const char *key, double w);
// Offset of the key's entry; 0 when absent, not open or damaged.
uint32_t cdb_find(const char *key);
uint32_t cdb_hash(const char *key);
bool cdb_chksig();

// Reads of the use mode (0 / 0.0 otherwise).
int cdb_getcnt(const char *key);
double cdb_getwcnt(const char *key);
void cdb_getboth(const char *key, uint32_t *cnt, double *wcnt);
uint32_t cdb_nsent();
// 0 when the header's name equals `name` (258 bytes) and its serial
// equals *serial; else 1 after copying both out ("_Null_" and 0 when
// nothing is open).
int cdb_chkname(char *name, uint32_t *serial);
// (cnt, key) of every entry of the buckets 9,473 to 9,972; 1 when not open.
int cdb_katlist(std::multimap<uint32_t, std::string> &out);
// Copies n bytes while holding the guard's write side.
void cdb_guardcopy(void *dst, const void *src, size_t n, swmrg *g);

// Gives back this process's presence holds (flag nonzero) / closes the
// four guards.
void cdb_relholds(int flag);
void cdb_freeguards();
// After a fault in engine work: rolls back a commit in flight from its
// journal and gives back every write side; the presence holds stay.
void cdb_fault();

// The katakana-word test of the use-mode hash: the key's character-kind
// label is "kat" (a word made of katakana).
bool cdb_iskat(const char *key);
