// Layout of the settings dictionary ejcustom.dic, shared by the engine's
// loader (custom.cpp) and the ejdata builder (custom_build.cpp).
//
// All integers little-endian; offsets count from the start of the file.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       16    version text "2.0(0109-)", NUL-padded
//   16      4     byte-order word, 1
//   20      4     number of sections, 5
//   24      8     section 0: offset, count (0); its offset marks the file loaded
//   32      8     section 1, rule map: offset, count (= number of settings)
//   40      8     section 2, setting records: offset, count
//   48      8     section 3, string pool: offset, size in bytes
//   56      8     section 4, choice table: offset, count
//   64            the sections, in the order above
//
// Rule map entry (4 bytes): i16 pool offset of the name, u16 setting number.
//
// Setting record (16 bytes), ascending unsigned byte order of the names:
//   0  i16  pool offset of the name
//   2  i16  pool offset of the default value
//   4  i16  unused (0)
//   6  i16  number shown beside the setting in the settings listing
//   8  i16  value handed back with the setting's choices
//   10 i16  group (0: shown in the settings listing)
//   12 i16  index of the first choice in the choice table
//   14 i16  number of choices
//
// String pool: NUL-terminated texts addressed by signed 16-bit offsets, so
// at most 32,767 bytes.  Choice table: i16 pool offsets, entry n = choice n.
//
// A text runs from its offset to the next NUL; an offset may fall inside a
// longer text, whose tail it then names (a builder may share suffixes; ours
// stores each text whole and once).
//
// The loader checks everything before it trusts it: every section lies in
// the file, the settings fit the table, every pool offset lies in the pool
// and its text ends there, names are non-empty, shorter than 50 bytes and
// strictly ascending, defaults are non-empty and shorter than 200 bytes,
// names and defaults hold visible bytes only (no blank, no control byte),
// choices are non-empty and shorter than 200 bytes, each setting's choices
// lie in the choice table, and a setting that has choices has its default
// among them (cdic_oneof; the builder refuses a source that breaks it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "env/byteorder.h"

constexpr char CDIC_VERSION[] = "2.0(0109-)";
constexpr size_t CDIC_VERSION_SIZE = 16;
constexpr uint32_t CDIC_BYTEORDER = 1;
constexpr uint32_t CDIC_NSECT = 5;

constexpr size_t CDIC_OFF_VERSION = 0;
constexpr size_t CDIC_OFF_BYTEORDER = 16;
constexpr size_t CDIC_OFF_NSECT = 20;
constexpr size_t CDIC_OFF_SECT = 24;     // section i: offset at 24 + 8i, count at 28 + 8i
constexpr size_t CDIC_HEADER_SIZE = 64;

enum { CDIC_SECT_MARK = 0, CDIC_SECT_RULEMAP = 1, CDIC_SECT_RECORDS = 2, CDIC_SECT_POOL = 3, CDIC_SECT_CHOICES = 4 };

constexpr size_t CDIC_RULEMAP_SIZE = 4;
constexpr size_t CDIC_RECORD_SIZE = 16;
constexpr size_t CDIC_CHOICE_SIZE = 2;
constexpr size_t CDIC_POOL_MAX = 32767;
constexpr size_t CDIC_FILE_MAX = 1 << 20;  // a larger file is refused unread

// Record field offsets.
constexpr size_t CDIC_REC_NAME = 0;
constexpr size_t CDIC_REC_DEFAULT = 2;
constexpr size_t CDIC_REC_UNUSED = 4;
constexpr size_t CDIC_REC_NUMBER = 6;
constexpr size_t CDIC_REC_VALUE = 8;
constexpr size_t CDIC_REC_GROUP = 10;
constexpr size_t CDIC_REC_CHOICE1 = 12;
constexpr size_t CDIC_REC_NCHOICE = 14;

constexpr int CENV_MAXROWS = 100;        // settings plus the end row
constexpr int CENV_MAXSET = CENV_MAXROWS - 1;
constexpr size_t CENV_VALSZ = 200;       // current value and NUL
constexpr size_t CENV_NAMEMAX = 49;      // longest name

static_assert(sizeof CDIC_VERSION <= CDIC_VERSION_SIZE);
static_assert(CDIC_OFF_SECT + 8 * CDIC_NSECT == CDIC_HEADER_SIZE);

constexpr size_t cdic_sect_off(int i) { return CDIC_OFF_SECT + 8 * static_cast<size_t>(i); }
constexpr size_t cdic_sect_cnt(int i) { return CDIC_OFF_SECT + 8 * static_cast<size_t>(i) + 4; }

// True when the default `def` is one of the `nch` choices from index
// `first` of the choice table `choices` (pool offsets into `pool`), or the
// setting has no choices.  The offsets must have been checked.
inline bool cdic_oneof(const char *def, const char *pool, const uint8_t *choices, int first, int nch)
{
    for (int i = 0; i < nch; ++i)
        if (std::strcmp(def, pool + rd_les16(choices + static_cast<size_t>(first + i) * CDIC_CHOICE_SIZE)) == 0)
            return true;
    return nch == 0;
}
