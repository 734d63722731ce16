// A hash index over the texts of a table's rows, for the name searches of
// the morphology (irregular headwords, cut words, number words): for each
// distinct text the first row holding it.
//
// The index is built on first use and again whenever the table it was
// built from is no longer the one in use: the caller names its table by an
// identity (generations, base pointers and counts), and any change of it
// rebuilds.  A search gives the first row of the text, which is the row
// the table's binary search gives when the table is sorted (the loader
// checked it); for a table that is not in order the index says so at
// build time and the caller keeps its own search.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "env/epoch.h"
#include "env/memocheck.h"

struct mtxtidx {
    using ident = std::array<uint64_t, 6>;
    std::vector<int32_t> slot;  // row + 1; 0 an empty slot
    uint32_t mask = 0;
    ident id{};
    bool built = false;
    bool sorted = false;
};

inline uint32_t mtxt_hash(const char *s) { return ep_hash_text(s); }

// The order a table's rows are in: strictly ascending, not descending, or
// any (then every text's first row is found by comparing at build time).
enum mtxt_order { MTO_STRICT, MTO_ASCENDING, MTO_ANY };

// Brings x up to the table of identity id (n rows, text(i) the text of row
// i), whose rows should be in the order `order`.  False when the table is
// not in that order: the index cannot stand for its binary search.
template <typename Text>
bool mtxtidx_build(mtxtidx &x, const mtxtidx::ident &id, int n, Text text, mtxt_order order);

template <typename Text>
inline bool mtxtidx_ready(mtxtidx &x, const mtxtidx::ident &id, int n, Text text, mtxt_order order)
{
    if (x.built && x.id == id)
        return x.sorted;
    return mtxtidx_build(x, id, n, text, order);
}

template <typename Text>
bool mtxtidx_build(mtxtidx &x, const mtxtidx::ident &id, int n, Text text, mtxt_order order)
{
    x.built = true;
    x.id = id;
    x.sorted = true;
    uint32_t size = 16;
    while (size < 2u * static_cast<uint32_t>(n > 0 ? n : 0))
        size <<= 1;
    x.slot.assign(size, 0);
    x.mask = size - 1;
    const char *prev = nullptr;
    for (int i = 0; i < n; ++i) {
        const char *t = text(i);
        if (prev && order != MTO_ANY) {
            int c = std::strcmp(prev, t);
            if (c > 0 || (order == MTO_STRICT && c == 0)) {
                x.sorted = false;
                x.slot.clear();
                return false;
            }
            if (c == 0)
                continue;  // the first row of a run is kept
        }
        prev = t;
        for (uint32_t k = mtxt_hash(t) & x.mask;; k = (k + 1) & x.mask) {
            int32_t v = x.slot[k];
            if (!v) {
                x.slot[k] = i + 1;
                break;
            }
            if (order == MTO_ANY && !std::strcmp(text(v - 1), t))
                break;  // an earlier row holds the text
        }
    }
    return true;
}

// The slow twin of the index: the row of a binary search for s over the n
// rows of a strictly ascending table (text(i) the text of row i), or -1.
template <typename Text>
inline int mtxt_bsearch(int n, Text text, const char *s)
{
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(text(mid), s);
        if (!c)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// The first row whose text is s, or -1 (x ready and sorted).
template <typename Text>
inline int mtxtidx_find(const mtxtidx &x, Text text, const char *s)
{
    for (uint32_t k = mtxt_hash(s) & x.mask;; k = (k + 1) & x.mask) {
        int32_t v = x.slot[k];
        if (!v)
            return -1;
        if (!std::strcmp(text(v - 1), s))
            return v - 1;
    }
}

// The row of s in a strictly ascending table of n rows: through the index
// x where it can be built (identity id), else by the binary search.  The
// check build holds every answer of the index to the search, and stops
// naming the index (what) at a difference.
template <typename Text>
inline int mtxt_lookup(mtxtidx &x, const mtxtidx::ident &id, int n, Text text, const char *s, const char *what)
{
    if (!mtxtidx_ready(x, id, n, text, MTO_STRICT))
        return mtxt_bsearch(n, text, s);
    int i = mtxtidx_find(x, text, s);
    if constexpr (memo_check)
        if (int slow = mtxt_bsearch(n, text, s); slow != i)
            memocheck_fail(what, std::to_string(i) + " for " + s, std::to_string(slow));
    return i;
}
