// The page cache shared by all open dictionaries, and the directory search
// that finds the page where entries ending in a word begin.
//
// 100 slots hold unscrambled pages.  A slot's tag is (list index << 13) |
// directory record, -1 when free.  A miss fills the first free slot; with
// none free the round-robin counter moves on (wrapping 99 -> 0), once more
// if it lands on the slot used last, so the page the caller is holding is
// never the one replaced.  Pages are read with pread so that a page another
// process rewrote is never served from a stream buffer.
#include <cstring>
#include <string_view>

#include "dic/dicfile.h"
#include "dic/dcache.h"
#include "dic/drec.h"
#include "env/derr.h"
#include "plat/plat.h"

uint8_t dcache_page[DCACHE_SLOTS][DIC_PAGE];
int dcache_tag[DCACHE_SLOTS];
int dcache_rr = 100;
int dcache_last = 255;

namespace {

struct init_cache {
    init_cache() { dcache_reset(); }
} init_cache_once;

const uint8_t *dirrec(const dicfile &d, int r) { return d.dir + static_cast<size_t>(r) * DDIR_REC; }

} // namespace

void dcache_reset()
{
    for (int &t : dcache_tag)
        t = -1;
    dcache_last = 255;
    dcache_rr = 100;
}

void dcache_drop(int index)
{
    for (int &t : dcache_tag)
        if (t >= 0 && (t >> 13) == index)
            t = -1;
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

    int tag = (index << 13) | rec;
    for (int s = 0; s < DCACHE_SLOTS; ++s)
        if (dcache_tag[s] == tag) {
            dcache_last = s;
            return s;
        }
    int slot = -1;
    for (int s = 0; s < DCACHE_SLOTS; ++s)
        if (dcache_tag[s] < 0) {
            slot = s;
            break;
        }
    if (slot < 0) {
        if (++dcache_rr >= DCACHE_SLOTS)
            dcache_rr = 0;
        if (dcache_rr == dcache_last && ++dcache_rr >= DCACHE_SLOTS)
            dcache_rr = 0;
        slot = dcache_rr;
    }
    int page = rd_les16(dirrec(d, rec) + DDIR_PAGE);
    int64_t off = (static_cast<int64_t>(rd_le16(d.inf + DINF_DATA_BLOCK)) +
                   static_cast<int64_t>(page) * DIC_PAGE_BLOCKS) * DIC_BLOCK;
    dcache_tag[slot] = -1;
    if (page < 0 || !plat_pread_all(d.fd, dcache_page[slot], DIC_PAGE, off)) {
        derr_set(213);
        return -2;
    }
    dcurinf = d.inf;
    dic_tbl_apply(dcache_page[slot], DIC_PAGE, d.inf, +1);
    dcache_tag[slot] = tag;
    dcache_last = slot;
    return slot;
}
