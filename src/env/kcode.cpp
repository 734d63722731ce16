// The caller-code boundary: conversions in and out of the engine's EUC-JP
// and the word checks of the dictionary exports.  See kcode.h.
#include "env/kcode.h"

#include <cstring>

#include "env/derr.h"
#include "env/dsw.h"
#include "env/jcode.h"
#include "plat/plat.h"

namespace {

using u8 = uint8_t;

inline const u8 *ub(const char *s) { return reinterpret_cast<const u8 *>(s); }

// Full-width row-1 second byte (bit 7 ignored) -> ASCII, 0 where none.
struct kc_z2ach_t {
    // Indexed with bit 7 cleared, so 0xA4 sits at 0x24 and gives ','; a 0 makes kc_z2a copy the
    // character unchanged.
    u8 asc[128] = {};
    constexpr kc_z2ach_t()
    {
        const struct {
            u8 b2;
            char c;
        } rows[] = {
            {0xA1, ' '}, {0xA4, ','}, {0xA5, '.'}, {0xA7, ':'}, {0xA8, ';'}, {0xA9, '?'},
            {0xAA, '!'}, {0xB2, '_'}, {0xBF, '/'}, {0xC3, '|'}, {0xC6, '\''}, {0xC7, '\''},
            {0xC8, '"'}, {0xC9, '"'}, {0xCA, '('}, {0xCB, ')'}, {0xCE, '['}, {0xCF, ']'},
            {0xD0, '{'}, {0xD1, '}'}, {0xD2, '<'}, {0xE3, '<'}, {0xD3, '>'}, {0xE4, '>'},
            {0xDC, '+'}, {0xDD, '-'}, {0xE1, '='}, {0xF0, '$'}, {0xF3, '%'}, {0xF4, '#'},
            {0xF5, '&'}, {0xF6, '*'}, {0xF7, '@'},
        };
        for (const auto &r : rows)
            asc[r.b2 & 0x7F] = static_cast<u8>(r.c);
    }
};
constexpr kc_z2ach_t kc_z2ach;

// A work copy: on the stack for short texts, else from the heap.
struct kc_scratch {
    char small[512];
    char *p = small;
    // Up to 512 bytes stay on the stack, 513 go to plat_malloc. n must include the terminator, and
    // one object takes one call, as a second could lose the first block. Returns false when memory
    // runs out.
    bool get(size_t n)
    {
        if (n > sizeof small)
            p = static_cast<char *>(plat_malloc(n));
        return p != nullptr;
    }
    ~kc_scratch()
    {
        if (p && p != small)
            plat_free(p);
    }
};

// ---- half-width katakana ----

// Row of the half-width table whose plain form is the full-width Shift_JIS
// katakana code, or -1.
int kc_fullrow(uint16_t sj)
{
    if ((sj >> 8) != 0x83)
        return -1;
    for (int i = 0; jc_hktbl[i][0]; ++i)
        if (jc_hktbl[i][0] == sj)
            return i;
    return -1;
}

uint16_t kc_sj2euc16(uint16_t sj)
{
    u8 b[2], jis[2];
    jcsplit(sj, b);
    kcsj2jis(b, jis);
    return static_cast<uint16_t>((jis[0] | 0x80) << 8 | (jis[1] | 0x80));
}

uint16_t kc_euc2sj16(uint16_t euc)
{
    u8 b[2], sj[2];
    jcsplit(euc, b);
    kceuc2sj(b, sj);
    return static_cast<uint16_t>(sj[0] << 8 | sj[1]);
}

// Kind of the voicing mark at p: 1 voiced, 2 semi-voiced, 0 none; *len gets
// its length in bytes.
int kc_mark(const u8 *p, bool euc, int *len)
{
    // The result doubles as the column of jc_hktbl. Half-width and full-width marks both count:
    // 0xDE or 0x814A, in EUC-JP 0x8EDE or 0xA1AB. *len is not touched when the result is 0, so
    // callers preset it.
    if (euc) {
        if (p[0] == 0x8E && (p[1] == 0xDE || p[1] == 0xDF)) {
            *len = 2;
            return p[1] == 0xDE ? 1 : 2;
        }
        if (p[0] == 0xA1 && (p[1] == 0xAB || p[1] == 0xAC)) {
            *len = 2;
            return p[1] == 0xAB ? 1 : 2;
        }
        return 0;
    }
    if (p[0] == 0xDE || p[0] == 0xDF) {
        *len = 1;
        return p[0] == 0xDE ? 1 : 2;
    }
    if (p[0] == 0x81 && (p[1] == 0x4A || p[1] == 0x4B)) {
        *len = 2;
        return p[1] == 0x4A ? 1 : 2;
    }
    return 0;
}

// Both halves of kc_hk2zsj / kc_hk2zeuc.  The counter starts at 2 and counts
// the output; a character is only begun while it is below size, which leaves
// room for any character and the terminator.
int kc_hk2z(const char *src, char *dst, size_t size, bool euc)
{
    if (size == 0)
        return 1;
    const u8 *p = ub(src);
    size_t n = 0;
    int rc = 0;
    auto put2 = [&](uint16_t sj) {
        uint16_t c = euc ? kc_sj2euc16(sj) : sj;
        dst[n++] = static_cast<char>(c >> 8);
        dst[n++] = static_cast<char>(c & 0xFF);
    };
    while (*p) {
        // With size 5 a character may start at n = 2 and end at 4, leaving the last byte for the
        // NUL. The same room is asked of an ASCII byte, so plain ASCII stops at size - 2 bytes.
        if (n + 2 >= size) {
            rc = 1;
            break;
        }
        u8 c = p[0];
        // Drops only the CR of a CR LF pair; the LF is copied on the next round and a lone CR is
        // kept.
        if (c == '\r' && p[1] == '\n') {
            ++p;
            continue;
        }
        if (c < 0x80) {
            dst[n++] = static_cast<char>(c);
            ++p;
            continue;
        }
        // half-width katakana
        bool hk = euc ? (c == 0x8E && jc_ishankana(p[1])) : jc_ishankana(c);
        if (hk) {
            const u8 *k = euc ? p + 1 : p;
            const uint16_t *row = jc_hktbl[*k - 0xA1];
            const u8 *after = euc ? p + 2 : p + 1;
            int mlen = 0, m = kc_mark(after, euc, &mlen);
            // 0xB6 0xDE joins to 0x834B. 0xB1 has no voiced form, so its plain form is written and
            // the mark stays unread, to come out next as a character of its own.
            if (m && row[m]) {
                put2(row[m]);
                p = after + mlen;
            } else {
                put2(row[0]);
                p = after;
            }
            continue;
        }
        // full-width katakana followed by a voicing mark
        if (euc ? (c == 0xA5 && p[1] >= 0xA1 && p[1] <= 0xF6) : (c == 0x83 && p[1] >= 0x40 && p[1] <= 0x96)) {
            // The table is in Shift_JIS, so EUC-JP goes there and back: 0xA5AB 0xA1AB becomes
            // 0x834A, finds row 21 and is written as 0xA5AC. Without a joined form the code falls
            // through to the plain copy.
            uint16_t sj = euc ? kc_euc2sj16(static_cast<uint16_t>(c << 8 | p[1]))
                              : static_cast<uint16_t>(c << 8 | p[1]);
            int mlen = 0, m = kc_mark(p + 2, euc, &mlen);
            int r = m ? kc_fullrow(sj) : -1;
            if (r >= 0 && jc_hktbl[r][m]) {
                put2(jc_hktbl[r][m]);
                p += 2 + mlen;
                continue;
            }
        }
        // any other character: copied; a lead byte that ends the text is
        // dropped, a stray Shift_JIS byte stays alone (kc_normin marks it)
        if (!euc && !jc_issjlead(c)) {
            dst[n++] = static_cast<char>(c);
            ++p;
            continue;
        }
        if (p[1] == 0)
            break;
        if (euc && jc_euclen(p) == 3) {
            // The test at the top of the loop reserves two bytes, so a three-byte character needs
            // its own.
            if (n + 3 >= size) {
                rc = 1;
                break;
            }
            for (int i = 0; i < 3; ++i)
                dst[n++] = static_cast<char>(*p++);
            continue;
        }
        if (!euc && !(jc_issjlead(c) && jc_issjtrail(p[1]))) {
            dst[n++] = static_cast<char>(c);
            ++p;
            continue;
        }
        dst[n++] = static_cast<char>(p[0]);
        dst[n++] = static_cast<char>(p[1]);
        p += 2;
    }
    dst[n] = '\0';
    return rc;
}

// Bounded copy; 1 when cut.
int kc_copy(const char *src, char *dst, size_t size)
{
    if (size == 0)
        return 1;
    size_t len = std::strlen(src);
    int rc = 0;
    // The limit counts bytes, so a cut may split a two-byte character.
    if (len >= size) {
        len = size - 1;
        rc = 1;
    }
    std::memcpy(dst, src, len);
    dst[len] = '\0';
    return rc;
}

// Converts text unit by unit with `unit` (jc_sjunit: Shift_JIS to EUC-JP;
// jc_eucunit: EUC-JP to Shift_JIS) into dst.  Each unit is decoded before
// its bytes are written, so dst may be the text itself when no unit grows
// (EUC-JP to Shift_JIS).  0, or 1 when cut to fit size.
using kc_unitfn = int (*)(const uint8_t *, uint8_t *, int *, bool *);
int kc_conv_into(kc_unitfn unit, const u8 *p, char *dst, size_t size)
{
    if (size == 0)
        return 1;
    size_t n = 0;
    for (;;) {
        u8 b[2];
        int len;
        bool bad;
        int used = unit(p, b, &len, &bad);
        if (used == 0)
            break;
        // Leaves room for the NUL: with size 4 and n at 1 a two-byte unit still fits, at 2 it is
        // left out whole.
        if (n + static_cast<size_t>(len) >= size) {
            dst[n] = '\0';
            return 1;
        }
        p += used;
        dst[n++] = static_cast<char>(b[0]);
        if (len == 2)
            dst[n++] = static_cast<char>(b[1]);
    }
    dst[n] = '\0';
    return 0;
}

int kc_sj2euc_into(const u8 *p, char *dst, size_t size) { return kc_conv_into(jc_sjunit, p, dst, size); }
int kc_euc2sj_into(const u8 *p, char *dst, size_t size) { return kc_conv_into(jc_eucunit, p, dst, size); }

inline bool kc_isblank(const u8 *p) { return p[0] == ' ' || (p[0] == 0xA1 && p[1] == 0xA1); }

} // namespace

int kc_hk2zsj(const char *src, char *dst, size_t size) { return kc_hk2z(src, dst, size, false); }
int kc_hk2zeuc(const char *src, char *dst, size_t size) { return kc_hk2z(src, dst, size, true); }

// The result is still in the caller's code: katakana are widened and marks joined, but Shift_JIS
// becomes EUC-JP only in kc_normin. Call this first, then kc_normin, as kc_chkword and kc_chktext
// do.
int kc_in(const char *src, char *dst, size_t size)
{
    if (dcharcode == 1)
        return kc_hk2zsj(src, dst, size);
    if (dcharcode == 0)
        return kc_hk2zeuc(src, dst, size);
    return kc_copy(src, dst, size);
}

// Returns 0, 1 when there is no memory for the copy and 2 when the text was cut; kc_chktext tells
// the two apart.
int kc_normin(char *text, size_t size)
{
    int rc = 0;
    if (dcharcode == 1) {
        // Convert in place unless some unit grows (a half-width katakana or a
        // byte that becomes the geta mark); then go through a work copy.
        bool grows = false;
        for (const u8 *p = ub(text);;) {
            u8 b[2];
            int len;
            bool bad;
            int used = jc_sjunit(p, b, &len, &bad);
            if (used == 0)
                break;
            if (len > used) {
                grows = true;
                break;
            }
            p += used;
        }
        if (!grows) {
            // No unit is longer after conversion, so w stays at or behind p, and b is complete
            // before it is stored.
            u8 *w = reinterpret_cast<u8 *>(text);
            for (const u8 *p = w;;) {
                u8 b[2];
                int len;
                bool bad;
                int used = jc_sjunit(p, b, &len, &bad);
                if (used == 0)
                    break;
                p += used;
                *w++ = b[0];
                if (len == 2)
                    *w++ = b[1];
            }
            *w = 0;
        } else {
            size_t len = std::strlen(text);
            kc_scratch tmp;
            if (!tmp.get(len + 1))
                return derr_set(DERR_NOMEM), 1;
            std::memcpy(tmp.p, text, len + 1);
            if (kc_sj2euc_into(ub(tmp.p), text, size))
                rc = 2;
        }
    }
    // Runs for every value of dcharcode. 0x01-0x06, tab, LF, FF and CR stay; 0x0B becomes LF; 0x7F
    // and the other control bytes become blanks. The length does not change.
    for (u8 *p = reinterpret_cast<u8 *>(text); *p; ++p) {
        u8 c = *p;
        if (c == 0x7F)
            *p = ' ';
        else if (c == 0x0B)
            *p = '\n';
        else if (c < 0x20 && !(c <= 0x06 || c == '\t' || c == '\n' || c == '\f' || c == '\r'))
            *p = ' ';
    }
    return rc;
}

int kc_z2a(char *text)
{
    u8 *w = reinterpret_cast<u8 *>(text);
    const u8 *p = w;
    while (*p) {
        int n = jc_euclen(p);
        // Only whole two-byte characters are looked up: 0xA1A4 gives ',' and 0xA3C1 gives 'A'. The
        // output does not outgrow the input, so it works in place.
        if (n == 2) {
            u8 a = 0;
            if ((p[0] & 0x7F) == 0x21)
                a = kc_z2ach.asc[p[1] & 0x7F];
            else if (p[0] == 0xA3 && p[1] >= 0xB0 && p[1] <= 0xFA)
                a = p[1] & 0x7F;
            if (a) {
                *w++ = a;
                p += 2;
                continue;
            }
        }
        for (int i = 0; i < n; ++i)
            *w++ = *p++;
    }
    *w = 0;
    return 0;
}

int kc_a2z(char *text, size_t size)
{
    // The first pass measures: len is the text as it stands, out the widened text. "AB" gives out
    // = 4 and needs size 5. A lead byte cut off by the NUL counts in len but not in out, as the
    // second pass drops it.
    const u8 *t = ub(text);
    size_t len = 0, out = 0, singles = 0;
    for (const u8 *p = t; *p;) {
        int n = jc_euclen(p);
        if (p[0] < 0x80) {
            ++singles;
            out += 2;
        } else if (p[1] != 0) {
            out += static_cast<size_t>(n);
        }
        p += n;
        len += static_cast<size_t>(n);
    }
    if (singles == 0)
        return 0;
    // Refused before the first write, so the text is still whole.
    if (out + 1 > size)
        return 1;
    kc_scratch tmp;
    if (!tmp.get(len + 1))
        return derr_set(DERR_NOMEM), 1;
    std::memcpy(tmp.p, text, len + 1);
    u8 *w = reinterpret_cast<u8 *>(text);
    for (const u8 *p = ub(tmp.p); *p;) {
        int n = jc_euclen(p);
        if (p[0] < 0x80) {
            jcasc2zen(p[0], w);
            w += 2;
        } else if (p[1] != 0) {
            for (int i = 0; i < n; ++i)
                w[i] = p[i];
            w += n;
        }
        p += n;
    }
    *w = 0;
    return 0;
}

int kc_toint(const char *src, char *dst, size_t size)
{
    if (dcharcode == 1)
        return kc_sj2euc(src, dst, size);
    return kc_copy(src, dst, size);
}

int kc_toout(char *text)
{
    // No EUC-JP unit grows on its way to Shift_JIS (half-width katakana go from two bytes to one),
    // so converting the text onto itself fits in the old length.
    if (dcharcode == 1)
        kc_euc2sj_into(ub(text), text, std::strlen(text) + 1);
    return 0;
}

int kc_sj2euc(const char *src, char *dst, size_t size) { return kc_sj2euc_into(ub(src), dst, size); }
int kc_euc2sj(const char *src, char *dst, size_t size) { return kc_euc2sj_into(ub(src), dst, size); }

// Each unit counted grows by exactly one byte, so strlen(text) + kc_hkcnt(text) + 1 bytes hold the
// EUC-JP form. 0xB6 0xDE joins without growth and is not counted.
size_t kc_hkcnt(const char *text)
{
    if (dcharcode != 1)
        return 0;
    size_t n = 0;
    for (const u8 *p = ub(text);;) {
        u8 b[2];
        int len;
        bool bad;
        int used = jc_sjunit(p, b, &len, &bad);
        if (used == 0)
            break;
        if (len > used)
            ++n;
        p += used;
    }
    return n;
}

// Counts the bytes that may double in width, for the size checks made before conversion. Under
// Shift_JIS this includes half-width katakana and stray bytes; otherwise only ASCII.
size_t kc_sbcnt(const char *text)
{
    size_t n = 0;
    const u8 *p = ub(text);
    if (dcharcode == 1) {
        while (*p) {
            if (jc_issjlead(p[0]) && jc_issjtrail(p[1])) {
                p += 2;
            } else if (p[0] >= 0x80 && jc_issjlead(p[0]) && p[1] == 0) {
                break;
            } else {
                ++n;
                ++p;
            }
        }
        return n;
    }
    while (*p) {
        int len = jc_euclen(p);
        if (p[0] < 0x80)
            ++n;
        p += len;
    }
    return n;
}

// Every run keeps its first blank, ASCII and full-width mixed, so at most one blank is left to
// remove at each end. "  a  b " becomes " a b ", then " a b" and last "a b".
void kc_squeeze(char *text)
{
    u8 *t = reinterpret_cast<u8 *>(text);
    u8 *w = t;
    bool lastblank = false;
    size_t lastlen = 0;
    for (const u8 *p = t; *p;) {
        int n = jc_euclen(p);
        bool blank = kc_isblank(p);
        if (blank && lastblank) {
            p += n;
            continue;
        }
        for (int i = 0; i < n; ++i)
            *w++ = *p++;
        lastblank = blank;
        lastlen = static_cast<size_t>(n);
    }
    if (lastblank)
        w -= lastlen;
    *w = 0;
    if (kc_isblank(t)) {
        size_t skip = t[0] == ' ' ? 1 : 2;
        std::memmove(t, t + skip, static_cast<size_t>(w - t) - skip + 1);
    }
}

// kind only picks between the source and target error codes; lang picks the rules, 0 for ASCII
// words.
int kc_chkword(int kind, int lang, const char *src, char *dst, size_t size)
{
    size_t len = std::strlen(src);
    if (lang == 0) {
        size_t limit = size < 132 ? size : 132;
        for (const u8 *p = ub(src); *p; ++p)
            if (*p & 0x80)
                return derr_set(DERR_SOURCENONASCII);
        if (len >= limit) {
            derr_set(kind == 0 ? DERR_SOURCELONG : DERR_TARGETLONG);
            return 1;
        }
        std::memcpy(dst, src, len + 1);
    } else {
        size_t limit = size < 80 ? size : 80;
        // Worst case before conversion: with size 80 or more, 39 ASCII letters give 39 + 39 + 1 =
        // 79 and pass, 40 give 81 and fail. Blanks that kc_squeeze would remove count as well.
        if (len + kc_sbcnt(src) + 1 >= limit) {
            derr_set(kind == 0 ? DERR_SOURCELONG : DERR_TARGETLONG);
            return 1;
        }
        // The order matters: kc_a2z walks EUC-JP, so kc_normin must have converted the text first.
        if (kc_in(src, dst, size) || kc_normin(dst, size) || kc_a2z(dst, size)) {
            derr_set(kind == 0 ? DERR_SOURCELONG : DERR_TARGETLONG);
            return 1;
        }
    }
    kc_squeeze(dst);
    if (dst[0] == '\0') {
        derr_set(kind == 0 ? DERR_NOSOURCE : DERR_NOTARGET);
        return 1;
    }
    return 0;
}

int kc_chktext(int kind, const char *src, char *dst, size_t size)
{
    size_t len = std::strlen(src);
    // Here kind selects the rules, non-zero for text in the caller's code and 0 for ASCII. The
    // text is neither widened by kc_a2z nor squeezed.
    if (kind != 0) {
        if (len + kc_sbcnt(src) + 1 >= size)
            return derr_set(DERR_SOURCELONG);
        if (kc_in(src, dst, size))
            return derr_set(DERR_SOURCELONG);
        int rc = kc_normin(dst, size);
        if (rc == 1)
            return derr_set(DERR_NOMEM);
        if (rc != 0)
            return derr_set(DERR_SOURCELONG);
        return 0;
    }
    for (const u8 *p = ub(src); *p; ++p)
        if (*p & 0x80)
            return derr_set(DERR_SOURCENONASCII);
    if (len >= size)
        return derr_set(DERR_SOURCELONG);
    std::memcpy(dst, src, len + 1);
    return 0;
}

int kc_jein(char *text)
{
    u8 *t = reinterpret_cast<u8 *>(text);
    // The first pass only checks, so a refused text is unchanged. Two 0xA2A8 marks in a row or a
    // text of just one are refused; marks with another character between them pass.
    bool prevmark = false;
    int chars = 0;
    for (const u8 *p = t; *p; p += jc_euclen(p), ++chars) {
        bool mark = p[0] == 0xA2 && p[1] == 0xA8;
        if (mark && prevmark)
            return 1;
        prevmark = mark;
    }
    if (chars == 1 && prevmark)
        return 1;
    for (u8 *p = t; *p;) {
        int n = jc_euclen(p);
        // The mark moves to 0xA3AF and row 0xAD to 0xF5; lengths stay the same, so n still steps
        // correctly. kc_jeout turns both back.
        if (p[0] == 0xA2 && p[1] == 0xA8) {
            p[0] = 0xA3;
            p[1] = 0xAF;
        } else if (p[0] == 0xAD && n == 2) {
            p[0] = 0xF5;
        }
        p += n;
    }
    return 0;
}

void kc_jeout(char *text)
{
    for (u8 *p = reinterpret_cast<u8 *>(text); *p;) {
        int n = jc_euclen(p);
        if (p[0] == 0xA3 && p[1] == 0xAF) {
            p[0] = 0xA2;
            p[1] = 0xA8;
        } else if (p[0] == 0xF5 && n == 2) {
            p[0] = 0xAD;
        }
        p += n;
    }
}

int kc_jechk(const char *text)
{
    // Stepping by 2 stays inside the text because a NUL as second byte fails the range test. ASCII
    // and half-width katakana fail it too; an empty text passes.
    for (const u8 *p = ub(text); *p; p += 2) {
        if (p[0] < 0xA1 || p[0] > 0xFE || p[1] < 0xA1 || p[1] > 0xFE)
            return 1;
        // Codes that kc_jein moved to 0xF5 pass, while their 0xAD originals fail here.
        if (p[0] >= 0xA9 && p[0] <= 0xAF)
            return 1;
        // Hiragana end at 0xA4F3.
        if (p[0] == 0xA4 && p[1] >= 0xF4)
            return 1;
    }
    return 0;
}
