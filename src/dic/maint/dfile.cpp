// The user-dictionary image editor: pages are decoded into entry lists,
// changed, and encoded back; the directory and header follow.  Every edit
// works on copies and writes them into the image only once every check has
// passed, so a refused edit leaves the image as it was.
#include "dic/maint/dfile.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "dic/dcache.h"
#include "dic/dicfile.h"
#include "dic/dicfile_layout.h"
#include "env/byteorder.h"
#include "japgen/tword.h"
#include "plat/plat_file.h"

namespace {

// Turns a user-dictionary file into a plain image in memory, adds or removes one translation,
// lists or checks the entries, and writes the file back. dfile_user_edit runs the whole path:
// dimg_load decodes, dfile_insert or dfile_delete edits, dfile_commit encodes and saves,
// dfile_reopen has the file read again. An edit takes the header, the directory and single pages
// out as hdr, dirrec and rec values; a changed page, its directory prefix and the header counts
// depend on one another and go back together. Directory and entries both follow headword order,
// which the searches rely on.
struct rec {
    // The text offset in here is 0 while the entry is decoded, as page_put assigns a new one; the
    // other offsets count from the headword and stay valid when the entry changes place.
    uint8_t slot[DIC_SLOT];
    std::string text;  // the entry's bytes from its headword on
};

struct dirrec {
    // Start of the word dic_lastword picks from the headword of the page's first entry, padded
    // with zeros; a word of full width has no NUL behind it.
    uint8_t prefix[DDIR_PREFIX];
    int page;
};

// Working copy of the header numbers. npages counts free pages too, so page_at(x, npages) is the
// end of the page area; freehead is DINF_NONE when no page is free.
struct hdr {
    int dirblock, dirblocks, datablock, nrecs, freehead, npages, nblocks;
};

hdr hdr_get(const dimg &m)
{
    const uint8_t *h = m.b.data();
    return {rd_le16(h + DINF_DIR_BLOCK), rd_le16(h + DINF_DIR_NBLOCKS), rd_le16(h + DINF_DATA_BLOCK),
            rd_le16(h + DINF_NRECS),     rd_le16(h + DINF_RES_BLOCK),   rd_le16(h + DINF_RES_NBLOCKS),
            rd_le16(h + DINF_NBLOCKS)};
}

// Stores the four numbers an edit can change; the places of the directory and the data area stay
// fixed. It has to run after take_page, which changes x and not the image's header.
void hdr_put(dimg &m, const hdr &x)
{
    uint8_t *h = m.b.data();
    wr_le16(h + DINF_NRECS, static_cast<uint16_t>(x.nrecs));
    wr_le16(h + DINF_RES_BLOCK, static_cast<uint16_t>(x.freehead));
    wr_le16(h + DINF_RES_NBLOCKS, static_cast<uint16_t>(x.npages));
    wr_le16(h + DINF_NBLOCKS, static_cast<uint16_t>(x.nblocks));
}

// A record cut off at the end of the last block does not count. The number in use must stay below
// this, because dir_put writes a sentinel behind the last record.
int dir_capacity(const hdr &x) { return x.dirblocks * DIC_BLOCK / DDIR_REC; }

size_t page_at(const hdr &x, int p) { return (static_cast<size_t>(x.datablock) + static_cast<size_t>(p) * DIC_PAGE_BLOCKS) * DIC_BLOCK; }

// Reads nrecs records without a bounds check, so the header must have passed the range tests of
// dimg_load or dimg_check. Page numbers are read as signed, which turns large values negative for
// the callers' range tests.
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

void dir_put(dimg &m, const hdr &x, const std::vector<dirrec> &d)
{
    uint8_t *base = m.b.data() + static_cast<size_t>(x.dirblock) * DIC_BLOCK;
    // Clearing the whole directory removes records left behind when the list has become shorter.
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

// Without a NUL within room the result is room + 1, more than a real length can be, so the
// callers' comparisons with room fail as they should.
size_t cstrlen(const uint8_t *p, size_t room)
{
    const void *z = std::memchr(p, 0, room);
    return z ? static_cast<size_t>(static_cast<const uint8_t *>(z) - p) : room + 1;
}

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
    // The binary part's offset has ten bits: the low byte in its own slot field, bits 8 and 9 in
    // the two lowest bits of the slot word. For 300 these are 0x2C and 1, as 256 + 44 = 300.
    size_t bo = slot[DSLOT_BINLO] | ((w6 & 3u) << 8);
    if (bo) {
        // The end of the binary part is the larger of the end of its word table (dend) and the
        // farthest section end (far). Section offsets count from bo, and a section's length word
        // includes itself. Each read is preceded by a check against room.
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
        // The property block has no offset in the slot: it starts where everything before it ends,
        // so this step must come last. Its 3-byte rows run up to one whose first byte has its low
        // seven bits zero, and that row's number leads to the last text. With the block at 20 and
        // only a closing row holding 1, the text is at 20 + 1 + 2 = 23, right behind the row.
        size_t blk = end, p = end;
        while (p < room && (e[p] & 0x7F))
            p += 3;
        if (p + 3 > room)
            return 0;
        size_t t = blk + rd_be16(e + p + 1) + 2;
        if (t >= room)
            return 0;
        end = std::max(end, t + cstrlen(e + t, room - t) + 1);
    }
    // Also catches a field without its NUL, whose end came out as room + 2.
    return end > room ? 0 : end;
}

// Decodes page p into its entries; false when its slots or texts do not
// hold together (or it continues into another page).
bool page_get(const dimg &m, const hdr &x, int p, std::vector<rec> *out)
{
    out->clear();
    size_t at = page_at(x, p);
    if (p < 0 || at + DIC_PAGE > m.b.size())
        return false;
    const uint8_t *pg = m.b.data() + at;
    int n = 0;
    // Used slots come first; page_put fills the others with 0xFFFF, which reads as -1 and ends the
    // count.
    while (n < DIC_NSLOT && rd_les16(pg + n * DIC_SLOT + DSLOT_TEXT) >= 0)
        ++n;
    if (n == 1 && pg[DIC_SLOT + DSLOT_POS] == 0)
        return false;  // continuation pages are not edited
    int prev = -1;
    for (int s = 0; s < n; ++s) {
        const uint8_t *sl = pg + s * DIC_SLOT;
        int off = rd_les16(sl + DSLOT_TEXT);
        // Text offsets must rise strictly, because the next slot's offset, or the end of the text
        // area, is the limit for this entry.
        if (off <= prev || off >= DIC_TEXT_LEN)
            return false;
        int lim = s + 1 < n ? rd_les16(pg + (s + 1) * DIC_SLOT + DSLOT_TEXT) : DIC_TEXT_LEN;
        if (lim <= off || lim > DIC_TEXT_LEN)
            return false;
        size_t end = entry_end(sl, pg + DIC_TEXT_OFF + off, static_cast<size_t>(lim - off));
        if (!end)
            return false;
        rec r;
        std::memcpy(r.slot, sl, DIC_SLOT);
        wr_le16(r.slot + DSLOT_TEXT, 0);
        // Takes the bytes up to the computed end, not up to the next entry, so unused gaps
        // disappear when the page is written again.
        r.text.assign(reinterpret_cast<const char *>(pg + DIC_TEXT_OFF + off), end);
        out->push_back(std::move(r));
        prev = off;
    }
    return true;
}

int recs_bytes(const std::vector<rec> &v)
{
    size_t t = 0;
    for (const rec &r : v)
        t += r.text.size();
    return static_cast<int>(t);
}

// A page has two separate limits, slots and text bytes; many short entries reach the first, a few
// long ones the second.
bool recs_fit(const std::vector<rec> &v)
{
    return v.size() <= static_cast<size_t>(DIC_NSLOT) && recs_bytes(v) <= DIC_TEXT_LEN;
}

// Encodes entries into page p (which must fit).
void page_put(dimg &m, const hdr &x, int p, const std::vector<rec> &v)
{
    uint8_t *pg = m.b.data() + page_at(x, p);
    // Wiping the page also removes the free-list link that a page from take_page may still carry.
    std::memset(pg, 0, DIC_PAGE);
    for (int s = 0; s < DIC_NSLOT; ++s) {
        wr_le16(pg + s * DIC_SLOT + DSLOT_TEXT, 0xFFFF);
        pg[s * DIC_SLOT + DSLOT_POS] = DSLOT_POS_EMPTY;
    }
    size_t used = 0;
    for (size_t s = 0; s < v.size(); ++s) {
        std::memcpy(pg + s * DIC_SLOT, v[s].slot, DIC_SLOT);
        wr_le16(pg + s * DIC_SLOT + DSLOT_TEXT, static_cast<uint16_t>(used));
        // Texts are laid end to end in list order, which gives the strictly rising offsets
        // page_get asks for.
        std::memcpy(pg + DIC_TEXT_OFF + used, v[s].text.data(), v[s].text.size());
        used += v[s].text.size();
    }
}

// The view stops at the first NUL and points into r.text, so it must not be kept across a change
// of the entry.
std::string_view rec_head(const rec &r) { return std::string_view(r.text.c_str()); }

std::string rec_target(const rec &r)
{
    int o = r.slot[DSLOT_TARGET];
    return o ? std::string(r.text.c_str() + o) : std::string();
}

// Splits at blanks and LFs; leading, trailing and doubled separators give no empty items.
std::vector<std::string> split_targets(std::string_view t)
{
    std::vector<std::string> v;
    size_t i = 0;
    while (i <= t.size()) {
        size_t j = t.find_first_of(" \n", i);
        if (j == std::string_view::npos)
            j = t.size();
        if (j > i)
            v.emplace_back(t.substr(i, j - i));
        i = j + 1;
    }
    return v;
}

// Replaces the translation text of r by `t`; offsets behind it move.  false
// when an offset would leave its field (binary part beyond 1,023).
bool rec_set_target(rec &r, const std::string &t)
{
    int o = r.slot[DSLOT_TARGET];
    if (!o)
        return false;
    size_t old = std::strlen(r.text.c_str() + o);
    // Growing cat to dog LF cat gives 7 - 3 = 4, so a binary part at 14 moves to 18. Section
    // offsets count from the start of the binary part and need no change.
    long delta = static_cast<long>(t.size()) - static_cast<long>(old);
    r.text.replace(static_cast<size_t>(o), old, t);
    uint16_t w6 = rd_le16(r.slot + DSLOT_WORD);
    long bo = r.slot[DSLOT_BINLO] | ((w6 & 3) << 8);
    if (bo > o) {
        bo += delta;
        if (bo > DBIN_MAXOFF || bo <= o)
            return false;
        r.slot[DSLOT_BINLO] = static_cast<uint8_t>(bo & 0xFF);
        // Bits 2 to 15 of this word are not part of the offset and must be kept.
        wr_le16(r.slot + DSLOT_WORD, static_cast<uint16_t>((w6 & ~3u) | ((bo >> 8) & 3)));
    }
    if (r.slot[DSLOT_SECOND] > o)
        return false;  // second field behind the translations: not produced here
    return true;
}

// A fresh free page: from the free list, else a new one at the end.  -1
// when the list is empty and the page number would pass the dref range.
int take_page(dimg &m, hdr &x)
{
    if (x.freehead != DINF_NONE) {
        int p = x.freehead;
        size_t at = page_at(x, p);
        if (at + DIC_PAGE > m.b.size())
            return -1;
        // The first two bytes of a free page hold the number of the next free one, or DINF_NONE.
        // Taking a page from the list leaves npages alone, since free pages are counted in it.
        x.freehead = rd_le16(m.b.data() + at);
        return p;
    }
    if (x.npages > DDIR_MAXPAGE)
        return -1;
    int p = x.npages;
    size_t end = page_at(x, p) + DIC_PAGE;
    // Room already present behind the last page is used before the image grows. The resize can
    // move the bytes, so pointers into m.b taken earlier must not be used afterwards.
    if (m.b.size() < end)
        m.b.resize(end, 0);
    x.npages += 1;
    x.nblocks += DIC_PAGE_BLOCKS;
    return p;
}

// Accepts words of printable ASCII with exactly one blank between them and counts them: take off
// gives 2, while a leading, trailing or doubled blank makes an empty word and fails.
bool head_ok(std::string_view h, int *words)
{
    *words = 0;
    if (h.empty() || h.size() > static_cast<size_t>(DIC_HEADMAX))
        return false;
    size_t i = 0;
    while (i <= h.size()) {
        size_t j = h.find(' ', i);
        if (j == std::string_view::npos)
            j = h.size();
        size_t n = j - i;
        if (n < 1 || n > static_cast<size_t>(DIC_WORDMAX))
            return false;
        for (size_t k = i; k < j; ++k)
            if (static_cast<uint8_t>(h[k]) < 0x21 || static_cast<uint8_t>(h[k]) > 0x7E)
                return false;
        ++*words;
        i = j + 1;
    }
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

}  // namespace

// Returns 0, or 1 for a file it refuses; img has been overwritten by then unless the size alone
// was wrong.
int dimg_load(const uint8_t *file, size_t n, dimg *img)
{
    if (n < static_cast<size_t>(DIC_BLOCK) || n % DIC_BLOCK)
        return 1;
    img->b.assign(file, file + n);
    uint8_t *b = img->b.data();
    // The table at the front must be decoded first, as it is what decodes the rest of the file.
    dic_key_apply(b, DINF_TABLE_LEN, +1);
    uint8_t table[DINF_TABLE_LEN];
    std::memcpy(table, b, DINF_TABLE_LEN);
    dic_tbl_apply(b + DINF_TABLE_LEN, n - DINF_TABLE_LEN, table, +1);
    hdr x = hdr_get(*img);
    if (!b[DINF_USER] || b[DINF_DIRECTION] != 0 || b[DINF_FLAGS] != DINF_FLAG_CURRENT)
        return 1;
    size_t dirend = (static_cast<size_t>(x.dirblock) + x.dirblocks) * DIC_BLOCK;
    // These ranges are what dir_get and page_at rely on, so they are tested before the directory
    // is read. Page numbers start at 0, hence up to DDIR_MAXPAGE + 1 pages.
    if (x.dirblock < 1 || dirend > n || x.nrecs >= dir_capacity(x) || x.datablock < 1 ||
        page_at(x, x.npages) > n || x.npages > DDIR_MAXPAGE + 1)
        return 1;
    for (const dirrec &r : dir_get(*img, x))
        if (r.page < 0 || r.page >= x.npages)
            return 1;
    return 0;
}

// Reverses dimg_load in the opposite order: the table is copied while still plain, used on the
// rest, and encoded itself last. The image stays plain and can be edited further.
void dimg_store(const dimg &img, std::vector<uint8_t> *out)
{
    *out = img.b;
    uint8_t *b = out->data();
    uint8_t table[DINF_TABLE_LEN];
    std::memcpy(table, b, DINF_TABLE_LEN);
    dic_tbl_apply(b + DINF_TABLE_LEN, out->size() - DINF_TABLE_LEN, table, -1);
    dic_key_apply(b, DINF_TABLE_LEN, -1);
}

int dimg_posindex(const dimg &img, std::string_view name)
{
    size_t tbl = static_cast<size_t>(rd_le16(img.b.data() + DINF_TBL_BLOCK)) * DIC_BLOCK;
    // dimg_posname gives an empty string for unused entries, so an empty name would match one of
    // them if it were let through.
    if (name.empty() || tbl + DTBL_SIZE > img.b.size())
        return -1;
    // Index 0 is left out, so callers can treat results below 1 as not found; of equal names the
    // lowest index wins.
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

// Tells whether a stored part of speech s may serve a requested n. The test is not symmetric: n vt
// accepts s vb, as it begins with v, while n vb accepts only what begins with vi. Longer prefixes
// come before shorter ones, since advp also begins with adv and would otherwise accept all adverb
// codes. Other codes must be equal.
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

// Tests headword, translation and part of speech in that order and returns the code of the first
// that fails. The word count is set once the headword has passed, even if a later test fails, and
// is 0 otherwise.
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

// Walks the directory, so entries come out in its order and free pages are not visited. On 1, out
// holds the entries of the pages decoded before the broken one.
int dimg_list(const dimg &img, std::vector<dimg_entry> *out)
{
    out->clear();
    hdr x = hdr_get(img);
    std::vector<rec> v;
    for (const dirrec &r : dir_get(img, x)) {
        if (!page_get(img, x, r.page, &v))
            return 1;
        for (const rec &e : v) {
            dimg_entry d;
            d.head = std::string(rec_head(e));
            d.pos = e.slot[DSLOT_POS];
            if (e.slot[DSLOT_SECOND])
                d.second = e.text.c_str() + e.slot[DSLOT_SECOND];
            d.targets = split_targets(rec_target(e));
            out->push_back(std::move(d));
        }
    }
    return 0;
}

// Stops at the first fault, returns 1 and describes it in fault; on 0 fault is left untouched. The
// size and header tests come first because the later reads depend on them.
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
    // Two counts are accepted: up to the end of the last page, or up to the end of a file that has
    // spare blocks behind it.
    if (static_cast<size_t>(x.nblocks) * DIC_BLOCK != page_at(x, x.npages) &&
        static_cast<size_t>(x.nblocks) * DIC_BLOCK != n)
        return bad("block count does not match the file");
    const uint8_t *dirb = img.b.data() + static_cast<size_t>(x.dirblock) * DIC_BLOCK;
    if (dirb[x.nrecs * DDIR_REC] != DDIR_SENTINEL)
        return bad("no sentinel after the directory records in use");
    std::vector<dirrec> d = dir_get(img, x);
    std::set<int> used;
    std::string last;
    bool havelast = false;
    std::vector<rec> v;
    for (size_t i = 0; i < d.size(); ++i) {
        std::string where = "directory record " + std::to_string(i);
        if (d[i].page < 0 || d[i].page >= x.npages)
            return bad(where + ": page out of range");
        if (!used.insert(d[i].page).second)
            return bad(where + ": page named twice");
        // The prefixes may lack a NUL, so the comparison is bounded. Equal neighbours are allowed,
        // as entries with one prefix can fill several pages.
        if (i && std::strncmp(reinterpret_cast<const char *>(d[i - 1].prefix),
                              reinterpret_cast<const char *>(d[i].prefix), DDIR_PREFIX) > 0)
            return bad(where + ": prefixes out of order");
        if (!page_get(img, x, d[i].page, &v))
            return bad(where + ": page " + std::to_string(d[i].page) + " slots or texts broken");
        if (v.empty())
            return bad(where + ": page without entries");
        dirrec want;
        set_prefix(want, rec_head(v[0]));
        if (dic_prefixcmp(dic_lastword(rec_head(v[0])), d[i].prefix) != 0)
            return bad(where + ": prefix is not that of the page's first entry");
        for (const rec &e : v) {
            std::string h(rec_head(e));
            int w;
            if (!head_ok(h, &w))
                return bad(where + ": bad headword");
            // last is carried from page to page, so order is tested across page borders too. Equal
            // headwords may follow each other, for instance with different parts of speech.
            if (havelast && dic_headcmp(last, h) > 0)
                return bad(where + ": headword " + h + " out of order");
            last = h;
            havelast = true;
        }
    }
    std::set<int> seen;
    for (int p = x.freehead; p != DINF_NONE;) {
        if (p < 0 || p >= x.npages)
            return bad("free list names page " + std::to_string(p) + " out of range");
        if (used.count(p))
            return bad("free list names page " + std::to_string(p) + " of the directory");
        // A page met twice means the links form a ring, and the walk would not end without this
        // test.
        if (!seen.insert(p).second)
            return bad("free list loops at page " + std::to_string(p));
        p = rd_le16(img.b.data() + page_at(x, p));
    }
    return 0;
}

int dfile_insert(dimg &img, std::string_view head, std::string_view target, std::string_view pos,
                 std::string_view verb, int32_t flags)
{
    int words;
    int rc = dent_check(img, head, target, pos, &words);
    if (rc)
        return rc;
    if (target.size() + 1 > static_cast<size_t>(DFILE_TARGETMAX))
        return DFE_TARGET;
    if (verb.size() > static_cast<size_t>(DIC_CODEMAX))
        return DFE_VERB;
    dimg m = img;  // work on a copy; the caller's image changes only on success
    hdr x = hdr_get(m);
    std::vector<dirrec> d = dir_get(m, x);
    int cap = dir_capacity(x);
    std::vector<rec> v;
    int r = 0, at = 0;
    bool extend = false;
    // With no directory record yet, the first page is taken here; r, at and the empty v already
    // name its first slot.
    if (d.empty()) {
        if (x.nrecs + 1 >= cap)
            return DFE_ROOM;
        int p = take_page(m, x);
        if (p < 0)
            return DFE_ROOM;
        dirrec nr;
        set_prefix(nr, head);
        nr.page = p;
        d.push_back(nr);
    } else {
        r = dir_find(d, head);
        bool placed = false;
        for (int i = r; i < static_cast<int>(d.size()) && !placed; ++i) {
            if (!page_get(m, x, d[i].page, &v))
                return DFE_ROOM;
            for (size_t s = 0; s < v.size(); ++s) {
                int c = dic_headcmp(rec_head(v[s]), head);
                // An entry with the same headword, a fitting part of speech and a translation
                // field is extended. Other entries with this headword are passed by, so a new
                // entry lands behind them.
                if (c == 0 && dpos_family(pos, dimg_posname(m, v[s].slot[DSLOT_POS])) &&
                    v[s].slot[DSLOT_TARGET]) {
                    r = i, at = static_cast<int>(s), extend = true, placed = true;
                    break;
                }
                if (c > 0) {
                    if (s == 0 && i > r) {
                        // Between two pages: the end of the previous one.
                        r = i - 1;
                        // v holds the later page by now, so the previous one has to be decoded
                        // again. Appending there leaves the later page and its prefix alone.
                        if (!page_get(m, x, d[r].page, &v))
                            return DFE_ROOM;
                        at = static_cast<int>(v.size());
                    } else
                        r = i, at = static_cast<int>(s);
                    placed = true;
                    break;
                }
            }
        }
        if (!placed) {
            r = static_cast<int>(d.size()) - 1;
            if (!page_get(m, x, d[r].page, &v))
                return DFE_ROOM;
            at = static_cast<int>(v.size());
        }
    }
    if (d.size() == 1 && v.empty() && !extend)
        at = 0;
    if (extend) {
        rec &e = v[static_cast<size_t>(at)];
        std::string old = rec_target(e);
        for (const std::string &t : split_targets(old))
            if (t == target)
                return DFE_SAME;
        // The new translation goes in front of the old ones; headword, part of speech and verb
        // text of the entry stay as they are.
        std::string nt = std::string(target) + "\n" + old;
        if (nt.size() + 1 > static_cast<size_t>(DFILE_TARGETMAX))
            return DFE_TOTAL;
        if (!rec_set_target(e, nt))
            return DFE_ROOM;
        if (flags >= 0)
            wr_le16(e.slot + DSLOT_WORD, static_cast<uint16_t>((rd_le16(e.slot + DSLOT_WORD) & 3u) |
                                                               (static_cast<uint32_t>(flags) & 0xFFFCu)));
    } else {
        int pi = dimg_posindex(m, pos);
        rec e;
        std::memset(e.slot, 0, DIC_SLOT);
        e.slot[DSLOT_POS] = static_cast<uint8_t>(pi);
        if (flags >= 0)
            wr_le16(e.slot + DSLOT_WORD, static_cast<uint16_t>(static_cast<uint32_t>(flags) & 0xFFFCu));
        // The text is headword, optional verb text and translation, each with its NUL. For run
        // with the verb text ran the second field is at 4 and the translation at 8.
        e.text.assign(head);
        e.text.push_back('\0');
        if (!verb.empty()) {
            e.slot[DSLOT_SECOND] = static_cast<uint8_t>(e.text.size());
            e.text.append(verb);
            e.text.push_back('\0');
        }
        e.slot[DSLOT_TARGET] = static_cast<uint8_t>(e.text.size());
        e.text.append(target);
        e.text.push_back('\0');
        v.insert(v.begin() + at, std::move(e));
    }
    if (recs_fit(v)) {
        page_put(m, x, d[r].page, v);
        // The new entry may have become the page's first, which changes the prefix.
        set_prefix(d[r], rec_head(v[0]));
    } else {
        // Split into a fresh page: the cut nearest the middle that lets both halves fit.
        if (x.nrecs + 1 >= cap || static_cast<int>(d.size()) + 1 >= cap)
            return DFE_ROOM;
        int n = static_cast<int>(v.size()), best = -1;
        // k runs from 1 to n - 1, so neither half is empty. Of two cuts equally near the middle
        // the first stays: with 9 entries, 4 wins over 5 if both fit.
        for (int k = 1; k < n; ++k) {
            std::vector<rec> a(v.begin(), v.begin() + k), b(v.begin() + k, v.end());
            if (recs_fit(a) && recs_fit(b) && (best < 0 || std::abs(2 * k - n) < std::abs(2 * best - n)))
                best = k;
        }
        if (best < 0)
            return DFE_ROOM;
        int p = take_page(m, x);
        if (p < 0)
            return DFE_ROOM;
        std::vector<rec> a(v.begin(), v.begin() + best), b(v.begin() + best, v.end());
        page_put(m, x, d[r].page, a);
        page_put(m, x, p, b);
        set_prefix(d[r], rec_head(a[0]));
        dirrec nr;
        set_prefix(nr, rec_head(b[0]));
        nr.page = p;
        // The new record goes right behind the one it was split from, which keeps the directory in
        // order.
        d.insert(d.begin() + r + 1, nr);
    }
    x.nrecs = static_cast<int>(d.size());
    hdr_put(m, x);
    dir_put(m, x, d);
    // The caller's image is replaced here, after page, header and directory have all been written
    // to the copy.
    img = std::move(m);
    return DFE_OK;
}

int dfile_delete(dimg &img, std::string_view head, std::string_view target, std::string_view pos)
{
    int words;
    int rc = dent_check(img, head, target, pos, &words);
    if (rc)
        return rc;
    dimg m = img;
    hdr x = hdr_get(m);
    std::vector<dirrec> d = dir_get(m, x);
    if (d.empty())
        return DFE_NOTFOUND;
    std::vector<rec> v;
    // The headword can have several entries, over several pages, so the walk goes on until a
    // greater headword appears. The first fitting entry holding exactly this translation is
    // changed, and no other.
    for (int i = dir_find(d, head); i < static_cast<int>(d.size()); ++i) {
        if (!page_get(m, x, d[i].page, &v))
            return DFE_ROOM;
        bool past = false;
        for (size_t s = 0; s < v.size(); ++s) {
            int c = dic_headcmp(rec_head(v[s]), head);
            if (c > 0) {
                past = true;
                break;
            }
            if (c < 0 || !dpos_family(pos, dimg_posname(m, v[s].slot[DSLOT_POS])))
                continue;
            std::vector<std::string> ts = split_targets(rec_target(v[s]));
            auto it = std::find(ts.begin(), ts.end(), std::string(target));
            if (it == ts.end())
                continue;
            if (ts.size() > 1) {
                // Cut the item with one separator: the one after it, or
                // the one before it when it is the last.
                std::string old = rec_target(v[s]);
                size_t k = 0, from = 0;
                // The loop ends because the item is known to be in the list. from is left at its
                // start; comparing whole items keeps cat from matching inside catfish.
                for (;;) {
                    size_t j = old.find_first_of(" \n", from);
                    size_t e = j == std::string::npos ? old.size() : j;
                    if (e > from) {
                        if (old.compare(from, e - from, target) == 0 && e - from == target.size())
                            break;
                        ++k;
                    }
                    from = e + 1;
                }
                size_t e = from + target.size();
                // In a LF b LF c, removing b joins a LF and c; removing c has nothing behind it,
                // so the LF before it goes instead.
                std::string nt = e < old.size() ? old.substr(0, from) + old.substr(e + 1)
                                                : old.substr(0, from ? from - 1 : 0);
                if (!rec_set_target(v[s], nt))
                    return DFE_ROOM;
                page_put(m, x, d[i].page, v);
            } else {
                // This was the entry's last translation, so the entry goes as a whole.
                v.erase(v.begin() + static_cast<long>(s));
                if (v.empty()) {
                    int p = d[i].page;
                    uint8_t *pg = m.b.data() + page_at(x, p);
                    // An emptied page becomes the head of the free list, with the old head stored
                    // in its first two bytes where take_page reads it. Its directory record is
                    // erased, as dimg_check refuses a listed page without entries.
                    wr_le16(pg, static_cast<uint16_t>(x.freehead));
                    x.freehead = p;
                    d.erase(d.begin() + i);
                } else {
                    page_put(m, x, d[i].page, v);
                    set_prefix(d[i], rec_head(v[0]));
                }
            }
            x.nrecs = static_cast<int>(d.size());
            hdr_put(m, x);
            dir_put(m, x, d);
            img = std::move(m);
            return DFE_OK;
        }
        if (past)
            break;
    }
    // The copy is dropped, so the caller's image has not changed.
    return DFE_NOTFOUND;
}

int dfile_commit(const char *path, const dimg &img)
{
    std::vector<uint8_t> out;
    dimg_store(img, &out);
    return plat_write_file_atomic(path, out.data(), out.size()) == 0 ? 0 : -1;
}

// The cache is dropped even when rereading fails, so pages of the replaced file are not served
// from it.
int dfile_reopen(int index)
{
    int16_t ver = -1;
    int rc = dicreread(index, &ver);
    dcache_drop(index);
    return rc == 0 ? 0 : -1;
}

// Returns DFE_OK or the edit's own refusal code, and -1 when the dictionary is not open for
// writing or cannot be read, loaded, saved or reopened. After a refusal nothing has been written;
// after a failed reopen the new file is already in place.
int dfile_user_edit(bool del, std::string_view head, std::string_view target, std::string_view pos,
                    std::string_view verb, int32_t flags)
{
    constexpr int slot = 2;
    const dicfile &f = dicfiles[slot];
    if (f.fd < 0 || f.kind != DKIND_USER || !f.rw)
        return -1;
    std::string path(f.path);
    std::string text;
    if (!plat_read_file(path.c_str(), &text, size_t{64} << 20))
        return -1;
    dimg m;
    if (dimg_load(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &m))
        return -1;
    int rc = del ? dfile_delete(m, head, target, pos) : dfile_insert(m, head, target, pos, verb, flags);
    if (rc != DFE_OK)
        return rc;
    if (dfile_commit(path.c_str(), m))
        return -1;
    return dfile_reopen(slot) == 0 ? DFE_OK : -1;
}
