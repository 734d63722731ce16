// The hash of the in-memory tables: the memos, the name-search indexes,
// the kept tables of the ordering pass and the property store, the host's
// JSON memo.  No file stores it (a file's hash is part of its layout and
// lives in that layout's header), so it may change with the code.  The
// property store's symbol hash (pchash) is its own, fixed with the store;
// small tables keyed by a number that is already its own spread index
// directly.
//
// A key is folded in eight bytes at a time (multiply, then the high bits
// folded down, so the low bits a table masks are mixed too), its length
// first; ep_hash_end finishes the state into 32 well-mixed bits.  A state
// may be carried on over several pieces of a key (ep_hash_add again, or
// ep_hash_num for a number), so a key is never copied to be hashed.  The
// loads never reach past a piece's last byte.  The header stands alone, so
// that the host can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint64_t EP_HASH_SEED = 0xCBF29CE484222325ull;

namespace ep_hash_detail {

constexpr uint64_t K = 0x9E3779B97F4A7C15ull;

inline uint64_t fold(uint64_t h, uint64_t v)
{
    h = (h ^ v) * K;
    return h ^ (h >> 29);
}

inline uint64_t load8(const unsigned char *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t load4(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace ep_hash_detail

// h with the n bytes at p folded in.
inline uint64_t ep_hash_add(uint64_t h, const void *p, size_t n)
{
    using namespace ep_hash_detail;
    const auto *b = static_cast<const unsigned char *>(p);
    h = fold(h, n);
    for (; n >= 8; b += 8, n -= 8)
        h = fold(h, load8(b));
    if (n >= 4)   // 4 to 7 bytes: two loads that may overlap
        return fold(h, load4(b) | load4(b + n - 4) << 32);
    if (n)        // 1 to 3 bytes: the first, middle and last
        return fold(h, uint64_t{b[0]} | uint64_t{b[n / 2]} << 8 | uint64_t{b[n - 1]} << 16);
    return h;
}

// h with the number v folded in.
inline uint64_t ep_hash_num(uint64_t h, uint64_t v) { return ep_hash_detail::fold(h, v); }

// The 32-bit hash of a state.
inline uint32_t ep_hash_end(uint64_t h)
{
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<uint32_t>(h);
}

// The hash of one number (an offset, a place in memory) for a small table:
// one multiplication; the high half's low bits, which such a table keeps,
// are mixed from v's low forty bits or so.
inline uint32_t ep_hash_word(uint64_t v) { return static_cast<uint32_t>((v * ep_hash_detail::K) >> 32); }

inline uint32_t ep_hash(const void *p, size_t n) { return ep_hash_end(ep_hash_add(EP_HASH_SEED, p, n)); }

inline uint32_t ep_hash_text(const char *s) { return ep_hash(s, std::strlen(s)); }
