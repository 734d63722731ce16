// Named reader/writer locks between real processes: shared readers, a
// writer shut out until its deadline, writer preference, versions, holders
// that die, two spellings of one path, lock files that go with their last
// user (also while others come and go), and the lock folder's modes.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "env/derr.h"
#include "env/lk_testing.h"
#include "env/rval.h"
#include "env/rwlk.h"
#include "env/rwlk_layout.h"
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

// The lock file of `path` in the lock folder.
std::string lockfile(const std::string &path)
{
    char lk[4096];
    EXPECT_EQ(rwlk_lockpath(path.c_str(), lk, sizeof lk), 0);
    return lk;
}

// The lock files (by name) in folder `dir`.
int lockfiles(const std::string &dir)
{
    int n = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        n += rwlk_isname(e.path().filename().c_str());
    return n;
}

// Every way of using a lock file leaves it to its last user, who removes
// it; while another process has it open it stays.
TEST_F(Locks, LockFileGoesWithItsLastUser)
{
    std::string lk = lockfile(g);
    std::string path = g;
    struct handle {
        rwlkent *rec = nullptr;
        int fd = -1;
    };
    struct use {
        const char *name;
        int (*take)(const char *path, handle *h);
        void (*give)(const char *path, handle *h);
    } const uses[] = {
        {"table record", [](const char *p, handle *) { return rwlk_lock(RWLK_USER, p, 1); },
         [](const char *p, handle *) {
             rwlk_unlock(RWLK_USER, p, 1);
             rwlk_remove(RWLK_USER, p);
         }},
        {"private record", [](const char *p, handle *h) { return rwlk_open1(RWLK_CTL, p, 1, &h->rec); },
         [](const char *p, handle *h) { rwlk_close1(RWLK_CTL, p, 1, &h->rec); }},
        {"tag hold", [](const char *p, handle *h) { return rwlk_hold(p, &h->fd); },
         [](const char *, handle *h) { rwlk_unhold(&h->fd); }},
        {"edit lock", [](const char *p, handle *h) { return rwlk_edit(p, &h->fd); },
         [](const char *, handle *h) { rwlk_unhold(&h->fd); }},
    };
    for (const use &u : uses) {
        SCOPED_TRACE(u.name);
        handle h;
        ASSERT_EQ(u.take(path.c_str(), &h), 0);
        EXPECT_TRUE(std::filesystem::exists(lk));
        u.give(path.c_str(), &h);
        EXPECT_FALSE(std::filesystem::exists(lk));
        // Another process that keeps the file open keeps it there.
        ejt::gate in, go;
        pid_t p = ejt::spawn([&] {
            fresh();
            if (rwlk_regist(RWLK_USER, path.c_str()))
                return 1;
            in.raise();
            go.wait();
            rwlk_remove(RWLK_USER, path.c_str());
            return 0;
        });
        ASSERT_TRUE(in.wait());
        h = handle{};
        ASSERT_EQ(u.take(path.c_str(), &h), 0);
        u.give(path.c_str(), &h);
        EXPECT_TRUE(std::filesystem::exists(lk));
        go.raise();
        EXPECT_EQ(ejt::reap(p), 0);
        EXPECT_FALSE(std::filesystem::exists(lk));
    }
}

// A child after fork() shares its parent's open lock files: closing its
// copies neither removes them nor splits the parent's lock.
TEST_F(Locks, ChildClosingInheritedRecordsLeavesTheLock)
{
    ASSERT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 1), 0);
    pid_t p = ejt::spawn([] {
        fresh();
        return 0;
    });
    EXPECT_EQ(ejt::reap(p), 0);
    EXPECT_TRUE(std::filesystem::exists(lockfile(g)));
    EXPECT_EQ(ejt::reap(trier(1)), 1);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 1), 0);
    EXPECT_EQ(ejt::reap(trier(1)), 0);
}

// The race of a removal: a process opens the lock file just before its last
// user removes it, and a third makes a new one and takes the lock there.
// The late opener must find that its file is no longer the one at the path
// and take the lock on the new one, where it waits.  The order is forced:
// the late opener stops between its open and its presence until the rest
// has happened.
ejt::gate *race_opened = nullptr, *race_go = nullptr;
int (*race_fcntl)(int, int, void *) = nullptr;
bool race_fired = false;
int race_hook(int fd, int cmd, void *arg)
{
    auto *fl = static_cast<struct flock *>(arg);
    if (!race_fired && cmd == F_OFD_SETLK && fl && fl->l_start == RWLK_LIVE && fl->l_type == F_RDLCK) {
        race_fired = true;
        race_opened->raise();
        race_go->wait();
    }
    return race_fcntl(fd, cmd, arg);
}

TEST_F(Locks, LateOpenerOfARemovedLockFileTakesTheNewOne)
{
    ejt::gate opened, go;
    std::string path = g;
    pid_t late = ejt::spawn([&] {
        fresh();
        lkwaits.limit_ms = 200;
        race_opened = &opened;
        race_go = &go;
        race_fcntl = plat_vfs_cur.fcntl;
        plat_vfs_cur.fcntl = race_hook;
        int rc = rwlk_lock(RWLK_USER, path.c_str(), 1);
        plat_vfs_cur.fcntl = race_fcntl;
        return rc == 0 ? 0 : 1;
    });
    ASSERT_TRUE(opened.wait());
    std::string lk = lockfile(g);
    struct stat before;
    ASSERT_EQ(stat(lk.c_str(), &before), 0);
    // The last user comes and goes (removing the file), then a writer
    // makes a new one and holds the lock there.
    rwlkent *h = nullptr;
    ASSERT_EQ(rwlk_open1(RWLK_CTL, g.c_str(), 1, &h), 0);
    ASSERT_EQ(rwlk_close1(RWLK_CTL, g.c_str(), 1, &h), 0);
    EXPECT_FALSE(std::filesystem::exists(lk));
    ASSERT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 1), 0);
    struct stat after;
    ASSERT_EQ(stat(lk.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    go.raise();
    // Refused: the lock is held, on the file everybody meets.
    EXPECT_EQ(ejt::reap(late), 1);
    EXPECT_EQ(rwlk_unlock(RWLK_USER, g.c_str(), 1), 0);
}

// Many processes taking and giving back one lock, each often its last user
// (so the file is removed and made again all the time), never hold it at
// once: a counter file kept by the holders finds any overlap.
TEST_F(Locks, ProcessesComingAndGoingNeverShareTheLock)
{
    constexpr int KIDS = 6, ROUNDS = 200;
    std::string counter = dir / "counter";
    ejt::write_file(counter, std::string(8, '\0'));
    std::string path = g;
    std::vector<pid_t> kids;
    for (int k = 0; k < KIDS; ++k)
        kids.push_back(ejt::spawn([=] {
            fresh();
            lkwaits.limit_ms = 120000;
            int fd = open(counter.c_str(), O_RDWR);
            if (fd < 0)
                return 90;
            int overlaps = 0;
            for (int r = 0; r < ROUNDS; ++r) {
                rwlkent *h = nullptr;
                bool priv = (r + k) % 2 == 0;
                if (priv ? rwlk_open1(RWLK_CTL, path.c_str(), 1, &h) : rwlk_lock(RWLK_USER, path.c_str(), 1))
                    return 91;
                int32_t inside = 0, total = 0;
                if (pread(fd, &inside, 4, 0) != 4 || pread(fd, &total, 4, 4) != 4)
                    return 92;
                overlaps += inside != 0;
                inside = 1;
                ++total;
                if (pwrite(fd, &inside, 4, 0) != 4)
                    return 92;
                sched_yield();
                inside = 0;
                if (pwrite(fd, &total, 4, 4) != 4 || pwrite(fd, &inside, 4, 0) != 4)
                    return 92;
                if (priv) {
                    rwlk_close1(RWLK_CTL, path.c_str(), 1, &h);
                } else {
                    rwlk_unlock(RWLK_USER, path.c_str(), 1);
                    rwlk_remove(RWLK_USER, path.c_str());
                }
            }
            close(fd);
            return overlaps > 80 ? 80 : overlaps;
        }));
    for (pid_t p : kids)
        EXPECT_EQ(ejt::reap(p), 0);
    std::string c = ejt::read_file(counter);
    ASSERT_EQ(c.size(), 8u);
    int32_t total;
    std::memcpy(&total, c.data() + 4, 4);
    EXPECT_EQ(total, KIDS * ROUNDS);
    // Whatever two last users leaving at once left behind, the next start
    // sweeps away.
    fresh();
    EXPECT_EQ(lockfiles(dir / "locks"), 0);
}

// Lock files that killed holders left are swept away by the next start;
// one a live holder has open, and files of other names, stay.
TEST_F(Locks, StartSweepsLockFilesOfKilledHolders)
{
    std::string other = dir / "other.eud";
    ejt::gate in1, in2, go;
    std::string path = g;
    pid_t dead = ejt::spawn([&] {
        fresh();
        if (rwlk_lock(RWLK_USER, path.c_str(), 1))
            return 1;
        in1.raise();
        for (;;)
            pause();
    });
    ASSERT_TRUE(in1.wait());
    pid_t live = ejt::spawn([&] {
        fresh();
        if (rwlk_lock(RWLK_USER, other.c_str(), 1))
            return 1;
        in2.raise();
        go.wait();
        return rwlk_unlock(RWLK_USER, other.c_str(), 1);
    });
    ASSERT_TRUE(in2.wait());
    kill(dead, SIGKILL);
    EXPECT_EQ(ejt::reap(dead), 128 + SIGKILL);
    std::string dirl = dir / "locks";
    ejt::write_file(dirl + "/notes.lk", "x");
    ejt::write_file(dirl + "/0123456789abcdef-kept.txt", "x");
    // The temporaries of new lock files whose makers died before giving
    // them their names, and one of a maker still alive.
    const std::string deadtmp = lockfile(g) + ".tmp" + std::to_string(dead) + ".0";
    const std::string livetmp = lockfile(g) + ".tmp" + std::to_string(live) + ".0";
    ejt::write_file(deadtmp, "");
    ejt::write_file(livetmp, "");
    ASSERT_TRUE(std::filesystem::exists(lockfile(g)));
    fresh();
    EXPECT_FALSE(std::filesystem::exists(lockfile(g)));
    EXPECT_FALSE(std::filesystem::exists(deadtmp));
    EXPECT_TRUE(std::filesystem::exists(livetmp));
    EXPECT_TRUE(std::filesystem::exists(lockfile(other)));
    EXPECT_TRUE(std::filesystem::exists(dirl + "/notes.lk"));
    EXPECT_TRUE(std::filesystem::exists(dirl + "/0123456789abcdef-kept.txt"));
    // The live holder still holds its lock.
    EXPECT_EQ(rwlk_lock(RWLK_USER, other.c_str(), 1), 1);
    go.raise();
    EXPECT_EQ(ejt::reap(live), 0);
}

// The lock folder and its files under umask 000: a folder made for the
// locks is private, one others may write is used only with the sticky bit
// (so nobody can remove another's lock file), and lock files take the
// folder's choice.
TEST_F(Locks, FolderModesUnderAnOpenUmask)
{
    struct mcase {
        const char *name;
        int folder;    // mode to give an existing folder; -1 none
        int lockrc;    // rwlk_lock's result
        int err;       // error recorded
        int dirmode;   // folder mode after
        int filemode;  // lock file mode; -1 none
    } const cases[] = {
        {"made for the locks", -1, 0, 0, 0700, 0600},
        {"existing, others may not write", 0755, 0, 0, 0755, 0600},
        {"shared with the sticky bit", 01777, 0, 0, 01777, 0666},
        {"group shared with the sticky bit", 01770, 0, 0, 01770, 0660},
        {"others may write, no sticky bit", 0777, 1, 102, 0777, -1},
        {"group may write, no sticky bit", 0770, 1, 102, 0770, -1},
    };
    int n = 0;
    for (const mcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string ld = dir / ("f" + std::to_string(n++));
        std::string log = dir / "init.log";
        std::filesystem::remove(log);
        std::string result = dir / "result";
        std::string path = g;
        pid_t p = ejt::spawn([&] {
            umask(0);
            rclrkey();
            setenv("INIT_LOG_FILE", log.c_str(), 1);
            if (c.folder >= 0 && (mkdir(ld.c_str(), 0700) != 0 || chmod(ld.c_str(), c.folder) != 0))
                return 1;
            rwlk_term();
            rwlk_setdir(ld.c_str());
            rwlk_init();
            derr_clear();
            int rc = rwlk_lock(RWLK_USER, path.c_str(), 1);
            struct stat sd, sf;
            int dm = stat(ld.c_str(), &sd) == 0 ? static_cast<int>(sd.st_mode & 07777) : -2;
            int fm = stat(lockfile(path).c_str(), &sf) == 0 ? static_cast<int>(sf.st_mode & 07777) : -1;
            ejt::write_file(result, std::to_string(rc) + " " + std::to_string(derr_get()) + " " +
                                        std::to_string(dm) + " " + std::to_string(fm));
            return 0;
        });
        ASSERT_EQ(ejt::reap(p), 0);
        EXPECT_EQ(ejt::read_file(result), std::to_string(c.lockrc) + " " + std::to_string(c.err) + " " +
                                              std::to_string(c.dirmode) + " " + std::to_string(c.filemode));
        if (c.err) {
            EXPECT_EQ(ejt::read_file(log), ld + "\tlock folder: writable by others without the sticky bit\n");
        }
    }
}

// A group for a shared lock folder that is not this process's own: any
// (as root, who may give a file any group), else one of its supplementary
// groups; (gid_t)-1 when it has none.
gid_t other_group()
{
    if (geteuid() == 0)
        return getegid() == 4242 ? 4243 : 4242;
    gid_t g[64];
    int n = getgroups(64, g);
    for (int i = 0; i < n; ++i)
        if (g[i] != getegid())
            return g[i];
    return static_cast<gid_t>(-1);
}

// What a watch of one file saw: the first moment it was at its path with
// another mode or group than it must have.
struct filewatch {
    std::string path;
    mode_t mode = 0;
    gid_t group = static_cast<gid_t>(-1);
    std::string seen;  // empty: always right when looked at

    void look()
    {
        struct stat st;
        if (!seen.empty() || ::lstat(path.c_str(), &st) != 0)
            return;
        if ((st.st_mode & 07777) != mode || (group != static_cast<gid_t>(-1) && st.st_gid != group)) {
            char m[64];
            std::snprintf(m, sizeof m, "mode %04o group %u", static_cast<unsigned>(st.st_mode & 07777),
                          static_cast<unsigned>(st.st_gid));
            seen = m;
        }
    }
};
filewatch watch;

// The calls that finish a new file look at the watched one first: what
// another process opening it at that moment would meet.
int watch_fchmod(int fd, mode_t m)
{
    watch.look();
    return plat_vfs_default.fchmod(fd, m);
}
int watch_fchown(int fd, uid_t u, gid_t gr)
{
    watch.look();
    return plat_vfs_default.fchown(fd, u, gr);
}
ssize_t watch_pwrite(int fd, const void *b, size_t n, off_t off)
{
    watch.look();
    return plat_vfs_default.pwrite(fd, b, n, off);
}
void watch_calls()
{
    plat_vfs_cur.fchmod = watch_fchmod;
    plat_vfs_cur.fchown = watch_fchown;
    plat_vfs_cur.pwrite = watch_pwrite;
}

// In a folder shared through its group, by everybody, or with the
// set-group bit, a new lock file has the folder's read and write bits and
// (where only the group lets the others in) the folder's group from the
// moment it has its name, whatever the maker's umask and own group: made
// with the maker's and mended after, it would refuse for a moment, or
// forever, the others who open it.
TEST_F(Locks, NewLockFileHasItsModeAndGroupBeforeItsName)
{
    const gid_t team = other_group();
    struct gcase {
        const char *name;
        int folder;
        mode_t mode;
        bool folders_group;  // the lock file must have the folder's group
    } const cases[] = {
        {"shared through its group", 01770, 0660, true},
        {"shared through its group, set-group bit", 03770, 0660, true},
        {"shared with everybody", 01777, 0666, false},
    };
    int n = 0;
    for (const gcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string ld = dir / ("g" + std::to_string(n++)), result = dir / "result", path = g;
        pid_t p = ejt::spawn([&] {
            umask(077);
            if (mkdir(ld.c_str(), 0700) != 0 || (team != static_cast<gid_t>(-1) && chown(ld.c_str(), -1, team) != 0) ||
                chmod(ld.c_str(), c.folder) != 0)
                return 1;
            rwlk_term();
            rwlk_setdir(ld.c_str());
            rwlk_init();
            watch.path = lockfile(path);
            watch.mode = c.mode;
            watch.group = c.folders_group ? team : static_cast<gid_t>(-1);
            watch_calls();
            int rc = rwlk_lock(RWLK_USER, path.c_str(), 1);
            watch.look();
            plat_vfs_cur = plat_vfs_default;
            ejt::write_file(result, std::to_string(rc) + " " + (watch.seen.empty() ? "whole" : watch.seen));
            return rwlk_unlock(RWLK_USER, path.c_str(), 1);
        });
        ASSERT_EQ(ejt::reap(p), 0);
        EXPECT_EQ(ejt::read_file(result), "0 whole");
    }
    if (team == static_cast<gid_t>(-1))
        std::cout << "[ note ] no second group: the lock files' group is not looked at\n";
}

// A lock file that an earlier release left with its maker's group and a
// narrow mode is mended by its owner on the next open, so that the others
// of the group can open it again.
TEST_F(Locks, OwnLockFileWithAWrongModeOrGroupIsMended)
{
    const gid_t team = other_group();
    std::string ld = dir / "shared", result = dir / "result", path = g;
    pid_t p = ejt::spawn([&] {
        if (mkdir(ld.c_str(), 0700) != 0 || (team != static_cast<gid_t>(-1) && chown(ld.c_str(), -1, team) != 0) ||
            chmod(ld.c_str(), 01770) != 0)
            return 1;
        rwlk_term();
        rwlk_setdir(ld.c_str());
        rwlk_init();
        std::string lk = lockfile(path);
        ejt::write_file(lk, "");
        if (chmod(lk.c_str(), 0600) != 0 || chown(lk.c_str(), -1, getegid()) != 0)
            return 2;
        int rc = rwlk_lock(RWLK_USER, path.c_str(), 0);
        struct stat st;
        if (stat(lk.c_str(), &st) != 0)
            return 3;
        bool group_ok = team == static_cast<gid_t>(-1) || st.st_gid == team;
        ejt::write_file(result, std::to_string(rc) + " " + std::to_string(st.st_mode & 07777) +
                                    (group_ok ? " folder's group" : " group " + std::to_string(st.st_gid)));
        return rwlk_unlock(RWLK_USER, path.c_str(), 0);
    });
    ASSERT_EQ(ejt::reap(p), 0);
    EXPECT_EQ(ejt::read_file(result), "0 " + std::to_string(0660) + " folder's group");
}

// The system refusing to make the lock folder or a lock file is a system
// error (102) with the path and the reason in the failure log, not a lock
// held by another process (104).
int refuse_lk(const char *path, int flags, mode_t mode)
{
    std::string p = path;
    if (p.size() > 3 && p.compare(p.size() - 3, 3, ".lk") == 0) {
        errno = EACCES;
        return -1;
    }
    return plat_vfs_default.open(path, flags, mode);
}

TEST_F(Locks, LockFileThatCannotBeMadeIsASystemError)
{
    rclrkey();
    std::string log = dir / "init.log";
    setenv("INIT_LOG_FILE", log.c_str(), 1);
    std::string lk = lockfile(g);
    plat_vfs_cur.open = refuse_lk;
    derr_clear();
    EXPECT_EQ(rwlk_lock(RWLK_USER, g.c_str(), 1), 1);
    plat_vfs_cur = plat_vfs_default;
    EXPECT_EQ(derr_get(), 102);
    EXPECT_EQ(ejt::read_file(log), lk + "\tpermission denied\n");

    std::filesystem::remove(log);
    std::string missing = dir / "no/such/folder";
    rwlk_term();
    rwlk_setdir(missing.c_str());
    rwlk_init();
    derr_clear();
    int fd = -1;
    EXPECT_EQ(rwlk_edit(g.c_str(), &fd), 1);
    EXPECT_EQ(derr_get(), 102);
    EXPECT_EQ(ejt::read_file(log), missing + "\tlock folder: no such file or directory\n");
    unsetenv("INIT_LOG_FILE");
}

} // namespace
