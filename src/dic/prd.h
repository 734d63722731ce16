// The priority dictionary (<user dictionary>.pri) and the mask dictionary
// (ejmask.dic): the user's preferred readings (a word and a part of
// speech) and hidden readings (a headword, a part of speech and a further
// code), at most 1,000 each, most recent first, shared between processes
// through their named locks (kinds RWLK_PRI and RWLK_MASK).  Both are the
// recency table of rctbl.h; the learning and priority hooks over them are
// in dhooks.h.
//
// After a failed open the table is closed: look-ups and re-reads answer 0,
// changes -1 (priority 231, mask 413).  Keys that do not fit their fields
// or are not text (prd_layout.h) make changes fail with 400 and are never
// found.  A NULL key counts as "".  An empty file is an empty table.  A
// damaged file (cut short, a record whose keys are not text, records that
// do not end at its trailer or are not as many as it counts) opens with
// the entries read before the damage, and the file and the damage go to
// the failure log, from which the host warns.
#pragma once

#include "dic/dhooks.h"

// Priority operations:
//   1 add the pair (writer lock, rewrite when the table changed)  0 / -1
//   2 delete the pair (writer lock, rewrite when deleted)         0 / -1
//   3 look up in memory; a found entry moves to the front          1 / 0
//   4 re-read when another process changed the file (reader lock)  0 / -1
//   other                                                          -1
// A part of speech beginning with "pp" or "ps" counts as "v" and the rest.
int prd_op(int mode, const char *key1, const char *key2);
// Loads the priority file `name` (a missing file gives an empty table):
// 0, or the code recorded, 104, 101 or 231 (the table is then closed).
int prd_open(const char *name);
// Removes the named lock, frees the entries and closes the table.
void prd_close();
// Entries held now (tests and tools).
int prd_count();

// Mask operations:
//   2 add the triple (writer lock, rewrite when the table changed)      0 / -1
//   3 delete the triple, all three keys matching                        0 / -1
//   4 look up by keys 1 and 2 (any key 3); found moves to the front     1 / 0
//   5 look up by all three keys; found moves to the front               1 / 0
//   6 re-read when another process changed the file (reader lock)       0 / -1
//   other                                                               -1
int maskdic_op(const char *key1, const char *key2, const char *key3, int mode);
// Finds ejmask.dic along the user search path and loads it: 0 loaded; -6
// no such file (empty table; the last path tried is kept, and the first
// change creates the file there); -1 with 104, 312 or 101 recorded.
int maskdic_open();
// Removes the named lock, frees the entries, closes the table and clears
// the ready flag.
void maskdic_close();
// The ready flag: set once start-up has opened the mask dictionary; the
// look-up consults the mask only while it is set.
void maskdic_setready(int v);
int maskdic_ready();
// Entries held now and the file path in use ("" when closed).
int maskdic_count();
const char *maskdic_path();
