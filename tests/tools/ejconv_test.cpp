// The programs' text converter: where the first unconvertible sequence is
// and what is wrong with it (not valid in its own code, or without a form
// in the other), the replacing form the host uses, and the escaping of raw
// bytes in messages; ASCII copied as iconv would convert it, and a long
// text strewn with faults converted as its pieces are.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "progs/common/ejconv.h"

namespace {

constexpr size_t NPOS = std::string_view::npos;

TEST(Ejconv, Utf8CheckFindsTheFirstBadSequence)
{
    struct c {
        const char *name;
        std::string text;
        size_t at, len;
    } cases[] = {
        {"ASCII", "abc", NPOS, 0},
        {"Japanese", "猫と犬", NPOS, 0},
        {"four-byte character", "a\xF0\x9F\x90\xB1", NPOS, 0},
        {"lone continuation byte", "ab\x80", 2, 1},
        {"byte that never starts a character", "\xFF", 0, 1},
        {"overlong slash", "x\xC0\xAF", 1, 1},
        {"overlong three-byte form", "\xE0\x80\xAF", 0, 1},
        {"surrogate", "a\xED\xA0\x80", 1, 1},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 1},
        {"cut short at the end", "ab\xE7\x8C", 2, 2},
        {"cut short by ASCII", "\xE7\x8C" "a", 0, 2},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        size_t len = 0;
        EXPECT_EQ(ejconv_utf8_check(k.text, &len), k.at);
        if (k.at != NPOS) {
            EXPECT_EQ(len, k.len);
        }
    }
}

TEST(Ejconv, TellsInvalidInputFromACharacterWithoutAForm)
{
    struct c {
        const char *name;
        ejconv_code from, to;
        std::string in;
        int what;
        size_t offset, length;
        std::string before;  // what converted before the fault
    } cases[] = {
        {"UTF-8 to EUC-JP", EJCONV_UTF8, EJCONV_EUCJP, "猫", EJCONV_OK, 0, 0, "\xC7\xAD"},
        {"no EUC-JP form", EJCONV_UTF8, EJCONV_EUCJP, "a猫☃b", EJCONV_NOFORM, 4, 3, "a\xC7\xAD"},
        {"invalid UTF-8", EJCONV_UTF8, EJCONV_EUCJP, "a猫\xFF", EJCONV_INVALID, 4, 1, "a\xC7\xAD"},
        {"no form comes first", EJCONV_UTF8, EJCONV_EUCJP, "☃\xFF", EJCONV_NOFORM, 0, 3, ""},
        {"EUC-JP to UTF-8", EJCONV_EUCJP, EJCONV_UTF8, "\xC7\xAD", EJCONV_OK, 0, 0, "猫"},
        {"EUC-JP cut short", EJCONV_EUCJP, EJCONV_UTF8, "a\xC7", EJCONV_INVALID, 1, 1, "a"},
        {"UTF-8 to Shift_JIS", EJCONV_UTF8, EJCONV_SJIS, "猫", EJCONV_OK, 0, 0, "\x94\x4C"},
        {"no Shift_JIS form", EJCONV_UTF8, EJCONV_SJIS, "x☃", EJCONV_NOFORM, 1, 3, "x"},
        {"Shift_JIS to EUC-JP", EJCONV_SJIS, EJCONV_EUCJP, "\x94\x4C", EJCONV_OK, 0, 0, "\xC7\xAD"},
        {"Shift_JIS bad trail byte", EJCONV_SJIS, EJCONV_UTF8, "ab\x94\x0A", EJCONV_INVALID, 2, 1, "ab"},
        {"UTF-8 to itself, checked", EJCONV_UTF8, EJCONV_UTF8, "ok\xC0\xAF", EJCONV_INVALID, 2, 1, "ok"},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        std::string out;
        ejconv_fault f;
        EXPECT_EQ(ejconv(k.from, k.to, k.in, &out, &f), k.what);
        EXPECT_EQ(f.what, k.what);
        EXPECT_EQ(out, k.before);
        if (k.what != EJCONV_OK) {
            EXPECT_EQ(f.offset, k.offset);
            EXPECT_EQ(f.length, k.length);
        }
    }
}

TEST(Ejconv, ReplacingFormGoesOnPastEachBadSequence)
{
    std::string out;
    ejconv_fault first;
    EXPECT_EQ(ejconv_subst(EJCONV_UTF8, EJCONV_EUCJP, "a☃b\xFF" "c猫", &out, '?', &first), 2u);
    EXPECT_EQ(out, "a?b?c\xC7\xAD");
    EXPECT_EQ(first.what, EJCONV_NOFORM);
    EXPECT_EQ(first.offset, 1u);
    EXPECT_EQ(ejconv_subst(EJCONV_EUCJP, EJCONV_UTF8, "\xC7\xAD\xC7", &out), 1u);
    EXPECT_EQ(out, "猫?");
    EXPECT_EQ(ejconv_subst(EJCONV_UTF8, EJCONV_UTF8, "a\xFF" "b", &out, '?', &first), 1u);
    EXPECT_EQ(out, "a?b");
    EXPECT_EQ(first.what, EJCONV_INVALID);
    EXPECT_EQ(ejconv_subst(EJCONV_UTF8, EJCONV_EUCJP, "plain", &out), 0u);
    EXPECT_EQ(out, "plain");
}

// ASCII is copied without iconv: every byte below 0x80, in every direction,
// comes out as the system's converter gives it.
TEST(Ejconv, AsciiIsCopiedAsTheSystemConvertsIt)
{
    const char *names[] = {"UTF-8", "EUC-JP", "CP932"};
    std::string all;
    for (int b = 0; b < 0x80; ++b)
        all += static_cast<char>(b);
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to) {
            if (from == to)
                continue;
            SCOPED_TRACE(std::string(names[from]) + " to " + names[to]);
            iconv_t cd = iconv_open(names[to], names[from]);
            ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
            std::string want(all.size() * 4, '\0');
            char *ip = all.data(), *op = want.data();
            size_t il = all.size(), ol = want.size();
            ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
            want.resize(want.size() - ol);
            iconv_close(cd);
            std::string out;
            EXPECT_EQ(ejconv(static_cast<ejconv_code>(from), static_cast<ejconv_code>(to), all, &out), EJCONV_OK);
            EXPECT_EQ(out, want);
            // ASCII before and after a converted character too.
            EXPECT_EQ(ejconv_subst(static_cast<ejconv_code>(from), static_cast<ejconv_code>(to), all, &out), 0u);
            EXPECT_EQ(out, want);
        }
}

// The replacement of any length, and nearest forms: a character EUC-JP
// lacks becomes its nearest form where the table has one, else the
// replacement; an invalid sequence always the replacement.
TEST(Ejconv, NearestFormsAndLongReplacements)
{
    const std::string geta = "\xA2\xAE";
    struct c {
        const char *name;
        std::string in, out;
        size_t replaced;
        int first;
        size_t first_at;
    } cases[] = {
        {"em dash", "a\xE2\x80\x94" "b", "a-b", 1, EJCONV_NOFORM, 1},
        {"en dash and no-break space", "1\xE2\x80\x93" "2\xC2\xA0" "m", "1-2 m", 2, EJCONV_NOFORM, 1},
        // Every Unicode blank EUC-JP lacks is a blank, never the geta mark
        // that would stand as a word.
        {"the other Unicode blanks",
         "a\xE2\x80\x80" "b\xE2\x80\x81" "c\xE2\x81\x9F" "d\xE2\x80\xA8" "e\xE2\x80\xA9" "f\xE1\x9A\x80" "g",
         "a b c d e f g", 6, EJCONV_NOFORM, 1},
        {"emoji", "I like \xF0\x9F\x98\x80 tea.", "I like " + geta + " tea.", 1, EJCONV_NOFORM, 7},
        {"invalid byte", "a\xFF" "b", "a" + geta + "b", 1, EJCONV_INVALID, 1},
        {"invalid, then without a form", "\xFF\xE2\x98\x83\xE2\x80\x94", geta + geta + "-", 3, EJCONV_INVALID, 0},
        {"without a form, then invalid, then cut short", "\xE2\x98\x83x\xC0\xAF" "y\xE7\x8C",
         geta + "x" + geta + geta + "y" + geta, 4, EJCONV_NOFORM, 0},
        {"Japanese kept", "猫\xE2\x80\x94犬", "\xC7\xAD-\xB8\xA4", 1, EJCONV_NOFORM, 3},
        // A C1 control becomes a blank, as a C0 one is a blank to the
        // engine, never a byte that would take the next one with it.
        {"C1 controls", "\xC2\x80" "cat \xC2\x85 sat\xC2\x9F", " cat   sat ", 0, EJCONV_OK, 0},
        {"C1 control among faults", "\xFF\xC2\x9C\xE2\x80\x94\xC2\x85" "a\xC2\xA0\xC2\x9F",
         geta + " - a  ", 3, EJCONV_INVALID, 0},
        {"the characters beside the C1 range kept", "\xC2\x7F\xC2\xA1", geta + "\x7F\x8F\xA2\xC2", 1,
         EJCONV_INVALID, 0},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        std::string out;
        ejconv_fault first;
        EXPECT_EQ(ejconv_replace(EJCONV_UTF8, EJCONV_EUCJP, k.in, &out, geta, ejconv_nearest_ascii, &first),
                  k.replaced);
        EXPECT_EQ(out, k.out);
        EXPECT_EQ(first.what, k.first);
        EXPECT_EQ(first.offset, k.first_at);
    }
    // Without a table every fault takes the replacement.
    std::string out;
    EXPECT_EQ(ejconv_replace(EJCONV_UTF8, EJCONV_EUCJP, "a\xE2\x80\x94", &out, geta), 1u);
    EXPECT_EQ(out, "a" + geta);
}

// A long text with faults everywhere converts as its pieces do one by one:
// the faults past the first are found where they are.
TEST(Ejconv, ManyFaultsConvertAsTheirPieces)
{
    const std::string pieces[] = {"The cat ", "\xF0\x9F\x90\x88", " sleeps ", "\xFF", " on ",
                                  "\xE2\x80\x94", " a mat 猫", "\xC3", ".\n"};
    std::string in, want;
    size_t faults = 0;
    for (int round = 0; round < 500; ++round)
        for (const std::string &p : pieces) {
            in += p;
            std::string o;
            size_t r = ejconv_subst(EJCONV_UTF8, EJCONV_EUCJP, p, &o, '?');
            faults += r;
            want += o;
        }
    std::string out;
    ejconv_fault first;
    EXPECT_EQ(ejconv_subst(EJCONV_UTF8, EJCONV_EUCJP, in, &out, '?', &first), faults);
    EXPECT_EQ(out, want);
    EXPECT_EQ(first.offset, 8u);
}

TEST(Ejconv, MessagesNeverCarryRawBytes)
{
    EXPECT_EQ(ejconv_escape("a\xFF\x01z\tb猫"), "a\\xFF\\x01z\tb猫");
    EXPECT_EQ(ejconv_escape("\xE7\x8C" "x\x7F"), "\\xE7\\x8Cx\\x7F");
    EXPECT_EQ(ejconv_describe("☃x", 3), "'☃' (U+2603)");
    EXPECT_EQ(ejconv_describe("\xA4\xA2", 2), "\\xA4\\xA2");
}

} // namespace
