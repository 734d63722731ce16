// Two small services over dictionary entries: the coarse category of a
// part-of-speech code, and the decoder that turns one target-word section
// stored in trbuf into plain text lines (the translations its records
// name).
//
// Section layout (one trbuf item):
//   u16 BE length L (counting itself) | string table: texts separated by LF,
//   ended by one NUL | records up to L.  A record is '{' or '}' alone, or
//   4 header bytes h0..h3 and four parts of (h0&0x7F), (h1&0x7F), (h2&0x7F)
//   and h3 bytes; the last part, the body, holds 0xF_ items and tagged
//   lists.  In a list of kind 1 an element of tag 0 names string indices:
//   those are the record's translations.
#pragma once

#include <cstdint>

constexpr int DLINK_LINE = 600;    // bytes of one decoded line, NUL included
constexpr int DLINK_RECORDS = 255; // records of a section indexed
constexpr int DLINK_DEPTH = 16;    // nesting of tagged lists followed

// The category of the first row whose prefix begins `pos` (1 to 16), 0 for
// an empty code or one no row names.  direction 0 English-to-Japanese.
int dposcat_code(int direction, const char *pos);
// The category code of a category ("dflt" for 0 and unknown ones), or
// nullptr for a negative category.
const char *dposcat_name(int direction, int category);

// Decodes the section at trbuf offset `off` into at most `max` lines: the
// number of lines (0 when the item is missing or shorter than its length
// word).  Each line is a named string up to its LF, each string once.
int dlink_lines(int32_t off, char (*lines)[DLINK_LINE], int max);
// The same decoding over a section's bytes (length word included) held
// outside trbuf; `size` bounds every read.
int dlink_lines_at(const uint8_t *sect, uint32_t size, char (*lines)[DLINK_LINE], int max);
