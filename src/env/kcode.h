// The caller-code boundary.
//
// Inside the engine every Japanese text is EUC-JP; the host chooses at
// start-up (dcharcode, env/dsw.h) whether the strings it passes and receives
// are EUC-JP (0) or Shift_JIS (1).  These functions convert texts coming in,
// with the clean-ups analysis needs (half-width katakana widened and joined
// with their voicing marks, CR LF to LF, control characters to blanks,
// full-width ASCII look-alikes to ASCII), convert texts going out, and check
// the headwords and target words of the dictionary exports (errors 401-407).
//
// Every function works on NUL-terminated byte strings and never writes more
// than the size it is given.  Shift_JIS that has no JIS X 0208 form (the
// user-defined rows, stray bytes) enters the engine as the geta mark A2AE.
#pragma once

#include <cstddef>
#include <cstdint>

// Half-width katakana to full width, voicing marks joined, CR LF to LF, for
// a Shift_JIS (kc_hk2zsj) or EUC-JP (kc_hk2zeuc) text; the output stays in the
// same code.  0, or 1 when the output was cut to fit size.
int kc_hk2zsj(const char *src, char *dst, size_t size);
int kc_hk2zeuc(const char *src, char *dst, size_t size);

// Caller text into an engine buffer of size bytes: kc_hk2zsj for Shift_JIS
// callers, kc_hk2zeuc for EUC-JP callers.  The result is still in the caller's
// code (kc_normin finishes the job).  0, or 1 when the output was cut.
int kc_in(const char *src, char *dst, size_t size);

// In place, in a buffer of size bytes: Shift_JIS to EUC-JP for Shift_JIS
// callers, then control characters to blanks (0x0B to LF; 0x01-0x06, TAB,
// LF, FF and CR kept).  0; 1 with error 101 when a work copy cannot be
// allocated (text unchanged); 2 when the converted text was cut to fit size.
// After kc_in the conversion never grows the text and never allocates.
int kc_normin(char *text, size_t size);

// In place: full-width letters, digits and 33 row-1 symbols to ASCII (the
// text only shrinks).  Always 0.
int kc_z2a(char *text);

// In place, in a buffer of size bytes: every single-byte character to its
// full-width form (a lead byte at the very end is dropped).  0, or 1 when the
// result would not fit size, or with error 101 when no work copy could be had
// (text unchanged either way).
int kc_a2z(char *text, size_t size);

// Caller text to engine text: a bounded copy for EUC-JP callers, kc_sj2euc
// for Shift_JIS callers.  0, or 1 when the output was cut.  A dst of
// 2 * strlen(src) + 1 bytes always suffices.
int kc_toint(const char *src, char *dst, size_t size);

// In place: engine text (EUC-JP) to Shift_JIS for Shift_JIS callers; nothing
// for EUC-JP callers.  The Shift_JIS text is never longer than the EUC-JP
// text, so any buffer holding the text is big enough.  Always 0.
int kc_toout(char *text);

// Shift_JIS to EUC-JP (half-width katakana widened, unconvertible units as
// the geta mark A2AE; a lead byte that ends the text is dropped), and EUC-JP
// to Shift_JIS (invalid codes as the geta mark 81AC).  0, or 1 when the
// output was cut at a character boundary to fit size.
int kc_sj2euc(const char *src, char *dst, size_t size);
int kc_euc2sj(const char *src, char *dst, size_t size);

// Shift_JIS callers: how many bytes the text may grow by on its way into the
// engine (kc_in then kc_normin): one per half-width katakana and per byte
// that becomes the geta mark.  0 for EUC-JP callers.
size_t kc_hkcnt(const char *text);

// Number of single-byte characters (ASCII; for Shift_JIS callers also
// half-width katakana and stray bytes), i.e. how much the text grows when
// each becomes two bytes.
size_t kc_sbcnt(const char *text);

// In place on engine text: every run of blanks (ASCII or A1A1) is reduced to
// its first blank, then a final and a leading blank are removed.
void kc_squeeze(char *text);

// Checks and converts a headword (kind 0) or target word (kind 1) into dst of
// size bytes.  lang 0: English (at most min(size, 132) - 1 bytes, ASCII only);
// else Japanese (at most min(size, 80) - 1 bytes once single bytes become two;
// converted, cleaned and made full width).  Blanks are squeezed.
// 0 on success; 402 (recorded) for a non-ASCII English word; 1 with 403
// (headword) / 407 (target) recorded when too long, with 401 / 406 when empty
// after squeezing, or with 101 when memory ran out.
int kc_chkword(int kind, int lang, const char *src, char *dst, size_t size);

// Checks and converts a part-of-speech text of the deletion export into dst
// of size bytes.  kind nonzero (Japanese): converted like kc_in + kc_normin;
// kind 0: ASCII only, copied.  0 on success, else the error recorded and
// returned: 402 (non-ASCII), 403 (too long for size), 101 (out of memory).
int kc_chktext(int kind, const char *src, char *dst, size_t size);

// Japanese-to-English direction only (its headwords are Japanese).
// kc_jein: in place, every reference mark A2A8 becomes A3AF and every lead
// byte 0xAD becomes 0xF5; 1 (text unchanged) for a word that is the mark alone
// or holds two marks in a row, else 0.  kc_jeout reverses both.
// kc_jechk: 0 when every character is two bytes of A1-FE outside rows 9-15
// and not a hiragana from A4F4 on, else 1.
int kc_jein(char *text);
void kc_jeout(char *text);
int kc_jechk(const char *text);
