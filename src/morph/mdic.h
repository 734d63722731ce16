// The loaded morphology dictionaries as the morphology's own files and the
// sentence stages read them: every section of morph.dic and morph_rd.dic
// with its extent, checked once at load, and the look-ups over them.
//
// After a successful load every offset, count and sort order has been
// checked against the file, so readers index the tables directly; texts
// are read through mtxt, which answers "" for an offset outside its pool.
#pragma once

#include <cstdint>

#include "env/epoch.h"
#include "morph/morphfile_layout.h"

struct mdic_tabs {
    const uint8_t *sec[MS_COUNT];  // section starts
    uint32_t len[MS_COUNT];        // section extents (to the next section)
    int cutcnt, irgcnt, rulecnt, treecnt, condcnt, letcnt, keycnt, numcnt;
    int inflcnt, revcnt, wordcnt, pfxcnt, sfxcnt;  // rows before the end marker
    uint32_t irgpool;
    uint32_t namecnt[MF_NAMELISTS], namefirst[MF_NAMELISTS];
};
struct mrd_tabs {
    const uint8_t *sec[MRD_SECTS];
    uint32_t len[MRD_SECTS];
    uint32_t nblocks;
};

extern mdic_tabs mdic;     // zeroed while morph.dic is not loaded
extern mrd_tabs mrd;       // zeroed while morph_rd.dic is not loaded
extern uint8_t mhook_arg[2];  // the two bytes handed to the empty end hooks
// Names the system irregular table (morph.dic's own at load, none at free;
// a test's own) and makes it the one in use.
void mirg_setsys(const uint8_t *rec, const char *txt, uint32_t num, uint32_t pool);
// Puts checked tables in place of the loaded ones (zeroed tables: none),
// with morph.dic's irregular table as the system one, and moves the
// tables' epoch: what a load or a free does, for a caller that holds its
// own image (the fuzz target).
void mdic_install(const mdic_tabs &t, const mrd_tabs &rt);
// The epoch of morph.dic's tables (EP_MORPHTBL): moved by its loads and
// frees, so that a form compiled from its tables knows when to be built
// again.
inline const uint32_t &mdic_gen = ep_values[EP_MORPHTBL];

// Checks an image of morph.dic / morph_rd.dic and fills the tables: 0, or
// -1 (the image is refused, the tables untouched).
int mchk_morph(const uint8_t *p, uint32_t n, mdic_tabs *t);
int mchk_morph_rd(const uint8_t *p, uint32_t n, mrd_tabs *t);
// Finds, maps, checks and publishes the files: 0, or -1 (trace message).
int mload_morph();
int mload_morph_rd();
// The same on a file named directly.
int mload_morph_path(const char *path);
int mload_morph_rd_path(const char *path);
// Unmaps both files and clears every table and the irregular pointers.
void mfree_morph_files();

// The text at `off` of pool section `s` ("" outside the pool).
inline const char *mtxt(int s, uint32_t off)
{
    return off < mdic.len[s] ? reinterpret_cast<const char *>(mdic.sec[s]) + off : "";
}
inline const uint8_t *mrow(int s, int i, int size) { return mdic.sec[s] + i * size; }

// Binary search of the key table: the entry number, or -1; on a hit the
// value (cut to valsize bytes) goes to val when it is not null.
int msrch_keytbl(const char *key, char *val, int valsize);
// Name list 0-4: 1 found (value, possibly empty, to val), 0 not.  Words of
// 132 characters or more are not found.
int mname_srch(int list, const char *word, char *val, int valsize);
// Proper-noun database: 1 found with the value in out (size bytes), 0 not
// (also when the value does not fit).
int msrch_rd_db(const char *word, char *out, int size);
// Ending pair `i` of morph_rd.dic (class table: mrd_class): the ending and
// its replacement, taken back from their stored form; 0, or -1 no such pair.
int mrd_class(int cls, uint32_t *first, uint32_t *count);
int mrd_pair(uint32_t i, char *ending, char *repl, int size);

// Cut-word list: 1 with the 8-byte row copied to row, 0 not listed.
int msplit_find(const char *text, uint8_t row[MF_CUTROW]);
// Irregular table in use: the first row with this headword, or -1.
int mirg_find(const char *head);
int mirg_has(const char *head);
// A text of the irregular table in use ("" outside it).
const char *mirg_text(uint32_t off);
