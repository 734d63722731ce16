// Japanese code conversions against independent oracles: the exhaustive
// JIS X 0208 round trip, glibc iconv code by code (Shift_JIS, EUC-JP, CP932),
// and tables of the documented edge cases written as readable UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "env/jcode.h"
#include "iconv_oracle.h"

namespace {

std::string b2(uint8_t a, uint8_t b) { return std::string{static_cast<char>(a), static_cast<char>(b)}; }

std::string sj2euc_str(const std::string &in, int *rc = nullptr, size_t size = 256)
{
    std::string out(size, '\x7f');
    int r = kcsjstr2euc(in.c_str(), out.data(), size);
    if (rc)
        *rc = r;
    return out.c_str();
}

std::string euc2sj_str(const std::string &in)
{
    char out[256];
    EXPECT_EQ(kceucstr2sj(in.c_str(), out, sizeof out), 0);
    return out;
}

// Every JIS X 0208 cell, EUC-JP -> Shift_JIS -> EUC-JP, comes back unchanged,
// and the Shift_JIS code gives the same JIS code.
TEST(JcodeOracle, RoundTripEveryJisCode)
{
    int n = 0;
    for (int e1 = 0xA1; e1 <= 0xFE; ++e1)
        for (int e2 = 0xA1; e2 <= 0xFE; ++e2) {
            uint8_t e[2] = {static_cast<uint8_t>(e1), static_cast<uint8_t>(e2)}, s[2], back[2], jis[2];
            ASSERT_EQ(kceuc2sj(e, s), 1) << std::hex << e1 << e2;
            ASSERT_EQ(kcsj2euc(s, back), 2) << std::hex << e1 << e2;
            ASSERT_EQ(back[0], e[0]) << std::hex << e1 << " " << e2;
            ASSERT_EQ(back[1], e[1]) << std::hex << e1 << " " << e2;
            ASSERT_EQ(kcsj2jis(s, jis), 1);
            ASSERT_EQ(jis[0], e1 & 0x7F);
            ASSERT_EQ(jis[1], e2 & 0x7F);
            ++n;
        }
    EXPECT_EQ(n, 94 * 94);
}

// Every two-byte Shift_JIS code glibc converts to EUC-JP converts the same
// way here; every code glibc converts back converts the same way too.
TEST(JcodeOracle, ShiftJisAndEucAgreeWithIconv)
{
    ic_conv_t s2e("SHIFT_JIS", "EUC-JP"), e2s("EUC-JP", "SHIFT_JIS");
    ASSERT_TRUE(s2e.ok() && e2s.ok());
    int agreed = 0;
    for (int l = 0x81; l <= 0xFC; ++l) {
        if (!jc_issjlead(static_cast<uint8_t>(l)))
            continue;
        for (int t = 0x40; t <= 0xFC; ++t) {
            if (t == 0x7F)
                continue;
            std::string in = b2(static_cast<uint8_t>(l), static_cast<uint8_t>(t)), want;
            if (!s2e.run(in, &want) || want.size() != 2)
                continue;
            uint8_t out[2];
            ASSERT_EQ(kcsj2euc(reinterpret_cast<const uint8_t *>(in.data()), out), 2) << hex(in);
            ASSERT_EQ(std::string(reinterpret_cast<char *>(out), 2), want) << hex(in);
            ++agreed;
        }
    }
    EXPECT_GT(agreed, 6800);  // JIS X 0208 holds 6879 characters

    agreed = 0;
    for (int e1 = 0xA1; e1 <= 0xFE; ++e1)
        for (int e2 = 0xA1; e2 <= 0xFE; ++e2) {
            std::string in = b2(static_cast<uint8_t>(e1), static_cast<uint8_t>(e2)), want;
            if (!e2s.run(in, &want) || want.size() != 2)
                continue;
            uint8_t out[2];
            ASSERT_EQ(kceuc2sj(reinterpret_cast<const uint8_t *>(in.data()), out), 1);
            ASSERT_EQ(std::string(reinterpret_cast<char *>(out), 2), want) << hex(in);
            ++agreed;
        }
    EXPECT_GT(agreed, 6800);
}

// The IBM extension remap keeps the character: glibc's CP932 decodes the IBM
// code and its NEC twin to the same character, and NEC row 13 agrees with
// glibc's EUC-JP-MS.
TEST(JcodeOracle, IbmNecRemapKeepsTheCharacter)
{
    ic_conv_t dec("CP932", "UTF-8"), ms("CP932", "EUC-JP-MS");
    ASSERT_TRUE(dec.ok() && ms.ok());
    int mapped = 0, back = 0;
    for (int l = 0xFA; l <= 0xFC; ++l)
        for (int t = 0x40; t <= 0xFC; ++t) {
            if (t == 0x7F)
                continue;
            std::string in = b2(static_cast<uint8_t>(l), static_cast<uint8_t>(t)), ch, ch2;
            uint8_t nec[2] = {0, 0};
            uint16_t code = kcibm2nec(static_cast<uint8_t>(t), nec, static_cast<uint8_t>(l));
            if (!dec.run(in, &ch)) {
                EXPECT_EQ(code, 0) << hex(in);
                continue;
            }
            ASSERT_NE(code, 0) << hex(in);
            ASSERT_TRUE(nec[0] == 0xED || nec[0] == 0xEE || nec[0] == 0x87) << hex(in);
            ASSERT_TRUE(dec.run(std::string(reinterpret_cast<char *>(nec), 2), &ch2));
            ASSERT_EQ(ch, ch2) << hex(in);
            ++mapped;
            // Back through EUC-JP: NEC-selected codes return to the IBM code.
            uint8_t e[2], s[2];
            ASSERT_EQ(kcsj2euc(reinterpret_cast<const uint8_t *>(in.data()), e), 2);
            ASSERT_EQ(kceuc2sj(e, s), 1);
            if (nec[0] != 0x87) {
                EXPECT_EQ(std::string(reinterpret_cast<char *>(s), 2), in) << hex(in);
                ++back;
            } else {
                EXPECT_EQ(std::string(reinterpret_cast<char *>(s), 2), std::string(reinterpret_cast<char *>(nec), 2));
            }
        }
    EXPECT_EQ(mapped, 388);
    EXPECT_EQ(back, 374);

    int row13 = 0;
    for (int t = 0x40; t <= 0x9C; ++t) {
        // Characters that JIS X 0208 row 2 also holds go to row 2 in
        // EUC-JP-MS; the others keep their row-13 cell.
        std::string in = b2(0x87, static_cast<uint8_t>(t)), want;
        if (t == 0x7F || !ms.run(in, &want) || want.size() != 2 || want[0] != '\xAD')
            continue;
        ++row13;
        uint8_t e[2];
        ASSERT_EQ(kcsj2euc(reinterpret_cast<const uint8_t *>(in.data()), e), 2);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(e), 2), want) << hex(in);
    }
    EXPECT_GT(row13, 70);
}

TEST(Jcode, CharacterEdgeCases)
{
    struct {
        uint8_t sj[2];
        int jis_ok;
        uint8_t jis[2];
    } rows[] = {
        {{0x82, 0xA0}, 1, {0x24, 0x22}},  // あ
        {{0x81, 0x40}, 1, {0x21, 0x21}},  // full-width blank
        {{0x9F, 0xFC}, 1, {0x5E, 0x7E}},  // last code of lead 0x9F
        {{0xE0, 0x40}, 1, {0x5F, 0x21}},  // first code of lead 0xE0
        {{0xEF, 0xFC}, 1, {0x7E, 0x7E}},  // last JIS cell
        {{0xF0, 0x40}, 0, {0, 0}},        // user-defined area
        {{0xF9, 0xFC}, 0, {0, 0}},
        {{0x81, 0x7F}, 0, {0, 0}},        // 0x7F is no trail byte
        {{0x81, 0x3F}, 0, {0, 0}},
        {{0xFC, 0xFC}, 0, {0, 0}},        // IBM row without a character
    };
    for (const auto &r : rows) {
        uint8_t jis[2];
        EXPECT_EQ(kcsj2jis(r.sj, jis), r.jis_ok) << hex(b2(r.sj[0], r.sj[1]));
        if (r.jis_ok) {
            EXPECT_EQ(jis[0], r.jis[0]);
            EXPECT_EQ(jis[1], r.jis[1]);
        }
    }
    uint8_t e[2], s[2];
    const uint8_t fa40[2] = {0xFA, 0x40}, fcf1[2] = {0xFC, 0xF1}, a4a2[2] = {0xA4, 0xA2};
    EXPECT_EQ(kcsj2euc(fa40, e), 2);
    EXPECT_EQ(b2(e[0], e[1]), b2(0xFC, 0xF1));
    EXPECT_EQ(kceuc2sj(fcf1, s), 1);
    EXPECT_EQ(b2(s[0], s[1]), b2(0xFA, 0x40));  // not 0xEEEF
    EXPECT_EQ(kceuc2sj(a4a2, s), 1);
    EXPECT_EQ(b2(s[0], s[1]), b2(0x82, 0xA0));
    const uint8_t bad[2] = {0xA1, 0x20};
    EXPECT_EQ(kceuc2sj(bad, s), 0);
    uint8_t ex[2] = {0xFA, 0x40}, out[2] = {0, 0};
    EXPECT_EQ(kcibm2nec(0x7F, out, 0xFA), 0);
    EXPECT_EQ(kcibm2nec(0x3F, out, 0xFA), 0);
    EXPECT_EQ(kcibm2nec(0x40, out, 0xFA), 0xEEEF);
    EXPECT_EQ(kcibm2nec(0x58, out, 0xFA), 0x878A);
    EXPECT_EQ(kcibm2nec(0x5B, out, 0xFA), 0x879A);
    uint8_t nec[2] = {0xEE, 0xEF};
    EXPECT_EQ(kcnec2ibm(nec), 1);
    EXPECT_EQ(b2(nec[0], nec[1]), b2(ex[0], ex[1]));
    uint8_t other[2] = {0x88, 0x9F};
    EXPECT_EQ(kcnec2ibm(other), 0);
    EXPECT_EQ(b2(other[0], other[1]), b2(0x88, 0x9F));
}

// Half-width katakana: the whole JIS X 0201 set and the voiced and
// semi-voiced combinations, stated in UTF-8.
TEST(Jcode, HalfWidthKatakana)
{
    struct {
        const char *in, *out;
    } rows[] = {
        {"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ",
         "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜"},
        {"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞ", "ガギグゲゴザジズゼゾダヂヅデド"},
        {"ﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ", "バビブベボパピプペポヴ"},
        {"ｱﾞﾅﾟｶﾟﾜﾞ", "ア゛ナ゜カ゜ワ゛"},
        {"aｶﾞb", "aガb"},
    };
    for (const auto &r : rows) {
        int rc = 0;
        EXPECT_EQ(sj2euc_str(sjis(r.in), &rc), euc(r.out)) << r.in;
        EXPECT_EQ(rc, 0);
    }
    uint8_t s[2];
    const uint8_t ka_v[2] = {0xB6, 0xDE}, a_v[2] = {0xB1, 0xDE}, ha_s[2] = {0xCA, 0xDF}, asc[2] = {'a', 0};
    EXPECT_EQ(kchan2jis(ka_v, s), 2);
    EXPECT_EQ(b2(s[0], s[1]), sjis("ガ"));
    EXPECT_EQ(kchan2jis(a_v, s), 1);
    EXPECT_EQ(b2(s[0], s[1]), sjis("ア"));
    EXPECT_EQ(kchan2jis(ha_s, s), 2);
    EXPECT_EQ(b2(s[0], s[1]), sjis("パ"));
    EXPECT_EQ(kchan2jis(asc, s), 0);
    uint8_t e[2];
    jchan2zen(0xB1, e);
    EXPECT_EQ(b2(e[0], e[1]), euc("ア"));
    jchan2zen('a', e);
    EXPECT_EQ(b2(e[0], e[1]), euc("　"));
}

// Shift_JIS without a JIS X 0208 form: kcsjstr2euc reports it, and the
// engine-side decoder gives the geta mark, never a byte of 0xFF.
TEST(Jcode, UnconvertibleShiftJis)
{
    struct {
        std::string in;
        std::string geta;  // jc_sjunit's text
    } rows[] = {
        {b2(0xF0, 0x40), "〓"},
        {b2(0xF9, 0xFC), "〓"},
        {b2(0xFC, 0xFC), "〓"},
        {"a" + b2(0x81, '\n'), "a〓\n"},     // lead byte before a newline: the newline stays
        {std::string("\x80", 1) + "x", "〓x"},
        {std::string("\xFD\xFE\xFF", 3), "〓〓〓"},
        {std::string("\xA0", 1), "〓"},
    };
    for (const auto &r : rows) {
        int rc = 0;
        sj2euc_str(r.in, &rc);
        EXPECT_EQ(rc, -1) << hex(r.in);
        std::string out;
        for (const uint8_t *p = reinterpret_cast<const uint8_t *>(r.in.c_str());;) {
            uint8_t b[2];
            int len;
            bool bad;
            int used = jc_sjunit(p, b, &len, &bad);
            if (!used)
                break;
            out.append(reinterpret_cast<char *>(b), static_cast<size_t>(len));
            p += used;
        }
        EXPECT_EQ(out, euc(r.geta)) << hex(r.in);
        EXPECT_EQ(out.find('\xFF'), std::string::npos);
    }
    // A lead byte that ends the text is dropped.
    EXPECT_EQ(sj2euc_str("a\x82"), "a");
}

TEST(Jcode, StringSizes)
{
    int rc = 0;
    std::string a = sjis("あ");
    EXPECT_EQ(sj2euc_str("x" + a, &rc, 3), "x");  // room for one byte before a two-byte character
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(sj2euc_str("x" + a, &rc, 4), "x" + euc("あ"));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(euc2sj_str(euc("あいう") + "abc"), sjis("あいう") + "abc");
    char small[3];
    EXPECT_EQ(kceucstr2sj(euc("あい").c_str(), small, sizeof small), -2);
    EXPECT_EQ(std::string(small), sjis("あ"));
    // Invalid EUC-JP goes out as the geta mark; half-width katakana as one byte.
    EXPECT_EQ(euc2sj_str(b2(0xA1, 0x20)), sjis("〓"));
    EXPECT_EQ(euc2sj_str(euc("ｶ")), sjis("ｶ"));
}

TEST(Jcode, FullWidthForms)
{
    struct {
        int (*fn)(const char *, char *, size_t);
        std::string in, out;
    } rows[] = {
        {jcstr2zen, "a1!", euc("ａ１！")},
        {jcstr2zen, " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
         euc("　！”＃＄％＆’（）＊＋，−．／：；＜＝＞？＠［￥］＾＿｀｛｜｝￣")},
        {jcstr2zen, "Zz09\t", euc("Ｚｚ０９　")},
        {jcstr2zenm, "a" + euc("あ") + "b", euc("ａあｂ")},
        {jcstr2zenm, "a\xA4", euc("ａ") + "\xA4"},
        {jcstr2asc, euc("ＡＢｃ１２あ！"), "ABc12" + euc("あ") + "!"},
        {jcstr2asc, euc("〔〕［］“”『』【】"), "[][]" + euc("“") + "\"\"\"[]"},
        {jcstr2asc, b2(0xA1, 0xCC) + b2(0xA1, 0xDB) + b2(0xA8, 0xA1), "[]-"},
    };
    for (const auto &r : rows) {
        char out[256];
        EXPECT_EQ(r.fn(r.in.c_str(), out, sizeof out), 0) << hex(r.in);
        EXPECT_EQ(std::string(out), r.out) << hex(r.in);
    }
    char tiny[4];
    EXPECT_EQ(jcstr2zen("abc", tiny, sizeof tiny), -2);
    EXPECT_EQ(std::string(tiny), euc("ａ"));
}

TEST(Jcode, PackedStrings)
{
    struct {
        std::string packed;
        int rc;
        std::string text, part;
    } rows[] = {
        {"\xA2\xA4", 0, euc("あい"), ""},
        {"\x01plain text", 0, "plain text", ""},
        {"\x3A", -1, "", ""},
        {"\x02yomi\x02\xA2", 0, euc("あ"), "yomi"},
        {"\x02yomi", -1, "", ""},
        {"\x02\x02\x01x", 0, "x", ""},
        {"\x03\x1A\x41\x58\x81\x9A\xF4\xFA\x77\x79", 0, euc("ｃｚαωＡＺ０６７９"), ""},
        {"\x21\x22\x2A\x2B\x38\x9B\x9D\xA0\xFB\xFC\xFD\xFE\xFF", 0, euc("．　ΔΣ？＊−ｂａ（）ー，"), ""},
        {"\xA2\x02", -1, "", ""},
    };
    for (const auto &r : rows) {
        char out[256], part[256];
        const uint8_t *pk = reinterpret_cast<const uint8_t *>(r.packed.data());
        EXPECT_EQ(jcunpack(out, sizeof out, pk, r.packed.size()), r.rc) << hex(r.packed);
        if (r.rc == 0) {
            EXPECT_EQ(std::string(out), r.text) << hex(r.packed);
            EXPECT_EQ(jcreadpart(part, sizeof part, pk, r.packed.size()), 0);
            EXPECT_EQ(std::string(part), r.part);
        }
    }
    // The length bounds the packed bytes; the output size bounds the text.
    const uint8_t pk[] = {0xA2, 0xA4, 0xA6};
    char out[8];
    EXPECT_EQ(jcunpack(out, sizeof out, pk, 2), 0);
    EXPECT_EQ(std::string(out), euc("あい"));
    EXPECT_EQ(jcunpack(out, 5, pk, 3), -2);
    EXPECT_EQ(std::string(out), euc("あい"));
}

TEST(Jcode, SqueezeAroundCharacters)
{
    struct {
        const char *in, *chars, *out;
    } rows[] = {
        {"   a   b  ", "", "a b "},
        {"a , b", ",", "a,b"},
        {"x  (  y  )  z", "()", "x(y)z"},
        {"", ",", ""},
    };
    for (const auto &r : rows) {
        char buf[64];
        std::strcpy(buf, r.in);
        jcsqueeze(buf, r.chars);
        EXPECT_STREQ(buf, r.out) << r.in;
    }
}

// Character lengths by the four classes of first byte, at the end of the
// text and cut short by it, through the text, view and first-byte forms.
TEST(Jcode, EucCharacterLengths)
{
    struct lcase {
        const char *name;
        std::string text;
        int lead, len, mb;   // jc_euclead, jc_euclen, jc_eucmblen
    } const cases[] = {
        {"ASCII", "ab", 1, 1, 0},
        {"a JIS X 0208 pair", "\xB0\xA1x", 2, 2, 2},
        {"a half-width katakana", "\x8E\xB1x", 2, 2, 2},
        {"a JIS X 0212 character", "\x8F\xB0\xA1x", 3, 3, 3},
        {"a byte that starts no character", "\x85\xA1x", 2, 2, 0},
        {"0x8E before a byte that is no katakana", "\x8E\xE0x", 2, 2, 0},
        {"a pair cut by the end", "\xB0", 2, 1, 0},
        {"a half-width katakana cut by the end", "\x8E", 2, 1, 0},
        {"a JIS X 0212 character cut after two bytes", "\x8F\xB0", 3, 2, 0},
        {"a JIS X 0212 character cut after one byte", "\x8F", 3, 1, 0},
        {"the end", "", 1, 0, 0},
    };
    for (const lcase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jc_euclead(static_cast<uint8_t>(c.text.c_str()[0])), c.lead);
        EXPECT_EQ(jc_euclen(c.text.c_str()), c.len);
        EXPECT_EQ(jc_euclen(reinterpret_cast<const uint8_t *>(c.text.c_str())), c.len);
        EXPECT_EQ(jc_eucmblen(c.text.c_str()), c.mb);
        if (!c.text.empty()) {
            EXPECT_EQ(jc_euclen(std::string_view(c.text), 0), static_cast<size_t>(c.len));
            // A view that ends after the first byte cuts every character there.
            EXPECT_EQ(jc_euclen(std::string_view(c.text).substr(0, 1), 0), 1u);
        }
    }
}

} // namespace
