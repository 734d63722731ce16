// The page cache shared by all open dictionaries, and the directory search
// that finds the page where entries ending in a word begin.
//
// DCACHE_SLOTS slots hold unscrambled pages.  A slot's tag is the list
// index and the directory record packed by dic_ref_pack, -1 when free.  A miss fills the first free
// slot; with none free the round-robin counter moves on (wrapping to 0), once
// more if it lands on the slot used last, so the page the caller is holding
// is never the one replaced.  Pages are read with pread so that a page
// another process rewrote is never served from a stream buffer.
//
// Two side tables keep a hit and a miss cheap without changing which slot
// is chosen: `where` maps a tag to its slot (0 = not cached, else slot + 1;
// every tag is below DIC_MAXFILES << DREF_LOWBITS), and `free_from` is a slot below
// which no slot is free.
#include <cstring>
#include <string_view>

#include "dic/dicfile.h"
#include "dic/dcache.h"
#include "dic/dmemo.h"
#include "dic/drec.h"
#include "env/derr.h"
#include "plat/plat.h"

uint8_t dcache_page[DCACHE_SLOTS][DIC_PAGE];
int dcache_tag[DCACHE_SLOTS];
int dcache_rr = DCACHE_SLOTS;
int dcache_last = -1;
dcache_heads dcache_head[DCACHE_SLOTS];

namespace {

uint16_t where[DIC_MAXFILES << DREF_LOWBITS];
int free_from = 0;

void untag(int s)
{
    if (dcache_tag[s] >= 0)
        where[dcache_tag[s]] = 0;
    dcache_tag[s] = -1;
    if (s < free_from)
        free_from = s;
}

// Indexes the headwords of the page in slot s (see dcache_heads).
void index_heads(int s)
{
    const uint8_t *pg = dcache_page[s];
    dcache_heads &h = dcache_head[s];
    int n = 0;
    while (n < DIC_NSLOT && rd_les16(pg + n * DIC_SLOT + DSLOT_TEXT) >= 0)
        ++n;
    h.nused = static_cast<uint8_t>(n);
    h.bad = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        int off = rd_les16(pg + i * DIC_SLOT + DSLOT_TEXT);
        const uint8_t *p = pg + DIC_TEXT_OFF + off;
        const void *z = off < DIC_TEXT_LEN ? std::memchr(p, 0, static_cast<size_t>(DIC_TEXT_LEN - off))
                                           : nullptr;
        if (!z) {
            h.bad = static_cast<uint8_t>(i);
            break;
        }
        size_t len = static_cast<size_t>(static_cast<const uint8_t *>(z) - p);
        std::string_view hw(reinterpret_cast<const char *>(p), len);
        size_t b = hw.rfind(' ');
        h.off[i] = static_cast<uint16_t>(off);
        h.len[i] = static_cast<uint16_t>(len);
        h.last[i] = static_cast<uint16_t>(b == std::string_view::npos ? 0 : b + 1);
    }
}

struct init_cache {
    init_cache() { dcache_reset(); }
} init_cache_once;

const uint8_t *dirrec(const dicfile &d, int r) { return d.dir + static_cast<size_t>(r) * DDIR_REC; }

} // namespace

void dcache_reset()
{
    dmemo_changed();
    for (int s = 0; s < DCACHE_SLOTS; ++s)
        untag(s);
    free_from = 0;
    dcache_last = -1;
    dcache_rr = DCACHE_SLOTS;
}

void dcache_drop(int index)
{
    dmemo_changed();
    for (int s = 0; s < DCACHE_SLOTS; ++s)
        if (dcache_tag[s] >= 0 &&
            dic_ref_unpack(static_cast<uint32_t>(dcache_tag[s]), nullptr) == static_cast<uint32_t>(index))
            untag(s);
}

int dpage_get(int index, const char *word, int *record)
{
    if (index < 0 || index >= DIC_MAXFILES || dicfiles[index].fd < 0)
        return -1;
    const dicfile &d = dicfiles[index];
    int n = d.nrecs;
    int rec;
    if (word && *word) {
        std::string_view w(word, strnlen(word, DWORDS_WORD));
        int lo = 0, hi = n;
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            int c = dic_prefixcmp(w, dirrec(d, mid));
            if (c == 0) {
                lo = mid;
                break;
            }
            if (c > 0)
                lo = mid;
            else
                hi = mid;
        }
        rec = lo;
        if (rec >= n)
            return -1;
        while (rec > 0 && dic_prefixcmp(w, dirrec(d, rec)) <= 0)
            --rec;
    } else {
        rec = *record + 1;
        if (rec < 0 || rec >= n)
            return -1;
    }
    *record = rec;

    int tag = static_cast<int>(dic_ref_pack(static_cast<uint32_t>(index), static_cast<uint32_t>(rec)));
    if (where[tag]) {
        dcache_last = where[tag] - 1;
        return dcache_last;
    }
    int slot = -1;
    while (free_from < DCACHE_SLOTS && dcache_tag[free_from] >= 0)
        ++free_from;
    if (free_from < DCACHE_SLOTS) {
        slot = free_from;
    } else {
        if (++dcache_rr >= DCACHE_SLOTS)
            dcache_rr = 0;
        if (dcache_rr == dcache_last && ++dcache_rr >= DCACHE_SLOTS)
            dcache_rr = 0;
        slot = dcache_rr;
    }
    int page = rd_les16(dirrec(d, rec) + DDIR_PAGE);
    int64_t off = (static_cast<int64_t>(rd_le16(d.inf + DINF_DATA_BLOCK)) +
                   static_cast<int64_t>(page) * DIC_PAGE_BLOCKS) * DIC_BLOCK;
    if (dcache_tag[slot] >= 0)
        where[dcache_tag[slot]] = 0;
    dcache_tag[slot] = -1;
    if (page < 0 || !plat_pread_all(d.fd, dcache_page[slot], DIC_PAGE, off)) {
        if (slot < free_from)
            free_from = slot;
        derr_set(DERR_READTRANSDIC);
        return -2;
    }
    dic_tbl_apply(dcache_page[slot], DIC_PAGE, d.inf, +1);
    index_heads(slot);
    dcache_tag[slot] = tag;
    where[tag] = static_cast<uint16_t>(slot + 1);
    dcache_last = slot;
    return slot;
}
