// Layout of a corpus database (NAME.cdb), its snapshot (NAME.sav, a byte
// copy of the first `used` bytes) and its undo journal (NAME.jnl).  Shared
// by the engine and the dump command; every field is read and written
// through env/byteorder.h.  All integers are little-endian.
//
// Header, 40,200 bytes:
//   OFFSET  SIZE       DESCRIPTION
//   0       4          used: bytes in use, header included (40,200 fresh);
//                      the next entry is appended here.  Written last in a
//                      fresh header, so 0 marks an interrupted creation
//   4       25         signature "Corpus Database for next" and its NUL
//   29      5          reserved, zero
//   34      258        database name, NUL-terminated, zero-filled
//   292     4          serial: advanced for every new entry and every cnt
//                      change in the buckets 9,473 to 9,972; wraps to 0
//   296     4          entries
//   300     4          sentences learnt (saturates)
//   304     4          buckets whose chain is not empty
//   308     9,973 x 4  heads: per bucket the offset of its first entry, 0 none
//
// Entry, appended at `used`, never moved or removed:
//   OFFSET  SIZE    DESCRIPTION
//   0       4       size: 16 + the padded key length
//   4       4       next: offset of the next entry of the bucket (0 end);
//                   always below the entry's own offset
//   8       4       cnt (i32, saturates)
//   12      4       wcnt (IEEE single)
//   16      padded  key, NUL-terminated and NUL-padded to
//                   (the largest multiple of 4 not above len + 1) + 4
//
// A file is sound when: size >= 40,200, the signature matches,
// 40,200 <= used <= min(67,108,864, size), and every head is 0 or in
// [40,200, used).  A chain walk checks each entry it meets: offset >=
// 40,200, offset + size <= used, size = 16 + the padded length of a key
// whose NUL lies inside, next < offset.
//
// Snapshot (NAME.sav): the database's first `used` bytes as of the last
// commit, except for the header's reserved bytes (always zero in the .cdb),
// which carry the snapshot's checksum:
//   OFFSET  SIZE    DESCRIPTION
//   29      1       1: a checksum follows (0: written without one; such a
//                   snapshot is checked entry by entry instead)
//   30      4       cdb_savsum of the first `used` bytes, these five taken
//                   as zero
//
// Journal (NAME.jnl), written before a commit changes anything:
//   OFFSET      SIZE    DESCRIPTION
//   0           8       magic "CDBJNL1\0"
//   8           4       the old used
//   12          4       n: entries changed
//   16          40,200  the old header
//   40,216      n x 12  per changed entry: offset, old cnt, old wcnt
//   end - 4     4       checksum: FNV-1a (32 bits) of every byte before it
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "env/byteorder.h"

constexpr uint32_t CDB_HDRSIZE = 40200;
constexpr uint32_t CDB_MAXSIZE = 67108864;  // the view, and the largest database
constexpr uint32_t CDB_NBUCKET = 9973;
constexpr uint32_t CDB_KATLO = 9473;        // first bucket of the katakana range
constexpr uint32_t CDB_KATHI = 9972;
constexpr uint32_t CDB_KATMOD = 500;

constexpr size_t CDB_OFF_USED = 0;
constexpr size_t CDB_OFF_SIG = 4;
constexpr size_t CDB_SIGLEN = 25;
constexpr size_t CDB_OFF_RESERVED = 29;
constexpr size_t CDB_RESLEN = 5;
constexpr size_t CDB_OFF_SAVMARK = 29;   // snapshot only
constexpr size_t CDB_OFF_SAVSUM = 30;    // snapshot only
constexpr uint8_t CDB_SAVMARK_SUM = 1;
constexpr size_t CDB_OFF_NAME = 34;
constexpr size_t CDB_NAMELEN = 258;
constexpr size_t CDB_OFF_SERIAL = 292;
constexpr size_t CDB_OFF_ENTRIES = 296;
constexpr size_t CDB_OFF_SENTENCES = 300;
constexpr size_t CDB_OFF_BUCKETS = 304;
constexpr size_t CDB_OFF_HEADS = 308;
constexpr const char CDB_SIGNATURE[CDB_SIGLEN + 1] = "Corpus Database for next";

constexpr size_t CDB_ENT_SIZE = 0;
constexpr size_t CDB_ENT_NEXT = 4;
constexpr size_t CDB_ENT_CNT = 8;
constexpr size_t CDB_ENT_WCNT = 12;
constexpr size_t CDB_ENT_KEY = 16;

constexpr char CDB_JNL_MAGIC[8] = {'C', 'D', 'B', 'J', 'N', 'L', '1', 0};
constexpr size_t CDB_JNL_USED = 8;
constexpr size_t CDB_JNL_COUNT = 12;
constexpr size_t CDB_JNL_HDR = 16;
constexpr size_t CDB_JNL_RECS = CDB_JNL_HDR + CDB_HDRSIZE;
constexpr size_t CDB_JNL_RECSIZE = 12;

static_assert(CDB_OFF_HEADS + 4 * CDB_NBUCKET == CDB_HDRSIZE, "header size");
static_assert(CDB_OFF_NAME + CDB_NAMELEN == CDB_OFF_SERIAL, "name field");
static_assert(CDB_OFF_SIG + CDB_SIGLEN + 5 == CDB_OFF_NAME, "reserved bytes");
static_assert(CDB_OFF_RESERVED + CDB_RESLEN == CDB_OFF_NAME && CDB_OFF_SAVSUM + 4 == CDB_OFF_NAME, "snapshot mark");
static_assert(CDB_KATLO + CDB_KATMOD - 1 == CDB_KATHI && CDB_KATHI + 1 == CDB_NBUCKET, "katakana range");

// The padded key length of a key of `len` bytes.
inline constexpr uint32_t cdb_padlen(size_t len) { return static_cast<uint32_t>((len + 1) / 4 * 4 + 4); }
inline constexpr uint32_t cdb_entsize(size_t len) { return 16 + cdb_padlen(len); }
static_assert(cdb_padlen(3) == 8 && cdb_padlen(4) == 8 && cdb_padlen(7) == 12, "padding");

inline uint32_t cdb_rdhead(const uint8_t *hdr, uint32_t b) { return rd_le32(hdr + CDB_OFF_HEADS + 4 * b); }
inline void cdb_wrhead(uint8_t *hdr, uint32_t b, uint32_t v) { wr_le32(hdr + CDB_OFF_HEADS + 4 * b, v); }
inline float cdb_rdf32(const uint8_t *p) { return std::bit_cast<float>(rd_le32(p)); }
inline void cdb_wrf32(uint8_t *p, float v) { wr_le32(p, std::bit_cast<uint32_t>(v)); }

// The plain key hash: h = h * 37 + byte over the key, 32-bit wrap-around.
inline uint32_t cdb_rawhash(const char *key, size_t len)
{
    uint32_t h = 0;
    for (size_t i = 0; i < len; ++i)
        h = h * 37 + static_cast<unsigned char>(key[i]);
    return h;
}

// 32-bit FNV-1a, the journal's checksum.
inline uint32_t cdb_fnv32(const uint8_t *p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// The snapshot's checksum, in steps: cdb_sumhdr over the 40,200 header
// bytes (its reserved bytes taken as zero), cdb_sumstep over the bytes
// after it in order (every piece but the last a multiple of 8 bytes long),
// cdb_sumfold for the result.  64-bit FNV-1a over little-endian 8-byte
// words (single bytes at the end), folded to 32 bits.
inline uint64_t cdb_sumstep(uint64_t h, const uint8_t *p, size_t n)
{
    constexpr uint64_t prime = 1099511628211u;
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        h = (h ^ (rd_le32(p + i) | uint64_t{rd_le32(p + i + 4)} << 32)) * prime;
    for (; i < n; ++i)
        h = (h ^ p[i]) * prime;
    return h;
}

inline uint64_t cdb_sumhdr(const uint8_t *hdr)
{
    uint8_t res[8];
    std::memcpy(res, hdr + 24, 8);
    std::memset(res + (CDB_OFF_RESERVED - 24), 0, 3);
    uint8_t res2[8];
    std::memcpy(res2, hdr + 32, 8);
    std::memset(res2, 0, CDB_OFF_NAME - 32);
    uint64_t h = cdb_sumstep(14695981039346656037u, hdr, 24);
    h = cdb_sumstep(h, res, 8);
    h = cdb_sumstep(h, res2, 8);
    return cdb_sumstep(h, hdr + 40, CDB_HDRSIZE - 40);
}

inline uint32_t cdb_sumfold(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

// The checksum of a snapshot of `used` bytes (at least the header) at `p`.
inline uint32_t cdb_savsum(const uint8_t *p, uint32_t used)
{
    return cdb_sumfold(cdb_sumstep(cdb_sumhdr(p), p + CDB_HDRSIZE, used - CDB_HDRSIZE));
}

// Marks the snapshot of `used` bytes at `p` with its checksum.
inline void cdb_savstamp(uint8_t *p, uint32_t used)
{
    uint32_t sum = cdb_savsum(p, used);
    p[CDB_OFF_SAVMARK] = CDB_SAVMARK_SUM;
    wr_le32(p + CDB_OFF_SAVSUM, sum);
}

// The header checks of a file of `filesize` bytes whose first 40,200 bytes
// (as many as it has) are at `hdr`: true when sound; else false with the
// offset of the failing field in *badoff (0 for a file that is too short).
inline bool cdb_hdrok(const uint8_t *hdr, uint64_t filesize, uint32_t *badoff)
{
    *badoff = 0;
    if (filesize < CDB_HDRSIZE)
        return false;
    if (std::memcmp(hdr + CDB_OFF_SIG, CDB_SIGNATURE, CDB_SIGLEN) != 0) {
        *badoff = CDB_OFF_SIG;
        return false;
    }
    uint32_t used = rd_le32(hdr + CDB_OFF_USED);
    uint64_t lim = filesize < CDB_MAXSIZE ? filesize : CDB_MAXSIZE;
    if (used < CDB_HDRSIZE || used > lim) {
        *badoff = CDB_OFF_USED;
        return false;
    }
    for (uint32_t b = 0; b < CDB_NBUCKET; ++b) {
        uint32_t h = cdb_rdhead(hdr, b);
        if (h != 0 && (h < CDB_HDRSIZE || h >= used)) {
            *badoff = static_cast<uint32_t>(CDB_OFF_HEADS + 4 * b);
            return false;
        }
    }
    return true;
}

// Checks the entry at `off` of a database of `used` bytes at `base`: true
// when sound (its key length in *keylen); false otherwise.
inline bool cdb_entok(const uint8_t *base, uint32_t used, uint32_t off, size_t *keylen)
{
    if (off < CDB_HDRSIZE || off > used || used - off < cdb_entsize(0))
        return false;
    uint32_t size = rd_le32(base + off + CDB_ENT_SIZE);
    if (size < cdb_entsize(0) || size > used - off)
        return false;
    size_t room = size - CDB_ENT_KEY;
    const void *nul = std::memchr(base + off + CDB_ENT_KEY, 0, room);
    if (!nul)
        return false;
    size_t len = static_cast<const uint8_t *>(nul) - (base + off + CDB_ENT_KEY);
    if (cdb_entsize(len) != size)
        return false;
    if (rd_le32(base + off + CDB_ENT_NEXT) >= off)
        return false;
    *keylen = len;
    return true;
}
