// The hash index of the morphology's name searches: it must give the row
// the binary search over a sorted table gives (the first of a run of equal
// texts), refuse a table out of order, and follow a change of its table.
#include <gtest/gtest.h>

#include <vector>

#include "morph/mtxtidx.h"

namespace {

std::vector<const char *> rows;
const char *row_text(int i) { return rows[static_cast<size_t>(i)]; }

// The leftmost row of s by the binary search the tables use.
int leftmost(const char *s)
{
    int lo = 0, hi = static_cast<int>(rows.size()) - 1, hit = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(rows[static_cast<size_t>(mid)], s);
        if (!c)
            hit = mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return hit;
}

mtxtidx::ident ident(uint64_t gen) { return {gen, rows.size(), 0, 0, 0, 0}; }

TEST(TxtIdx, AgreesWithTheBinarySearchOverRunsOfEqualTexts)
{
    rows = {"", "am", "be", "be", "be", "bit", "ran", "ran", "swam", "went", "went"};
    mtxtidx x;
    ASSERT_TRUE(mtxtidx_ready(x, ident(1), static_cast<int>(rows.size()), row_text, MTO_ASCENDING));
    for (const char *s : {"", "am", "be", "bit", "ran", "swam", "went", "b", "bee", "zz", "a"})
        EXPECT_EQ(mtxtidx_find(x, row_text, s), leftmost(s)) << s;
    // Equal texts are refused by a table that must be strictly ascending.
    mtxtidx y;
    EXPECT_FALSE(mtxtidx_ready(y, ident(1), static_cast<int>(rows.size()), row_text, MTO_STRICT));
}

TEST(TxtIdx, RefusesATableOutOfOrderAndFindsFirstRowsOfAnyOrder)
{
    rows = {"one", "two", "three", "two", "four"};
    mtxtidx x;
    EXPECT_FALSE(mtxtidx_ready(x, ident(1), 5, row_text, MTO_ASCENDING));
    EXPECT_FALSE(mtxtidx_ready(x, ident(1), 5, row_text, MTO_ASCENDING));  // kept answer
    mtxtidx y;
    ASSERT_TRUE(mtxtidx_ready(y, ident(1), 5, row_text, MTO_ANY));
    EXPECT_EQ(mtxtidx_find(y, row_text, "two"), 1);
    EXPECT_EQ(mtxtidx_find(y, row_text, "four"), 4);
    EXPECT_EQ(mtxtidx_find(y, row_text, "five"), -1);
}

TEST(TxtIdx, IsBuiltAgainWhenItsTableChanges)
{
    rows = {"a", "b", "c"};
    mtxtidx x;
    ASSERT_TRUE(mtxtidx_ready(x, ident(1), 3, row_text, MTO_STRICT));
    EXPECT_EQ(mtxtidx_find(x, row_text, "c"), 2);
    // A new table under a new identity: the old rows are not answered.
    rows = {"c", "d", "e", "f"};
    ASSERT_TRUE(mtxtidx_ready(x, ident(2), 4, row_text, MTO_STRICT));
    EXPECT_EQ(mtxtidx_find(x, row_text, "c"), 0);
    EXPECT_EQ(mtxtidx_find(x, row_text, "a"), -1);
    EXPECT_EQ(mtxtidx_find(x, row_text, "f"), 3);
    // An empty table answers nothing.
    rows.clear();
    ASSERT_TRUE(mtxtidx_ready(x, ident(3), 0, row_text, MTO_STRICT));
    EXPECT_EQ(mtxtidx_find(x, row_text, "c"), -1);
}

} // namespace
