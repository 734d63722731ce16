// Read-only opens of the whole-file services take regular files only: a
// FIFO nobody writes to, a device or a directory is refused at once, and a
// regular file comes back with a blocking descriptor.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/plat.h"
#include "plat/plat_file.h"

namespace {

struct folder {
    std::string path;
    folder()
    {
        char t[] = "/tmp/ejplatXXXXXX";
        const char *d = mkdtemp(t);
        path = d ? d : "";
    }
    ~folder() { std::filesystem::remove_all(path); }
};

TEST(PlatFile, ReadOnlyOpensRefuseWhatIsNotARegularFile)
{
    folder dir;
    std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string path;
        int err;
    } cases[] = {{fifo, EINVAL}, {"/dev/null", EINVAL}, {dir.path, EISDIR}};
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
    folder dir;
    std::string f = dir.path + "/f";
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

} // namespace
