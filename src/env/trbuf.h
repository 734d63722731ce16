// trbuf: the growable per-sentence buffer of dictionary entry sections.
//
// Items (a big-endian 16-bit length that counts itself, then the bytes) are
// appended while a sentence is analysed; lattice nodes keep their offsets.
// Offsets, never pointers, are kept: the buffer moves when it grows.
//
//   offset 0,1   two zero bytes written by trbuf_init, so offset 0 = none
//   offset 2..   items in the order appended; used length = next offset
//
// Growth: a need beyond the capacity reallocates to the need plus 10,000
// bytes; trbuf_init reserves 20,000, so the first buffer holds 30,000.  The
// buffer is never shrunk between sentences; trbuf_free releases it.
#pragma once

#include <cstdint>

constexpr uint32_t TRBUF_INIT = 20000;   // reserved by trbuf_init
constexpr uint32_t TRBUF_SLACK = 10000;  // added to every growth

// Starts a sentence: used length 2, bytes 0 and 1 zero.  0, or 1 out of memory.
int trbuf_init();
// Appends n bytes; returns the offset where they start, the used length
// unchanged for n < 1, or -1 out of memory (contents kept).
int trbuf_append(const void *bytes, int n);
uint32_t trbuf_getlen();
// Rewinds (or sets) the used length.  0 done; 1 refused because n lies
// beyond the allocated capacity (nothing changes).
int trbuf_setlen(uint32_t n);
// Makes the capacity at least `needed`: 0, or 1 out of memory.
int trbuf_reserve(uint32_t needed);
int trbuf_need(uint32_t total);
int trbuf_room(uint32_t more);
void trbuf_free();

uint32_t trbuf_capacity();
// The buffer's start (nullptr before the first reservation).  Valid until
// the next append or reserve.
uint8_t *trbuf_data();
// The item at offset `off`: a pointer to its length word and, in *len, the
// length that word gives.  nullptr when off is below 2 or the item does not
// lie within the used bytes.
const uint8_t *trbuf_item(int32_t off, uint32_t *len);
