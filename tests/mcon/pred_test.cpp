// The word-shape predicates of the sentence reader, one table of words and
// answers, and the reading tests over the fake morphology.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "mcon/mcon_int.h"
#include "mcon_fixture.h"
#include "morph/mswlist.h"

namespace {

struct pcase {
    const char *name;
    bool (*test)(const char *);
    const char *word;
    bool want;
};

bool t_endsdot(const char *w) { return mendsdot(w) != 0; }
bool t_listdot(const char *w) { return mlistnum_dot(w); }

const pcase shape_cases[] = {
    {"misdigits", misdigits, "2024", true},
    {"misdigits", misdigits, "", true},
    {"misdigits", misdigits, "20a", false},
    {"misdecimal", misdecimal, "3.5", true},
    {"misdecimal", misdecimal, "3.", false},
    {"misdecimal", misdecimal, ".5", false},
    {"misdecimal", misdecimal, "1.2.3", false},
    {"misdecimal", misdecimal, "1..2", false},
    {"mendsdot", t_endsdot, "etc.", true},
    {"mendsdot", t_endsdot, "", false},
    {"mendsdot", t_endsdot, "etc", false},
    {"mendsth", mendsth, "5-th", true},
    {"mendsth", mendsth, "-th", false},
    {"misinitials", misinitials, "U.S.", true},
    {"misinitials", misinitials, "U.", false},
    {"misinitials", misinitials, "u.s.", false},
    {"mallpunct", mallpunct, "?!", true},
    {"mallpunct", mallpunct, ".,", false},
    {"malnum", malnum, "abc12", true},
    {"malnum", malnum, "12abc", false},
    {"malnum", malnum, "a-b", false},
    {"malnum_us", malnum_us, "snake_case name", true},
    {"malnum_us", malnum_us, "1_000", false},
    {"misroman", misroman, "XIV", true},
    {"misroman", misroman, "XIL", false},
    {"mthousands", mthousands, "1,000", true},
    {"mthousands", mthousands, "12,345,678", true},
    {"mthousands", mthousands, "1,00", false},
    {"mthousands", mthousands, "1,000,00", false},
    {"mthousands", mthousands, ",000", false},
    {"mdigdash", mdigdash, "555-1234", true},
    {"mdigdash", mdigdash, "5551234", false},
    {"mdigsep", mdigsep, "2024.12", true},
    {"mdigsep", mdigsep, "1.2.3", true},
    {"mdigsep", mdigsep, "20245.1", false},
    {"mdigsep", mdigsep, "1.234", false},
    {"malnumsep", malnumsep, "A1-b2", true},
    {"malnumsep", malnumsep, "ab-cd", false},
    {"malnumsep", malnumsep, "abc-1", false},
    {"mdigslash", mdigslash, "10:30", true},
    {"mdigslash", mdigslash, "12/25/2020", true},
    {"mdigslash", mdigslash, "1/2", false},
    {"mdigslash", mdigslash, "10:30.", false},
    {"mlistnum_dot", t_listdot, "a.", true},
    {"mlistnum_dot", t_listdot, "IV.", true},
    {"mlistnum_dot", t_listdot, "2a:", true},
    {"mlistnum_dot", t_listdot, "N.", false},
    {"mlistnum_dot", t_listdot, "W.", false},
    {"mlistnum_dot", t_listdot, "ab.", false},
    {"mlistnum_br", mlistnum_br, "3)", true},
    {"mlistnum_br", mlistnum_br, "12)", true},
    {"mlistnum_br", mlistnum_br, "ab)", false},
    {"mlistnum_par", mlistnum_par, "(3)", true},
    {"mlistnum_par", mlistnum_par, "(iv)", true},
    {"mlistnum_par", mlistnum_par, "(ab)", false},
    {"mnumlike", mnumlike, "*", true},
    {"mnumlike", mnumlike, "o", true},
    {"mnumlike", mnumlike, "2.", true},
    {"mnumlike", mnumlike, "word", false},
    {"mlistnum", mlistnum, "12", true},
    {"mlistnum", mlistnum, "1234", false},
    {"mlistnum", mlistnum, "-a", true},
    {"mlistnum", mlistnum, "2.5", true},
    {"mnumword", mnumword, "Million", true},
    {"mnumword", mnumword, "MiLLion", false},
    {"mplural_s", mplural_s, "file(s).", true},
    {"mplural_s", mplural_s, "(s).", false},
    {"mplural_s", mplural_s, "file(s)", false},
};

TEST(Predicates, WordShapes)
{
    for (const pcase &c : shape_cases)
        EXPECT_EQ(c.test(c.word), c.want) << c.name << "(\"" << c.word << "\")";
}

TEST(Predicates, ByteClassesAndMarksFollowTheQuoteMode)
{
    EXPECT_TRUE(mispunct(';'));
    EXPECT_FALSE(mispunct(','));
    EXPECT_TRUE(misopenbr('<'));
    EXPECT_TRUE(misclosebr('}'));
    EXPECT_TRUE(mistechsym('\\'));
    EXPECT_FALSE(mistechsym('@'));
    uint32_t keep = dqmode;
    dqmode = 1;
    EXPECT_TRUE(misopenmark("\x03"));
    EXPECT_FALSE(misopenmark("\xA2\xA1"));
    dqmode = 0;
    EXPECT_TRUE(misopenmark("\xA2\xA1"));
    EXPECT_TRUE(misclosemark("\xEE"));
    EXPECT_TRUE(misclosemark("\x06"));  // a stored mark word in either mode
    dqmode = keep;
}

class Readings : public mct::reader {};

TEST_F(Readings, PosdigGivesTheLatticeBackAndTellsEntriesFromNumbers)
{
    fakemorph::word("colour", std::vector<fakemorph::reading>{{"n", false}});
    mcon_count = 0;
    mcon_memo_clear();
    ASSERT_EQ(mposdig(0, "the", 0), 1);
    // store a word, then test the next one: the node count comes back
    ASSERT_EQ(mcon_addword("the", 0), 0);
    uint8_t before = swnum;
    EXPECT_EQ(mposdig(1, "book", 0), 1);
    EXPECT_EQ(swnum, before);
    EXPECT_EQ(mposdig(1, "colour", 0), 0);   // a reading without an entry
    EXPECT_EQ(mposdig(1, "zork", 0), 0);
    EXPECT_EQ(mposdig(1, "2.5", 0), 1);      // a decimal under a "dig" node
    EXPECT_EQ(mposdig(1, "42", 0), 1);
    EXPECT_EQ(swnum, before);
    EXPECT_STREQ(sntwtbl[1].text, "");       // the entry is given back
    EXPECT_EQ(mposdig(SNTW_MAX - 1, "the", 0), -1);
    mcon_count = 0;
}

TEST_F(Readings, PosClassTests)
{
    fakemorph::word("running", "vt");
    fakemorph::word("when", std::vector<fakemorph::reading>{{"cjw", true}});
    mcon_count = 0;
    mcon_memo_clear();
    struct {
        const char *word;
        bool fw, det, num, verb, pron;
    } cases[] = {
        {"the", false, true, false, false, false},  {"he", false, false, false, false, true},
        {"when", true, false, false, false, false}, {"kg", false, false, true, false, false},
        {"running", false, false, false, true, false}, {"zork", false, false, false, false, false},
        {"please", true, false, false, false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mpos_fw(c.word), c.fw) << c.word;
        EXPECT_EQ(mpos_det(c.word), c.det) << c.word;
        EXPECT_EQ(mpos_num(c.word), c.num) << c.word;
        EXPECT_EQ(mpos_verb(c.word), c.verb) << c.word;
        EXPECT_EQ(mpos_pron(c.word), c.pron) << c.word;
    }
    EXPECT_TRUE(mpos_is("the", "de*"));
    EXPECT_EQ(mcon_isrd("Mr."), 1);   // tested as written, with its full stop
    EXPECT_EQ(mcon_isrd("Mr"), 0);
    EXPECT_EQ(mcon_inmorph("The"), 1);
}

TEST_F(Readings, NumberShapeAndQuotedEnd)
{
    mcon_count = 0;
    mcon_memo_clear();
    EXPECT_TRUE(mnumshape("1,000"));
    EXPECT_TRUE(mnumshape("Twenty"));   // a number word read with a lower-case first letter
    EXPECT_FALSE(mnumshape("Zork"));
    char quoted[] = "\"book.\"";
    EXPECT_TRUE(mquoted_end(quoted));
    char swapped[] = "\"zork.\"";
    EXPECT_FALSE(mquoted_end(swapped));
    EXPECT_STREQ(swapped, "\"zork\".");   // no reading: the quote and the stop change places
}

} // namespace
