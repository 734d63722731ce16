// The tagged-text reader's decisions one rule at a time: the full-stop
// decision over (V, W, L), the list-mark check of word 0, the title-line
// test, the tag write-back into mconcode and the bounded tag table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env/custom.h"
#include "mcon/mcon_int.h"
#include "mcon_fixture.h"

namespace {

using svec = std::vector<std::string>;

class TagRules : public mct::tagreader {};

// Each row puts one (V, W, L) before the reader; the texts name the rule.
TEST_F(TagRules, FullStopDecisionOneRowPerRule)
{
    fakemorph::word("Chairman", "n*");
    fakemorph::name0("Chairman");
    fakemorph::name0("Jones");
    struct {
        const char *rule;
        std::string text;
        svec want;
    } cases[] = {
        {"1: a lone end mark before a mark token", "see this: \x01 More text\n", {"see this :", "\x01 More text"}},
        {"3: a colon does not break", "see this: More text\n", {"see this : More text"}},
        {"2: a stop, then an attached quotation", "he said \"go.\" then we left\n",
         {"he said \" go . \"", "then we left"}},
        {"3: No . before digits", "see No . 5 here\n", {"see No . 5 here"}},
        {"3: No . before a word", "see No . Then here\n", {"see No .", "Then here"}},
        {"3: Ms . before a capital name", "ask Ms . Smith now\n", {"ask Ms . Smith now"}},
        {"3: Ms . before a capital function word", "ask Ms . The end\n", {"ask Ms .", "The end"}},
        {"3: Ms . before a lower-case word", "ask Ms . about it\n", {"ask Ms .", "about it"}},
        {"3: Co . before Limited", "Smith Co . Limited here\n", {"Smith Co . Limited here"}},
        {"3: Co . before Inc.", "Smith Co . Inc. here\n", {"Smith Co . Inc. here"}},
        {"3: Co . before another word", "Smith Co . Then here\n", {"Smith Co .", "Then here"}},
        {"3: any other end mark", "we left ! Then here\n", {"we left !", "Then here"}},
        {"4: a title word", "ask Mr. Smith now\n", {"ask Mr. Smith now"}},
        {"4: initials before a function word", "in the U.S. The end\n", {"in the U.S.", "The end"}},
        {"4: initials before a name", "the U.S. Smith said\n", {"the U.S. Smith said"}},
        {"4: a letter and stop before a letter and stop", "by J. K. Smith\n", {"by J. K. Smith"}},
        {"4: a letter and stop before a name", "by J. Smith now\n", {"by J. Smith now"}},
        {"4: a letter and stop before a function word", "to J. The end\n", {"to J .", "The end"}},
        {"4: a letter and stop before an -ing word", "to J. Going home\n", {"to J .", "Going home"}},
        {"4: L is A", "apples etc. A pear\n", {"apples etc.", "A pear"}},
        {"4: L with a reading", "apples etc. English pears\n", {"apples etc. English pears"}},
        {"4: a time before a zone", "at 5 p.m. EST today\n", {"at 5 p.m. EST today"}},
        {"4: L outside name list 0", "apples etc. Zork pears\n", {"apples etc.", "Zork pears"}},
        {"4: L Chairman in name list 0", "apples etc. Chairman Smith\n", {"apples etc. Chairman Smith"}},
        {"4: another word of name list 0", "apples etc. Jones said\n", {"apples etc.", "Jones said"}},
        {"5: a stop word, then a double quotation", "he said \"see etc.\" Then more\n",
         {"he said \" see etc. \"", "Then more"}},
        {"5: a stop, a closing bracket, a capital", "(see it.) Zork here\n", {"( see it . )", "Zork here"}},
        {"5: a closing bracket before a function word", "(see it) The end\n", {"( see it )", "The end"}},
        {"5: a closing bracket before a name", "(see it) Smith went\n", {"( see it ) Smith went"}},
        {"3: a stop before a lone quotation", "go there. ' the end\n", {"go there .", "' the end"}},
        {"5: a colon, a quotation, a function word", "go there: ' the end\n", {"go there : '", "the end"}},
        {"5: a colon, a quotation, an unknown word", "go there: ' zork end\n", {"go there : ' zork end"}},
        {"5: otherwise no break", "one two three\n", {"one two three"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(mct::joined(mct::read_text(c.text)), c.want);
    }
}

// Word 0 read as a list mark keeps or loses it on what follows.
TEST_F(TagRules, ListMarkCheckOfWordZero)
{
    fakemorph::word("Kg", "nu");
    fakemorph::word("Noon", "ntm");
    fakemorph::word("gone", "psti");
    struct {
        const char *text;
        bool mark;
    } cases[] = {
        {"- the apples here.\n", true},       // a dash stays
        {"* apples here.\n", true},           // so does an asterisk
        {"1. apples here.\n", true},          // and a mark ending in "."
        {"(3) apples here.\n", false},        // no clause start after it
        {"(3) the apples.\n", true},          // a determiner reading
        {"(3) gone away.\n", true},           // a "psti" reading
        {"(3) Apples here.\n", true},         // a capital, the mark no number
        {"3 apples here.\n", false},          // digits before a lower-case word
        {"3 Apples here.\n", true},           // digits before a capital
        {"3 Million apples.\n", false},       // before a number word
        {"3 Kg of it.\n", false},             // before a unit reading
        {"3 Noon is here.\n", false},         // digits before a time reading
        {"3.5 Noon is here.\n", true},        // a decimal number before it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto ss = mct::read_text(c.text);
        ASSERT_GE(ss.size(), 1u);
        ASSERT_GE(ss[0].words.size(), 2u);
        EXPECT_EQ((ss[0].words[0].flags & SNTW_LISTMARK) != 0, c.mark) << ss[0].joined();
    }
}

std::string words(const char *w, int n, const char *sep = " ")
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? sep : "") + std::string(w);
    return s;
}

// A line read alone is a title line or not; title words carry 0x4100.
TEST_F(TagRules, TitleLineTest)
{
    struct {
        std::string text;
        bool title;
    } cases[] = {
        {"Getting Started", true},
        {"Zork", true},                              // one capital word
        {"zork", false},                             // one word without a capital
        {"Getting started", false},                  // the last word in lower case
        {"Getting Started.", false},                 // ending in "."
        {"Getting Started-", false},                 // ending in "-"
        {"Getting Started,", false},                 // ending in ","
        {words("Zork", 24), true},                   // at most 24 words
        {words("Zork", 25), false},
        {"Good, Bad, Ugly, Quux", true},             // three commas
        {"Good, Bad, Ugly, Quux, Zork", false},      // four
        {"1 Getting Started", true},                 // a short list number
        {"1 the files", false},                      // before a lower-case morph.dic word
        {"Apples and zorks", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto ss = mct::read_text(c.text + "\n");
        ASSERT_EQ(ss.size(), 1u);
        bool title = true;
        for (const mct::word &w : ss[0].words)
            if (!(w.flags & SNTW_LISTMARK))
                title = title && (w.flags & 0x4100) == 0x4100;
        EXPECT_EQ(title, c.title) << ss[0].joined();
    }
}

// mconcode of each sentence read through the driver, up to its end byte.
std::vector<std::string> codes(const std::string &text)
{
    std::vector<std::string> out;
    EXPECT_EQ(dapi_settext(text.c_str()), 0);
    dapi_setfirst(1);
    for (int n = 0; n < 100; ++n) {
        int r = dapi_readsent();
        if (r != 0)
            break;
        size_t k = 0;
        while (k < sizeof mconcode && static_cast<unsigned char>(mconcode[k]) != 0xFF)
            ++k;
        out.emplace_back(mconcode, k < sizeof mconcode ? k + 1 : k);
    }
    return out;
}

// The entries (up to and with their NUL) of a code string, then its end.
std::vector<std::string> entries(const std::string &code)
{
    std::vector<std::string> v;
    size_t a = 0;
    while (a < code.size() && static_cast<unsigned char>(code[a]) != 0xFF) {
        size_t z = code.find('\0', a);
        if (z == std::string::npos)
            break;
        v.push_back(code.substr(a, z - a + 1));
        a = z + 1;
    }
    return v;
}

std::string tagbytes(const std::string &tag) { return "\xfd[" + tag + "\xfe]"; }

TEST_F(TagRules, TagWriteBackGivesExactBytes)
{
    const std::string text = "\xfdp\xfe" "one two \xfdq7\xfe three\n\none \xfdr\xfe two\n";
    auto plain = codes(text);
    ASSERT_EQ(plain.size(), 2u);
    dtagbacksw = 1;
    auto back = codes(text);
    ASSERT_EQ(back.size(), 2u);
    auto e0 = entries(plain[0]), e1 = entries(plain[1]);
    ASSERT_EQ(e0.size(), 3u);
    ASSERT_EQ(e1.size(), 2u);
    // each tag right before the word it stands before, and only in its own
    // sentence (a tag written back leaves the table)
    std::string want0 = tagbytes("p") + e0[0] + e0[1] + tagbytes("q7") + e0[2] + "\xff";
    std::string want1 = e1[0] + tagbytes("r") + e1[1] + "\xff";
    EXPECT_EQ(back[0], want0);
    EXPECT_EQ(back[1], want1);
    // with the switch at 0 no tag byte is in mconcode
    for (const std::string &c : plain)
        EXPECT_EQ(c.find('\xfd'), std::string::npos);
}

TEST_F(TagRules, TheTagTableTakesTwentyEntries)
{
    std::string text;
    for (int i = 0; i < 21; ++i)
        text += "\xfdt" + std::to_string(i) + "\xfe";
    text += "one two\n";
    dtagbacksw = 1;
    auto back = codes(text);
    ASSERT_EQ(back.size(), 1u);
    std::string want;
    for (int i = 0; i < 20; ++i)
        want += tagbytes("t" + std::to_string(i));
    ASSERT_GE(back[0].size(), want.size());
    EXPECT_EQ(back[0].substr(0, want.size()), want);
    EXPECT_EQ(back[0].find(tagbytes("t20")), std::string::npos);
    // the 21st tag is still handled: a heading tag past a full table
    std::string t2;
    for (int i = 0; i < 20; ++i)
        t2 += "\xfd$x\xfe";
    t2 += "\xfdH2\xfe" "Heading Words\xfd/H2\xfe\nthe text\n";
    auto ss = mct::read_text(t2);
    ASSERT_GE(ss.size(), 1u);
    EXPECT_EQ(ss[0].words[0].flags & 0x4100, 0x4100);
}

} // namespace

namespace {

// A word the morphology cuts in two has two entries in mconcode; a tag
// before the word after it still lands before that word.
TEST_F(TagRules, TagWriteBackAfterACutWord)
{
    fakemorph::word("cannot", {{"aux"}}, 3);
    const std::string text = "we cannot \xfdq\xfe go\n";
    auto plain = codes(text);
    ASSERT_EQ(plain.size(), 1u);
    dtagbacksw = 1;
    auto back = codes(text);
    ASSERT_EQ(back.size(), 1u);
    auto e = entries(plain[0]);
    ASSERT_GE(e.size(), 3u);
    std::string want;
    for (size_t i = 0; i + 1 < e.size(); ++i)
        want += e[i];
    want += tagbytes("q") + e.back() + "\xff";
    EXPECT_EQ(back[0], want) << e.size() << " entries";
}

} // namespace
