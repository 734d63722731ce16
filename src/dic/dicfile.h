// Open translation dictionaries: the process-wide table indexed by list
// index, the scrambling operations, and the minimal single-file open that
// the look-up needs.
//
// dicfile_open reads and checks one file (info block, directory, definition
// table, resident area) into slot `index`; the dictionary list of start-up
// (names, optional lists, lexical-rule version agreement, old-format
// conversion, table upgrade) is built on top of it elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dic/dicfile_layout.h"

constexpr int DIC_MAXFILES = 24;
constexpr int DIC_MAXPERKIND = 8;

// Kind of a dictionary in the list.
enum { DKIND_COMMON = 0, DKIND_TECH = 1, DKIND_USER = 2 };

struct dicfile {
    int fd;                 // -1 when the slot is not open
    int kind;               // DKIND_*
    int number;             // position in its kind list
    bool rw;                // opened for update
    uint8_t inf[DIC_BLOCK]; // plain info block
    uint8_t *dir;           // plain directory, dirsize bytes
    size_t dirsize;
    int nrecs;              // records in use (sentinel at nrecs)
    uint8_t *tbl;           // plain definition table, DTBL_SIZE + 1 (NUL)
    uint8_t *res;           // plain resident area or nullptr
    size_t ressize;
    int64_t filesize;
};

extern dicfile dicfiles[DIC_MAXFILES];
extern int dkindcnt[3];
extern int dkindidx[3][DIC_MAXPERKIND];

// The info block whose table the dscr_tbl/dunscr_tbl operations use.
extern const uint8_t *dcurinf;

int dscr_key(uint8_t *buf, int len);
int dunscr_key(uint8_t *buf, int len);
int dscr_tbl(uint8_t *buf, int len);
int dunscr_tbl(uint8_t *buf, int len);

// Opens `path` into list slot `index` as a dictionary of `kind` and appends
// it to its kind list.  0 on success; -1 when the file cannot be opened or
// is not a regular file (nothing recorded), is not a current-format
// English-to-Japanese dictionary, or is corrupt (error 213 recorded); the
// slot stays closed.
int dicfile_open(const char *path, int index, int kind, bool rw);
// Closes slot `index` and removes it from its kind list.
void dicfile_close(int index);
void dicfile_close_all();

// Number of open user dictionaries.
int dusrcount();

// Splits a reference: 1 with bits 0-18 in *pos and the list index of the
// dictionary named by bits 19-23 in *index; 0 for reference 0, bit 24 or 25
// set, kind code 0, or a dictionary number that is not open.
int dref_decode(uint32_t ref, uint32_t *pos, int *index);
