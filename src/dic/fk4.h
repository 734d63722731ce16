// The four-key wildcard table's record and its matching operations: a
// record holds four keys and a value text; a stored key may be the
// wildcard "*", and a stored part of speech "v" stands for every verb
// code.  Nothing in the engine fills such records; the module is offered
// with the technical-field hook the headword display calls.
#pragma once

#include <cstddef>
#include <cstdint>

struct fk4rec {
    const char *text;  // key 1 .. key 4 and the value, one after the other
    uint8_t flags;     // bits 2, 3 and 4: three independent properties
    uint16_t length;   // bytes of the whole text
    uint8_t end[4];    // end offsets of keys 1-4 in the text
};

// Key readers: copy key n (1-4), or the value, into `out` and terminate
// it.  The length copied; -1 when it does not fit `outsz` bytes or the
// record's ends contradict its length (`out` is then "" when outsz > 0).
int fk4_key(const fk4rec *r, int n, char *out, size_t outsz);
int fk4_val(const fk4rec *r, char *out, size_t outsz);

// 1 when all four keys match (rules in fk4.cpp), else 0.
int fk4_match4(const fk4rec *r, const char *k1, const char *k2, const char *k3, const char *k4);
// 1 when keys 1 and 2 match, else 0.
int fk4_match2(const fk4rec *r, const char *k1, const char *k2);
// 1 when the value and `text` name the same target words: equal after both
// are reduced to their item bodies (markers, mark, case marker and code
// dropped; a body ends at a blank, TAB, LF or 0x02).  An empty value
// matches only an empty text.
int fk4_valmatch(const fk4rec *r, const char *text);

// Flag readers: bit 2, 3 or 4 of the flags, 0 or 1.
int fk4_flag2(const fk4rec *r);
int fk4_flag3(const fk4rec *r);
int fk4_flag4(const fk4rec *r);

// Bucket of two keys in a table of 8,192: h = h * 3 + c over b, then
// h = h * 5 + c over a; (h * 0x9E3779B9 mod 2^32) >> 19.
unsigned fk4_hash(const char *a, const char *b);

// The technical-field hook of the headword display: 0, nothing.
int fldstub_c();
