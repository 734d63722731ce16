// Layout of the lexical rule table ejlextbl.dic.
//
// Shared by the loader (lextbl.cpp) and the builder (lextbl_build.cpp).
// Integers are little-endian; every field goes through env/byteorder.h.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       16    version text "1.1(0210-)", NUL-padded
//   16      4     byte-order word, 1
//   20      4     section count, 13
//   24      2     s16 rule version (negative: any)
//   28      2     s16 extended rule version, 1
//   32      8     {u32 offset, u32 size} of the rule data
//   40      40    five further {offset, size} slots, written zero
//   80      8     {u32 offset, s16 count} of the word list, written zero
//   88      8     {u32 offset, s16 count} of the word texts, written zero
//   96      8     {u32 offset, u32 size} of the field-name pool
//   104     8     {u32 offset, u32 count} of the field records
//   112     8     {u32 offset, u32 count} of the index by field 1
//   120     8     {u32 offset, u32 count} of the index by field 2
//   128           sections, each 4-aligned, in the order rule data, pool,
//                 records, index 1, index 2
//
// Rule data: opens with the node-test name table, 23 slots of char[8]:
// property names of at most 7 ASCII bytes, NUL-padded; an all-zero slot
// is no name.  Item number n (0-22) of a node test names slot n.
//
// Field record (12 bytes): three u32 pool offsets, field 0 (short name),
// field 1 (display name), field 2 (the code).  Records are sorted by
// field 0, the indexes (u32 record numbers) by field 1 and by field 2;
// every sort compares unsigned bytes.  Pool texts end with NUL.
#pragma once

#include <cstdint>

#include "env/byteorder.h"

constexpr char LXT_VERSION[] = "1.1(0210-)";
constexpr uint32_t LXT_VERLEN = 16;
constexpr uint32_t LXT_ORDER = 16;
constexpr uint32_t LXT_NSECT = 20;
constexpr uint32_t LXT_SECTCOUNT = 13;
constexpr uint32_t LXT_RULEVER = 24;
constexpr uint32_t LXT_EXTVER = 28;
constexpr uint32_t LXT_RULEDATA = 32;
constexpr uint32_t LXT_UNUSED = 40;   // five 8-byte slots
constexpr uint32_t LXT_WORDS = 80;
constexpr uint32_t LXT_TEXTS = 88;
constexpr uint32_t LXT_POOL = 96;
constexpr uint32_t LXT_RECS = 104;
constexpr uint32_t LXT_IDX1 = 112;
constexpr uint32_t LXT_IDX2 = 120;
constexpr uint32_t LXT_HEADER = 128;

constexpr int LXT_NAMES = 23;         // node-test name slots
constexpr int LXT_NAMESZ = 8;         // bytes per slot, at most 7 used
constexpr uint32_t LXT_NAMETAB = LXT_NAMES * LXT_NAMESZ;
constexpr uint32_t LXT_RECSIZE = 12;

static_assert(LXT_IDX2 + 8 == LXT_HEADER);
static_assert(sizeof LXT_VERSION <= LXT_VERLEN);

inline uint32_t lxt_align4(uint32_t n) { return (n + 3) & ~uint32_t{3}; }
