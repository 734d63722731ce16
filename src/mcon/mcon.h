// The sentence reader: pulls the loaded text character by character, cuts
// it into words and sentences, fills the sentence word table and hands each
// word to the morphological analysis.
#pragma once

// Reads the next sentence: 0 a sentence was read, > 0 none (end of text or
// paragraph), < 0 failure.
int mconread(int first, int mode);
// Tokenizes one string into the sentence word table and writes its words,
// joined by one blank, into out (132 bytes): the word count, or -1.
int mconstr(const char *text, char *out);
int mcon_isrd(const char *word);
int mendsdot(const char *word);
int mcon_inmorph();
