// Positions, pieces and groups of the sentence being analysed, and the
// per-word analysis that turns pieces into lattice nodes.
//
// A sentence word takes one position, or two when the cut-word list holds
// it.  Each position has a group of up to four alternatives; an
// alternative is a run of pieces in pwl (the written forms of the word,
// base forms from the inflection rules and the irregular table, possessive
// and reflexive substitutes, number placeholders).  The combination walk
// looks pieces of this and earlier positions up as phrases.
#pragma once

#include <cstdint>

#include "dic/dlookup.h"
#include "morph/mswlist.h"

constexpr int PWL_MAX = 600;
constexpr int MPOS_MAX = 2 * 100 + 2;  // positions of a sentence, the end one included
constexpr int MGRP_ALT = 4;

struct mpiece {
    char text[40];
    char code[8];
    int32_t entry;   // irregular-table row, -1 none
    uint8_t flags;   // bit 0: first letter lowered; bit 1: capitals lowered
    uint32_t tag;    // nonzero: orgswbuf offset of a number's digits
};
struct mwpos_t {
    uint8_t npos;    // 1 or 2
    int16_t first;   // first position
};
struct mgroup_t {
    uint8_t nalt;
    int16_t bound[MGRP_ALT + 1];
};

extern mpiece pwl[PWL_MAX];
extern int pwlnum;                  // pieces in use
extern mwpos_t mwordpos[100];
extern mgroup_t mgroup[MPOS_MAX];
extern uint8_t mgrpflag[MPOS_MAX];  // 1: the position got no span-1 reading
extern uint8_t mcutmark[100];       // cut mark of each sentence word
extern uint8_t mwflag[100];         // bit 0: a reading from this word spans positions
extern int16_t mpwl_mark;
extern uint8_t mpwl_curflags;
extern int mretry_sw;               // retries on (1)
extern int mkeytbl_sw;              // targets from the key table (0, no setter)

// Number-word flags.
constexpr int MNUM_D = 1;  // several numbers joined
constexpr int MNUM_E = 2;  // one of them over two digits

// Pieces (one word).
int mpwl_setup(int w);
int mseg_word(int w, int g);
int mpwl_add(int first, int *count, const char *text, const char *code, int32_t entry,
             uint8_t flags, uint32_t tag);
int mirg_pieces(const char *text, int *count, int first);
int mbase_cand(const char *text, int *count, int first, int caps);
int minfl_gen(const char *text, int rule, char out[40], char code[8], int caps);
int mrefl_piece(const char *text, int *count, int first);
int mnum_piece(const char *text, int *count, int first);
int mord_piece(const char *text, int *count, int first);
// Candidate matcher of a look-up record against matching bytes (headword
// pattern, POS pattern, flag string, two letters; texts resolved).
struct mmatch6 {
    const char *head, *pos, *flags;
    char l1, l2;
};
int mcand_match(const char *text, const drec *rec, const char *wordpat, const mmatch6 *m,
                int entry, mcapt *out, const char *capsrc);

// Number words.
int mnumw_card(const char *word, char *digits);
int mnumw_is(const char *word);
int mnumw_hyph(const char *word, char *out);
int mnumw_conv(char *text, const char *type, int mode);
int mnumw_digits(char *text, const char *type);

// Rule tree (morph.dic): the rules whose conditions pass for the piece
// `word` (lowered form `lower`, or null) and the record, applied in the
// tree's order: 1 a stop rule ended the walk, 0 ran through, -1 lattice
// full; *added counts the nodes added.
int mrule_walk(const char *word, const char *lower, const drec *rec, const mcand *cand, int *added,
               int reg, const char *source);
// Turns the rule memo on (1, the default) or off (0: every walk collects
// the rules from the tree; the output must not change); both forget it.
void mrule_memo(int on);
int mrule_test(int cond, const char *word, const char *lower, const drec *rec, int depth);

// Per-word analysis.
int mword_ana(int w, int mode);
int mseg_ana(int w, int position, int mode);
int mswadd_word(const drec *rec, int32_t entry, const char *code, int w, int reg,
                const char *source);
int munk_add(int first, int end, int w, int position, const char *pos);
int mspell_var(int w, int position);
int mnum_ana(int first, int end, int w, int position);
int mnumw_chk(int first, int end, int *isone, int *found);
// Counters of the look-ups made (the benchmark reads them).
extern uint64_t mlookup_calls;
// The look-up every key goes through: dlookup_all unless a test or tool
// points it elsewhere (nullptr restores dlookup_all).
using mlookup_t = int (*)(const dwords *key, drec *recs, uint8_t *matched, int min);
void mset_lookup(mlookup_t fn);
// The proper-noun decision (taken at its first use, once per process).
int mpropn_on();
// Forgets the decision, as in a fresh process.
void mpropn_forget();
extern int msrch_mode;
