// The working state of one generation, shared by the rule machine
// (jmgen.cpp) and the target-word choice (jmchoose.cpp).  Internal to
// src/japgen.
#pragma once

#include <cstdint>

#include "japgen/japgen.h"
#include "japgen/tword.h"

constexpr int JM_TWROWS = 31;   // (rows - row) << 27 must fit in 32 bits

struct jm_twrow {
    char sem[15];       // semantic marker
    char mark[3];       // the two characters after '*'
    char casemk[21];    // case marker
    char code[4];       // inflection code; "..." while the program runs for a word without one
    char body[200];
    char attr[200];     // attributes separated by 0x01, each name or name=value
    char label[9];      // source label
    uint32_t ref;
};

struct jm_workrec {
    uint32_t ref;              // entry reference, low 27 bits
    uint16_t flags;
    char target[TW_ITEMSZ];
    char word[40];
    char pos[5];
    pclist pc;                 // working copy of the candidate's list
};

extern jm_workrec jm_work;
extern jm_twrow jm_twtbl[JM_TWROWS];
extern int jm_twcnt;

// Parses the working target-word list into jm_twtbl: the number of rows.
int jm_twmark();
// Parses and settles the row to use: the number of rows (0 none); -1 when a
// given index is beyond them.  *row and *status (0-3) out.
int jm_twchoose(const jm_cand *cand, int16_t *index, int *row, int *status);
// The row's attribute `name` into out (TW_ITEMSZ bytes): 1 ("Yes" for a bare
// name), 0 when absent.
int jm_twattr(const jm_twrow &row, const char *name, char *out);
// The row's body as jm_twform's copy renders it (options of the mode byte,
// class c) into out (TW_ITEMSZ bytes).
void jm_twbody(const jm_twrow &row, int mode, int c, char *out);
// Renders row `row` with mode byte `mode`: 1 rendered (the text in the
// render buffer, see jm_gen), 0 no rule set serves the word's code.
int jm_run(int row, int mode, char *buffer);
