// Old-format conversion and definition-table upgrade (see dicconv.h).
//
// The table is outside input like the rest of the file: every row, value
// index and string offset is bounded by its area before it is read, and an
// addition that would not fit the 19 row slots (one stays the end row), the
// 2,306 value entries or the 5,958-byte string area is skipped.
//
// Inserting a string in the middle of the string area moves every string
// after it; every reference into the moved range (part-of-speech names,
// attribute names, value names) moves with it.
#include "dic/dicconv.h"

#include <cstring>
#include <string_view>

#include "dic/dicfile.h"
#include "plat/plat.h"

namespace {

// ---- definition table -----------------------------------------------------

struct tblview {
    uint8_t *t;

    int16_t posname(int c) const { return rd_les16(t + DTBL_POSNAMES + 2 * c); }
    uint8_t *row(int r) const { return t + DTBL_ROWS + r * DTBL_ROW; }
    int16_t rowname(int r) const { return rd_les16(row(r)); }
    int rowbase(int r) const { return rd_le16(row(r) + 2); }
    int16_t value(int i) const { return rd_les16(t + DTBL_VALUES + 2 * i); }
    void setvalue(int i, int v) { wr_le16(t + DTBL_VALUES + 2 * i, static_cast<uint16_t>(v)); }

    // The string at `off`, empty when the offset or its NUL leave the area.
    std::string_view str(int off) const
    {
        if (off <= 0 || off >= DTBL_STRLEN)
            return {};
        const char *p = reinterpret_cast<const char *>(t + DTBL_STRINGS + off);
        size_t n = strnlen(p, static_cast<size_t>(DTBL_STRLEN - off));
        if (off + static_cast<int>(n) >= DTBL_STRLEN)
            return {};
        return {p, n};
    }
    // Rows in use (name > 0), at most DTBL_NROWS.
    int nrows() const
    {
        int r = 0;
        while (r < DTBL_NROWS && rowname(r) > 0)
            ++r;
        return r;
    }
    // Index of the end mark of row r's value list, or -1 when the list runs
    // off the value table.
    int endmark(int r) const
    {
        for (int i = rowbase(r) + 1; i < DTBL_NVALUES; ++i)
            if (value(i) < 1)
                return i;
        return -1;
    }
    int findrow(std::string_view name) const
    {
        for (int r = 0, n = nrows(); r < n; ++r)
            if (str(rowname(r)) == name)
                return r;
        return -1;
    }
    // One past the end of the last string any name refers to; -1 when a
    // value list runs off the value table.
    int usedend() const
    {
        int end = 1;
        auto see = [&](int off) {
            std::string_view s = str(off);
            if (!s.empty() && off + static_cast<int>(s.size()) + 1 > end)
                end = off + static_cast<int>(s.size()) + 1;
        };
        for (int c = 0; c < 256; ++c)
            see(posname(c));
        for (int r = 0, n = nrows(); r < n; ++r) {
            see(rowname(r));
            int e = endmark(r);
            if (e < 0)
                return -1;
            for (int i = rowbase(r) + 1; i < e; ++i)
                see(value(i));
        }
        return end;
    }
    // Writes a NUL-terminated string at `off`; the caller checked the room.
    void putstr(int off, std::string_view s)
    {
        std::memcpy(t + DTBL_STRINGS + off, s.data(), s.size());
        t[DTBL_STRINGS + off + s.size()] = 0;
    }
};

constexpr std::string_view SEM = "sem";
constexpr std::string_view HSLA = "hs la";
constexpr std::string_view INFHD = "infhd";
constexpr std::string_view PHPOS = "phpos";
constexpr int INFHD_VALUES = 7;
constexpr int INFHD_STRBYTES = 6 + INFHD_VALUES * 2;  // "infhd" and "1" ... "7", NULs included

} // namespace

int dicoldconv(int fd, const uint8_t *dir, uint8_t *inf)
{
    int nrecs = rd_le16(inf + DINF_NRECS);
    int64_t data = static_cast<int64_t>(rd_le16(inf + DINF_DATA_BLOCK)) * DIC_BLOCK;
    static uint8_t pg[DIC_PAGE];
    int rc = 0;
    for (int i = 0; i < nrecs && rc == 0;) {
        int page = rd_les16(dir + static_cast<size_t>(i) * DDIR_REC + DDIR_PAGE);
        int64_t off = data + static_cast<int64_t>(page) * DIC_PAGE;
        if (page < 0 || !plat_pread_all(fd, pg, DIC_PAGE, off)) {
            rc = -1;
            break;
        }
        dic_tbl_apply(pg, DIC_PAGE, inf, +1);
        bool changed = dic_oldconv_page(pg);
        bool cont = dic_page_continues(pg);
        if (changed) {
            dic_tbl_apply(pg, DIC_PAGE, inf, -1);
            if (!plat_pwrite_all(fd, pg, DIC_PAGE, off))
                rc = -1;
        }
        i += cont ? 2 : 1;
    }
    // The flag goes to the file only after the pages are on the disk, so an
    // interrupted conversion is simply done again.
    if (rc == 0 && plat_fsync(fd) != 0)
        rc = -1;
    if (rc == 0) {
        uint8_t blk[DIC_BLOCK];
        std::memcpy(blk, inf, DIC_BLOCK);
        blk[DINF_FLAGS] |= DINF_FLAG_CURRENT;
        dic_tbl_apply(blk + DINF_TABLE_LEN, DIC_BLOCK - DINF_TABLE_LEN, inf, -1);
        dic_key_apply(blk, DINF_TABLE_LEN, -1);
        if (!plat_pwrite_all(fd, blk, DIC_BLOCK, 0) || plat_fsync(fd) != 0)
            rc = -1;
        else
            inf[DINF_FLAGS] |= DINF_FLAG_CURRENT;
    }
    return rc;
}

int dictbl_chksem(const uint8_t *tbl)
{
    tblview v{const_cast<uint8_t *>(tbl)};
    int r = v.findrow(SEM);
    if (r < 0)
        return 0;
    int e = v.endmark(r);
    if (e < 0)
        return 0;
    for (int i = v.rowbase(r) + 1; i < e; ++i)
        if (v.str(v.value(i)) == HSLA)
            return 0;
    return 1;
}

int dictbl_addsem(uint8_t *tbl)
{
    if (!dictbl_chksem(tbl))
        return 0;
    tblview v{tbl};
    int r = v.findrow(SEM), n = v.nrows();
    int used = v.usedend();
    int es = v.endmark(r), elast = v.endmark(n - 1);
    if (used < 0 || es < 0 || elast < 0)
        return 0;
    int add = static_cast<int>(HSLA.size()) + 1;
    if (used + add > DTBL_STRLEN || elast + 1 >= DTBL_NVALUES)
        return 0;
    if (r == n - 1) {
        v.putstr(used, HSLA);
        v.setvalue(es, used);
        v.setvalue(es + 1, 0);
        return 1;
    }
    // Insert before the next attribute's name; everything from there moves
    // up by the new string's length, and by one value index.
    int at = v.rowname(r + 1);
    if (at <= 0 || at >= used || v.rowbase(r + 1) < es)
        return 0;
    std::memmove(tbl + DTBL_STRINGS + at + add, tbl + DTBL_STRINGS + at,
                 static_cast<size_t>(used - at));
    for (int c = 0; c < 256; ++c) {
        int16_t o = v.posname(c);
        if (o >= at)
            wr_le16(tbl + DTBL_POSNAMES + 2 * c, static_cast<uint16_t>(o + add));
    }
    for (int i = 0; i <= elast; ++i) {
        int16_t o = v.value(i);
        if (o >= at)
            v.setvalue(i, o + add);
    }
    std::memmove(tbl + DTBL_VALUES + 2 * (es + 1), tbl + DTBL_VALUES + 2 * es,
                 static_cast<size_t>(2 * (elast - es + 1)));
    v.setvalue(es, at);
    for (int k = r + 1; k < n; ++k) {
        uint8_t *row = v.row(k);
        wr_le16(row, static_cast<uint16_t>(v.rowname(k) + add));
        wr_le16(row + 2, static_cast<uint16_t>(v.rowbase(k) + 1));
    }
    v.putstr(at, HSLA);
    return 1;
}

int dictbl_fixinfhd(uint8_t *tbl)
{
    tblview v{tbl};
    if (v.findrow(INFHD) >= 0)
        return 0;
    int n = v.nrows();
    if (n < 1)
        return 0;
    int used = v.usedend();
    int elast = v.endmark(n - 1);
    if (used < 0 || elast < 0)
        return 0;
    uint8_t *last = v.row(n - 1);
    int s = last[8], w = last[9];
    auto putvalues = [&](int stroff, int base) {
        for (int k = 1; k <= INFHD_VALUES; ++k) {
            char d[2] = {static_cast<char>('0' + k), 0};
            v.putstr(stroff + 2 * (k - 1), std::string_view(d, 1));
            v.setvalue(base + k, stroff + 2 * (k - 1));
        }
        v.setvalue(base + INFHD_VALUES + 1, 0);
    };
    if (s + w < 29) {
        int base = elast + 1;
        if (n + 1 >= DTBL_NROWS || used + INFHD_STRBYTES > DTBL_STRLEN ||
            base + INFHD_VALUES + 1 >= DTBL_NVALUES)
            return 0;
        uint8_t *row = v.row(n);
        std::memset(row, 0, DTBL_ROW);
        v.putstr(used, INFHD);
        wr_le16(row, static_cast<uint16_t>(used));
        wr_le16(row + 2, static_cast<uint16_t>(base));
        wr_le32(row + 4, 7u << (s + w));
        row[8] = static_cast<uint8_t>(s + w);
        row[9] = 3;
        putvalues(used + static_cast<int>(INFHD.size()) + 1, base);
        std::memset(v.row(n + 1), 0, DTBL_ROW);
        return 1;
    }
    if (s < 29 && v.str(v.rowname(n - 1)) == PHPOS) {
        int name = v.rowname(n - 1), base = v.rowbase(n - 1);
        int vals = name + static_cast<int>(PHPOS.size()) + 1;
        if (vals + INFHD_STRBYTES - 6 > DTBL_STRLEN || base + INFHD_VALUES + 1 >= DTBL_NVALUES)
            return 0;
        // The values' strings must not overwrite a name another row or a
        // part of speech still uses.
        int lo = vals, hi = vals + INFHD_STRBYTES - 6;
        auto clash = [&](int off) { return off >= lo && off < hi; };
        for (int c = 0; c < 256; ++c)
            if (clash(v.posname(c)))
                return 0;
        for (int k = 0; k < n - 1; ++k) {
            int e = v.endmark(k);
            if (clash(v.rowname(k)) || e < 0)
                return 0;
            for (int i = v.rowbase(k) + 1; i < e; ++i)
                if (clash(v.value(i)))
                    return 0;
        }
        v.putstr(name, INFHD);
        wr_le32(last + 4, 7u << s);
        last[9] = 3;
        putvalues(vals, base);
        return 1;
    }
    return 0;
}
