// Second chances for words in no dictionary and the split of contractions
// in 's, through the analysis export on the sample data; and the pattern
// and capital-form helpers as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "ejmtdic.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"
#include "support/scratch.h"
#include "support/testenv.h"

namespace {

using node = ejt::export_node;

// Runs short English texts through the analyser and looks for the nodes that its retries add to
// the lattice. One group of tests goes through analyse(), whose exported nodes has() searches and
// dump() prints when a check fails. The span tests call ejmtdic_exec_morphana themselves, read the
// global swlist and swspan it leaves filled, and call drain_analysis once they have finished with
// a text. The RetryHelpers tests use no engine fixture and feed small tables straight to the
// helper functions.
class Retry : public ejt::SampleEngineSuite {
protected:
    // The nodes of the first sentence of the text.
    static std::vector<node> analyse(const std::string &text)
    {
        int rc = 0;
        // The names listed are the properties that has() can look for in a node's props; a test
        // for another one has to add it here.
        std::vector<node> out = ejt::first_sentence(text, {"frm", "ichcats", "suw", "def_pos"}, &rc);
        // A non-zero rc fails the test without stopping it, so the caller's checks still run on
        // whatever nodes came back.
        EXPECT_EQ(rc, 0);
        return out;
    }
};

// True when at least one node matches word, pos, position and span together and also passes the
// property test. With without set it asks for a matching node that lacks prop, not that every
// match lacks it, so a second reading that has the property does no harm. That form needs a prop
// to be given: with none, p is true for each node and the answer is false.
bool has(const std::vector<node> &v, const std::string &word, const std::string &pos, int position, int span,
         const std::string &prop = "", bool without = false)
{
    for (const node &n : v)
        if (n.word == word && n.pos == pos && n.position == position && n.span == span) {
            // The property is matched as plain text inside props, so "frm" is found in "(frm pos)"
            // and in any longer text that holds those letters.
            bool p = prop.empty() || n.props.find(prop) != std::string::npos;
            if (without ? !p : p)
                return true;
        }
    return false;
}

// Prints one line per node as word/pos@position:span and then the properties, for example
// be/vb@2:1 for the first part after a split.
std::string dump(const std::vector<node> &v)
{
    std::string s;
    for (const node &n : v)
        s += n.word + "/" + n.pos + "@" + std::to_string(n.position) + ":" + std::to_string(n.span) + " " +
             n.props + "\n";
    return s;
}

// The split gives "It's" two positions: "it" stands at 1, "be" and "have" share 2, and "late"
// moves to 3. The reading with "(frm pos)" stays whole and spans both positions, next to a copy of
// span 1 without that property.
TEST_F(Retry, ContractionSplitIntoWordAndBeOrHave)
{
    std::vector<node> v = analyse("It's late.");
    EXPECT_TRUE(has(v, "it", "np", 1, 2, "(frm pos)")) << dump(v);
    EXPECT_TRUE(has(v, "it", "np", 1, 1, "frm", true)) << dump(v);
    EXPECT_TRUE(has(v, "be", "vb", 2, 1, "(ichcats contract)")) << dump(v);
    EXPECT_TRUE(has(v, "have", "vh", 2, 1, "(ichcats contract)")) << dump(v);
    EXPECT_TRUE(has(v, "late", "adj", 3, 1)) << dump(v);
}

// Checks character places inside the first word. In "John's" the letters before the apostrophe are
// characters 0 to 3 and the apostrophe is 4, so the copy ends at 3 and the parts begin at 4. An
// end of -1 stands for the end of the word.
TEST_F(Retry, ContractionPartsKeepTheirSourceSpans)
{
    int count = 0;
    marec *recs;
    uint8_t *path;
    char *marked;
    ASSERT_EQ(ejmtdic_exec_morphana("John's car is red.\n", &count, &recs, &path, &marked), 0);
    int copies = 0, parts = 0;
    for (int n = 1; n < swnum; ++n) {
        // Nodes of span 0 stay in the list but cover no position, so they are passed over, as are
        // nodes whose first swspan entry is not 0, the value for this first word.
        if (!swlist[n].span || swspan[n][0] != 0)
            continue;
        char ich[512];
        pclist h = swlist[n].pclist;
        // The order of the tests matters: ich is filled only when pcstring returns 0, so strstr
        // must come last or it would read an unset buffer.
        bool contract = h != PC_EMPTY && pcstring(&h, "ichcats", ich) == 0 && std::strstr(ich, "contract");
        if (contract) {
            ++parts;
            EXPECT_EQ(swspan[n][1], 4) << swlist[n].word;  // from the apostrophe
            EXPECT_EQ(swspan[n][3], -1) << swlist[n].word;
        } else if (!std::strcmp(swlist[n].word, "John") && swlist[n].span == 1) {
            ++copies;
            EXPECT_EQ(swspan[n][1], 0);
            EXPECT_EQ(swspan[n][3], 3);  // just before it
        }
    }
    EXPECT_EQ(parts, 2);
    EXPECT_GE(copies, 1);
    ejt::drain_analysis();
}

// Walks over each node instead of calling has(), because the claim is that no reading at all
// carries the mark, whatever its word or position.
TEST_F(Retry, NoSplitForDigitsOrCutWords)
{
    struct {
        const char *text;
    } cases[] = {{"The 1990's were late."}, {"I  don't know."}};
    for (const auto &c : cases) {
        std::vector<node> v = analyse(c.text);
        for (const node &n : v)
            EXPECT_EQ(n.props.find("contract"), std::string::npos) << c.text << "\n" << dump(v);
    }
}

// Each split adds one position, as in "It's late.", so nine of them move the end from 90 to 99 and
// the tenth contraction stays whole. Only "be" is counted, since a split also makes a "have" and
// counting both would give twice the number of splits.
TEST_F(Retry, RetriesStopAtTheLimit)
{
    // 78 words, ten contractions and the full stop: the end position is 90,
    // so nine splits are made.
    std::string text;
    for (int i = 0; i < 78; ++i)
        text += "late ";
    for (int i = 0; i < 10; ++i)
        text += "it's ";
    text += ".";
    std::vector<node> v = analyse(text);
    int be = 0;
    for (const node &n : v)
        if (n.word == "be" && n.props.find("contract") != std::string::npos)
            ++be;
    EXPECT_EQ(be, 9);
}

// The whole word's readings reach over both parts' positions.
TEST_F(Retry, PrefixDivisionMakesPartsAndWholeWord)
{
    struct {
        const char *text;
        std::vector<std::tuple<const char *, const char *, int, int, const char *>> want;  // word pos position span prop
    } cases[] = {
        {"They will reopen the school.",
         {{"re", "pf", 3, 1, ""}, {"open", "vt", 4, 1, ""}, {"open", "adj", 4, 0, ""},
          {"reopen", "vt", 3, 2, "(ichcats divide)"}, {"reopen", "nud", 3, 2, ""}, {"the", "det", 5, 1, ""}}},
        {"We need a minibus.",
         {{"mini", "pf", 4, 1, ""}, {"bus", "n", 5, 1, ""}, {"minibus", "n", 4, 2, "(ichcats divide)"},
          {"minibus", "nud", 4, 0, ""}}},
    };
    for (const auto &c : cases) {
        std::vector<node> v = analyse(c.text);
        for (const auto &[word, pos, position, span, prop] : c.want)
            EXPECT_TRUE(has(v, word, pos, position, span, prop)) << c.text << ": " << word << "/" << pos << "\n" << dump(v);
    }
}

// The base is spelled "happy" in its node, yet its span counts the characters as written: "happi"
// is 0 to 4 and "ness" runs from 5 to the end of the word.
TEST_F(Retry, SuffixDivisionSplitsWhereTheMorphemeStarts)
{
    int count = 0;
    marec *recs;
    uint8_t *path;
    char *marked;
    ASSERT_EQ(ejmtdic_exec_morphana("The happiness was real.\n", &count, &recs, &path, &marked), 0);
    bool base = false, suffix = false, whole = false;
    for (int n = 1; n < swnum; ++n) {
        if (!swlist[n].span)
            continue;
        std::string w = swlist[n].word, p = swlist[n].pos;
        if (w == "happy" && p == "adj") {
            base = true;
            EXPECT_EQ(swspan[n][1], 0);
            EXPECT_EQ(swspan[n][3], 4);  // "happi"
        } else if (w == "ness" && p == "sf") {
            suffix = true;
            EXPECT_EQ(swspan[n][1], 5);
            EXPECT_EQ(swspan[n][3], -1);
        } else if (w == "happiness" && p == "n") {
            whole = true;
            EXPECT_EQ(mdiv_iswhole(n), 1);
        }
    }
    // The span checks sit inside the branches and are skipped when no node matches, so the flags
    // are needed to show that each of the three nodes was met.
    EXPECT_TRUE(base && suffix && whole);
    ejt::drain_analysis();
}

// An inflected word divides through its base-form piece: the parts keep
// their places in the word as written, the inflection on the suffix part.
TEST_F(Retry, InflectedWordsDivideWithTheirSpans)
{
    const struct {
        const char *text, *part1, *pos1, *part2, *pos2, *whole;
        int cut;  // first character of the second part
    } cases[] = {
        {"Their kindnesses matter.", "kind", "adj", "ness", "sf", "kindnesses", 4},
        {"They reopened the school.", "re", "pf", "open", "vt", "reopened", 2},
        {"We sell microchips.", "micro", "pf", "chip", "n", "microchips", 5},
    };
    for (const auto &c : cases) {
        int count = 0;
        marec *recs;
        uint8_t *path;
        char *marked;
        ASSERT_EQ(ejmtdic_exec_morphana((std::string(c.text) + "\n").c_str(), &count, &recs, &path, &marked), 0);
        bool p1 = false, p2 = false, whole = false;
        for (int n = 1; n < swnum; ++n) {
            if (!swlist[n].span)
                continue;
            std::string w = swlist[n].word, p = swlist[n].pos;
            // mdiv_ispart keeps out a node with the same word and part of speech that did not come
            // from a division, whose span would not follow the cut.
            if (w == c.part1 && p == c.pos1 && mdiv_ispart(n)) {
                p1 = true;
                EXPECT_EQ(swspan[n][1], 0) << c.text;
                EXPECT_EQ(swspan[n][3], c.cut - 1) << c.text;
            } else if (w == c.part2 && p == c.pos2 && mdiv_ispart(n)) {
                p2 = true;
                EXPECT_EQ(swspan[n][1], c.cut) << c.text;
                EXPECT_EQ(swspan[n][3], -1) << c.text;
            } else if (w == c.whole && mdiv_iswhole(n)) {
                whole = true;
                EXPECT_EQ(swspan[n][1], 0) << c.text;
                EXPECT_EQ(swspan[n][3], -1) << c.text;
            }
        }
        EXPECT_TRUE(p1 && p2 && whole) << c.text;
        ejt::drain_analysis();
    }
}

// A candidate is made by taking the rule's first text off the end and adding its second:
// "happiness" less "iness" plus "y" is "happy". With caps set the ending has to be all capitals
// and the results are too; a mix such as "happINESS" gives none. "iness" alone still yields "y",
// but "ly" alone would leave no base. In the longest word the ending fits, yet a base of 43
// letters is refused.
TEST(RetryHelpers, SuffixRules)
{
    const msfxrule ness = {"iness", "y", "ness", "adj*", "n"}, able = {"able", "e", "able", "v*", "adj"},
                   ly = {"ly", "", "ly", "adj*", "adv"};
    const struct {
        const char *text;
        const msfxrule *rule;
        int caps;
        const char *base, *suffix;  // nullptr: no candidate
    } cases[] = {
        {"happiness", &ness, 0, "happy", "ness"},
        {"lovable", &able, 0, "love", "able"},
        {"HAPPINESS", &ness, 1, "HAPPY", "NESS"},
        {"HAPPINESS", &ness, 0, nullptr, nullptr},
        {"happINESS", &ness, 1, nullptr, nullptr},
        {"iness", &ness, 0, "y", "ness"},
        {"ly", &ly, 0, nullptr, nullptr},
        {"quickly", &ly, 0, "quick", "ly"},
        {"quick", &ly, 0, nullptr, nullptr},
        {"abcdefghijabcdefghijabcdefghijabcdefghijkliness", &ness, 0, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        msfxcand out;
        int r = msuffix_gen(c.text, c.rule, &out, c.caps);
        EXPECT_EQ(r, c.base ? 1 : 0) << c.text;
        // out is not initialised, so it is read only when a candidate was both expected and
        // reported.
        if (c.base && r) {
            EXPECT_STREQ(out.text, c.base) << c.text;
            EXPECT_STREQ(out.suffix, c.suffix) << c.text;
        }
    }
}

// The two words share one node: "bus stop" sits at position 5 with span 1, so later positions do
// not move as they do after a division.
TEST_F(Retry, LongWordReadAsTwoWordNoun)
{
    std::vector<node> v = analyse("We waited at the busstop.");
    EXPECT_TRUE(has(v, "bus stop", "n", 5, 1)) << dump(v);
    // Rules out only an unknown-word reading that covers the position; one left in the list with
    // span 0 would not be caught.
    EXPECT_FALSE(has(v, "busstop", "nud", 5, 1)) << dump(v);
    // five letters: never split
    v = analyse("We took the busst.");
    EXPECT_TRUE(has(v, "busst", "nud", 4, 1)) << dump(v);
}

// An alternative ending in * matches by its beginning, and the star may stand for nothing, so
// "adj*" takes "adj". It is enough that one alternative between the bars fits.
TEST(RetryHelpers, PatternListsAndCapitalForms)
{
    const struct {
        const char *pos, *pat;
        int want;
    } pats[] = {
        {"vt", "v*", 0}, {"vt", "n*", 1}, {"vt", "n*|v*", 0}, {"adj", "n*|v*", 1},
        {"n", "n|adj*|v*", 0}, {"adj", "n|adj*|v*", 0}, {"", "n*|", 0}, {"x", "", 1},
    };
    for (const auto &p : pats)
        EXPECT_EQ(mpos_match(p.pos, p.pat) == 0 ? 0 : 1, p.want) << p.pos << " " << p.pat;
    const struct {
        const char *word, *form;
    } caps[] = {{"TANAKA", "Tanaka"}, {"IBM", "Ibm"}, {"Tanaka", nullptr}, {"123", nullptr}, {"A-B", "A-b"}};
    for (const auto &c : caps) {
        char out[40] = "";
        // A form is made only from a word whose letters are all capitals and that has letters at
        // all; the first stays and the rest go to small letters, so "A-B" becomes "A-b". Otherwise
        // the answer is 0 and out is not checked.
        EXPECT_EQ(mcap_form(c.word, out), c.form ? 1 : 0) << c.word;
        if (c.form) {
            EXPECT_STREQ(out, c.form);
        }
    }
}

} // namespace
