// Japanese code conversions: arithmetic Shift_JIS <-> JIS, the IBM/NEC
// extension remap, half-width katakana, full-width/ASCII forms and the packed
// one-byte form.  See jcode.h for the contracts.
#include "env/jcode.h"

#include <cstring>

namespace {

// The 33 ASCII symbols, blank first, and the second bytes (bit 7 clear) of
// their full-width forms in EUC-JP row 1, position by position.
constexpr char jc_symasc[] = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
// Each position pairs with the same position in jc_symasc, so the two strings must be edited
// together. Index 1 pairs '!' with '*' (0x2A), which gives 0xA1AA once bit 7 is set.
constexpr char jc_symzen[] = "!*ItpsuGJKv\\$]%?'(cad)wNoO02.PCQ1";
static_assert(sizeof jc_symasc == 34 && sizeof jc_symzen == 34);

// Row-1 second byte (bit 7 set) -> ASCII symbol, built from the pair above.
struct jc_symrev_t {
    // Entries left at 0 mean no ASCII form, and jczen2asc hands that 0 straight to its caller.
    uint8_t asc[256] = {};
    constexpr jc_symrev_t()
    {
        for (int i = 0; i < 33; ++i)
            asc[static_cast<uint8_t>(jc_symzen[i]) | 0x80] = static_cast<uint8_t>(jc_symasc[i]);
    }
};
constexpr jc_symrev_t jc_symrev;

// ASCII byte -> full-width EUC-JP code.
struct jc_a2z_t {
    uint16_t code[128] = {};
    constexpr jc_a2z_t()
    {
        // Every byte starts as the full-width blank, so control characters, which the later loops
        // do not touch, widen to 0xA1A1.
        for (int c = 0; c < 128; ++c)
            code[c] = 0xA1A1;
        for (int c = '0'; c <= '9'; ++c)
            code[c] = static_cast<uint16_t>(0xA300 | c | 0x80);
        for (int c = 'A'; c <= 'Z'; ++c)
            code[c] = static_cast<uint16_t>(0xA300 | c | 0x80);
        for (int c = 'a'; c <= 'z'; ++c)
            code[c] = static_cast<uint16_t>(0xA300 | c | 0x80);
        for (int i = 0; i < 33; ++i)
            code[static_cast<uint8_t>(jc_symasc[i])] =
                static_cast<uint16_t>(0xA100 | static_cast<uint8_t>(jc_symzen[i]) | 0x80);
    }
};
constexpr jc_a2z_t jc_a2z;

// Row-1/row-8 look-alikes of ASCII symbols.
constexpr struct {
    uint16_t code;
    uint8_t asc;
} jc_row18[] = {
    {0xA1CC, '['}, {0xA1DA, '['}, {0xA1CD, ']'}, {0xA1DB, ']'},
    {0xA1D8, '"'}, {0xA1D9, '"'}, {0xA8A1, '-'}, {0xA8AC, '-'},
};

} // namespace

// Half-width katakana 0xA1-0xDF: full-width Shift_JIS plain, voiced and
// semi-voiced forms (0 where the form does not exist); a row of zeros ends it.
const uint16_t jc_hktbl[64][3] = {
    {0x8142, 0, 0}, {0x8175, 0, 0}, {0x8176, 0, 0}, {0x8141, 0, 0},       // 。「」、
    {0x8145, 0, 0}, {0x8392, 0, 0}, {0x8340, 0, 0}, {0x8342, 0, 0},       // ・ヲァィ
    {0x8344, 0, 0}, {0x8346, 0, 0}, {0x8348, 0, 0}, {0x8383, 0, 0},       // ゥェォャ
    {0x8385, 0, 0}, {0x8387, 0, 0}, {0x8362, 0, 0}, {0x815B, 0, 0},       // ュョッー
    {0x8341, 0, 0}, {0x8343, 0, 0}, {0x8345, 0x8394, 0}, {0x8347, 0, 0},  // アイウエ
    {0x8349, 0, 0}, {0x834A, 0x834B, 0}, {0x834C, 0x834D, 0},             // オカキ
    {0x834E, 0x834F, 0}, {0x8350, 0x8351, 0}, {0x8352, 0x8353, 0},        // クケコ
    {0x8354, 0x8355, 0}, {0x8356, 0x8357, 0}, {0x8358, 0x8359, 0},        // サシス
    {0x835A, 0x835B, 0}, {0x835C, 0x835D, 0}, {0x835E, 0x835F, 0},        // セソタ
    {0x8360, 0x8361, 0}, {0x8363, 0x8364, 0}, {0x8365, 0x8366, 0},        // チツテ
    {0x8367, 0x8368, 0}, {0x8369, 0, 0}, {0x836A, 0, 0}, {0x836B, 0, 0},  // トナニヌ
    {0x836C, 0, 0}, {0x836D, 0, 0}, {0x836E, 0x836F, 0x8370},             // ネノハ
    {0x8371, 0x8372, 0x8373}, {0x8374, 0x8375, 0x8376},                   // ヒフ
    {0x8377, 0x8378, 0x8379}, {0x837A, 0x837B, 0x837C},                   // ヘホ
    {0x837D, 0, 0}, {0x837E, 0, 0}, {0x8380, 0, 0}, {0x8381, 0, 0},       // マミムメ
    {0x8382, 0, 0}, {0x8384, 0, 0}, {0x8386, 0, 0}, {0x8388, 0, 0},       // モヤユヨ
    {0x8389, 0, 0}, {0x838A, 0, 0}, {0x838B, 0, 0}, {0x838C, 0, 0},       // ラリルレ
    {0x838D, 0, 0}, {0x838F, 0, 0}, {0x8393, 0, 0}, {0x814A, 0, 0},       // ロワン゛
    {0x814B, 0, 0},                                                       // ゜
    {0, 0, 0},
};

namespace {

// Writes a whole unit or nothing, so a cut does not fall inside a unit. The extra 1 holds back
// room for the terminator: with size 5 and n at 2 a two-byte unit still fits (2 + 2 + 1), at 3 it
// is refused. Size 0 refuses everything.
inline bool jc_put(char *out, size_t size, size_t &n, const uint8_t *b, int len)
{
    if (n + static_cast<size_t>(len) + 1 > size)
        return false;
    for (int i = 0; i < len; ++i)
        out[n++] = static_cast<char>(b[i]);
    return true;
}

inline void jc_end(char *out, size_t size, size_t n)
{
    if (size > 0)
        out[n < size ? n : size - 1] = '\0';
}

} // namespace

// Each Shift_JIS lead byte covers two JIS rows of 94 cells, and the trail byte tells which. 0x8341
// gives (0x83 + 0x8F) * 2 + 1 = 0x225, cut to row 0x25, and cell 0x41 - 0x1F = 0x22, so 0x2522.
int kcsj2jis(const uint8_t *sj, uint8_t *jis)
{
    uint8_t s1 = sj[0], s2 = sj[1];
    if (s1 >= 0xFA && s1 <= 0xFC) {
        uint8_t nec[2];
        // Without a twin s1 stays 0xFA-0xFC, the row comes out at 0x93 or above and the final
        // range test returns 0.
        if (kcibm2nec(s2, nec, s1)) {
            s1 = nec[0];
            s2 = nec[1];
        }
    }
    unsigned j1 = ((s1 < 0xA0 ? s1 + 0x8F : s1 + 0x4F) * 2 + 1) & 0xFF;
    unsigned t = s2 > 0x7F ? s2 - 1u : s2;
    unsigned j2;
    // For valid trail bytes t runs 0x40-0x9D in the odd row and 0x9E-0xFB in the even row after
    // it. 0x889F has t = 0x9E, so its cell wraps to 0x21 and its row goes from 0x2F to 0x30.
    if (t < 0x9E) {
        j2 = (t - 0x1F) & 0xFF;
    } else {
        j2 = (t + 0x83) & 0xFF;
        j1 = (j1 + 1) & 0xFF;
    }
    jis[0] = static_cast<uint8_t>(j1);
    jis[1] = static_cast<uint8_t>(j2);
    // User-defined leads fail here: 0xF0 gives row 0x7F or 0x80, above the last valid 0x7E.
    return jc_issjtrail(s2) && j1 >= 0x21 && j1 <= 0x7E && j2 >= 0x21 && j2 <= 0x7E;
}

uint16_t kcibm2nec(uint8_t trail, uint8_t *out, uint8_t lead)
{
    if (lead < 0xFA || lead > 0xFC || !jc_issjtrail(trail))
        return 0;
    uint16_t code = jc_ibm2nec_tbl[lead - 0xFA][jc_trailidx(trail)];
    if (code)
        jcsplit(code, out);
    return code;
}

int kcnec2ibm(uint8_t *sj)
{
    if ((sj[0] != 0xED && sj[0] != 0xEE) || !jc_issjtrail(sj[1]))
        return 0;
    uint16_t code = jc_nec2ibm_tbl[sj[0] - 0xED][jc_trailidx(sj[1])];
    if (!code)
        return 0;
    jcsplit(code, sj);
    return 1;
}

// Despite its name it writes Shift_JIS. 0xB6 0xDE takes row 21 and gives 0x834B with 2 bytes used;
// 0xB6 0xDF has no semi-voiced form, so it gives 0x834A with 1 used and the mark is left for the
// next call. hw[1] is read for every katakana byte, so it must exist, if only as the NUL.
int kchan2jis(const uint8_t *hw, uint8_t *sj)
{
    if (!jc_ishankana(hw[0]))
        return 0;
    const uint16_t *row = jc_hktbl[hw[0] - 0xA1];
    if ((hw[1] == 0xDE && row[1]) || (hw[1] == 0xDF && row[2])) {
        jcsplit(row[hw[1] == 0xDE ? 1 : 2], sj);
        return 2;
    }
    jcsplit(row[0], sj);
    return 1;
}

int kcsj2euc(const uint8_t *sj, uint8_t *euc)
{
    uint8_t full[2], jis[2];
    int used = 2;
    const uint8_t *src = sj;
    if (jc_ishankana(sj[0])) {
        used = kchan2jis(sj, full);
        src = full;
    } else if (!jc_issjlead(sj[0])) {
        return -1;
    }
    if (!kcsj2jis(src, jis))
        return -1;
    euc[0] = jis[0] | 0x80;
    euc[1] = jis[1] | 0x80;
    return used;
}

// Bit 7 is masked off, so plain JIS pairs are accepted too. 0xA5A2 becomes row 0x25, cell 0x22;
// the odd row gives trail 0x22 + 0x1F = 0x41 and the lead is 4 / 2 + 0x81 = 0x83.
int kceuc2sj(const uint8_t *euc, uint8_t *sj)
{
    unsigned j1 = euc[0] & 0x7F, j2 = euc[1] & 0x7F;
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E)
        return 0;
    unsigned s2 = j2 + ((j1 & 1) ? 0x1F : 0x7D);
    // Steps over 0x7F, which is no trail byte: cell 0x60 of an odd row gives 0x7F and is stored as
    // 0x80.
    if (s2 >= 0x7F)
        ++s2;
    unsigned s1 = (j1 - 0x21) / 2 + 0x81;
    // Leads above 0x9F jump past the half-width katakana bytes: row 0x5F would give 0xA0 and gets
    // 0xE0.
    if (s1 > 0x9F)
        s1 = (j1 - 0x21) / 2 + 0xC1;
    sj[0] = static_cast<uint8_t>(s1);
    sj[1] = static_cast<uint8_t>(s2);
    // Reverses the remap of kcsj2jis, so IBM extension codes that went through it come back as
    // such where the table has an entry.
    if (s1 == 0xED || s1 == 0xEE)
        kcnec2ibm(sj);
    return 1;
}

void jcasc2zen(uint8_t c, uint8_t *out)
{
    jcsplit(c < 0x80 ? jc_a2z.code[c] : 0xA1A1, out);
}

int jczen2asc(const uint8_t *euc)
{
    if (euc[0] == 0xA3)
        return euc[1] & 0x7F;
    if (euc[0] == 0xA1)
        return jc_symrev.asc[euc[1]];
    return 0;
}

int jcrow2asc(const uint8_t *euc)
{
    uint16_t code = static_cast<uint16_t>(euc[0] << 8 | euc[1]);
    for (const auto &r : jc_row18)
        if (r.code == code)
            return r.asc;
    return 0;
}

void jchan2zen(uint8_t c, uint8_t *out)
{
    uint8_t hw[2] = {c, 0}, sj[2];
    if (!kchan2jis(hw, sj)) {
        jcsplit(0xA1A1, out);
        return;
    }
    uint8_t jis[2];
    kcsj2jis(sj, jis);
    out[0] = jis[0] | 0x80;
    out[1] = jis[1] | 0x80;
}

int jc_sjunit(const uint8_t *p, uint8_t *out, int *outlen, bool *bad)
{
    uint8_t c = p[0];
    *bad = false;
    if (c == 0)
        return 0;
    if (c < 0x80) {
        out[0] = c;
        *outlen = 1;
        return 1;
    }
    *outlen = 2;
    if (jc_ishankana(c)) {
        uint8_t full[2], jis[2];
        int used = kchan2jis(p, full);
        kcsj2jis(full, jis);
        out[0] = jis[0] | 0x80;
        out[1] = jis[1] | 0x80;
        return used;
    }
    // A byte that cannot start a character, or a lead with a wrong trail, uses up only itself, so
    // the next byte is decoded afresh: 0x81 0x20 gives the geta mark and then a blank.
    int used = 1;
    if (jc_issjlead(c)) {
        // A lead byte cut off by the NUL reports the end of the text, so the loops drop it without
        // seeing bad set.
        if (p[1] == 0)
            return 0;
        if (jc_issjtrail(p[1])) {
            uint8_t jis[2];
            if (kcsj2jis(p, jis)) {
                out[0] = jis[0] | 0x80;
                out[1] = jis[1] | 0x80;
                return 2;
            }
            // A well-shaped pair without a JIS code, such as 0xF040, is one character and yields
            // one geta mark.
            used = 2;
        }
    }
    out[0] = JC_GETA_EUC1;
    out[1] = JC_GETA_EUC2;
    *bad = true;
    return used;
}

int jc_eucunit(const uint8_t *p, uint8_t *out, int *outlen, bool *bad)
{
    uint8_t c = p[0];
    *bad = false;
    if (c == 0)
        return 0;
    if (c < 0x80) {
        out[0] = c;
        *outlen = 1;
        return 1;
    }
    if (p[1] == 0)
        return 0;
    if (c == 0x8E && jc_ishankana(p[1])) {
        out[0] = p[1];
        *outlen = 1;
        return 2;
    }
    *outlen = 2;
    int used = 2;
    if (c == 0x8F) {
        // jc_euclen stops at a NUL, so a three-byte code cut short uses 2 bytes and the caller
        // does not step over the terminator.
        used = jc_euclen(p);
    } else if (kceuc2sj(p, out)) {
        return 2;
    }
    out[0] = JC_GETA_SJ1;
    out[1] = JC_GETA_SJ2;
    *bad = true;
    return used;
}

namespace {

// Converts a string unit by unit with `unit` into out.  -1 when
// `stop_on_bad` and a unit does not convert, -2 when out is too small, else 0.
int jc_strconv(int (*unit)(const uint8_t *, uint8_t *, int *, bool *), bool stop_on_bad,
               const char *in, char *out, size_t size)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(in);
    size_t n = 0;
    int rc = 0;
    for (;;) {
        uint8_t b[2];
        int len;
        bool bad;
        int used = unit(p, b, &len, &bad);
        if (used == 0)
            break;
        // Leaves before jc_put, so the output holds exactly the text ahead of the bad unit.
        if (bad && stop_on_bad) {
            rc = -1;
            break;
        }
        if (!jc_put(out, size, n, b, len)) {
            rc = -2;
            break;
        }
        p += used;
    }
    jc_end(out, size, n);
    return rc;
}

} // namespace

int kcsjstr2euc(const char *in, char *out, size_t size) { return jc_strconv(jc_sjunit, true, in, out, size); }

int kceucstr2sj(const char *in, char *out, size_t size) { return jc_strconv(jc_eucunit, false, in, out, size); }

int jcstr2zen(const char *in, char *out, size_t size)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(in);
    size_t n = 0;
    int rc = 0;
    // Takes single bytes: "AB" needs 5 bytes of output, and each byte of 0x80 or more becomes its
    // own full-width blank.
    for (; *p; ++p) {
        uint8_t b[2];
        jcasc2zen(*p, b);
        if (!jc_put(out, size, n, b, 2)) {
            rc = -2;
            break;
        }
    }
    jc_end(out, size, n);
    return rc;
}

int jcstr2zenm(const char *in, char *out, size_t size)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(in);
    size_t n = 0;
    int rc = 0;
    while (*p) {
        uint8_t b[2];
        int len, used;
        if (*p < 0x80) {
            jcasc2zen(*p, b);
            len = 2;
            used = 1;
        } else {
            b[0] = p[0];
            b[1] = p[1];
            // A lone lead byte advances by 1; a step of 2 would carry p beyond the NUL.
            len = used = p[1] ? 2 : 1;
        }
        if (!jc_put(out, size, n, b, len)) {
            rc = -2;
            break;
        }
        p += used;
    }
    jc_end(out, size, n);
    return rc;
}

int jcstr2asc(const char *in, char *out, size_t size)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(in);
    size_t n = 0;
    int rc = 0;
    while (*p) {
        uint8_t b[2] = {p[0], 0};
        int len = 1, used = 1;
        if (p[0] >= 0x80) {
            if (p[1] == 0) {
                len = used = 1;
            } else {
                // The order is free of conflicts because no code of jc_row18 has an entry in the
                // symbol table; the look-alikes are tried only after a 0.
                int a = jczen2asc(p);
                if (!a)
                    a = jcrow2asc(p);
                used = 2;
                if (a) {
                    b[0] = static_cast<uint8_t>(a);
                } else {
                    b[1] = p[1];
                    len = 2;
                }
            }
        }
        if (!jc_put(out, size, n, b, len)) {
            rc = -2;
            break;
        }
        p += used;
    }
    jc_end(out, size, n);
    return rc;
}

namespace {

// Packed bytes 0x21-0x38, 0x9B-0xA0 and 0xFB-0xFF in EUC-JP.
constexpr uint16_t jc_pk21[24] = {
    0xA1A5, 0xA1A1, 0xA1A6, 0xA1F5, 0xA1D6, 0xA1D7, 0xA1FD, 0xA1E1, 0xA1A7, 0xA6A4, 0xA6B2, 0xA2AB,
    0xA2AA, 0xA1C8, 0xA1C9, 0xA1AA, 0xA1A8, 0xA1F7, 0xA1C6, 0xA1C7, 0xA1A2, 0xA1FB, 0xA1BD, 0xA1A9,
};
constexpr uint16_t jc_pk9b[6] = {0xA1F6, 0xA1DC, 0xA1DD, 0xA1F3, 0xA1BF, 0xA3E2};
constexpr uint16_t jc_pkfb[5] = {0xA3E1, 0xA1CA, 0xA1CB, 0xA1BC, 0xA1A4};

// EUC-JP code of one packed byte, 0 when the byte is not valid.
uint16_t jc_pkchar(uint8_t c)
{
    // Letters 'c' to 'z': 0x03 becomes 0xA3E3. 'a' and 'b' would land on 0x01 and 0x02, which are
    // markers, so they come from 0xFB and 0xA0 through the tables.
    if (c >= 0x03 && c <= 0x1A) return static_cast<uint16_t>(0xA300 | c | 0xE0);
    if (c >= 0x21 && c <= 0x38) return jc_pk21[c - 0x21];
    if (c >= 0x41 && c <= 0x58) return static_cast<uint16_t>(0xA600 | c | 0x80);
    if (c >= 0x77 && c <= 0x79) return static_cast<uint16_t>(0xA3B7 + (c - 0x77));
    if (c == 0x80) return 0xA480;
    if (c >= 0x81 && c <= 0x9A) return static_cast<uint16_t>(0xA300 | c | 0xC0);
    if (c >= 0x9B && c <= 0xA0) return jc_pk9b[c - 0x9B];
    if (c >= 0xA1 && c <= 0xF3) return static_cast<uint16_t>(0xA400 | c);
    if (c >= 0xF4 && c <= 0xFA) return static_cast<uint16_t>(0xA3B0 + (c - 0xF4));
    if (c >= 0xFB) return jc_pkfb[c - 0xFB];
    return 0;
}

// Length of the packed string: up to length bytes or its first NUL.
size_t jc_pklen(const uint8_t *packed, size_t length)
{
    const void *z = std::memchr(packed, 0, length);
    return z ? static_cast<size_t>(static_cast<const uint8_t *>(z) - packed) : length;
}

// Index just after the leading 0x02 part (0 when there is none), -1 when the
// part is not closed; *pb and *pe receive the part's bounds.
long jc_pkpart(const uint8_t *pk, size_t len, size_t *pb, size_t *pe)
{
    *pb = *pe = 0;
    if (len == 0 || pk[0] != 0x02)
        return 0;
    // len is at least 1 here, so len - 1 cannot wrap. For the bytes 02 41 42 02 B1 the bounds are
    // 1 and 3 and decoding resumes at index 4.
    const void *z = std::memchr(pk + 1, 0x02, len - 1);
    if (!z)
        return -1;
    *pb = 1;
    *pe = static_cast<size_t>(static_cast<const uint8_t *>(z) - pk);
    return static_cast<long>(*pe + 1);
}

} // namespace

int jcunpack(char *out, size_t outsize, const uint8_t *packed, size_t length)
{
    size_t len = jc_pklen(packed, length), pb, pe, n = 0;
    jc_end(out, outsize, 0);
    long i = jc_pkpart(packed, len, &pb, &pe);
    if (i < 0)
        return -1;
    size_t k = static_cast<size_t>(i);
    // After 0x01 the rest is copied byte by byte without decoding, so a cut may fall inside a
    // two-byte character.
    if (k < len && packed[k] == 0x01) {
        for (++k; k < len; ++k)
            if (!jc_put(out, outsize, n, packed + k, 1)) {
                jc_end(out, outsize, n);
                return -2;
            }
        jc_end(out, outsize, n);
        return 0;
    }
    for (; k < len; ++k) {
        uint16_t code = jc_pkchar(packed[k]);
        // The characters decoded before the invalid byte stay in out, terminated.
        if (!code) {
            jc_end(out, outsize, n);
            return -1;
        }
        uint8_t b[2];
        jcsplit(code, b);
        if (!jc_put(out, outsize, n, b, 2)) {
            jc_end(out, outsize, n);
            return -2;
        }
    }
    jc_end(out, outsize, n);
    return 0;
}

int jcreadpart(char *out, size_t outsize, const uint8_t *packed, size_t length)
{
    size_t len = jc_pklen(packed, length), pb, pe, n = 0;
    jc_end(out, outsize, 0);
    if (jc_pkpart(packed, len, &pb, &pe) < 0)
        return -1;
    // Without a leading part pb and pe are both 0, the loop does not run and the result is an
    // empty string with 0.
    for (size_t k = pb; k < pe; ++k)
        if (!jc_put(out, outsize, n, packed + k, 1)) {
            jc_end(out, outsize, n);
            return -2;
        }
    jc_end(out, outsize, n);
    return 0;
}

// With chars "()" the text "a ( b  c )" becomes "a(b c)". The write pointer does not overtake the
// read pointer, which is why it can work in place. Comparison is by single bytes.
void jcsqueeze(char *text, const char *chars)
{
    // strchr also finds the terminator, so NUL is excluded by hand; a blank in chars is ignored.
    auto special = [chars](char c) { return c != '\0' && c != ' ' && std::strchr(chars, c) != nullptr; };
    char *w = text;
    const char *r = text;
    while (*r == ' ')
        ++r;
    while (*r) {
        if (*r != ' ') {
            *w++ = *r++;
            continue;
        }
        const char *e = r;
        while (*e == ' ')
            ++e;
        // Tests the last byte kept, not the last one read. At the end of the text the test of the
        // following byte is false, so a trailing run leaves one blank unless a byte of chars
        // precedes it.
        bool before = w > text && special(w[-1]);
        bool after = *e != '\0' && special(*e);
        if (!before && !after)
            *w++ = ' ';
        r = e;
    }
    *w = '\0';
}
