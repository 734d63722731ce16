// The reading side of a user-dictionary image: the load that descrambles a
// file into a plain image (and the store that scrambles it back), the
// readers of its header, directory, pages and definition table, the listing
// of its entries and the structural check.  The editor (dfile.cpp) builds
// on these readers; a program that only checks or lists a user dictionary
// (the host, before it copies one into a user's folder) needs nothing of the
// editor, the engine's tables or the platform layer, only this file and the
// layout header.
#include "maint/dfile.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "dic/dicfile_layout.h"
#include "env/byteorder.h"
#include "env/dsplit.h"
#include "maint/dfile_int.h"

using namespace dfile_detail;

namespace {

// End of an entry's bytes (fields, binary part, property block) counted
// from its start, or 0 when it runs past `room`.
size_t entry_end(const uint8_t *slot, const uint8_t *e, size_t room)
{
    size_t end = cstrlen(e, room) + 1;
    for (int f : {DSLOT_SECOND, DSLOT_TARGET}) {
        size_t o = slot[f];
        if (o) {
            if (o >= room)
                return 0;
            end = std::max(end, o + cstrlen(e + o, room - o) + 1);
        }
    }
    uint16_t w6 = rd_le16(slot + DSLOT_WORD);
    size_t bo = slot[DSLOT_BINLO] | ((w6 & 3u) << 8);
    if (bo) {
        size_t dend = bo, far = bo;
        for (int i = 0; i < DBIN_MAXSEC; ++i) {
            if (bo + 2 * i + 2 > room)
                return 0;
            uint16_t w = rd_be16(e + bo + 2 * i);
            dend = bo + 2 * i + 2;
            size_t so = w & 0x7FFF;
            if (so) {
                if (bo + so + 2 > room)
                    return 0;
                far = std::max(far, bo + so + rd_be16(e + bo + so));
            }
            if (w & DBIN_LAST)
                break;
        }
        end = std::max({end, dend, far});
    }
    if (rd_le32(slot + DSLOT_ATTR) & DSLOT_ATTR_PROP) {
        size_t blk = end, p = end;
        while (p < room && (e[p] & 0x7F))
            p += 3;
        if (p + 3 > room)
            return 0;
        size_t t = blk + rd_be16(e + p + 1) + 2;
        if (t >= room)
            return 0;
        // The items, their end byte and k belong to the entry even where
        // k points the text back into them.
        end = std::max({end, p + 3, t + cstrlen(e + t, room - t) + 1});
    }
    return end > room ? 0 : end;
}

// Whether the directory, the definition table and the pages allocated
// (at least the first page, which the first edit of an empty dictionary
// adds) overlap one another or the info block (an edit rewrites the first
// and the last wholesale).
bool areas_overlap(const dimg &m, const hdr &x)
{
    struct area {
        size_t from, to;  // blocks [from, to)
    };
    size_t tbl = rd_le16(m.b.data() + DINF_TBL_BLOCK);
    const area a[] = {
        {0, 1},
        {static_cast<size_t>(x.dirblock), static_cast<size_t>(x.dirblock) + static_cast<size_t>(x.dirblocks)},
        {tbl, tbl + DTBL_BLOCKS},
        {static_cast<size_t>(x.datablock),
         static_cast<size_t>(x.datablock) + static_cast<size_t>(std::max(x.npages, 1)) * DIC_PAGE_BLOCKS},
    };
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            if (a[i].from < a[i].to && a[j].from < a[j].to && a[i].from < a[j].to && a[j].from < a[i].to)
                return true;
    return false;
}

// The definition table's name at string offset `off`, of 1 to `most`
// bytes from 0x20 (or 0x21 without `blank`) to 0x7E, NUL-terminated
// inside the string area; *name takes it.  False when it is none such.
bool tbl_name(const uint8_t *t, int off, size_t most, bool blank, std::string *name)
{
    if (off <= 0 || off >= DTBL_STRLEN)
        return false;
    const uint8_t *p = t + DTBL_STRINGS + off;
    size_t room = static_cast<size_t>(DTBL_STRLEN - off);
    size_t len = cstrlen(p, room);
    if (len == 0 || len > room || len > most)
        return false;
    for (size_t i = 0; i < len; ++i)
        if (p[i] < (blank ? 0x20 : 0x21) || p[i] > 0x7E)
            return false;
    name->assign(reinterpret_cast<const char *>(p), len);
    return true;
}

// Why the definition table cannot serve the editor and the look-up, or ""
// when it can: every part-of-speech name and attribute row that it holds
// must be whole (names of printable ASCII inside the string area, part
// of speech names of at most 4 bytes and distinct, at least one; each
// row's bits inside the attribute word, its value list ended inside the
// value table, every value named).
std::string tbl_fault(const dimg &m)
{
    const uint8_t *h = m.b.data();
    size_t at = static_cast<size_t>(rd_le16(h + DINF_TBL_BLOCK)) * DIC_BLOCK;
    if (rd_le16(h + DINF_TBL_NBLOCKS) < DTBL_BLOCKS)
        return "definition table shorter than " + std::to_string(DTBL_BLOCKS) + " blocks";
    if (at < DIC_BLOCK || at + DTBL_SIZE > m.b.size())
        return "definition table beyond the end of the file";
    const uint8_t *t = h + at;
    std::set<std::string> names;
    for (int c = 0; c < 256; ++c) {
        int off = rd_les16(t + DTBL_POSNAMES + 2 * c);
        std::string name;
        if (off == 0)
            continue;
        if (!tbl_name(t, off, DIC_CODEMAX, false, &name))
            return "definition table: part-of-speech code " + std::to_string(c) + " has no sound name";
        if (!names.insert(name).second)
            return "definition table: part of speech " + name + " named twice";
    }
    if (names.empty())
        return "definition table names no part of speech";
    names.clear();
    for (int r = 0; r < DTBL_NROWS; ++r) {
        const uint8_t *row = t + DTBL_ROWS + r * DTBL_ROW;
        int off = rd_les16(row);
        if (off <= 0)
            break;
        std::string where = "definition table: attribute row " + std::to_string(r), name;
        if (!tbl_name(t, off, DTBL_STRLEN, false, &name))
            return where + " has no sound name";
        if (!names.insert(name).second)
            return where + ": attribute " + name + " named twice";
        uint32_t mask = rd_le32(row + 4);
        int shift = row[8], width = row[9];
        if (width < 1 || shift + width > 32 || mask == 0 || (mask >> shift) >> (width - 1) > 1 ||
            (mask & ((1u << shift) - 1)) != 0)
            return where + " (" + name + "): its bits are not those of its shift and width";
        int k = rd_le16(row + 2) + 1;
        for (; k < DTBL_NVALUES; ++k) {
            int vo = rd_les16(t + DTBL_VALUES + 2 * k);
            std::string value;
            if (vo < 1)
                break;
            if (!tbl_name(t, vo, DTBL_STRLEN, true, &value))
                return where + " (" + name + "): value " + std::to_string(k - rd_le16(row + 2)) + " has no sound name";
        }
        if (k >= DTBL_NVALUES)
            return where + " (" + name + "): its values run past the value table";
    }
    return "";
}

// Why the open would leave out the phrase index that the image declares
// (within the image) as damaged, or nullptr when it would use it, or there
// is none, or it is an earlier build's, which the open passes over without
// a word.
const char *phx_fault(const dimg &m)
{
    const uint8_t *h = m.b.data();
    size_t at = static_cast<size_t>(rd_le16(h + DINF_PHX_BLOCK)) * DIC_BLOCK;
    size_t len = static_cast<size_t>(rd_le16(h + DINF_PHX_NBLOCKS)) * DIC_BLOCK;
    if (at == 0)
        return nullptr;
    // The area is stored plain: the image, unscrambled whole, holds it
    // changed by the table, which is taken off again.
    std::vector<uint8_t> area(h + at, h + at + len);
    dic_tbl_apply(area.data(), len, h, -1);
    dic_phx_shape shape;
    switch (dic_phx_judge(area.data(), len, h, &shape)) {
    case DPHX_AREA_OK:
    case DPHX_AREA_EARLIER:
        return nullptr;
    case DPHX_AREA_NOMARK:
        return "phrase index damaged (no mark)";
    case DPHX_AREA_CHECK:
        return "phrase index damaged (check value differs)";
    case DPHX_AREA_TABLE:
        return "phrase index damaged (table does not fit)";
    default:
        return "phrase index damaged (second-word table does not fit)";
    }
}

// The load of dimg_load and dimg_load_old: an old-format file is taken
// (and converted in the image) only with `old_ok`, *old then set.
int load(const uint8_t *file, size_t n, dimg *img, bool old_ok, bool *old, std::string *fault)
{
    auto bad = [&](const char *why) {
        if (fault)
            *fault = why;
        return 1;
    };
    if (old)
        *old = false;
    if (n < static_cast<size_t>(DIC_BLOCK) || n % DIC_BLOCK)
        return bad("file size is not a whole number of blocks");
    img->b.assign(file, file + n);
    uint8_t *b = img->b.data();
    dic_key_apply(b, DINF_TABLE_LEN, +1);
    uint8_t table[DINF_TABLE_LEN];
    std::memcpy(table, b, DINF_TABLE_LEN);
    dic_tbl_apply(b + DINF_TABLE_LEN, n - DINF_TABLE_LEN, table, +1);
    hdr x = hdr_get(*img);
    if (!b[DINF_USER])
        return bad("not a user dictionary");
    if (b[DINF_DIRECTION] != 0)
        return bad("not an English-to-Japanese dictionary");
    bool aged = b[DINF_FLAGS] == 0;
    if (b[DINF_FLAGS] != DINF_FLAG_CURRENT && !(aged && old_ok))
        return bad("not a user dictionary of the current format");
    size_t dirend = (static_cast<size_t>(x.dirblock) + x.dirblocks) * DIC_BLOCK;
    if (x.dirblock < 1 || dirend > n || x.nrecs >= dir_capacity(x))
        return bad("directory beyond the end of the file or without room for its sentinel");
    if (x.datablock < 1 || page_at(x, x.npages) > n || x.npages > DDIR_MAXPAGE + 1)
        return bad("pages allocated beyond the end of the file");
    if (areas_overlap(*img, x))
        return bad("header, directory, definition table and pages overlap");
    std::vector<dirrec> d = dir_get(*img, x);
    for (const dirrec &r : d)
        if (r.page < 0 || r.page >= x.npages)
            return bad("a directory record names a page out of range");
    if (aged) {
        // As the first opening converts the file (dicoldconv).
        for (size_t i = 0; i < d.size();) {
            uint8_t *pg = b + page_at(x, d[i].page);
            dic_oldconv_page(pg);
            i += dic_page_continues(pg) ? 2 : 1;
        }
        b[DINF_FLAGS] = DINF_FLAG_CURRENT;
        if (old)
            *old = true;
    }
    return 0;
}

}  // namespace

namespace dfile_detail {

hdr hdr_get(const dimg &m)
{
    const uint8_t *h = m.b.data();
    return {rd_le16(h + DINF_DIR_BLOCK), rd_le16(h + DINF_DIR_NBLOCKS), rd_le16(h + DINF_DATA_BLOCK),
            rd_le16(h + DINF_NRECS),     rd_le16(h + DINF_RES_BLOCK),   rd_le16(h + DINF_RES_NBLOCKS),
            rd_le16(h + DINF_NBLOCKS)};
}

std::vector<dirrec> dir_get(const dimg &m, const hdr &x)
{
    std::vector<dirrec> d(static_cast<size_t>(x.nrecs));
    const uint8_t *base = m.b.data() + static_cast<size_t>(x.dirblock) * DIC_BLOCK;
    for (int i = 0; i < x.nrecs; ++i) {
        std::memcpy(d[i].prefix, base + i * DDIR_REC, DDIR_PREFIX);
        d[i].page = rd_les16(base + i * DDIR_REC + DDIR_PAGE);
    }
    return d;
}

size_t cstrlen(const uint8_t *p, size_t room)
{
    const void *z = std::memchr(p, 0, room);
    return z ? static_cast<size_t>(static_cast<const uint8_t *>(z) - p) : room + 1;
}

const uint8_t *page_ptr(const dimg &m, const hdr &x, int p)
{
    if (p < 0)
        return nullptr;
    size_t at = page_at(x, p);
    return at + DIC_PAGE > m.b.size() ? nullptr : m.b.data() + at;
}

bool rec_istail(const dimg &m, const hdr &x, const std::vector<dirrec> &d, size_t i)
{
    if (i == 0 || i >= d.size())
        return false;
    const uint8_t *pg = page_ptr(m, x, d[i - 1].page);
    return pg && dic_page_continues(pg);
}

int unit_get(const dimg &m, const hdr &x, const std::vector<dirrec> &d, size_t i, std::vector<rec> *out)
{
    out->clear();
    if (i >= d.size())
        return 0;
    const uint8_t *pg = page_ptr(m, x, d[i].page);
    if (!pg)
        return 0;
    if (dic_page_continues(pg)) {
        if (i + 1 >= d.size() || d[i + 1].page == d[i].page || rd_les16(pg + DSLOT_TEXT) != 0)
            return 0;
        const uint8_t *q = page_ptr(m, x, d[i + 1].page);
        if (!q || rd_les16(q + DSLOT_TEXT) >= 0)
            return 0;
        std::string area(reinterpret_cast<const char *>(pg + DIC_TEXT_OFF), DIC_TEXT_LEN);
        area.append(reinterpret_cast<const char *>(q + DIC_CONT_SKIP), DIC_PAGE - DIC_CONT_SKIP);
        size_t end = entry_end(pg, reinterpret_cast<const uint8_t *>(area.data()), area.size());
        if (!end)
            return 0;
        rec r;
        std::memcpy(r.slot, pg, DIC_SLOT);
        r.text = area.substr(0, end);
        out->push_back(std::move(r));
        return 2;
    }
    int n = 0;
    while (n < DIC_NSLOT && rd_les16(pg + n * DIC_SLOT + DSLOT_TEXT) >= 0)
        ++n;
    int prev = -1;
    for (int s = 0; s < n; ++s) {
        const uint8_t *sl = pg + s * DIC_SLOT;
        int off = rd_les16(sl + DSLOT_TEXT);
        if (off <= prev || off >= DIC_TEXT_LEN)
            return 0;
        int lim = s + 1 < n ? rd_les16(pg + (s + 1) * DIC_SLOT + DSLOT_TEXT) : DIC_TEXT_LEN;
        if (lim <= off || lim > DIC_TEXT_LEN)
            return 0;
        size_t end = entry_end(sl, pg + DIC_TEXT_OFF + off, static_cast<size_t>(lim - off));
        if (!end)
            return 0;
        rec r;
        std::memcpy(r.slot, sl, DIC_SLOT);
        wr_le16(r.slot + DSLOT_TEXT, 0);
        r.text.assign(reinterpret_cast<const char *>(pg + DIC_TEXT_OFF + off), end);
        out->push_back(std::move(r));
        prev = off;
    }
    return 1;
}

std::string rec_target(const rec &r)
{
    int o = r.slot[DSLOT_TARGET];
    return o ? std::string(r.text.c_str() + o) : std::string();
}

bool head_ok(std::string_view h, int *words)
{
    *words = 0;
    if (h.empty() || h.size() > static_cast<size_t>(DIC_HEADMAX))
        return false;
    for (const std::string &w : dsplit(h, " ", true)) {
        if (w.empty() || w.size() > static_cast<size_t>(DIC_WORDMAX))
            return false;
        for (char c : w)
            if (static_cast<uint8_t>(c) < 0x21 || static_cast<uint8_t>(c) > 0x7E)
                return false;
        ++*words;
    }
    return true;
}

}  // namespace dfile_detail

std::vector<std::string> dfile_split_targets(std::string_view t) { return dsplit(t, " \n", false); }

int dimg_load(const uint8_t *file, size_t n, dimg *img) { return load(file, n, img, false, nullptr, nullptr); }

int dimg_load(const uint8_t *file, size_t n, dimg *img, std::string *fault)
{
    return load(file, n, img, false, nullptr, fault);
}

int dimg_load_old(const uint8_t *file, size_t n, dimg *img, bool *old, std::string *fault)
{
    return load(file, n, img, true, old, fault);
}

int dimg_lexver(const uint8_t *file, size_t n)
{
    if (n < static_cast<size_t>(DIC_BLOCK))
        return -1;
    uint8_t inf[DIC_BLOCK];
    std::memcpy(inf, file, DIC_BLOCK);
    dic_key_apply(inf, DINF_TABLE_LEN, +1);
    dic_tbl_apply(inf + DINF_TABLE_LEN, DIC_BLOCK - DINF_TABLE_LEN, inf, +1);
    int v = rd_les16(inf + DINF_LEXVER);
    return v < 0 ? -1 : v;
}

void dimg_drop_phx(dimg *img)
{
    if (img->b.size() < static_cast<size_t>(DIC_BLOCK))
        return;
    wr_le16(img->b.data() + DINF_PHX_BLOCK, 0);
    wr_le16(img->b.data() + DINF_PHX_NBLOCKS, 0);
}

void dimg_store(const dimg &img, std::vector<uint8_t> *out)
{
    *out = img.b;
    uint8_t *b = out->data();
    // The phrase index described the pages as built; edited pages need not
    // match it, so the stored image declares none.
    wr_le16(b + DINF_PHX_BLOCK, 0);
    wr_le16(b + DINF_PHX_NBLOCKS, 0);
    uint8_t table[DINF_TABLE_LEN];
    std::memcpy(table, b, DINF_TABLE_LEN);
    dic_tbl_apply(b + DINF_TABLE_LEN, out->size() - DINF_TABLE_LEN, table, -1);
    dic_key_apply(b, DINF_TABLE_LEN, -1);
}

int dimg_posindex(const dimg &img, std::string_view name)
{
    size_t tbl = static_cast<size_t>(rd_le16(img.b.data() + DINF_TBL_BLOCK)) * DIC_BLOCK;
    if (name.empty() || tbl + DTBL_SIZE > img.b.size())
        return -1;
    for (int i = 1; i < 256; ++i)
        if (dimg_posname(img, i) == name)
            return i;
    return -1;
}

std::string dimg_posname(const dimg &img, int i)
{
    size_t tbl = static_cast<size_t>(rd_le16(img.b.data() + DINF_TBL_BLOCK)) * DIC_BLOCK;
    if (i < 0 || i > 255 || tbl + DTBL_SIZE > img.b.size())
        return {};
    const uint8_t *t = img.b.data() + tbl;
    int off = rd_les16(t + DTBL_POSNAMES + 2 * i);
    if (off <= 0 || off >= DTBL_STRLEN)
        return {};
    const char *s = reinterpret_cast<const char *>(t + DTBL_STRINGS + off);
    size_t len = cstrlen(t + DTBL_STRINGS + off, static_cast<size_t>(DTBL_STRLEN - off));
    if (len > static_cast<size_t>(DTBL_STRLEN - off))
        return {};
    return std::string(s, len);
}

int dimg_list(const dimg &img, std::vector<dimg_entry> *out)
{
    out->clear();
    hdr x = hdr_get(img);
    std::vector<dirrec> d = dir_get(img, x);
    std::vector<rec> v;
    for (size_t i = 0; i < d.size();) {
        int n = unit_get(img, x, d, i, &v);
        if (!n)
            return 1;
        for (const rec &e : v) {
            dimg_entry de;
            de.head = std::string(rec_head(e));
            de.pos = e.slot[DSLOT_POS];
            if (e.slot[DSLOT_SECOND])
                de.second = e.text.c_str() + e.slot[DSLOT_SECOND];
            de.targets = dfile_split_targets(rec_target(e));
            de.flag = rd_le16(e.slot + DSLOT_WORD);
            de.attr = rd_le32(e.slot + DSLOT_ATTR);
            std::memcpy(de.slot, e.slot, DIC_SLOT);
            de.text = e.text;
            out->push_back(std::move(de));
        }
        i += static_cast<size_t>(n);
    }
    return 0;
}

int dimg_check(const dimg &img, std::string *fault)
{
    auto bad = [&](const std::string &s) {
        *fault = s;
        return 1;
    };
    if (img.b.size() < static_cast<size_t>(DIC_BLOCK) || img.b.size() % DIC_BLOCK)
        return bad("file size is not a whole number of blocks");
    hdr x = hdr_get(img);
    size_t n = img.b.size();
    if ((static_cast<size_t>(x.dirblock) + x.dirblocks) * DIC_BLOCK > n)
        return bad("directory beyond the end of the file");
    if (x.nrecs >= dir_capacity(x))
        return bad("directory records in use leave no room for the sentinel");
    if (page_at(x, x.npages) > n)
        return bad("pages allocated beyond the end of the file");
    if (areas_overlap(img, x))
        return bad("header, directory, definition table and pages overlap");
    if (static_cast<size_t>(x.nblocks) * DIC_BLOCK != page_at(x, x.npages) &&
        static_cast<size_t>(x.nblocks) * DIC_BLOCK != n)
        return bad("block count does not match the file");
    const uint8_t *dirb = img.b.data() + static_cast<size_t>(x.dirblock) * DIC_BLOCK;
    if (dirb[x.nrecs * DDIR_REC] != DDIR_SENTINEL)
        return bad("no sentinel after the directory records in use");
    std::vector<dirrec> d = dir_get(img, x);
    std::set<int> used;
    for (size_t i = 0; i < d.size(); ++i) {
        std::string where = "directory record " + std::to_string(i);
        if (d[i].page < 0 || d[i].page >= x.npages)
            return bad(where + ": page out of range");
        if (!used.insert(d[i].page).second)
            return bad(where + ": page named twice");
        if (i && std::strncmp(reinterpret_cast<const char *>(d[i - 1].prefix),
                              reinterpret_cast<const char *>(d[i].prefix), DDIR_PREFIX) > 0)
            return bad(where + ": prefixes out of order");
    }
    if (std::string why = tbl_fault(img); !why.empty())
        return bad(why);
    // Every area the open reads, with the open's own bounds (the phrase
    // index among them, which an edit drops but the first open of a copy
    // reads), so that a file that passes opens.
    if (const char *why = dic_inf_fault(img.b.data(), static_cast<int64_t>(n)))
        return bad(why);
    if (const char *why = phx_fault(img))
        return bad(why);
    std::string last;
    bool havelast = false;
    std::vector<rec> v;
    for (size_t i = 0; i < d.size();) {
        std::string where = "directory record " + std::to_string(i);
        int k = unit_get(img, x, d, i, &v);
        if (!k)
            return bad(where + ": page " + std::to_string(d[i].page) + " slots or texts broken");
        if (v.empty())
            return bad(where + ": page without entries");
        if (dic_prefixcmp(dic_lastword(rec_head(v[0])), d[i].prefix) != 0)
            return bad(where + ": prefix is not that of the page's first entry");
        for (const rec &e : v) {
            std::string h(rec_head(e));
            int w;
            if (!head_ok(h, &w))
                return bad(where + ": bad headword");
            if (dimg_posname(img, e.slot[DSLOT_POS]).empty())
                return bad(where + ": headword " + h + " has part-of-speech code " +
                           std::to_string(e.slot[DSLOT_POS]) + ", which the definition table does not name");
            if (havelast && dic_headcmp(last, h) > 0)
                return bad(where + ": headword " + h + " out of order");
            last = h;
            havelast = true;
        }
        i += static_cast<size_t>(k);
    }
    std::set<int> seen;
    for (int p = x.freehead; p != DINF_NONE;) {
        if (p < 0 || p >= x.npages)
            return bad("free list names page " + std::to_string(p) + " out of range");
        if (used.count(p))
            return bad("free list names page " + std::to_string(p) + " of the directory");
        if (!seen.insert(p).second)
            return bad("free list loops at page " + std::to_string(p));
        p = rd_le16(img.b.data() + page_at(x, p));
    }
    return 0;
}
