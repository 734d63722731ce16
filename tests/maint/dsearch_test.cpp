// The maintenance look-up on a user dictionary built for the test: base
// forms and hyphenated headwords reach their entries, an entry reached by
// both analyses is put once, the buffer bound is exact, and the texts are
// the stored ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "maint/dsearch.h"
#include "ejmtdic.h"
#include "support/testenv.h"
#include "support/userdic.h"

namespace {

using ejt::userdic;

// The groups of a look-up's buffer: headword, then head/POS/text triples.
std::vector<std::string> groups(const char *buf, int n)
{
    std::vector<std::string> v;
    const char *p = buf;
    v.emplace_back(p);
    p += v.back().size() + 1;
    for (int i = 0; i < 3 * n; ++i) {
        std::string s(p);
        p += s.size() + 1;
        v.push_back(s);
    }
    return v;
}

const char *FIXTURE = "run | vi | 走る\n"
                      "e-mail | n | 電子メール\n"
                      "look up | vt | 調べる\n"
                      "city | n | 都市\n";

TEST(Dsearch, HeadwordsReachTheirEntries)
{
    userdic u(FIXTURE);
    ASSERT_EQ(u.rc, 0);
    struct scase {
        std::string head;
        std::vector<std::string> want;
    };
    const scase cases[] = {
        {"running", {"running", "run", "vi", "\xc1\xf6\xa4\xeb"}},
        {"run", {"run", "run", "vi", "\xc1\xf6\xa4\xeb"}},
        {"cities", {"cities", "city", "n", "\xc5\xd4\xbb\xd4"}},
        {"e-mail", {"e-mail", "e-mail", "n", "\xc5\xc5\xbb\xd2\xa5\xe1\xa1\xbc\xa5\xeb"}},
        {"look-up", {"look-up", "look up", "vt", "\xc4\xb4\xa4\xd9\xa4\xeb"}},
        {"nothing", {"nothing"}},
        {std::string(40, 'r'), {std::string(40, 'r')}},
    };
    char buf[1024];
    for (const scase &c : cases) {
        SCOPED_TRACE(c.head);
        int n = dlk_rd_lookup(c.head.c_str(), 0, buf, sizeof buf);
        ASSERT_GE(n, 0);
        EXPECT_EQ(groups(buf, n), c.want);
    }
}

TEST(Dsearch, BufferBoundAndHeadwordLimits)
{
    userdic u(FIXTURE);
    ASSERT_EQ(u.rc, 0);
    char buf[256];
    // "running\0" + "run\0" + "vi\0" + 走る "\0" = 8 + 4 + 3 + 5.
    const size_t need = 20;
    EXPECT_EQ(dsearch("running", 0, buf, need), 1);
    EXPECT_EQ(groups(buf, 1).back(), "\xc1\xf6\xa4\xeb");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsearch("running", 0, buf, need - 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dsearch buf overflow\n");
    EXPECT_STREQ(buf, "running");
    // A headword that does not fit is not copied.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(dsearch("running", 0, buf, 7), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[7], 'x');
    EXPECT_EQ(dsearch("", 0, buf, sizeof buf), 0);
    EXPECT_EQ(dsearch(std::string(132, 'a').c_str(), 0, buf, sizeof buf), 0);
}

TEST(Dsearch, Normalisation)
{
    struct ncase {
        const char *in, *want;
    };
    const ncase cases[] = {
        {"  look--up  now ", "look up now"},
        {"e-mail", "e mail"},
        {"-", ""},
        {"plain", "plain"},
    };
    char out[64];
    for (const ncase &c : cases) {
        dsearch_norm(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.in;
    }
    dsearch_norm("abcdef", out, 4);
    EXPECT_STREQ(out, "abc");
}

} // namespace
