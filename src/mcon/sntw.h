// The sentence word table: the words of the sentence being read, written by
// the sentence reader and read by the morphological analysis.
#pragma once

#include <cstdint>

constexpr int SNTW_MAX = 100;

struct sntword {
    char text[40];   // the word, at most 39 bytes and NUL
    uint16_t flags;  // SNTW_* bits
};

constexpr uint16_t SNTW_HASH = 0x0004;      // the word is a "#" placeholder
constexpr uint16_t SNTW_DEFPOS = 0x0008;    // take the default part of speech
constexpr uint16_t SNTW_CAPFOLD = 0x0080;   // capital folded to lower case
constexpr uint16_t SNTW_SENTMARK = 0x0100;  // sentence mark
constexpr uint16_t SNTW_ATTACHED = 0x0200;  // no blank before the word
constexpr uint16_t SNTW_QUOTE = 0x0400;     // inside quotes
constexpr uint16_t SNTW_WHOLE = 0x0800;     // take the word whole
constexpr uint16_t SNTW_LISTMARK = 0x1000;  // list mark at a line start
constexpr uint16_t SNTW_LOWFIRST = 0x2000;  // first letter lower-cased
constexpr uint16_t SNTW_TITLE = 0x4000;     // part of a title line
constexpr uint16_t SNTW_HYPHEN = 0x8000;    // joined to the next word by a hyphen

extern sntword sntwtbl[SNTW_MAX];
extern int mcon_count;     // words in the table
extern int mcon_captext;   // capitalisation mode of the text (MCON_CAP_TEXT)
extern int mcon_captitle;  // capitalisation mode of titles (MCON_CAP_TYTLE)
