// Base-form candidates of a word: the forms English inflection rules lead
// back to under one part of speech.  Nothing here consults a dictionary; the
// rules are orthographic only.  The candidate rows are shared with the
// deletion list of the user-dictionary editor.
#pragma once

#include <cstddef>

constexpr int DGK_ROWS = 40;       // candidate rows
constexpr int DGK_ROWLEN = 132;    // bytes of one row, NUL included
constexpr int DGK_PARTMAX = 40;    // a blank-separated part reaching this is refused
constexpr int DGK_RULES = 107;     // suffix rules
constexpr int DREGPOS_ROWS = 16;   // registration parts of speech

// One part of speech a word may be registered with.
struct dregpos {
    const char *code;   // part-of-speech code
    const char *jname;  // Japanese name (EUC-JP)
    int kind;           // 5 verbs, 1 adjectives, 0 others
};

extern const dregpos regpos_ej[DREGPOS_ROWS];

// The candidate rows; an empty row ends the list.
extern char dgk_rows[DGK_ROWS][DGK_ROWLEN];

// The row of regpos_ej whose Japanese name or code equals pos, or -1.
int dregpos_find(const char *pos);

// Fills rows (at most maxrows, 2 or more) with `word` and its candidate base
// forms under the part-of-speech code `code`: 0, or 1 when the word is too
// long (132 bytes or more, or a blank-separated part of 40 bytes or more;
// the rows are then empty).
int dgenkei_gen(const char *code, const char *word, char (*rows)[DGK_ROWLEN],
                int maxrows);

// The candidate base forms of `word` under the part of speech `pos`
// (Japanese name or code; "" the noun), each followed by 0x11, in out (size
// bytes; forms that do not fit are left out): 0, or -1 when the part of
// speech is not one a word is registered with.
int dgenkei_pos(const char *word, const char *pos, char *out, size_t size);
