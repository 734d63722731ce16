// The look-up memo (see dmemo.h): a two-way table of answers (a key's
// slot and its neighbour), each tagged by the generation it was kept in,
// with their key bytes and records in a ring.
//
//   key slots 0 .. d (each: length byte, bytes up to the NUL) + d + min
//        --hash-->  slot: generation, switches, counts  --ring-->  key, records
//
// An entry answers only when its generation is the current one, its
// switches, depth, min and key bytes are equal, and the ring has not yet
// written over its bytes.
#include <cstring>
#include <type_traits>

#include "dic/dmemo.h"
#include "dic/dmerge.h"
#include "dic/drecdec.h"
#include "dic/dicset.h"
#include "env/dsw.h"
#include "env/epoch.h"

namespace {

struct dmemo_ent {
    uint32_t gen;        // 0: never kept
    uint32_t cfg;        // switches the merge read
    uint32_t hash;
    int16_t min;
    uint8_t depth;       // key slots 0 .. depth read
    uint8_t nrec;
    uint16_t keylen;     // key bytes at the start of the entry's ring bytes
    uint8_t matched;
    uint8_t mgkr;
    int32_t result, ucount, other;
    uint32_t datalen;    // ring bytes: key, then records
    uint64_t dataoff;    // their ring position (counted from the ring's start)
};

constexpr int KEYBYTES = (DWORDS_MAX + 1) * DWORDS_WORD;

// The look-up chain's invariant: an entry of ents answers a key exactly as
// the look-up without the memo would (dlookup_all's records, counts, words
// matched and kr= switch) while its gen is the memo's tag and its switches equal
// dmerge_sw.  Whatever a look-up reads below the memo (the dictionary
// files, the page cache, the patch dictionary) changes only through a
// function that calls dmemo_changed() first; the merge's switches live in
// the one record the entry copies.  The phrase index (dphx.cpp) reads the
// same open set and needs no count of its own: a file's index lives and
// dies with the open file, and an edited user dictionary drops its own.  The check build recomputes every hit
// (dlookup_all) and every answer the phrase index stands in for
// (mword.cpp); EMORPH_MEMO=N and EJMORPH_PHRASEIDX=0 turn them off.
dmemo_ent ents[DMEMO_SLOTS];
uint8_t ring[DMEMO_RING];
uint64_t ringpos = 0;    // bytes ever placed (positions below it are written)
// The memo's declaration: its epoch (EP_DICSET) is moved only by
// dmemo_changed, and its entries carry their tag; off with EMORPH_MEMO=N.
ep_memo lookup_memo{"look-up memo", ep_bit(EP_DICSET)};
dmemo_stats stats = {0, 0, 0};

// Appends key slot i (length byte, bytes) to out at *n; false when the
// word has no NUL within its slot (such a key is not kept).
bool addslot(const dwords *key, int i, char *out, int *n)
{
    size_t w = i < DWORDS_MAX ? strnlen(key[i].word, DWORDS_WORD) : 0;
    if (w == DWORDS_WORD)
        return false;
    out[(*n)++] = static_cast<char>(w);
    std::memcpy(out + *n, key[i].word, w);
    *n += static_cast<int>(w);
    return true;
}

// The hash of key slots 0 .. depth (their states h folded on slot by
// slot), with the depth and min.
uint32_t hashfinal(uint64_t h, int depth, int min)
{
    return ep_hash_end(ep_hash_num(h, static_cast<uint64_t>(depth) | static_cast<uint64_t>(min & 0xFFFF) << 8));
}

// Whether e holds an answer now: kept under the memo's tag gen, and its
// ring bytes not yet written over.
bool live(const dmemo_ent &e, uint32_t gen) { return e.gen == gen && ringpos <= e.dataoff + DMEMO_RING; }

// The key bytes kept in the ring (len, bytes per slot) against key slots
// 0 .. depth.
bool keyeq(const uint8_t *kept, const dwords *key, int depth)
{
    for (int d = 0; d <= depth; ++d) {
        size_t n = *kept++;
        if (std::memcmp(kept, key[d].word, n) != 0 || (n < DWORDS_WORD && key[d].word[n] != 0))
            return false;
        kept += n;
    }
    return true;
}

// Which depths are kept for keys whose slot 0 hashes to a bucket: a look-up
// probes only those.
struct wbucket {
    uint32_t gen;
    uint32_t mask;   // bit d: an entry of depth d may be kept
};
constexpr int WBUCKETS = 16384;
wbucket wb[WBUCKETS];

// The merge's switches, the whole record as it lies in memory (it has no
// padding, so equal bytes are equal switches).
uint32_t cfgnow()
{
    static_assert(sizeof(dmerge_switches) == sizeof(uint32_t) &&
                      std::has_unique_object_representations_v<dmerge_switches>,
                  "the memo keys an answer by the whole switch record: widen dmemo_ent::cfg with it");
    uint32_t v;
    std::memcpy(&v, &dmerge_sw, sizeof v);
    return v;
}

bool binempty(const uint8_t *b) { return b[0] == 0xFF || (b[0] == 0x80 && b[1] == 0x00); }

// Ring writer and reader of counted strings (exact bytes up to the NUL,
// at most cap; read back with the NUL when shorter than cap).
struct wr {
    uint8_t *p;
    void bytes(const void *s, size_t n)
    {
        std::memcpy(p, s, n);
        p += n;
    }
    void u8(unsigned v) { *p++ = static_cast<uint8_t>(v); }
    void u16(unsigned v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p += 2;
    }
    void str(const char *s, size_t cap)
    {
        size_t n = strnlen(s, cap);
        u16(static_cast<unsigned>(n));
        bytes(s, n);
    }
};
struct rd {
    const uint8_t *p;
    void bytes(void *d, size_t n)
    {
        std::memcpy(d, p, n);
        p += n;
    }
    unsigned u8() { return *p++; }
    unsigned u16()
    {
        unsigned v = p[0] | (p[1] << 8);
        p += 2;
        return v;
    }
    void str(char *d, size_t cap)
    {
        size_t n = u16();
        bytes(d, n);
        if (n < cap)
            d[n] = 0;
    }
    void skip() { p += u16(); }
};

// Ring bytes a record takes with the finished property text prop; 0 when
// its binary part is damaged.
size_t recsize(const drec &r, const char *prop, int *binlen)
{
    int n = binempty(r.bin) ? 2 : dbin_len(r.bin, DREC_BIN);
    if (n < 2)
        return 0;
    *binlen = n;
    return 4 + 5 + 5 + 6 + 2 * 4 + strnlen(r.head, DREC_HEAD) + strnlen(r.target, DREC_TARGET) +
           strnlen(prop, DREC_PROP) + static_cast<size_t>(n);
}

} // namespace

void dmemo_changed()
{
    ep_move(EP_DICSET);
    if (ep_now(EP_DICSET) == 0) {
        // After 2^32 changes old tags could come back: forget them all.
        std::memset(ents, 0, sizeof ents);
        std::memset(wb, 0, sizeof wb);
        ep_move(EP_DICSET);
    }
}

void dmemo_set(int on)
{
    ep_memo_switch(lookup_memo, on != 0);
    dmemo_changed();
}

int dmemo_on() { return lookup_memo.on; }

const char *dmemo_name() { return lookup_memo.name; }

uint32_t dmemo_tag() { return ep_memo_tag(lookup_memo); }

bool dmemo_get(const dwords *key, int min, dmemo_ans *ans, drec *recs,
               bool (*drop)(const drec &rec), int *kept)
{
    uint32_t gen = ep_memo_tag(lookup_memo);
    if (!gen || dtracesw || min < -0x8000 || min > 0x7FFF)
        return false;
    ++stats.asked;
    size_t n = strnlen(key[0].word, DWORDS_WORD);
    if (n == DWORDS_WORD)
        return false;
    uint64_t h = ep_hash_add(EP_HASH_SEED, key[0].word, n);
    const wbucket &b = wb[h & (WBUCKETS - 1)];
    if (b.gen != gen || b.mask == 0)
        return false;
    uint32_t mask = b.mask, cfg = cfgnow();
    const dmemo_ent *e = nullptr;
    for (int d = 0;; ++d) {
        if (mask & (uint32_t{1} << d)) {
            uint32_t hf = hashfinal(h, d, min);
            size_t s = hf & (DMEMO_SLOTS - 1);
            for (size_t way : {s, s ^ 1}) {
                const dmemo_ent &c = ents[way];
                if (live(c, gen) && c.hash == hf && c.depth == d && c.min == min && c.cfg == cfg &&
                    keyeq(ring + c.dataoff % DMEMO_RING, key, d)) {
                    e = &c;
                    break;
                }
            }
            if (e)
                break;
            mask &= ~(uint32_t{1} << d);
        }
        if (mask == 0 || n == 0 || d + 1 >= DWORDS_MAX)
            return false;  // no deeper entry, or the key's end
        n = strnlen(key[d + 1].word, DWORDS_WORD);
        if (n == DWORDS_WORD)
            return false;
        h = ep_hash_add(h, key[d + 1].word, n);
    }
    if (!e)
        return false;
    rd in{ring + e->dataoff % DMEMO_RING + e->keylen};
    int k = 0;
    for (int i = 0; i < e->nrec; ++i) {
        drec &r = recs[k];
        in.bytes(&r.ref, 4);
        in.bytes(r.pos, 5);
        in.bytes(r.second, 5);
        r.numl = static_cast<char>(in.u8());
        r.genl = static_cast<char>(in.u8());
        r.star = static_cast<uint8_t>(in.u8());
        r.digit = static_cast<char>(in.u8());
        r.level = static_cast<uint8_t>(in.u8());
        bool idw = in.u8() != 0;
        in.str(r.head, DREC_HEAD);
        if (drop && !idw && drop(r)) {
            in.skip();
            in.skip();
            in.skip();
            continue;
        }
        in.str(r.target, DREC_TARGET);
        in.str(r.prop, DREC_PROP);
        in.bytes(r.bin, in.u16());
        ++k;
    }
    *kept = k;
    ans->result = e->result;
    ans->ucount = e->ucount;
    ans->other = e->other;
    ans->matched = e->matched;
    ans->mgkr = e->mgkr;
    ans->nrec = e->nrec;
    ++stats.hits;
    return true;
}

void dmemo_put(const dwords *key, int min, int reach, const dmemo_ans &ans, const drec *recs,
               const dsrc *labels)
{
    uint32_t gen = ep_memo_tag(lookup_memo);
    if (!gen || dtracesw || min < -0x8000 || min > 0x7FFF || reach < 0 || reach >= DWORDS_MAX ||
        ans.nrec < 0 || ans.nrec > DREC_MAX)
        return;
    char k[KEYBYTES];
    int len = 0;
    for (int d = 0; d <= reach; ++d)
        if (!addslot(key, d, k, &len))
            return;
    size_t need = static_cast<size_t>(len);
    int binlen[DREC_MAX];
    char props[DREC_MAX][DREC_PROP];
    for (int i = 0; i < ans.nrec; ++i) {
        size_t pl = strnlen(recs[i].prop, DREC_PROP);
        std::memcpy(props[i], recs[i].prop, pl);
        if (pl < DREC_PROP)
            props[i][pl] = 0;
        drec_addsrc(props[i], labels[i]);
        size_t n = recsize(recs[i], props[i], &binlen[i]);
        if (n == 0)
            return;
        need += n;
    }
    if (need > DMEMO_RING / 8)
        return;
    uint64_t h = EP_HASH_SEED, h0 = 0;
    for (int d = 0, at = 0; d <= reach; ++d) {
        size_t n = static_cast<uint8_t>(k[at]);
        h = ep_hash_add(h, key[d].word, n);
        if (d == 0)
            h0 = h;
        at += 1 + static_cast<int>(n);
    }
    uint32_t hf = hashfinal(h, reach, min);
    wbucket &b = wb[h0 & (WBUCKETS - 1)];
    if (b.gen != gen)
        b = {gen, 0};
    b.mask |= uint32_t{1} << reach;
    size_t s = hf & (DMEMO_SLOTS - 1);
    dmemo_ent *slot = &ents[s];
    if (live(*slot, gen) && slot->hash != hf) {
        // The slot holds another key: the neighbour is taken instead where
        // it is free, holds this key's hash, or is the older of the two.
        dmemo_ent &n = ents[s ^ 1];
        if (!live(n, gen) || n.hash == hf || n.dataoff < slot->dataoff)
            slot = &n;
    }
    dmemo_ent &e = *slot;
    e.gen = 0;
    uint64_t off = ringpos;
    size_t phys = static_cast<size_t>(off % DMEMO_RING);
    if (phys + need > DMEMO_RING)
        off += DMEMO_RING - phys;
    ringpos = off + need;
    wr out{ring + off % DMEMO_RING};
    out.bytes(k, static_cast<size_t>(len));
    for (int i = 0; i < ans.nrec; ++i) {
        const drec &r = recs[i];
        out.bytes(&r.ref, 4);
        out.bytes(r.pos, 5);
        out.bytes(r.second, 5);
        out.u8(static_cast<uint8_t>(r.numl));
        out.u8(static_cast<uint8_t>(r.genl));
        out.u8(r.star);
        out.u8(static_cast<uint8_t>(r.digit));
        out.u8(r.level);
        out.u8(static_cast<unsigned>(drec_isidw(&r)));
        out.str(r.head, DREC_HEAD);
        out.str(r.target, DREC_TARGET);
        out.str(props[i], DREC_PROP);
        out.u16(static_cast<unsigned>(binlen[i]));
        out.bytes(r.bin, static_cast<size_t>(binlen[i]));
    }
    e.cfg = cfgnow();
    e.hash = hf;
    e.min = static_cast<int16_t>(min);
    e.depth = static_cast<uint8_t>(reach);
    e.nrec = static_cast<uint8_t>(ans.nrec);
    e.keylen = static_cast<uint16_t>(len);
    e.matched = ans.matched;
    e.mgkr = static_cast<uint8_t>(ans.mgkr != 0);
    e.result = ans.result;
    e.ucount = ans.ucount;
    e.other = ans.other;
    e.datalen = static_cast<uint32_t>(need);
    e.dataoff = off;
    e.gen = gen;
    ++stats.kept;
}

dmemo_stats dmemo_counts() { return stats; }
