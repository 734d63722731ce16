// Layout of the translation dictionary file (ejcom.dic, .etd, .eud).
//
// Shared by the engine's reader (dicfile.cpp, dcache.cpp, dresident.cpp,
// drecdec.cpp) and by the builder (dicfile_build.cpp).  Nothing here casts a
// struct onto file bytes: every field is read and written through the
// little/big-endian helpers of env/byteorder.h.
//
// A file is a sequence of 256-byte blocks; block n starts at n * 256.
//
// Scrambling (whole file): bytes 0-127 of block 0 are stored as
// plain - K[i % 16]; every other byte at file offset o is stored as
// plain - T[o % 128], where T is the plain content of bytes 0-127.  Every
// scrambled buffer starts at a multiple of 128, so the table index starts
// at 0 with each buffer.  The one exception is the phrase index area
// (info bytes 152-155), stored plain.
//
// Info block (block 0), integers little-endian:
//   OFFSET  SIZE  DESCRIPTION
//   0       128   scramble table T of this file
//   129     1     '1': user dictionary's definition table to be upgraded
//   136     1     direction, 0 (English to Japanese)
//   137     1     format flags: 0x40 current format; no other bit
//   138     2     block count of the file
//   140     2     first block of the directory
//   142     2     number of directory blocks
//   144     2     first block of the data-page area
//   146     2     directory records in use
//   148     2     common/technical: first block of the resident area
//                 (65535 none); user: first free page (65535 none)
//   150     2     common/technical: resident blocks; user: pages allocated
//   152     2     first block of the phrase index (0 none)
//   154     2     blocks of the phrase index
//   216     2     first block of the definition table
//   218     2     blocks of the definition table (48)
//   224     2     lexical-rule version, signed; negative = none
//   255     1     0 common or technical, non-zero user
//
// Directory: 12-byte records {10-byte key prefix, i16 page}; the record
// after the last in use starts with 0xFF (sentinel).
//
// Data page (2,048 bytes = 8 blocks at data start + 8 * page):
//   0       420   35 slots of 12 bytes
//   420     1628  entry-text area
// A page whose slot 1 holds text offset -1 with code 0 continues its slot-0
// entry into the page of the next directory record; the entry's text area
// is then bytes 420-2047 of this page followed by bytes 12-2047 of the next.
//
// Slot (12 bytes):
//   0       2     i16 text offset (-1 empty); resident/patch record: length
//   2       1     part-of-speech code
//   3       1     offset of the second field from the entry start, 0 none
//   4       1     offset of the target text from the entry start, 0 none
//   5       1     low 8 bits of the binary-part offset
//   6       2     bits 0-1 high bits of the binary offset, 2-5 level,
//                 6-7 digit mark, 8-9 star, 10-12 gender, 13-15 number
//   8       4     attribute bits; bit 31: entry carries a property block
//
// Old format (flag 0x40 clear): bits 0-1 of a page slot's word at byte 6
// meant something else; the conversion (dic_oldconv_page, page by page in
// directory order, a continuation page skipped) clears them and then sets
// the flag.
//
// Resident/patch entry record: slot, bytes 12-13 (hi, lo) giving the
// reference number (2048 - hi) * 256 - lo, then the fields.
//
// Binary part: up to six big-endian u16 directory words (bit 15 = last,
// bits 0-14 = section offset from the part's start, 0 absent); a section is
// a big-endian u16 length counting itself, then its data.
//
// Property block: 3-byte items ended by a byte whose low 7 bits are 0, a
// big-endian u16 k, and the property text k + 2 bytes after the block start.
//
// Definition table (12,288 bytes at block 216's field):
//   0       512   i16 name offset of each part-of-speech code 0-255
//   1480    238   12-byte attribute rows {i16 name, u16 base, u32 mask,
//                 u8 shift, u8 width, 2 unused}; name <= 0 ends the rows
//   1718    4612  i16 value-name offsets; value v of base B at B + v;
//                 each list ends with an entry below 1
//   6330    5958  string area of NUL-terminated names
//
// Resident area header (first block of the area; u16 block numbers
// relative to the area, u32 tables little-endian):
//   8 filter first block, 10 filter blocks, 12 phrase-node area block,
//   16 root-node table block, 18 root count, 20 root-string block,
//   24 root-string offset table block.
// Phrase node: u8 word length L, u8 flags (0x80 child link, 0x40 sibling
// link, 0-5 entry count), word + NUL, BE u16 child and sibling offsets
// counted from the node, then the entries as resident records.
//
// Phrase index (optional; any kind of dictionary; little-endian).  Unlike
// every other area it is stored plain, not scrambled, so that the reader
// maps it read-only and asks it where it lies in the file (no copy).  It
// starts on a block, so every u32 is aligned.
//   0       4     magic "EJP5"
//   4       4     slot count M, a power of two, 16 or more
//   8       4     values stored N, below M
//   12      4     0 (reserved)
//   16      8     check value: dic_phx_check over the whole area (all its
//                 blocks), these 8 bytes counted as 0
//   24      4*M   open-addressing table of u32 values, 0 empty; a value
//                 is found from slot dic_phx_slot(v, M) on, one slot at a
//                 time (wrapping) up to the first empty slot, at most M
//   T = 24 + 4*M, the second-word table:
//   T       4     slot count MY, a power of two, 16 or more
//   T+4     4     entries NY, below MY
//   T+8     4     text bytes S, a multiple of 4
//   T+12    4     0 (reserved)
//   T+16    8*MY  open-addressing table of {u32 value of a last word (0
//                 empty), u32 text offset}, searched as the first table
//   T+16+8*MY S   texts: the last word, NUL, its highest second word, NUL
// Every headword stores the value of each of its word sequences taken from
// the last word backwards ("new york city": "city", "city york", "city york
// new"; "dog": "dog").  Words are the bytes between single blanks, as the
// look-up splits them; the value of a sequence is dic_phx_step applied word
// by word from DPHX_SEED, 0 stored as 1.  A value absent from the table
// proves that no headword of the dictionary ends with that sequence; a
// value present proves nothing (two sequences may share one).
// The second-word table gives, for each last word of a headword of two
// words or more, the highest word before it (in dic_wordcmp order) among
// those below the run-out word 0x7F, where it has one: a key of that last
// word whose second word sorts below it stops at a longer headword.
//
// The index only spares look-ups that would find nothing, so a wrong
// answer of a damaged one would drop readings silently.  The open
// therefore takes the check value over the area (one pass over it), then
// checks the structure: the mark, that both tables and the texts lie
// within the declared blocks, and the counts against the slots.  An area
// that fails either is dropped, with a line in the failure log: the file
// is read as one without an index, which gives the same analysis (the
// judgement is dic_phx_judge's, which the image check of a user dictionary
// shares: it refuses an area the open would drop).  Blocks declared
// outside the file are damage of the info block and refuse the open (213;
// dic_inf_phx_fault).  Every read of a walk stays within what was checked (a probe
// visits at most M slots; a text offset at or past S, or a text without
// its NUL before S, answers "no second word"), so even an area whose check
// value was forged gives at worst a wrong answer, never a read past it.
//
// An index of an earlier build ("EJP4" stored plain without a check value;
// "EJP3", "EJP2" or "EJPX" stored scrambled) is not used: the file is read
// as one without an index, as above, but without a line in the log.  A
// user-dictionary edit drops the index (the fields at 152 become 0), as
// its pages no longer match it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "env/byteorder.h"

// Blocks, pages and slots.
constexpr int DIC_BLOCK = 256;
constexpr int DIC_PAGE = 2048;
constexpr int DIC_PAGE_BLOCKS = 8;
constexpr int DIC_NSLOT = 35;
constexpr int DIC_SLOT = 12;
constexpr int DIC_TEXT_OFF = DIC_NSLOT * DIC_SLOT;          // 420
constexpr int DIC_TEXT_LEN = DIC_PAGE - DIC_TEXT_OFF;       // 1628
constexpr int DIC_CONT_SKIP = 12;                           // slot 0 of a continuation page
constexpr int DIC_CONT_TEXT_LEN = DIC_TEXT_LEN + DIC_PAGE - DIC_CONT_SKIP;  // 3664
static_assert(DIC_TEXT_OFF == 420 && DIC_TEXT_LEN == 1628 && DIC_CONT_TEXT_LEN == 3664);

// Info block fields.
constexpr int DINF_TABLE = 0;        // 128-byte scramble table
constexpr int DINF_TABLE_LEN = 128;
constexpr int DINF_TBLUPG = 129;
constexpr int DINF_DIRECTION = 136;
constexpr int DINF_FLAGS = 137;
constexpr uint8_t DINF_FLAG_CURRENT = 0x40;
constexpr int DINF_NBLOCKS = 138;
constexpr int DINF_DIR_BLOCK = 140;
constexpr int DINF_DIR_NBLOCKS = 142;
constexpr int DINF_DATA_BLOCK = 144;
constexpr int DINF_NRECS = 146;
constexpr int DINF_RES_BLOCK = 148;   // user: first free page
constexpr int DINF_RES_NBLOCKS = 150; // user: pages allocated
constexpr int DINF_PHX_BLOCK = 152;
constexpr int DINF_PHX_NBLOCKS = 154;
constexpr int DINF_TBL_BLOCK = 216;
constexpr int DINF_TBL_NBLOCKS = 218;
constexpr int DINF_LEXVER = 224;
constexpr int DINF_USER = 255;
constexpr uint16_t DINF_NONE = 65535;

// Directory records.
constexpr int DDIR_REC = 12;
constexpr int DDIR_PREFIX = 10;
constexpr int DDIR_PAGE = 10;
constexpr uint8_t DDIR_SENTINEL = 0xFF;
// Highest page number a dref can carry (bits 0-12 hold page + 1) and the
// most directory records a cache tag can name (13 bits).
constexpr int DDIR_MAXPAGE = 8190;
constexpr int DDIR_MAXRECS = 8191;

// Slot fields.
constexpr int DSLOT_TEXT = 0;
constexpr int DSLOT_POS = 2;
constexpr int DSLOT_SECOND = 3;
constexpr int DSLOT_TARGET = 4;
constexpr int DSLOT_BINLO = 5;
constexpr int DSLOT_WORD = 6;
constexpr int DSLOT_ATTR = 8;
constexpr uint32_t DSLOT_ATTR_PROP = 0x80000000u;
constexpr uint8_t DSLOT_POS_EMPTY = 0xFF;
constexpr int DREC_REFBYTES = 12;    // resident record: hi, lo
constexpr int DREC_FIELDS = 14;      // resident record: first field byte
constexpr int DBIN_MAXOFF = 1023;    // 10-bit binary-part offset

// Binary part.
constexpr int DBIN_MAXSEC = 6;
constexpr uint16_t DBIN_LAST = 0x8000;

// Definition table.
constexpr int DTBL_SIZE = 12288;
constexpr int DTBL_BLOCKS = 48;
constexpr int DTBL_POSNAMES = 0;
constexpr int DTBL_ROWS = 1480;
constexpr int DTBL_ROW = 12;
constexpr int DTBL_VALUES = 1718;
constexpr int DTBL_STRINGS = 6330;
constexpr int DTBL_NROWS = (DTBL_VALUES - DTBL_ROWS) / DTBL_ROW;      // 19
constexpr int DTBL_NVALUES = (DTBL_STRINGS - DTBL_VALUES) / 2;        // 2306
constexpr int DTBL_STRLEN = DTBL_SIZE - DTBL_STRINGS;                  // 5958
static_assert(DTBL_SIZE == DTBL_BLOCKS * DIC_BLOCK);
static_assert(DTBL_NROWS == 19 && DTBL_NVALUES == 2306);

// The areas the info block declares, judged against a file of `size`
// bytes as the open reads them (dicfile.cpp asks each at its step): nullptr
// when the open can read the area, else what is wrong, the open's reason
// for refusing the file as damaged (error 213).  The image check of a user
// dictionary (maint/dfile_image.cpp) asks dic_inf_fault, all of them in
// the open's order, so that a file it passes is one the open reads.
//   directory: from a block after the info block, at least one block, within
//     the file; its records in use and the sentinel within its blocks, at
//     most DDIR_MAXRECS; a data area after the info block when a record is
//     in use;
inline const char *dic_inf_dir_fault(const uint8_t *inf, int64_t size)
{
    int64_t blk = rd_le16(inf + DINF_DIR_BLOCK), n = rd_le16(inf + DINF_DIR_NBLOCKS), recs = rd_le16(inf + DINF_NRECS);
    if (blk < 1 || n < 1 || (blk + n) * DIC_BLOCK > size)
        return "directory outside the file";
    if (recs > DDIR_MAXRECS || recs + 1 > n * DIC_BLOCK / DDIR_REC)
        return "too many directory records";
    if (recs > 0 && rd_le16(inf + DINF_DATA_BLOCK) < 1)
        return "no data area";
    return nullptr;
}
//   definition table: declared of DTBL_BLOCKS blocks or more, from a block
//     after the info block, its DTBL_BLOCKS blocks within the file;
inline const char *dic_inf_tbl_fault(const uint8_t *inf, int64_t size)
{
    int64_t blk = rd_le16(inf + DINF_TBL_BLOCK);
    if (blk < 1 || rd_le16(inf + DINF_TBL_NBLOCKS) < DTBL_BLOCKS || (blk + DTBL_BLOCKS) * DIC_BLOCK > size)
        return "definition table outside the file";
    return nullptr;
}
//   resident area (a common or technical dictionary that declares one):
//     from a block after the info block, at least one block, within the file;
inline const char *dic_inf_res_fault(const uint8_t *inf, int64_t size)
{
    int64_t blk = rd_le16(inf + DINF_RES_BLOCK), n = rd_le16(inf + DINF_RES_NBLOCKS);
    if (inf[DINF_USER] != 0 || blk == DINF_NONE)
        return nullptr;
    if (blk < 1 || n < 1 || (blk + n) * DIC_BLOCK > size)
        return "resident area outside the file";
    return nullptr;
}
//   phrase index (first block 0: none): at least one block, within the
//     file.  What the area holds is judged by the open itself: a damaged
//     one is left out, not refused.
inline const char *dic_inf_phx_fault(const uint8_t *inf, int64_t size)
{
    int64_t blk = rd_le16(inf + DINF_PHX_BLOCK), n = rd_le16(inf + DINF_PHX_NBLOCKS);
    if (blk == 0)
        return nullptr;
    if (n < 1 || (blk + n) * DIC_BLOCK > size)
        return "phrase index outside the file";
    return nullptr;
}
inline const char *dic_inf_fault(const uint8_t *inf, int64_t size)
{
    for (const char *(*f)(const uint8_t *, int64_t) : {dic_inf_dir_fault, dic_inf_tbl_fault, dic_inf_res_fault, dic_inf_phx_fault})
        if (const char *why = f(inf, size))
            return why;
    return nullptr;
}

// A plain page whose slot-0 entry goes on in the page of the next
// directory record (slot 1: text offset -1 with code 0).
inline bool dic_page_continues(const uint8_t *pg)
{
    return rd_les16(pg + DSLOT_TEXT) >= 0 && rd_les16(pg + DIC_SLOT + DSLOT_TEXT) < 0 &&
           pg[DIC_SLOT + DSLOT_POS] == 0;
}

// Converts a plain page of an old-format file: bits 0-1 of the word at
// byte 6 of every slot in use (up to the first with a negative text
// offset) cleared.  Whether anything changed.
inline bool dic_oldconv_page(uint8_t *pg)
{
    bool changed = false;
    for (int s = 0; s < DIC_NSLOT && rd_les16(pg + s * DIC_SLOT + DSLOT_TEXT) >= 0; ++s) {
        uint8_t *w = pg + s * DIC_SLOT + DSLOT_WORD;
        if (w[0] & 3) {
            w[0] = static_cast<uint8_t>(w[0] & ~3u);
            changed = true;
        }
    }
    return changed;
}

// Resident area header and phrase nodes.
constexpr int DRES_FILTER_BLOCK = 8;
constexpr int DRES_FILTER_NBLOCKS = 10;
constexpr int DRES_NODE_BLOCK = 12;
constexpr int DRES_ROOT_BLOCK = 16;
constexpr int DRES_NROOTS = 18;
constexpr int DRES_STR_BLOCK = 20;
constexpr int DRES_STROFF_BLOCK = 24;
constexpr uint8_t DNODE_CHILD = 0x80;
constexpr uint8_t DNODE_SIBLING = 0x40;
constexpr uint8_t DNODE_COUNT = 0x3F;
constexpr int DFILT_GROUP_MAX = 10;
constexpr uint8_t DFILT_END = 0xFF;

// Phrase index.
constexpr uint8_t DPHX_MAGIC[4] = {'E', 'J', 'P', '5'};   // stored plain, with a check value
constexpr uint8_t DPHX_MAGIC1[4] = {'E', 'J', 'P', 'X'};  // scrambled: multi-word sequences alone
constexpr uint8_t DPHX_MAGIC2[4] = {'E', 'J', 'P', '2'};  // scrambled: no second-word table
constexpr uint8_t DPHX_MAGIC3[4] = {'E', 'J', 'P', '3'};  // scrambled, with check values
constexpr uint8_t DPHX_MAGIC4[4] = {'E', 'J', 'P', '4'};  // stored plain, no check value
constexpr int DPHX_SLOTS = 4;
constexpr int DPHX_COUNT = 8;
constexpr int DPHX_CHECK = 16;      // u64
constexpr int DPHX_TABLE = 24;
constexpr int DPHX_Y_SLOTS = 0;     // second-word table fields from T
constexpr int DPHX_Y_COUNT = 4;
constexpr int DPHX_Y_TEXT = 8;
constexpr int DPHX_Y_TABLE = 16;
static_assert(DPHX_TABLE % 8 == 0 && DPHX_Y_TABLE % 8 == 0 && DIC_BLOCK % 32 == 0);
static_assert(DPHX_CHECK % 8 == 0 && DPHX_CHECK + 8 <= DPHX_TABLE && DPHX_TABLE <= 32);
constexpr char DPHX_RUNOUT = 0x7F;  // a headword's run-out word (dic_headcmp)
constexpr uint32_t DPHX_MINSLOTS = 16;
constexpr uint32_t DPHX_SEED = 2166136261u;

// The value of a word sequence extended by one word (FNV-1a over its bytes,
// then its length, so that word boundaries count).
inline uint32_t dic_phx_step(uint32_t h, std::string_view w)
{
    for (char c : w)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    h = (h ^ static_cast<uint32_t>(w.size() + 0x100)) * 16777619u;
    return h;
}
// The value stored for a sequence value (0 marks an empty slot).
inline uint32_t dic_phx_value(uint32_t h) { return h ? h : 1; }
// First slot to try for value v in a table of m slots (a power of two).
inline uint32_t dic_phx_slot(uint32_t v, uint32_t m) { return (v * 0x9E3779B1u >> 7) & (m - 1); }
// True when the table of m slots at p holds value v.
inline bool dic_phx_has(const uint8_t *p, uint32_t m, uint32_t v)
{
    for (uint32_t s = dic_phx_slot(v, m), k = 0; k < m; ++k, s = (s + 1) & (m - 1)) {
        uint32_t x = rd_le32(p + 4u * s);
        if (x == v)
            return true;
        if (x == 0)
            return false;
    }
    return false;
}

// The check value of a phrase index area of n bytes at p (n a multiple of
// 32; the 8 bytes at DPHX_CHECK count as 0): four lanes of 64-bit
// multiply-rotate rounds over the little-endian words, merged and mixed
// with the length, so that a pass runs at memory speed.
namespace dphx_detail {
constexpr uint64_t K1 = 0x9E3779B185EBCA87ull, K2 = 0xC2B2AE3D27D4EB4Full, K3 = 0x165667B19E3779F9ull;
inline uint64_t le64(const uint8_t *p)
{
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}
inline uint64_t rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }
inline uint64_t mix(uint64_t acc, uint64_t w) { return rotl(acc + w * K2, 31) * K1; }
struct lanes {
    uint64_t a = K1 + K2, b = K2, c = 0, d = 0 - K1;
    void stripe(const uint8_t *p)
    {
        a = mix(a, le64(p));
        b = mix(b, le64(p + 8));
        c = mix(c, le64(p + 16));
        d = mix(d, le64(p + 24));
    }
};
} // namespace dphx_detail
inline uint64_t dic_phx_check(const uint8_t *p, size_t n)
{
    using namespace dphx_detail;
    lanes l;
    if (n >= 32) {
        uint8_t first[32];
        std::memcpy(first, p, sizeof first);
        std::memset(first + DPHX_CHECK, 0, 8);
        l.stripe(first);
    }
    for (size_t i = 32; i + 32 <= n; i += 32)
        l.stripe(p + i);
    uint64_t h = rotl(l.a, 1) + rotl(l.b, 7) + rotl(l.c, 12) + rotl(l.d, 18);
    const uint64_t all[4] = {l.a, l.b, l.c, l.d};
    for (uint64_t x : all)
        h = (h ^ mix(0, x)) * K1 + K3;
    h ^= static_cast<uint64_t>(n);
    h = (h ^ h >> 33) * K2;
    h = (h ^ h >> 29) * K3;
    return h ^ h >> 32;
}
// The check value an area of n bytes at p carries, and its writing.
inline uint64_t dic_phx_stored(const uint8_t *p) { return dphx_detail::le64(p + DPHX_CHECK); }
inline void dic_phx_seal(uint8_t *p, size_t n)
{
    uint64_t c = dic_phx_check(p, n);
    wr_le32(p + DPHX_CHECK, static_cast<uint32_t>(c));
    wr_le32(p + DPHX_CHECK + 4, static_cast<uint32_t>(c >> 32));
}

// Reference numbers of resident and patch records.
constexpr uint32_t DREF_RESMAX = (1u << 19) - 1;            // hi 0, lo 1
constexpr uint32_t DREF_RESMIN = (2048u - 255u) * 256u - 255u;

// Entry references (dref).
constexpr uint32_t DREF_POSMASK = 0x7FFFF;
constexpr int DREF_KINDSHIFT = 19;
constexpr int DREF_NUMSHIFT = 21;

// A page or directory record packed under the number it belongs to: the
// position of a page entry (bits 0-18 of its dref: page + 1 low, slot + 1
// high) and a page-cache tag (directory record low, list index high).
constexpr int DREF_LOWBITS = 13;
constexpr uint32_t DREF_LOWMASK = (1u << DREF_LOWBITS) - 1;
static_assert(DDIR_MAXPAGE + 1 == DDIR_MAXRECS && DDIR_MAXRECS == static_cast<int>(DREF_LOWMASK));
inline uint32_t dic_ref_pack(uint32_t high, uint32_t low) { return high << DREF_LOWBITS | low; }
// The high part of a packed value; its low part into *low unless null.
inline uint32_t dic_ref_unpack(uint32_t v, uint32_t *low)
{
    if (low)
        *low = v & DREF_LOWMASK;
    return v >> DREF_LOWBITS;
}

// Text limits of the format and of look-up records.
constexpr int DIC_WORDMAX = 39;      // a word of a key or of the filter
constexpr int DIC_HEADMAX = 131;     // headword bytes without NUL
constexpr int DIC_CODEMAX = 4;       // second field and part-of-speech name
constexpr int DIC_TARGETMAX = 599;   // target text without NUL

// The fixed key of bytes 0-127 of every info block.
constexpr uint8_t DIC_KEY[16] = {0x5a, 0x13, 0xc7, 0x2e, 0x91, 0x6b, 0xf0, 0x38,
                                 0xa4, 0x0d, 0x7e, 0xd2, 0x45, 0xb9, 0x1c, 0x83};

// Scrambling: sign -1 stores (subtracts), +1 reads (adds).
inline void dic_key_apply(uint8_t *buf, int len, int sign)
{
    for (int i = 0; i < len; ++i)
        buf[i] = static_cast<uint8_t>(buf[i] + sign * DIC_KEY[i % 16]);
}
// Byte i changes by the table's byte i % 128 (times the sign, modulo 256);
// the work goes a table's length at a time so that it vectorises.
inline void dic_tbl_apply(uint8_t *buf, size_t len, const uint8_t *table, int sign)
{
    uint8_t t[DINF_TABLE_LEN];
    for (int j = 0; j < DINF_TABLE_LEN; ++j)
        t[j] = static_cast<uint8_t>(sign * table[j]);
    size_t i = 0;
    for (; i + DINF_TABLE_LEN <= len; i += DINF_TABLE_LEN)
        for (int j = 0; j < DINF_TABLE_LEN; ++j)
            buf[i + j] = static_cast<uint8_t>(buf[i + j] + t[j]);
    for (size_t j = 0; j < DINF_TABLE_LEN && i + j < len; ++j)
        buf[i + j] = static_cast<uint8_t>(buf[i + j] + t[j]);
}

// What the open makes of a phrase index area of `size` bytes at p (as
// stored, a multiple of 32 bytes; `table` the file's scramble table): its
// check value and structure as described above.  The shapes of a whole
// area go to *shape.
enum {
    DPHX_AREA_OK = 0,     // used
    DPHX_AREA_EARLIER,    // an earlier build's: not used, not logged
    DPHX_AREA_NOMARK,     // damaged: no mark
    DPHX_AREA_CHECK,      // damaged: check value differs
    DPHX_AREA_TABLE,      // damaged: the table does not fit
    DPHX_AREA_SECOND,     // damaged: the second-word table does not fit
};
struct dic_phx_shape {
    uint32_t slots;                // the table's slots, at DPHX_TABLE
    size_t second;                 // offset of the second-word table's entries
    uint32_t second_slots;
    size_t text;                   // offset of its texts, text_len bytes
    uint32_t text_len;
};
inline int dic_phx_judge(const uint8_t *p, size_t size, const uint8_t *table, dic_phx_shape *shape)
{
    if (size < static_cast<size_t>(DPHX_TABLE))
        return DPHX_AREA_NOMARK;
    if (std::memcmp(p, DPHX_MAGIC, sizeof DPHX_MAGIC) != 0) {
        if (std::memcmp(p, DPHX_MAGIC4, sizeof DPHX_MAGIC4) == 0)
            return DPHX_AREA_EARLIER;
        // An earlier build's index is scrambled; the area starts on a
        // block, so its table index starts at 0.
        uint8_t mark[sizeof DPHX_MAGIC];
        std::memcpy(mark, p, sizeof mark);
        dic_tbl_apply(mark, sizeof mark, table, +1);
        for (const uint8_t *old : {DPHX_MAGIC1, DPHX_MAGIC2, DPHX_MAGIC3})
            if (std::memcmp(mark, old, sizeof mark) == 0)
                return DPHX_AREA_EARLIER;
        return DPHX_AREA_NOMARK;
    }
    if (dic_phx_check(p, size) != dic_phx_stored(p))
        return DPHX_AREA_CHECK;
    uint32_t m = rd_le32(p + DPHX_SLOTS), cnt = rd_le32(p + DPHX_COUNT);
    if (m < DPHX_MINSLOTS || (m & (m - 1)) != 0 || m > (size - DPHX_TABLE) / 4 || cnt >= m)
        return DPHX_AREA_TABLE;
    // The second-word table; its entries are checked as they are read.
    size_t t = DPHX_TABLE + 4 * static_cast<size_t>(m);
    if (t + DPHX_Y_TABLE > size)
        return DPHX_AREA_SECOND;
    const uint8_t *h = p + t;
    uint32_t my = rd_le32(h + DPHX_Y_SLOTS), ny = rd_le32(h + DPHX_Y_COUNT), len = rd_le32(h + DPHX_Y_TEXT);
    size_t room = size - t - DPHX_Y_TABLE;
    if (my < DPHX_MINSLOTS || (my & (my - 1)) != 0 || my > room / 8 || ny >= my || len % 4 != 0 ||
        len > room - 8 * static_cast<size_t>(my))
        return DPHX_AREA_SECOND;
    *shape = {m, t + DPHX_Y_TABLE, my, t + DPHX_Y_TABLE + 8 * static_cast<size_t>(my), len};
    return DPHX_AREA_OK;
}

// Resident reference number of the bytes (hi, lo); DREF_RESMAX + 1 for (0, 0).
inline uint32_t dic_resref_get(const uint8_t *p) { return (2048u - p[0]) * 256u - p[1]; }
// The (hi, lo) pair of reference number r, DREF_RESMIN <= r <= DREF_RESMAX.
inline void dic_resref_put(uint8_t *p, uint32_t r)
{
    uint32_t q = (r + 255) / 256;
    p[0] = static_cast<uint8_t>(2048u - q);
    p[1] = static_cast<uint8_t>(q * 256u - r);
}

// The word after the last blank of a headword.
inline std::string_view dic_lastword(std::string_view head)
{
    size_t b = head.rfind(' ');
    return b == std::string_view::npos ? head : head.substr(b + 1);
}

// Plain byte comparison of two words (as strcmp on unsigned bytes).
inline int dic_wordcmp(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Bounded comparison of a word with a 10-byte directory prefix (strncmp of
// 10 bytes, the prefix ending at its NUL or after 10 bytes).
inline int dic_prefixcmp(std::string_view word, const uint8_t *prefix)
{
    for (int i = 0; i < DDIR_PREFIX; ++i) {
        int a = i < static_cast<int>(word.size()) ? static_cast<uint8_t>(word[i]) : 0;
        int b = prefix[i];
        if (a != b)
            return a - b;
        if (a == 0)
            return 0;
    }
    return 0;
}

// Headword order: word by word from the last word backwards; a headword
// that has run out of words counts as the one-byte word 0x7F there.
inline int dic_headcmp(std::string_view a, std::string_view b)
{
    static constexpr std::string_view runout("\x7f", 1);
    size_t ea = a.size(), eb = b.size();
    bool adone = false, bdone = false;
    for (;;) {
        std::string_view wa = runout, wb = runout;
        if (!adone) {
            size_t s = a.rfind(' ', ea ? ea - 1 : 0);
            if (ea == 0 || s == std::string_view::npos) {
                wa = a.substr(0, ea);
                adone = true;
            } else {
                wa = a.substr(s + 1, ea - s - 1);
                ea = s;
            }
        }
        if (!bdone) {
            size_t s = b.rfind(' ', eb ? eb - 1 : 0);
            if (eb == 0 || s == std::string_view::npos) {
                wb = b.substr(0, eb);
                bdone = true;
            } else {
                wb = b.substr(s + 1, eb - s - 1);
                eb = s;
            }
        }
        int c = dic_wordcmp(wa, wb);
        if (c)
            return c;
        if (wa == runout && wb == runout)
            return 0;
        if (adone && bdone)
            return 0;
    }
}
