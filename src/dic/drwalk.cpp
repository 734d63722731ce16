// The walk of a target-word section's transfer-rule area (layout in
// dmerge.h) and the split of a binary part into its sections.  Every
// counted field is bounded by its rule's action area, every rule by the
// area; a walk that finds a field leaving them reports the area malformed,
// and its caller then leaves the section as it was.
#include <cstring>

#include "dic/dmerge.h"

namespace {

struct walker {
    const drw_ops &ops;
    uint8_t *out;
    size_t outcap, o = 0;
    bool full = false;

    void put(const uint8_t *p, size_t n)
    {
        if (!out)
            return;
        if (o + n > outcap) {
            full = true;
            return;
        }
        std::memcpy(out + o, p, n);
        o += n;
    }

    // A counted field at p (length byte and its bytes) within [p, end):
    // its size, or 0 when it leaves.
    static size_t counted(const uint8_t *p, const uint8_t *end)
    {
        if (p >= end)
            return 0;
        size_t n = 1 + static_cast<size_t>(*p);
        return n <= static_cast<size_t>(end - p) ? n : 0;
    }
    // Steps p over the counted field there: false when it leaves [p, end).
    static bool skip_counted(const uint8_t *&p, const uint8_t *end)
    {
        size_t n = counted(p, end);
        p += n;
        return n != 0;
    }

    // One action group from p (its code byte) within [p, end): the bytes
    // after it, or nullptr when malformed.  *grow collects the growth of the
    // rewritten actions; `room` is what the rule's area may still grow by.
    const uint8_t *group(const uint8_t *p, const uint8_t *end, int depth, int *grow, int room)
    {
        if (depth > DRW_DEPTH || p >= end)
            return nullptr;
        int code = *p & 0x0F, mode = *p >> 4;
        put(p, 1);
        ++p;
        for (;;) {
            if (p >= end)
                return nullptr;
            const uint8_t *a = p;
            uint8_t a0 = *p++;
            if ((a0 & 0x7F) == 0x7F && !skip_counted(p, end))
                return nullptr;
            if (p >= end)
                return nullptr;
            uint8_t a1 = *p++;
            if (a1 & 0x80) {
                put(a, static_cast<size_t>(p - a));
                if (a1 & 0x40) {
                    p = group(p, end, depth + 1, grow, room);
                    if (!p)
                        return nullptr;
                }
                const uint8_t *s = p;
                if ((a1 & 0x20) && !skip_counted(p, end))
                    return nullptr;
                if (p >= end)
                    return nullptr;
                uint8_t x = *p++;
                if ((x & 0x7F) == 0x7F && !skip_counted(p, end))
                    return nullptr;
                if ((a1 & 0x10) && !skip_counted(p, end))
                    return nullptr;
                put(s, static_cast<size_t>(p - s));
                if (ops.strct)
                    ops.strct(ops.ctx, drw_struct{code, mode, a0, a1, x});
            } else {
                int count = a1 & 0x3F;
                size_t head = static_cast<size_t>(p - a);
                if (count == 63) {
                    if (p >= end)
                        return nullptr;
                    count = 63 + *p++;
                    ++head;
                }
                if (static_cast<size_t>(end - p) < static_cast<size_t>(count))
                    return nullptr;
                const uint8_t *nums = p;
                p += count;
                uint8_t newnums[64];
                int nn = -1;
                if (ops.words)
                    nn = ops.words(ops.ctx, drw_words{code, mode, a0, count, nums}, newnums);
                if (nn >= 0 && nn < 63 && count < 63 && *grow + (nn - count) <= room) {
                    *grow += nn - count;
                    put(a, head - 1);
                    uint8_t na1 = static_cast<uint8_t>((a1 & 0x40) | nn);
                    put(&na1, 1);
                    put(newnums, static_cast<size_t>(nn));
                } else {
                    put(a, static_cast<size_t>(p - a));
                }
            }
            if (a0 & 0x80)
                return p;
        }
    }
};

} // namespace

int drw_walk(const uint8_t *area, size_t len, const drw_ops &ops, uint8_t *out, size_t outcap,
             size_t *outlen)
{
    walker w{ops, out, outcap};
    const uint8_t *p = area, *end = area + len;
    while (p < end) {
        if (*p == '{' || *p == '}') {
            w.put(p, 1);
            ++p;
            continue;
        }
        if (end - p < 4)
            return -1;
        size_t fields = static_cast<size_t>((p[0] & 0x7F) + (p[1] & 0x7F) + (p[2] & 0x7F));
        size_t n = p[3];
        if (static_cast<size_t>(end - p) - 4 < fields + n)
            return -1;
        size_t hdr = w.o;
        w.put(p, 4 + fields);
        const uint8_t *a = p + 4 + fields, *aend = a + n;
        int grow = 0;
        while (a < aend) {
            if ((*a & 0xF0) == 0xF0) {
                if (aend - a < 2)
                    return -1;
                size_t item = 2;
                if ((a[0] & 0x08) && (a[1] & 0x0F) == 0x0F) {
                    size_t c = walker::counted(a + 2, aend);
                    if (!c)
                        return -1;
                    item += c;
                }
                w.put(a, item);
                a += item;
            } else {
                a = w.group(a, aend, 1, &grow, 255 - static_cast<int>(n));
                if (!a)
                    return -1;
            }
        }
        if (out && !w.full)
            out[hdr + 3] = static_cast<uint8_t>(static_cast<int>(n) + grow);
        p = aend;
    }
    if (w.full)
        return -2;
    if (outlen)
        *outlen = w.o;
    return 0;
}

int dbin_sections(const uint8_t *bin, dbsect sect[DBIN_MAXSEC])
{
    for (int i = 0; i < DBIN_MAXSEC; ++i)
        sect[i] = dbsect{nullptr, 0};
    if (bin[0] == 0xFF)
        return 0;
    int nw = 0;
    for (int i = 0; i < DBIN_MAXSEC; ++i) {
        uint16_t w = rd_be16(bin + 2 * i);
        ++nw;
        size_t off = w & 0x7FFF;
        if (off >= static_cast<size_t>(2 * (i + 1)) && off + 2 <= DREC_BIN) {
            size_t len = rd_be16(bin + off);
            if (len >= 2 && off + len <= DREC_BIN)
                sect[i] = dbsect{bin + off, static_cast<int>(len)};
        }
        if (w & DBIN_LAST)
            break;
    }
    return nw;
}
