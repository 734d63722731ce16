// The caller-code boundary: conversions in and out for both caller codes,
// the clean-ups, and the word checks with their error codes.  Expected texts
// are written in UTF-8 and put into the caller's code by glibc iconv.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "env/derr.h"
#include "env/dsw.h"
#include "env/kcode.h"
#include "iconv_oracle.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"

namespace {

// Runs tables of input, buffer size, return code and expected text through the kc_ functions, with
// the global dcharcode choosing the caller's code: 0 for EUC-JP, 1 for Shift_JIS. The table tests
// that depend on the code set dcharcode before the call and encode the input to match, while text
// for the engine is compared as EUC-JP. The error code, dcharcode and the injected failures
// outlive a test, so the fixture resets them around each one. The last group handles EUC-JP text
// alone and does without the fixture.
class Kcode : public ::testing::Test {
protected:
    void SetUp() override
    {
        derr_clear();
        dcharcode = 0;
    }
    // Runs even when an ASSERT leaves the test early. Several tests end with dcharcode at 1 or
    // have armed a malloc failure, and SetUp does not disarm that, so a leftover would reach the
    // next test.
    void TearDown() override
    {
        dcharcode = 0;
        plat_inject_reset();
    }
};

// Text in the caller code selected by cc.
std::string in_code(int cc, const std::string &u8) { return cc == 1 ? sjis(u8) : euc(u8); }

// Builds codes byte by byte, for inputs that have no UTF-8 spelling iconv would turn into them,
// such as a broken pair or the user-defined area. The braces make a list of two characters, so a
// zero byte would be kept too.
std::string b2(uint8_t a, uint8_t b) { return std::string{static_cast<char>(a), static_cast<char>(b)}; }

// Half-width katakana widening, both caller codes, output still in that code.
TEST_F(Kcode, HalfWidthToFullWidthInBothCodes)
{
    struct {
        const char *in, *out;
        // Size of the whole output buffer, terminator included. The cut can come before the buffer
        // is full: "abc" with size 3 expects "a", although "ab" and a terminator would fit.
        size_t size;
        int rc;
    } rows[] = {
        {"ｶﾞ", "ガ", 64, 0},
        {"ﾊﾟ", "パ", 64, 0},
        {"ｱﾞ", "ア゛", 64, 0},
        {"カﾞ", "ガ", 64, 0},     // full-width kana with a half-width mark
        {"カ゛", "ガ", 64, 0},    // ... and with the full-width mark
        {"ｶ゛", "ガ", 64, 0},
        {"ウﾞハﾟ", "ヴパ", 64, 0},
        {"ア゛", "ア゛", 64, 0},  // no voiced form: both copied
        {"ｧﾞｰ", "ァ゛ー", 64, 0},
        {"a\r\nb\rc", "a\nb\rc", 64, 0},
        {"ｱｲ", "ア", 4, 1},       // two bytes and the terminator, then cut
        {"ｱｲ", "アイ", 6, 0},
        {"abc", "a", 3, 1},
        {"", "", 1, 0},
    };
    for (int cc = 0; cc <= 1; ++cc) {
        dcharcode = static_cast<uint32_t>(cc);
        for (const auto &r : rows) {
            // The vector is just as long as the size passed, so a write beyond that size would
            // leave it.
            std::vector<char> out(r.size);
            std::string src = in_code(cc, r.in);
            EXPECT_EQ(kc_in(src.c_str(), out.data(), r.size), r.rc) << cc << " " << r.in;
            // Compared for cut rows too: a return of 1 must still leave a terminated text made of
            // whole characters.
            EXPECT_EQ(std::string(out.data()), in_code(cc, r.out)) << cc << " " << r.in;
        }
    }
}

// kc_normin rewrites the buffer in place, from the caller's code to EUC-JP. The control-character
// rows expect 0x0B to become a newline and 0x07, 0x1B, 0x1F and 0x7F a blank, while tab, form
// feed, CR, LF and 0x01, 0x03 and 0x06 stay.
TEST_F(Kcode, NormalisingInput)
{
    struct {
        int cc;
        std::string in;
        size_t size;
        // 0 when the whole text fits, 2 when it was cut. In the row with size 3, two katakana
        // bytes would grow to four, so only the first character and the terminator fit.
        int rc;
        std::string out;
    } rows[] = {
        {1, sjis("あa漢字"), 64, 0, euc("あa漢字")},
        {1, "a\x0b\x07\x03" "b\x7f\t\f\r\n\x1b\x01\x06", 64, 0, "a\n \x03" "b \t\f\r\n \x01\x06"},
        {0, euc("あ") + "\x0b\x1f", 64, 0, euc("あ") + "\n "},
        {1, b2(0xF0, 0x40) + "x", 64, 0, euc("〓x")},           // user-defined area
        {1, b2(0xF9, 0xFC), 64, 0, euc("〓")},
        {1, "\x80" "a\xFF", 64, 0, euc("〓a〓")},
        {1, sjis("ｶﾞｱ"), 64, 0, euc("ガア")},                   // not through kc_in first
        {1, sjis("ｱｲ"), 3, 2, euc("ア")},                       // grown text cut to the buffer
        {1, "a\x82", 64, 0, "a"},
    };
    for (const auto &r : rows) {
        dcharcode = static_cast<uint32_t>(r.cc);
        // At least the size under test, and never too short for the copy of the input and its
        // terminator below.
        std::vector<char> buf(r.size > r.in.size() ? r.size : r.in.size() + 1);
        std::memcpy(buf.data(), r.in.c_str(), r.in.size() + 1);
        EXPECT_EQ(kc_normin(buf.data(), r.size), r.rc) << hex(r.in);
        EXPECT_EQ(std::string(buf.data()), r.out) << hex(r.in);
        EXPECT_EQ(std::string(buf.data()).find('\xFF'), std::string::npos);
    }
}

TEST_F(Kcode, NormalisingReportsOutOfMemory)
{
    dcharcode = 1;
    std::string text(600, 'a');
    text += sjis("ｱ");  // grows, so a work copy is needed
    std::vector<char> buf(2048);
    std::memcpy(buf.data(), text.c_str(), text.size() + 1);
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(kc_normin(buf.data(), buf.size()), 1);
    EXPECT_EQ(derr_get(), 101);
    // The failed call leaves the text untouched, still in the caller's code, so the return value
    // is what tells a caller that nothing was converted.
    EXPECT_EQ(std::string(buf.data()), text);
}

// Random Shift_JIS-like bytes sized as the text loader sizes its buffer:
// nothing is cut, and the engine text is well-formed EUC-JP.
TEST_F(Kcode, EngineTextIsAlwaysWellFormed)
{
    dcharcode = 1;
    // A fixed seed gives the same byte strings on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int iter = 0; iter < 20000; ++iter) {
        std::string src(rng() % 40, 'x');
        for (char &c : src) {
            // About one byte in four is below 0x80; the others are lead bytes, katakana, trail
            // bytes or strays in random order. A zero would end the text early, hence the 'a' on
            // the next line.
            unsigned v = rng() % 4 == 0 ? rng() % 0x80 : 0x80 + rng() % 0x80;
            c = static_cast<char>(v ? v : 'a');
        }
        // kc_hkcnt adds one for each single byte that grows to two. For the bytes 0x80 0xFD that
        // is 2 + 2 + 5 = 9, enough for two geta marks (four bytes), the terminator and some slack.
        size_t size = src.size() + kc_hkcnt(src.c_str()) + 5;
        std::vector<char> buf(size);
        ASSERT_EQ(kc_in(src.c_str(), buf.data(), size), 0) << hex(src);
        ASSERT_EQ(kc_normin(buf.data(), size), 0) << hex(src);
        const auto *p = reinterpret_cast<const uint8_t *>(buf.data());
        for (; *p; ++p) {
            if (*p < 0x80)
                continue;
            // A half-width or three-byte EUC form fails here as well, since 0x8E and 0x8F are
            // below 0xA1. The test of p[1] also catches a terminator after a lead byte, so the
            // extra step below cannot jump over the end.
            ASSERT_TRUE(p[0] >= 0xA1 && p[0] <= 0xFE && p[1] >= 0xA1 && p[1] <= 0xFE) << hex(src);
            ++p;
        }
    }
}

// kc_z2a takes no size because its replacements shrink two bytes to one. The mapping cannot be
// undone: both ＜ and 〈 give "<". The full-width yen sign stays as it is.
TEST_F(Kcode, FullWidthToAscii)
{
    struct {
        std::string in, out;
    } rows[] = {
        {euc("ＡＢＣ　１２３，．！？：；"), "ABC 123,.!?:;"},
        {euc("“”‘’"), "\"\"''"},
        {euc("＜〈＞〉（）［］｛｝"), "<<>>()[]{}"},
        {euc("＋−＝＄％＃＆＊＠＿／｜"), "+-=$%#&*@_/|"},
        {euc("あ￥ｚ"), euc("あ￥") + "z"},
        {"a\xA4", "a\xA4"},  // a lead byte at the very end is copied
    };
    for (const auto &r : rows) {
        std::string buf = r.in;
        EXPECT_EQ(kc_z2a(buf.data()), 0);
        // Read through c_str() because the std::string keeps its old length after the text inside
        // it has become shorter.
        EXPECT_EQ(std::string(buf.c_str()), r.out) << hex(r.in);
    }
}

// Widening is all or nothing: "abc" needs 3 * 2 + 1 = 7 bytes, so size 6 returns 1 and changes
// nothing. A lead byte at the very end is dropped here, whereas kc_z2a copies it.
TEST_F(Kcode, AsciiToFullWidth)
{
    struct {
        std::string in;
        size_t size;
        int rc;
        std::string out;
    } rows[] = {
        {"ab", 16, 0, euc("ａｂ")},
        {euc("あ") + "1", 16, 0, euc("あ１")},
        {"a\xA4", 16, 0, euc("ａ")},
        {"\\~^`", 16, 0, euc("￥￣＾｀")},
        {"abc", 6, 1, "abc"},  // needs seven bytes: unchanged
        {"abc", 7, 0, euc("ａｂｃ")},
        {euc("あい"), 5, 0, euc("あい")},
    };
    for (const auto &r : rows) {
        std::vector<char> buf(r.size > r.in.size() ? r.size : r.in.size() + 1);
        std::memcpy(buf.data(), r.in.c_str(), r.in.size() + 1);
        EXPECT_EQ(kc_a2z(buf.data(), r.size), r.rc) << hex(r.in);
        EXPECT_EQ(std::string(buf.data()), r.out) << hex(r.in);
    }
}

// Blanks at both ends go and a run inside shrinks to one blank of its width. A full-width blank is
// 0xA1 0xA1, so in 亜 (0xB0 0xA1) followed by blanks a plain byte search would match one byte too
// early.
TEST_F(Kcode, SqueezeBlanks)
{
    struct {
        std::string in, out;
    } rows[] = {
        {"  a  b  ", "a b"},
        {euc("　　あ　　い　　"), euc("あ　い")},
        {" " + euc("　") + "a", "a"},
        {"   ", ""},
        {euc("亜　　x"), euc("亜　x")},  // 亜 ends in 0xA1: blanks found by character
        {"a", "a"},
    };
    for (const auto &r : rows) {
        std::string buf = r.in;
        kc_squeeze(buf.data());
        EXPECT_EQ(std::string(buf.c_str()), r.out) << hex(r.in);
    }
}

// The kind picks the error codes: 401 for an empty and 403 for a too long word with kind 0, 406
// and 407 with kind 1. Those cases return 1, but a non-ASCII byte with lang 0 returns 402 itself.
// With lang 1 the word is widened and squeezed before it is measured.
TEST_F(Kcode, WordChecks)
{
    // Each あ is three bytes in this UTF-8 literal but two in the engine's code. So 39 make 78
    // bytes and pass, 40 make 80 and fail, and the first 60 bytes of zen39 are 20 characters.
    std::string zen39, zen40;
    for (int i = 0; i < 39; ++i)
        zen39 += "あ";
    zen40 = zen39 + "あ";
    struct {
        int cc, kind, lang;
        std::string in;  // UTF-8 when utf8 is set, else raw bytes
        bool utf8;
        // With lang 1 the text and its terminator must stay below the size: テスト needs 6 + 1 = 7
        // and fails at 7, テス needs 5 and passes at 6. With lang 0 an exact fit is enough, as nine
        // letters in ten bytes show.
        size_t size;
        int rc, err;
        std::string out;  // UTF-8, in engine code
    } rows[] = {
        {0, 0, 0, std::string(131, 'a'), false, 256, 0, 0, std::string(131, 'a')},
        {0, 0, 0, std::string(132, 'a'), false, 256, 1, 403, ""},
        {0, 1, 0, std::string(132, 'a'), false, 256, 1, 407, ""},
        {0, 0, 0, std::string(9, 'a'), false, 10, 0, 0, std::string(9, 'a')},
        {0, 0, 0, std::string(10, 'a'), false, 10, 1, 403, ""},
        {0, 0, 0, "caf\xE9", false, 256, 402, 402, ""},
        {1, 1, 0, "caf\xE9", false, 256, 402, 402, ""},
        {0, 0, 0, "   ", false, 256, 1, 401, ""},
        {0, 1, 0, "   ", false, 256, 1, 406, ""},
        {0, 0, 0, "  a  b  ", false, 256, 0, 0, "a b"},
        {1, 1, 1, zen39, true, 256, 0, 0, zen39},
        {1, 1, 1, zen40, true, 256, 1, 407, ""},
        {1, 0, 1, zen40, true, 256, 1, 403, ""},
        {0, 1, 1, zen39, true, 256, 0, 0, zen39},
        {0, 1, 1, zen40, true, 256, 1, 407, ""},
        {1, 1, 1, "ｶﾞ a", true, 256, 0, 0, "ガ　ａ"},
        {0, 1, 1, "ｶﾞ a", true, 256, 0, 0, "ガ　ａ"},
        {1, 1, 1, "　 　", true, 256, 1, 406, ""},
        {1, 0, 1, "  ", true, 256, 1, 401, ""},
        // 20 full-width and 19 ASCII: 40 + 19 + 19 + 1 = 79 fits below 80.
        {1, 1, 1, std::string(zen39, 0, 60) + std::string(19, 'a'), true, 256, 0, 0,
         std::string(zen39, 0, 60) + "ａａａａａａａａａａａａａａａａａａａ"},
        {1, 1, 1, std::string(zen39, 0, 60) + std::string(20, 'a'), true, 256, 1, 407, ""},
        {1, 1, 1, "テスト", true, 7, 1, 407, ""},  // the size lowers the limit
        {1, 1, 1, "テス", true, 6, 0, 0, "テス"},
    };
    for (const auto &r : rows) {
        dcharcode = static_cast<uint32_t>(r.cc);
        // Cleared for each row, so that an error left by the row before cannot be taken for this
        // one's.
        derr_clear();
        std::string src = r.utf8 ? in_code(r.cc, r.in) : r.in;
        std::vector<char> dst(r.size, '\x7f');
        int rc = kc_chkword(r.kind, r.lang, src.c_str(), dst.data(), r.size);
        EXPECT_EQ(rc, r.rc) << r.in;
        EXPECT_EQ(derr_get(), r.err) << r.in;
        if (r.rc == 0) {
            EXPECT_EQ(std::string(dst.data()), r.lang ? euc(r.out) : r.out) << r.in;
        }
    }
}

// Unlike kc_chkword, kc_chktext returns the error code itself, so one column serves for both the
// return value and derr_get().
TEST_F(Kcode, PartOfSpeechTextChecks)
{
    struct {
        int cc, kind;
        std::string in;
        size_t size;
        int rc;
        std::string out;
    } rows[] = {
        {1, 1, sjis("名詞"), 64, 0, euc("名詞")},
        {1, 1, sjis("ﾒｲｼ"), 64, 0, euc("メイシ")},
        {0, 1, euc("名詞"), 64, 0, euc("名詞")},
        {1, 1, sjis("名詞"), 5, 403, ""},
        {1, 1, sjis("名詞"), 6, 0, euc("名詞")},
        {1, 0, "noun", 64, 0, "noun"},
        {1, 0, "n\xE9", 64, 402, ""},
        {1, 0, "noun", 4, 403, ""},
    };
    for (const auto &r : rows) {
        dcharcode = static_cast<uint32_t>(r.cc);
        derr_clear();
        std::vector<char> dst(r.size);
        EXPECT_EQ(kc_chktext(r.kind, r.in.c_str(), dst.data(), r.size), r.rc) << hex(r.in);
        EXPECT_EQ(derr_get(), r.rc) << hex(r.in);
        if (r.rc == 0) {
            EXPECT_EQ(std::string(dst.data()), r.out) << hex(r.in);
        }
    }
}

// A conversion that fails must not come back as success with the text still
// in the caller's code.
TEST_F(Kcode, PartOfSpeechTextNeverSucceedsUnconverted)
{
    dcharcode = 1;
    std::string src = std::string(600, 'a') + "\x80";  // the stray byte needs a work copy
    std::vector<char> dst(2048);
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(kc_chktext(1, src.c_str(), dst.data(), dst.size()), 101);
    EXPECT_EQ(derr_get(), 101);
    // With the failure disarmed and the error cleared, the same call must succeed, which shows
    // that the allocation alone made the first one fail.
    plat_inject_reset();
    derr_clear();
    EXPECT_EQ(kc_chktext(1, src.c_str(), dst.data(), dst.size()), 0);
    EXPECT_EQ(std::string(dst.data()), std::string(600, 'a') + euc("〓"));
}

// kc_toout converts in place without a size, so output may not outgrow input. Half-width katakana
// shrinks from two bytes to one, and a three-byte character becomes a two-byte geta mark.
TEST_F(Kcode, TextGoingOut)
{
    struct {
        int cc;
        std::string in, out;
    } rows[] = {
        {1, euc("あいう abc\x11漢字"), sjis("あいう abc\x11漢字")},
        {1, b2(0xA1, 0x20) + "x", sjis("〓x")},
        {1, euc("ｶ"), sjis("ｶ")},
        {1, "\x8F\xA1\xA1" "a", sjis("〓a")},
        {1, "ab\xA4", "ab"},
        {1, b2(0xFC, 0xF1), b2(0xFA, 0x40)},
        {0, euc("あいう\x12"), euc("あいう\x12")},
    };
    for (const auto &r : rows) {
        dcharcode = static_cast<uint32_t>(r.cc);
        std::vector<char> buf(r.in.begin(), r.in.end());
        buf.push_back('\0');  // exactly the text's size
        EXPECT_EQ(kc_toout(buf.data()), 0);
        EXPECT_EQ(std::string(buf.data()), r.out) << hex(r.in);
    }
}

TEST_F(Kcode, CopiesAndStringConversions)
{
    char out[8];
    dcharcode = 1;
    EXPECT_EQ(kc_toint(sjis("あい").c_str(), out, sizeof out), 0);
    EXPECT_EQ(std::string(out), euc("あい"));
    // Five bytes hold two characters and the terminator; the third is left out whole and the
    // return value is 1.
    EXPECT_EQ(kc_toint(sjis("あいう").c_str(), out, 5), 1);
    EXPECT_EQ(std::string(out), euc("あい"));
    dcharcode = 0;
    EXPECT_EQ(kc_toint("abcdefghij", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), "abcdefg");

    char big[64];
    // dcharcode is 0 here, yet the text is read as Shift_JIS: this pair of functions has its
    // direction fixed. A code without a JIS form becomes a geta mark and still counts as success.
    EXPECT_EQ(kc_sj2euc((b2(0xF0, 0x40) + sjis("ｱ") + "x").c_str(), big, sizeof big), 0);
    EXPECT_EQ(std::string(big), euc("〓アx"));
    EXPECT_EQ(kc_euc2sj(euc("〓アx").c_str(), big, sizeof big), 0);
    EXPECT_EQ(std::string(big), sjis("〓アx"));
    EXPECT_EQ(kc_euc2sj(euc("あいう").c_str(), big, 4), 1);
    EXPECT_EQ(std::string(big), sjis("あ"));
}

// kc_hkcnt counts the bytes that will grow, so ｶﾞ gives 0: its two bytes merge into one two-byte
// character. kc_sbcnt counts single-byte characters and gives 2 for the same text. In EUC-JP
// half-width katakana already takes two bytes and adds to neither.
TEST_F(Kcode, Counters)
{
    struct {
        int cc;
        std::string in;
        size_t hk, sb;
    } rows[] = {
        {1, sjis("ｱｲa"), 2, 3},
        {1, sjis("ｶﾞ"), 0, 2},
        {1, sjis("ソ表"), 0, 0},  // trail bytes 0x5C and 0x5C are no ASCII
        {1, "\x80\xFD", 2, 2},
        {1, "a\x82", 0, 1},
        {0, euc("ｱ") + "a" + euc("あ"), 0, 1},
    };
    for (const auto &r : rows) {
        dcharcode = static_cast<uint32_t>(r.cc);
        EXPECT_EQ(kc_hkcnt(r.in.c_str()), r.hk) << hex(r.in);
        EXPECT_EQ(kc_sbcnt(r.in.c_str()), r.sb) << hex(r.in);
    }
}

} // namespace

namespace {

// A reference mark is swapped for 0xA3 0xAF, and a lead byte 0xAD for 0xF5. A text that is only
// the mark, or that has two in a row, is refused with 1 and left alone.
TEST(KcodeJe, ReferenceMarksAndRowThirteen)
{
    struct {
        std::string in;
        int rc;
        std::string out;
    } rows[] = {
        {euc("※あ"), 0, b2(0xA3, 0xAF) + euc("あ")},
        {euc("※"), 1, euc("※")},
        {euc("あ※※"), 1, euc("あ※※")},
        {euc("※あ※"), 0, b2(0xA3, 0xAF) + euc("あ") + b2(0xA3, 0xAF)},
        {b2(0xAD, 0xA1) + "a", 0, b2(0xF5, 0xA1) + "a"},
    };
    for (const auto &r : rows) {
        std::string buf = r.in;
        EXPECT_EQ(kc_jein(buf.data()), r.rc) << hex(r.in);
        // The whole string is compared, length included, since each replacement puts two bytes in
        // place of two.
        EXPECT_EQ(buf, r.out) << hex(r.in);
        if (r.rc == 0) {
            // kc_jeout must undo exactly what kc_jein did, so an accepted text comes back byte for
            // byte.
            kc_jeout(buf.data());
            EXPECT_EQ(buf, r.in);
        }
    }
    // 0 means accepted. An ASCII letter, a lone lead byte and codes such as 0xA4F4, just past the
    // last hiragana 0xA4F3, are refused; the empty text passes.
    struct {
        std::string in;
        int rc;
    } chk[] = {
        {euc("日本語"), 0}, {euc("あa"), 1}, {b2(0xA9, 0xA1), 1}, {b2(0xAF, 0xFE), 1},
        {b2(0xA4, 0xF3), 0}, {b2(0xA4, 0xF4), 1}, {"", 0}, {"\xA4", 1},
    };
    for (const auto &c : chk)
        EXPECT_EQ(kc_jechk(c.in.c_str()), c.rc) << hex(c.in);
}

} // namespace
