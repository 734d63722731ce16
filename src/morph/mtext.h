// The sentence's marked-text tables: five parallel per-character tables
// built, after the path search, from the coded sentence the sentence reader
// leaves in mconcode; the analysis driver returns their characters as the
// marked text.  Also the tag-token tests of the richer tag text and the
// empty hooks the ordering rules call.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MTEXT_SLOTS = 4096;   // slots; at most 4,095 characters and the terminator
constexpr int16_t MTEXT_TERM = -1;  // code of the terminator
constexpr int16_t MTEXT_OVER = -256; // code of an overflow mark

struct mtextarr {
    uint8_t chars[MTEXT_SLOTS + 1]; // one more byte: always 0 after the terminator slot
    int16_t codes[MTEXT_SLOTS];     // -2 - p for the word at lattice position p
    uint8_t flags[MTEXT_SLOTS];     // bit 0 marked, bit 1 second half of a mark pair
    uint8_t bytes[MTEXT_SLOTS];
    int16_t values[MTEXT_SLOTS];
    int16_t len;                    // used length
    bool over;                      // set once the table is full
};

// The tables the analysis driver reads.
extern mtextarr mtext_tab;

// Empties a table set: length 0, overflow clear, the first character 0.
void mtext_reset(mtextarr *t);
// Appends one character.  Once the used length reaches 4,095 - reserve the
// table ends in an overflow mark ('*', or the pair "!z" with a reserve) and
// takes nothing more.
void mtext_addch(mtextarr *t, int reserve, int ch, int16_t code, uint8_t flag, int16_t value);
// Builds mtext_tab from a coded sentence (records of a code byte, the
// word's characters and a 0 byte, ended by 0xFF; at most size bytes are
// read).  Returns the terminator's slot; *code gets the last record's
// position plus 3 (2 with no record).
int mtext_buildcode(const uint8_t *coded, size_t size, int *code);
// The same on the sentence reader's mconcode.
int mtext_build(int *code);
// mtext_tab's characters, NUL-terminated after the terminator slot.
const char *mtext_chars();
// Bit 0 of a byte: the byte belongs to a marked word.
const uint8_t *mtext_flags();

// Tag-token tests (the first two characters of a token).
int mtag_digit(const char *tok);    // "#" and a digit
int mtag_letter(const char *tok);   // "#" and a letter
int mtag_eqclose(const char *tok);  // "!" and "=" or "]"
int mtag_ptow(const char *tok);     // "!" and a letter from 'p' to 'w'
int mtag_pair(const char *first, const char *second);
// The node's property jtw.spc is "r_an" and the token is "#" and a letter
// or digit.
int mtag_article(int node, const char *tok);
