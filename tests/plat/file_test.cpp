// Read-only opens of the whole-file services take regular files only: a
// FIFO nobody writes to, a device or a directory is refused at once, and a
// regular file comes back with a blocking descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "plat/plat_file.h"
#include "plat/plat_dir.h"

namespace {

TEST(PlatFile, ReadOnlyOpensRefuseWhatIsNotARegularFile)
{
    ejt::tmpdir dir;
    std::string fifo = dir.str() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string path;
        int err;
    } cases[] = {{fifo, EINVAL}, {"/dev/null", EINVAL}, {dir.str(), EISDIR}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(plat_open_regular(c.path.c_str(), O_RDONLY), -1);
        EXPECT_EQ(errno, c.err);
        errno = 0;
        EXPECT_EQ(plat_fopen(c.path.c_str(), "r"), nullptr);
        EXPECT_EQ(errno, c.err);
        size_t size = 7;
        EXPECT_EQ(plat_map_file(c.path.c_str(), 1 << 20, &size), nullptr);
        EXPECT_EQ(size, 0u);
        std::string out = "old";
        errno = 0;
        EXPECT_FALSE(plat_read_file(c.path.c_str(), &out, 1 << 20));
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(out, "");
    }
    // Read-write on the FIFO (which would not wait either) is refused too.
    EXPECT_EQ(plat_open_regular(fifo.c_str(), O_RDWR), -1);
}

TEST(PlatFile, RegularFileOpensBlockingAndReadsToItsEnd)
{
    ejt::tmpdir dir;
    std::string f = dir.str() + "/f";
    std::string text(20000, 'x');
    ASSERT_EQ(plat_write_file_atomic(f.c_str(), text.data(), text.size()), 0);
    struct stat st;
    int fd = plat_open_regular(f.c_str(), O_RDONLY, &st);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(st.st_size, 20000);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    std::string out;
    EXPECT_TRUE(plat_read_file(f.c_str(), &out, 20000));
    EXPECT_EQ(out, text);
    errno = 0;
    EXPECT_FALSE(plat_read_file(f.c_str(), &out, 19999));
    EXPECT_EQ(errno, EFBIG);
    FILE *fp = plat_fopen(f.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(std::fgetc(fp), 'x');
    plat_fclose(fp);
    // A failing status call is reported and leaves no descriptor open.
    plat_inject_fail(PLAT_FCNTL, 1, EIO);
    errno = 0;
    EXPECT_EQ(plat_open_regular(f.c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, EIO);
    plat_inject_reset();
}

// The calls the fsync recorder saw, in order: "file" or "folder".
std::vector<std::string> synced;
int record_fsync(int fd)
{
    synced.push_back("file");
    return ::fsync(fd);
}
int record_fsyncdir(const char *dir)
{
    synced.push_back("folder");
    return plat_vfs_default.fsyncdir(dir);
}

// Names in a folder, sorted.
std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> v;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

TEST(PlatFile, AtomicWriteKeepsModeSyncsFileThenFolder)
{
    ejt::tmpdir dir;
    std::string f = dir / "ctl";
    ejt::write_file(f, "old");
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    synced.clear();
    plat_vfs_cur.fsync = record_fsync;
    plat_vfs_cur.fsyncdir = record_fsyncdir;
    int rc = plat_write_file_atomic(f.c_str(), "new", 3);
    plat_vfs_cur = plat_vfs_default;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ejt::read_file(f), "new");
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(synced, (std::vector<std::string>{"file", "folder"}));
    EXPECT_EQ(listing(dir.str()), std::vector<std::string>{"ctl"});
}

TEST(PlatFile, AtomicWriteThroughALinkReplacesItsTarget)
{
    ejt::tmpdir dir;
    ejt::write_file(dir / "elsewhere/real.ctl", "old");
    ASSERT_EQ(::mkdir((dir / "dic").c_str(), 0777), 0);
    // A chain of two links, the second one relative.
    ASSERT_EQ(::symlink((dir / "elsewhere/real.ctl").c_str(), (dir / "elsewhere/hop").c_str()), 0);
    ASSERT_EQ(::symlink("../elsewhere/hop", (dir / "dic/custom.ctl").c_str()), 0);
    ASSERT_EQ(plat_write_file_atomic((dir / "dic/custom.ctl").c_str(), "new", 3), 0);
    struct stat st;
    ASSERT_EQ(::lstat((dir / "dic/custom.ctl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((dir / "elsewhere/hop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ejt::read_file(dir / "elsewhere/real.ctl"), "new");
    EXPECT_EQ(listing(dir / "dic"), std::vector<std::string>{"custom.ctl"});
    EXPECT_EQ(listing(dir / "elsewhere"), (std::vector<std::string>{"hop", "real.ctl"}));
    // A dangling link is written through too: its target is created.
    ASSERT_EQ(::symlink("new.ctl", (dir / "dic/dangling").c_str()), 0);
    ASSERT_EQ(plat_write_file_atomic((dir / "dic/dangling").c_str(), "x", 1), 0);
    EXPECT_EQ(ejt::read_file(dir / "dic/new.ctl"), "x");
    // A loop of links is refused and writes nothing.
    ASSERT_EQ(::symlink("loop2", (dir / "dic/loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (dir / "dic/loop2").c_str()), 0);
    errno = 0;
    EXPECT_EQ(plat_write_file_atomic((dir / "dic/loop1").c_str(), "x", 1), -1);
    EXPECT_EQ(errno, ELOOP);
}

// Told not to follow, the write refuses a link (dangling or not) or any
// file but a regular one at the path, and changes or creates nothing.
TEST(PlatFile, AtomicWriteNotFollowingRefusesWhatIsNotARegularFile)
{
    ejt::tmpdir dir;
    ejt::write_file(dir / "victim", "old");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "made").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    const struct {
        const char *name;
        int err;
    } cases[] = {{"link", ELOOP}, {"dangling", ELOOP}, {"fifo", EINVAL}, {"folder", EINVAL}};
    auto before = listing(dir.str());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(plat_write_file_atomic((dir / c.name).c_str(), "new", 3, PLAT_WF_NOFOLLOW), -1);
        EXPECT_EQ(errno, c.err);
    }
    EXPECT_EQ(ejt::read_file(dir / "victim"), "old");
    EXPECT_EQ(listing(dir.str()), before);
    // A regular file or none is written as always.
    ASSERT_EQ(plat_write_file_atomic((dir / "victim").c_str(), "new", 3, PLAT_WF_NOFOLLOW), 0);
    EXPECT_EQ(ejt::read_file(dir / "victim"), "new");
    ASSERT_EQ(plat_write_file_atomic((dir / "fresh").c_str(), "x", 1, PLAT_WF_NOFOLLOW), 0);
    EXPECT_EQ(ejt::read_file(dir / "fresh"), "x");
}

// A new file gets the mode asked for less the umask, and in a shared
// folder (set-group bit, group-writable) the folder's group bits.
TEST(PlatFile, AtomicWriteModeOfANewFile)
{
    const struct {
        mode_t dirmode, umask;
        unsigned opts;
        mode_t want;
    } cases[] = {
        {0700, 000, 0, 0644},
        {0700, 022, PLAT_WF_SHARED, 0644},
        {02770, 022, PLAT_WF_SHARED, 0664},
        {02750, 022, PLAT_WF_SHARED, 0644},  // not group-writable: not shared
        {02770, 022, 0, 0644},
        {02770, 077, PLAT_WF_SHARED, 0660},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.dirmode) + " " + std::to_string(c.umask) + " " + std::to_string(c.opts));
        ejt::tmpdir dir;
        ASSERT_EQ(::chmod(dir.str().c_str(), c.dirmode), 0);
        mode_t old = ::umask(c.umask);
        int rc = plat_write_file_atomic((dir / "f").c_str(), "x", 1, c.opts, 0644);
        ::umask(old);
        ASSERT_EQ(rc, 0);
        struct stat st;
        ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.want);
    }
}

// Whichever call of the write fails, the file holds its old or its new
// content; when the clean-up itself can work, no temporary is left.
TEST(PlatFile, AtomicWriteFailingAtEveryCallLeavesOldContent)
{
    ejt::tmpdir dir;
    std::string f = dir / "ctl";
    ejt::write_file(f, "old");
    plat_inject_reset();
    ASSERT_EQ(plat_write_file_atomic(f.c_str(), "new", 3), 0);
    uint64_t calls = plat_inject_calls();
    ASSERT_GT(calls, 4u);
    for (bool persist : {false, true})
        for (uint64_t n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::to_string(n) + (persist ? " on" : " once"));
            ejt::write_file(f, "old");
            for (const auto &name : listing(dir.str()))
                if (name != "ctl")
                    std::filesystem::remove(dir / name);
            plat_inject_reset();
            if (persist)
                plat_inject_from(PLAT_ANY, static_cast<int>(n), EIO);
            else
                plat_inject_fail(PLAT_ANY, static_cast<int>(n), EIO);
            errno = 0;
            int rc = plat_write_file_atomic(f.c_str(), "new", 3);
            plat_inject_reset();
            std::string now = ejt::read_file(f);
            if (n < calls) {
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(errno, EIO);
            } else {
                // The last call syncs the folder after the commit.
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(now, "new");
            }
            EXPECT_TRUE(now == "old" || now == "new") << now;
            if (!persist) {
                EXPECT_EQ(listing(dir.str()), std::vector<std::string>{"ctl"});
            }
        }
}

// More bytes than the file-size limit lets a file hold fail with EFBIG
// before a temporary is made (writing them would end the process with
// SIGXFSZ); up to the limit the write is made.
TEST(PlatFile, AtomicWritePastTheFileSizeLimitFailsBeforeItStarts)
{
    ejt::tmpdir dir;
    std::string f = dir / "ctl";
    ejt::write_file(f, "old");
    plat_vfs_cur.filelimit = [](uint64_t *b) {
        *b = 3;
        return 0;
    };
    errno = 0;
    int past = plat_write_file_atomic(f.c_str(), "newer", 5);
    int e = errno;
    int within = plat_write_file_atomic((dir / "other").c_str(), "new", 3);
    plat_vfs_cur = plat_vfs_default;
    EXPECT_EQ(past, -1);
    EXPECT_EQ(e, EFBIG);
    EXPECT_EQ(ejt::read_file(f), "old");
    EXPECT_EQ(within, 0);
    EXPECT_EQ(listing(dir.str()), (std::vector<std::string>{"ctl", "other"}));
}

TEST(PlatInject, OnceOrFromTheNthCallOn)
{
    ejt::tmpdir dir;
    std::string f = dir / "f";
    ejt::write_file(f, "abc");
    int fd = plat_open(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char c;
    struct {
        bool persist;
        std::vector<int> want;   // result of each of five reads of one byte
    } cases[] = {{false, {1, -1, 1, 1, 0}}, {true, {1, -1, -1, -1, -1}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.persist);
        plat_inject_reset();
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        if (k.persist)
            plat_inject_from(PLAT_READ, 2, EIO);
        else
            plat_inject_fail(PLAT_READ, 2, EIO);
        std::vector<int> got;
        for (int i = 0; i < 5; ++i)
            got.push_back(static_cast<int>(plat_read(fd, &c, 1)));
        EXPECT_EQ(got, k.want);
        EXPECT_EQ(plat_inject_calls(), 5u);
    }
    // One kind's injection does not touch another kind.
    plat_inject_reset();
    plat_inject_from(PLAT_WRITE, 1, EIO);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(plat_read(fd, &c, 1), 1);
    plat_inject_reset();
    EXPECT_EQ(plat_read(fd, &c, 1), 1);
    // A failing close still gives the descriptor back.
    plat_inject_fail(PLAT_CLOSE, 1, EIO);
    EXPECT_EQ(plat_close(fd), -1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    plat_inject_reset();
}

TEST(PlatStreams, ReadAndWriteErrorsAreNotTheEnd)
{
    ejt::tmpdir dir;
    std::string f = dir / "f";
    ejt::write_file(f, "ab");
    FILE *fp = plat_fopen(f.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(plat_getc(fp), 'a');
    plat_inject_fail(PLAT_GETC, 1, EIO);
    EXPECT_EQ(plat_getc(fp), EOF);
    EXPECT_TRUE(plat_ferror(fp));
    plat_inject_reset();
    plat_fclose(fp);
    fp = plat_fopen(f.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(plat_getc(fp), 'a');
    EXPECT_EQ(plat_getc(fp), 'b');
    EXPECT_EQ(plat_getc(fp), EOF);
    EXPECT_FALSE(plat_ferror(fp));
    plat_fclose(fp);
    fp = plat_fopen("/dev/full", "w");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(plat_fwrite("xyz", 3, fp), 3u);   // buffered
    EXPECT_NE(plat_fflush(fp), 0);
    EXPECT_TRUE(plat_ferror(fp));
    plat_fclose(fp);
}

// A link that a no-follow open refuses (ELOOP) is told as a link, with
// where it points and whether anything is there; any other failure keeps
// the system's text.  errno is left as it was.
TEST(PlatFile, ARefusedLinkIsToldWithWhereItPoints)
{
    ejt::tmpdir dir;
    ejt::write_file(dir / "plain", "x");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    const struct {
        const char *name;
        std::string target, why;
    } cases[] = {
        {"to-file", "plain", "is a link to plain"},
        {"to-folder", "sub", "is a link to sub"},
        {"to-nowhere", "gone", "is a dangling link to gone"},
        {"to-nowhere-from-the-root", dir / "gone", "is a dangling link to " + dir / "gone"},
        {"through-a-file", "plain/x", "is a dangling link to plain/x"},
        {"loop-a", "loop-b", "is a link to loop-b"},
        {"loop-b", "loop-a", "is a link to loop-a"},
    };
    for (const auto &c : cases)
        ASSERT_EQ(::symlink(c.target.c_str(), (dir / c.name).c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = dir / c.name;
        errno = 0;
        EXPECT_EQ(plat_open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644), -1);
        ASSERT_EQ(errno, ELOOP);
        errno = EBADF;
        EXPECT_EQ(plat_openwhy(p.c_str(), ELOOP), c.why);
        EXPECT_EQ(errno, EBADF);
    }
    // Not a link, or another failure: the system's own words.
    EXPECT_EQ(plat_openwhy((dir / "plain").c_str(), ELOOP), plat_errtext(ELOOP));
    EXPECT_EQ(plat_openwhy((dir / "to-file").c_str(), EACCES), "permission denied");
    EXPECT_EQ(plat_openwhy((dir / "missing").c_str(), ELOOP), plat_errtext(ELOOP));
}

TEST(PlatDir, ListingReportsAReadError)
{
    ejt::tmpdir dir;
    for (const char *n : {"a", "b", "c"})
        ejt::write_file(dir / n, n);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0777), 0);
    std::vector<std::string> names;
    ASSERT_TRUE(plat_listdir(dir.str().c_str(), &names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    plat_inject_fail(PLAT_READDIR, 2, EIO);
    EXPECT_FALSE(plat_listdir(dir.str().c_str(), &names));
    EXPECT_LE(names.size(), 1u);
    plat_inject_reset();
    plat_inject_fail(PLAT_OPENDIR, 1, EACCES);
    EXPECT_FALSE(plat_listdir(dir.str().c_str(), &names));
    plat_inject_reset();
}

} // namespace
