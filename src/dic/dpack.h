// Readers of the big-endian lengths and offsets of binary parts, and the
// compaction of property strings into tokens (offered; the engine itself
// does not compact).
//
// Packed form: a big-endian u16 total length (counting itself; 0 for an
// empty text), then the bytes, each token as 0x80 and its index:
//   0 "][*.sem>\""   1 "*.sem>\""   2 "][]["   3 "][][]["   4 "]/["   5 "rui"
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PK_MAX = 256;  // a packed form's most bytes

// Bits 0-14 of the big-endian word at p; *last receives bit 15.
int pkget15(const uint8_t *p, int *last);
int pkget16(const uint8_t *p);
// Packs text into packed (PK_MAX bytes): 0, or 1 when the form would pass
// PK_MAX bytes.
int pkcompact(const char *text, uint8_t *packed);
// Expands a packed form into text (at most limit bytes with its NUL; limit
// <= 0: no limit, the caller gives room for PK_MAX * 4 bytes): 0, or -1 when
// the text would reach the limit, a token index is above 5, a 0x80 is the
// last byte or the length passes PK_MAX.
int pkexpand(char *text, const uint8_t *packed, int limit);
