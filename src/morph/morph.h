// The morphological analysis as the rest of the engine calls it: loading
// the morphology dictionaries, the series driver that continues the
// sentence word by word, and the per-word queries the sentence reader and
// the maintenance operations make.
#pragma once

#include <cstdint>

// Loads morph.dic and (unless EMORPH_PROPN says no) morph_rd.dic: 0, or -1.
int minit_morph();
void mfree_morph();

// Continues the sentence with sentence word `word` (the empty end word runs
// the end-of-sentence stages): 0, or -1 when the word cannot be analysed.
int mana_series(int word, int cont);
// First lattice node and node count of the last word analysed.
int mres_first();
int mres_count();
// Analyses one word, or a short text, alone: 0 or -1 (mana_text returns 0;
// callers read swnum).
int mana_word(const char *word);
int mana_text(const char *text, int hyphens);

int mcut_get(const char *word);        // the cut mark of a word, 0 none
int mwflag_get(int word);              // the flag bit the analysis set on a word
int mpwl_pos(int position, int word);  // word number holding a position
int mis_morphword(const char *word);   // 1 when in the sorted word list
int mis_name0(const char *word);       // 1 when in name list 0
int mis_name4(const char *word);       // 1 when in name list 4
int mis_numstr(const char *word);      // 1 when the word is a number word
int mpos_renum();
