// Layout of the filter-rule file efilrule.dic.
//
// Shared by the loader (ordrule.cpp) and the builder (filrule_build.cpp).
// Integers are little-endian and read through env/byteorder.h.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       16    version text "1.0(0106-)", NUL-padded
//   16      4     byte-order word, 1
//   20      4     number of sections, 6
//   24      48    six {u32 offset from the file start, u32 size} pairs,
//                 sections 1 to 6; offset 0 = the section is absent
//   72      ...   section 6 (the builder writes no other section)
//
// Section 6, the search-budget table: 16-byte records
//   0  u8 lowest position (1 or more)   1  u8 highest position
//   2  2 bytes, 0                        4  u32 value 1 (the budget)
//   8  u32 value 2                       12 u32 value 3
// ended by a record whose first byte is 0; the end record is counted in
// the section's size.  A table without its end record is refused.
#pragma once

#include <cstdint>

#include "env/byteorder.h"

constexpr char FRL_VERSION[] = "1.0(0106-)";
constexpr uint32_t FRL_VERLEN = 16;
constexpr uint32_t FRL_ORDER = 16;
constexpr uint32_t FRL_NSECT = 20;
constexpr uint32_t FRL_SECTS = 24;   // pair i at FRL_SECTS + 8 * i, i = 0..5
constexpr uint32_t FRL_SECTCOUNT = 6;
constexpr uint32_t FRL_HEADER = 72;
constexpr uint32_t FRL_RECSIZE = 16;

static_assert(FRL_SECTS + 8 * FRL_SECTCOUNT == FRL_HEADER);
static_assert(sizeof FRL_VERSION <= FRL_VERLEN);

// One section-6 record, as read from or written to 16 file bytes.
struct frl_budget {
    uint8_t low, high;
    uint32_t v1, v2, v3;
};

inline frl_budget frl_rdbudget(const uint8_t *p)
{
    return {p[0], p[1], rd_le32(p + 4), rd_le32(p + 8), rd_le32(p + 12)};
}
inline void frl_wrbudget(uint8_t *p, const frl_budget &b)
{
    p[0] = b.low;
    p[1] = b.high;
    p[2] = p[3] = 0;
    wr_le32(p + 4, b.v1);
    wr_le32(p + 8, b.v2);
    wr_le32(p + 12, b.v3);
}
