// The corpus exports on the public header: results, last errors, and the
// whole round of open, learn, renew and close.
#include "corpus/corpus_fixture.h"

#include <cerrno>
#include <functional>
#include <unistd.h>

#include "plat/plat.h"
#include "plat/plat_guard.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"
#include <csignal>

namespace {

using ejt::sentence;
using words = std::vector<std::pair<std::string, std::string>>;

// The exports take the parent directory, while the files they write land in its corpus_db
// subfolder. `db` is built from `d`, so `d` has to stay declared first, and its trailing slash
// lets the tests append a file name directly.
struct folder {
    ejt::tmpdir d;
    std::string db = d.str() + "/corpus_db/";
    folder() { std::filesystem::create_directory(db); }
    const char *dir() const { return d.path.c_str(); }
};

TEST(CorpusExports, OpenLearnRenewClose)
{
    folder f;
    ASSERT_EQ(ejmtdic_init_create_database("t", "", f.dir()), 0);
    sentence s(words{{"engine", "n"}, {"oil", "n"}});
    int pct = -1;
    ASSERT_EQ(ejmtdic_make_db(0, &s.rec, &pct), 0);
    ASSERT_EQ(ejmtdic_renew_db(0), 0);
    ASSERT_EQ(ejmtdic_term_create_database(), 0);
    std::string file = ejt::slurp(f.db + "t.cdb");
    EXPECT_EQ(file.size(), 40308u);
    // A clean close leaves no snapshot or journal behind, but the lock file stays beside the
    // database.
    EXPECT_FALSE(std::filesystem::exists(f.db + "t.sav"));
    EXPECT_FALSE(std::filesystem::exists(f.db + "t.jnl"));
    EXPECT_TRUE(std::filesystem::exists(f.db + "t.lck"));
    EXPECT_EQ(ejt::le32(file, CDB_OFF_ENTRIES), 4u);
    EXPECT_EQ(ejt::le32(file, CDB_OFF_SENTENCES), 3u);
    EXPECT_EQ(ejt::le32(file, CDB_OFF_BUCKETS), 4u);
    // The default name is taken when the name is empty.
    ASSERT_EQ(ejmtdic_init_create_database(nullptr, "dflt", f.dir()), 0);
    ASSERT_EQ(ejmtdic_term_create_database(), 0);
    EXPECT_TRUE(std::filesystem::exists(f.db + "dflt.cdb"));
}

TEST(CorpusExports, EveryErrorCode)
{
    folder f;
    ejt::tmpdir nodb;  // no corpus_db inside
    std::string longname(256, 'a');
    sentence s(words{{"oil", "n"}});
    // Each case runs `before`, then `call`, then `after`. The lambdas capture the locals above by
    // reference, so those must outlive the table.
    struct excase {
        const char *name;
        std::function<void()> before;
        std::function<int()> call;
        int result, error;
        std::function<void()> after;
    } cases[] = {
        {"1500 no corpus folder", {}, [&] { return ejmtdic_init_create_database("t", "", nodb.path.c_str()); }, 1, 1500, {}},
        {"1500 name with a slash", {}, [&] { return ejmtdic_init_create_database("a/b", "", f.dir()); }, 1, 1500, {}},
        {"1501 nothing open", {}, [&] { return ejmtdic_make_db(0, &s.rec, nullptr); }, 1, 1501, {}},
        {"1502 nothing open", {}, [] { return ejmtdic_renew_db(0); }, 1, 1502, {}},
        {"1503 flush fails",
         [&] {
             // An ASSERT inside a lambda returns from that lambda alone: if this setup fails, the
             // loop still goes on to `call`.
             ASSERT_EQ(ejmtdic_init_create_database("t", "", f.dir()), 0);
             // Armed only after the open has succeeded, so that the close meets the failure.
             // `after` disarms it, or it could leak into the cases that follow.
             plat_inject_fail(PLAT_MSYNC, 1, EIO);
         },
         [] { return ejmtdic_term_create_database(); }, 1, 1503, [] { plat_inject_reset(); }},
        {"1506 long name", {}, [&] { return ejmtdic_init_create_database(longname.c_str(), "", f.dir()); }, 1, 1506, {}},
        {"1508 _Null_", {}, [&] { return ejmtdic_init_create_database("_Null_", "", f.dir()); }, 1, 1508, {}},
        {"1508 empty", {}, [&] { return ejmtdic_init_create_database("", "", f.dir()); }, 1, 1508, {}},
        {"1510 direction", {}, [] { return ejmtdic_renew_db(2); }, 1, 1510, {}},
        {"1511 full",
         [&] {
             // Opening and closing once makes a well-formed file, which is then patched to look
             // almost full.
             ASSERT_EQ(ejmtdic_init_create_database("full", "", f.dir()), 0);
             ASSERT_EQ(ejmtdic_term_create_database(), 0);
             std::string b = ejt::slurp(f.db + "full.cdb");
             // The word at offset 0 is the used length. This leaves 8 bytes below the limit, too
             // few for a new entry, whose key alone starts 16 bytes in.
             ejt::put32(b, 0, CDB_MAXSIZE - 8);
             ejt::write_file(f.db + "full.cdb", b);
             // Extends the file with zero bytes so that it really covers the used length just
             // written.
             ASSERT_EQ(truncate((f.db + "full.cdb").c_str(), CDB_MAXSIZE), 0);
             ASSERT_EQ(ejmtdic_init_create_database("full", "", f.dir()), 0);
             // Learning still succeeds because nothing is written to the file yet; the lack of
             // room shows only at the renewal.
             ASSERT_EQ(ejmtdic_make_db(0, &s.rec, nullptr), 0);
         },
         [] { return ejmtdic_renew_db(0); }, 1, 1511, [] { EXPECT_EQ(ejmtdic_term_create_database(), 0); }},
        {"1512 signature",
         [&] { ejt::write_file(f.db + "bad.cdb", std::string(CDB_HDRSIZE, 'z')); },
         [&] { return ejmtdic_init_create_database("bad", "", f.dir()); }, 1, 1512, {}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.before)
            k.before();
        EXPECT_EQ(k.call(), k.result);
        // Read before `after` runs, since `after` may call exports itself.
        EXPECT_EQ(ejmtdic_get_last_error(), k.error);
        if (k.after)
            k.after();
        // Holds for failed calls too, even the close that returned 1503. The next case depends on
        // it, because an open is refused while another database is open.
        EXPECT_FALSE(cdb_opened());
    }
}

TEST(CorpusExports, SecondOpenKeepsTheFirst)
{
    folder f;
    ASSERT_EQ(ejmtdic_init_create_database("t", "", f.dir()), 0);
    EXPECT_EQ(ejmtdic_init_create_database("u", "", f.dir()), 1);
    // The same code as for a missing folder, so 1500 alone does not tell the two apart.
    EXPECT_EQ(ejmtdic_get_last_error(), 1500);
    sentence s(words{{"oil", "n"}});
    EXPECT_EQ(ejmtdic_make_db(0, &s.rec, nullptr), 0);
    EXPECT_EQ(ejmtdic_renew_db(0), 0);
    EXPECT_EQ(ejmtdic_term_create_database(), 0);
    // `count` here asks whether the key is present in "t", not how often the word was learnt.
    EXPECT_EQ(ejt::entries_of(ejt::slurp(f.db + "t.cdb")).count("oil"), 1u);
}

} // namespace

namespace {

TEST(CorpusExports, FaultInsideACommitRollsItBack)
{
    // Without the guard the deliberate fault below would kill the whole test process.
    if (!plat_guard_enabled())
        GTEST_SKIP() << "faults are not caught in this build";
    folder f;
    ASSERT_EQ(ejmtdic_init_create_database("t", "", f.dir()), 0);
    // Gives "oil" a committed count of 1, the value the rollback has to restore.
    sentence a(words{{"oil", "n"}});
    ASSERT_EQ(ejmtdic_make_db(0, &a.rec, nullptr), 0);
    ASSERT_EQ(ejmtdic_renew_db(0), 0);
    sentence b(words{{"oil", "n"}, {"tea", "n"}});
    ASSERT_EQ(ejmtdic_make_db(0, &b.rec, nullptr), 0);
    cdb_commit_hook = [](size_t k) {
        // The volatile pointer keeps the compiler from seeing a constant null store and dropping
        // or changing it.
        static int *volatile bad = nullptr;
        if (k == 1)
            *bad = 1;  // a real access violation
    };
    EXPECT_EQ(ejmtdic_renew_db(0), 1);
    EXPECT_EQ(ejmtdic_get_last_error(), 102);
    // Cleared before the retry below, which would otherwise fault again.
    cdb_commit_hook = nullptr;
    // Checked while the database is still open: the failed renewal itself undid the commit, with
    // no reopen needed.
    EXPECT_FALSE(std::filesystem::exists(f.db + "t.jnl"));
    EXPECT_EQ(ejt::entries_of(ejt::slurp(f.db + "t.cdb"))["oil"].first, 1);  // as before the commit
    // The write side was given back: another process commits at once.
    pid_t p = ejt::spawn([&] {
        // Status 1 means the lock could not be set up, 2 that the write side was not granted.
        swmrg g;
        if (swmrg_init(&g, "x", (f.db + "t.lck").c_str(), 0))
            return 1;
        return swmrg_wwait(&g, 0) == 0 ? 0 : 2;
    });
    EXPECT_EQ(ejt::reap(p), 0);
    ASSERT_EQ(ejmtdic_renew_db(0), 0);  // the maps were kept: counted once
    ASSERT_EQ(ejmtdic_term_create_database(), 0);
    auto e = ejt::entries_of(ejt::slurp(f.db + "t.cdb"));
    EXPECT_EQ(e["oil"].first, 3);  // 1, then 1 and 1 from "oil tea", once
    // Had the retry counted the sentence twice, "oil" would be 1 + 2 + 2 = 5 and "tea" 4.
    EXPECT_EQ(e["tea"].first, 2);
    EXPECT_EQ(e["oil tea"].first, 1);
}

} // namespace
