// Searches of the resident area of a common or technical dictionary: the
// word filter, which tells that a word is the last word of no paged entry
// without reading a page, and the phrase table, which answers every key
// whose last word is one of its root words.
//
// Every table offset, node link and word is checked against the area; a
// damaged filter answers "may be" (the pages then decide), a damaged phrase
// table answers with result -2 and error 213.
//
// The filter's answers are kept in a small direct-mapped table tagged by
// the look-up memo's generation (dmemo.h), which every change of an open
// dictionary bumps: most words are asked again and again.
#include <cstring>
#include <string>
#include <string_view>

#include "dic/dicfile.h"
#include "dic/dmemo.h"
#include "dic/dresident.h"
#include "env/derr.h"
#include "env/ephash.h"
#include "env/memocheck.h"

namespace {

// A NUL-terminated word at res[off] within `end`; false when it runs over.
bool wordat(const uint8_t *res, size_t off, size_t end, std::string_view *w)
{
    if (off >= end)
        return false;
    const void *z = std::memchr(res + off, 0, end - off);
    if (!z)
        return false;
    *w = std::string_view(reinterpret_cast<const char *>(res + off),
                          static_cast<size_t>(static_cast<const uint8_t *>(z) - (res + off)));
    return true;
}

// One parsed phrase node.
struct pnode {
    std::string_view word;
    size_t child, sibling;  // absolute offsets in the area, 0 = none
    int count;
    size_t entries;         // offset of the first entry record
};

struct walkctx {
    const uint8_t *res;
    size_t size;
    const dwords *key;
    int min;
    uint8_t *matched;
    int *result;
    size_t node;
    std::string_view path[DWORDS_MAX];
    bool damaged;
};

bool node_parse(const uint8_t *res, size_t size, size_t off, pnode *n)
{
    if (off + 3 > size)
        return false;
    size_t L = res[off];
    uint8_t flags = res[off + 1];
    if (off + 3 + L > size || res[off + 2 + L] != 0)
        return false;
    n->word = std::string_view(reinterpret_cast<const char *>(res + off + 2), L);
    size_t p = off + 3 + L;
    n->child = n->sibling = 0;
    if (flags & DNODE_CHILD) {
        if (p + 2 > size)
            return false;
        size_t link = rd_be16(res + p);
        if (link == 0 || off + link >= size)
            return false;
        n->child = off + link;
        p += 2;
    }
    if (flags & DNODE_SIBLING) {
        if (p + 2 > size)
            return false;
        size_t link = rd_be16(res + p);
        if (link == 0 || off + link >= size)
            return false;
        n->sibling = off + link;
        p += 2;
    }
    n->count = flags & DNODE_COUNT;
    n->entries = p;
    return true;
}

// Walks node `off` standing for key words 0 .. d; returns 0, 1 or 2 as
// didiom_srch does.
int walk(walkctx &c, size_t off, int d)
{
    pnode n;
    if (!node_parse(c.res, c.size, off, &n)) {
        c.damaged = true;
        return 1;
    }
    c.path[d] = n.word;
    std::string_view next = dkey_word(c.key, d + 1);
    if (!next.empty() && n.child && d + 1 < DWORDS_MAX) {
        // Siblings stand in strictly ascending word order; equal or falling
        // words (which could share one subtree many times over) are damage.
        size_t ch = n.child;
        std::string_view prev;
        bool first = true;
        while (ch) {
            pnode cn;
            if (!node_parse(c.res, c.size, ch, &cn) || (!first && dic_wordcmp(cn.word, prev) <= 0)) {
                c.damaged = true;
                return 1;
            }
            prev = cn.word;
            first = false;
            int cmp = dic_wordcmp(cn.word, next);
            if (cmp == 0) {
                int a = walk(c, ch, d + 1);
                if (a != 0)
                    return a;
            } else if (cmp > 0) {
                *c.result = 0;
                *c.matched = static_cast<uint8_t>(d + 1);
                return 1;
            }
            ch = cn.sibling;
        }
    }
    if (n.count == 0) {
        if (d > 0)
            return 0;
        *c.result = 0;
        *c.matched = 0;
        return 1;
    }
    *c.matched = static_cast<uint8_t>(d);
    if (c.min >= 0 && d + 1 < c.min) {
        *c.result = 0;
        return 1;
    }
    if (c.min <= 0 && !next.empty()) {
        *c.result = -1;
        return 1;
    }
    *c.result = 1;
    c.node = off;
    return 2;
}

// Offset of block field `at` of the area header.
size_t hdrblock(const uint8_t *res, int at) { return static_cast<size_t>(rd_le16(res + at)) * DIC_BLOCK; }

// The filter's answer for the first DWORDS_WORD - 1 bytes of a word.
int filter_has(int index, const char *word)
{
    const dicfile &d = dicfiles[index];
    if (!d.res || rd_le16(d.res + DRES_FILTER_NBLOCKS) == 0)
        return -1;
    const uint8_t *res = d.res;
    size_t first = hdrblock(res, DRES_FILTER_BLOCK);
    int nb = rd_le16(res + DRES_FILTER_NBLOCKS);
    if (first + static_cast<size_t>(nb) * DIC_BLOCK > d.ressize)
        return 1;
    std::string_view w(word, strnlen(word, DWORDS_WORD - 1));
    auto blk = [&](int b) { return res + first + static_cast<size_t>(b) * DIC_BLOCK; };
    auto region = [&](int b) { return static_cast<size_t>(DIC_BLOCK - 1 - blk(b)[DIC_BLOCK - 1]); };
    std::string_view fw;
    int lo = 0, hi = nb;
    while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        if (!wordat(blk(mid), 0, region(mid), &fw))
            return 1;
        int c = dic_wordcmp(w, fw);
        if (c == 0)
            return 1;
        if (c > 0)
            lo = mid;
        else
            hi = mid;
    }
    const uint8_t *b = blk(lo);
    size_t end = region(lo);
    int g = b[DIC_BLOCK - 1];
    size_t start = 0;
    if (g > 0) {
        const uint8_t *starts = b + end;
        if (!wordat(b, starts[0], end, &fw))
            return 1;
        if (dic_wordcmp(w, fw) >= 0) {
            int l2 = 0, h2 = g;
            while (l2 + 1 < h2) {
                int mid = (l2 + h2) / 2;
                if (!wordat(b, starts[mid], end, &fw))
                    return 1;
                int c = dic_wordcmp(w, fw);
                if (c == 0)
                    return 1;
                if (c > 0)
                    l2 = mid;
                else
                    h2 = mid;
            }
            start = starts[l2];
        }
    }
    std::string_view cur;
    if (!wordat(b, start, end, &cur))
        return 1;
    if (dic_wordcmp(w, cur) == 0)
        return 1;
    char prev[DIC_BLOCK];
    std::memcpy(prev, cur.data(), cur.size());
    size_t plen = cur.size();
    size_t p = start + cur.size() + 1;
    for (int k = 0; k < DFILT_GROUP_MAX - 1; ++k) {
        if (p >= end)
            return 1;
        if (b[p] == DFILT_END)
            return 0;
        size_t shared = b[p++];
        std::string_view rest;
        if (shared > plen || !wordat(b, p, end, &rest) || shared + rest.size() >= sizeof prev)
            return 1;
        std::memcpy(prev + shared, rest.data(), rest.size());
        plen = shared + rest.size();
        p += rest.size() + 1;
        int c = dic_wordcmp(w, std::string_view(prev, plen));
        if (c == 0)
            return 1;
        if (c < 0)
            return 0;
    }
    return 0;
}

// Kept filter answers: the word's bytes (as many as the filter reads), the
// dictionary and the look-up memo's tag they were found under (they go off
// and stale with that memo).  The check build asks the filter again at
// every hit.
struct fcell {
    uint32_t tag;               // 0: empty
    int8_t index;
    int8_t answer;
    uint8_t len;
    char word[DWORDS_WORD - 1];
};
constexpr int FCELLS = 8192;
fcell fcells[FCELLS];

} // namespace

int dexist2(int index, const char *word)
{
    uint32_t tag = dmemo_tag();
    if (!tag)
        return filter_has(index, word);
    size_t n = strnlen(word, DWORDS_WORD - 1);
    uint32_t h = ep_hash_end(ep_hash_add(ep_hash_num(EP_HASH_SEED, static_cast<uint64_t>(index)), word, n));
    fcell &c = fcells[h & (FCELLS - 1)];
    if (c.tag == tag && c.index == index && c.len == n && std::memcmp(c.word, word, n) == 0) {
        if constexpr (memo_check) {
            int slow = filter_has(index, word);
            if (slow != c.answer)
                memocheck_fail("resident filter answer", std::to_string(c.answer) + " for " + std::string(word, n),
                               std::to_string(slow));
        }
        return c.answer;
    }
    int a = filter_has(index, word);
    c.tag = tag;
    c.index = static_cast<int8_t>(index);
    c.answer = static_cast<int8_t>(a);
    c.len = static_cast<uint8_t>(n);
    std::memcpy(c.word, word, n);
    return a;
}

int didiom_srch(const dwords *key, uint8_t *matched, int min, int index, int *result,
                char head[DREC_HEAD], size_t *node)
{
    const dicfile &d = dicfiles[index];
    if (!d.res)
        return 0;
    const uint8_t *res = d.res;
    int nroots = rd_le16(res + DRES_NROOTS);
    if (nroots == 0)
        return 0;
    size_t roots = hdrblock(res, DRES_ROOT_BLOCK), stroffs = hdrblock(res, DRES_STROFF_BLOCK);
    size_t strs = hdrblock(res, DRES_STR_BLOCK), nodes = hdrblock(res, DRES_NODE_BLOCK);
    auto refuse_damaged = [&]() {
        derr_set(DERR_READTRANSDIC);
        *result = -2;
        *matched = 0;
        return 1;
    };
    if (roots + 4u * nroots > d.ressize || stroffs + 4u * nroots > d.ressize || strs >= d.ressize ||
        nodes >= d.ressize)
        return refuse_damaged();
    std::string_view w0 = dkey_word(key, 0);
    int lo = 0, hi = nroots - 1, found = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        std::string_view rw;
        if (!wordat(res, strs + rd_le32(res + stroffs + 4u * mid), d.ressize, &rw))
            return refuse_damaged();
        int c = dic_wordcmp(w0, rw);
        if (c == 0) {
            found = mid;
            break;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    if (found < 0)
        return 0;
    size_t rootoff = rd_le32(res + roots + 4u * found);
    walkctx c{};
    c.res = res + nodes;
    c.size = d.ressize - nodes;
    c.key = key;
    c.min = min;
    c.matched = matched;
    c.result = result;
    int a = walk(c, rootoff, 0);
    if (c.damaged)
        return refuse_damaged();
    if (a != 2)
        return a;
    // Headword: the path's words from the deepest node to the root.
    int depth = *matched;
    size_t n = 0;
    for (int i = depth; i >= 0; --i) {
        std::string_view pw = c.path[i];
        if (n + pw.size() + (i != depth) >= DREC_HEAD)
            return refuse_damaged();
        if (i != depth)
            head[n++] = ' ';
        std::memcpy(head + n, pw.data(), pw.size());
        n += pw.size();
    }
    head[n] = 0;
    *node = nodes + c.node;
    return 2;
}

int dnode_entries(int index, size_t node, size_t *first)
{
    const dicfile &d = dicfiles[index];
    pnode n;
    if (!d.res || !node_parse(d.res, d.ressize, node, &n))
        return -1;
    *first = n.entries;
    return n.count;
}
