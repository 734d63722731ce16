// Single-dictionary look-up of a phrase key into result records, and the
// splitting of a phrase into a key.
//
// A look-up (dlookup1) asks the phrase table first, then the word filter,
// then scans the data pages from the one the directory names, and collects
// up to DREC_MAX records of the first item whose headword matches the key.
#pragma once

#include <cstdint>

#include "dic/drec.h"

// Looks the key up in dictionary `index`: the number of records (1-12), 0
// (no entry), -1 (only a shorter entry matched while the whole key was
// required, or the dictionary is empty), -2 (a page could not be read or
// the dictionary is damaged; 213 recorded).  kind is 0 common, 1 technical,
// 2 user; tag may be null (no source tagging).
int dlookup1(const dwords *key, drec *recs, dsrc *labels, uint8_t *matched, int min, int index,
             int kind, int number, const char *label, const char *tag);

// Splits a phrase at single blanks into key slots, last word first; words
// longer than 39 bytes are cut.  Returns the number of words, or -1 when
// the phrase has more than DWORDS_MAX words (the key is then empty).
int dwords_split(const char *phrase, dwords *key);
