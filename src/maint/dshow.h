// The headword display of the dictionary exports: every entry a headword
// or its base form reaches, each with the translations of all dictionaries
// and the marks of the dictionaries that gave them.
//
// Text (EUC-JP): per entry eight header fields each ended by 0x11 (word,
// POS code, "", "*" or " " for a priority pair, "#" or " " for a masked
// word, word, POS display name, ""), then the rows separated by 0x13: the
// display form, 0x12, the marks ("(u)(c)").  0x14 separates entries.
#pragma once

#include <cstdint>

constexpr int DSHOW_ROWS = 256;     // translations shown under one entry
constexpr int DSHOW_KEY = 600;
constexpr int DSHOW_MARKS = 100;
constexpr int DSHOW_ITEMS = 100;    // gathered items of one entry
constexpr int DSHOW_GATHER = 4096;  // bytes of the gathered items
constexpr int DSHOW_SHOWN = 2 * 199;  // entries listed by one call

// One row under an entry.
struct dshowrow {
    char key[DSHOW_KEY];      // display form (bit 7 set on every byte)
    char marks[DSHOW_MARKS];  // dictionary marks, concatenated
    uint16_t codes[5];        // technical-field record numbers
    int32_t ncode;
    int32_t score;
    int32_t order;            // creation index
};

extern dshowrow dshowrows[DSHOW_ROWS];
extern int dshownrow;

// Builds the display text of a headword in *buf (grown through
// dapi_bufcat; *size its size): 0 done (also when nothing is shown), 1 when
// the text cannot grow, -7 when the read lock cannot be taken.
int dshow_list(const char *word, char **buf, int *size);
// Appends the block of lattice node `node` (header and rows) at *used: 0,
// or 1 when the text cannot grow.
int dshow_node(int node, char **buf, int *size, int *used);
// Adds a row or merges it into the row of equal key (the row gains each
// of the marks it lacks, and the better score): 1 when a new row would be
// the 257th (refused), else 0.
int dshow_merge(const char *key, const char *marks, const uint16_t *codes, int ncode, int score);
// 0 when two display keys name one row.
int dshow_keycmp(const char *a, const char *b);
// The dictionary marks of one translation item into out (DSHOW_MARKS bytes).
void dshow_marks(const char *item, char *out);
// The display name of a POS code into out (at most 64 bytes): the table
// row's index, or -1 with an empty name.
int dpos_dispname(int direction, const char *pos, char *out);
// Gathers the translation items of lattice node `node` (its own target
// text, then sections 0, 2 and 4) into text (DSHOW_GATHER bytes) with their
// offsets in offs (DSHOW_ITEMS), grouped u, t, c: the number of items.
int dtrans_gather(int node, char *text, uint16_t *offs);
