// Views of file ranges (plat_view): the bytes of any range, whatever its
// offset within a page, one mapping made and given back per view (also
// when a view is moved or mapped again), and a failed mapping leaves the
// view empty.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <utility>

#include "plat/plat_file.h"
#include "plat/plat_testing.h"
#include "support/scratch.h"

namespace {

// Maps ranges of files with known content through plat_view and compares bytes, addresses and the
// number of mappings made and released. A counting object routes the seam's mmap and munmap
// through hooks that bump these two counters and then call the defaults. It zeroes the counters
// when built, so it has to exist before the first map of a test, and a view's release shows only
// once that view has been reset, remapped, assigned over or destroyed.
int maps = 0, unmaps = 0;

// Counts the mappings made and given back through the seam.
struct counting {
    counting()
    {
        maps = unmaps = 0;
        // The hook captures nothing, so its count lives outside the object.
        plat_vfs_cur.mmap = [](void *a, size_t n, int prot, int flags, int fd, off_t off) {
            ++maps;
            return plat_vfs_default.mmap(a, n, prot, flags, fd, off);
        };
        plat_vfs_cur.munmap = [](void *a, size_t n) {
            ++unmaps;
            return plat_vfs_default.munmap(a, n);
        };
    }
    // Runs also when an ASSERT leaves the test early, so neither the hooks nor an armed failure
    // reach the next test.
    ~counting()
    {
        plat_vfs_cur.mmap = plat_vfs_default.mmap;
        plat_vfs_cur.munmap = plat_vfs_default.munmap;
        plat_inject_reset();
    }
};

struct rangecase {
    const char *name;
    int64_t off;
    size_t len;
};

TEST(PlatView, GivesTheBytesOfAnyRange)
{
    ejt::tmpdir dir;
    std::string f = dir.str() + "/f", text;
    // The extra i / 4096 shifts the pattern in each 4096-byte block: byte 0 is 'a', byte 4096 is
    // 'a' + 2 + 1 = 'd'. A view off by one such block differs in every byte.
    for (int i = 0; i < 20000; ++i)
        text += static_cast<char>('a' + i % 23 + i / 4096);
    ASSERT_EQ(plat_write_file_atomic(f.c_str(), text.data(), text.size()), 0);
    int fd = plat_open_regular(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    size_t page = plat_pagesize();
    // mmap accepts only page-aligned offsets, so a range starting elsewhere needs its data pointer
    // moved into the mapping. With 4096-byte pages, the case across a page end starts at 4093 and
    // takes 3 bytes from one page and 7 from the next.
    const rangecase cases[] = {
        {"whole file", 0, text.size()},
        {"one byte", 1, 1},
        {"inside the first page", 256, 512},
        {"across a page end", static_cast<int64_t>(page) - 3, 10},
        {"from a page start", static_cast<int64_t>(page), 300},
        {"to the end of the file", 12345, text.size() - 12345},
        {"last byte", static_cast<int64_t>(text.size()) - 1, 1},
    };
    counting c;
    for (const rangecase &r : cases) {
        SCOPED_TRACE(r.name);
        // Declared inside the loop, so its destructor releases the mapping on each pass; the seven
        // cases give seven of both counts.
        plat_view v;
        ASSERT_TRUE(v.map(fd, r.off, r.len));
        ASSERT_NE(v.data(), nullptr);
        EXPECT_EQ(v.size(), r.len);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(v.data()), v.size()),
                  text.substr(static_cast<size_t>(r.off), r.len));
    }
    EXPECT_EQ(maps, 7);
    EXPECT_EQ(unmaps, 7);
    plat_close(fd);
}

TEST(PlatView, OneMappingPerViewGivenBackOnce)
{
    ejt::tmpdir dir;
    std::string f = dir.str() + "/f", text(9000, 'q');
    ASSERT_EQ(plat_write_file_atomic(f.c_str(), text.data(), text.size()), 0);
    int fd = plat_open_regular(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    counting c;
    {
        plat_view a;
        ASSERT_TRUE(a.map(fd, 100, 50));
        const uint8_t *p = a.data();
        // The move hands over the mapping itself: b has the same address, a is empty, and nothing
        // is unmapped yet.
        plat_view b(std::move(a));
        EXPECT_EQ(a.data(), nullptr);
        EXPECT_EQ(a.size(), 0u);
        EXPECT_EQ(b.data(), p);
        plat_view d;
        ASSERT_TRUE(d.map(fd, 0, 10));
        d = std::move(b);  // d's own mapping goes
        EXPECT_EQ(unmaps, 1);
        EXPECT_EQ(d.data(), p);
        ASSERT_TRUE(d.map(fd, 5000, 10));  // mapped again: the earlier one goes
        EXPECT_EQ(unmaps, 2);
        EXPECT_EQ(d.data()[0], 'q');
        d.reset();
        EXPECT_EQ(d.data(), nullptr);
        EXPECT_EQ(unmaps, 3);
        d.reset();
        EXPECT_EQ(unmaps, 3);
    }
    // All three views are empty when the block ends, so their destructors must add nothing; a
    // moved-from view releasing again would make unmaps 4.
    EXPECT_EQ(maps, 3);
    EXPECT_EQ(unmaps, 3);
    plat_close(fd);
}

TEST(PlatView, FailureLeavesTheViewEmpty)
{
    ejt::tmpdir dir;
    std::string f = dir.str() + "/f", text(100, 'z');
    ASSERT_EQ(plat_write_file_atomic(f.c_str(), text.data(), text.size()), 0);
    int fd = plat_open_regular(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    counting c;
    plat_view v;
    ASSERT_TRUE(v.map(fd, 0, 100));
    // Armed after the first map, so the second one fails. The counter stays at 1 because the
    // injected failure returns before the counting hook is reached.
    plat_inject_fail(PLAT_MMAP, 1, ENOMEM);
    errno = 0;
    EXPECT_FALSE(v.map(fd, 0, 50));
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(unmaps, 1) << "the earlier mapping was given back";
    errno = 0;
    // An empty range and a negative offset are refused without a mapping being made, as maps still
    // being 1 shows.
    EXPECT_FALSE(v.map(fd, 0, 0));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(v.map(fd, -1, 10));
    EXPECT_EQ(maps, 1);
    plat_close(fd);
}

} // namespace
