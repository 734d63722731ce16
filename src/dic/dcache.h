// The page cache shared by all open dictionaries: fixed slots of data
// pages, tagged by dictionary and directory record, replaced round-robin.
#pragma once

#include <cstdint>

#include "dic/dicfile_layout.h"

constexpr int DCACHE_SLOTS = 100;
extern uint8_t dcache_page[DCACHE_SLOTS][DIC_PAGE];
extern int dcache_tag[DCACHE_SLOTS];
extern int dcache_rr;    // round-robin counter
extern int dcache_last;  // slot used last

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
