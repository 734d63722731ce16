// The priority and mask dictionaries shared by real processes: another
// process's change is seen after a re-read, one's own changes cause none,
// concurrent additions all survive, a writer killed before its rename
// leaves the old file, and a lock held past the deadline is refused with
// nothing left held.
#include <csignal>
#include <string>

#include "plat/plat_testing.h"
#include "dic/prd_support.h"
#include "support/forkproc.h"

namespace {

using ejt::entries;

struct Shared : ejt::RcFixture {
    // A child that opens the priority dictionary afresh and runs fn.
    template <class F>
    pid_t child(F fn)
    {
        std::string path = pri;
        return ejt::spawn([=] {
            ejt::fresh_locks();
            if (prd_open(path.c_str()) != 0)
                return 90;
            return fn();
        });
    }
};

TEST_F(Shared, AnotherProcessesAdditionIsSeenAfterTheRereadOwnOnesCauseNone)
{
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    pid_t a = child([] { return prd_op(1, "that", "cjs") == 0 ? 0 : 1; });
    ASSERT_EQ(ejt::reap(a), 0);
    // Look-ups read this process's table only, until the re-read.
    EXPECT_EQ(prd_op(3, "that", "cjs"), 0);
    EXPECT_EQ(prd_op(4, nullptr, nullptr), 0);
    EXPECT_EQ(prd_op(3, "that", "cjs"), 1);
    // This process's own change: its next re-read does not read the file.
    ASSERT_EQ(prd_op(1, "run", "vi"), 0);
    EXPECT_EQ(ejt::slurp(pri), ejt::rcfile(RC_PRI, {{"run", "vi"}, {"that", "cjs"}}));
    // (The file is replaced behind the lock's back, which no engine does:
    // a re-read would show it.)
    ejt::write_file(pri, ejt::rcfile(RC_PRI, {{"x", "n"}}));
    EXPECT_EQ(prd_op(4, nullptr, nullptr), 0);
    EXPECT_EQ(prd_op(3, "run", "vi"), 1);
    EXPECT_EQ(prd_op(3, "x", "n"), 0);
    // A change of the other process makes this one's next change start
    // from the file.
    pid_t b = child([] { return prd_op(1, "light", "adj") == 0 ? 0 : 1; });
    ASSERT_EQ(ejt::reap(b), 0);
    ASSERT_EQ(prd_op(1, "open", "vt"), 0);
    EXPECT_EQ(ejt::slurp(pri), ejt::rcfile(RC_PRI, {{"open", "vt"}, {"light", "adj"}, {"x", "n"}}));
}

TEST_F(Shared, AMaskChangeOfAnotherProcessIsSeenAfterTheReread)
{
    ASSERT_EQ(maskdic_open(), -6);
    pid_t a = ejt::spawn([] {
        ejt::fresh_locks();
        if (maskdic_open() != -6)
            return 90;
        return maskdic_op("no", "adv", "", 2) == 0 ? 0 : 1;
    });
    ASSERT_EQ(ejt::reap(a), 0);
    EXPECT_EQ(maskdic_op("no", "adv", "", 4), 0);
    EXPECT_EQ(maskdic_op(nullptr, nullptr, nullptr, 6), 0);
    EXPECT_EQ(maskdic_op("no", "adv", "", 4), 1);
    ASSERT_EQ(maskdic_op("those", "np", "", 2), 0);
    EXPECT_EQ(ejt::slurp(mask), ejt::rcfile(RC_MASK, {{"those", "np", ""}, {"no", "adv", ""}}));
}

TEST_F(Shared, FourProcessesAddingAtOnceLoseNoUpdate)
{
    ejt::gate go[4];
    pid_t kids[4];
    // The children wait for one another's writes: a safety limit for a slow
    // machine, not a measured time.
    lkwaits.limit_ms = 120000;
    for (int p = 0; p < 4; ++p) {
        kids[p] = child([&go, p] {
            if (!go[p].wait())
                return 91;
            for (int i = 0; i < 100; ++i) {
                std::string w = "p" + std::to_string(p) + "w" + std::to_string(i);
                if (prd_op(1, w.c_str(), "n") != 0)
                    return 1;
            }
            return 0;
        });
    }
    for (auto &g : go)
        g.raise();
    for (pid_t k : kids)
        EXPECT_EQ(ejt::reap(k), 0);
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    EXPECT_EQ(prd_count(), 400);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(prd_op(3, ("p" + std::to_string(p) + "w" + std::to_string(i)).c_str(), "n"), 1);
}

TEST_F(Shared, AWriterKilledBeforeItsRenameLeavesTheOldFileWhole)
{
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    ASSERT_EQ(prd_op(1, "that", "cjs"), 0);
    std::string before = ejt::slurp(pri);
    pid_t k = child([] {
        // The new file is written and flushed; the process dies before
        // it replaces the old one.
        plat_vfs_cur.rename = [](const char *, const char *) -> int {
            ::kill(::getpid(), SIGKILL);
            return -1;
        };
        prd_op(1, "run", "vi");
        return 1;
    });
    EXPECT_EQ(ejt::reap(k), 128 + SIGKILL);
    EXPECT_EQ(ejt::slurp(pri), before);
    // The dead writer's lock went with it.
    EXPECT_EQ(prd_op(4, nullptr, nullptr), 0);
    EXPECT_EQ(prd_op(3, "run", "vi"), 0);
    EXPECT_EQ(prd_op(1, "light", "adj"), 0);
    EXPECT_EQ(ejt::slurp(pri), ejt::rcfile(RC_PRI, {{"light", "adj"}, {"that", "cjs"}}));
}

TEST_F(Shared, ALockHeldPastTheDeadlineGives104AndLeavesNothingHeld)
{
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    ASSERT_EQ(prd_op(1, "that", "cjs"), 0);
    ejt::gate held, done;
    std::string path = pri;
    pid_t h = ejt::spawn([&] {
        ejt::fresh_locks();
        if (rwlk_lock(RWLK_PRI, path.c_str(), 1))
            return 1;
        held.raise();
        done.wait();
        return rwlk_unlock(RWLK_PRI, path.c_str(), 1) ? 2 : 0;
    });
    ASSERT_TRUE(held.wait());
    derr_clear();
    EXPECT_EQ(prd_op(1, "run", "vi"), -1);
    EXPECT_EQ(derr_get(), 104);
    derr_clear();
    EXPECT_EQ(prd_op(4, nullptr, nullptr), -1);
    EXPECT_EQ(derr_get(), 104);
    EXPECT_EQ(dpri_reload(nullptr), 1);
    done.raise();
    EXPECT_EQ(ejt::reap(h), 0);
    // This process kept nothing: another one takes the writer lock.
    pid_t t = ejt::spawn([&] {
        ejt::fresh_locks();
        if (rwlk_lock(RWLK_PRI, path.c_str(), 1))
            return 1;
        return rwlk_unlock(RWLK_PRI, path.c_str(), 1) ? 2 : 0;
    });
    EXPECT_EQ(ejt::reap(t), 0);
    derr_clear();
    EXPECT_EQ(prd_op(1, "run", "vi"), 0);
    EXPECT_EQ(derr_get(), 0);
    EXPECT_EQ(ejt::slurp(pri), ejt::rcfile(RC_PRI, {{"run", "vi"}, {"that", "cjs"}}));
    EXPECT_EQ(dpri_reload(nullptr), 0);
}

TEST_F(Shared, AnOpenWhileAnotherProcessWritesGives104)
{
    ejt::write_file(pri, ejt::rcfile(RC_PRI, {{"that", "cjs"}}));
    ejt::write_file(mask, ejt::rcfile(RC_MASK, {{"no", "adv", ""}}));
    ejt::gate held, done;
    std::string p1 = pri, p2 = mask;
    pid_t h = ejt::spawn([&] {
        ejt::fresh_locks();
        if (rwlk_lock(RWLK_PRI, p1.c_str(), 1) || rwlk_lock(RWLK_MASK, p2.c_str(), 1))
            return 1;
        held.raise();
        done.wait();
        return 0;
    });
    ASSERT_TRUE(held.wait());
    EXPECT_EQ(prd_open(pri.c_str()), 104);
    EXPECT_EQ(derr_get(), 104);
    EXPECT_EQ(prd_count(), 0);
    EXPECT_EQ(maskdic_open(), -1);
    EXPECT_EQ(maskdic_count(), 0);
    done.raise();
    EXPECT_EQ(ejt::reap(h), 0);
    // Closed after the failure: changes refused until the next open.
    derr_clear();
    EXPECT_EQ(prd_op(1, "run", "vi"), -1);
    EXPECT_EQ(derr_get(), 231);
    EXPECT_EQ(prd_open(pri.c_str()), 0);
    EXPECT_EQ(prd_count(), 1);
}

} // namespace
