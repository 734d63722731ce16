// The lexical rule table: loading and checking ejlextbl.dic, the field
// look-ups by name and code, and the field priority list.
//
// The table is used in place through a read-only mapping.  Every offset,
// count, pool text and index entry is checked once at load, so the
// look-ups below trust the published pointers.  A table that fails a check
// stays mapped but publishes nothing: every look-up then finds nothing.
#include "morph/lextbl.h"
#include "plat/plat.h"

#include <cstdio>
#include <cstring>

#include "env/cpath.h"
#include "env/dsw.h"
#include "env/fmap.h"
#include "morph/lextbl_layout.h"

namespace {

fmaprec lxmap;
const uint8_t *lxbase;      // published view, nullptr when none
const uint8_t *lxrules;     // rule data
uint32_t lxrulesz;
const uint8_t *lxpool;
uint32_t lxpoolsz;
const uint8_t *lxrecs;      // field records
uint32_t lxnrec;
const uint8_t *lxidx1, *lxidx2;

constexpr int PRIO_LIST = 100;   // the list copy holds at most 99 characters
constexpr int PRIO_ITEMS = 50;
constexpr int PRIO_CODE = 40;

struct prioitem {
    int16_t off;               // item's place in the list copy
    int16_t len;               // length of its code, -1 when unknown
    char code[PRIO_CODE];
};
char priolist[PRIO_LIST];
prioitem prios[PRIO_ITEMS];
int nprio;

const char *dicname()
{
    return sysmode == 1 ? "jelextbl.dic" : sysmode == 2 ? "cjlextbl.dic" : "ejlextbl.dic";
}

// The pool text at pool offset `off`.
const char *pooltext(uint32_t off) { return reinterpret_cast<const char *>(lxpool + off); }
const char *field(uint32_t rec, int f) { return pooltext(rd_le32(lxrecs + rec * LXT_RECSIZE + 4 * f)); }

int bytecmp(const char *a, const char *b)
{
    return std::strcmp(a, b);  // strcmp compares as unsigned char
}

// A section {offset, size} lies inside the file past the header.
bool within(uint32_t off, uint64_t size, uint32_t fsize)
{
    return off >= LXT_HEADER && off <= fsize && size <= fsize - off;
}

// Checks the mapped image; true when every structure is sound.
bool lxcheck(const uint8_t *p, uint32_t n, int rulever)
{
    if (n < LXT_HEADER) {
        dtrace("***** lextbl.dic version error\n");
        return false;
    }
    if (rd_le32(p + LXT_ORDER) != 1) {
        dtrace("***** lextbl.dic endian error\n");
        return false;
    }
    if (std::memcmp(p, LXT_VERSION, sizeof LXT_VERSION) || rd_le32(p + LXT_NSECT) != LXT_SECTCOUNT) {
        dtrace("***** lextbl.dic version error\n");
        return false;
    }
    int16_t ver = rd_les16(p + LXT_RULEVER);
    if (ver >= 0 && rulever >= 0 && ver != rulever) {
        dtrace("***** rule version number error\n");
        return false;
    }
    if (rd_les16(p + LXT_EXTVER) != 1) {
        dtrace("***** extd rule version error\n");
        return false;
    }
    uint32_t roff = rd_le32(p + LXT_RULEDATA), rsz = rd_le32(p + LXT_RULEDATA + 4);
    uint32_t poff = rd_le32(p + LXT_POOL), psz = rd_le32(p + LXT_POOL + 4);
    uint32_t coff = rd_le32(p + LXT_RECS), cnt = rd_le32(p + LXT_RECS + 4);
    uint32_t i1 = rd_le32(p + LXT_IDX1), n1 = rd_le32(p + LXT_IDX1 + 4);
    uint32_t i2 = rd_le32(p + LXT_IDX2), n2 = rd_le32(p + LXT_IDX2 + 4);
    if (!within(roff, rsz, n) || rsz < LXT_NAMETAB || !within(poff, psz, n) ||
        !within(coff, uint64_t{cnt} * LXT_RECSIZE, n) || n1 != cnt || n2 != cnt ||
        !within(i1, uint64_t{cnt} * 4, n) || !within(i2, uint64_t{cnt} * 4, n) ||
        roff % 4 || coff % 4 || i1 % 4 || i2 % 4) {
        dtrace("***** lextbl.dic section error\n");
        return false;
    }
    for (int s = 0; s < LXT_NAMES; ++s) {
        const uint8_t *nm = p + roff + s * LXT_NAMESZ;
        if (nm[LXT_NAMESZ - 1] != 0)
            return false;
        for (int k = 0; k < LXT_NAMESZ - 1 && nm[k]; ++k)
            if (nm[k] >= 0x80 || nm[k] <= ' ')
                return false;
    }
    if (cnt && (psz == 0 || p[poff + psz - 1] != 0))
        return false;   // every pool text must end inside the pool
    for (uint32_t r = 0; r < cnt; ++r)
        for (int f = 0; f < 3; ++f)
            if (rd_le32(p + coff + r * LXT_RECSIZE + 4 * f) >= psz)
                return false;
    for (uint32_t r = 0; r < cnt; ++r)
        if (rd_le32(p + i1 + 4 * r) >= cnt || rd_le32(p + i2 + 4 * r) >= cnt)
            return false;
    // Publish provisionally to check the orders with the accessors.
    lxpool = p + poff;
    lxpoolsz = psz;
    lxrecs = p + coff;
    lxnrec = cnt;
    for (uint32_t r = 1; r < cnt; ++r) {
        if (bytecmp(field(r - 1, 0), field(r, 0)) > 0 ||
            bytecmp(field(rd_le32(p + i1 + 4 * (r - 1)), 1), field(rd_le32(p + i1 + 4 * r), 1)) > 0 ||
            bytecmp(field(rd_le32(p + i2 + 4 * (r - 1)), 2), field(rd_le32(p + i2 + 4 * r), 2)) > 0) {
            lxrecs = nullptr;
            lxnrec = 0;
            return false;
        }
    }
    lxrules = p + roff;
    lxrulesz = rsz;
    lxidx1 = p + i1;
    lxidx2 = p + i2;
    return true;
}

void lxclear()
{
    lxbase = lxrules = lxpool = lxrecs = lxidx1 = lxidx2 = nullptr;
    lxrulesz = lxpoolsz = lxnrec = 0;
}

// Binary search of an index (or of the records themselves when idx is
// nullptr) on field f: the record number, or -1.
int lxsearch(const uint8_t *idx, int f, const char *key)
{
    if (!lxbase || !key)
        return -1;
    uint32_t lo = 0, hi = lxnrec;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t rec = idx ? rd_le32(idx + 4 * mid) : mid;
        int c = bytecmp(field(rec, f), key);
        if (c == 0)
            return static_cast<int>(rec);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

} // namespace

int lxload(int rulever)
{
    lxclear();
    char path[1024];
    const char *name = dicname();
    if (!cfindfile(name, path)) {
        dtrace("***** lexrule file (%s) open error\n", name);
        return -1;
    }
    if (!fmap_open(&lxmap, path)) {
        dtrace("***** lexrule file (%s) open error\n", name);
        clogfail(path);
        return -1;
    }
    dtrace("Opened %s\n", path);
    const uint8_t *p = static_cast<const uint8_t *>(lxmap.view);
    if (!lxcheck(p, lxmap.size, rulever)) {
        lxclear();
        clogfail(path);
        return -1;
    }
    lxbase = p;
    return 0;
}

void lxunload()
{
    lxclear();
    fmap_close(&lxmap);
}

int lxloaded() { return lxbase != nullptr; }

const uint8_t *lxrule_data(uint32_t *size)
{
    if (size)
        *size = lxbase ? lxrulesz : 0;
    return lxbase ? lxrules : nullptr;
}

const char *lxrule_name(int n, char out[8])
{
    out[0] = 0;
    if (lxbase && n >= 0 && n < LXT_NAMES) {
        std::memcpy(out, lxrules + n * LXT_NAMESZ, LXT_NAMESZ - 1);
        out[LXT_NAMESZ - 1] = 0;
    }
    return out;
}

int lxfld_xlat(const char *name, const char **code)
{
    int r = lxsearch(lxidx1, 1, name);
    if (r < 0)
        r = lxsearch(nullptr, 0, name);
    if (r < 0)
        return 0;
    *code = field(r, 2);
    return 1;
}

int lxfld_rev(const char *code, const char **name0, const char **name1)
{
    int r = lxsearch(lxidx2, 2, code);
    if (r < 0)
        return 0;
    *name0 = field(r, 0);
    *name1 = field(r, 1);
    return 1;
}

void lxfld_get(int rec, const char **name0, const char **name1)
{
    if (!lxbase || rec < 0 || static_cast<uint32_t>(rec) >= lxnrec) {
        *name0 = *name1 = "";
        return;
    }
    *name0 = field(rec, 0);
    *name1 = field(rec, 1);
}

int lxfld_idx(const char *code) { return lxsearch(lxidx2, 2, code); }

int lxfld_count() { return lxbase ? static_cast<int>(lxnrec) : 0; }

void lxfld_setprio(const char *list)
{
    nprio = 0;
    priolist[0] = 0;
    if (!list)
        return;
    size_t len = std::strlen(list);
    if (len >= PRIO_LIST) {
        // Cut at the last '/' among the first 100 characters.
        len = 0;
        for (size_t i = 0; i < PRIO_LIST; ++i)
            if (list[i] == '/')
                len = i;
    }
    std::memcpy(priolist, list, len);
    priolist[len] = 0;
    // Split at every '/': each piece is an item, an empty one included.
    size_t start = 0;
    while (nprio < PRIO_ITEMS) {
        size_t end = start;
        while (end < len && priolist[end] != '/')
            ++end;
        char item[PRIO_LIST];
        std::memcpy(item, priolist + start, end - start);
        item[end - start] = 0;
        prioitem &it = prios[nprio++];
        it.off = static_cast<int16_t>(start);
        it.len = -1;
        const char *code;
        if (item[0] && lxfld_xlat(item, &code)) {
            size_t cl = std::strlen(code);
            if (cl > 0 && cl < PRIO_CODE) {
                std::memcpy(it.code, code, cl + 1);
                it.len = static_cast<int16_t>(cl);
            }
        }
        if (end >= len)
            break;
        start = end + 1;
    }
}

int lxfld_prio(const char *code)
{
    if (!code)
        return 0;
    for (int i = 0; i < nprio; ++i) {
        const prioitem &it = prios[i];
        if (it.len >= 0 && !std::strncmp(code, it.code, it.len))
            return i > 10 ? 0 : 10 - i;
    }
    return 0;
}

int lxfld_prioidx(int rec)
{
    if (!lxbase || rec < 0 || static_cast<uint32_t>(rec) >= lxnrec)
        return 0;
    return lxfld_prio(field(rec, 2));
}

void lxfld_dump()
{
    for (uint32_t r = 0; lxbase && r < lxnrec; ++r)
        plat_printf(stdout, "%s;%s;%s\n", field(r, 0), field(r, 1), field(r, 2));
}
