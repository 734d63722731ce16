// A commit that fails at any step leaves the database as it was and the
// learnt counts in the maps, so the next commit counts them once.
#include "corpus/corpus_fixture.h"

#include <cerrno>
#include <unistd.h>

#include "corpus/swmrg.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"

namespace {

using ejt::corpusdir;
using ejt::sentence;
using words = std::vector<std::pair<std::string, std::string>>;

// The first `used` bytes of the database file (read while it is open,
// when the file is 64 MB long): `used` is read from the header first.
std::string inuse(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    char u[4] = {};
    f.read(u, 4);
    std::string b(ejt::le32(std::string(u, 4), 0), '\0');
    f.seekg(0);
    f.read(b.data(), static_cast<std::streamsize>(b.size()));
    b.resize(static_cast<size_t>(f.gcount()));
    return b;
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
            // The snapshot is the database but for its checksum mark.
            std::string sav = ejt::slurp(c.sav), db = inuse(c.cdb);
            ASSERT_EQ(sav.size(), db.size());
            EXPECT_EQ(ejt::le32(sav, CDB_OFF_SAVSUM), cdb_savsum(reinterpret_cast<const uint8_t *>(sav.data()), sav.size()));
            sav.replace(CDB_OFF_RESERVED, CDB_RESLEN, CDB_RESLEN, '\0');
            EXPECT_EQ(sav, db);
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

// A commit whose new entries bring `used` to exactly 64 MB fits.
TEST(Commit, CommitThatExactlyFillsTheDatabaseIsTaken)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(cdb_term(1), 0);
    std::string b = ejt::slurp(c.cdb);
    const std::vector<cdb_item> items = {{"oil", 1, 1.0}, {"engine", 2, 2.0}};
    uint32_t need = cdb_entsize(3) + cdb_entsize(6);
    for (uint32_t room : {need, need - 4}) {
        SCOPED_TRACE(room);
        ejt::put32(b, 0, CDB_MAXSIZE - room);
        ejt::write_file(c.cdb, b);
        ASSERT_EQ(truncate(c.cdb.c_str(), CDB_MAXSIZE), 0);
        ASSERT_EQ(c.open(), 0);
        int rc = cdb_commit(items, 1);
        std::string head(CDB_HDRSIZE, '\0');
        std::ifstream(c.cdb, std::ios::binary).read(head.data(), CDB_HDRSIZE);
        ASSERT_EQ(cdb_term(1), 0);
        if (room == need) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(ejt::le32(head, CDB_OFF_USED), CDB_MAXSIZE);
            EXPECT_EQ(ejt::le32(head, CDB_OFF_ENTRIES), 2u);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(ejt::le32(head, CDB_OFF_USED), CDB_MAXSIZE - room);
        }
        std::filesystem::remove(c.sav);
    }
}

// What a commit does to the snapshot file, call by call: every write of it
// and whether the snapshot guard was held then (probed through a second
// guard on the same lock bytes, which cannot be taken while it is), and
// every sync.
struct savcall {
    char op;    // 'w' write, 's' sync, 'u' unlink of the journal
    bool held;  // for 'w': the snapshot guard held by someone
};
std::vector<savcall> savcalls;
ino_t savino = 0;
std::string savlck, savjnl;

bool is_sav(int fd)
{
    struct stat sb;
    return plat_vfs_default.fstat(fd, &sb) == 0 && sb.st_ino == savino;
}

bool guard_held()
{
    swmrg g;
    if (swmrg_init(&g, "probe", savlck.c_str(), 2) != 0)
        return false;
    bool held = swmrg_wwait(&g, 0) != 0;
    if (!held)
        swmrg_wdone(&g);
    swmrg_free(&g);
    return held;
}

void record_sav_calls(const corpusdir &c)
{
    struct stat sb;
    ASSERT_EQ(stat(c.sav.c_str(), &sb), 0);
    savino = sb.st_ino;
    savlck = c.lck;
    savjnl = c.jnl;
    savcalls.clear();
    plat_vfs_cur.pwrite = [](int fd, const void *b, size_t n, off_t o) {
        if (is_sav(fd))
            savcalls.push_back({'w', guard_held()});
        return plat_vfs_default.pwrite(fd, b, n, o);
    };
    plat_vfs_cur.fsync = [](int fd) {
        if (is_sav(fd))
            savcalls.push_back({'s', false});
        return plat_vfs_default.fsync(fd);
    };
    plat_vfs_cur.unlink = [](const char *p) {
        if (savjnl == p)
            savcalls.push_back({'u', false});
        return plat_vfs_default.unlink(p);
    };
}

// The snapshot follows a commit in place: written under its guard, synced
// after its last write and before the journal (the commit point) goes.
TEST(Commit, SnapshotIsWrittenUnderItsGuardAndSyncedBeforeTheCommitPoint)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    learn({{"engine", "n"}, {"oil", "n"}});
    ASSERT_EQ(crl_renew(0), 0);
    learn({{"oil", "n"}, {"filter", "n"}});
    record_sav_calls(c);
    int rc = crl_renew(0);
    plat_vfs_cur = plat_vfs_default;
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(cdb_term(1), 0);
    std::string ops;
    for (const savcall &k : savcalls) {
        ops += k.op;
        if (k.op == 'w') {
            EXPECT_TRUE(k.held) << "snapshot written without its guard";
        }
    }
    size_t lastw = ops.rfind('w'), sync = ops.find('s', lastw), unl = ops.find('u');
    ASSERT_NE(lastw, std::string::npos) << ops;
    EXPECT_NE(sync, std::string::npos) << "no sync after the last write: " << ops;
    EXPECT_NE(unl, std::string::npos) << ops;
    EXPECT_LT(sync, unl) << ops;
}

} // namespace
