// The reader's morphology table: what is in use before a morphology is
// bound, after a bind, and with a fake installed across a bind.
#include <gtest/gtest.h>

#include "mcon/mcon_morph.h"
#include "mcon_fixture.h"
#include "morph/mreader.h"
#include "morph/mswlist.h"
#include "support/fakemorph.h"

namespace {

// Each test leaves the morphology's own table bound and in use, as an
// engine start would.
class MorphTable : public ::testing::Test {
protected:
    void TearDown() override
    {
        mcon_bindmorph(&mreader_table);
        mcon_setmorph(nullptr);
    }
};

TEST_F(MorphTable, WithNoneBoundTheReaderRefusesEveryWord)
{
    mcon_bindmorph(nullptr);
    mcon_setmorph(nullptr);
    const mcon_morph *m = mcon_mtab;
    mcon_node v;
    EXPECT_EQ(m->series(0, 1), -1);
    EXPECT_EQ(m->nodes(), 0);
    EXPECT_EQ(m->node(0, &v), -1);
    EXPECT_EQ(m->link(0, 0, 0), -1);
    EXPECT_EQ(m->numstr("12"), -1);
    EXPECT_EQ(m->morphword("the"), 0);
    m->setnodes(3);
    m->nodeflags(0, 1, 0);
    m->nodepos(0, "x");
    m->nodeprop(0, "suw", "x", 0);
    EXPECT_EQ(m->nodes(), 0);
    // A whole read gives no sentence analysed and does not fail hard.
    for (const mct::sentence &s : mct::read_text("The engine reads text.\n"))
        EXPECT_NE(s.result, 0);
}

TEST_F(MorphTable, ABindTakesOverOnlyFromTheBoundTable)
{
    mcon_bindmorph(nullptr);
    mcon_setmorph(nullptr);
    mcon_bindmorph(&mreader_table);          // in use: taken over
    EXPECT_EQ(mcon_mtab, &mreader_table);

    fakemorph::install();
    const mcon_morph *fake = mcon_mtab;
    EXPECT_NE(fake, &mreader_table);
    mcon_bindmorph(&mreader_table);          // an engine start under the fake
    EXPECT_EQ(mcon_mtab, fake);
    fakemorph::uninstall();                  // back to the bound one
    EXPECT_EQ(mcon_mtab, &mreader_table);
}

TEST_F(MorphTable, TheFakeReadsAndMarksTheLatticeItBuilds)
{
    fakemorph::install();
    fakemorph::sample();
    const mcon_morph *m = mcon_mtab;
    ASSERT_EQ(mct::read_text("The engine reads text;\n").size(), 1u);
    ASSERT_GT(m->nodes(), 2);
    mcon_node v;
    int words = 0;
    for (int k = 0; k < m->nodes(); ++k) {
        ASSERT_EQ(m->node(k, &v), 0);
        if (v.word[0])
            ++words;
    }
    EXPECT_GE(words, 4);
    // The sentence ends with ';': every reading carries the sentence mark.
    for (int k = 1; k < m->nodes(); ++k)
        if (swlist[k].word[0]) {
            EXPECT_TRUE(swlist[k].flags & SNTW_SENTMARK) << "node " << k;
        }
    fakemorph::uninstall();
}

} // namespace
