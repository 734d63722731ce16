// The part-of-speech path search on hand-built lattices: ranks, the path
// chosen, the hook's say, the limits, and damaged lattices.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "morph/lattice.h"
#include "morph/ordrule.h"
#include "morph/posseq.h"

namespace {

// Shared by test_hook and the test bodies. hook_calls counts the calls with b other than 1 and
// hook_finals those with b == 1. hook_reject_first says how many of the first calls are refused,
// and hook_stop_at which call ends the search, with 0 for no stop.
int hook_calls, hook_finals, hook_reject_first, hook_stop_at;
int test_hook(int, int b, int, int *, int, int, int)
{
    // Calls with b == 1 leave before either setting is read, so they use up no rejection and do
    // not move the count towards the stop.
    if (b == 1) {
        ++hook_finals;
        return 0;
    }
    ++hook_calls;
    // Tested before the rejection, so a stop number inside the rejected range still stops: with
    // stop 1 and reject 1 the first call returns 1, not -1.
    if (hook_stop_at && hook_calls == hook_stop_at)
        return 1;
    if (hook_calls <= hook_reject_first)
        return -1;
    return 0;
}

// The hook and its counters are globals, so the fixture sets them before each test and TearDown
// puts hk_nop_b back. Otherwise tests outside this fixture would run with test_hook still in
// place.
struct PathSearch : ::testing::Test {
    void SetUp() override
    {
        filrule_free();   // no rules: the levels alone decide
        ps_hook = test_hook;
        hook_calls = hook_finals = hook_reject_first = hook_stop_at = 0;
    }
    void TearDown() override { ps_hook = hk_nop_b; }
};

// Lattice text with one reading per position, so the number of words is also the length of the
// only path. chain(2) gives "w1 | n | 1 | 1" and "w2 | n | 2 | 1", one to a line: word, part of
// speech, position, span.
std::string chain(int words)
{
    std::string s;
    for (int i = 1; i <= words; ++i)
        s += "w" + std::to_string(i) + " | n | " + std::to_string(i) + " | 1\n";
    return s;
}

// The result is 0 when the search ends with an accepted path, 1 when the hook stops it, and -1
// when no path is accepted. A stopped search still leaves its path to be read, as the row with the
// stop at the first path checks.
TEST_F(PathSearch, ChoosesThePath)
{
    struct {
        const char *why;
        std::string lattice;
        int reject_first, stop_at;
        int result;
        const char *path;   // nullptr: not checked
    } cases[] = {
        {"one reading per position: all first links", "I | np | 1 | 1\nwalk | vi | 2 | 1\n", 0, 0, 0,
         "I/np walk/vi EOS"},
        {"equal priorities: the longer span first",
         "New | adj | 1 | 1\nNew York | nam | 1 | 2\nYork | nam | 2 | 1\nis | vb | 3 | 1\n", 0, 0, 0,
         "New York/nam is/vb EOS"},
        {"the higher level wins", "can | aux | 1 | 1 | 3\ncan | n | 1 | 1 | 5\nis | vb | 2 | 1\n", 0, 0, 0,
         "can/n is/vb EOS"},
        {"the default-POS mark wins over a level", "can | aux | 1 | 1 | 9\ncan | n | 1 | 1 | 0 | d\n", 0, 0, 0,
         "can/n EOS"},
        {"the entry mark wins over a level", "can | aux | 1 | 1 | 9\ncan | n | 1 | 1 | 0 | m\n", 0, 0, 0,
         "can/n EOS"},
        {"digits with another part of speech are searched", "2024 | n | 1 | 1\n", 0, 0, 0, "2024/n EOS"},
        {"the hook stops at the first path", "can | aux | 1 | 1 | 3\ncan | n | 1 | 1 | 5\n", 0, 1, 1,
         "can/n EOS"},
        {"the hook rejects the best path: the next level's is taken",
         "can | aux | 1 | 1 | 3\ncan | n | 1 | 1 | 5\n", 1, 0, 0, "can/aux EOS"},
        {"the hook rejects every path", "can | aux | 1 | 1 | 3\ncan | n | 1 | 1 | 5\n", 100, 0, -1, nullptr},
        {"an ambiguous first word: the best reading, not the last tried",
         "a | det | 1 | 1 | 6\na | n | 1 | 1 | 4\na | v | 1 | 1 | 2\nb | n | 2 | 1 | 3\nb | v | 2 | 1 | 1\n", 0,
         0, 0, "a/det b/n EOS"},
        {"99 words fit in 100 steps", chain(99), 0, 0, 0, nullptr},
        {"100 words are cut at depth 100", chain(100), 0, 0, -1, nullptr},
        {"positions past the cover table", "w | n | 1 | 247\nx | n | 248 | 2\ny | n | 250 | 3\nz | n | 253 | 2\n",
         0, 0, 0, "w/n x/n y/n z/n EOS"},
    };
    // SetUp runs once for the whole table, so the counters have to be zeroed here for each row. A
    // count left from the row before would use up the rejections or miss the stop number.
    for (auto &c : cases) {
        SCOPED_TRACE(c.why);
        hook_calls = hook_finals = 0;
        hook_reject_first = c.reject_first;
        hook_stop_at = c.stop_at;
        ejt::build_lattice(c.lattice);
        EXPECT_EQ(posseq_extract(0, 0), c.result);
        if (c.path) {
            EXPECT_EQ(ejt::lat_path(), c.path);
        } else if (c.result == 0) {
            // Of the rows without a path only chain(99) succeeds, and for it the start of the path
            // is enough. When the search fails no path is compared.
            EXPECT_EQ(ejt::lat_path().substr(0, 5), "w1/n ");
        }
    }
}

// A lone digit reading with the "dig" part of speech is answered without a search: the result is 1
// with no hook call, yet the path must still be written. The same digits read as "n" are searched,
// as the table in ChoosesThePath shows.
TEST_F(PathSearch, SingleNumberWritesItsPath)
{
    ejt::build_lattice("a | n | 1 | 1\nb | n | 2 | 1\n");
    ASSERT_EQ(posseq_extract(0, 0), 0);
    // Overwrites the path of the search just done, so the path read below can only come from the
    // next call.
    std::memset(posseq, 77, sizeof posseq);
    hook_calls = 0;
    ejt::build_lattice("2024 | dig | 1 | 1\n");
    EXPECT_EQ(posseq_extract(0, 0), 1);
    EXPECT_EQ(ejt::lat_path(), "2024/dig EOS");
    EXPECT_EQ(hook_calls, 0);
    EXPECT_EQ(posseq_extract(1, 0), -1);   // re-entry is not offered
}

TEST_F(PathSearch, LinkPastTheLatticeEndsItsBranch)
{
    ejt::build_lattice("x | n | 1 | 1 | 9\na | det | 1 | 1\nb | n | 2 | 1\n");
    // The lattice has five nodes with its two ends, so 150 lies past the last one. Level 9 makes
    // the link to x the best of the first node, so the search meets the bad number first and must
    // fall back to a.
    swlist[0].next[0] = 150;   // the best link leads nowhere
    EXPECT_EQ(posseq_extract(0, 0), 0);
    EXPECT_EQ(ejt::lat_path(), "a/det b/n EOS");
}

// Twelve positions with two readings make 2^12 = 4096 paths, far over the limit of 200. Reaching
// the limit does not undo an acceptance: the result is 0 if a path was taken before it and -1 if
// none was.
TEST_F(PathSearch, PathLimitGivesUpWithTheFirstPath)
{
    // Twelve positions of two equal readings; the hook takes the first path
    // and rejects every later one, so the search walks on until 200 paths.
    std::string lat, best;
    for (int p = 1; p <= 12; ++p) {
        lat += "a" + std::to_string(p) + " | n | " + std::to_string(p) + " | 1\n";
        lat += "a" + std::to_string(p) + " | v | " + std::to_string(p) + " | 1\n";
        best += "a" + std::to_string(p) + "/n ";
    }
    hook_reject_first = 0;
    // A lambda without captures can be stored in the hook pointer, and it reaches the counters
    // because they are at namespace level. Only the first offered path gets 0; from the second
    // call on the answer is -1.
    ps_hook = [](int, int b, int, int *, int, int, int) {
        if (b == 1) {
            ++hook_finals;
            return 0;
        }
        return ++hook_calls == 1 ? 0 : -1;
    };
    ejt::build_lattice(lat);
    EXPECT_EQ(posseq_extract(0, 0), 0);
    EXPECT_EQ(posseq_pathcount(), 200);
    // One accepted path means one call with b == 1; the rejected paths must not cause more.
    EXPECT_EQ(hook_finals, 1);
    EXPECT_EQ(ejt::lat_path(), best + "EOS");
    // Rejecting every path: the limit is met with none accepted.
    ps_hook = [](int, int, int, int *, int, int, int) { return -1; };
    ejt::build_lattice(lat);
    EXPECT_EQ(posseq_extract(0, 0), -1);
    EXPECT_EQ(posseq_pathcount(), 200);
}

TEST_F(PathSearch, CallLimitEndsTheSearch)
{
    // 101 positions, the first five with two equal readings: every path is
    // longer than 100 steps and cut, so calls pile up without a path.
    std::string lat;
    // The five doubled positions give 2^5 = 32 beginnings, each followed by some 95 further steps
    // before the cut. That is about 3000 calls, enough to pass the call limit before the search
    // runs out of branches.
    for (int p = 1; p <= 101; ++p) {
        lat += "w" + std::to_string(p) + " | n | " + std::to_string(p) + " | 1\n";
        if (p <= 5)
            lat += "w" + std::to_string(p) + " | v | " + std::to_string(p) + " | 1\n";
    }
    ejt::build_lattice(lat);
    EXPECT_EQ(posseq_extract(0, 0), -1);
    EXPECT_EQ(posseq_callcount(), 2001);
    EXPECT_EQ(posseq_pathcount(), 0);
    // The hook is only offered complete paths, and no path here reaches the end of the lattice.
    EXPECT_EQ(hook_calls, 0);
}

TEST(PathRanks, CodesBecomeRanks)
{
    // Mode 1 value 3 on a node without high links, base 8: absolute 20,
    // rank 5; the link to the end (default, 23) keeps rank 8.
    ejt::build_lattice("a | n | 1 | 1\n");
    // The high digit is the mode and the low digit the value. The mode takes the value off the
    // default: 23 - 3 = 20, and the ranks 8 and 5 keep the same distance of 3.
    swlist[0].prio[0] = 0x13;
    posseq_levels();
    EXPECT_EQ(ejt::lat_prio("^", "a/n"), 5);
    EXPECT_EQ(ejt::lat_prio("a/n", "$"), 8);
    EXPECT_EQ(posseq_levellist()[0], 8);

    // Sixteen values in use: from the largest down 15, 14, ..., 2, the rest 1.
    // w1..w15 carry levels 1-15 (absolute 16-30); z is below the default
    // (23 on the high node 0) by 15: 8.
    std::string lat;
    for (int v = 1; v <= 15; ++v)
        lat += "w" + std::to_string(v) + " | n | 1 | 1 | " + std::to_string(v) + "\n";
    lat += "z | n | 1 | 1\n";
    ejt::build_lattice(lat);
    // The link to z is looked up by its target, so the test does not depend on where the builder
    // put it among the sixteen links.
    int z = ejt::lat_find("z/n");
    for (int k = 0; swlist[0].next[k] != SWEND; ++k)
        if (swlist[0].next[k] == z)
            swlist[0].prio[k] = 0x1F;
    posseq_levels();
    // The absolute values are 30 down to 16 and then 8. 30 gets rank 15 and 17 gets rank 2, which
    // leaves rank 1 for both 16 (w1) and 8 (z).
    EXPECT_EQ(ejt::lat_prio("^", "z/n"), 1);
    for (int v = 1; v <= 15; ++v)
        EXPECT_EQ(ejt::lat_prio("^", "w" + std::to_string(v) + "/n"), v) << v;
    EXPECT_EQ(ejt::lat_prio("w3/n", "$"), 15);   // the default of a plain node: 30
    // Sorted: w15 ... w2, then w1 and z in their old order.
    EXPECT_EQ(swlist[0].next[0], ejt::lat_find("w15/n"));
    EXPECT_EQ(swlist[0].next[14], ejt::lat_find("w1/n"));
    EXPECT_EQ(swlist[0].next[15], z);
}

TEST(PathRanks, NoLargerValueGetsASmallerRank)
{
    // The fixed seed gives the same rounds on each run, so a round number in a failure message can
    // be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        ejt::build_lattice("a | n | 1 | 1\nb | n | 1 | 1\nc | n | 1 | 1\nd | n | 2 | 1\ne | n | 2 | 1\n"
                           "f | n | 3 | 1\ng | n | 3 | 1\nh | n | 3 | 1\n");
        std::vector<std::pair<int, uint8_t *>> links;
        // The spread runs from 1, where all links have the same value, to 45, where there can be
        // more distinct values than the 15 ranks and some have to share one.
        int spread = 1 + int(rng() % 45);
        for (int n = 0; n < swnum; ++n)
            for (int k = 0; swlist[n].next[k] != SWEND; ++k) {
                int v = 1 + int(rng() % spread);
                // Values stay at 45 or below and so clear of the 0x80 bit, which is set on about a
                // quarter of the links. The ranks are read back through the mask 0x3F, so that bit
                // cannot disturb the comparison.
                swlist[n].prio[k] = uint8_t(v | (rng() % 4 == 0 ? 0x80 : 0));
                // Keeps the value from before the ranking next to the address of its byte. The
                // comparison relies on posseq_rank writing each rank in place without moving
                // links.
                links.push_back({v, &swlist[n].prio[k]});
            }
        posseq_rank();
        for (auto &[v1, p1] : links)
            for (auto &[v2, p2] : links) {
                int r1 = *p1 & 0x3F, r2 = *p2 & 0x3F;
                ASSERT_GE(r1, 1);
                ASSERT_LE(r1, 15);
                // The loops visit each pair in both orders, so testing one direction is enough.
                // Equal ranks are allowed, because values beyond the fifteenth share the lowest
                // rank.
                if (v1 > v2) {
                    ASSERT_GE(r1, r2) << "values " << v1 << " and " << v2 << ", round " << round;
                }
            }
    }
}

TEST(PathRanks, LinkSortIsStableAndPrefersLongerTargets)
{
    // The nodes are numbered in the order given after the start node 0: a is 1, b is 2, c is 3 and
    // d is 4. Only b has span 2.
    ejt::build_lattice("a | n | 1 | 1\nb | n | 1 | 2\nc | n | 1 | 1\nd | n | 1 | 1\n");
    uint8_t next[SWLINKS], prio[SWLINKS];
    // Filling the whole list with SWEND puts the end mark right behind the four links written
    // below, and the sort has to leave it there.
    std::memset(next, SWEND, sizeof next);
    const uint8_t order[] = {1, 3, 2, 4};
    const uint8_t pr[] = {5, 7, 5, 5};
    for (int i = 0; i < 4; ++i) {
        next[i] = order[i];
        prio[i] = pr[i];
    }
    posseq_linksort(next, prio);
    const uint8_t want[] = {3, 2, 1, 4};   // 7 first, then span 2, then old order
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(next[i], want[i]) << i;
    EXPECT_EQ(next[4], SWEND);
}

} // namespace
