// The look-up key and the result records that every look-up fills: a
// phrase key stored last word first (dwords), one record per entry found
// (drec) and the source label of each (dsrc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dic/dicfile_layout.h"

// Look-up key: a phrase stored last word first, ended by an empty slot.
constexpr int DWORDS_WORD = 40;
constexpr int DWORDS_MAX = 32;  // words a key may hold before its empty slot
struct dwords {
    char word[DWORDS_WORD];  // at most 39 bytes and NUL
    uint32_t src;            // offset of the word's source text, 0 none
};
static_assert(sizeof(dwords) == 44);

// The highest key slot read by look-ups since the caller last set it to -1
// (a slot read and found empty counts): an answer depends on the key's
// slots 0 .. dkey_reach alone.
inline int dkey_reach = -1;

// Word i of a key (empty past its last slot), noted in dkey_reach.
inline std::string_view dkey_word(const dwords *key, int i)
{
    if (i >= DWORDS_MAX)
        return {};
    if (i > dkey_reach)
        dkey_reach = i;
    return std::string_view(key[i].word, strnlen(key[i].word, DWORDS_WORD - 1));
}

constexpr int DREC_MAX = 12;
constexpr int DREC_HEAD = 132;
constexpr int DREC_TARGET = 600;
constexpr int DREC_PROP = 200;
constexpr int DREC_BIN = 16385;

struct drec {
    uint32_t ref;              // dref of the entry
    char head[DREC_HEAD];      // phrase in normal word order
    char pos[5];               // part-of-speech name
    char second[5];            // second field
    char numl;                 // 's', 'p', 'b', 'c' or 0
    char genl;                 // 'f', 'm', 'n', 'd' or 0
    uint8_t star;              // '*' or 0
    char digit;                // '0', '1' or 0
    uint8_t level;             // 0-15
    char target[DREC_TARGET];  // target words separated by line feeds
    char prop[DREC_PROP];      // property-list text
    uint8_t bin[DREC_BIN];     // binary part; 0x80 0x00 when none
};
static_assert(sizeof(drec) == 17336);

struct dsrc {
    char fr[72];
    char orl[48];
    char mn[4];
};
