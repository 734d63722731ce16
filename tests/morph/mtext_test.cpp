// The marked-text tables: coded sentences by hand, the overflow marks with
// and without a reserve, the tag-token tests, and the marked text the
// analysis export returns on the sample data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ejmtdic.h"
#include "morph/mswlist.h"
#include "morph/mtext.h"
#include "prop/pclist.h"
#include "support/scratch.h"
#include "support/testenv.h"

namespace {

// One record: position byte, text.
struct rec {
    // Position in the low bits; 0x80 joins the text to the previous record without a blank, which
    // is how do and n't become don't.
    int code;
    const char *text;
};

// Writes each record as its position byte, its characters and a 0, then closes the stream with
// 0xFF and 0. The record {1, "I"} becomes 1, 'I', 0.
std::vector<uint8_t> coded(const std::vector<rec> &recs)
{
    std::vector<uint8_t> v;
    for (const rec &r : recs) {
        v.push_back(static_cast<uint8_t>(r.code));
        for (const char *s = r.text; *s; ++s)
            v.push_back(static_cast<uint8_t>(*s));
        v.push_back(0);
    }
    v.push_back(0xFF);
    v.push_back(0);
    return v;
}

struct build_case {
    std::vector<rec> recs;
    const char *text;  // the characters up to the terminator slot
    std::vector<int16_t> codes;
    // Value handed back through the last argument: the last position plus 3, so 5 after position
    // 2, and 2 when there are no records.
    int code;
};

TEST(MtextBuild, BlanksAndCodesPerRecord)
{
    const build_case cases[] = {
        {{}, "", {}, 2},
        {{{1, "I"}, {2, "do"}}, "I do", {-3, -3, -4, -4}, 5},
        {{{1, "do"}, {0x80 | 2, "n't"}}, "don't", {-3, -3, -4, -4, -4}, 5},
        {{{1, "It"}, {2, "is"}, {0x80 | 3, "."}}, "It is.", {-3, -3, -3, -4, -4, -5}, 6},
        {{{5, ""}, {6, "a"}}, "a", {-8}, 9},  // no blank before the first character
    };
    for (const build_case &c : cases) {
        std::vector<uint8_t> v = coded(c.recs);
        int code = -99;
        int n = mtext_buildcode(v.data(), v.size(), &code);
        std::string got(mtext_chars(), static_cast<size_t>(n));
        EXPECT_EQ(got, c.text);
        EXPECT_EQ(code, c.code) << c.text;
        ASSERT_EQ(static_cast<size_t>(n), c.codes.size()) << c.text;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(mtext_tab.codes[i], c.codes[static_cast<size_t>(i)]) << c.text << " at " << i;
            EXPECT_EQ(mtext_flags()[i], 0);
            EXPECT_EQ(mtext_tab.values[i], -1);
        }
        // The terminator slot, then a NUL.
        EXPECT_EQ(mtext_chars()[n], ' ');
        EXPECT_EQ(mtext_tab.codes[n], MTEXT_TERM);
        EXPECT_EQ(mtext_chars()[n + 1], '\0');
        EXPECT_EQ(std::strlen(mtext_chars()), static_cast<size_t>(n + 1));
    }
}

TEST(MtextBuild, CodedTextWithoutEndIsReadWithinItsSize)
{
    const uint8_t v[] = {1, 'a', 'b'};  // no 0, no 0xFF
    int code = 0;
    // The size has to bound the read, as nothing in the bytes ends the text. The two characters
    // still count as a full record at position 1, giving code 1 + 3 = 4.
    int n = mtext_buildcode(v, sizeof v, &code);
    EXPECT_EQ(std::string(mtext_chars(), static_cast<size_t>(n)), "ab");
    EXPECT_EQ(code, 4);
}

TEST(MtextBuild, LongSentenceEndsInStarBeforeTerminator)
{
    std::string word(100, 'w');
    std::vector<rec> recs;
    // With i below 60 the positions run from 1 to 60 and stay clear of the 0x80 bit, so each word
    // after the first gets a blank. The total of 6059 characters is well over the 4095 that fit.
    for (int i = 0; i < 60; ++i)
        recs.push_back({1 + i % 90, word.c_str()});  // 60 * 101 - 1 characters
    std::vector<uint8_t> v = coded(recs);
    int code = 0;
    int n = mtext_buildcode(v.data(), v.size(), &code);
    ASSERT_EQ(n, 4095);
    EXPECT_EQ(mtext_chars()[4094], '*');
    EXPECT_EQ(mtext_tab.codes[4094], MTEXT_OVER);
    // Each word with its blank takes 101 slots, so slot 4093 is offset 53 of the word that starts
    // at 4040: a letter, kept right up to the star.
    EXPECT_EQ(mtext_chars()[4093], 'w');
    EXPECT_EQ(mtext_chars()[4095], ' ');
    EXPECT_EQ(mtext_tab.codes[4095], MTEXT_TERM);
    EXPECT_EQ(mtext_chars()[4096], '\0');
    EXPECT_TRUE(mtext_tab.over);
}

struct over_case {
    int reserve;
    bool pair_before;  // the slot before the last is a second half
    int len;           // the length after the mark
    const char *tail;  // the last characters
};

TEST(MtextAddch, OverflowMarksWithAndWithoutReserve)
{
    // Filling puts a in even slots and b in odd ones. Without a reserve, the star replaces slot
    // 4094. With a reserve of 2, !z replaces slots 4091 and 4092. If 4091 is a second half, the
    // mark moves back to 4090 and 4091 so that it covers the whole pair, and the length drops to
    // 4092.
    const over_case cases[] = {
        {0, false, 4095, "ab*"},
        {2, false, 4093, "a!z"},
        {2, true, 4092, "b!z"},
    };
    static mtextarr t;
    for (const over_case &c : cases) {
        // The array is static and still holds the previous case, so it has to be reset before each
        // fill.
        mtext_reset(&t);
        int limit = 4095 - c.reserve;
        for (int i = 0; i < limit; ++i) {
            // the slot before the last is a pair's second half in the third case
            bool second = c.pair_before && i == limit - 2;
            mtext_addch(&t, c.reserve, (i % 2) ? 'b' : 'a', 7, second ? 3 : 1, -1);
        }
        ASSERT_EQ(t.len, limit);
        ASSERT_FALSE(t.over);
        mtext_addch(&t, c.reserve, 'x', 7, 0, -1);
        EXPECT_TRUE(t.over);
        mtext_addch(&t, c.reserve, 'y', 7, 0, -1);  // nothing more once full
        EXPECT_EQ(t.len, c.len) << c.reserve << c.pair_before;
        size_t tl = std::strlen(c.tail);
        std::string got(reinterpret_cast<const char *>(t.chars) + t.len - tl, tl);
        EXPECT_EQ(got, c.tail) << c.reserve << c.pair_before;
        EXPECT_EQ(t.codes[t.len - 1], MTEXT_OVER);
        // The z of the reserve mark carries 3, the value of a second half, so !z counts as a pair;
        // the star is a single character with 0.
        EXPECT_EQ(t.flags[t.len - 1], c.reserve ? 3 : 0);
        EXPECT_EQ(t.chars[t.len], 0);
    }
}

struct tag_case {
    const char *tok;
    int digit, letter, eqclose, ptow;
};

TEST(MtextTags, TokenTests)
{
    const tag_case cases[] = {
        {"#1", 1, 0, 0, 0}, {"#a", 0, 1, 0, 0}, {"#Z", 0, 1, 0, 0}, {"#", 0, 0, 0, 0},
        {"#-", 0, 0, 0, 0}, {"!=", 0, 0, 1, 0}, {"!]", 0, 0, 1, 0}, {"!p", 0, 0, 0, 1},
        {"!w", 0, 0, 0, 1}, {"!x", 0, 0, 0, 0}, {"!o", 0, 0, 0, 0}, {"", 0, 0, 0, 0},
        {"a1", 0, 0, 0, 0},
    };
    for (const tag_case &c : cases) {
        EXPECT_EQ(mtag_digit(c.tok), c.digit) << c.tok;
        EXPECT_EQ(mtag_letter(c.tok), c.letter) << c.tok;
        EXPECT_EQ(mtag_eqclose(c.tok), c.eqclose) << c.tok;
        EXPECT_EQ(mtag_ptow(c.tok), c.ptow) << c.tok;
    }
    // A # tag with a letter or digit pairs with another such tag or with a following !=, while !q
    // pairs with a # tag but not with !=. The malformed #- in front or plain text behind gives 0.
    struct {
        const char *a, *b;
        int want;
    } pairs[] = {
        {"#a", "#1", 1}, {"#1", "#b", 1}, {"#a", "!=", 1}, {"#a", "!p", 0}, {"!q", "#1", 1},
        {"!q", "!=", 0}, {"!x", "#1", 0}, {"#-", "#1", 0}, {"#a", "x", 0},
    };
    for (const auto &p : pairs)
        EXPECT_EQ(mtag_pair(p.a, p.b), p.want) << p.a << " " << p.b;
}

TEST(MtextTags, ArticleTagNeedsTheSpcValue)
{
    pcreset();
    std::memset(&swlist[3], 0, sizeof swlist[3]);
    pclist h = 65535;
    ASSERT_EQ(pcupdate(&h, "jtw.spc", "r_an", 1), 0);
    swlist[3].pclist = h;
    std::memset(&swlist[4], 0, sizeof swlist[4]);
    pclist g = 65535;
    ASSERT_EQ(pcupdate(&g, "jtw.spc", "r_a", 1), 0);
    swlist[4].pclist = g;
    // Both conditions must hold: node 3 has r_an but !p is refused, and node 4 gets the accepted
    // #a but has only r_a. A node index of -1 gives 0 as well.
    EXPECT_EQ(mtag_article(3, "#a"), 1);
    EXPECT_EQ(mtag_article(3, "#7"), 1);
    EXPECT_EQ(mtag_article(3, "!p"), 0);
    EXPECT_EQ(mtag_article(4, "#a"), 0);
    EXPECT_EQ(mtag_article(-1, "#a"), 0);
}

// The marked text of whole sentences through the analysis export.
TEST(MtextExport, MarkedTextOfSampleSentences)
{
    ejt::tmpdir d;
    std::string key = ejt::sample_key(d.str());
    ASSERT_EQ(ejt::start_engine(key), 0) << ejmtdic_get_last_error();
    struct {
        const char *in, *marked;
    } cases[] = {
        {"I  don't know.\n", "I don't know."},
        {"The box weighs 3.5 kg.\n", "The box weighs 3.5 kg."},
        {"They will reopen the school.\n", "They will reopen the school."},
    };
    for (const auto &c : cases) {
        int count = 0;
        marec *recs;
        uint8_t *path;
        char *marked = nullptr;
        ASSERT_EQ(ejmtdic_exec_morphana(c.in, &count, &recs, &path, &marked), 0);
        ASSERT_GT(count, 0);
        ASSERT_NE(marked, nullptr);
        EXPECT_STREQ(marked, c.marked) << c.in;
        ASSERT_EQ(ejmtdic_exec_morphana(nullptr, &count, &recs, &path, &marked), 0);
    }
    ejmtdic_terminate();
}

} // namespace
