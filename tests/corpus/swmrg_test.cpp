// The corpus guards across real processes: shared holds, the last-user
// test, a killed holder, nesting within one process.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "corpus/swmrg.h"
#include "support/forkproc.h"
#include "support/testenv.h"

namespace {

struct guardfile {
    ejt::tmpdir d;
    std::string lck = d / "g.lck";
    swmrg g;
    guardfile() { EXPECT_EQ(swmrg_init(&g, "je_Ptr_g", lck.c_str(), 1), 0); }
    ~guardfile() { swmrg_free(&g); }
};

// A child that takes the guard shared, reports, and holds it until told.
pid_t sharer(const std::string &lck, ejt::gate &held, ejt::gate &go, bool die = false)
{
    return ejt::spawn([&, lck, die] {
        swmrg h;
        if (swmrg_init(&h, "je_Ptr_g", lck.c_str(), 1) || swmrg_rwait(&h, SWMRG_FOREVER))
            return 1;
        held.raise();
        if (die)
            raise(SIGKILL);
        go.wait();
        swmrg_rdone(&h);
        swmrg_free(&h);
        return 0;
    });
}

TEST(Swmrg, TwoSharedHoldsAndTheLastUserTest)
{
    guardfile f;
    ejt::gate held1, go1, held2, go2;
    pid_t a = sharer(f.lck, held1, go1);
    pid_t b = sharer(f.lck, held2, go2);
    ASSERT_TRUE(held1.wait());
    ASSERT_TRUE(held2.wait());
    EXPECT_EQ(swmrg_wwait(&f.g, 0), SWMRG_TIMEOUT);
    go1.raise();
    EXPECT_EQ(ejt::reap(a), 0);
    EXPECT_EQ(swmrg_wwait(&f.g, 0), SWMRG_TIMEOUT);  // one reader is still counted
    go2.raise();
    EXPECT_EQ(ejt::reap(b), 0);
    EXPECT_EQ(swmrg_wwait(&f.g, 0), 0u);
    swmrg_wdone(&f.g);
}

TEST(Swmrg, KilledHolderFreesTheGuard)
{
    guardfile f;
    ejt::gate held, go;
    pid_t a = sharer(f.lck, held, go, true);
    ASSERT_TRUE(held.wait());
    EXPECT_EQ(ejt::reap(a), 128 + SIGKILL);
    EXPECT_EQ(swmrg_wwait(&f.g, 0), 0u);
    swmrg_wdone(&f.g);
}

TEST(Swmrg, WriterShutsOutAnotherProcess)
{
    guardfile f;
    ASSERT_EQ(swmrg_wwait(&f.g, SWMRG_FOREVER), 0u);
    pid_t c = ejt::spawn([&] {
        swmrg h;
        if (swmrg_init(&h, "je_Ptr_g", f.lck.c_str(), 1))
            return 1;
        int r = (swmrg_rwait(&h, 0) == SWMRG_TIMEOUT ? 0 : 2) + (swmrg_wwait(&h, 30) == SWMRG_TIMEOUT ? 0 : 4);
        return r;
    });
    EXPECT_EQ(ejt::reap(c), 0);
    swmrg_wdone(&f.g);
    // Released: the other process gets in.
    pid_t d = ejt::spawn([&] {
        swmrg h;
        swmrg_init(&h, "je_Ptr_g", f.lck.c_str(), 1);
        return swmrg_wwait(&h, SWMRG_FOREVER) == 0 ? 0 : 1;
    });
    EXPECT_EQ(ejt::reap(d), 0);
}

TEST(Swmrg, HoldsNestAndReleasesWithoutAHoldDoNothing)
{
    guardfile f;
    swmrg_rdone(&f.g);  // nothing held: nothing happens, no wait
    swmrg_wdone(&f.g);
    ASSERT_EQ(swmrg_wwait(&f.g, 0), 0u);
    ASSERT_EQ(swmrg_wwait(&f.g, 0), 0u);  // nests
    ASSERT_EQ(swmrg_rwait(&f.g, 0), 0u);  // read under one's own write side
    swmrg_wdone(&f.g);
    swmrg_wdone(&f.g);  // now held shared only
    pid_t c = ejt::spawn([&] {
        swmrg h;
        swmrg_init(&h, "je_Ptr_g", f.lck.c_str(), 1);
        int r = swmrg_rwait(&h, 0) == 0 ? 0 : 1;
        swmrg_rdone(&h);
        return r + (swmrg_wwait(&h, 0) == SWMRG_TIMEOUT ? 0 : 2);
    });
    EXPECT_EQ(ejt::reap(c), 0);
    EXPECT_EQ(swmrg_wwait(&f.g, 0), SWMRG_TIMEOUT);  // would wait on itself
    swmrg_rdone(&f.g);
    EXPECT_EQ(swmrg_wwait(&f.g, 0), 0u);
    swmrg_wdone(&f.g);
}

TEST(Swmrg, NamesMustFitIn256Bytes)
{
    ejt::tmpdir d;
    swmrg g;
    // "SWMRGEventNoReaders" is the longest prefix (19 bytes).
    EXPECT_EQ(swmrg_init(&g, std::string(256 - 19 - 1, 's').c_str(), (d / "a.lck").c_str(), 0), 0);
    swmrg_free(&g);
    EXPECT_EQ(swmrg_init(&g, std::string(256 - 19, 's').c_str(), (d / "a.lck").c_str(), 0), 1);
    EXPECT_EQ(g.fd, -1);
    char buf[8];
    EXPECT_TRUE(swmrg_mkname(buf, "abc", "defg", 8));
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_FALSE(swmrg_mkname(buf, "abc", "defgh", 8));
}

} // namespace
