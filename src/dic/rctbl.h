// The recency table under the priority and mask dictionaries: entries of
// two or three short keys in a hash of 1,009 chains and a most-recent
// list, loaded from a file (prd_layout.h) and written back whole after
// every change, shared between processes through a named lock of the
// table's own kind (rwlk.h).  The two front ends (prd.h) differ only in
// the description below: key count, lock kind and error codes.
//
// Life of a table:
//
//   closed (no path) ──load──► loaded (path, entries, version seen)
//        ▲   ▲  failed load ◄──┘   │  ▲
//        │   └──────────────────────┘  │ change: writer lock, re-read when
//        │                             │ another process wrote (its version
//      close                           │ is above the one seen), add or
//        │                             │ delete, write new file + rename,
//        └──────────── loaded ◄────────┘ release (version + 1, remembered)
//
// A process's own change does not make it re-read, because it remembers
// the version its release produced.  Whether this process holds the lock
// is the lock layer's own record, so a fault that gives every lock back
// (dlk_release_all) leaves nothing behind here; a change that did not run
// to its end (a fault, a failed write) marks the table stale, and the
// next change or sync re-reads the file first.
//
// Writes go to a new file that is flushed and renamed over the old one
// (plat_write_file_atomic) under the writer lock: readers see the old
// file or the new one, and a crash or a full disk leaves the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dic/prd_layout.h"

struct rcent;

struct rcdesc {
    int nkeys;             // 2 (priority) or 3 (mask)
    int lockkind;          // RWLK_PRI or RWLK_MASK
    int err_read;          // the file's trailer cannot be read
    int err_write;         // the file cannot be written
    int err_closed;        // a change while no file is loaded
    bool normpos;          // rewrite a part of speech "pp..."/"ps..." as "v..."
    const char *countmsg;  // trace message when the trailer's count differs
    const char *name;      // what the failure log calls the file
};

struct rctbl {
    const rcdesc *desc;    // what the file holds and how it is read, written and locked
    char *path;            // owned; nullptr while closed
    int version;           // lock version seen last, 0 before the first
    bool stale;            // re-read before the next use of the file
    rcent *bucket[RC_BUCKETS];
    rcent *head, *tail;    // most recent, least recent
    int count;
};

// Keys of one operation, not terminated; k[2] is "" for two keys.
struct rckey {
    const char *k[3];
    size_t l[3];
};

// The two tables' descriptions: priority (2 keys, RWLK_PRI, read error
// DERR_OPENPRIODIC, write error DERR_PRIOSAVE, part-of-speech rewrite) and
// mask (3 keys, RWLK_MASK, DERR_OPENMASKDIC, DERR_MASK).
extern const rcdesc rc_prddesc, rc_maskdesc;

// What is wrong with the keys of an operation or of a record, if anything.
enum rc_keyfault {
    RCK_OK,
    RCK_LONG,    // too long for their fields
    RCK_NOTEXT,  // a word (or mask key 3) that is not EUC-JP text (rc_keytext)
    RCK_NOPOS,   // a part of speech that is no code (rc_poscode)
};

// Walks the records of a file image as the table reads them: from the
// start, only before the trailer, up to a record that does not fit whole,
// contradicts its length or holds keys that are not text or too long for
// their fields (*fault, when given, says which; RCK_OK when the walk
// stopped for another reason); key 2 rewritten where the table's
// description asks for it.  Calls fn for each until it returns false.  The
// number of records walked; *expect receives the trailer's count (-1 for an
// image of 4 bytes or less, which holds no record) and *used (when given)
// the bytes of the records walked.
int rct_scan(const rcdesc *sp, const uint8_t *img, size_t size, bool (*fn)(void *, const rckey *), void *arg,
             int *expect, size_t *used = nullptr, rc_keyfault *fault = nullptr);
// What is wrong with an image of which rct_scan walked n records of `used`
// bytes to its end, stopping for `fault`: "" when nothing (an empty image,
// which is an empty table; the records cover every byte before the trailer
// and are as many as it counts; a trailer alone counting 0); else the
// damage ("cut short: 3 bytes, no whole trailer", "12 bytes after record 2
// are not read", "record 3: a key is not EUC-JP text; 12 bytes after
// record 2 are not read", "trailer counts 5 records, 4 read").  The file
// formats carry no check value, so a byte changed inside a key into
// another that keeps it text is not seen here.
std::string rct_damage(const uint8_t *img, size_t size, int n, size_t used, rc_keyfault fault = RCK_OK);

// Loads the file `path` into the table: 0; or 101, 104 or the table's read
// error (recorded), the table then closed.  A missing or empty file gives an
// empty table; a damaged one (rct_damage) the entries read before the damage,
// and a line in the failure log naming the file and the damage.
int rct_load(rctbl *t, const char *path);
// Removes the named lock and frees everything; the table is closed.
void rct_close(rctbl *t);
// Looks the keys up in memory, by all keys (`all`) or by keys 1 and 2
// only; a found entry moves to the front.  1 found, 0 not.
int rct_look(rctbl *t, const rckey *k, bool all);
// Adds (`add`) or deletes the entry under the writer lock and rewrites
// the file when the table changed: 0 done, -1 failure (the reason
// recorded: 400 keys too long or not text, the table's closed, read or write error, 101,
// 104).  The lock is given back in every case.
int rct_change(rctbl *t, const rckey *k, bool add);
// Re-reads the file when another process changed it, under the reader
// lock: 0 done (also when closed), -1 failure (104 or a read error).
int rct_sync(rctbl *t);

// Inspection for tests and tools.
int rct_count(const rctbl *t);
// The n-th entry from the most recent: key i (0..2) and its length;
// false when there is no such entry.
bool rct_entry(const rctbl *t, int n, rckey *out);
