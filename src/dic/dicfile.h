// Open translation dictionaries: the process-wide table indexed by list
// index, the scrambling operations, and the opening of one file.
//
// dicopen1 reads and checks one file (info block, directory, definition
// table, resident area; the phrase index is mapped, not read) into slot
// `index`, converting an old-format file and upgrading a user
// dictionary's definition table on the way; the
// dictionary list of start-up (names, optional lists, search buffers) is
// built on top of it in dicset.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dic/dicfile_layout.h"
#include "plat/plat_file.h"

constexpr int DIC_MAXFILES = 24;
constexpr int DIC_MAXPERKIND = 8;
constexpr int DIC_PATHMAX = 4096;

// Kind of a dictionary in the list.
enum { DKIND_COMMON = 0, DKIND_TECH = 1, DKIND_USER = 2 };

struct dicfile {
    int fd;                 // -1 when the slot is not open
    int kind;               // DKIND_*
    int number;             // position in its kind list
    bool rw;                // opened for update
    int roerr;              // errno that kept a user dictionary asked for update
                            // read-only (EACCES, EROFS, EPERM); 0 otherwise
    uint8_t inf[DIC_BLOCK]; // plain info block
    uint8_t *dir;           // plain directory, dirsize bytes
    size_t dirsize;
    int nrecs;              // records in use (sentinel at nrecs)
    uint8_t *tbl;           // plain definition table, DTBL_SIZE + 1 (NUL)
    uint8_t *res;           // plain resident area or nullptr
    size_t ressize;
    plat_view phxview;      // the mapped phrase index area, empty when none (none,
                            // an earlier build's, damaged, or dropped by a reread
                            // in place)
    const uint8_t *phx;     // its first byte, or nullptr
    uint32_t phxslots;      // its table's slots (at phx + DPHX_TABLE)
    const uint8_t *phxy;    // its second-word table (inside phx)
    uint32_t phxyslots;
    const char *phxtext;    // the texts of the second-word table, phxtextlen bytes
    uint32_t phxtextlen;
    int64_t filesize;
    uint64_t dev, ino;      // identity of the file opened, to notice a rename over it
    int64_t mtime;          // its modification time (ns) when opened or last reread
    char path[DIC_PATHMAX]; // the path it was opened by
};

extern dicfile dicfiles[DIC_MAXFILES];
extern int dkindcnt[3];
extern int dkindidx[3][DIC_MAXPERKIND];

// Opens `path` into list slot `index` as a dictionary of `kind` with mode
// "r" or "r+" and appends it to its kind list.  *ver is the lexical-rule
// version shared by the set (-1 none yet): a file's non-negative version is
// stored there or must equal it.  An old-format technical or user file is
// converted in place (through a second "r+" handle when mode is "r"); when
// info byte 129 is '1' a user dictionary's definition table is upgraded and
// written back (kept in memory alone when no writable handle can be had).
// A user dictionary asked for "r+" that this process may not write (no
// permission, a read-only file system) is opened read-only instead: it
// serves look-ups, rw stays false and roerr says why, so an edit can be
// refused with the reason.
// 0 on success; -1 (its path appended to the failure log, with what the
// system or the check said when the file is there) when the file
// cannot be opened or is not a regular file, is not an English-to-Japanese
// dictionary, carries another lexical-rule version, is an old-format common
// dictionary, cannot be converted or written back (nothing recorded), or is
// corrupt or unreadable (error 213 recorded), or memory runs out (error
// 101 recorded); the slot stays closed.
int dicopen1(const char *path, int index, int kind, const char *mode, int16_t *ver);
// dicopen1 with mode "r+" when rw, else "r", and a version of its own.
int dicfile_open(const char *path, int index, int kind, bool rw);
// Reads the info block and the directory of open slot `index` again, with
// the checks of the open and the file size refreshed (a rewrite in place
// also drops the phrase index, which no longer need match the pages); when its path now
// names another file (rewritten by rename) the slot is reopened in place,
// keeping its list index and kind-list position.  0, or -1 (the slot keeps
// what it had).  *ver as for dicopen1.
int dicreread(int index, int16_t *ver);
// Closes slot `index` and removes it from its kind list.
void dicfile_close(int index);
void dicfile_close_all();

// Number of open user dictionaries.
int dusrcount();

// Splits a reference: 1 with bits 0-18 in *pos and the list index of the
// dictionary named by bits 19-23 in *index; 0 for reference 0, bit 24 or 25
// set, kind code 0, or a dictionary number that is not open.
int dref_decode(uint32_t ref, uint32_t *pos, int *index);
