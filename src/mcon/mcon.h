// The sentence reader: pulls the loaded text character by character, cuts
// it into words and sentences, fills the sentence word table and hands each
// word to the morphological analysis at once.  After a sentence, mconcode
// holds the sentence coded for the marked text and msentattr its block,
// indentation and empty-line attributes.
#pragma once

#include <cstdint>

#include "mcon/sntw.h"

constexpr int MCONSTR_OUT = 132;   // mconstr's output buffer

// Reads the next sentence into sntwtbl and the lattice.  first: 1 at the
// start of a text or after a unit end, 0 to continue; single: 0 from the
// driver.  0 a sentence was read; 1 the input unit ended with no word; -1
// the sentence read was refused, its reason recorded (the end-of-sentence
// stages could not hold it, or it was made of marks only), and left out:
// the next call goes on after it.
int mconread(int first, int single);
int mconsent(int first, int single);
// The tagged-text reader mconread runs instead of mconsent while
// dtagreadsw is set (and the capitalisation mode is not 3): 0 a sentence,
// 1 nothing read, -1 the morphology refused a word.
int mconread_alt(int first, int single);
// The document-field hook the tagged reader calls for "$pgbgn" (0) and
// "$sctbgn" (1); without one, 0 sets DOCU_FIELD to "Unknown".
extern int (*mcon_docufld)(int);
// Tokenizes one string into the sentence word table and writes its words,
// joined by one blank, into out (MCONSTR_OUT bytes): 0, or -1 for more
// than 97 words or an output over 131 bytes.  The reader's state is left
// as it was.
int mconstr(const char *text, char *out);
// Finishes a sentence of n words: 0, or -1 refused (the reason recorded).
int msent_out(int n);
void mconcode_build();
void mcon_savestate();
void mcon_loadstate();

// Word tests the sentence stages share.
int mcon_isrd(const char *word);    // the proper-noun reading test (name list 4)
int mendsdot(const char *word);     // at least one byte and a final "."
int mcon_inmorph(const char *word); // in the morphology's sorted word list

// The coded sentence: per word a position byte (| 0x80 attached), "#" for
// 0x0004, the text and a NUL; the end is 255 and a NUL.
extern char mconcode[4608];
// bit 0 new block, bits 1-4 indentation code, bits 5-7 empty lines before.
extern uint8_t msentattr;
// Per-word data beside sntwtbl: input position, leading blanks of the
// word's line (first word of a segment), empty lines before the word.
extern uint32_t mcon_wpos[SNTW_MAX];
extern uint8_t mcon_windent[SNTW_MAX];
extern uint8_t mcon_wblank[SNTW_MAX];
// The decision the last sentence ended with (the reader's state code).
int mcon_state();
