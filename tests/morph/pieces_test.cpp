// Pieces of one word (written forms, base forms, substitutes, number
// placeholders), cut words, the piece-list limit, and the number words.
#include "morph/mseries_fixture.h"

#include <cstring>

namespace {

// "text|code|e|flags" per piece, e when an irregular row is named; number
// pieces show their digits after '='.
std::string pieces(int from, int to)
{
    std::string out;
    for (int i = from; i < to; ++i) {
        const mpiece &p = pwl[i];
        // The blank goes before each piece but the first, so an empty range gives an empty string.
        if (!out.empty())
            out += ' ';
        // An entry of 0 or more is a row index and -1 means none, so row 0 also shows as "e".
        out += std::string(p.text) + "|" + p.code + "|" + (p.entry >= 0 ? "e" : "") + "|" +
               std::to_string(p.flags);
        // Tag 0 means that the piece has no digits; any other value is the place of its digit
        // string in the morgsw store.
        if (p.tag)
            out += std::string("=") + morgsw_ptr(static_cast<int>(p.tag));
    }
    return out;
}

class Pieces : public ::testing::Test {
protected:
    // Loads the sample dictionary before each test of this class; tests that need their own tables
    // use plain TEST.
    void SetUp() override { mtest::use(mtest::sample("morph.dic")); }
    // Segments one word as word 0 of a sentence.
    int segment(const char *w, uint16_t flags)
    {
        mtest::fill({{w, flags}});
        // Drops the digit strings of the word before. The length goes back to 1, not 0, because a
        // tag of 0 is read as "no digits" by pieces().
        morgsw_setlen(1);
        return mpwl_setup(0);
    }
};

TEST_F(Pieces, OneWord)
{
    // Pieces are candidates, not checked words: "stopped" gives "stop" (doubling undone), "stopp"
    // and "stoppe" (e put back, code with a final e), then the word itself. They come out in byte
    // order, so capitals precede small letters. Flag 1 marks a lowered first letter and 2 a
    // lowered rest: CATS gives cATS with 1, Cats with 2 and cats with 3.
    struct row {
        const char *word;
        uint16_t flags;
        const char *pieces;
    } rows[] = {
        {"walked", 0, "walk|#pt||0 walke|#pte||0 walked|||0"},
        {"stopped", 0, "stop|#pt||0 stopp|#pt||0 stoppe|#pte||0 stopped|||0"},
        {"cities", 0, "citi|pl||0 citie|pl||0 cities|||0 city|pl||0"},
        {"bigger", 0, "big|#cmp||0 bigg|#cmp||0 bigge|#cmp||0 bigger|||0"},
        {"went", 0, "go||e|0 went|||0"},
        {"making", 0, "mak|prg||0 make|prge||0 making|||0"},
        {"picnicking", 0, "picnic|prg||0 picnick|prg||0 picnicke|prge||0 picnicking|||0"},
        {"lying", 0, "lie|prge||0 ly|prg||0 lye|prge||0 lying|||0"},
        // All capitals, folded by the reader: capitals and lowered forms.
        {"CATS", 0x2080,
         "CAT|PL||0 CATS|UPC||0 Cat|pl||2 Cats|||2 cAT|PL||1 cATS|||1 cat|pl||3 cats|||3"},
        {"their", 0, "ONE'S|||0 their|||0"},
        {"Their", 0x2000, "ONE'S|||1 Their|||0 their|||1"},
        {"yourselves", 0,
         "ONESELF|||0 yourself|pl||0 yourselfe|pl||0 yourselv|pl||0 yourselve|pl||0 yourselves|||0"},
        {"cat's", 0, "cat|gen||0 cat'|pl||0 cat's|||0"},
        {"21st", 0, "21st|||0 __Nth__|||0=21"},
        {"21ST", 0, "21ST|||0 __N__ST|||0=21"},
        {"3.5kg", 0, "3.5kg|||0 __N__kg|||0=3.5"},
        {"1,000,000", 0, "1,000,000|||0 __N__|||0=1,000,000"},
        {"7.", 0, "7.|||0 __N__.|||0=7"},
        // Equal texts keep the order they were made in.
        {"sixths", 0, "sixth|pl||0 sixth|frac||0 sixths|||0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.word);
        ASSERT_EQ(segment(r.word, r.flags), 0);
        // An uncut word takes one position with one alternative. Groups count from 1, so word 0
        // lies in mgroup[1], and its pieces run from bound[0] up to but not including bound[1].
        EXPECT_EQ(mwordpos[0].npos, 1);
        EXPECT_EQ(mgroup[1].nalt, 1);
        EXPECT_EQ(pieces(mgroup[1].bound[0], mgroup[1].bound[1]), r.pieces);
    }
}

TEST_F(Pieces, CutWordsTakeTwoPositions)
{
    struct row {
        const char *word;
        const char *first, *second;
        // How many letters of the written word belong to the first part: "won't" is cut as wo +
        // n't, so 2, although its first piece is "will".
        int mark;
    } rows[] = {
        {"cannot", "can|||0", "not|||0", 3},
        {"don't", "do|||0", "not|||0", 2},
        {"won't", "will|||0", "not|||0", 2},
        {"gonna", "go|prg||0 goe|prge||0 going|||0", "to|||0", 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.word);
        ASSERT_EQ(segment(r.word, 0), 0);
        EXPECT_EQ(mwordpos[0].npos, 2);
        // The first part is analysed like a word of its own: for "gonna" it is "going", which also
        // yields its stems "go" and "goe".
        EXPECT_EQ(pieces(mgroup[1].bound[0], mgroup[1].bound[1]), r.first);
        EXPECT_EQ(mgroup[2].nalt, 1);
        EXPECT_EQ(pieces(mgroup[2].bound[0], mgroup[2].bound[1]), r.second);
        EXPECT_EQ(mcutmark[0], r.mark);
        // The lookup by text must agree with the mark that segmentation stored for the word; 0
        // stands for a word that is not cut.
        EXPECT_EQ(mcut_get(r.word), r.mark);
    }
    EXPECT_EQ(mcut_get("walked"), 0);
}

TEST(PiecesOwn, ThreePartCutWordGivesThreeAlternatives)
{
    // The inflection row is there for "cats" further down, which needs the plural ending to yield
    // "cat".
    mtest::use(mtest::build_morph("cut3.dic", "[cut]\nwhatcha what 3 are you have\n"
                                              "[inflection]\ns - pl\n"));
    mtest::fill({{"whatcha", 0}});
    ASSERT_EQ(mpwl_setup(0), 0);
    EXPECT_EQ(mwordpos[0].npos, 2);
    EXPECT_EQ(pieces(mgroup[1].bound[0], mgroup[1].bound[1]), "what|||0");
    // The parts after the first share position 2 as alternatives. Alternative k runs from bound[k]
    // to bound[k+1], so three of them use four bounds.
    ASSERT_EQ(mgroup[2].nalt, 3);
    EXPECT_EQ(pieces(mgroup[2].bound[0], mgroup[2].bound[1]), "are|||0");
    EXPECT_EQ(pieces(mgroup[2].bound[1], mgroup[2].bound[2]), "you|||0");
    EXPECT_EQ(pieces(mgroup[2].bound[2], mgroup[2].bound[3]), "have|||0");
    // The next word starts after the second position.
    mtest::fill({{"whatcha", 0}, {"cats", 0}});
    // Words must be set up in order, since each starts where the one before ended: "whatcha" takes
    // positions 1 and 2, so "cats" gets 3.
    ASSERT_EQ(mpwl_setup(0), 0);
    ASSERT_EQ(mpwl_setup(1), 0);
    EXPECT_EQ(mwordpos[1].first, 3);
    EXPECT_EQ(pieces(mgroup[3].bound[0], mgroup[3].bound[1]), "cat|pl||0 cats|||0");
}

TEST_F(Pieces, The601stPieceFailsTheWord)
{
    // A folded all-capitals word makes eight pieces: 75 words fill the
    // table, the 76th needs the 601st piece.
    mtest::fill(std::vector<mtest::word>(99, {"CATS", 0x2080}));
    for (int w = 0; w < 75; ++w)
        ASSERT_EQ(mpwl_setup(w), 0) << w;
    EXPECT_EQ(pwlnum, 600);
    EXPECT_EQ(mpwl_setup(75), -1);
    // Through the series driver the word fails and the earlier ones stand.
    pcreset();
    // Starting over at word 0 fills the piece table from its beginning again, so the driver meets
    // the same limit at the same word.
    for (int w = 0; w < 75; ++w)
        ASSERT_EQ(mana_series(w, 1), 0) << w;
    EXPECT_EQ(mana_series(75, 1), -1);
    int count = 600;
    // The limit is checked against the count the caller passes in, so even a one-letter piece is
    // refused at 600.
    EXPECT_EQ(mpwl_add(0, &count, "a", "", -1, 0, 0), -1);
}

TEST_F(Pieces, PieceTableFullFailsTheSegmentation)
{
    // Word 1 starts after word 0's pieces; with the table filled up to
    // three before its end, a four-piece word is refused.
    mtest::fill({{"cat", 0}, {"stopped", 0}});
    ASSERT_EQ(mpwl_setup(0), 0);
    // Word 1 takes its start from this bound, so moving it stands in for a nearly full table.
    // "stopped" makes four pieces: from 597 they would need 601 places, from 596 they end exactly
    // at 600. The refused call can be repeated without setting up word 0 again.
    mgroup[1].bound[1] = 597;
    EXPECT_EQ(mpwl_setup(1), -1);
    mgroup[1].bound[1] = 596;
    EXPECT_EQ(mpwl_setup(1), 0);
    EXPECT_EQ(pwlnum, 600);
}

TEST_F(Pieces, NumberWords)
{
    // Tens and units add up (20 and 3 give 23), but a number before "hundred" is only put in
    // front: "two-hundred" becomes 2 and 100, so "2100", not 200. The result MNUM_E, or MNUM_D in
    // mode 16, tells the caller so. On -1 the text stays as it was.
    struct row {
        const char *text, *type;
        int mode;
        int result;
        const char *after;
    } rows[] = {
        {"twenty-three", "", 0, 0, "23"},
        {"two-hundred", "", 0, MNUM_E, "2100"},
        {"two-hundred", "", 16, MNUM_D, "2100"},
        {"one-hundred-five", "", 0, MNUM_E, "1105"},
        {"hundred-five", "", 0, 0, "105"},
        {"twentieth", "card", 1, 1, "20"},
        {"twentieth", "", 0, -1, "twentieth"},
        {"twenty-foo", "", 0, -1, "twenty-foo"},
        {"third-two", "card", 0, -1, "third-two"},
        // Four numbers of ten digits joined pass 39 characters.
        {"billion-billion-billion-billion", "", 0, -1, "billion-billion-billion-billion"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.text) + "/" + r.type + "/" + std::to_string(r.mode));
        // Room for 39 characters and the terminator, as the conversion writes back into the same
        // buffer. The four billions fit as words (31 characters) but not as 40 digits.
        char t[40];
        std::strcpy(t, r.text);
        EXPECT_EQ(mnumw_conv(t, r.type, r.mode), r.result);
        EXPECT_STREQ(t, r.after);
    }
    char t[40] = "two-hundred";
    // Here 0 means converted and 1 refused. Unlike mnumw_conv, this call leaves "two-hundred"
    // alone instead of writing "2100".
    EXPECT_EQ(mnumw_digits(t, ""), 1);
    EXPECT_STREQ(t, "two-hundred");
    std::strcpy(t, "twenty-three");
    EXPECT_EQ(mnumw_digits(t, ""), 0);
    EXPECT_STREQ(t, "23");

    char d[132];
    // Now 1 means success. The parts are converted one by one and the hyphen stays, so the result
    // is "20-3", not 23. The hyphen is required, but nothing need follow it.
    EXPECT_EQ(mnumw_hyph("twenty-three", d), 1);
    EXPECT_STREQ(d, "20-3");
    EXPECT_EQ(mnumw_hyph("thirty-", d), 1);
    EXPECT_STREQ(d, "30-");
    EXPECT_EQ(mnumw_hyph("thirty", d), 0);
    EXPECT_EQ(mnumw_hyph("thirty-cats", d), 0);
    EXPECT_EQ(mnumw_card("eleven", d), 1);
    EXPECT_STREQ(d, "11");
    EXPECT_EQ(mnumw_card("elven", d), 0);
    // A failed lookup empties the output, so the "11" of the call before does not linger.
    EXPECT_STREQ(d, "");

    // Times, decades and single ordinals give 0 like plain numbers, while the plural ordinal
    // "fifths" gives 1. "two-hundred" passes on the same MNUM_E as the conversion above, so a
    // caller cannot test for 0 and 1 alone.
    struct srow {
        const char *word;
        int result;
    } srows[] = {
        {"1,000.5", 0}, {"12:30", 0},   {"twenty", 0},  {"1990s", 0}, {"sixties", 0},
        {"fifths", 1},  {"twentieth", 0}, {"cat", -1}, {"", -1},     {"two-hundred", MNUM_E},
    };
    for (const srow &r : srows)
        EXPECT_EQ(mis_numstr(r.word), r.result) << r.word;
}

} // namespace
