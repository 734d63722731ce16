// Decoders that turn a stored entry (a page slot, a resident record or a
// patch record) into a look-up record, each bounded by the bytes it may
// read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dic/drec.h"

// Decoders; each returns 0, or -1 when the entry's offsets or lengths do
// not fit its page or record (nothing is copied past a field).
// drec_head decodes the fields of slot `slot` of an entry whose bytes are
// ent[0 .. entlen) (entry start at ent, fields at the slot's offsets).
int drec_head(int index, const uint8_t *slot, const uint8_t *ent, size_t entlen, drec *rec);
// A page entry: slot `s` of `page` (continuation page `next` or null).
int drec_fillpg(int index, const uint8_t *page, const uint8_t *next, int s, drec *rec, int pageno,
                int kindcode, int number);
// A resident or patch record; `len` is the number of bytes readable from
// entrec (the record's own length comes from its slot); the headword is
// left as the caller set it.
int drec_fill(int index, const uint8_t *entrec, size_t len, drec *rec, int kindcode, int number);

// Length of a binary part held in `avail` bytes: the end of its farthest
// section; -1 when a directory word or section leaves the bytes.
int dbin_len(const uint8_t *bin, size_t avail);
