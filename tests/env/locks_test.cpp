// Named reader/writer locks between real processes: shared readers, a
// writer shut out until its deadline, writer preference, versions, holders
// that die, and two spellings of one path.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "env/lk_testing.h"
#include "env/rval.h"
#include "env/rwlk.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"
#include "support/lockenv.h"
#include "support/testenv.h"

namespace {

// A child forgets the records it inherited without touching their locks:
// the parent's holds live on its own descriptors.
void fresh()
{
    rwlk_term();
    rwlk_init();
}

struct Locks : ::testing::Test {
    ejt::tmpdir dir;
    ejt::lockenv locks{dir / "locks"};
    std::string g;

    void SetUp() override
    {
        ASSERT_EQ(locks.init_rc, 0);
        g = dir / "user.eud";
        ejt::write_file(g, "");
    }

    // A child that tries the lock once: 0 when it got (and gave back) it,
    // 1 when refused.
    pid_t trier(int writer, int limit_ms = 0)
    {
        std::string path = g;
        return ejt::spawn([=] {
            fresh();
            if (limit_ms)
                lkwaits.limit_ms = limit_ms;
            if (rwlk_lock(RWLK_USER, path.c_str(), writer))
                return 1;
            return rwlk_unlock(RWLK_USER, path.c_str(), writer) ? 2 : 0;
        });
    }
};

TEST_F(Locks, TwoReadersHoldAtOnce)
{
    ASSERT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 0), 0);
    ejt::gate in, done;
    pid_t p = ejt::spawn([&] {
        fresh();
        if (rwlk_lock(RWLK_USER, g.c_str(), 0))
            return 1;
        in.raise();
        done.wait();
        return rwlk_unlock(RWLK_USER, g.c_str(), 0) ? 2 : 0;
    });
    ASSERT_TRUE(in.wait());
    // Both hold now: a writer stays out.
    EXPECT_EQ(ejt::reap(trier(1)), 1);
    done.raise();
    EXPECT_EQ(ejt::reap(p), 0);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 0), 0);
    EXPECT_EQ(ejt::reap(trier(1)), 0);
}

TEST_F(Locks, WriterShutOutUntilDeadlineThenReadersStillEnter)
{
    ASSERT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 0), 0);
    EXPECT_EQ(ejt::reap(trier(1)), 1);
    // The failed writer gave its turnstile back: readers are not shut out.
    EXPECT_EQ(ejt::reap(trier(0)), 0);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 0), 0);
    EXPECT_EQ(ejt::reap(trier(1)), 0);
}

TEST_F(Locks, WaitingWriterKeepsNewReadersOut)
{
    ASSERT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 0), 0);
    int v0 = rwlk_getver(RWLK_USER, g.c_str());
    ejt::gate in;
    pid_t w = ejt::spawn([&] {
        fresh();
        lkwaits.limit_ms = 20000;
        if (rwlk_lock(RWLK_USER, g.c_str(), 1))
            return 1;
        in.raise();
        return rwlk_unlock(RWLK_USER, g.c_str(), 1) ? 2 : 0;
    });
    // New readers enter until the writer has arrived; from then on they
    // stay out although only a reader holds the lock.
    bool shut = false;
    for (int i = 0; i < 500 && !shut; ++i)
        shut = ejt::reap(trier(0, 30)) == 1;
    EXPECT_TRUE(shut);
    EXPECT_FALSE(in.wait(0));
    // The reader inside leaves; the writer enters and raises the version.
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 0), 0);
    EXPECT_TRUE(in.wait());
    EXPECT_EQ(ejt::reap(w), 0);
    EXPECT_EQ(rwlk_getver(RWLK_USER, g.c_str()), v0 + 1);
    EXPECT_EQ(ejt::reap(trier(0)), 0);
}

TEST_F(Locks, VersionRisesByOnePerWriterRelease)
{
    ASSERT_EQ(rwlk_regist(RWLK_USER, g.c_str()), 0);
    int v0 = rwlk_getver(RWLK_USER, g.c_str());
    ASSERT_GE(v0, 1);
    pid_t p = ejt::spawn([&] {
        fresh();
        for (int i = 0; i < 3; ++i)
            if (rwlk_lock(RWLK_USER, g.c_str(), 1) || rwlk_unlock(RWLK_USER, g.c_str(), 1))
                return 1;
        // Readers do not change it.
        if (rwlk_lock(RWLK_USER, g.c_str(), 0) || rwlk_unlock(RWLK_USER, g.c_str(), 0))
            return 2;
        return 0;
    });
    EXPECT_EQ(ejt::reap(p), 0);
    EXPECT_EQ(rwlk_getver(RWLK_USER, g.c_str()), v0 + 3);
    int a = 0, b = 0;
    ASSERT_EQ(rwlk_lockv(RWLK_USER, g.c_str(), 1, &a), 0);
    EXPECT_EQ(a, v0 + 3);
    ASSERT_EQ(rwlk_unlockv(RWLK_USER, g.c_str(), 1, &b), 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(rwlk_getver(RWLK_USER, g.c_str()), b);
}

TEST_F(Locks, HolderKilledReleasesItsLock)
{
    for (int writer : {1, 0}) {
        SCOPED_TRACE(writer ? "writer" : "reader");
        ejt::gate in;
        pid_t p = ejt::spawn([&] {
            fresh();
            if (rwlk_lock(RWLK_USER, g.c_str(), writer))
                return 1;
            in.raise();
            for (;;)
                pause();
        });
        ASSERT_TRUE(in.wait());
        EXPECT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 1), 1);
        kill(p, SIGKILL);
        EXPECT_EQ(ejt::reap(p), 128 + SIGKILL);
        EXPECT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 1), 0);
        EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 1), 0);
    }
}

TEST_F(Locks, TwoSpellingsOfOnePathMeet)
{
    std::string a = dir.str() + "//user.eud";
    std::string b = dir.str() + "/./sub/../user.eud";
    std::filesystem::create_directory(dir / "sub");
    ASSERT_EQ(rwlk_lock(RWLK_USER, a.c_str(), 1), 0);
    // Two records, one lock: the second spelling waits for the first.
    EXPECT_EQ(rwlk_lock(RWLK_USER, b.c_str(), 0), 1);
    EXPECT_EQ(rwlk_count(), 2);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, a.c_str(), 1), 0);
    EXPECT_EQ(rwlk_lock(RWLK_USER, b.c_str(), 0), 0);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, b.c_str(), 0), 0);

    // Also for a file that does not exist yet.
    char l1[4096], l2[4096];
    ASSERT_EQ(rwlk_lockpath((dir / "new.eud").c_str(), l1, sizeof l1), 0);
    ASSERT_EQ(rwlk_lockpath((dir.str() + "/sub/./../new.eud").c_str(), l2, sizeof l2), 0);
    EXPECT_STREQ(l1, l2);
    ASSERT_EQ(rwlk_lockpath((dir / "other.eud").c_str(), l2, sizeof l2), 0);
    EXPECT_STRNE(l1, l2);
}

TEST_F(Locks, TableGrowsOneRecordPastEight)
{
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(rwlk_regist(RWLK_USER, (dir / ("d" + std::to_string(i) + ".eud")).c_str()), 0);
    EXPECT_EQ(rwlk_count(), 9);
    EXPECT_EQ(rwlk_capacity(), 9);
    EXPECT_EQ(rwlk_remove(RWLK_USER, (dir / "d3.eud").c_str()), 0);
    EXPECT_EQ(rwlk_remove(RWLK_USER, (dir / "d3.eud").c_str()), 1);
    EXPECT_EQ(rwlk_count(), 8);
    EXPECT_EQ(rwlk_getver(RWLK_USER, (dir / "d3.eud").c_str()), -1);
    EXPECT_GE(rwlk_getver(RWLK_USER, (dir / "d8.eud").c_str()), 1);
}

TEST_F(Locks, ReadersNestAndOwnWriterIsRefused)
{
    ASSERT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 0), 0);
    ASSERT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 0), 0);
    EXPECT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 1), 1);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 1), 1);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 0), 0);
    EXPECT_EQ(ejt::reap(trier(1)), 1);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 0), 0);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 0), 1);
    EXPECT_EQ(ejt::reap(trier(1)), 0);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, (dir / "none.eud").c_str(), 0), 1);
}

TEST_F(Locks, FailedLockCallLeavesNothingHeld)
{
    ASSERT_EQ(rwlk_regist(RWLK_USER, g.c_str()), 0);
    for (int writer : {0, 1}) {
        for (int n : {1, 2}) {
            SCOPED_TRACE(std::to_string(writer) + "/" + std::to_string(n));
            plat_inject_fail(PLAT_FCNTL, n, EIO);
            EXPECT_EQ(rwlk_lock(RWLK_USER, g.c_str(), writer), 1);
            plat_inject_reset();
            EXPECT_EQ(ejt::reap(trier(1)), 0);
            EXPECT_EQ(rwlk_lock(RWLK_USER, g.c_str(), writer), 0);
            EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), writer), 0);
        }
    }
}

TEST_F(Locks, PrivateRecordForTheControlFile)
{
    std::string ctl = dir / "custom.ctl";
    ejt::write_file(ctl, "");
    rwlkent *h = nullptr;
    ASSERT_EQ(rwlk_open1(RWLK_CTL, ctl.c_str(), 1, &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(rwlk_count(), 0);
    std::string path = ctl;
    auto other = [&](int writer) {
        return ejt::spawn([=] {
            fresh();
            rwlkent *k = nullptr;
            if (rwlk_open1(RWLK_CTL, path.c_str(), writer, &k))
                return 1;
            return rwlk_close1(RWLK_CTL, path.c_str(), writer, &k) ? 2 : 0;
        });
    };
    EXPECT_EQ(ejt::reap(other(0)), 1);
    EXPECT_EQ(rwlk_close1(RWLK_CTL, ctl.c_str(), 1, &h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ejt::reap(other(0)), 0);
    // A private hold left behind by a fault is given back.
    ASSERT_EQ(rwlk_open1(RWLK_CTL, ctl.c_str(), 1, &h), 0);
    rwlk_close1_all();
    EXPECT_EQ(ejt::reap(other(1)), 0);
}

TEST_F(Locks, DamagedVersionIsRepairedByTheNextWriter)
{
    ASSERT_EQ(rwlk_regist(RWLK_USER, g.c_str()), 0);
    char lk[4096];
    ASSERT_EQ(rwlk_lockpath(g.c_str(), lk, sizeof lk), 0);
    ejt::write_file(lk, "12x4567890123456789");
    EXPECT_EQ(rwlk_getver(RWLK_USER, g.c_str()), -1);
    ejt::write_file(lk, "1234567890123456");  // no end in the field
    EXPECT_EQ(rwlk_getver(RWLK_USER, g.c_str()), -1);
    ASSERT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 1), 0);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 1), 0);
    EXPECT_EQ(rwlk_getver(RWLK_USER, g.c_str()), 1);
}

TEST_F(Locks, SwitchOffDoesNothing)
{
    EXPECT_EQ(rwlk_enable(0), 1);
    EXPECT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 1), 0);
    EXPECT_EQ(rwlk_getver(RWLK_USER, g.c_str()), -1);
    EXPECT_EQ(rwlk_count(), 0);
    EXPECT_EQ(rwlk_enable(1), 0);
    EXPECT_EQ(ejt::reap(trier(1)), 0);
}

TEST_F(Locks, FolderFromTheConfiguration)
{
    rclrkey();
    ejt::tmpdir other;
    setenv("EJLOCKDIR", (other / "cfg").c_str(), 1);
    rwlk_term();
    rwlk_setdir(nullptr);
    rwlk_init();
    EXPECT_EQ(std::string(rwlk_dir()), other / "cfg");
    ASSERT_EQ(rwlk_regist(RWLK_USER, g.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(other / "cfg"));
    unsetenv("EJLOCKDIR");
    rwlk_term();
    rwlk_setdir(nullptr);
    rwlk_init();
    EXPECT_EQ(std::string(rwlk_dir()), "/tmp/ejmtdic-locks-" + std::to_string(geteuid()));
}

} // namespace
