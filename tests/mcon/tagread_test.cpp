// The tagged-text reader behind the tag switch: tagged texts into
// sentences, token splitting, the full-stop decision, titles and tags, the
// queue limits, and conservation over random tagged text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "env/custom.h"
#include "mcon/mcon_int.h"
#include "mcon_fixture.h"
#include "morph/mreader.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"

namespace {

using mct::sentence;
using svec = std::vector<std::string>;

class Tagged : public mct::tagreader {};

// Puts one space between copies and none at either end, so repeat("zork", 3) is "zork zork zork"
// and the text holds n tokens when w has no space in it.
std::string repeat(const std::string &w, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + w;
    return s;
}

TEST_F(Tagged, TextsIntoSentences)
{
    fakemorph::word("Ltd.", "n");
    fakemorph::word("Ms", "mr");
    struct {
        const char *name;
        std::string text;
        svec want;
    } cases[] = {
        {"a heading between two lines",
         "The first part ends here\n\xfdH1\xfeIntroduction\xfd/H1\xfe\nThe second part follows\n",
         {"The first part ends here", "Introduction", "The second part follows"}},
        {"an empty line", "one two\n\nthree four\n", {"one two", "three four"}},
        {"a line ending in a mark byte", "one two \x04\nthree four\n", {"one two \x04", "three four"}},
        {"a full stop before a capital", "We read the book. Then we left.\n",
         {"We read the book .", "Then we left ."}},
        {"Co . before Ltd.", "It is Smith Co . Ltd. in town.\n", {"It is Smith Co . Ltd. in town ."}},
        {"No . before digits", "See No . 5 here.\n", {"See No . 5 here ."}},
        {"Ms . before a lower-case word", "Ask Ms . about it.\n", {"Ask Ms .", "about it ."}},
        {"No.5 is cut after the stop", "See No.5 now.\n", {"See No. 5 now ."}},
        {"an abbreviation with a reading", "We sell fruit, e.g. apples and pears.\n",
         {"We sell fruit , e.g. apples and pears ."}},
        {"a title before a name", "Mr. Smith said it.\n", {"Mr. Smith said it ."}},
    };
    for (const auto &c : cases) {
        // EXPECT_EQ does not leave the loop, so one run can report several rows; the trace names
        // the row each failure came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mct::joined(mct::read_text(c.text)), c.want);
    }
}

TEST_F(Tagged, HeadingWordsAreTitleWordsWithTheTitleKind)
{
    // Line, H2 heading, line: three sentences for the three reads below. The second read leaves
    // the heading in sntwtbl, the third replaces it with the line after.
    dapi_settext("The first part ends here\n\xfdH2\xfeGood Results\xfd/H2\xfe\nThe second part follows\n");
    dapi_setfirst(1);
    ASSERT_EQ(dapi_readsent(), 0);
    ASSERT_EQ(dapi_readsent(), 0);
    EXPECT_STREQ(sntwtbl[0].text, "Good");
    // Comparing with the whole mask asks for both bits, 0x4000 and 0x100, on both heading words; a
    // plain truth test would pass with one of them.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(sntwtbl[i].flags & 0x4100, 0x4100) << sntwtbl[i].text;
    char out[PC_TEXTMAX];
    // out has no content until the call fills it, so a failure has to stop the test before the
    // comparison. The 2 of "title2" matches the H2 tag; an H1 heading alone would not show that
    // the level is kept.
    ASSERT_EQ(pcgstring("skind", out), 0);
    EXPECT_STREQ(out, "title2");
    ASSERT_EQ(dapi_readsent(), 0);
    // The closing tag has to end the title state: the first word of the next line may not inherit
    // the flag.
    EXPECT_FALSE(sntwtbl[0].flags & SNTW_TITLE);
}

TEST_F(Tagged, PageTagResetsTheDocumentField)
{
    int calls = 0, last = -1;
    // The lambda below captures nothing, and such a lambda can use static variables but not the
    // locals of the test. The counters are therefore reached through these two pointers, which are
    // set again on each run because the locals may lie elsewhere.
    static int *pc = nullptr, *pl = nullptr;
    pc = &calls;
    pl = &last;
    mcon_docufld = [](int v) {
        ++*pc;
        *pl = v;
        return 0;
    };
    // A hex escape in a string literal takes in every hex digit that follows. Text after \xfe that
    // starts with a to f or a digit needs a literal of its own, as "one two" has here.
    auto ss = mct::read_text("\xfd$pgbgn\xfe" "one two\n\xfd$sctbgn\xfe three four\n");
    // The hook writes through pointers to calls and last, which end with this test, so it is taken
    // out before anything else can read a text.
    mcon_docufld = nullptr;
    // Only the number of calls and the last value are checked; the value passed by the first call
    // is left open.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last, 1);
    // The tags leave no words behind, and neither the line end nor the second tag breaks the
    // sentence, unlike a heading tag in the same place.
    EXPECT_EQ(mct::joined(ss), (svec{"one two three four"}));
}

TEST_F(Tagged, ATwentyFirstTagIsHandledButNotEntered)
{
    std::string t;
    // None of these twenty tags is closed, so all are still open when the H1 below arrives as the
    // twenty-first.
    for (int i = 0; i < 20; ++i)
        t += "\xfd$x\xfe";
    t += "\xfdH1\xfe" "Heading Words\xfd/H1\xfe\nthe text\n";
    auto ss = mct::read_text(t);
    ASSERT_GE(ss.size(), 1u);
    EXPECT_EQ(ss[0].joined(), "Heading Words");
    // The heading still has to come out as a sentence of its own with both title bits, although
    // twenty tags were open before it.
    EXPECT_EQ(ss[0].words[0].flags & 0x4100, 0x4100);
}

TEST_F(Tagged, SingleReadsSeveralFullStopsAsOneSentence)
{
    // Has two full stops before a capital, where the table of the first test expects a break, and
    // no line end after the last one.
    dapi_settext("We read it. Then we left. It ended.");
    mcr.sentmode = 1;
    ASSERT_EQ(mconread_alt(1, 1), 0);
    std::string s;
    // The sentence table has no count here: an entry with empty text marks its end.
    for (int i = 0; sntwtbl[i].text[0]; ++i)
        s += std::string(i ? " " : "") + sntwtbl[i].text;
    EXPECT_EQ(s, "We read it . Then we left . It ended .");
}

TEST_F(Tagged, TokenSplitting)
{
    fakemorph::word("'90s", "n");
    // Each row but the first starts with x, so that the piece under test is not the first token of
    // its line, as (3) is in the first row. The wanted text has one space between tokens, so each
    // cut shows as an added space: a/b becomes a / b.
    struct {
        const char *raw;
        const char *want;
    } cases[] = {
        {"(3) Zork", "(3) Zork"},
        {"x (hello) y", "x ( hello ) y"},
        {"x '90s, y", "x '90s , y"},
        {"x 1,000,000 y", "x 1,000,000 y"},
        {"x a,b y", "x a , b y"},
        {"x \"quoted\" y", "x \" quoted \" y"},
        {"x --word y", "x -- word y"},
        {"x -5.", "x -5 ."},
        {"x unknown-thing y", "x unknown- thing y"},
        {"x a/b y", "x a / b y"},
        {"x user@host y", "x user @ host y"},
        {"x 20kg y", "x 20 kg y"},
        {"x *note y", "x * note y"},
        {"x end.", "x end ."},
        {"x `` y", "x `` y"},
        {"x '' y", "x '' y"},
        {"x ``hello'' y", "x `` hello '' y"},
    };
    for (const auto &c : cases) {
        auto ss = mct::read_text(std::string(c.raw) + "\n");
        ASSERT_EQ(ss.size(), 1u) << c.raw;
        EXPECT_EQ(ss[0].joined(), c.want) << c.raw;
    }
    // the hyphen-joined piece carries 0x8000
    auto ss = mct::read_text("x unknown-thing y\n");
    ASSERT_EQ(ss.size(), 1u);
    // The words are x, unknown-, thing and y, so index 1 is the part before the cut and index 2
    // the part after it.
    EXPECT_TRUE(ss[0].words[1].flags & SNTW_HYPHEN);
    EXPECT_TRUE(ss[0].words[2].flags & SNTW_ATTACHED);
}

TEST_F(Tagged, AFullQueueBreaksAtTheTokenBeingSplit)
{
    // 99 tokens, then one that cuts into three pieces: the cut waits for
    // the next call, whose sentence starts with its pieces
    std::string t = repeat("zork", 99) + " a,b\n";
    auto ss = mct::read_text(t);
    ASSERT_GE(ss.size(), 2u);
    // An upper bound, not an exact count: what matters is that no piece of a,b is squeezed into
    // the full queue.
    EXPECT_LE(ss[0].words.size(), 99u);
    EXPECT_EQ(ss.back().words.back().text, "b");
    // Joining all sentences again shows that the break neither loses the waiting token nor reads
    // it twice: 99 words, then its three pieces.
    std::string all;
    for (const sentence &s : ss)
        all += (all.empty() ? "" : " ") + s.joined();
    EXPECT_EQ(all, repeat("zork", 99) + " a , b");
}

TEST_F(Tagged, ALongLineKeepsItsLineSerial)
{
    // 70,000 tokens on one line: the serial saturates, so no token far into
    // the line counts as the first of its line (no list mark)
    std::string t;
    // Puts 70 hyphens on the line, at tokens 999, 1999 and so on up to 69999, counted from 0.
    // Token 0 is a zork, so no word of the text may carry the list mark. The length is past
    // 65,535, the most an unsigned 16-bit count can hold.
    for (int i = 0; i < 70000; ++i)
        t += (i % 1000 == 999) ? "- " : "zork ";
    t += "\n";
    auto ss = mct::read_text(t);
    for (const sentence &s : ss)
        for (const mct::word &w : s.words)
            EXPECT_FALSE(w.flags & SNTW_LISTMARK) << w.text;
}

// With the switch off the text reads as the plain reader reads it, the
// tag bytes plain text to it, sentence by sentence and word by word with
// flags, results and states, also after the tagged reader has read it;
// switched on, the tagged reader reads the same text otherwise.
TEST_F(Tagged, SwitchOffLeavesTheReaderAsItWas)
{
    const std::string text = "We read the book. Then we left\n\xfdH1\xfeGood Results\xfd/H1\xfe\n"
                             "It is Smith Co . Ltd. in town.\n";
    // The sizes are compared before the elements, which keeps the indexing of b in range. The
    // result is a bare yes or no, so a failure does not say which word differs.
    auto same = [](const std::vector<sentence> &a, const std::vector<sentence> &b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].result != b[i].result || a[i].attr != b[i].attr || a[i].state != b[i].state ||
                a[i].words.size() != b[i].words.size())
                return false;
            for (size_t k = 0; k < a[i].words.size(); ++k)
                if (a[i].words[k].text != b[i].words[k].text || a[i].words[k].flags != b[i].words[k].flags)
                    return false;
        }
        return true;
    };
    dtagreadsw = 0;
    const auto plain = mct::read_text(text);
    // The tag bytes stay glued to their words and only the slash is cut off. Spelling the result
    // out, besides comparing two readings, also catches a change that alters both readings alike.
    EXPECT_EQ(mct::joined(plain), (svec{"We read the book .", "Then we left", "\xfdH1\xfeGood Results\xfd / H1\xfe",
                                        "It is Smith Co .", "Ltd. in town ."}));
    dtagreadsw = 1;
    const auto tagged = mct::read_text(text);
    // Without a difference here the switch would have done nothing, and the last comparison would
    // prove nothing about what a tagged reading leaves behind.
    EXPECT_NE(mct::joined(tagged), mct::joined(plain));
    dtagreadsw = 0;
    EXPECT_TRUE(same(mct::read_text(text), plain)) << "the plain reader after the tagged one";
}

// Applied to both sides of the comparison, so changed spacing does not count as a loss. The
// parameter is unsigned so that bytes such as 0xfd compare as large values whatever the sign of
// char.
bool dropped(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || (c >= 1 && c <= 6); }

TEST_F(Tagged, ConservationOverRandomTaggedText)
{
    static const char *const vocab[] = {"the", "book", "Mr.", "e.g.", "No.", "1,000", "3.5", "(3)", "zork",
                                        "don't", "'90s.", "a/b", "*note", "--", "-", "o", "1.", "A.", "Co",
                                        "Ltd.", "HELLO", "I", "x-ray", "50%", "10:30", "U.S.", "Ms", "No"};
    static const char *const punct[] = {".", ",", "!", "?", ";", ":", "\"", "'", "(", ")", "..."};
    static const char *const gaps[] = {" ", " ", " ", "  ", "\t", "\n", "\r\n", "\n\n", "\r"};
    static const char *const tags[] = {"\xfdH1\xfe", "\xfd/H1\xfe", "\xfdH2\xfe", "\xfd$pgbgn\xfe", "\xfdp\xfe"};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // The standard fixes the number sequence of mt19937 for a seed, so the seed in the trace
        // is enough to run a failing text again.
        std::mt19937 rng(seed);
        std::string text, want;
        for (int i = 0; i < 300; ++i) {
            // Of 100 draws about 60 give a listed word, 15 a number below 5000, 5 a run of one
            // letter and 5 a tag. The other 15 leave w empty, which gives a lone punctuation mark
            // or just a gap.
            unsigned k = rng() % 100;
            std::string w;
            if (k < 60)
                w = vocab[rng() % (sizeof vocab / sizeof *vocab)];
            else if (k < 75)
                w = std::to_string(rng() % 5000);
            else if (k < 80)
                w = std::string(1 + rng() % 50, static_cast<char>('a' + rng() % 26));
            else if (k < 85) {
                // Goes into the text but not into want: a tag has to vanish from the sentences. No
                // gap follows, so the next word can touch the tag.
                text += tags[rng() % 5];
                continue;
            }
            if (rng() % 4 == 0)
                w += punct[rng() % (sizeof punct / sizeof *punct)];
            text += w;
            want += w;
            text += gaps[rng() % (sizeof gaps / sizeof *gaps)];
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_EQ(dapi_settext(text.c_str()), 0);
        dapi_setfirst(1);
        std::string got;
        int n = 0;
        for (;;) {
            int r = dapi_readsent();
            if (r == 1)
                break;
            ASSERT_EQ(r, 0);
            ASSERT_TRUE(sntwtbl[0].text[0]) << "empty sentence";
            for (int i = 0; sntwtbl[i].text[0]; ++i) {
                // The hyphen is added only where the piece lost it: x with the flag gives x-,
                // while a piece that already ends in a hyphen stays as it is.
                got += sntwtbl[i].text;
                // a removed inner hyphen is the 0x8000 of the part before it
                if ((sntwtbl[i].flags & SNTW_HYPHEN) && got.back() != '-')
                    got += "-";
            }
            // Ends the test if the reader keeps returning sentences and never reports the end with
            // 1.
            ASSERT_LT(++n, 100000);
        }
        EXPECT_TRUE(dapi_textended());
        std::string a, b;
        for (unsigned char c : want)
            if (!dropped(c))
                a.push_back(static_cast<char>(c));
        for (unsigned char c : got)
            if (!dropped(c))
                b.push_back(static_cast<char>(c));
        if (a != b) {
            size_t k = 0;
            while (k < a.size() && k < b.size() && a[k] == b[k])
                ++k;
            // Shows up to 60 bytes from 20 before the first difference: for k = 100 the excerpt
            // starts at 80. With k at 20 or less it starts at 0, since the unsigned subtraction
            // would wrap.
            ADD_FAILURE() << "bytes differ at " << k << ": want \"" << a.substr(k > 20 ? k - 20 : 0, 60)
                          << "\" got \"" << b.substr(k > 20 ? k - 20 : 0, 60) << "\"";
        }
    }
}

} // namespace

namespace {

TEST(EndMarks, AWalkThatNeverReachesTheEndNodeStops)
{
    mcon_setmorph(&mreader_table);   // the morphology's own lattice entries
    pcreset();
    swnum = 4;
    for (int k = 0; k < 4; ++k) {
        std::memset(&swlist[k], 0, sizeof swlist[k]);
        // All links start as SWEND, so only the slots written below lead anywhere. Node 3 stays in
        // the table with no link to it.
        std::memset(swlist[k].next, SWEND, sizeof swlist[k].next);
        std::memset(swlist[k].prev, SWEND, sizeof swlist[k].prev);
        swlist[k].pclist = PC_EMPTY;
        std::strcpy(swlist[k].word, k ? "w" : "");
    }
    // 0 -> 1 -> 2 -> 1 -> ...: a loop without the end node
    swlist[0].next[0] = 1;
    swlist[1].next[0] = 2;
    swlist[2].next[0] = 1;
    swlist[1].prev[0] = 2;
    swlist[2].prev[0] = 1;
    mcon_endmark();   // returns: the walk is bounded
    // a link out of the lattice stops the walk on the node before it
    swlist[2].next[0] = 250;
    mcon_endmark();
    char out[PC_TEXTMAX];
    EXPECT_EQ(pcstring(&swlist[1].pclist, "mcend", out), 0);
    EXPECT_STREQ(out, "y");
    // The lattice and the morphology table are global, so they are emptied for the tests that run
    // after this one.
    swnum = 0;
    mcon_setmorph(nullptr);
}

} // namespace
