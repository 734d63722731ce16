// Layout of the two morphology dictionaries, morph.dic and morph_rd.dic.
//
// Shared by the engine's loader (mload.cpp) and the builder
// (morph_build.cpp).  Every field is read and written through the
// little-endian helpers of env/byteorder.h, one field at a time.
//
// morph.dic (little-endian; offsets from the file start):
//   OFFSET  SIZE  DESCRIPTION
//   0       32    version "1.6(0103-)", NUL-terminated, compared exactly
//   32      1     cut-word rows
//   40, 44  4+4   cut-word rows, their texts
//   48      4     irregular records
//   52      4     bytes of the irregular texts (the merge copies them)
//   56, 60  4+4   irregular records (20 bytes), their texts
//   72, 76  4+4   inflection rows (4 bytes; a negative text ends them), texts
//   88, 92  4+4   rule records (20 bytes), rule texts
//   96      4     number-word rows
//   104,108 4+4   number-word rows (4 bytes; negative ends), texts
//   120,124 4+4   sorted word list (4 bytes; negative ends), texts
//   136,140 4+4   prefix rows (4 bytes; negative ends), texts
//   152,156 4+4   suffixation rows (8 bytes; negative ends), texts
//   160     4     rule records
//   164     4     rule-tree nodes
//   168     4     rule tree (8-byte nodes)
//   172     4     conditions (s16 each)
//   176     4     conditions
//   184     4     condition texts
//   196     4     letter-index rows of the reversed endings
//   200,204 4+4   reversed-ending rows (4 bytes), letter index (6 bytes)
//   216     4     reversed-ending texts
//   232     4     five name-list counts (u32 each)
//   236     4     the five name lists one after the other (4-byte entries)
//   248     4     name-list texts (keys and values stored transformed)
//   256     4     key-table entries
//   264,268 4+4   key table (s16 text offsets), its texts (key NUL value NUL)
//   192, 208, 240 and every byte not named: 0
//
// Sections lie 4-aligned in the order of MF_SECT, from byte 272 on, each
// ending where the next begins and the last at the end of the file.  Every
// text pool starts with a NUL (offset 0 = the empty text) and ends with
// one.
//
// Records (offsets "rel" are u8, relative to the record's text base):
//   cut row (8)       s16 word, u8 flags (high 4 bits: characters of the
//                     word in the first position; low 4: alternative parts
//                     of the second position, at most 4), rel first-position
//                     text, 4 x rel alternative part
//   irregular (20)    s32 headword (the text base); 4 rel base form (the
//                     headword pattern), 5 rel POS pattern, 6 rel flag
//                     string, 7-8 letters, 12 rel word pattern, 13 rel POS
//                     pattern, 14 rel second code, 15 number letter,
//                     16 gender letter, 17 rel property text
//   rule (20)         0 kind (0x10 stop, 0x11 add and stop, else add and go
//                     on), 2-3 s16 text base in the rule texts (the base
//                     text is the rule's code pattern); bytes 4-17 as in the
//                     irregular record
//   tree node (8)     s16 condition (-1 always), s16 child (bit 15 set,
//                     bits 0-14 the child node) or first rule, s16 last
//                     rule, s16 sibling (-1 none); children and siblings
//                     lie above the node; no rules: 0, -1
//   condition (2)     bits 14-15: 01 OR of c, c + 1; 10 AND; 00 a test
//                     whose text starts at offset (bits 0-13): a selector
//                     (0x20 + field, 0x10 + field negated; field 0 piece
//                     code, 1 POS, 2 headword), then a wildcard pattern;
//                     operands lie above the condition
//   inflection (4)    s16 ending, rel replacement, rel code
//   rev ending (4)    s16 ending written backwards, u8 inflection row
//   letter row (6)    char letter, pad, s16 first row, s16 last row
//   number word (4)   s16 digit string, rel cardinal, rel ordinal
//   word (4)          s16 text, s16 0
//   prefix (4)        s16 text, rel POS pattern, u8 0
//   suffixation (8)   s16 ending, 2 rel replacement, 3 rel suffix, 4 0,
//                     5 rel base pattern, 6 rel derived POS, 7 0
//   name entry (4)    u16 key, u16 value (0 none)
//
// morph_rd.dic (little-endian):
//   0       16    version "1.0(0107-)"
//   16      4     byte-order word 1
//   20      4     section count 7
//   24 + 8i 4+4   section i: offset, length (section 4: block count)
// Sections: 0 class table (3 classes of {u32 first pair, u32 pairs}),
// 1 pairs {u16 ending, u16 replacement} into 2, the ending texts; 3 data
// blocks of 2,048 bytes; 4 u32 offsets into 5 of each block's first key;
// 6 the existence bitmap (MRD_HASHBITS bits, bit 0 = 0x01).  A block holds
// key NUL value NUL texts; its last byte is the key count k, the 2k bytes
// before it the keys' offsets, big-endian, in key order.
//
// Transform of keys, name-list values, endings and replacements:
// t(c, i) = ((c - 1 + MT_K[i % 8]) mod 255) + 1 for the i-th byte of a
// text (never NUL); sorted tables of such texts are ordered by the
// unsigned stored bytes.  Every block byte at offsets 0, 4, 8 ... is
// stored + MRD_KB (mod 256).
#pragma once

#include <cstdint>
#include <cstring>

#include "env/byteorder.h"

constexpr char MF_VERSION[] = "1.6(0103-)";
constexpr char MRD_VERSION[] = "1.0(0107-)";
constexpr int MF_HEADER = 272;

// Header words.
constexpr int MF_CUTCNT = 32;  // u8
constexpr int MF_IRGCNT = 48;
constexpr int MF_IRGPOOL = 52;
constexpr int MF_NUMCNT = 96;
constexpr int MF_RULECNT = 160;
constexpr int MF_TREECNT = 164;
constexpr int MF_CONDCNT = 176;
constexpr int MF_LETCNT = 196;
constexpr int MF_KEYCNT = 256;

// Section offsets, in file order.
enum mf_sect {
    MS_CUT, MS_CUTTXT, MS_IRG, MS_IRGTXT, MS_INFL, MS_INFLTXT, MS_RULE, MS_RULETXT, MS_NUM,
    MS_NUMTXT, MS_WORD, MS_WORDTXT, MS_PFX, MS_PFXTXT, MS_SFX, MS_SFXTXT, MS_TREE, MS_COND,
    MS_CONDTXT, MS_REV, MS_LET, MS_REVTXT, MS_NAMECNT, MS_NAME, MS_NAMETXT, MS_KEY, MS_KEYTXT,
    MS_COUNT
};
constexpr int MF_SECT[MS_COUNT] = {40,  44,  56,  60,  72,  76,  88,  92,  104,
                                   108, 120, 124, 136, 140, 152, 156, 168, 172,
                                   184, 200, 204, 216, 232, 236, 248, 264, 268};
// Sections that are text pools.
constexpr bool mf_ispool(int s)
{
    return s == MS_CUTTXT || s == MS_IRGTXT || s == MS_INFLTXT || s == MS_RULETXT ||
           s == MS_NUMTXT || s == MS_WORDTXT || s == MS_PFXTXT || s == MS_SFXTXT ||
           s == MS_CONDTXT || s == MS_REVTXT || s == MS_NAMETXT || s == MS_KEYTXT;
}

constexpr int MF_CUTROW = 8;
constexpr int MF_CUTALT = 4;      // alternatives of a cut word's second position
constexpr int MF_RECSIZE = 20;    // irregular and rule records
constexpr int MF_TREENODE = 8;
constexpr int MF_ROW4 = 4;        // inflection, rev-ending, number, word, prefix rows
constexpr int MF_LETROW = 6;
constexpr int MF_SFXROW = 8;
constexpr int MF_NAMELISTS = 5;
constexpr int MF_INFLMAX = 255;   // inflection rows a rev-ending byte can name
constexpr int MF_NESTMAX = 64;    // nesting of the tree and of the conditions

// Record byte positions shared by rule and irregular records.
constexpr int MR_KIND = 0, MR_TEXTS = 2, MR_HEAD = 4, MR_HPOS = 5, MR_FLAGS = 6, MR_L1 = 7,
              MR_L2 = 8, MR_WORD = 12, MR_POS = 13, MR_SECOND = 14, MR_NUMBER = 15,
              MR_GENDER = 16, MR_PROP = 17;
constexpr uint8_t MR_STOP = 0x10, MR_ADDSTOP = 0x11;

constexpr uint16_t MC_TYPE = 0xC000, MC_OR = 0x4000, MC_AND = 0x8000, MC_LOW = 0x3FFF;
constexpr uint8_t MC_SEL = 0x20, MC_NOT = 0x10;
constexpr uint16_t MT_CHILD = 0x8000;

// morph_rd.dic
constexpr int MRD_HEADER = 80;
constexpr int MRD_ORDER = 16, MRD_NSECT = 20, MRD_SECT = 24;
constexpr int MRD_SECTS = 7;
constexpr int MRD_CLASSES = 3;
constexpr int MRD_BLOCK = 2048;
constexpr uint32_t MRD_HASHBITS = 11213;
constexpr uint32_t MRD_BITMAP = (MRD_HASHBITS + 7) / 8;
enum { MRS_CLASS, MRS_PAIR, MRS_ENDTXT, MRS_BLOCK, MRS_INDEX, MRS_INDEXTXT, MRS_BITMAP };

constexpr uint8_t MT_K[8] = {0x2B, 0x61, 0x17, 0x9D, 0x53, 0x0F, 0xC5, 0x79};
constexpr uint8_t MRD_KB = 0x5A;

inline uint8_t mt_fwd(uint8_t c, int i)
{
    return static_cast<uint8_t>(((c - 1 + MT_K[i % 8]) % 255) + 1);
}
inline uint8_t mt_inv(uint8_t t, int i)
{
    return static_cast<uint8_t>(((t - 1 + 255 - MT_K[i % 8]) % 255) + 1);
}
// Transforms (or takes back) a NUL-terminated text into out (n bytes at
// most, cut there and always ended).
inline void mt_text(const char *in, char *out, int n, bool inverse)
{
    int i = 0;
    for (; i < n - 1 && in[i]; ++i) {
        auto c = static_cast<uint8_t>(in[i]);
        out[i] = static_cast<char>(inverse ? mt_inv(c, i) : mt_fwd(c, i));
    }
    out[i] = '\0';
}
// Existence hash over transformed bytes: the bit number in the bitmap.
inline uint32_t mrd_hash(const char *t)
{
    auto *s = reinterpret_cast<const uint8_t *>(t);
    if (!*s)
        return 0;
    uint32_t h = *s++;
    for (; *s; ++s)
        h = h * 31 + *s;
    return h % MRD_HASHBITS;
}
// Unsigned byte order of two NUL-terminated texts (strcmp's order).
inline int mt_cmp(const char *a, const char *b) { return std::strcmp(a, b); }
