// The loaded text's character source, the growable buffers and the
// non-blank character count.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "api/dapi.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "plat/plat_testing.h"

namespace {

// Pulls characters until the source says nothing more comes (-1), at most n.
std::vector<int> pull(int n)
{
    std::vector<int> got;
    for (int i = 0; i < n; ++i) {
        int c = dapi_getc();
        got.push_back(c);
        if (c == -1)
            break;
    }
    return got;
}

TEST(Getc, EmptyLineEndsTheParagraph)
{
    ASSERT_EQ(dapi_settext("A.\n\nB."), 0);
    EXPECT_EQ(dapi_getfirst(), 1);
    EXPECT_EQ(pull(10), (std::vector<int>{'A', '.', 0, 0, -1}));
    EXPECT_EQ(dapi_getc(), -1);  // stays until the driver clears the flag
    EXPECT_FALSE(dapi_textended());
    dapi_clrpara();
    EXPECT_EQ(pull(10), (std::vector<int>{'B', '.', 0, -1}));
    EXPECT_TRUE(dapi_textended());
    EXPECT_EQ(dapi_getc(), -1);
}

TEST(Getc, EmptyText)
{
    ASSERT_EQ(dapi_settext(""), 0);
    EXPECT_EQ(pull(5), (std::vector<int>{0, -1}));
    EXPECT_EQ(dapi_getc(), -1);
}

TEST(Getc, HighByteIsNotTheEndMarker)
{
    ASSERT_EQ(dapi_settext("\xB0\xA1x"), 0);
    EXPECT_EQ(pull(5), (std::vector<int>{0xB0, 0xA1, 'x', 0, -1}));
}

TEST(Getc, NewTextRestartsTheSource)
{
    ASSERT_EQ(dapi_settext("ab"), 0);
    pull(10);
    ASSERT_EQ(dapi_settext("c"), 0);
    EXPECT_EQ(pull(5), (std::vector<int>{'c', 0, -1}));
}

TEST(Getc, LongTextGrowsTheBuffer)
{
    std::string big(50000, 'x');
    ASSERT_EQ(dapi_settext(big.c_str()), 0);
    int n = 0;
    while (dapi_getc() == 'x')
        ++n;
    EXPECT_EQ(n, 50000);
    EXPECT_EQ(dtotalchars, 50000u);
}

// A text load short of memory, wherever it runs short, records and returns
// the one out-of-memory code.
TEST(Settext, ShortOfMemoryGivesOneCode)
{
    static size_t longest = 100000;  // every case needs a larger buffer than before
    struct {
        const char *where;
        bool grow;  // the buffer must grow (else the work copy of the conversion fails)
    } cases[] = {{"growing the buffer", true}, {"the conversion's work copy", false}};
    uint32_t saved = dcharcode;
    dcharcode = 1;  // Shift_JIS: a byte that becomes the geta mark needs the work copy
    for (auto &c : cases) {
        longest *= 2;
        std::string text(longest, 'x');
        text += '\x80';
        if (!c.grow) {
            ASSERT_EQ(dapi_settext(text.c_str()), 0) << c.where;
        }
        derr_clear();
        plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
        EXPECT_EQ(dapi_settext(text.c_str()), DERR_NOMEM) << c.where;
        plat_inject_reset();
        EXPECT_EQ(derr_get(), DERR_NOMEM) << c.where;
    }
    dcharcode = saved;
    derr_clear();
}

TEST(Bufcat, GrowsByLengthPlusSlack)
{
    char *buf = static_cast<char *>(malloc(10000));
    int size = 10000, used = 9995;
    ASSERT_EQ(dapi_bufcat(&buf, &size, "0123456789", &used), 0);
    EXPECT_EQ(size, 11005);
    EXPECT_EQ(used, 10005);
    EXPECT_STREQ(buf + 9995, "0123456789");
    // Room enough: no growth.
    used = 0;
    ASSERT_EQ(dapi_bufcat(&buf, &size, "abc", &used), 0);
    EXPECT_EQ(size, 11005);
    EXPECT_STREQ(buf, "abc");
    free(buf);
}

TEST(Cntchar, CountsNonBlankCharacters)
{
    struct {
        const char *text;
        uint32_t n;
    } cases[] = {
        {"a b\xA1\xA1\xA3\xC1", 3},  // full-width space does not count, a full-width letter does
        {"", 0},
        {" \t\n", 0},
        {"\xB0\xA1\xB0\xA2.", 3},
        {"x\xB0", 1},                // a lead byte with nothing after it
    };
    for (auto &c : cases)
        EXPECT_EQ(dapi_cntchar(c.text), c.n) << c.text;
}

} // namespace
