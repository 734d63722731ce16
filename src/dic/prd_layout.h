// Layouts of the two recency files: the priority dictionary
// (<user dictionary>.pri, pairs of a word and a part of speech) and the
// mask dictionary (ejmask.dic, triples of a headword, a part of speech and
// a further code).  Shared by the engine's table (rctbl.cpp) and by the
// builder and dumper of the data tool (prd_build.cpp); every field is read
// and written through the helpers below.
//
// A file is its records, most recent first, then a 4-byte trailer.
//
// Priority record:
//   OFFSET  SIZE  DESCRIPTION
//   0       2     0
//   2       2     n, total length of the two keys, big-endian
//   4       1     length of key 1
//   5       3     0
//   8       n     key 1 then key 2, no terminator
//
// Mask record:
//   OFFSET  SIZE  DESCRIPTION
//   0       2     n, total length of the three keys, big-endian
//   2       1     end of key 1 (its length)
//   3       1     end of key 2 (length of key 1 plus key 2)
//   4       n     key 1, key 2 and key 3, no terminators
//
// Trailer (both):
//   OFFSET  SIZE  DESCRIPTION
//   0       4     number of records, little-endian u32
// A reader takes the low 16 bits: when the first two bytes are both 0, the
// third and fourth as a big-endian number (a trailer written big-endian),
// else the first two as a little-endian number.  Records are read only
// before the trailer; a record that would reach into it, or whose key ends
// contradict its length, ends the records.
//
// Keys: priority key 1 at most 255 bytes and key 2 at most 7 once a part of
// speech beginning with "pp" or "ps" is written "v" and the rest (so that
// participles count as verbs); mask keys 2 and 3 at most 7 bytes each and
// keys 1 and 2 together at most 255.  Words (and mask key 3) are EUC-JP
// text without control bytes, parts of speech visible ASCII; a record whose
// keys are not ends the records too.  At most 1,000 records are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "env/byteorder.h"
#include "env/jcode.h"

constexpr int RC_PRI = 2;   // key count of the priority dictionary
constexpr int RC_MASK = 3;  // key count of the mask dictionary

constexpr size_t PRD_HDR = 8;        // priority record header
constexpr size_t MASK_HDR = 4;       // mask record header
constexpr size_t RC_TRAILER = 4;
constexpr int RC_MAXENT = 1000;      // entries kept after an addition
constexpr size_t RC_KEY1MAX = 255;   // priority key 1; mask keys 1 + 2
constexpr size_t RC_SHORTMAX = 7;    // priority key 2; mask keys 2 and 3
constexpr int RC_BUCKETS = 1009;

static_assert(RC_KEY1MAX + RC_SHORTMAX <= 0xFFFF, "key text length must fit its u16");
static_assert(RC_KEY1MAX <= 0xFF, "key ends must fit their bytes");

// Record header size for a key count.
inline size_t rc_hdr(int nkeys) { return nkeys == RC_PRI ? PRD_HDR : MASK_HDR; }

// Whether keys of these lengths fit the fields (priority: key 2 after the
// part-of-speech rewrite; l3 is 0).
inline bool rc_keysfit(int nkeys, size_t l1, size_t l2, size_t l3)
{
    if (nkeys == RC_PRI)
        return l1 <= RC_KEY1MAX && l2 <= RC_SHORTMAX && l3 == 0;
    return l2 <= RC_SHORTMAX && l3 <= RC_SHORTMAX && l1 + l2 <= RC_KEY1MAX;
}

// Whether a key is text as the engine writes it: well-formed EUC-JP (the
// multibyte characters of jc_eucmblen) without control bytes.  A byte
// changed or lost inside a key mostly leaves one that is not.
inline bool rc_keytext(const char *s, size_t n)
{
    for (size_t i = 0; i < n;) {
        auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return false;
            ++i;
            continue;
        }
        size_t m = c == 0x8F ? 3 : 2;
        char one[4] = {};
        if (m > n - i)
            return false;
        std::memcpy(one, s + i, m);
        if (jc_eucmblen(one) != static_cast<int>(m))
            return false;
        i += m;
    }
    return true;
}

// Whether a part-of-speech key has the form of a code: visible ASCII bytes
// only (every code of the definition tables and of the analysis is).
inline bool rc_poscode(const char *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (static_cast<uint8_t>(s[i]) < 0x21 || static_cast<uint8_t>(s[i]) > 0x7E)
            return false;
    return true;
}

// The priority part-of-speech rewrite: a code beginning with "pp" or "ps"
// becomes "v" followed by the rest.  Writes the result (not terminated) to
// `out` when it has at most `outsz` bytes; returns its length, or
// `outsz` + 1 when it does not fit (nothing written then).
inline size_t prd_normpos(const char *pos, size_t len, char *out, size_t outsz)
{
    bool rw = len >= 2 && pos[0] == 'p' && (pos[1] == 'p' || pos[1] == 's');
    size_t n = rw ? len - 1 : len;
    if (n > outsz)
        return outsz + 1;
    if (rw) {
        out[0] = 'v';
        std::memcpy(out + 1, pos + 2, len - 2);
    } else {
        std::memcpy(out, pos, len);
    }
    return n;
}

// One record as it lies in a file: the key text and the ends of keys 1 and
// 2 within it (for the priority dictionary end2 == n).
struct rc_recview {
    const uint8_t *text;
    size_t n;
    size_t end1, end2;
    size_t size;  // bytes of the whole record
};

// Decodes the record at `p`, of which `avail` bytes lie before the
// trailer.  True with *r filled; false when the record does not fit whole
// or its key ends contradict its length.
inline bool rc_decrec(int nkeys, const uint8_t *p, size_t avail, rc_recview *r)
{
    size_t hdr = rc_hdr(nkeys);
    if (avail < hdr)
        return false;
    if (nkeys == RC_PRI) {
        r->n = rd_be16(p + 2);
        r->end1 = p[4];
        r->end2 = r->n;
    } else {
        r->n = rd_be16(p);
        r->end1 = p[2];
        r->end2 = p[3];
    }
    if (r->end1 > r->end2 || r->end2 > r->n || r->n > avail - hdr)
        return false;
    r->text = p + hdr;
    r->size = hdr + r->n;
    return true;
}

// Size of a record holding n key bytes.
inline size_t rc_recsize(int nkeys, size_t n) { return rc_hdr(nkeys) + n; }

// Writes one record: key text of n bytes, key ends end1 and end2 (end2 ==
// n for the priority dictionary).  Returns the bytes written.
inline size_t rc_putrec(uint8_t *p, int nkeys, const char *text, size_t n, size_t end1, size_t end2)
{
    size_t hdr = rc_hdr(nkeys);
    if (nkeys == RC_PRI) {
        std::memset(p, 0, hdr);
        wr_be16(p + 2, static_cast<uint16_t>(n));
        p[4] = static_cast<uint8_t>(end1);
    } else {
        wr_be16(p, static_cast<uint16_t>(n));
        p[2] = static_cast<uint8_t>(end1);
        p[3] = static_cast<uint8_t>(end2);
    }
    std::memcpy(p + hdr, text, n);
    return hdr + n;
}

// The record count of a trailer, as a reader takes it.
inline int rc_trailer(const uint8_t *p)
{
    if (p[0] == 0 && p[1] == 0)
        return rd_be16(p + 2);
    return rd_le16(p);
}

inline void rc_puttrailer(uint8_t *p, uint32_t count) { wr_le32(p, count); }

// Bucket of a key pair: h = h * 3 + c over key 2, then h = h * 5 + c over
// key 1 (bytes unsigned, 32-bit wrap-around); (h * 2654435769 mod 2^32)
// modulo the bucket count.
inline unsigned rc_hash(const char *k1, size_t l1, const char *k2, size_t l2)
{
    uint32_t h = 0;
    for (size_t i = 0; i < l2; ++i)
        h = h * 3u + static_cast<unsigned char>(k2[i]);
    for (size_t i = 0; i < l1; ++i)
        h = h * 5u + static_cast<unsigned char>(k1[i]);
    return static_cast<unsigned>((h * 2654435769u) % static_cast<uint32_t>(RC_BUCKETS));
}
