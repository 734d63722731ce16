// Source tagging of target words: every item of a target-word list gets
// the label of the dictionary it came from after a 0x02 byte (word TAB
// [properties] 0x02 label), in the record's target text and in the lists of
// the target-word sections (0, 2 and 4) of its binary part.
#include <cstring>

#include "dic/dtwtag.h"

#include "dic/dicfile_layout.h"
#include "dic/drecdec.h"

namespace {

// Rewrites target-word lists so that the items kept end in a 0x02 byte and the given label, which
// replaces a label already there. dtw_addsrc does this on a text buffer and dtw_addsrc_rec on the
// list sections of a binary part; both pass the list through retag. Results are built in a
// separate buffer and copied back at the end, since items can grow and would overwrite input still
// to be read. The constant caps the bytes of one list, NUL included.
constexpr int DTW_SECLIMIT = 4096;

bool sep(char c) { return c == ' ' || c == '\n' || c == 0; }

// Retags `in` (length n) into out (capacity limit, NUL included); returns
// the output length.
size_t retag(const char *in, size_t n, const char *tag, char *out, size_t limit)
{
    size_t tl = std::strlen(tag), o = 0, i = 0;
    while (i < n) {
        while (i < n && (in[i] == ' ' || in[i] == '\n'))
            ++i;
        if (i >= n)
            break;
        size_t ws = i;
        while (i < n && !sep(in[i]) && in[i] != '\t')
            ++i;
        size_t we = i, fs = i, fe = i;
        if (i < n && in[i] == '\t') {
            while (i < n && !sep(in[i]) && in[i] != '\x02')
                ++i;
            fe = i;
            if (i < n && in[i] == '\x02')
                while (i < n && !sep(in[i]))
                    ++i;
        }
        // The old label was stepped over above, so tagging twice does not pile up labels. For dog
        // TAB (x) 0x02 A and the tag B the sum is 3 + 4 + 1 + 1 = 9 bytes, plus one for the LF
        // unless the item is the first.
        size_t need = (o ? 1 : 0) + (we - ws) + (fe > fs ? fe - fs : 1) + 1 + tl;
        // An item that does not fit is dropped whole, with those after it; >= keeps one byte for
        // the NUL.
        if (o + need >= limit)
            break;
        if (o)
            out[o++] = '\n';
        std::memcpy(out + o, in + ws, we - ws);
        o += we - ws;
        if (fe > fs) {
            std::memcpy(out + o, in + fs, fe - fs);
            o += fe - fs;
        } else {
            out[o++] = '\t';
        }
        out[o++] = '\x02';
        std::memcpy(out + o, tag, tl);
        o += tl;
        while (i < n && in[i] != ' ' && in[i] != '\n')
            ++i;
    }
    out[o] = 0;
    return o;
}

} // namespace

void dtw_addsrc(char *list, const char *tag, int limit)
{
    if (!tag || limit < 1)
        return;
    char out[DTW_SECLIMIT + 1];
    if (limit > DTW_SECLIMIT)
        limit = DTW_SECLIMIT;
    size_t n = strnlen(list, static_cast<size_t>(limit));
    size_t o = retag(list, n, tag, out, static_cast<size_t>(limit));
    std::memcpy(list, out, o + 1);
}

void dtw_addsrc_rec(uint8_t *bin, const char *tag)
{
    if (!tag || bin[0] == 0xFF)
        return;
    int total = dbin_len(bin, DREC_BIN);
    if (total < 0)
        return;
    int nwords = 0;
    bool any = false;
    for (int i = 0; i < DBIN_MAXSEC; ++i) {
        uint16_t w = rd_be16(bin + 2 * i);
        ++nwords;
        if ((w & 0x7FFF) && (i == 0 || i == 2 || i == 4))
            any = true;
        if (w & DBIN_LAST)
            break;
    }
    if (!any)
        return;
    static uint8_t out[DREC_BIN];
    size_t o = 2 * static_cast<size_t>(nwords);
    // Copying the word table first lets absent sections keep their zero offset and last flag.
    std::memcpy(out, bin, o);
    for (int i = 0; i < nwords; ++i) {
        uint16_t w = rd_be16(bin + 2 * i);
        size_t off = w & 0x7FFF;
        if (!off)
            continue;
        size_t slen = rd_be16(bin + off);
        if (slen < 2)
            slen = 2;
        const uint8_t *data = bin + off + 2;
        size_t dlen = slen - 2;
        const void *z = std::memchr(data, 0, dlen);
        char list[DTW_SECLIMIT + 1];
        size_t ll = 0, rest = 0;
        const uint8_t *restp = nullptr;
        bool retagged = false;
        if ((i == 0 || i == 2 || i == 4) && z) {
            size_t nl = static_cast<size_t>(static_cast<const uint8_t *>(z) - data);
            ll = retag(reinterpret_cast<const char *>(data), nl, tag, list, DTW_SECLIMIT);
            restp = data + nl + 1;
            rest = dlen - nl - 1;
            retagged = true;
        }
        // The length counts its own two bytes and the NUL: cat with tag A becomes cat TAB 0x02 A,
        // so 2 + 6 + 1 = 9.
        size_t newlen = retagged ? 2 + ll + 1 + rest : slen;
        // Offsets have 15 bits and lengths 16. Returning here leaves bin as it was, because it is
        // written at the very end.
        if (o + newlen > DREC_BIN || newlen > 0xFFFF || o > 0x7FFF)
            return;
        wr_be16(out + 2 * i, static_cast<uint16_t>((w & DBIN_LAST) | o));
        wr_be16(out + o, static_cast<uint16_t>(newlen));
        if (retagged) {
            std::memcpy(out + o + 2, list, ll + 1);
            std::memcpy(out + o + 3 + ll, restp, rest);
        } else {
            std::memcpy(out + o + 2, data, dlen);
        }
        o += newlen;
    }
    std::memcpy(bin, out, o);
}
