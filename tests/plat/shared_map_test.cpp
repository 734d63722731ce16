// Shared read/write views, their flush, block reservation, free space and
// folder sync of the platform seam, with their injected failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"
#include "support/testenv.h"

namespace {

// Forks a second process that maps the same file, and checks that bytes stored through one view
// show up in the other view and in reads of the descriptor. The remaining tests run the disk calls
// on scratch files, first as they are and then with an injected error. A file is grown with
// plat_fallocate before it is mapped, since a view needs file bytes behind it.
constexpr size_t VIEW = 1 << 20;

TEST(SharedMap, ViewIsSharedWithAnotherProcessAndReachesTheFile)
{
    ejt::tmpdir d;
    std::string path = d / "view.bin";
    int fd = plat_open(path.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    // The new file is empty, and touching a mapped page past the end of a file raises SIGBUS. The
    // reservation therefore has to move the file size too, which the fstat below confirms.
    ASSERT_EQ(plat_fallocate(fd, 0, VIEW), 0);
    struct stat st;
    ASSERT_EQ(plat_fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(VIEW));
    auto *v = static_cast<char *>(plat_mmap_shared(fd, VIEW));
    ASSERT_NE(v, nullptr);
    ejt::gate written;
    pid_t c = ejt::spawn([&] {
        int f = plat_open(path.c_str(), O_RDWR, 0);
        auto *w = static_cast<char *>(plat_mmap_shared(f, VIEW));
        if (!w)
            return 1;
        // Six bytes take in the terminating NUL and end exactly at the view's last byte, offsets
        // 1048570 to 1048575.
        std::memcpy(w + VIEW - 6, "child", 6);
        written.raise();
        return plat_msync(w, VIEW) == 0 ? 0 : 2;
    });
    ASSERT_TRUE(written.wait());
    EXPECT_EQ(ejt::reap(c), 0);
    EXPECT_STREQ(v + VIEW - 6, "child");
    std::memcpy(v, "parent", 7);
    ASSERT_EQ(plat_msync(v, 4096), 0);
    char buf[7] = {};
    // Reads through the descriptor, not the view, so the flushed bytes must be visible as file
    // content.
    ASSERT_TRUE(plat_pread_all(fd, buf, 7, 0));
    EXPECT_STREQ(buf, "parent");
    plat_munmap(v, VIEW);
    plat_close(fd);
}

TEST(SharedMap, FreeSpaceAndFolderSync)
{
    ejt::tmpdir d;
    int fd = plat_open((d / "f").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    uint64_t free = 0;
    EXPECT_EQ(plat_freespace(fd, &free), 0);
    EXPECT_GT(free, 0u);
    EXPECT_EQ(plat_fsync_dir(d.str().c_str()), 0);
    EXPECT_EQ(plat_fsync_dir((d / "missing").c_str()), -1);
    plat_close(fd);
}

TEST(SharedMap, EveryNewKindCanBeMadeToFail)
{
    ejt::tmpdir d;
    int fd = plat_open((d / "f").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(plat_fallocate(fd, 0, 8192), 0);
    void *v = plat_mmap_shared(fd, 8192);
    ASSERT_NE(v, nullptr);
    uint64_t free;
    struct {
        plat_call kind;
        std::function<bool()> fails;
    } cases[] = {
        {PLAT_MMAP_SHARED, [&] { return plat_mmap_shared(fd, 4096) == nullptr; }},
        {PLAT_MSYNC, [&] { return plat_msync(v, 4096) == -1; }},
        {PLAT_FALLOCATE, [&] { return plat_fallocate(fd, 0, 4096) == -1; }},
        {PLAT_FREESPACE, [&] { return plat_freespace(fd, &free) == -1; }},
        {PLAT_FSYNCDIR, [&] { return plat_fsync_dir(d.str().c_str()) == -1; }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Armed for one call only: the first run of the lambda fails with ENOSPC, the second gets
        // through and must succeed.
        plat_inject_fail(c.kind, 1, ENOSPC);
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_FALSE(c.fails());
    }
    plat_inject_reset();
    plat_munmap(v, 8192);
    plat_close(fd);
}

} // namespace
