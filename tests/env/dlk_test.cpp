// Dictionary locks between real processes, in lock mode 1 (tag files) and
// lock mode 2 (named locks): registration of the optional dictionaries,
// tags left behind, reader counts, change detection and reload, and calls
// that fail giving back everything they took.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "env/custom.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/dsw.h"
#include "env/lk_testing.h"
#include "env/rval.h"
#include "env/rwlk.h"
#include "plat/plat.h"
#include "plat/plat_lock.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"
#include "support/lockenv.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

int reloads = 0;
int reload_result = 0;
int count_reload()
{
    ++reloads;
    return reload_result;
}

// Byte 0 of a tag file, -1 when it does not exist or is empty.
int tagcount(const std::string &tag)
{
    std::ifstream f(tag, std::ios::binary);
    char c;
    if (!f.get(c))
        return -1;
    return static_cast<unsigned char>(c);
}

// Plants a tag as a live holder has it: the file, open, with its live
// byte (1) locked shared.  The descriptor; closing it ends the holder.
int plant_live_tag(const std::string &tag, const std::string &content = "")
{
    ejt::write_file(tag, content);
    int fd = plat_open(tag.c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(plat_range_try(fd, 1, 1, PLAT_LK_SHARED), 0);
    return fd;
}

void append(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f << text;
}

struct DictLocks : ::testing::Test {
    ejt::tmpdir dir;
    ejt::lockenv locks{dir / "locks"};
    std::string user;

    void SetUp() override
    {
        ASSERT_EQ(cload_env(EJ_BINARY_DIR "/sample/ejcustom.dic"), 0);
        user = dir / "ejuser.eud";
        for (const char *n : {"ejuser.eud", "a.eud", "b.eud"})
            ejt::write_file(dir / n, "x");
        reloads = 0;
        reload_result = 0;
        dlk_set_reload(count_reload);
        derr_clear();
    }
    void TearDown() override
    {
        dlk_clear();
        dlk_set_reload(nullptr);
        cfree_env();
    }

    // Registers in mode `mode` with the optional list `opt`.
    void regist(int mode, const char *opt = "_Null_")
    {
        dset_lockmode(mode);
        ASSERT_EQ(cset_env("DICT_USER_OPTIONAL", opt), 1);
        ASSERT_EQ(dlk_regist(user.c_str()), 0);
        ASSERT_EQ(derr_get(), 0);
    }

    // In a child: drop what the parent held, register afresh.
    void child_regist(int mode, const char *opt = "_Null_")
    {
        dlk_forget();
        rwlk_term();
        rwlk_init();
        dset_lockmode(mode);
        cset_env("DICT_USER_OPTIONAL", opt);
        dlk_regist(user.c_str());
    }

    // A child that takes `kind` once: 0 got and gave back, 1 refused.
    pid_t trier(int mode, int kind, const char *opt = "_Null_")
    {
        std::string o = opt;
        return ejt::spawn([=, this] {
            child_regist(mode, o.c_str());
            if (dlk_lock(kind) < 0)
                return 1;
            return dlk_unlock(kind) < 0 ? 2 : 0;
        });
    }
};

TEST_F(DictLocks, ModeZeroLocksAndChecksNothing)
{
    regist(0);
    append(user, "changed");
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(dlk_unlock('R'), 0);
    EXPECT_EQ(dlk_lock('W'), 0);
    EXPECT_EQ(dlk_unlock('W'), 0);
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(fs::exists(dir / "R.tag-ejuser"));
}

TEST_F(DictLocks, OptionalDictionariesBesideTheMainOne)
{
    struct {
        const char *opt;
        int result;
        int count;
    } cases[] = {
        {"_Null_", 0, 1},
        {"", 0, 1},
        {"a/b(open=rw)", 0, 3},
        {"a/b/c/d/e/f/g", 0, 8},
        {"a/b/c/d/e/f/g/h", 1, 0},
    };
    dset_lockmode(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opt);
        cset_env("DICT_USER_OPTIONAL", c.opt);
        EXPECT_EQ(dlk_regist(user.c_str()), c.result);
        EXPECT_EQ(dlk_count(), c.count);
    }
    cset_env("DICT_USER_OPTIONAL", "a/b(open=rw)");
    ASSERT_EQ(dlk_regist(user.c_str()), 0);
    EXPECT_EQ(dlk_path(0), user);
    EXPECT_EQ(dlk_path(1), dir / "a.eud");
    EXPECT_EQ(dlk_path(2), dir / "b.eud");
}

TEST_F(DictLocks, PlantedWriterTagGives104AndLeavesNoReaderTag)
{
    regist(1, "a/b");
    int writer = plant_live_tag(dir / "W.tag-ejuser");
    EXPECT_EQ(dlk_lock('R'), -2);
    EXPECT_EQ(derr_get(), 104);
    EXPECT_EQ(dlk_tagstate(), 0);
    // a and b come before ejuser in path order: their reader tags were
    // taken and given back again.
    EXPECT_FALSE(fs::exists(dir / "R.tag-a"));
    EXPECT_FALSE(fs::exists(dir / "R.tag-b"));
    derr_clear();
    EXPECT_EQ(dlk_lock('W'), -2);
    EXPECT_EQ(derr_get(), 104);
    fs::remove(dir / "W.tag-ejuser");
    plat_close(writer);
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(dlk_tagstate(), 3);
    EXPECT_EQ(dlk_unlock('R'), 0);
    EXPECT_EQ(dlk_tagstate(), 0);
}

TEST_F(DictLocks, ReaderTagCountsEveryProcess)
{
    regist(1);
    std::string rtag = dir / "R.tag-ejuser";
    ASSERT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(tagcount(rtag), 1);
    ejt::gate in1, in2, go1, go2;
    auto holder = [&](ejt::gate &in, ejt::gate &go) {
        return ejt::spawn([&] {
            child_regist(1);
            if (dlk_lock('R') < 0)
                return 1;
            in.raise();
            go.wait();
            return dlk_unlock('R') < 0 ? 2 : 0;
        });
    };
    pid_t p1 = holder(in1, go1);
    ASSERT_TRUE(in1.wait());
    EXPECT_EQ(tagcount(rtag), 2);
    pid_t p2 = holder(in2, go2);
    ASSERT_TRUE(in2.wait());
    EXPECT_EQ(tagcount(rtag), 3);
    // Readers keep the writer out for all its waits.
    EXPECT_EQ(ejt::reap(trier(1, 'W')), 1);
    go1.raise();
    EXPECT_EQ(ejt::reap(p1), 0);
    EXPECT_EQ(tagcount(rtag), 2);
    EXPECT_EQ(dlk_unlock('R'), 0);
    EXPECT_EQ(tagcount(rtag), 1);
    go2.raise();
    EXPECT_EQ(ejt::reap(p2), 0);
    EXPECT_FALSE(fs::exists(rtag));
    EXPECT_EQ(ejt::reap(trier(1, 'W')), 0);
}

TEST_F(DictLocks, OneWriterAtATime)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        regist(mode);
        ASSERT_EQ(dlk_lock('W'), 0);
        EXPECT_EQ(ejt::reap(trier(mode, 'W')), 1);
        EXPECT_EQ(ejt::reap(trier(mode, 'R')), 1);
        EXPECT_EQ(dlk_unlock('W'), 0);
        EXPECT_EQ(ejt::reap(trier(mode, 'W')), 0);
        EXPECT_FALSE(fs::exists(dir / "W.tag-ejuser"));
        derr_clear();
        EXPECT_EQ(dlk_unlock('W'), -2);
        EXPECT_EQ(derr_get(), 104);
        derr_clear();
    }
}

TEST_F(DictLocks, ChangeByAnotherProcessIsReloadedOnce)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        regist(mode);
        reloads = 0;
        pid_t p = ejt::spawn([&] {
            child_regist(mode);
            if (dlk_lock('W') < 0)
                return 1;
            append(user, "new entry");
            return dlk_unlock('W') < 0 ? 2 : 0;
        });
        ASSERT_EQ(ejt::reap(p), 0);
        EXPECT_EQ(dlk_lock('R'), 0);
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(dlk_unlock('R'), 0);
        EXPECT_EQ(dlk_lock('R'), 0);
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(dlk_unlock('R'), 0);
    }
}

TEST_F(DictLocks, OwnEditIsNotReloadedInModeOne)
{
    regist(1);
    ASSERT_EQ(dlk_lock('W'), 0);
    append(user, "own entry");
    ASSERT_EQ(dlk_unlock('W'), 0);
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(dlk_unlock('R'), 0);
    EXPECT_EQ(reloads, 0);
}

TEST_F(DictLocks, EditWithinTheSameSecondIsSeen)
{
    regist(1);
    auto t = fs::last_write_time(user);
    // Same size, modification time a fraction of a second later.
    ejt::write_file(user, "y");
    fs::last_write_time(user, t + std::chrono::milliseconds(300));
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(dlk_unlock('R'), 0);
    EXPECT_EQ(reloads, 1);
    // Same time, other size.
    append(user, "z");
    fs::last_write_time(user, t + std::chrono::milliseconds(300));
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(dlk_unlock('R'), 0);
    EXPECT_EQ(reloads, 2);
}

TEST_F(DictLocks, OptionalChangeDuringOwnWriteIsStillReloaded)
{
    regist(1, "a");
    ASSERT_EQ(dlk_lock('W'), 0);
    pid_t p = ejt::spawn([&] {
        append(dir / "a.eud", "changed elsewhere");
        return 0;
    });
    ASSERT_EQ(ejt::reap(p), 0);
    append(user, "own entry");
    ASSERT_EQ(dlk_unlock('W'), 0);
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(dlk_unlock('R'), 0);
}

TEST_F(DictLocks, FailedReadLockGivesBackTheNamedLocksItTook)
{
    regist(2, "a/b");
    ejt::gate in, go;
    pid_t w = ejt::spawn([&] {
        child_regist(2);
        if (dlk_lock('W') < 0)
            return 1;
        in.raise();
        go.wait();
        return dlk_unlock('W') < 0 ? 2 : 0;
    });
    ASSERT_TRUE(in.wait());
    EXPECT_EQ(dlk_lock('R'), -2);
    EXPECT_EQ(derr_get(), 104);
    // a and b were taken before ejuser refused: a writer gets them now.
    std::string a = dir / "a.eud", b = dir / "b.eud";
    pid_t t = ejt::spawn([=] {
        rwlk_term();
        rwlk_init();
        for (const std::string &s : {a, b})
            if (rwlk_lock(RWLK_USER, s.c_str(), 1) || rwlk_unlock(RWLK_USER, s.c_str(), 1))
                return 1;
        return 0;
    });
    EXPECT_EQ(ejt::reap(t), 0);
    go.raise();
    EXPECT_EQ(ejt::reap(w), 0);
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(dlk_unlock('R'), 0);
}

TEST_F(DictLocks, FailedReloadIsReportedAndTriedAgain)
{
    regist(1);
    append(user, "changed");
    reload_result = 212;
    derr_set(212);  // what the reload records
    EXPECT_EQ(dlk_lock('R'), -2);
    EXPECT_EQ(derr_get(), 212);
    EXPECT_EQ(dlk_tagstate(), 0);
    EXPECT_FALSE(fs::exists(dir / "R.tag-ejuser"));
    reload_result = 0;
    derr_clear();
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(dlk_unlock('R'), 0);
}

TEST_F(DictLocks, WriterKilledInsideDoesNotWedgeModeTwo)
{
    regist(2);
    ejt::gate in;
    pid_t p = ejt::spawn([&] {
        child_regist(2);
        if (dlk_lock('W') < 0)
            return 1;
        in.raise();
        for (;;)
            pause();
    });
    ASSERT_TRUE(in.wait());
    EXPECT_EQ(dlk_lock('R'), -2);
    kill(p, SIGKILL);
    EXPECT_EQ(ejt::reap(p), 128 + SIGKILL);
    derr_clear();
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(dlk_unlock('R'), 0);
}

TEST_F(DictLocks, ControlFileLock)
{
    std::string ctl = dir / "custom.ctl";
    ejt::write_file(ctl, "");
    std::string ctag = dir / "C.tag-custom";
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        dset_lockmode(mode);
        auto other = [&](int flag) {
            return ejt::spawn([=] {
                dlk_forget();
                rwlk_term();
                rwlk_init();
                rwlkent *h = nullptr;
                if (dlk_lock1(0, ctl.c_str(), flag, &h))
                    return 1;
                return dlk_unlock1(0, ctl.c_str(), flag, &h) ? 2 : 0;
            });
        };
        rwlkent *h = nullptr;
        ASSERT_EQ(dlk_lock1(0, ctl.c_str(), 0, &h), 0);
        if (mode == 1) {
            EXPECT_EQ(tagcount(ctag), 1);
        }
        EXPECT_EQ(ejt::reap(other(0)), 0);
        EXPECT_EQ(ejt::reap(other(1)), 1);
        EXPECT_EQ(dlk_unlock1(0, ctl.c_str(), 0, &h), 0);
        EXPECT_FALSE(fs::exists(ctag));
        ASSERT_EQ(dlk_lock1(0, ctl.c_str(), 1, &h), 0);
        if (mode == 1) {
            EXPECT_EQ(tagcount(ctag), 0);
        }
        derr_clear();
        EXPECT_EQ(ejt::reap(other(0)), 1);
        // After a fault the export gives every lock back.
        dlk_release_all();
        EXPECT_EQ(ejt::reap(other(1)), 0);
        EXPECT_FALSE(fs::exists(ctag));
    }
}

TEST_F(DictLocks, ReleaseAllGivesBackOtherNamedLocks)
{
    regist(2);
    std::string pri = dir / "ejuser.pri";
    ASSERT_EQ(dlk_lock('R'), 0);
    ASSERT_EQ(rwlk_lock(RWLK_PRI, pri.c_str(), 1), 0);
    EXPECT_EQ(ejt::reap(trier(2, 'W')), 1);
    dlk_release_all();
    EXPECT_EQ(ejt::reap(trier(2, 'W')), 0);
    pid_t p = ejt::spawn([=] {
        rwlk_term();
        rwlk_init();
        return rwlk_lock(RWLK_PRI, pri.c_str(), 1);
    });
    EXPECT_EQ(ejt::reap(p), 0);
    // This process can take both again.
    EXPECT_EQ(rwlk_lock(RWLK_PRI, pri.c_str(), 1), 0);
    EXPECT_EQ(rwlk_unlock(RWLK_PRI, pri.c_str(), 1), 0);
    EXPECT_EQ(dlk_lock('W'), 0);
    EXPECT_EQ(dlk_unlock('W'), 0);
}

TEST_F(DictLocks, ReadLockedCallAnswersMinusSevenWhenLockedOut)
{
    regist(1);
    auto fn = [](void *p) { return *static_cast<int *>(p); };
    int v = 5;
    EXPECT_EQ(dlk_rd_call(fn, &v), 5);
    EXPECT_EQ(dlk_tagstate(), 0);
    int writer = plant_live_tag(dir / "W.tag-ejuser");
    EXPECT_EQ(dlk_rd_call(fn, &v), -7);
    EXPECT_EQ(derr_get(), 104);
    plat_close(writer);
}

// Pauses of the lock waits, counted instead of slept.
int pauses = 0;
int count_pause(const struct timespec *, struct timespec *)
{
    ++pauses;
    return 0;
}

// A process killed after making the control file's counting tag and
// before writing its count leaves no tag: the tag has its name only once
// it is whole.  An empty tag, which an earlier release's maker killed so
// left, does not wedge either: the next process takes the lock either way
// at once, and the tag goes with its release.
bool kill_tag_made = false;
int note_counting_tag(const char *path, int flags, mode_t mode)
{
    if ((flags & O_CREAT) && std::strstr(path, "C.tag-"))
        kill_tag_made = true;
    return plat_vfs_default.open(path, flags, mode);
}
ssize_t kill_before_count(int fd, const void *buf, size_t n, off_t off)
{
    if (kill_tag_made)
        ::raise(SIGKILL);
    return plat_vfs_default.pwrite(fd, buf, n, off);
}

TEST_F(DictLocks, KilledWhileMakingTheCountingTagDoesNotWedge)
{
    std::string ctl = dir / "custom.ctl";
    ejt::write_file(ctl, "");
    std::string ctag = dir / "C.tag-custom";
    dset_lockmode(1);
    for (int killed : {0, 1})
        for (int next : {0, 1}) {
            SCOPED_TRACE(std::to_string(killed) + " then " + std::to_string(next));
            pid_t p = ejt::spawn([=] {
                dlk_forget();
                rwlk_term();
                rwlk_init();
                kill_tag_made = false;
                plat_vfs_cur.open = note_counting_tag;
                plat_vfs_cur.pwrite = kill_before_count;
                rwlkent *h = nullptr;
                dlk_lock1(0, ctl.c_str(), killed, &h);
                return 0;
            });
            ASSERT_EQ(ejt::reap(p), 128 + SIGKILL);
            EXPECT_FALSE(fs::exists(ctag));
            ejt::write_file(ctag, "");
            pauses = 0;
            plat_vfs_cur.nanosleep = count_pause;
            derr_clear();
            rwlkent *h = nullptr;
            int rc = dlk_lock1(0, ctl.c_str(), next, &h);
            plat_vfs_cur = plat_vfs_default;
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(derr_get(), 0);
            EXPECT_EQ(pauses, 0);
            EXPECT_EQ(tagcount(ctag), next ? 0 : 1);
            EXPECT_EQ(dlk_unlock1(0, ctl.c_str(), next, &h), 0);
            EXPECT_FALSE(fs::exists(ctag));
        }
}

// Holders of the user dictionaries' tags killed while they hold them: the
// next process takes the lock at once; a live one is waited for and kept.
TEST_F(DictLocks, KilledHoldersLeaveNoWedgedTags)
{
    regist(1);
    std::string rtag = dir / "R.tag-ejuser", wtag = dir / "W.tag-ejuser";
    for (int kind : {'R', 'W'}) {
        SCOPED_TRACE(static_cast<char>(kind));
        std::vector<pid_t> holders;
        for (int i = 0; i < (kind == 'R' ? 4 : 1); ++i) {
            ejt::gate in;
            pid_t p = ejt::spawn([&] {
                child_regist(1);
                if (dlk_lock(kind) != 0)
                    return 1;
                in.raise();
                for (;;)
                    ::pause();
            });
            ASSERT_TRUE(in.wait());
            holders.push_back(p);
        }
        EXPECT_TRUE(fs::exists(kind == 'R' ? rtag : wtag));
        for (pid_t p : holders) {
            ::kill(p, SIGKILL);
            EXPECT_EQ(ejt::reap(p), 128 + SIGKILL);
        }
        pauses = 0;
        plat_vfs_cur.nanosleep = count_pause;
        derr_clear();
        int rc = dlk_lock(kind == 'R' ? 'W' : 'R');
        plat_vfs_cur = plat_vfs_default;
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(derr_get(), 0);
        EXPECT_LE(pauses, 1);
        EXPECT_EQ(dlk_unlock(kind == 'R' ? 'W' : 'R'), 0);
        EXPECT_FALSE(fs::exists(rtag));
        EXPECT_FALSE(fs::exists(wtag));
    }
    // A full reader count of dead holders starts again; one of live
    // holders is never wrapped.
    ejt::write_file(rtag, std::string(1, '\xff'));
    EXPECT_EQ(dlk_lock('R'), 0);
    EXPECT_EQ(tagcount(rtag), 1);
    EXPECT_EQ(dlk_unlock('R'), 0);
    int live = plant_live_tag(rtag, std::string(1, '\xff'));
    plat_vfs_cur.nanosleep = count_pause;
    EXPECT_EQ(dlk_lock('R'), -2);
    plat_vfs_cur = plat_vfs_default;
    EXPECT_EQ(tagcount(rtag), 255);
    plat_close(live);
    fs::remove(rtag);
}

// Tags are the engine's own files: 0644 less the umask, so that under
// umask 000 nobody else may write them; in a folder set up to be shared
// (group-writable, set-group bit) they take the folder's group bits.
TEST_F(DictLocks, TagsAreNeverWiderThanTheirOwnersUnlessTheFolderIsShared)
{
    struct modecase {
        mode_t umask, dirmode;  // dirmode 0: the folder as made (0700)
        mode_t want;
    } const cases[] = {
        {000, 0, 0644}, {077, 0, 0600}, {000, 0770, 0644},
        {000, 02775, 0664}, {022, 02770, 0664}, {027, 02770, 0660},
    };
    regist(1);
    std::string ctl = dir / "custom.ctl";
    ejt::write_file(ctl, "");
    auto mode_of = [](const std::string &p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 ? static_cast<mode_t>(st.st_mode & 07777) : static_cast<mode_t>(-1);
    };
    for (const modecase &k : cases) {
        SCOPED_TRACE(std::to_string(k.umask) + " " + std::to_string(k.dirmode));
        ASSERT_EQ(::chmod(dir.str().c_str(), k.dirmode ? k.dirmode : 0700), 0);
        mode_t old = ::umask(k.umask);
        ASSERT_EQ(dlk_lock('R'), 0);
        EXPECT_EQ(mode_of(dir / "R.tag-ejuser"), k.want);
        EXPECT_EQ(dlk_unlock('R'), 0);
        ASSERT_EQ(dlk_lock('W'), 0);
        EXPECT_EQ(mode_of(dir / "W.tag-ejuser"), k.want);
        EXPECT_EQ(dlk_unlock('W'), 0);
        rwlkent *h = nullptr;
        ASSERT_EQ(dlk_lock1(0, ctl.c_str(), 0, &h), 0);
        EXPECT_EQ(mode_of(dir / "C.tag-custom"), k.want);
        EXPECT_EQ(dlk_unlock1(0, ctl.c_str(), 0, &h), 0);
        ::umask(old);
    }
    ::chmod(dir.str().c_str(), 0700);
}

// The tag watched by the calls that finish a new tag, and the first mode
// other than `tagwant` it was seen with at its path (0: none).
std::string tagwatched;
mode_t tagwant = 0, tagseen = 0;
void tag_look()
{
    struct stat st;
    if (tagseen == 0 && ::lstat(tagwatched.c_str(), &st) == 0 && (st.st_mode & 07777) != tagwant)
        tagseen = st.st_mode & 07777;
}
int look_fchmod(int fd, mode_t m)
{
    tag_look();
    return plat_vfs_default.fchmod(fd, m);
}
ssize_t look_pwrite(int fd, const void *b, size_t n, off_t off)
{
    tag_look();
    return plat_vfs_default.pwrite(fd, b, n, off);
}
int look_fcntl(int fd, int cmd, void *arg)
{
    tag_look();
    return plat_vfs_default.fcntl(fd, cmd, arg);
}

// In a shared folder a new tag has the folder's group bits, its count and
// its live byte held from the moment it has its name: made with the
// maker's umask and mended after, it would refuse for a moment the other
// members of the group who open it.
TEST_F(DictLocks, NewTagHasItsGroupBitsBeforeItsName)
{
    regist(1);
    std::string ctl = dir / "custom.ctl";
    ejt::write_file(ctl, "");
    ASSERT_EQ(::chmod(dir.str().c_str(), 02770), 0);
    mode_t old = ::umask(077);
    struct {
        const char *tag;
        int kind;  // 'R', 'W', or 0 for the control file's counting tag
    } const cases[] = {{"R.tag-ejuser", 'R'}, {"W.tag-ejuser", 'W'}, {"C.tag-custom", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        tagwatched = dir / c.tag;
        tagwant = 0660;
        tagseen = 0;
        plat_vfs_cur.fchmod = look_fchmod;
        plat_vfs_cur.pwrite = look_pwrite;
        plat_vfs_cur.fcntl = look_fcntl;
        rwlkent *h = nullptr;
        ASSERT_EQ(c.kind ? dlk_lock(c.kind) : dlk_lock1(0, ctl.c_str(), 0, &h), 0);
        tag_look();
        plat_vfs_cur = plat_vfs_default;
        EXPECT_EQ(tagseen, 0u) << "seen with mode " << std::oct << tagseen;
        EXPECT_EQ(c.kind ? dlk_unlock(c.kind) : dlk_unlock1(0, ctl.c_str(), 0, &h), 0);
    }
    ::umask(old);
    ::chmod(dir.str().c_str(), 0700);
}

// The temporaries of tags whose makers died before giving them their
// names are removed when the dictionaries are registered; one of a maker
// still alive stays.
TEST_F(DictLocks, RegistrationRemovesTagTemporariesOfMakersThatAreGone)
{
    pid_t gone = ejt::spawn([] { return 0; });
    ASSERT_EQ(ejt::reap(gone), 0);
    const std::string dead = dir / ("R.tag-ejuser.tmp" + std::to_string(gone) + ".3");
    const std::string alive = dir / ("W.tag-ejuser.tmp" + std::to_string(getppid()) + ".0");
    const std::string other = dir / ("ejuser.eud.tmpx" + std::to_string(gone) + ".0");
    for (const std::string &f : {dead, alive, other})
        ejt::write_file(f, "");
    regist(1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(other));
}

// Tag files the system refuses to make (a folder where nothing can be
// created): a system error, 102, with the tag and the reason in the
// failure log, not 104 "Dictionary is locked"; a tag another process
// really holds stays 104.
int refuse_tags(const char *path, int flags, mode_t mode)
{
    if ((flags & O_CREAT) && std::strstr(path, ".tag-")) {
        errno = EACCES;
        return -1;
    }
    return plat_vfs_default.open(path, flags, mode);
}

TEST_F(DictLocks, TagThatCannotBeMadeIsASystemError)
{
    rclrkey();
    std::string log = dir / "init.log";
    setenv("INIT_LOG_FILE", log.c_str(), 1);
    regist(1);
    struct {
        int kind;
        const char *tag;
    } const cases[] = {{'R', "R.tag-ejuser"}, {'W', "W.tag-ejuser"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        std::filesystem::remove(log);
        derr_clear();
        plat_vfs_cur.open = refuse_tags;
        EXPECT_EQ(dlk_lock(c.kind), -2);
        plat_vfs_cur = plat_vfs_default;
        EXPECT_EQ(derr_get(), 102);
        EXPECT_EQ(ejt::read_file(log), (dir / c.tag) + "\tpermission denied\n");
        EXPECT_EQ(dlk_tagstate(), 0);
    }
    // The control file's counting tag too.
    std::string ctl = dir / "custom.ctl";
    ejt::write_file(ctl, "");
    std::filesystem::remove(log);
    derr_clear();
    rwlkent *h = nullptr;
    plat_vfs_cur.open = refuse_tags;
    EXPECT_NE(dlk_lock1(0, ctl.c_str(), 0, &h), 0);
    plat_vfs_cur = plat_vfs_default;
    EXPECT_EQ(derr_get(), 102);
    EXPECT_EQ(ejt::read_file(log), (dir / "C.tag-custom") + "\tpermission denied\n");
    // Held by a live process: busy, 104, nothing logged.
    std::filesystem::remove(log);
    derr_clear();
    int writer = plant_live_tag(dir / "W.tag-ejuser");
    EXPECT_EQ(dlk_lock('R'), -2);
    EXPECT_EQ(derr_get(), 104);
    EXPECT_FALSE(std::filesystem::exists(log));
    plat_close(writer);
    std::filesystem::remove(dir / "W.tag-ejuser");
    unsetenv("INIT_LOG_FILE");
}

// Something other than a file in a tag's place (a FIFO, a link, a folder)
// is a system error naming the tag and what it is, at once (a FIFO is not
// waited on), never a lock held by another process; it is left in place.
// Of the user dictionary's tag pair, a reader looks at the writer tag and
// takes the reader tag, a writer looks at both.
TEST_F(DictLocks, ATagThatIsNoFileIsNamed)
{
    rclrkey();
    std::string log = dir / "init.log";
    setenv("INIT_LOG_FILE", log.c_str(), 1);
    std::string ctl = dir / "custom.ctl";
    ejt::write_file(ctl, "");
    ejt::write_file(dir / "plain", "x");
    regist(1);
    struct {
        const char *name;
        const char *tag;
        int what;  // 'f' FIFO, 'l' link to nowhere, 'p' link to a file, 'd' folder
        std::string why;
    } const cases[] = {
        {"FIFO at the control file's tag", "C.tag-custom", 'f', "not a regular file"},
        {"link at the control file's tag", "C.tag-custom", 'l', "is a dangling link to " + dir / "nowhere"},
        {"link to a file at the control file's tag", "C.tag-custom", 'p', "is a link to " + dir / "plain"},
        {"folder at the control file's tag", "C.tag-custom", 'd', "is a directory"},
        {"FIFO at the reader tag", "R.tag-ejuser", 'f', "not a regular file"},
        {"link at the reader tag", "R.tag-ejuser", 'l', "is a dangling link to " + dir / "nowhere"},
        {"folder at the reader tag", "R.tag-ejuser", 'd', "is a directory"},
        {"FIFO at the writer tag", "W.tag-ejuser", 'f', "not a regular file"},
        {"link at the writer tag", "W.tag-ejuser", 'l', "is a dangling link to " + dir / "nowhere"},
        {"link to a file at the writer tag", "W.tag-ejuser", 'p', "is a link to " + dir / "plain"},
        {"folder at the writer tag", "W.tag-ejuser", 'd', "is a directory"},
    };
    for (const auto &c : cases) {
        for (int flag : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (flag ? ", exclusive" : ", shared"));
            std::string tag = dir / c.tag;
            fs::remove_all(tag);
            if (c.what == 'f')
                ASSERT_EQ(::mkfifo(tag.c_str(), 0644), 0);
            else if (c.what == 'd')
                fs::create_directory(tag);
            else
                fs::create_symlink(c.what == 'l' ? (dir / "nowhere") : (dir / "plain"), tag);
            fs::remove(log);
            derr_clear();
            rwlkent *h = nullptr;
            if (c.tag[0] == 'C')
                EXPECT_NE(dlk_lock1(0, ctl.c_str(), flag, &h), 0);
            else
                EXPECT_EQ(dlk_lock(flag ? 'W' : 'R'), -2);
            EXPECT_EQ(derr_get(), 102);
            EXPECT_EQ(ejt::read_file(log), tag + "\t" + c.why + "\n");
            EXPECT_TRUE(fs::exists(fs::symlink_status(tag))) << "left in place";
            fs::remove_all(tag);
        }
    }
    unsetenv("INIT_LOG_FILE");
}

// The test of the other tag and the making of one's own are one step
// under the short hold: a process stopped between the two (by a hook in
// the seam, so the order is forced) keeps every other process out, a
// writer and a reader never both get in.
ejt::gate *stop_at = nullptr, *stop_go = nullptr;
const char *stop_tag = nullptr;
bool stop_fired = false;
int stop_before_tag(const char *path, int flags, mode_t mode)
{
    // The tag itself, or the temporary it is made whole in.
    const char *at = std::strstr(path, stop_tag);
    if (!stop_fired && (flags & O_CREAT) && at && at > path && at[-1] == '/' &&
        (at[std::strlen(stop_tag)] == '\0' || std::strncmp(at + std::strlen(stop_tag), ".tmp", 4) == 0)) {
        stop_fired = true;
        stop_at->raise();
        stop_go->wait();
    }
    return plat_vfs_default.open(path, flags, mode);
}

TEST_F(DictLocks, TagTestAndMakeAreOneStep)
{
    regist(1);
    struct {
        int first;         // the process stopped before making its tag
        const char *tag;
        int second;        // the one that tries meanwhile
    } const cases[] = {{'R', "R.tag-ejuser", 'W'}, {'W', "W.tag-ejuser", 'R'}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        ejt::gate at, go, held, done;
        pid_t p = ejt::spawn([&] {
            child_regist(1);
            stop_at = &at;
            stop_go = &go;
            stop_tag = c.tag;
            plat_vfs_cur.open = stop_before_tag;
            int rc = dlk_lock(c.first);
            plat_vfs_cur = plat_vfs_default;
            if (rc != 0)
                return 1;
            held.raise();
            done.wait();
            return dlk_unlock(c.first) == 0 ? 0 : 2;
        });
        ASSERT_TRUE(at.wait());
        derr_clear();
        EXPECT_EQ(dlk_lock(c.second), -2);
        EXPECT_EQ(derr_get(), 104);
        go.raise();
        ASSERT_TRUE(held.wait());
        EXPECT_EQ(dlk_lock(c.second), -2);
        done.raise();
        EXPECT_EQ(ejt::reap(p), 0);
        derr_clear();
        EXPECT_EQ(dlk_lock(c.second), 0);
        EXPECT_EQ(dlk_unlock(c.second), 0);
    }
}

} // namespace
