// Layout of the ordering rule file ichie.dic and of the rule programs it
// holds (the same programs come in dictionary entries' section 3).
//
// Shared by the loader (ordrule.cpp), the evaluator (ichiod.cpp,
// ichiop.cpp) and the compiler (ichie_build.cpp).  File integers are
// little-endian; program operands are big-endian.
//
// File:
//   OFFSET   SIZE        DESCRIPTION
//   0        16          header text "V1.2/4/32000", NUL-padded
//   16       80          20 s32 header words:
//                          0 first common rule (index in the offset table)
//                          1 number of common rules
//                          3 first final rule, 4 number of final rules
//                          18 offset-table entries, 19 program-area size
//                          the others 0
//   96       4 x w18     u32 offsets into the program area, one per rule
//   96+4xw18 w19         program area: rule records
//
// Rule record: a big-endian u16 length L counting itself (L >= 3), then
// L - 2 program bytes.  In a dictionary entry section 3 holds the program
// bytes and the dictionary adds the length, so the trbuf item is the record.
//
// Program node at a byte offset from the first program byte; the root is
// at 0 and every child lies after its parent (preorder):
//   kind 1            [1][a][b][c]     if a then b else c (c = 0: no else)
//   kinds 2, 3, 4, 7  [k][a][b]        if-then, and-then, or-else, both
//   kinds 5, 6, 9     [k][n][n bytes]  search, action, test; 1 <= n <= 255
// a, b, c are big-endian u16 offsets of other nodes.  Any other kind is a
// one-byte node that evaluates to failure.
//
// Node test (the bytes after "%" of a search or test text):
//   3 bytes 0, u8 element count 1-8, the elements, then the value texts
//   (NUL-terminated).  Element: a big-endian u16 header (bits 12-14 the
//   selector, bits 0-11 the element's length in 16-bit words, header
//   included), the item words, and an end word 0 unless it has 10 items.
//   Item word: bits 0-7 k (1-255: the value text at value area + k - 1),
//   bits 8-12 the item number, bit 13 negation, bit 14 OR, bit 15 group.
#pragma once

#include <cstdint>

#include "env/byteorder.h"

constexpr char ICH_HEADER_TEXT[] = "V1.2/4/32000";
constexpr uint32_t ICH_TEXTLEN = 16;
constexpr uint32_t ICH_WORDS = 16;     // header word i at ICH_WORDS + 4 * i
constexpr int ICH_NWORDS = 20;
constexpr uint32_t ICH_TABLE = 96;

static_assert(ICH_WORDS + 4 * ICH_NWORDS == ICH_TABLE);
static_assert(sizeof ICH_HEADER_TEXT <= ICH_TEXTLEN);

enum {
    ICH_W_COMFIRST = 0,
    ICH_W_COMCOUNT = 1,
    ICH_W_FINFIRST = 3,
    ICH_W_FINCOUNT = 4,
    ICH_W_ENTRIES = 18,
    ICH_W_AREA = 19,
};

// Program node kinds.
enum {
    ICH_IFELSE = 1,
    ICH_IF = 2,
    ICH_AND = 3,
    ICH_OR = 4,
    ICH_FIND = 5,
    ICH_DO = 6,
    ICH_BOTH = 7,
    ICH_TEST = 9,
};

constexpr uint32_t ICH_PROGMAX = 65000;  // program bytes a record may hold

// Node-test encoding.
constexpr int ICH_MAXELEM = 8;
constexpr int ICH_MAXITEMS = 10;
constexpr uint16_t ICH_SEL_MASK = 0x7000;
constexpr uint16_t ICH_SEL_ANY = 0x2000;
constexpr uint16_t ICH_SEL_SAMEWORD = 0x4000;
constexpr uint16_t ICH_SEL_OTHERWORD = 0x1000;
constexpr uint16_t ICH_SEL_SAMESPAN = 0x3000;
constexpr uint16_t ICH_ELEN_MASK = 0x0FFF;
constexpr uint16_t ICH_IT_NEG = 0x2000;
constexpr uint16_t ICH_IT_OR = 0x4000;
constexpr uint16_t ICH_IT_GROUP = 0x8000;

// Item numbers 0-22 name a property of the name table; the rest are fixed.
enum {
    ICH_IT_SW = 23,
    ICH_IT_POS = 24,
    ICH_IT_KATSUYO = 25,
    ICH_IT_KEITAI = 26,
    ICH_IT_NUMBER = 27,
    ICH_IT_GENDER = 28,
    ICH_IT_SWCNT = 29,
    ICH_IT_MERGE = 30,
    ICH_IT_FLAG = 31,
};

inline int ich_kind_operands(int kind)
{
    return kind == ICH_IFELSE ? 3 : (kind == ICH_IF || kind == ICH_AND || kind == ICH_OR || kind == ICH_BOTH) ? 2 : 0;
}
inline bool ich_kind_text(int kind) { return kind == ICH_FIND || kind == ICH_DO || kind == ICH_TEST; }
