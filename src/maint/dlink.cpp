// Part-of-speech categories and the target-word section decoder.  Every
// read of a section is checked against the section's own length: a damaged
// section ends the decoding early, never reads past the item.
#include "maint/dlink.h"

#include <cstring>
#include <vector>

#include "env/trbuf.h"
#include "env/jcode.h"

namespace {

struct poscat {
    int cat;
    const char *prefix;
    const char *code;
    const char *jname;  // EUC-JP
};

const poscat poscat_ej[] = {
    {1, "vt", "vt", "\xc6\xb0\xbb\xec"},   {2, "vi", "vi", "\xc6\xb0\xbb\xec"},
    {3, "vc", "vc", "\xc6\xb0\xbb\xec"},   {4, "vs", "vs", "\xc6\xb0\xbb\xec"},
    {5, "vh", "vh", "\xc6\xb0\xbb\xec"},   {6, "vb", "vb", "\xc6\xb0\xbb\xec"},
    {7, "vg", "vg", "\xc6\xb0\xbb\xec"},   {8, "vl", "vl", "\xc6\xb0\xbb\xec"},
    {9, "v", "vdf", "\xc6\xb0\xbb\xec"},   {10, "ntiu", "nu", "\xcc\xbe\xbb\xec"},
    {10, "nu", "nu", "\xcc\xbe\xbb\xec"},  {11, "n", "ndf", "\xcc\xbe\xbb\xec"},
    {12, "adj", "adj", "\xb7\xc1\xcd\xc6\xbb\xec"},
    {13, "adv", "adv", "\xc9\xfb\xbb\xec"},
    {14, "pre", "pre", "\xc1\xb0\xc3\xd6\xbb\xec"},
    {15, "cj", "cj", "\xc0\xdc\xc2\xb3\xbb\xec"},
    {0, "", "dflt", "\xa4\xbd\xa4\xce\xc2\xbe"},
};

const poscat poscat_je[] = {
    {1, "v", "v", "\xc6\xb0\xbb\xec"},
    {2, "a", "a", "\xb7\xc1\xcd\xc6\xbb\xec"},
    {0, "", "dflt", "\xa4\xbd\xa4\xce\xc2\xbe"},
};

const poscat *poscat_table(int direction) { return direction == 0 ? poscat_ej : poscat_je; }

// A bounded reader over one section.
struct sreader {
    const uint8_t *p;
    uint32_t end;
    bool ok = true;

    // The byte at `at`, or 0 with ok cleared when it lies outside.
    uint8_t at(uint32_t i)
    {
        if (i >= end) {
            ok = false;
            return 0;
        }
        return p[i];
    }
};

struct decoder {
    sreader r;
    std::vector<uint32_t> strs;  // offsets of the string-table entries
    std::vector<int> taken;      // string indices already made lines
    char (*lines)[DLINK_LINE];
    int max;
    int n = 0;

    // Makes string `idx` a line unless it is taken, empty or unknown.
    void take(int idx)
    {
        if (n >= max || idx < 0 || idx >= static_cast<int>(strs.size()))
            return;
        for (int t : taken)
            if (t == idx)
                return;
        taken.push_back(idx);
        uint32_t s = strs[idx], e = s;
        while (e < r.end && r.p[e] != '\n' && r.p[e] != 0)
            ++e;
        if (e == s)
            return;
        uint32_t len = e - s;
        if (len > DLINK_LINE - 1) {
            // Cut on a character boundary: step whole EUC-JP characters.
            std::string_view line(reinterpret_cast<const char *>(r.p + s), len);
            uint32_t i = 0;
            while (i < len) {
                uint32_t w = static_cast<uint32_t>(jc_euclen(line, i));
                if (i + w > DLINK_LINE - 1)
                    break;
                i += w;
            }
            len = i;
        }
        std::memcpy(lines[n], r.p + s, len);
        lines[n][len] = '\0';
        ++n;
    }

    // Steps over a length byte and the bytes it counts at *i.
    void skiplen(uint32_t *i)
    {
        uint32_t len = r.at(*i);
        *i += 1 + len;
        if (*i > r.end)
            r.ok = false;
    }

    // Reads one tagged list of `kind` starting at *i (just after its kind
    // byte), up to `lim`; depth counts the enclosing lists.
    void walk(uint32_t *i, uint32_t lim, int kind, int depth)
    {
        if (depth >= DLINK_DEPTH) {
            r.ok = false;
            return;
        }
        sreader saved = r;
        r.end = lim;
        while (r.ok && *i < lim) {
            uint8_t t = r.at((*i)++);
            if ((t & 0x7F) == 0x7F)
                skiplen(i);
            uint8_t b = r.at((*i)++);
            if (!r.ok)
                break;
            if (!(b & 0x80)) {
                int cnt = b & 0x3F;
                if (cnt == 63)
                    cnt += r.at((*i)++);
                for (int k = 0; k < cnt && r.ok; ++k) {
                    uint8_t idx = r.at((*i)++);
                    if (r.ok && (t & 0x7F) == 0 && kind == 1)
                        take(idx);
                }
            } else if (b & 0x40) {
                walk(i, lim, kind, depth + 1);
            } else {
                if (b & 0x20)
                    skiplen(i);
                uint8_t c = r.at((*i)++);
                if ((c & 0x7F) == 0x7F)
                    skiplen(i);
                if (b & 0x10)
                    skiplen(i);
            }
            if (t & 0x80)
                break;
        }
        bool ok = r.ok;
        r = saved;
        r.ok = ok;
    }

    // Reads the body [s, e) of one record.
    void body(uint32_t s, uint32_t e)
    {
        uint32_t i = s;
        while (r.ok && i < e && n < max) {
            uint8_t d = r.at(i);
            if ((d & 0xF0) == 0xF0) {
                if ((d & 0x08) && i + 1 < e && (r.p[i + 1] & 0x0F) == 0x0F) {
                    uint32_t len = r.at(i + 2);
                    i += 3 + len;
                } else {
                    i += 2;
                }
                continue;
            }
            ++i;
            walk(&i, e, d & 0x0F, 0);
        }
    }
};

} // namespace

int dposcat_code(int direction, const char *pos)
{
    if (!pos || !pos[0])
        return 0;
    for (const poscat *r = poscat_table(direction); r->cat; ++r)
        if (std::strncmp(pos, r->prefix, std::strlen(r->prefix)) == 0)
            return r->cat;
    return 0;
}

const char *dposcat_name(int direction, int category)
{
    if (category < 0)
        return nullptr;
    const poscat *r = poscat_table(direction);
    for (; r->cat; ++r)
        if (r->cat == category)
            return r->code;
    return r->code;
}

int dlink_lines_at(const uint8_t *sect, uint32_t size, char (*lines)[DLINK_LINE], int max)
{
    if (!sect || size < 2 || max <= 0)
        return 0;
    uint32_t len = static_cast<uint32_t>(sect[0]) << 8 | sect[1];
    if (len < 1)
        return 0;
    if (len > size)
        len = size;
    decoder dc{sreader{sect, len}, {}, {}, lines, max};
    // The string table: string 0 at offset 2, one more after each LF, up
    // to the first NUL.
    uint32_t i = 2;
    if (i < len && sect[i] != 0)
        dc.strs.push_back(i);
    while (i < len && sect[i] != 0) {
        if (sect[i] == '\n' && dc.strs.size() < 256)
            dc.strs.push_back(i + 1);
        ++i;
    }
    if (i >= len)
        return 0;
    ++i;
    // The records, each body as [start, end).
    uint32_t bodies[DLINK_RECORDS][2];
    int nrec = 0;
    while (i < len && nrec < DLINK_RECORDS) {
        uint8_t c = sect[i];
        if (c == '{' || c == '}') {
            ++i;
            continue;
        }
        if (i + 4 > len)
            break;
        uint32_t skip = (sect[i] & 0x7Fu) + (sect[i + 1] & 0x7Fu) + (sect[i + 2] & 0x7Fu);
        uint32_t blen = sect[i + 3];
        uint32_t bs = i + 4 + skip;
        if (bs + blen > len)
            break;
        bodies[nrec][0] = bs;
        bodies[nrec][1] = bs + blen;
        ++nrec;
        i = bs + blen;
    }
    for (int k = nrec - 1; k >= 0 && dc.n < max; --k) {
        dc.r.ok = true;
        dc.body(bodies[k][0], bodies[k][1]);
    }
    return dc.n;
}

int dlink_lines(int32_t off, char (*lines)[DLINK_LINE], int max)
{
    uint32_t len = 0;
    const uint8_t *item = trbuf_item(off, &len);
    if (!item)
        return 0;
    return dlink_lines_at(item, len, lines, max);
}
