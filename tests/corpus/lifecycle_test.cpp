// Several processes on one database: the last to close cuts the file and
// deletes the snapshot; a user killed after its commits loses none of them.
#include "corpus/corpus_fixture.h"

#include <csignal>
#include <sys/stat.h>

#include "support/forkproc.h"

namespace {

using ejt::corpusdir;
using ejt::sentence;
using words = std::vector<std::pair<std::string, std::string>>;

// Each test works in its own corpusdir and judges the result from what is left on disk: the file's
// length, whether the snapshot exists, and the counts read from the raw bytes. learn_commit does
// the learning and cdb_term(1) the closing, whose effect depends on who else still has the
// database open. Forked users report through exit codes, since a failed expectation inside a child
// would not reach the parent's results.
off_t sizeof_file(const std::string &p)
{
    struct stat sb;
    return stat(p.c_str(), &sb) == 0 ? sb.st_size : -1;
}

int learn_commit(const words &w)
{
    sentence s(w);
    if (crl_make(0, &s.rec) != 0)
        return 1;
    return crl_renew(0) == 0 ? 0 : 2;
}

TEST(Lifecycle, FirstCloseLeavesTheFileLongTheSecondCutsIt)
{
    corpusdir c;
    ejt::gate opened, go;
    pid_t first = ejt::spawn([&] {
        if (c.open() != 0)
            return 1;
        opened.raise();
        // Holds the database open for the second user's whole life, so that the second close is
        // not the last one.
        go.wait();
        return cdb_term(1) == 0 ? 0 : 2;
    });
    // Without this wait the second process might open and close alone, and would then cut the file
    // itself.
    ASSERT_TRUE(opened.wait());
    pid_t second = ejt::spawn([&] {
        if (c.open() != 0 || learn_commit({{"oil", "n"}}) != 0 || cdb_term(1) != 0)
            return 1;
        if (sizeof_file(c.cdb) != CDB_MAXSIZE)
            return 2;
        return std::filesystem::exists(c.sav) ? 0 : 3;
    });
    EXPECT_EQ(ejt::reap(second), 0);
    // Raised only after the second child is reaped, which makes the first process the last user.
    go.raise();
    EXPECT_EQ(ejt::reap(first), 0);
    EXPECT_EQ(sizeof_file(c.cdb), 40224);
    EXPECT_FALSE(std::filesystem::exists(c.sav));
    EXPECT_EQ(ejt::entries_of(ejt::slurp(c.cdb))["oil"].first, 1);
}

TEST(Lifecycle, UserKilledAfterTwoCommitsLosesNeither)
{
    corpusdir c;
    pid_t p = ejt::spawn([&] {
        if (c.open() != 0 || learn_commit({{"oil", "n"}}) != 0 || learn_commit({{"tea", "n"}}) != 0)
            return 1;
        // SIGKILL cannot be caught, so no close runs: the file keeps its full length and the
        // snapshot stays.
        raise(SIGKILL);
        return 2;
    });
    EXPECT_EQ(ejt::reap(p), 128 + SIGKILL);
    EXPECT_EQ(sizeof_file(c.cdb), CDB_MAXSIZE);
    EXPECT_TRUE(std::filesystem::exists(c.sav));
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(cdb_term(1), 0);
    auto e = ejt::entries_of(ejt::slurp(c.cdb));
    EXPECT_EQ(e["oil"].first, 1);
    EXPECT_EQ(e["tea"].first, 1);
    EXPECT_FALSE(std::filesystem::exists(c.sav));
}

TEST(Lifecycle, DamagedSnapshotIsSetAsideNotRolledBackFrom)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(learn_commit({{"oil", "n"}}), 0);
    ASSERT_EQ(cdb_term(1), 0);
    for (std::string sav : {std::string(), std::string(100, 'q')}) {
        SCOPED_TRACE(sav.size());
        ejt::write_file(c.sav, sav);  // an empty or short snapshot left behind
        // The open that finds the damage fails but moves the snapshot away, so the next open
        // succeeds and makes a fresh one.
        EXPECT_EQ(c.open(), 1);
        EXPECT_EQ(ejt::slurp(c.sav + ".bad"), sav);
        ASSERT_EQ(c.open(), 0);
        EXPECT_EQ(ejt::slurp(c.sav).size(), 40224u);
        ASSERT_EQ(cdb_term(1), 0);
        EXPECT_EQ(ejt::entries_of(ejt::slurp(c.cdb))["oil"].first, 1);
    }
}

TEST(Lifecycle, SoleUserCopiesADifferingSnapshotBack)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(learn_commit({{"oil", "n"}}), 0);
    ASSERT_EQ(cdb_term(1), 0);
    std::string good = ejt::slurp(c.cdb);
    ejt::write_file(c.sav, good);
    std::string changed = good;
    // The length stays the same, so only the contents can reveal the difference.
    changed[CDB_HDRSIZE + 8] = 9;  // a count no commit made
    ejt::write_file(c.cdb, changed);
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(cdb_term(1), 0);
    EXPECT_EQ(ejt::slurp(c.cdb), good);
}

} // namespace
