// Decoding a dictionary entry (page entry, resident or patch record) into a
// look-up record.  Every offset and length read from the entry is checked
// against the entry's bytes, and every copy into a fixed field of the
// record is bounded; an entry that does not fit gives -1.
#include <cstdio>
#include <cstring>

#include "dic/dicfile.h"
#include "dic/drecdec.h"

namespace {

// Length of the NUL-terminated text at p within n bytes; -1 without a NUL.
int textlen(const uint8_t *p, size_t n)
{
    const void *z = std::memchr(p, 0, n);
    return z ? static_cast<int>(static_cast<const uint8_t *>(z) - p) : -1;
}

// Copies at most cap - 1 bytes of src (length n) and a NUL.
void copycut(char *dst, size_t cap, const uint8_t *src, size_t n)
{
    if (n > cap - 1)
        n = cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Appends a whole text when it fits the record's property field.
void propadd(drec *rec, const char *text, size_t n)
{
    size_t have = strnlen(rec->prop, DREC_PROP);
    if (have + n < DREC_PROP) {
        std::memcpy(rec->prop + have, text, n);
        rec->prop[have + n] = 0;
    }
}

// Name at string-area offset `off` of the definition table; null when the
// offset leaves the area.
const char *tblname(const uint8_t *tbl, int off)
{
    if (off < 0 || off >= DTBL_STRLEN)
        return nullptr;
    return reinterpret_cast<const char *>(tbl + DTBL_STRINGS + off);
}

// Appends "(name value)" for every attribute row whose mask meets `bits`.
// A value index is followed along its row's list and stops at the list's
// end mark, so a value beyond the list names nothing.
void attrs_decode(const uint8_t *tbl, uint32_t bits, drec *rec)
{
    for (int r = 0; r < DTBL_NROWS; ++r) {
        const uint8_t *row = tbl + DTBL_ROWS + r * DTBL_ROW;
        int name = rd_les16(row);
        if (name <= 0)
            break;
        uint32_t mask = rd_le32(row + 4);
        uint32_t x = bits & mask;
        if (!x)
            continue;
        int base = rd_le16(row + 2);
        uint32_t v = x >> (row[8] & 31);
        int valoff = -1;
        for (uint32_t i = 1; i <= v; ++i) {
            uint32_t at = static_cast<uint32_t>(base) + i;
            if (at >= DTBL_NVALUES)
                break;
            int o = rd_les16(tbl + DTBL_VALUES + 2 * at);
            if (o < 1)
                break;
            if (i == v)
                valoff = o;
        }
        const char *nm = tblname(tbl, name), *vn = tblname(tbl, valoff);
        if (!nm || !vn)
            continue;
        char item[DREC_PROP];
        int n = std::snprintf(item, sizeof item, "(%s %s)", nm, vn);
        if (n > 0 && n < static_cast<int>(sizeof item))
            propadd(rec, item, static_cast<size_t>(n));
    }
}

// Reads the property block at ent[start] and appends its text; -1 when the
// block leaves the entry.
int propblock(const uint8_t *ent, size_t entlen, size_t start, drec *rec)
{
    size_t p = start;
    bool ignored = false;
    for (;;) {
        if (p >= entlen)
            return -1;
        if ((ent[p] & 0x7F) == 0)
            break;
        if (ent[p] & 0x80)
            ignored = true;
        p += 3;
    }
    if (p + 3 > entlen)
        return -1;
    size_t text = start + rd_be16(ent + p + 1) + 2;
    if (text >= entlen)
        return -1;
    int n = textlen(ent + text, entlen - text);
    if (n < 0)
        return -1;
    if (!ignored)
        propadd(rec, reinterpret_cast<const char *>(ent + text), static_cast<size_t>(n));
    return 0;
}

int binoff_of(const uint8_t *slot)
{
    return slot[DSLOT_BINLO] | ((rd_le16(slot + DSLOT_WORD) & 3) << 8);
}

// Binary part and property block of an entry whose text fields end at
// `lastend` (the byte after the last field's NUL) and whose field before
// the target text ends at `gapfrom`.
int tail_decode(const uint8_t *slot, const uint8_t *ent, size_t entlen, size_t lastend,
                size_t gapfrom, drec *rec)
{
    int boff = binoff_of(slot);
    size_t propat = lastend;
    if (boff) {
        if (static_cast<size_t>(boff) >= entlen)
            return -1;
        int blen = dbin_len(ent + boff, entlen - boff);
        if (blen < 0 || blen > DREC_BIN)
            return -1;
        std::memcpy(rec->bin, ent + boff, static_cast<size_t>(blen));
        propat = static_cast<size_t>(boff) + static_cast<size_t>(blen);
    }
    uint32_t attr = rd_le32(slot + DSLOT_ATTR);
    if (attr & DSLOT_ATTR_PROP)
        return propblock(ent, entlen, propat, rec);
    int toff = slot[DSLOT_TARGET];
    if (toff && gapfrom < static_cast<size_t>(toff))
        return propblock(ent, static_cast<size_t>(toff), gapfrom, rec);
    return 0;
}

// End of the field at slot offset `off` (the byte after its NUL).
size_t fieldend(const uint8_t *ent, int off)
{
    return static_cast<size_t>(off) + std::strlen(reinterpret_cast<const char *>(ent + off)) + 1;
}

} // namespace

int dbin_len(const uint8_t *bin, size_t avail)
{
    size_t end = 0;
    for (int i = 0; i < DBIN_MAXSEC; ++i) {
        if (2 * static_cast<size_t>(i) + 2 > avail)
            return -1;
        uint16_t w = rd_be16(bin + 2 * i);
        if (end < 2 * static_cast<size_t>(i) + 2)
            end = 2 * static_cast<size_t>(i) + 2;
        size_t off = w & 0x7FFF;
        if (off) {
            if (off + 2 > avail)
                return -1;
            size_t slen = rd_be16(bin + off);
            size_t send = off + (slen < 2 ? 2 : slen);
            if (send > avail)
                return -1;
            if (send > end)
                end = send;
        }
        if (w & DBIN_LAST)
            break;
    }
    return static_cast<int>(end);
}

int drec_head(int index, const uint8_t *slot, const uint8_t *ent, size_t entlen, drec *rec)
{
    rec->second[0] = 0;
    rec->target[0] = 0;
    rec->prop[0] = 0;
    rec->bin[0] = 0x80;
    rec->bin[1] = 0x00;
    const uint8_t *tbl = dicfiles[index].tbl;
    const char *pn = tbl ? tblname(tbl, rd_les16(tbl + DTBL_POSNAMES + 2 * slot[DSLOT_POS])) : nullptr;
    if (pn)
        copycut(rec->pos, sizeof rec->pos, reinterpret_cast<const uint8_t *>(pn), std::strlen(pn));
    else
        rec->pos[0] = 0;
    int soff = slot[DSLOT_SECOND], toff = slot[DSLOT_TARGET];
    if (soff) {
        if (static_cast<size_t>(soff) >= entlen)
            return -1;
        int n = textlen(ent + soff, entlen - soff);
        if (n < 0)
            return -1;
        copycut(rec->second, sizeof rec->second, ent + soff, static_cast<size_t>(n));
    }
    if (toff) {
        if (static_cast<size_t>(toff) >= entlen)
            return -1;
        int n = textlen(ent + toff, entlen - toff);
        if (n < 0)
            return -1;
        copycut(rec->target, sizeof rec->target, ent + toff, static_cast<size_t>(n));
    }
    uint16_t w = rd_le16(slot + DSLOT_WORD);
    static const char numl[8] = {0, 's', 'p', 'b', 'c', 0, 0, 0};
    static const char genl[8] = {0, 'f', 'm', 'n', 'd', 0, 0, 0};
    rec->numl = numl[(w >> 13) & 7];
    rec->genl = genl[(w >> 10) & 7];
    rec->star = ((w >> 8) & 3) == 1 ? '*' : 0;
    int dm = (w >> 6) & 3;
    rec->digit = dm == 1 ? '0' : (dm == 2 ? '1' : 0);
    rec->level = static_cast<uint8_t>((w >> 2) & 15);
    if (tbl)
        attrs_decode(tbl, rd_le32(slot + DSLOT_ATTR), rec);
    return 0;
}

int drec_fillpg(int index, const uint8_t *page, const uint8_t *next, int s, drec *rec, int pageno,
                int kindcode, int number)
{
    if (s < 0 || s >= DIC_NSLOT || pageno < 0 || pageno > DDIR_MAXPAGE)
        return -1;
    const uint8_t *slot = page + s * DIC_SLOT;
    int off = rd_les16(slot + DSLOT_TEXT);
    if (off < 0 || off >= DIC_TEXT_LEN)
        return -1;
    static uint8_t joined[DIC_CONT_TEXT_LEN];
    const uint8_t *area = page + DIC_TEXT_OFF;
    size_t arealen = DIC_TEXT_LEN;
    if (next) {
        std::memcpy(joined, page + DIC_TEXT_OFF, DIC_TEXT_LEN);
        std::memcpy(joined + DIC_TEXT_LEN, next + DIC_CONT_SKIP, DIC_PAGE - DIC_CONT_SKIP);
        area = joined;
        arealen = DIC_CONT_TEXT_LEN;
    }
    const uint8_t *ent = area + off;
    size_t entlen = arealen - static_cast<size_t>(off);
    int hl = textlen(ent, entlen);
    if (hl < 0)
        return -1;
    copycut(rec->head, sizeof rec->head, ent, static_cast<size_t>(hl));
    if (drec_head(index, slot, ent, entlen, rec) != 0)
        return -1;
    int soff = slot[DSLOT_SECOND], toff = slot[DSLOT_TARGET];
    size_t headend = static_cast<size_t>(hl) + 1;
    size_t gapfrom = soff ? fieldend(ent, soff) : headend;
    size_t lastend = toff ? fieldend(ent, toff) : gapfrom;
    if (tail_decode(slot, ent, entlen, lastend, gapfrom, rec) != 0)
        return -1;
    rec->ref = dic_ref_pack(static_cast<uint32_t>(s + 1), static_cast<uint32_t>(pageno + 1)) |
               (static_cast<uint32_t>(kindcode) << DREF_KINDSHIFT) |
               (static_cast<uint32_t>(number) << DREF_NUMSHIFT);
    return 0;
}

int drec_fill(int index, const uint8_t *entrec, size_t len, drec *rec, int kindcode, int number)
{
    if (len < DREC_FIELDS)
        return -1;
    int own = rd_les16(entrec + DSLOT_TEXT);
    if (own < DREC_FIELDS || static_cast<size_t>(own) > len)
        return -1;
    len = static_cast<size_t>(own);
    uint32_t r = dic_resref_get(entrec + DREC_REFBYTES);
    if (r > DREF_RESMAX)
        return -1;
    if (drec_head(index, entrec, entrec, len, rec) != 0)
        return -1;
    int soff = entrec[DSLOT_SECOND], toff = entrec[DSLOT_TARGET];
    size_t gapfrom = soff ? fieldend(entrec, soff) : DREC_FIELDS;
    size_t lastend = toff ? fieldend(entrec, toff) : gapfrom;
    if (tail_decode(entrec, entrec, len, lastend, gapfrom, rec) != 0)
        return -1;
    rec->ref = r | (static_cast<uint32_t>(kindcode) << DREF_KINDSHIFT) |
               (static_cast<uint32_t>(number) << DREF_NUMSHIFT);
    return 0;
}
