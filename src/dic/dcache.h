// The page cache shared by all open dictionaries: fixed slots of data
// pages, tagged by dictionary and directory record, replaced round-robin.
// Each cached page also carries the index of its slots' headwords, found
// once when the page is read, so that a look-up never rescans a page's
// text area.
#pragma once

#include <cstdint>

#include "dic/dicfile_layout.h"

// Large enough for the working set of a real-size dictionary (2,048 pages
// are 4 MB of pages; memory is taken only as slots are filled).
constexpr int DCACHE_SLOTS = 2048;
extern uint8_t dcache_page[DCACHE_SLOTS][DIC_PAGE];
extern int dcache_tag[DCACHE_SLOTS];
extern int dcache_rr;    // round-robin counter
extern int dcache_last;  // slot used last, -1 none

// The headwords of one cached page: `nused` slots are in use (up to the
// first empty slot), `bad` is the first of them whose headword is damaged
// (text offset outside the page's text area or no terminating NUL; nused
// when none is).  For a slot s < bad the headword is the `len[s]` bytes at
// text offset `off[s]`, and its last word starts `last[s]` bytes into it.
struct dcache_heads {
    uint8_t nused;
    uint8_t bad;
    uint16_t off[DIC_NSLOT];
    uint16_t len[DIC_NSLOT];
    uint16_t last[DIC_NSLOT];
};
extern dcache_heads dcache_head[DCACHE_SLOTS];

void dcache_reset();
// Frees every slot holding a page of list index `index`.
void dcache_drop(int index);
// Brings a page of dictionary `index` into the cache.  A non-empty word
// names the page where entries ending in it begin (*record receives its
// directory record); an empty word names the page of record *record + 1
// (*record is advanced).  Returns the cache slot, -1 (no page: past the
// last record or no records), -2 (read failed or page outside the file;
// 213 recorded).
int dpage_get(int index, const char *word, int *record);
