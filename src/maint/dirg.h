// The user irregular-inflection dictionary (<user dictionary>.irg, layout
// in dic/irg_layout.h): its records are converted into records of the
// morphology's irregular table and merged, in key order, into a private
// copy of that table, which the morphology installs (mirg_install; mirg_restore
// gives its own back) and then reads through its active pointers (mirg_rec,
// mirg_txt, mirg_num, mirg_txtsize of morph/morph.h).
//
//   system table active ──merge (records to add)──► merged copy active
//          ▲                                              │
//          └──── next merge, reset, free, shut-down ◄─────┘
//
// A missing file is normal; a broken one leaves the system table active.
// Nothing in the engine writes an .irg file.
#pragma once

#include <cstddef>
#include <cstdint>

// A loaded file: its records (20 bytes each) and its pool.
struct irgdata {
    uint8_t *rec;
    uint32_t num;
    char *pool;
    uint32_t poolsize;
};

// The merged pool as it grows.
struct irgpool {
    char *p;
    size_t len, cap;
};

// A memory stream over a file image.
struct irgstream {
    const uint8_t *p;
    size_t n, pos;
};

// Loads and merges "<userpath>.irg" (the name is built in a buffer of its
// own).  0 merged, no file, or no record; 3 the file is damaged (short,
// counts or offsets that do not fit); 2 a conversion failed (the system
// table active again); -1 out of memory or another load error.
int merge_usrirgdic(const char *userpath);
// Reads the file into the loaded data: 0; 600 no file; 601 a short or
// damaged file; 602 out of memory.
int load_usrirgdic(const char *path);
// Reads count * size bytes into buf, then the padding up to a multiple of
// 4 of that length: 0, or -1 when the stream ends first.
int rdpad4(void *buf, size_t size, size_t count, irgstream *s);
// Reads a file image into *out (allocated; free with irg_release): 0, 601
// or 602 as load_usrirgdic.  Counts, sizes and offsets are checked before
// anything is allocated or used.
int irg_parse(const uint8_t *img, size_t size, irgdata *out);
void irg_release(irgdata *d);
// Points the active table back at the system table.
void reset_usrirgdic();
// Frees the merged arrays and the loaded data and resets the active table.
void free_usrirgdic();
// Converts user record `urec` (of the loaded data) into merged record
// `mrec`, appending its texts to the merged pool: 0 converted; 1 skipped
// (the key is in the system table, or an offset would pass 255); -1 out
// of memory.
int conv_usrirgrec(uint8_t *mrec, const uint8_t *urec, irgpool *pool);

// The loaded data of the last merge (tests and tools).
const irgdata *irg_loaded();
