// The layout of japmrl.dic, the Japanese generation rules, shared by the
// engine's loader (jmload.cpp) and the rule compiler (japmrl_build.cpp).
//
// Seven sections follow one another, each a little-endian u16 count and its
// data; the file has no version string and no byte-order word.
//
//   SECTION  DATA AFTER THE COUNT                          ROOM
//   1        count x 304-byte inflection rows              100 rows
//   2        count x 362-byte morpheme rows                200 rows
//   3        count x 10-byte rule records                  4,000 records
//   4        count bytes: rule pool (NUL-terminated texts)  55,000 bytes
//   5        count x 16-byte condition records             65,535
//   6        count bytes: left-operand pool                65,535
//   7        count bytes: right-operand pool               65,535
//
// Inflection row:  OFFSET SIZE  DESCRIPTION
//                  0      4     name: the inflection code ("vk1", "a2.")
//                  4      300   endings[15][20]: ending k-1 for form class k
// Morpheme row:    0      10    name
//                  10     1     class passed on to what stands before it (<= 15)
//                  11     1     not read
//                  12     30    text
//                  42     320   connections[16][20] by the class of what follows
// Rule record:     0      1     status (statement kind, JR_*)
//                  1      3     not read
//                  4      2     value: morpheme number, pool offset of a feature
//                               or (heads) of a code pattern
//                  6      2     next: next head, call target, pool offset of a
//                               comparison list, or (status 1 after a head) the
//                               dictionary-form morpheme; 0xFFFF none
//                  8      2     s16 condition: first condition record, -1 none
// Condition rec.:  0      1     group depth (0 plain term, at most 8)
//                  1      1     negation bits of the groups the term opens
//                  2      1     kind in bits 0-6 (JC_*), bit 7 negates
//                  3      1     not read
//                  4      2     left operand: offset in the left pool
//                  6      1     operator: 0 existence, '<', '=', '>', '!'
//                  7      1     after '!': '<', '=', '>'
//                  8      1     not read
//                  9      1     right operand kind: 1 or 2 literal, other feature
//                  10     2     right operand: offset in the right pool
//                  12     2     result-cache slot (below the record count)
//                  14     1     link: 0 last term, 2 end of an alternative,
//                               3 label definition, other: and
//                  15     1     not read
//
// Every fixed text field holds at most size-1 bytes and a NUL, zero padded;
// the pools of sections 4, 6 and 7 end with a NUL.  Japanese text is EUC-JP.
// Record 0 is the first rule-set head; heads have status JR_HEAD and link
// forward through `next` to 0xFFFF.  A subroutine starts with a JR_HEAD
// label record outside that chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "env/byteorder.h"

constexpr size_t JM_INFL_MAX = 100, JM_MORPH_MAX = 200, JM_RULE_MAX = 4000, JM_POOL_MAX = 55000;
constexpr size_t JM_INFL_ROW = 304, JM_MORPH_ROW = 362, JM_RULE_REC = 10, JM_COND_REC = 16;
constexpr size_t JM_INFL_NAMESZ = 4, JM_ENDSZ = 20, JM_NCLASS = 15;
constexpr size_t JM_MORPH_NAMESZ = 10, JM_MORPH_TEXTSZ = 30, JM_NCONN = 16;
constexpr size_t JM_LABELSZ = 20;         // labels of labelled logic: 19 bytes and a NUL
constexpr int JM_MAXDEPTH = 8;
constexpr uint16_t JM_NONE = 0xFFFF;      // no next, no morpheme
constexpr uint16_t JM_ALTNONE = 0xFFFE;   // "alt none": end the feature statement, push nothing
constexpr uint16_t JM_TWENTRY = 200;      // stack entry / value standing for the target word

static_assert(JM_INFL_NAMESZ + JM_NCLASS * JM_ENDSZ == JM_INFL_ROW);
static_assert(JM_MORPH_NAMESZ + 2 + JM_MORPH_TEXTSZ + JM_NCONN * JM_ENDSZ == JM_MORPH_ROW);
static_assert(JM_TWENTRY >= JM_MORPH_MAX);

// Rule statuses.
enum : uint8_t {
    JR_TW = 0x01,       // push the target word
    JR_PUSH = 0x02,     // push morpheme `value` (JM_TWENTRY: the word) if the condition holds
    JR_FEAT = 0x04,     // feature statement
    JR_SWAP = 0x06,     // replace the top with `value` if the condition holds
    JR_ALT = 0x0A,      // alternative of the feature statement before it
    JR_ALTSWAP = 0x0E,  // the same, replacing the top
    JR_TEST = 0x0F,     // evaluate the condition only
    JR_CALL = 0x10,     // call the subroutine whose label record is `next`
    JR_RETURN = 0x20,   // any status with a bit of 0xE0 set returns
    JR_HEAD = 0x40,     // rule-set head or subroutine label ('@')
};
constexpr uint8_t JR_RETBITS = 0xE0;

// Condition kinds (bits 0-6) and flags.
enum : uint8_t { JC_TEST = 1, JC_LABEL = 3, JC_UNCACHED = 4 };
constexpr uint8_t JC_NEG = 0x80;
enum : uint8_t { JC_LINK_END = 0, JC_LINK_AND = 1, JC_LINK_OR = 2, JC_LINK_LABEL = 3 };
enum : uint8_t { JC_RLIT = 1, JC_RFEAT = 0 };

// Field offsets.
enum {
    JMO_MORPH_CLASS = 10, JMO_MORPH_TEXT = 12, JMO_MORPH_CONN = 42,
    JMO_RULE_STAT = 0, JMO_RULE_VALUE = 4, JMO_RULE_NEXT = 6, JMO_RULE_COND = 8,
    JMO_COND_DEPTH = 0, JMO_COND_NEG = 1, JMO_COND_KIND = 2, JMO_COND_LEFT = 4, JMO_COND_OP = 6,
    JMO_COND_OP2 = 7, JMO_COND_RKIND = 9, JMO_COND_RIGHT = 10, JMO_COND_SLOT = 12, JMO_COND_LINK = 14,
};

// Decoded records, as the engine keeps them and the compiler writes them.
struct jm_inflrow {
    char name[JM_INFL_NAMESZ];
    char end[JM_NCLASS][JM_ENDSZ];
};
struct jm_morphrow {
    char name[JM_MORPH_NAMESZ];
    uint8_t cls;
    char text[JM_MORPH_TEXTSZ];
    char conn[JM_NCONN][JM_ENDSZ];
};
struct jm_rule {
    uint8_t stat;
    uint16_t value, next;
    int16_t cond;
};
struct jm_cnd {
    uint8_t depth, neg, kind;
    uint16_t left;
    char op, op2;
    uint8_t rkind;
    uint16_t right, slot;
    uint8_t link;
};

inline void jm_put_rule(uint8_t *p, const jm_rule &r)
{
    p[JMO_RULE_STAT] = r.stat;
    p[1] = p[2] = p[3] = 0;
    wr_le16(p + JMO_RULE_VALUE, r.value);
    wr_le16(p + JMO_RULE_NEXT, r.next);
    wr_le16(p + JMO_RULE_COND, static_cast<uint16_t>(r.cond));
}
inline jm_rule jm_get_rule(const uint8_t *p)
{
    return jm_rule{p[JMO_RULE_STAT], rd_le16(p + JMO_RULE_VALUE), rd_le16(p + JMO_RULE_NEXT),
                   rd_les16(p + JMO_RULE_COND)};
}
inline void jm_put_cnd(uint8_t *p, const jm_cnd &c)
{
    for (size_t i = 0; i < JM_COND_REC; ++i)
        p[i] = 0;
    p[JMO_COND_DEPTH] = c.depth;
    p[JMO_COND_NEG] = c.neg;
    p[JMO_COND_KIND] = c.kind;
    wr_le16(p + JMO_COND_LEFT, c.left);
    p[JMO_COND_OP] = static_cast<uint8_t>(c.op);
    p[JMO_COND_OP2] = static_cast<uint8_t>(c.op2);
    p[JMO_COND_RKIND] = c.rkind;
    wr_le16(p + JMO_COND_RIGHT, c.right);
    wr_le16(p + JMO_COND_SLOT, c.slot);
    p[JMO_COND_LINK] = c.link;
}
inline jm_cnd jm_get_cnd(const uint8_t *p)
{
    return jm_cnd{p[JMO_COND_DEPTH], p[JMO_COND_NEG], p[JMO_COND_KIND], rd_le16(p + JMO_COND_LEFT),
                  static_cast<char>(p[JMO_COND_OP]), static_cast<char>(p[JMO_COND_OP2]), p[JMO_COND_RKIND],
                  rd_le16(p + JMO_COND_RIGHT), rd_le16(p + JMO_COND_SLOT), p[JMO_COND_LINK]};
}

// A fixed text field of size bytes: 1 when it holds a NUL.
inline bool jm_field_ok(const uint8_t *p, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (!p[i])
            return true;
    return false;
}
// Writes text (at most size-1 bytes, checked by the caller) zero-padded.
inline void jm_put_text(uint8_t *p, size_t size, const char *text)
{
    size_t i = 0;
    for (; i + 1 < size && text[i]; ++i)
        p[i] = static_cast<uint8_t>(text[i]);
    for (; i < size; ++i)
        p[i] = 0;
}
inline void jm_get_text(char *dst, const uint8_t *p, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        dst[i] = static_cast<char>(p[i]);
    dst[size - 1] = '\0';
}
inline void jm_put_infl(uint8_t *p, const jm_inflrow &r)
{
    jm_put_text(p, JM_INFL_NAMESZ, r.name);
    for (size_t k = 0; k < JM_NCLASS; ++k)
        jm_put_text(p + JM_INFL_NAMESZ + k * JM_ENDSZ, JM_ENDSZ, r.end[k]);
}
inline void jm_put_morph(uint8_t *p, const jm_morphrow &r)
{
    jm_put_text(p, JM_MORPH_NAMESZ, r.name);
    p[JMO_MORPH_CLASS] = r.cls;
    p[JMO_MORPH_CLASS + 1] = 0;
    jm_put_text(p + JMO_MORPH_TEXT, JM_MORPH_TEXTSZ, r.text);
    for (size_t k = 0; k < JM_NCONN; ++k)
        jm_put_text(p + JMO_MORPH_CONN + k * JM_ENDSZ, JM_ENDSZ, r.conn[k]);
}
