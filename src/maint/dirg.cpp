// The user irregular-inflection dictionary: reader, conversion and merge
// into the morphology's irregular table (see dirg.h).
#include "maint/dirg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

#include "dic/irg_layout.h"
#include "env/cpath.h"
#include "env/dsw.h"
#include "morph/morph.h"
#include "morph/morphfile_layout.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

namespace {

// The largest file read: far beyond any user's irregular forms.
constexpr size_t IRG_FILEMAX = size_t{64} << 20;

irgdata loaded = {nullptr, 0, nullptr, 0};  // the file of the last merge
uint8_t *mrec = nullptr;                    // merged records
irgpool mpool = {nullptr, 0, 0};            // merged texts

// A text of the loaded pool (offsets were checked at load).
const char *utext(uint32_t off) { return loaded.pool + off; }

// The key of system record i, or "" when its offset leaves the pool.
const char *syskey(uint32_t i)
{
    uint32_t off = rd_le32(mirg_sysrec + size_t{i} * MIRG_RECSIZE);
    if (!mirg_systxt || off >= mirg_syspool || !std::memchr(mirg_systxt + off, 0, mirg_syspool - off))
        return "";
    return mirg_systxt + off;
}

bool sys_has(const char *key)
{
    uint32_t lo = 0, hi = mirg_sysrec ? mirg_sysnum : 0;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int c = std::strcmp(syskey(mid), key);
        if (c == 0)
            return true;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

// Appends a text and its NUL: its offset in the pool, or -1 out of memory.
long append(irgpool *p, std::string_view s)
{
    size_t need = s.size() + 1;
    if (p->len + need > p->cap) {
        size_t cap = p->len + need + 100;
        auto *q = static_cast<char *>(plat_realloc(p->p, cap));
        if (!q)
            return -1;
        p->p = q;
        p->cap = cap;
    }
    long at = static_cast<long>(p->len);
    if (!s.empty())
        std::memcpy(p->p + p->len, s.data(), s.size());
    p->p[p->len + s.size()] = '\0';
    p->len += need;
    return at;
}

void trace(const char *msg)
{
    if (dtracesw)
        std::fputs(msg, stdout);
}

void freemerged()
{
    plat_free(mrec);
    mrec = nullptr;
    plat_free(mpool.p);
    mpool = {nullptr, 0, 0};
}

// Whether text offset `off` lies in the pool with a NUL before its end.
bool intext(const irgdata *d, uint32_t off)
{
    return off < d->poolsize && std::memchr(d->pool + off, 0, d->poolsize - off);
}

} // namespace

int rdpad4(void *buf, size_t size, size_t count, irgstream *s)
{
    if (size != 0 && count > (SIZE_MAX - 3) / size)
        return -1;
    size_t n = size * count, padded = irg_pad4(n);
    if (s->pos > s->n || s->n - s->pos < padded)
        return -1;
    if (n)
        std::memcpy(buf, s->p + s->pos, n);
    s->pos += padded;
    return 0;
}

void irg_release(irgdata *d)
{
    plat_free(d->rec);
    plat_free(d->pool);
    *d = {nullptr, 0, nullptr, 0};
}

int irg_parse(const uint8_t *img, size_t size, irgdata *out)
{
    *out = {nullptr, 0, nullptr, 0};
    irgstream s = {img, size, 0};
    uint8_t w[4];
    if (rdpad4(w, 4, 1, &s))
        return 601;
    uint32_t n = rd_le32(w);
    if (rdpad4(w, 4, 1, &s))
        return 601;
    uint32_t p = rd_le32(w);
    // Everything the counts promise must lie in the file before anything
    // is allocated.
    uint64_t need = IRG_HDR + uint64_t{n} * IRG_RECSIZE + irg_pad4(p);
    if (need > size)
        return 601;
    irgdata d = {nullptr, n, nullptr, p};
    if (n && !(d.rec = static_cast<uint8_t *>(plat_malloc(size_t{n} * IRG_RECSIZE))))
        return 602;
    if (p && !(d.pool = static_cast<char *>(plat_malloc(p)))) {
        irg_release(&d);
        return 602;
    }
    if (rdpad4(d.rec, IRG_RECSIZE, n, &s) || rdpad4(d.pool, 1, p, &s)) {
        irg_release(&d);
        return 601;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *r = d.rec + size_t{i} * IRG_RECSIZE;
        if (rd_le32(r + IRG_KEY) == IRG_DELETED)
            continue;
        if (!intext(&d, rd_le32(r + IRG_KEY)) || !intext(&d, rd_le32(r + IRG_FORM)) ||
            !intext(&d, rd_le32(r + IRG_SECOND))) {
            irg_release(&d);
            return 601;
        }
    }
    *out = d;
    return 0;
}

int load_usrirgdic(const char *path)
{
    irg_release(&loaded);
    struct stat st;
    int fd = plat_open_regular(path, O_RDONLY, &st);
    if (fd < 0)
        return 600;
    size_t size = static_cast<size_t>(st.st_size);
    if (size > IRG_FILEMAX) {
        plat_close(fd);
        return 601;
    }
    auto *img = static_cast<uint8_t *>(plat_malloc(size ? size : 1));
    if (!img) {
        plat_close(fd);
        return 602;
    }
    bool ok = plat_pread_all(fd, img, size, 0);
    plat_close(fd);
    int rc = ok ? irg_parse(img, size, &loaded) : 601;
    plat_free(img);
    return rc;
}

void reset_usrirgdic()
{
    mirg_restore();
}

void free_usrirgdic()
{
    reset_usrirgdic();
    freemerged();
    irg_release(&loaded);
}

int conv_usrirgrec(uint8_t *m, const uint8_t *u, irgpool *pool)
{
    const char *key = utext(rd_le32(u + IRG_KEY));
    if (sys_has(key))
        return 1;
    int kind = u[IRG_KIND];
    size_t start = pool->len;
    std::memset(m, 0, MIRG_RECSIZE);
    long k = append(pool, key);
    if (k < 0)
        return -1;
    size_t klen = std::strlen(key);
    wr_le32(m, static_cast<uint32_t>(k));
    // Each text's offset from the key; one past 255 cannot be stored.
    bool fits = klen <= 255;
    auto put = [&](int at, std::string_view text) {
        long o = append(pool, text);
        if (o < 0)
            return false;
        size_t rel = static_cast<size_t>(o - k);
        fits = fits && rel <= 255;
        m[at] = static_cast<uint8_t>(rel);
        return true;
    };
    if (!put(MR_HEAD, irg_pickword(utext(rd_le32(u + IRG_FORM)), u[IRG_INDEX])) ||
        !put(MR_HPOS, utext(rd_le32(u + IRG_SECOND))))
        return -1;
    if (const char *pos = irg_kindpos(kind); pos && !put(MR_POS, pos))
        return -1;
    m[MR_NUMBER] = static_cast<uint8_t>(irg_kindnum(kind));
    if (const char *prop = irg_kindprop(kind); prop && !put(MR_PROP, prop))
        return -1;
    if (!fits) {
        pool->len = start;  // the record is dropped with its texts
        return 1;
    }
    for (int at : {MR_HEAD, MR_HPOS, MR_FLAGS, MR_WORD, MR_POS, MR_SECOND, MR_PROP})
        if (m[at] == 0)
            m[at] = static_cast<uint8_t>(klen);
    return 0;
}

const irgdata *irg_loaded() { return &loaded; }

int merge_usrirgdic(const char *userpath)
{
    free_usrirgdic();
    if (!userpath || !userpath[0])
        return 0;
    char path[4200];
    int n = std::snprintf(path, sizeof path, "%s.irg", userpath);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return 0;  // no such file can exist under a name this long
    switch (load_usrirgdic(path)) {
    case 0:
        break;
    case 600:
        return 0;
    case 601:
        trace("merge_usrirgdic:irgdic format error!\n");
        clogfail_why(path, "damaged (short, or counts or offsets that do not fit)");
        return 3;
    case 602:
        trace("merge_usrirgdic:irgdic allocate error!\n");
        clogfail_why(path, "out of memory while loading it");
        return -1;
    default:
        trace("merge_usrirgdic:load error!\n");
        clogfail_why(path, "cannot be read");
        return -1;
    }
    // The records to merge, in key order: deleted ones left out, equal
    // keys in file order.
    auto *order = static_cast<uint32_t *>(plat_malloc(sizeof(uint32_t) * (loaded.num ? loaded.num : 1)));
    if (!order) {
        trace("merge_usrirgdic:out of memory!\n");
        return -1;
    }
    size_t users = 0;
    for (uint32_t i = 0; i < loaded.num; ++i)
        if (rd_le32(loaded.rec + size_t{i} * IRG_RECSIZE + IRG_KEY) != IRG_DELETED)
            order[users++] = i;
    if (users == 0) {
        plat_free(order);
        return 0;
    }
    auto ukey = [](uint32_t i) { return utext(rd_le32(loaded.rec + size_t{i} * IRG_RECSIZE + IRG_KEY)); };
    // (stable_sort falls back to sorting in place when it gets no buffer.)
    std::stable_sort(order, order + users, [&](uint32_t a, uint32_t b) { return std::strcmp(ukey(a), ukey(b)) < 0; });

    uint32_t sysn = mirg_sysrec ? mirg_sysnum : 0;
    size_t syspool = mirg_systxt ? mirg_syspool : 0;
    mrec = static_cast<uint8_t *>(plat_malloc((size_t{sysn} + users) * MIRG_RECSIZE));
    mpool.cap = syspool + 1 + 100;
    mpool.p = static_cast<char *>(plat_malloc(mpool.cap));
    if (!mrec || !mpool.p) {
        trace("merge_usrirgdic:out of memory!\n");
        plat_free(order);
        freemerged();
        return -1;
    }
    if (syspool)
        std::memcpy(mpool.p, mirg_systxt, syspool);
    mpool.len = syspool;
    if (mpool.len == 0)
        mpool.p[mpool.len++] = '\0';  // offset 0 names the empty text

    uint32_t i = 0, count = 0;
    size_t j = 0;
    int rc = 0;
    // Each user record goes after the system records whose keys sort
    // below its own; the system records are in key order (checked when
    // the morphology was loaded), so those records are a run found by a
    // binary search and copied at once.
    auto copy_sys = [&](uint32_t end) {
        if (end > i)
            std::memcpy(mrec + size_t{count} * MIRG_RECSIZE, mirg_sysrec + size_t{i} * MIRG_RECSIZE,
                        size_t{end - i} * MIRG_RECSIZE);
        count += end - i;
        i = end;
    };
    while (i < sysn || j < users) {
        if (j == users) {
            copy_sys(sysn);
            break;
        }
        const char *k = ukey(order[j]);
        uint32_t lo = i, hi = sysn;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (std::strcmp(syskey(mid), k) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        copy_sys(lo);
        const uint8_t *u = loaded.rec + size_t{order[j++]} * IRG_RECSIZE;
        if (u[IRG_KIND] == IRG_NONE)
            continue;
        int r = conv_usrirgrec(mrec + size_t{count} * MIRG_RECSIZE, u, &mpool);
        if (r < 0) {
            rc = 2;
            break;
        }
        if (r == 0)
            ++count;
    }
    plat_free(order);
    if (rc) {
        reset_usrirgdic();
        return rc;
    }
    mirg_install(mrec, mpool.p, count, static_cast<uint32_t>(mpool.len));
    return 0;
}
