// The programs' text converter: where the first unconvertible sequence is
// and what is wrong with it (not valid in its own code, or without a form
// in the other), the replacing form the host uses, and the escaping of raw
// bytes in messages.
#include <gtest/gtest.h>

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

TEST(Ejconv, MessagesNeverCarryRawBytes)
{
    EXPECT_EQ(ejconv_escape("a\xFF\x01z\tb猫"), "a\\xFF\\x01z\tb猫");
    EXPECT_EQ(ejconv_escape("\xE7\x8C" "x\x7F"), "\\xE7\\x8Cx\\x7F");
    EXPECT_EQ(ejconv_describe("☃x", 3), "'☃' (U+2603)");
    EXPECT_EQ(ejconv_describe("\xA4\xA2", 2), "\\xA4\\xA2");
}

} // namespace
