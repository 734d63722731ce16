// Single-dictionary look-up of a phrase key into result records, and the
// splitting of a phrase into a key.
//
// A look-up (dlookup1) asks the phrase table first, then the word filter,
// then scans the data pages from the one the directory names, and collects
// up to DREC_MAX records of the first item whose headword matches the key.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "dic/drec.h"

// Looks the key up in dictionary `index`: the number of records (1-12), 0
// (no entry), -1 (only a shorter entry matched while the whole key was
// required, or the dictionary is empty), -2 (a page could not be read or
// the dictionary is damaged; 213 recorded).  kind is 0 common, 1 technical,
// 2 user; tag may be null (no source tagging).
int dlookup1(const dwords *key, drec *recs, dsrc *labels, uint8_t *matched, int min, int index,
             int kind, int number, const char *label, const char *tag);

// The highest key slot read by look-ups since the caller last set it to -1
// (a slot read and found empty counts): an answer depends on the key's
// slots 0 .. dkey_reach alone.
extern int dkey_reach;

// Word i of a key (empty past its last slot), noted in dkey_reach.
inline std::string_view dkey_word(const dwords *key, int i)
{
    if (i >= DWORDS_MAX)
        return {};
    if (i > dkey_reach)
        dkey_reach = i;
    return std::string_view(key[i].word, strnlen(key[i].word, DWORDS_WORD - 1));
}

// Splits a phrase at single blanks into key slots, last word first; words
// longer than 39 bytes are cut.  Returns the number of words, or -1 when
// the phrase has more than DWORDS_MAX words (the key is then empty).
int dwords_split(const char *phrase, dwords *key);
