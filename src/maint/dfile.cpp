// The user-dictionary image editor: the pages of a plain image are decoded
// into entry lists, changed, and encoded back; the directory and header
// follow.  Every edit works on a copy of the image and hands it back only
// once every check has passed, so a refused edit leaves the image as it was.
//
// Units.  The directory names pages in headword order; most pages are a
// unit of their own, holding up to 35 entries in 1,628 text bytes.  A long
// entry (more than 1,628 bytes, made by the builder) fills a page whose
// slot 1 is marked as continued and goes on in the page of the next
// directory record: those two records are one unit holding one entry.  An
// edit decodes the unit the headword belongs to, changes its entry list,
// cuts the list into pages again (a long entry always alone on its pair)
// and puts the pages back in place of the unit's records:
//
//   fits               the pages the unit had are enough
//   split / new pair   more pages: taken from the free list or added at the
//                      end, each with a directory record (only while the
//                      directory keeps room for its sentinel)
//   previous page      the directory is full: the fewest leading entries
//                      that fit at the end of the previous page move there
//   next page          else the fewest trailing entries that fit in front of
//                      the next page move there
//   no room            DFE_ROOM, nothing changed
//
// Pages a unit no longer needs go onto the free list.
//
// The load and store of an image, the readers of its header, directory
// and pages and its check are in dfile_image.cpp; the commit of an image
// and the edit of the open main user dictionary are in dfile_commit.cpp,
// with their protocol.
#include "maint/dfile.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "dic/dicfile_layout.h"
#include "env/byteorder.h"
#include "env/jcode.h"
#include "japgen/tword.h"
#include "maint/dfile_int.h"

using namespace dfile_detail;

namespace {

void hdr_put(dimg &m, const hdr &x)
{
    uint8_t *h = m.b.data();
    wr_le16(h + DINF_NRECS, static_cast<uint16_t>(x.nrecs));
    wr_le16(h + DINF_RES_BLOCK, static_cast<uint16_t>(x.freehead));
    wr_le16(h + DINF_RES_NBLOCKS, static_cast<uint16_t>(x.npages));
    wr_le16(h + DINF_NBLOCKS, static_cast<uint16_t>(x.nblocks));
}

void dir_put(dimg &m, const hdr &x, const std::vector<dirrec> &d)
{
    uint8_t *base = m.b.data() + static_cast<size_t>(x.dirblock) * DIC_BLOCK;
    std::memset(base, 0, static_cast<size_t>(x.dirblocks) * DIC_BLOCK);
    for (size_t i = 0; i < d.size(); ++i) {
        std::memcpy(base + i * DDIR_REC, d[i].prefix, DDIR_PREFIX);
        wr_le16(base + i * DDIR_REC + DDIR_PAGE, static_cast<uint16_t>(d[i].page));
    }
    base[d.size() * DDIR_REC] = DDIR_SENTINEL;
}

void set_prefix(dirrec &r, std::string_view head)
{
    std::memset(r.prefix, 0, DDIR_PREFIX);
    std::string_view w = dic_lastword(head);
    std::memcpy(r.prefix, w.data(), std::min<size_t>(w.size(), DDIR_PREFIX));
}

int recs_bytes(const std::vector<rec> &v)
{
    size_t t = 0;
    for (const rec &r : v)
        t += r.text.size();
    return static_cast<int>(t);
}

bool recs_fit(const std::vector<rec> &v)
{
    return v.size() <= static_cast<size_t>(DIC_NSLOT) && recs_bytes(v) <= DIC_TEXT_LEN;
}

bool rec_long(const rec &r) { return r.text.size() > static_cast<size_t>(DIC_TEXT_LEN); }

void page_clear(uint8_t *pg)
{
    std::memset(pg, 0, DIC_PAGE);
    for (int s = 0; s < DIC_NSLOT; ++s) {
        wr_le16(pg + s * DIC_SLOT + DSLOT_TEXT, 0xFFFF);
        pg[s * DIC_SLOT + DSLOT_POS] = DSLOT_POS_EMPTY;
    }
}

// Encodes entries into page p (which must fit).
void page_put(dimg &m, const hdr &x, int p, const std::vector<rec> &v)
{
    uint8_t *pg = m.b.data() + page_at(x, p);
    page_clear(pg);
    size_t used = 0;
    for (size_t s = 0; s < v.size(); ++s) {
        std::memcpy(pg + s * DIC_SLOT, v[s].slot, DIC_SLOT);
        wr_le16(pg + s * DIC_SLOT + DSLOT_TEXT, static_cast<uint16_t>(used));
        std::memcpy(pg + DIC_TEXT_OFF + used, v[s].text.data(), v[s].text.size());
        used += v[s].text.size();
    }
}

// Encodes one long entry into page p and its continuation page q.
void pair_put(dimg &m, const hdr &x, int p, int q, const rec &r)
{
    uint8_t *pg = m.b.data() + page_at(x, p);
    page_clear(pg);
    std::memcpy(pg, r.slot, DIC_SLOT);
    wr_le16(pg + DSLOT_TEXT, 0);
    pg[DIC_SLOT + DSLOT_POS] = 0;  // slot 1: continued in the next record's page
    std::memcpy(pg + DIC_TEXT_OFF, r.text.data(), DIC_TEXT_LEN);
    uint8_t *qg = m.b.data() + page_at(x, q);
    std::memset(qg, 0, DIC_PAGE);
    wr_le16(qg + DSLOT_TEXT, 0xFFFF);
    qg[DSLOT_POS] = DSLOT_POS_EMPTY;
    std::memcpy(qg + DIC_CONT_SKIP, r.text.data() + DIC_TEXT_LEN, r.text.size() - DIC_TEXT_LEN);
}

// Replaces the translation text of r by `t`; offsets behind it move.  false
// when an offset would leave its field (binary part beyond 1,023).
bool rec_set_target(rec &r, const std::string &t)
{
    int o = r.slot[DSLOT_TARGET];
    if (!o)
        return false;
    size_t old = std::strlen(r.text.c_str() + o);
    long delta = static_cast<long>(t.size()) - static_cast<long>(old);
    r.text.replace(static_cast<size_t>(o), old, t);
    uint16_t w6 = rd_le16(r.slot + DSLOT_WORD);
    long bo = r.slot[DSLOT_BINLO] | ((w6 & 3) << 8);
    if (bo > o) {
        bo += delta;
        if (bo > DBIN_MAXOFF || bo <= o)
            return false;
        r.slot[DSLOT_BINLO] = static_cast<uint8_t>(bo & 0xFF);
        wr_le16(r.slot + DSLOT_WORD, static_cast<uint16_t>((w6 & ~3u) | ((bo >> 8) & 3)));
    }
    if (r.slot[DSLOT_SECOND] > o)
        return false;  // second field behind the translations: not produced here
    return true;
}

// Where a headword belongs: the directory record whose page takes it.
int dir_find(const std::vector<dirrec> &d, std::string_view head)
{
    std::string_view w = dic_lastword(head);
    int lo = 0, hi = static_cast<int>(d.size()) - 1, r = 0;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (dic_prefixcmp(w, d[mid].prefix) > 0) {
            r = mid;
            lo = mid + 1;
        } else
            hi = mid - 1;
    }
    return r;
}

// A fresh free page: from the free list, else a new one at the end.  -1
// when the list is broken, or it is empty and a new page would pass the
// dref range (page 8,190), the block count (65,535) or the file's other
// areas.
int take_page(dimg &m, hdr &x)
{
    if (x.freehead != DINF_NONE) {
        int p = x.freehead;
        const uint8_t *pg = page_ptr(m, x, p);
        if (!pg || p >= x.npages)
            return -1;
        x.freehead = rd_le16(pg);
        return p;
    }
    if (x.npages > DDIR_MAXPAGE)
        return -1;
    int p = x.npages;
    size_t at = page_at(x, p), end = at + DIC_PAGE;
    size_t tbl = static_cast<size_t>(rd_le16(m.b.data() + DINF_TBL_BLOCK)) * DIC_BLOCK;
    size_t dir = static_cast<size_t>(x.dirblock) * DIC_BLOCK;
    if (end > size_t{65535} * DIC_BLOCK || (tbl < end && tbl + DTBL_SIZE > at) ||
        (dir < end && dir + static_cast<size_t>(x.dirblocks) * DIC_BLOCK > at))
        return -1;
    if (m.b.size() < end)
        m.b.resize(end, 0);
    x.npages += 1;
    x.nblocks = static_cast<int>(std::max<size_t>(static_cast<size_t>(x.nblocks) + DIC_PAGE_BLOCKS, end / DIC_BLOCK));
    return p;
}

// Puts page p at the head of the free list.
void free_page(dimg &m, hdr &x, int p)
{
    uint8_t *pg = m.b.data() + page_at(x, p);
    page_clear(pg);
    wr_le16(pg, static_cast<uint16_t>(x.freehead));
    x.freehead = p;
}

// One edit in progress: a copy of the image with its header and directory.
struct ed {
    dimg m;
    hdr x;
    std::vector<dirrec> d;
    int cap;
};

ed ed_open(const dimg &img)
{
    ed e{img, hdr_get(img), {}, 0};
    e.d = dir_get(e.m, e.x);
    e.cap = dir_capacity(e.x);
    return e;
}

void ed_close(ed &e, dimg &img)
{
    e.x.nrecs = static_cast<int>(e.d.size());
    hdr_put(e.m, e.x);
    dir_put(e.m, e.x, e.d);
    img = std::move(e.m);
}

using piece = std::vector<rec>;

// The best cut of a run that fits no single page into two that fit, the
// one nearest the middle; -1 none.
int cut2(const std::vector<rec> &v)
{
    int n = static_cast<int>(v.size()), best = -1;
    for (int k = 1; k < n; ++k) {
        piece a(v.begin(), v.begin() + k), b(v.begin() + k, v.end());
        if (recs_fit(a) && recs_fit(b) && (best < 0 || std::abs(2 * k - n) < std::abs(2 * best - n)))
            best = k;
    }
    return best;
}

// Cuts an entry list into the pieces of its pages: a long entry alone (two
// pages), runs of others in as few pages as fit, two halves where one page
// is not enough.  False when an entry is longer than a page pair holds.
bool cut(const std::vector<rec> &v, std::vector<piece> *out)
{
    out->clear();
    piece run;
    auto flush = [&]() {
        if (run.empty())
            return;
        if (recs_fit(run)) {
            out->push_back(run);
        } else if (int k = cut2(run); k > 0) {
            out->emplace_back(run.begin(), run.begin() + k);
            out->emplace_back(run.begin() + k, run.end());
        } else {
            // First fit, page by page.
            piece cur;
            for (const rec &r : run) {
                cur.push_back(r);
                if (!recs_fit(cur)) {
                    cur.pop_back();
                    out->push_back(cur);
                    cur = {r};
                }
            }
            out->push_back(cur);
        }
        run.clear();
    };
    for (const rec &r : v) {
        if (r.text.size() > static_cast<size_t>(DIC_CONT_TEXT_LEN))
            return false;
        if (rec_long(r)) {
            flush();
            out->push_back({r});
        } else {
            run.push_back(r);
        }
    }
    flush();
    return true;
}

int piece_pages(const piece &p) { return p.size() == 1 && rec_long(p[0]) ? 2 : 1; }

// Puts the pieces in place of directory records [r, r + len): the unit's
// pages are used first, more are taken (each with a record) and the rest
// freed.  False when the directory or the pages run out, with the edit as
// it was (taking a page changes only the header and the image's length).
bool replace(ed &e, size_t r, size_t len, const std::vector<piece> &ps)
{
    size_t need = 0;
    for (const piece &p : ps)
        need += static_cast<size_t>(piece_pages(p));
    if (e.d.size() - len + need >= static_cast<size_t>(e.cap))
        return false;
    std::vector<int> pages;
    for (size_t i = r; i < r + len; ++i)
        pages.push_back(e.d[i].page);
    const hdr x0 = e.x;
    const size_t n0 = e.m.b.size();
    while (pages.size() < need) {
        int p = take_page(e.m, e.x);
        if (p < 0) {
            e.x = x0;
            e.m.b.resize(n0);
            return false;
        }
        pages.push_back(p);
    }
    for (size_t i = need; i < pages.size(); ++i)
        free_page(e.m, e.x, pages[i]);
    std::vector<dirrec> recs;
    size_t k = 0;
    for (const piece &p : ps) {
        dirrec dr;
        set_prefix(dr, rec_head(p[0]));
        dr.page = pages[k];
        recs.push_back(dr);
        if (piece_pages(p) == 2) {
            dirrec tail = dr;
            tail.page = pages[k + 1];
            recs.push_back(tail);
            pair_put(e.m, e.x, pages[k], pages[k + 1], p[0]);
            k += 2;
        } else {
            page_put(e.m, e.x, pages[k], p);
            k += 1;
        }
    }
    e.d.erase(e.d.begin() + static_cast<long>(r), e.d.begin() + static_cast<long>(r + len));
    e.d.insert(e.d.begin() + static_cast<long>(r), recs.begin(), recs.end());
    return true;
}

// With the directory full: the entries v of the one-page unit at record r
// (too many for it) share out with the previous page (the fewest leading
// entries that fit at its end), else with the next page (the fewest
// trailing entries that fit in front of it).  False when neither can.
bool share(ed &e, size_t r, const std::vector<rec> &v)
{
    int n = static_cast<int>(v.size());
    std::vector<rec> nb;
    if (r > 0 && !rec_istail(e.m, e.x, e.d, r - 1) && unit_get(e.m, e.x, e.d, r - 1, &nb) == 1) {
        for (int k = 1; k < n; ++k) {
            piece a = nb, b(v.begin() + k, v.end());
            a.insert(a.end(), v.begin(), v.begin() + k);
            if (recs_fit(a) && recs_fit(b)) {
                page_put(e.m, e.x, e.d[r - 1].page, a);
                page_put(e.m, e.x, e.d[r].page, b);
                set_prefix(e.d[r], rec_head(b[0]));
                return true;
            }
        }
    }
    if (r + 1 < e.d.size() && unit_get(e.m, e.x, e.d, r + 1, &nb) == 1) {
        for (int k = 1; k < n; ++k) {
            piece a(v.begin(), v.end() - k), b(v.end() - k, v.end());
            b.insert(b.end(), nb.begin(), nb.end());
            if (recs_fit(a) && recs_fit(b)) {
                page_put(e.m, e.x, e.d[r].page, a);
                page_put(e.m, e.x, e.d[r + 1].page, b);
                set_prefix(e.d[r], rec_head(a[0]));
                set_prefix(e.d[r + 1], rec_head(b[0]));
                return true;
            }
        }
    }
    return false;
}

// Writes the changed entry list v of the unit at [r, r + len) back:
// DFE_OK, or DFE_ROOM with the edit to be dropped.
int place(ed &e, size_t r, size_t len, const std::vector<rec> &v)
{
    std::vector<piece> ps;
    if (!cut(v, &ps))
        return DFE_ROOM;
    if (replace(e, r, len, ps))
        return DFE_OK;
    bool plain = len == 1 && std::none_of(v.begin(), v.end(), rec_long);
    return plain && share(e, r, v) ? DFE_OK : DFE_ROOM;
}

// Where an edit of `head` starts: the first unit that may hold it.
size_t unit_first(const ed &e, std::string_view head)
{
    size_t i = static_cast<size_t>(dir_find(e.d, head));
    while (i > 0 && rec_istail(e.m, e.x, e.d, i))
        --i;
    return i;
}

// Names of the attributes of the image's definition table.
std::set<std::string> attr_names(const dimg &m)
{
    std::set<std::string> out;
    size_t tbl = static_cast<size_t>(rd_le16(m.b.data() + DINF_TBL_BLOCK)) * DIC_BLOCK;
    if (tbl + DTBL_SIZE > m.b.size())
        return out;
    const uint8_t *t = m.b.data() + tbl;
    for (int r = 0; r < DTBL_NROWS; ++r) {
        int off = rd_les16(t + DTBL_ROWS + r * DTBL_ROW);
        if (off <= 0)
            break;
        if (off >= DTBL_STRLEN)
            continue;
        size_t len = cstrlen(t + DTBL_STRINGS + off, static_cast<size_t>(DTBL_STRLEN - off));
        if (len <= static_cast<size_t>(DTBL_STRLEN - off))
            out.emplace(reinterpret_cast<const char *>(t + DTBL_STRINGS + off), len);
    }
    return out;
}

// Whether a property text is a run of "(name value)" items naming
// attributes of the table, shorter than 200 bytes; values may hold
// strings in double quotes and nested parentheses.
bool prop_ok(const dimg &m, std::string_view p)
{
    if (p.size() >= static_cast<size_t>(DFILE_PROPMAX))
        return false;
    std::set<std::string> names = attr_names(m);
    size_t i = 0;
    while (i < p.size()) {
        if (p[i] != '(')
            return false;
        size_t sp = p.find(' ', i + 1);
        if (sp == std::string_view::npos || sp == i + 1 || !names.count(std::string(p.substr(i + 1, sp - i - 1))))
            return false;
        size_t j = sp + 1;
        int depth = 0;
        bool quote = false, any = false;
        for (; j < p.size(); ++j) {
            char c = p[j];
            if (quote) {
                if (c == '"')
                    quote = false;
            } else if (c == '"') {
                quote = true;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (depth == 0)
                    break;
                --depth;
            }
            any = true;
        }
        if (j >= p.size() || !any || quote)
            return false;
        i = j + 1;
    }
    return true;
}

}  // namespace

bool dfile_trans_equal(std::string_view s, std::string_view t)
{
    if (s == t)
        return true;
    size_t ml = 0;
    if (t.size() > 1 && t[0] == '*') {
        ml = 1 + jc_euclen(t, 1);
    } else if (t.size() > 1 && t[0] == '+') {
        size_t e = t.find('+', 1);
        if (e != std::string_view::npos)
            ml = e + 1;
    }
    if (ml == 0 || ml >= t.size())
        return false;
    std::string want(t.substr(ml));
    want += '\t';
    want.append(t.substr(0, ml));
    return s == want;
}

bool dpos_family(std::string_view n, std::string_view s)
{
    if (n == s)
        return true;
    auto starts = [](std::string_view a, std::string_view p) { return a.substr(0, p.size()) == p; };
    for (std::string_view p : {"vpt", "vpi", "adj"})
        if (starts(n, p))
            return starts(s, p);
    if (starts(n, "vi") || starts(n, "vt"))
        return starts(s, "v");
    if (starts(n, "vb"))
        return starts(s, "vi");
    if (starts(n, "adb"))
        return starts(s, "adj");
    if (starts(n, "advp"))
        return starts(s, "advp");
    if (starts(n, "adv"))
        return starts(s, "adv");
    return false;
}

int dent_check(const dimg &img, std::string_view head, std::string_view target,
               std::string_view pos, int *words)
{
    int w = 0;
    if (words)
        *words = 0;
    if (!head_ok(head, &w))
        return DFE_HEAD;
    if (words)
        *words = w;
    std::string t(target);
    if (t.empty() || tchktwx(t.c_str(), static_cast<int>(t.size())) < 0)
        return DFE_TARGET;
    if (dimg_posindex(img, pos) < 1)
        return DFE_POS;
    return DFE_OK;
}

int dfile_insert(dimg &img, std::string_view head, std::string_view target, std::string_view pos,
                 const dfile_fields &f)
{
    int words;
    int rc = dent_check(img, head, target, pos, &words);
    if (rc)
        return rc;
    if (target.size() + 1 > static_cast<size_t>(DFILE_TARGETMAX))
        return DFE_TARGET;
    bool takeverb = (f.mask & DFM_VERB) && !f.verb.empty();
    bool takeprop = (f.mask & DFM_ATTR) && !f.prop.empty();
    if (takeverb && f.verb.size() > static_cast<size_t>(DIC_CODEMAX))
        return DFE_VERB;
    if (takeprop && !prop_ok(img, f.prop))
        return DFE_PROP;

    // The record a new entry would be.
    rec nr;
    std::memset(nr.slot, 0, DIC_SLOT);
    nr.slot[DSLOT_POS] = static_cast<uint8_t>(dimg_posindex(img, pos));
    uint16_t w6 = 0;
    if (f.mask & DFM_LVL)
        w6 |= f.flag & DFILE_LVLBITS;
    if (f.mask & DFM_FLAG)
        w6 |= f.flag & DFILE_HIBITS;
    wr_le16(nr.slot + DSLOT_WORD, w6);
    wr_le32(nr.slot + DSLOT_ATTR, (f.mask & DFM_ATTR) ? f.attr & ~DSLOT_ATTR_PROP : 0);
    nr.text.assign(head);
    nr.text.push_back('\0');
    if (takeverb) {
        nr.slot[DSLOT_SECOND] = static_cast<uint8_t>(nr.text.size());
        nr.text.append(f.verb);
        nr.text.push_back('\0');
    }
    if (takeprop) {
        // A property block in the gap before the translations: no items,
        // the text five bytes after the block's start.
        const char blk[5] = {'\x80', '\0', '\x03', '\0', static_cast<char>(f.prop.size() + 1)};
        nr.text.append(blk, sizeof blk);
        nr.text.append(f.prop);
        nr.text.push_back('\0');
    }
    if (nr.text.size() > 255)
        return DFE_RECLEN;
    nr.slot[DSLOT_TARGET] = static_cast<uint8_t>(nr.text.size());
    nr.text.append(target);
    nr.text.push_back('\0');

    ed e = ed_open(img);
    size_t r = 0, len = 0, at = 0;
    bool extend = false;
    std::vector<rec> v;
    if (!e.d.empty()) {
        size_t i = unit_first(e, head);
        constexpr size_t none = static_cast<size_t>(-1);
        size_t previ = none;
        int prevn = 0;
        std::vector<rec> pv, u;
        if (i > 0) {
            size_t b = i - 1;
            while (b > 0 && rec_istail(e.m, e.x, e.d, b))
                --b;
            if (!(prevn = unit_get(e.m, e.x, e.d, b, &pv)))
                return DFE_ROOM;
            previ = b;
        }
        bool placed = false;
        while (i < e.d.size() && !placed) {
            int n = unit_get(e.m, e.x, e.d, i, &u);
            if (!n)
                return DFE_ROOM;
            for (size_t s = 0; s < u.size(); ++s) {
                int c = dic_headcmp(rec_head(u[s]), head);
                if (c == 0 && u[s].slot[DSLOT_TARGET] && dpos_family(pos, dimg_posname(e.m, u[s].slot[DSLOT_POS]))) {
                    r = i, len = static_cast<size_t>(n), v = u, at = s, extend = true;
                    placed = true;
                    break;
                }
                if (c > 0) {
                    piece grown = pv;
                    grown.push_back(nr);
                    if (s == 0 && previ != none && prevn == 1 && recs_fit(grown))
                        r = previ, len = 1, v = pv, at = pv.size();  // the end of the previous page
                    else
                        r = i, len = static_cast<size_t>(n), v = u, at = s;
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                previ = i, prevn = n, pv = u;
                i += static_cast<size_t>(n);
            }
        }
        if (!placed)
            r = previ, len = static_cast<size_t>(prevn), v = pv, at = pv.size();  // past the last entry
    }
    if (extend) {
        rec &x = v[at];
        std::string old = rec_target(x);
        for (const std::string &t : dfile_split_targets(old))
            if (dfile_trans_equal(t, target))
                return DFE_SAME;
        std::string nt = std::string(target) + "\n" + old;
        if (nt.size() + 1 > static_cast<size_t>(DFILE_TARGETMAX))
            return DFE_TOTAL;
        if (!rec_set_target(x, nt))
            return DFE_ROOM;
        uint16_t w = rd_le16(x.slot + DSLOT_WORD);
        if (f.mask & DFM_LVLOLD)
            w = static_cast<uint16_t>((w & ~DFILE_LVLBITS) | (f.flag & DFILE_LVLBITS));
        if (f.mask & DFM_FLAGOLD)
            w = static_cast<uint16_t>((w & ~DFILE_HIBITS) | (f.flag & DFILE_HIBITS));
        wr_le16(x.slot + DSLOT_WORD, w);
        if (f.mask & DFM_ATTRCLR)
            wr_le32(x.slot + DSLOT_ATTR, rd_le32(x.slot + DSLOT_ATTR) & DSLOT_ATTR_PROP);
    } else {
        v.insert(v.begin() + static_cast<long>(at), nr);
    }
    if ((rc = place(e, r, len, v)) != DFE_OK)
        return rc;
    ed_close(e, img);
    return DFE_OK;
}

dfile_fields dfile_verb_fields(std::string_view verb, int32_t flags)
{
    dfile_fields f;
    f.verb = verb;
    if (flags >= 0) {
        f.flag = static_cast<uint16_t>(flags);
        f.mask |= DFM_ATTR | DFM_LVL | DFM_FLAG | DFM_LVLOLD | DFM_FLAGOLD;
    }
    return f;
}

int dfile_insert(dimg &img, std::string_view head, std::string_view target, std::string_view pos,
                 std::string_view verb, int32_t flags)
{
    return dfile_insert(img, head, target, pos, dfile_verb_fields(verb, flags));
}

int dfile_delete(dimg &img, std::string_view head, std::string_view target, std::string_view pos)
{
    int words;
    int rc = dent_check(img, head, target, pos, &words);
    if (rc)
        return rc;
    ed e = ed_open(img);
    std::vector<rec> v;
    for (size_t i = e.d.empty() ? 0 : unit_first(e, head); i < e.d.size();) {
        int n = unit_get(e.m, e.x, e.d, i, &v);
        if (!n)
            return DFE_ROOM;
        bool past = false;
        for (size_t s = 0; s < v.size(); ++s) {
            int c = dic_headcmp(rec_head(v[s]), head);
            if (c > 0) {
                past = true;
                break;
            }
            if (c < 0 || !dpos_family(pos, dimg_posname(e.m, v[s].slot[DSLOT_POS])))
                continue;
            std::vector<std::string> ts = dfile_split_targets(rec_target(v[s]));
            if (std::find(ts.begin(), ts.end(), std::string(target)) == ts.end())
                continue;
            if (ts.size() > 1) {
                // Cut the item with one separator: the one after it, or
                // the one before it when it is the last.
                std::string old = rec_target(v[s]);
                size_t from = 0;
                for (;;) {
                    size_t j = old.find_first_of(" \n", from);
                    size_t end = j == std::string::npos ? old.size() : j;
                    if (end - from == target.size() && old.compare(from, end - from, target) == 0)
                        break;
                    from = end + 1;
                }
                size_t end = from + target.size();
                std::string nt = end < old.size() ? old.substr(0, from) + old.substr(end + 1)
                                                  : old.substr(0, from ? from - 1 : 0);
                if (!rec_set_target(v[s], nt))
                    return DFE_ROOM;
            } else {
                v.erase(v.begin() + static_cast<long>(s));
            }
            if ((rc = place(e, i, static_cast<size_t>(n), v)) != DFE_OK)
                return rc;
            ed_close(e, img);
            return DFE_OK;
        }
        if (past)
            break;
        i += static_cast<size_t>(n);
    }
    return DFE_NOTFOUND;
}
