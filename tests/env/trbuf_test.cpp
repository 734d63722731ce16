// trbuf offsets and growth, and read-only file mappings.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cfg_fixture.h"
#include "env/fmap.h"
#include "env/trbuf.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"

using namespace cfgt;

namespace {

// Checks a byte buffer that is addressed by offsets, then file mappings held in a caller's record.
// The buffer calls take no handle, so the tests share one buffer, and the fixture frees it before
// and after each of its tests. A test starts with trbuf_init, appends items and uses the returned
// offsets to read or rewind. The mapping tests use plain TEST and pass their own record to
// fmap_open and fmap_close.
class Trbuf : public ::testing::Test {
protected:
    void SetUp() override { trbuf_free(); }
    void TearDown() override
    {
        plat_inject_reset();
        trbuf_free();
    }
};

TEST_F(Trbuf, InitReservesOffsetZeroAndTheFirstBuffer)
{
    // SetUp's free matters here: init keeps memory it finds, so a buffer grown by another test
    // would not show 30000.
    ASSERT_EQ(trbuf_init(), 0);
    EXPECT_EQ(trbuf_getlen(), 2u);
    EXPECT_EQ(trbuf_capacity(), 30000u);
    EXPECT_EQ(trbuf_data()[0], 0);
    EXPECT_EQ(trbuf_data()[1], 0);
    // The first two bytes hold the item's length, high byte first, and count themselves: 2 + 3
    // letters = 5.
    const uint8_t item[5] = {0, 5, 'a', 'b', 'c'};
    EXPECT_EQ(trbuf_append(item, 5), 2);
    EXPECT_EQ(trbuf_getlen(), 7u);
    // Zero and negative lengths store nothing and return the current end, 7.
    EXPECT_EQ(trbuf_append(item, 0), 7);
    EXPECT_EQ(trbuf_append(item, -3), 7);
    EXPECT_EQ(trbuf_getlen(), 7u);
    EXPECT_EQ(trbuf_append(item, 5), 7);
}

TEST_F(Trbuf, GrowthAddsTheSlackToTheNeed)
{
    ASSERT_EQ(trbuf_init(), 0);
    // With the two reserved bytes this fills the buffer exactly: 2 + 29998 = 30000, so no growth
    // yet.
    std::vector<uint8_t> big(30000 - 2, 0x41);
    ASSERT_EQ(trbuf_append(big.data(), static_cast<int>(big.size())), 2);
    EXPECT_EQ(trbuf_capacity(), 30000u);
    const uint8_t one = 0x42;
    EXPECT_EQ(trbuf_append(&one, 1), 30000);
    // Need 30000 + 1, plus 10000 of slack.
    EXPECT_EQ(trbuf_capacity(), 40001u);
    EXPECT_EQ(trbuf_data()[29999], 0x41);
    EXPECT_EQ(trbuf_data()[30000], 0x42);
    // A new sentence keeps the memory.
    ASSERT_EQ(trbuf_init(), 0);
    EXPECT_EQ(trbuf_getlen(), 2u);
    EXPECT_EQ(trbuf_capacity(), 40001u);
}

TEST_F(Trbuf, RewindToAMark)
{
    ASSERT_EQ(trbuf_init(), 0);
    const uint8_t a[4] = {0, 4, 1, 2};
    trbuf_append(a, 4);
    uint32_t mark = trbuf_getlen();
    trbuf_append(a, 4);
    trbuf_append(a, 4);
    EXPECT_EQ(trbuf_setlen(mark), 0);
    // The mark is 6; the two items after it are dropped and their space is reused.
    EXPECT_EQ(trbuf_append(a, 4), static_cast<int>(mark));
    // Beyond the allocated bytes a later append would write outside the buffer.
    EXPECT_EQ(trbuf_setlen(trbuf_capacity() + 1), 1);
    EXPECT_EQ(trbuf_getlen(), mark + 4);
}

TEST_F(Trbuf, OutOfMemoryKeepsTheContents)
{
    ASSERT_EQ(trbuf_init(), 0);
    const uint8_t a[4] = {0, 4, 7, 8};
    ASSERT_EQ(trbuf_append(a, 4), 2);
    std::vector<uint8_t> big(40000, 1);
    // 6 + 40000 exceeds 30000, so the append has to allocate.
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(trbuf_append(big.data(), static_cast<int>(big.size())), -1);
    EXPECT_EQ(trbuf_getlen(), 6u);
    EXPECT_EQ(trbuf_capacity(), 30000u);
    EXPECT_EQ(std::memcmp(trbuf_data() + 2, a, 4), 0);
    // Without this free, init would reuse the buffer and never reach the failing allocation.
    trbuf_free();
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(trbuf_init(), 1);
}

TEST_F(Trbuf, ItemsAreBoundedByTheUsedBytes)
{
    ASSERT_EQ(trbuf_init(), 0);
    const uint8_t good[4] = {0, 4, 9, 9};
    const uint8_t bad[3] = {0, 9, 1};   // claims 9 bytes, 3 stored
    int g = trbuf_append(good, 4);
    int b = trbuf_append(bad, 3);
    uint32_t len = 0;
    EXPECT_NE(trbuf_item(g, &len), nullptr);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(trbuf_item(b, &len), nullptr);
    EXPECT_EQ(trbuf_item(0, &len), nullptr);
    EXPECT_EQ(trbuf_item(-1, &len), nullptr);
    // The used length is 2 + 4 + 3 = 9, one past the last stored byte.
    EXPECT_EQ(trbuf_item(static_cast<int32_t>(trbuf_getlen()), &len), nullptr);
}

TEST(Fmap, MapsAWholeFileReadOnly)
{
    tempdir tmp;
    write_file(tmp / "f", "hello");
    fmaprec r = {};
    const void *v = fmap_open(&r, (tmp / "f").c_str());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(fmap_size(&r), 5u);
    EXPECT_EQ(std::memcmp(v, "hello", 5), 0);
    fmap_close(&r);
    EXPECT_EQ(r.view, nullptr);
    EXPECT_EQ(r.size, 0u);
    // Closing an already zeroed record must be harmless.
    fmap_close(&r);
}

TEST(Fmap, RefusedFilesLeaveTheRecordZero)
{
    tempdir tmp;
    write_file(tmp / "empty", "");
    write_file(tmp / "f", "x");
    std::filesystem::create_directories(tmp / "dir");
    for (std::string p : {tmp / "missing", tmp / "empty", tmp / "dir"}) {
        fmaprec r = {};
        EXPECT_EQ(fmap_open(&r, p.c_str()), nullptr) << p;
        EXPECT_EQ(r.view, nullptr);
        EXPECT_EQ(r.size, 0u);
    }
    fmaprec r = {};
    plat_inject_fail(PLAT_MMAP, 1, ENOMEM);
    EXPECT_EQ(fmap_open(&r, (tmp / "f").c_str()), nullptr);
    EXPECT_EQ(r.view, nullptr);
    // No fixture clears the injection here.
    plat_inject_reset();
}

} // namespace
