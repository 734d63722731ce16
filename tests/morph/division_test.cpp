// Divisions of words in no dictionary on small morphology sources of their
// own: a prefix or suffixation row whose texts do not fit a candidate is
// skipped (never cut into one), and the candidate fields as a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morph/mseries_fixture.h"
#include "morph/mstage.h"

namespace {

TEST(Division, CandidateFieldsRefuseOverlongTexts)
{
    // The table keeps only the c_str() pointers of these strings, so they have to outlive it.
    const std::string s39(39, 'a'), s40(40, 'a');
    // After the first row the cases come in pairs, the longest text a field takes and one a
    // character longer: 39 and 40 for the text, 9 and 10 for prefix and suffix, 19 and 20 for the
    // prefix pattern, 4 and 5 for dpos, 6 and 7 for pcode.
    const struct {
        const char *text, *prefix, *pfxpat, *suffix, *basepat, *dpos, *pcode;
        int want;
    } cases[] = {
        {"open", "re", "v*", "", "", "", "", 1},
        {s39.c_str(), "re", "v*", "", "", "", "", 1},
        {s40.c_str(), "re", "v*", "", "", "", "", 0},
        {"open", "abcdefghi", "v*", "", "", "", "", 1},
        {"open", "abcdefghij", "v*", "", "", "", "", 0},
        {"open", "re", "v*|pp*|ps*|adj*|n*x", "", "", "", "", 1},
        {"open", "re", "v*|pp*|ps*|adj*|n*xx", "", "", "", "", 0},
        {"kind", "", "", "nessnessn", "adj*", "n", "pl", 1},
        {"kind", "", "", "nessnessne", "adj*", "n", "pl", 0},
        {"kind", "", "", "ness", "adj*", "nnnn", "pl", 1},
        {"kind", "", "", "ness", "adj*", "nnnnn", "pl", 0},
        {"kind", "", "", "ness", "adj*", "n", "abcdef", 1},
        {"kind", "", "", "ness", "adj*", "n", "abcdefg", 0},
    };
    for (const auto &c : cases) {
        mdvcand d;
        EXPECT_EQ(mdvcand_set(&d, c.text, "", -1, c.prefix, c.pfxpat, c.suffix, c.basepat, c.dpos, c.pcode), c.want)
            << c.text << " " << c.prefix << " " << c.pfxpat << " " << c.suffix << " " << c.dpos << " " << c.pcode;
        // d starts without content, so its fields are read only in the rows that should be
        // accepted. There the copies have to be complete: a nine-letter prefix comes back with all
        // nine letters.
        if (c.want) {
            EXPECT_STREQ(d.prefix, c.prefix);
            EXPECT_STREQ(d.suffix, c.suffix);
        }
    }
    msfxcand out;
    // Differs from the accepted rule below only in its third text, eleven letters against nine, so
    // the refusal can come from nothing else.
    const msfxrule longsuffix = {"ification", "ify", "ificationxx", "v*", "n"};
    EXPECT_EQ(msuffix_gen("clarification", &longsuffix, &out, 0), 0);
    const msfxrule ok = {"ification", "ify", "ification", "v*", "n"};
    EXPECT_EQ(msuffix_gen("clarification", &ok, &out, 0), 1);
    // The rule takes "ification" off the end and puts "ify" in its place: clarification, clar,
    // clarify.
    EXPECT_STREQ(out.text, "clarify");
}

// The two long rows would, cut to their fields, read "superduper" and
// "hoodlumhoo": words the lexicon holds, so a cut row would divide.
TEST(Division, OverlongRowsAreSkippedNotCut)
{
    // Each source has a row of ordinary length beside the long one, so the same run shows that the
    // tables were read and still divide words.
    std::string morph = mtest::build_morph("longrows.dic", "[tree]\n"
                                                           "when pos=dig { rule stop - }\n"
                                                           "when code= { rule go - }\n"
                                                           "[prefix]\n"
                                                           "re v*\n"
                                                           "superduperx n*\n"
                                                           "[suffix]\n"
                                                           "ness - ness adj* n\n"
                                                           "hood - hoodlumhoodx n* n\n");
    // Holds the long prefix both whole and cut, and the stems star and child as well, so a missing
    // entry cannot be the reason why the last two texts stay undivided.
    std::string dic = mtest::build_lex("longrows.lex.dic", "re | pf | 再\n"
                                                           "superduper | pf | 超\n"
                                                           "superduperx | pf | 超\n"
                                                           "ness | sf | さ\n"
                                                           "hoodlumhoo | sf | 期\n"
                                                           "open | vt | 開ける\n"
                                                           "kind | adj | 親切な\n"
                                                           "star | n | 星\n"
                                                           "child | n | 子供\n");
    mtest::use(morph, dic);
    // A null pointer means that nothing is asked on that side. The spaces around pf and sf make
    // the search match a separate field and not letters inside a word.
    const struct {
        const char *text, *seen, *unseen;
    } cases[] = {
        {"we reopen", " pf ", nullptr},
        {"the kindness", " sf ", nullptr},
        {"a superduperxstar", nullptr, " pf "},
        {"a childhood", nullptr, " sf "},
    };
    for (const auto &c : cases) {
        std::string out = mtest::run(c.text, false);
        if (c.seen) {
            EXPECT_NE(out.find(c.seen), std::string::npos) << c.text << "\n" << out;
        }
        if (c.unseen) {
            EXPECT_EQ(out.find(c.unseen), std::string::npos) << c.text << "\n" << out;
        }
        EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    }
}

} // namespace

namespace {

// Two candidates under one prefix ("opens" as written, "open" from the
// plural piece) share the prefix node and its connection point.
TEST(Division, CandidatesShareTheirPrefix)
{
    // The inflection row takes the s off and puts nothing back, which turns opens into open with
    // the code pl. The prefix row accepts verbs and nouns, so both candidates can follow re.
    std::string morph = mtest::build_morph("sharepfx.dic", "[inflection]\ns - pl\n"
                                                           "[tree]\n"
                                                           "when pos=dig { rule stop - }\n"
                                                           "when code= { rule go - }\n"
                                                           "when code=pl & pos=v* { rule go pl ; prop=(tns prs) }\n"
                                                           "[prefix]\n"
                                                           "re v*|n*\n");
    // open is only a verb here and opens only a noun, so each candidate brings exactly one reading
    // and the counts below are exact.
    std::string dic = mtest::build_lex("sharepfx.lex.dic", "re | pf | 再\n"
                                                           "open | vt | 開ける\n"
                                                           "opens | n | 開始\n");
    mtest::use(morph, dic);
    std::string out = mtest::run("we reopens", false);
    int pf = 0, whole = 0, pfnode = -1;
    std::vector<int> stems;
    for (int n = 1; n < swnum; ++n) {
        // Nodes without a span are passed over, so the counts below cover only nodes that take up
        // room in the sentence.
        if (!swlist[n].span)
            continue;
        std::string w = swlist[n].word, p = swlist[n].pos;
        if (w == "re" && p == "pf") {
            ++pf;
            pfnode = n;
        } else if (w == "reopens" && (p == "vt" || p == "n")) {
            // Limited to the two parts of speech that the stems have, so another reading of the
            // undivided word would not disturb the count.
            ++whole;
            EXPECT_EQ(mdiv_iswhole(n), 1) << out;
        } else if (w == "open" || w == "opens") {
            stems.push_back(n);
        }
    }
    EXPECT_EQ(pf, 1) << out;
    // One whole-word reading for each candidate, vt from open and n from opens, while the prefix
    // above is counted once for both.
    EXPECT_EQ(whole, 2) << out;
    ASSERT_EQ(stems.size(), 2u) << out;
    // pfnode is used as an index from here on, and -1 would read before the start of the list.
    ASSERT_GE(pfnode, 0);
    // every stem starts where the prefix ends, and the prefix covers "re"
    for (int s : stems) {
        EXPECT_EQ(swlist[s].position, swlist[pfnode].position + swlist[pfnode].span) << out;
        // Offsets count from the start of reopens: re takes letters 0 and 1, so both stems start
        // at 2. The prefix checks below fit this, with 0 as its first letter and 1 as its last.
        EXPECT_EQ(swspan[s][1], 2) << out;
        EXPECT_EQ(mdiv_ispart(s), 1) << out;
    }
    EXPECT_EQ(swspan[pfnode][1], 0);
    EXPECT_EQ(swspan[pfnode][3], 1);
}

} // namespace
