// Layout of the no-learn list (nolearn.nld): the words never learnt, each
// active or removed, in a small hash file mapped as a 4 MB shared view.
// All integers are little-endian.
//
// Header, 2,236 bytes:
//   OFFSET  SIZE     DESCRIPTION
//   0       4        used: bytes in use, header included (2,236 fresh);
//                    written last in a fresh header
//   4       4        active words, at most 1,024 (recounted at open)
//   8       557 x 4  heads: per bucket the offset of its first entry, 0 none
//
// Entry, appended at `used`, never moved or removed:
//   OFFSET  SIZE  DESCRIPTION
//   0       4     next: offset of the next entry of the bucket, 0 end;
//                 always below the entry's own offset
//   4       4     flag: 1 active, 0 removed (set through its first byte)
//   8       rest  word (EUC-JP), NUL-terminated and NUL-padded; the entry
//                 is (the largest multiple of 4 not above len + 1) + 12 bytes
//
// An add writes the entry, then `used`, then the head, then the count, so
// a writer killed between two steps leaves no chain into free space.
// A pattern entry is an active word of more than 2 bytes written "<text>":
// it matches every word containing the text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "env/byteorder.h"

constexpr uint32_t NLD_HDRSIZE = 2236;
constexpr uint32_t NLD_MAXSIZE = 4194304;
constexpr uint32_t NLD_NBUCKET = 557;
constexpr uint32_t NLD_MAXACTIVE = 1024;
constexpr size_t NLD_MAXWORD = 255;
constexpr size_t NLD_OFF_USED = 0;
constexpr size_t NLD_OFF_ACTIVE = 4;
constexpr size_t NLD_OFF_HEADS = 8;
constexpr size_t NLD_ENT_NEXT = 0;
constexpr size_t NLD_ENT_FLAG = 4;
constexpr size_t NLD_ENT_WORD = 8;

static_assert(NLD_OFF_HEADS + 4 * NLD_NBUCKET == NLD_HDRSIZE, "header size");

inline constexpr uint32_t nld_entsize(size_t len) { return static_cast<uint32_t>((len + 1) / 4 * 4 + 12); }

inline uint32_t nld_hash(const char *w)
{
    uint32_t h = 0;
    for (; *w; ++w)
        h = h * 31 + static_cast<unsigned char>(*w);
    return h % NLD_NBUCKET;
}
