// The maintenance look-up: a headword is read by the English analysis as a
// one-word text, so that inflected, hyphenated and multi-word headwords
// reach the entries of their base forms, and the lattice nodes' words are
// looked up in the user dictionaries.  The read-locked wrappers run each
// of these under the dictionaries' read lock.
#pragma once

#include <cstddef>

constexpr int DSEARCH_WORD = 132;  // a headword is shorter
constexpr int DSEARCH_HITS = 256;  // distinct entries one look-up puts

// Copy of text with '-' read as a blank, blanks trimmed and runs of them
// shortened to one, in out (size bytes, cut to fit).
void dsearch_norm(const char *text, char *out, size_t size);
// Analyses the normalised headword (tokenised first; the text unchanged
// when the tokenizer refuses it) into the lattice: always 0.
int dsearch_base(const char *text);
// Analyses the headword as written: always 0.
int dsearch_word(const char *text);
// Appends one group (headword, POS name, target text, each NUL-terminated)
// at *used: 0, or 1 when it does not fit in size bytes (message on the
// standard error stream).
int dsearch_put(size_t *used, char *buf, size_t size, const char *head, const char *pos,
                const char *text);
// Looks the readings of `head` up in the user dictionaries (mode 1 every
// open one, otherwise the main one) and writes the headword then one group
// per distinct entry into buf: the number of groups.  An empty headword,
// one of 132 bytes or more or one that does not fit the buffer gives 0.
// The target texts are the stored ones, not tagged with their source.
int dsearch(const char *head, int mode, char *buf, size_t size);

// The look-ups above under the read lock: -7 when it cannot be taken.
int dlk_rd_lookup(const char *head, int mode, char *buf, size_t size);
int dlk_rd_wordana(const char *text);
int dlk_rd_wordraw(const char *text);
// Normalises and tokenises a headword for registration into out
// (MCONSTR_OUT bytes): 0; -1 with error 403 when the tokenizer refuses it;
// -7 when the read lock cannot be taken.
int dlk_rd_normword(const char *word, char *out);
