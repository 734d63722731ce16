// A commit that fails at any step leaves the database as it was and the
// learnt counts in the maps, so the next commit counts them once.
#include "corpus/corpus_fixture.h"

#include <cerrno>
#include <unistd.h>

#include "plat/plat.h"
#include "plat/plat_testing.h"

namespace {

using ejt::corpusdir;
using ejt::sentence;
using words = std::vector<std::pair<std::string, std::string>>;

// The first `used` bytes of the database file (read while it is open).
std::string inuse(const std::string &path)
{
    std::string f = ejt::slurp(path);
    return f.substr(0, ejt::le32(f, 0));
}

void learn(const words &w)
{
    sentence s(w);
    ASSERT_EQ(crl_make(0, &s.rec), 0);
}

struct faultcase {
    const char *name;
    std::vector<std::pair<plat_call, int>> inject;  // kind, nth call
    int result;
    bool savkept;
};

TEST(Commit, FailedStepsRollBack)
{
    const faultcase cases[] = {
        {"journal write", {{PLAT_RENAME, 1}}, 1, true},
        {"journal folder sync", {{PLAT_FSYNCDIR, 1}}, 1, true},
        {"msync", {{PLAT_MSYNC, 1}}, 1, true},
        {"snapshot neither updated nor deleted", {{PLAT_PWRITE, 1}, {PLAT_UNLINK, 1}}, 1, true},
        {"journal deletion", {{PLAT_UNLINK, 1}}, 1, true},
        {"snapshot not updated but deleted", {{PLAT_PWRITE, 1}}, 0, false},
    };
    for (const faultcase &k : cases) {
        SCOPED_TRACE(k.name);
        corpusdir c;
        ASSERT_EQ(c.open(), 0);
        learn({{"engine", "n"}, {"oil", "n"}});
        ASSERT_EQ(crl_renew(0), 0);
        std::string before = inuse(c.cdb);
        learn({{"oil", "n"}, {"filter", "n"}});
        auto cnt = crl_cntmap;
        auto wcnt = crl_wcntmap;
        uint32_t pending = crl_pending;
        for (auto [kind, n] : k.inject)
            plat_inject_fail(kind, n, EIO);
        EXPECT_EQ(crl_renew(0), k.result);
        plat_inject_reset();
        EXPECT_FALSE(std::filesystem::exists(c.jnl));
        if (k.result != 0) {
            EXPECT_EQ(inuse(c.cdb), before);
            EXPECT_EQ(crl_cntmap, cnt);
            EXPECT_EQ(crl_wcntmap, wcnt);
            EXPECT_EQ(crl_pending, pending);
            ASSERT_EQ(crl_renew(0), 0);
        }
        EXPECT_EQ(std::filesystem::exists(c.sav), k.savkept);
        if (k.savkept) {
            EXPECT_EQ(ejt::slurp(c.sav), inuse(c.cdb));
        }
        ASSERT_EQ(cdb_term(1), 0);
        auto e = ejt::entries_of(ejt::slurp(c.cdb));
        EXPECT_EQ(e["oil"].first, 4);     // 2 + 2, counted once
        EXPECT_EQ(e["engine"].first, 2);
        EXPECT_EQ(e["oil filter"].first, 1);
        EXPECT_EQ(e["filter"].first, 2);
    }
}

TEST(Commit, FullDatabaseWritesNothing)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(cdb_term(1), 0);
    std::string b = ejt::slurp(c.cdb);
    ejt::put32(b, 0, CDB_MAXSIZE - 40);  // room for one short entry, not for all
    ejt::write_file(c.cdb, b);
    ASSERT_EQ(truncate(c.cdb.c_str(), CDB_MAXSIZE), 0);
    ASSERT_EQ(c.open(), 0);
    std::string before = inuse(c.cdb);
    learn({{"engine", "n"}, {"oil", "n"}});
    auto cnt = crl_cntmap;
    EXPECT_EQ(crl_renew(0), -1);
    EXPECT_EQ(inuse(c.cdb), before);
    EXPECT_EQ(crl_cntmap, cnt);
    EXPECT_EQ(crl_pending, 1u);
    ASSERT_EQ(cdb_term(1), 0);
}

TEST(Commit, FailedThresholdStepLearnsNothing)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    for (int i = 0; i < 5000; ++i)
        learn({{"w" + std::to_string(i), "n"}});
    auto cnt = crl_cntmap;
    auto wcnt = crl_wcntmap;
    sentence s(words{{"w1", "n"}, {"last", "n"}});
    plat_inject_fail(PLAT_MSYNC, 1, EIO);
    EXPECT_EQ(crl_make(0, &s.rec), 1);
    plat_inject_reset();
    EXPECT_EQ(crl_cntmap, cnt);
    EXPECT_EQ(crl_wcntmap, wcnt);
    EXPECT_EQ(crl_pending, 5000u);
    EXPECT_TRUE(crl_adjmap.empty());
    ASSERT_EQ(crl_make(0, &s.rec), 0);  // handed again: commits
    EXPECT_TRUE(crl_cntmap.empty());
    ASSERT_EQ(cdb_term(1), 0);
    std::string f = ejt::slurp(c.cdb);
    auto e = ejt::entries_of(f);
    EXPECT_EQ(e["last"].first, 2);  // once, and once more from "w1 last"
    EXPECT_EQ(e["w1"].first, 2);    // two bytes: merges nothing
    EXPECT_EQ(e["w1 last"].first, 1);
    EXPECT_EQ(ejt::le32(f, CDB_OFF_SENTENCES), 5002u);
}

} // namespace
