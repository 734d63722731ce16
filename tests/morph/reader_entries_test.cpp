// The lattice entries of the reader's table and the lattice accessors of the
// layers above, on a hand-built lattice: "the big cat" with two readings of
// "big" and an end node.
#include <gtest/gtest.h>

#include <cstring>

#include "morph/mreader.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"
#include "support/handlattice.h"

namespace {

// 0 start, 1 the, 2 big (adj), 3 big (n), 4 cat, 5 end; node 6 a left-over
// past the count.
class ReaderEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        pcreset();
        static const uint8_t into[SWMAX] = {};
        ejt::swnode(swlist[0], "", "", 0, 1);
        ejt::swnode(swlist[1], "the", "det", 1, 1);
        ejt::swnode(swlist[2], "big", "adj", 2, 1);
        ejt::swnode(swlist[3], "big", "n", 2, 1);
        ejt::swnode(swlist[4], "cat", "n", 3, 1);
        ejt::swnode(swlist[5], "", "", 4, 1);
        ejt::swlink(swlist, 5, into);
        ejt::swnode(swlist[6], "left", "v", 9, 1);
        swlist[4].dref = 77;
        swnum = 6;
    }
    void TearDown() override
    {
        swnum = 0;
        pcreset();
    }
};

TEST_F(ReaderEntries, LinksEndAtTheLastAndOutsideTheLattice)
{
    EXPECT_EQ(mlat_link(1, 0, 0), 2);
    EXPECT_EQ(mlat_link(1, 1, 0), 3);
    EXPECT_EQ(mlat_link(1, 2, 0), -1);   // the end mark
    EXPECT_EQ(mlat_link(4, 0, 1), 2);
    EXPECT_EQ(mlat_link(4, 1, 1), 3);
    EXPECT_EQ(mlat_link(4, 2, 1), -1);
    EXPECT_EQ(mlat_link(0, SWLINKS, 0), -1);
    EXPECT_EQ(mlat_link(0, -1, 0), -1);
    EXPECT_EQ(mlat_link(SWMAX, 0, 0), -1);
    EXPECT_EQ(mlat_link(-1, 0, 1), -1);
    swlist[4].next[0] = 250;             // a damaged link reads as the end
    EXPECT_EQ(mlat_link(4, 0, 0), -1);
}

TEST_F(ReaderEntries, ANodeReadsAsLeftAndTheCountRewindsAndReplays)
{
    mcon_node v{};
    ASSERT_EQ(mlat_node(4, &v), 0);
    EXPECT_STREQ(v.word, "cat");
    EXPECT_STREQ(v.pos, "n");
    EXPECT_EQ(v.dref, 77u);
    EXPECT_EQ(v.position, 3);
    EXPECT_EQ(v.span, 1);
    ASSERT_EQ(mlat_node(6, &v), 0);      // past the count: as it was left
    EXPECT_STREQ(v.word, "left");
    EXPECT_EQ(mlat_node(SWMAX, &v), -1);
    EXPECT_EQ(mlat_node(-1, &v), -1);

    EXPECT_EQ(mlat_nodes(), 6);
    mlat_setnodes(2);
    EXPECT_EQ(mlat_nodes(), 2);
    EXPECT_EQ(msw_count(), 2);
    mlat_setnodes(6);                    // the reader's memo gives them back
    ASSERT_EQ(mlat_node(4, &v), 0);
    EXPECT_STREQ(v.word, "cat");
    EXPECT_EQ(mlat_link(1, 1, 0), 3);
}

TEST_F(ReaderEntries, MarksChangeOnlyTheirNode)
{
    swlist[2].flags = 0x0101;
    mlat_flags(2, 0x0040, 0x0001);
    EXPECT_EQ(swlist[2].flags, 0x0140);
    mlat_flags(2, 0x0002, 0x0002);       // clear wins over set
    EXPECT_EQ(swlist[2].flags, 0x0140);
    EXPECT_EQ(swlist[3].flags, 0);

    std::memcpy(swlist[3].pos, "n\0zz", 5);
    mlat_pos(3, "dig");
    EXPECT_STREQ(swlist[3].pos, "dig");
    mlat_pos(3, "toolong");              // cut to the field
    EXPECT_STREQ(swlist[3].pos, "tool");
    EXPECT_STREQ(swlist[2].pos, "adj");

    // Out-of-lattice marks are ignored.
    mlat_flags(SWMAX, 1, 0);
    mlat_pos(-1, "x");
    mlat_prop(SWMAX, "suw", "x", PC_SET);
}

TEST_F(ReaderEntries, APropertyIsReplacedOrDropped)
{
    char out[PC_TEXTMAX];
    ASSERT_GE(pcupdate(&swlist[1].pclist, "suw", "old", PC_SET), 0);
    ASSERT_GE(pcupdate(&swlist[1].pclist, "keep", "k", PC_SET), 0);
    mlat_prop(1, "suw", "the big", PC_SET);
    ASSERT_EQ(pcstring(&swlist[1].pclist, "suw", out), 0);
    EXPECT_STREQ(out, "the big");
    mlat_prop(1, "suw", nullptr, PC_SET);
    EXPECT_NE(pcstring(&swlist[1].pclist, "suw", out), 0);
    ASSERT_EQ(pcstring(&swlist[1].pclist, "keep", out), 0);
    EXPECT_STREQ(out, "k");
    mlat_prop(4, "mcend", "y", PC_APPEND);
    mlat_prop(4, "mcend", "y", PC_APPEND);   // dropped first: one value
    ASSERT_EQ(pcstring(&swlist[4].pclist, "mcend", out), 0);
    EXPECT_STREQ(out, "y");
}

TEST_F(ReaderEntries, TheUpperLayersAccessorsCoverTheNodesInUse)
{
    int seen = 0;
    for (const swrec &r : msw_nodes(1)) {
        EXPECT_EQ(&r, &msw_node(1 + seen));
        ++seen;
    }
    EXPECT_EQ(seen, 5);                  // 1..5, not the left-over 6
    EXPECT_EQ(msw_nodes(6).begin(), msw_nodes(6).end());
    EXPECT_EQ(msw_nodes(40).begin(), msw_nodes(40).end());
    msw_setcount(1);
    EXPECT_EQ(msw_count(), 1);
    EXPECT_EQ(msw_nodes(1).begin(), msw_nodes(1).end());

    std::strcpy(swlist[99].pos, "n");
    std::strcpy(swlist[99].second, "s1");
    std::strcpy(swlist[100].pos, "v");
    msw_clearcodes(100);
    EXPECT_STREQ(swlist[2].pos, "");
    EXPECT_STREQ(swlist[6].second, "");
    EXPECT_STREQ(swlist[99].pos, "");
    EXPECT_STREQ(swlist[99].second, "");
    EXPECT_STREQ(swlist[100].pos, "v");  // past the count given
    EXPECT_STREQ(swlist[4].word, "cat"); // only the codes
    swlist[100].pos[0] = 0;
}

} // namespace
