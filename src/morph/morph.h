// The morphological analysis as the rest of the engine calls it: loading
// the morphology dictionaries, the series driver that continues the
// sentence word by word, the per-word queries the sentence reader and the
// maintenance operations make, and the irregular-form table that the user
// irregular merge may switch.
#pragma once

#include <cstdint>

#include "dic/dlookup.h"

// Binds the morphology to the sentence reader, then loads morph.dic and
// (unless EMORPH_PROPN starts with 'N' or 'n') morph_rd.dic: 0, or -1 (the
// start-up reports 220).
int minit_morph();
// Unmaps both files and frees orgswbuf (the engine keeps them to the end).
void mfree_morph();

// Continues the sentence with sentence word `word` (the empty end word runs
// the end-of-sentence stages).  cont 1: the next word of the sentence;
// cont 0: earlier words for their pieces only, then this word alone with
// look-ups.  0, or -1 when the word cannot be analysed.
int mana_series(int word, int cont);
// First lattice node and node count of the last word analysed.
int mres_first();
int mres_count();
// Analyses one word (at most 39 characters) alone: 0 or -1.
int mana_word(const char *word);
// Analyses a short text (blank-separated words, '-' read as a blank when
// hyphens is set) for the readings of its last word.  Always 0; an empty
// lattice (swnum 1) says it stopped.
int mana_text(const char *text, int hyphens);
// Splits a phrase at blanks into a key (last word first) and looks it up
// in all dictionaries without a word limit; the hits stay in recs.
void mkey_srch(const char *phrase, drec *recs, int nwords);

int mcut_get(const char *word);        // the cut mark of a word (first-position length), 0 none
// The cut mark the analysis gave sentence word `word`: the letters of its
// first position when it was cut into two positions, else 0.
int mcut_word(int word);
int mwflag_get(int word);              // the multi-word bit of a sentence word
int mpwl_pos(int position, int word);  // word number holding a position, searching back from `word`
int mis_morphword(const char *word);   // 1 when in the sorted word list (or its lower-cased form)
int mis_name0(const char *word);       // 1 when in name list 0
int mis_name4(const char *word);       // 1 when in name list 4
// -1 not a number; 0 a digit string or number word; else the number flags
// (MNUM_D several numbers joined, MNUM_E one of them over two digits).
int mis_numstr(const char *word);
// After retries put nodes in before existing positions: renumbers the
// linking ranges and the node positions.  Always 0.
int mpos_renum();

// Single-word and two-word look-ups in all dictionaries into the
// analysis's own records: the record count, 0 when none or on error.
int mdic_look1(const char *word);
int mdic_look2(const char *first, const char *second);
extern drec mdic_recs[DREC_MAX];

// The irregular-form table in use: 20-byte records sorted by headword and
// their texts (relative offsets from a record's headword).  It starts as
// morph.dic's own; the user irregular merge installs a merged copy with
// mirg_install and gives morph.dic's own back with mirg_restore.  Every read
// is bounded by mirg_txtsize.  Read-only outside the morphology: only the
// morphology's own functions change the tables, and each moves mirg_gen.
extern const uint8_t *const &mirg_rec;
extern const char *const &mirg_txt;
extern const uint32_t &mirg_num;
extern const uint32_t &mirg_txtsize;
// morph.dic's own table and the pool size its header gives.
extern const uint8_t *const &mirg_sysrec;
extern const char *const &mirg_systxt;
extern const uint32_t &mirg_sysnum;
extern const uint32_t &mirg_syspool;
// Counts every change of the table in use (a load, a free, a user merge
// and its undoing), so that an index built over it knows when to be
// built again.
extern const uint32_t &mirg_gen;
// Makes the merged table `rec` (num records, texts txt of txtsize bytes,
// owned by the caller until the next install or restore) the one in use.
void mirg_install(const uint8_t *rec, const char *txt, uint32_t num, uint32_t txtsize);
// Makes morph.dic's own table the one in use again.
void mirg_restore();
constexpr int MIRG_RECSIZE = 20;
