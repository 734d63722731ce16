// Damaged snapshots and journals never replace a sound database: a
// snapshot is copied back only when whole and consistent (its checksum, or
// entry by entry for one written without it); a damaged snapshot or
// journal is set aside as NAME.sav.bad / NAME.jnl.bad, named in the failure
// log, and the open that met it fails once.  Temporaries left by killed
// writers are swept at the next open.
#include "corpus/corpus_fixture.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <unistd.h>

#include "plat/plat_testing.h"
#include "support/forkproc.h"

namespace {

using ejt::corpusdir;
using ejt::sentence;
using ejt::slurp;
using words = std::vector<std::pair<std::string, std::string>>;

int learn_commit(const words &w)
{
    sentence s(w);
    int rc = crl_make(0, &s.rec);
    return rc != 0 ? rc : crl_renew(0);
}

// A closed database with a few committed counts: its bytes.
std::string committed(corpusdir &c)
{
    EXPECT_EQ(c.open(), 0);
    EXPECT_EQ(learn_commit({{"engine", "n"}, {"oil", "n"}, {"filter", "n"}}), 0);
    EXPECT_EQ(learn_commit({{"oil", "n"}, {"pump", "n"}}), 0);
    EXPECT_EQ(cdb_term(1), 0);
    return slurp(c.cdb);
}

// The snapshot a commit of `db` leaves: its bytes with the checksum mark.
std::string stamped(std::string db)
{
    auto *p = reinterpret_cast<uint8_t *>(db.data());
    cdb_savstamp(p, rd_le32(p));
    return db;
}

// The failure log for the scope.
struct faillog {
    ejt::tmpdir d;
    std::string path = d / "fail.log";
    faillog() { ejt::make_key({{"INIT_LOG_FILE", path}}); }
    ~faillog() { ejt::make_key({}); }
    std::string text() { return std::filesystem::exists(path) ? slurp(path) : std::string(); }
};

TEST(CorpusDamage, CommittedSnapshotCarriesItsChecksum)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    std::string sav = slurp(c.sav);  // written at open
    EXPECT_EQ(sav[CDB_OFF_SAVMARK], CDB_SAVMARK_SUM);
    EXPECT_EQ(ejt::le32(sav, CDB_OFF_SAVSUM), cdb_savsum(reinterpret_cast<const uint8_t *>(sav.data()), CDB_HDRSIZE));
    ASSERT_EQ(learn_commit({{"engine", "n"}, {"oil", "n"}}), 0);
    sav = slurp(c.sav);
    uint32_t used = ejt::le32(sav, 0);
    ASSERT_EQ(sav.size(), used);
    EXPECT_EQ(sav[CDB_OFF_SAVMARK], CDB_SAVMARK_SUM);
    EXPECT_EQ(ejt::le32(sav, CDB_OFF_SAVSUM), cdb_savsum(reinterpret_cast<const uint8_t *>(sav.data()), used));
    ASSERT_EQ(cdb_term(1), 0);
    std::string db = slurp(c.cdb);
    EXPECT_EQ(db.substr(CDB_OFF_RESERVED, CDB_RESLEN), std::string(CDB_RESLEN, '\0'));
    EXPECT_EQ(stamped(db), sav);
}

// Every kind of damage: the open fails with the snapshot set aside, the
// database byte for byte as it was; the next open works and writes a fresh
// snapshot.
TEST(CorpusDamage, DamagedSnapshotIsSetAsideAndTheDatabaseKept)
{
    struct damage {
        const char *name;
        std::function<std::string(const std::string &db)> make;
    };
    auto put = [](std::string s, size_t off, uint32_t v) {
        ejt::put32(s, off, v);
        return s;
    };
    const damage cases[] = {
        {"empty", [](const std::string &) { return std::string(); }},
        {"short", [](const std::string &) { return std::string(100, 'q'); }},
        {"cut inside the entries", [](const std::string &db) { return stamped(db).substr(0, db.size() - 7); }},
        {"a count changed", [&](const std::string &db) { return put(stamped(db), CDB_HDRSIZE + 8, 77); }},
        {"sentences changed", [&](const std::string &db) { return put(stamped(db), CDB_OFF_SENTENCES, 9); }},
        {"checksum changed", [&](const std::string &db) { return put(stamped(db), CDB_OFF_SAVSUM, 1); }},
        // Written without a checksum: checked entry by entry.
        {"old: entry size", [&](const std::string &db) { return put(db, CDB_HDRSIZE, 20); }},
        {"old: entries count", [&](const std::string &db) { return put(db, CDB_OFF_ENTRIES, 99); }},
        {"old: buckets count", [&](const std::string &db) { return put(db, CDB_OFF_BUCKETS, 1); }},
        {"old: key of another bucket",
         [](std::string db) {
             db[CDB_HDRSIZE + CDB_ENT_KEY] ^= 1;
             return db;
         }},
        {"old: chain into an entry",
         [&](const std::string &db) {
             uint32_t last = 0;
             for (uint32_t off = CDB_HDRSIZE; off < db.size(); off += ejt::le32(db, off))
                 last = off;
             return put(db, last + CDB_ENT_NEXT, CDB_HDRSIZE + 4);
         }},
        {"old: reserved byte set", [](std::string db) {
             db[CDB_OFF_RESERVED + 2] = 1;
             return db;
         }},
    };
    for (const damage &k : cases) {
        SCOPED_TRACE(k.name);
        corpusdir c;
        std::string db = committed(c);
        faillog log;
        std::string sav = k.make(db);
        ejt::write_file(c.sav, sav);
        EXPECT_EQ(c.open(), 1);
        EXPECT_FALSE(cdb_opened());
        EXPECT_EQ(slurp(c.cdb), db);
        EXPECT_FALSE(std::filesystem::exists(c.sav));
        EXPECT_EQ(slurp(c.sav + ".bad"), sav);
        EXPECT_EQ(log.text(), c.sav + "\tdamaged (fails its checks); set aside as t.sav.bad\n");
        ASSERT_EQ(c.open(), 0);
        EXPECT_EQ(slurp(c.sav), stamped(db));
        ASSERT_EQ(cdb_term(1), 0);
        EXPECT_EQ(slurp(c.cdb), db);
    }
}

// Bytes changed at random anywhere in a committed snapshot: never copied
// back, never a changed count.
TEST(CorpusDamage, RandomDamageInASnapshotIsAlwaysCaught)
{
    corpusdir c;
    std::string db = committed(c);
    std::string good = stamped(db);
    std::mt19937 rng(28);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string sav = good;
        int n = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i)
            sav[rng() % sav.size()] ^= static_cast<char>(1 + rng() % 255);
        if (sav == good)
            continue;
        ejt::write_file(c.sav, sav);
        EXPECT_EQ(c.open(), 1);
        EXPECT_EQ(slurp(c.cdb), db);
        std::filesystem::remove(c.sav + ".bad");
    }
}

// A snapshot written without a checksum that is consistent is still used:
// a sole user whose database differs copies it back.
TEST(CorpusDamage, SoundOldSnapshotIsStillCopiedBack)
{
    corpusdir c;
    std::string db = committed(c);
    ejt::write_file(c.sav, db);
    std::string changed = db;
    ejt::put32(changed, CDB_HDRSIZE + CDB_ENT_CNT, 55);
    ejt::write_file(c.cdb, changed);
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(cdb_term(1), 0);
    EXPECT_EQ(slurp(c.cdb), db);
}

TEST(CorpusDamage, DamagedJournalIsSetAsideAndTheLastCommitKept)
{
    struct jcase {
        const char *name;
        bool dbchanged;  // a dead writer changed the database before dying
        bool savsound;
    } cases[] = {
        {"nothing applied, snapshot sound", false, true},
        {"counts applied, snapshot sound", true, true},
        {"counts applied, snapshot damaged", true, false},
    };
    for (const jcase &k : cases) {
        SCOPED_TRACE(k.name);
        corpusdir c;
        std::string db = committed(c);
        faillog log;
        std::string now = db;
        if (k.dbchanged)
            ejt::put32(now, CDB_HDRSIZE + CDB_ENT_CNT, 1000);
        ejt::write_file(c.cdb, now);
        std::string sav = stamped(db);
        if (!k.savsound)
            sav[CDB_HDRSIZE + CDB_ENT_CNT] ^= 4;
        ejt::write_file(c.sav, sav);
        ejt::write_file(c.jnl, "CDBJNL1");
        EXPECT_EQ(c.open(), 1);
        EXPECT_FALSE(cdb_opened());
        EXPECT_FALSE(std::filesystem::exists(c.jnl));
        EXPECT_EQ(slurp(c.jnl + ".bad"), "CDBJNL1");
        EXPECT_EQ(log.text().rfind(c.jnl + "\tdamaged (fails its checks); set aside as t.jnl.bad\n", 0), 0u)
            << log.text();
        EXPECT_EQ(std::filesystem::exists(c.sav + ".bad"), !k.savsound);
        // The last whole commit where a sound snapshot held it; else the
        // database as it was found.
        std::string want = k.savsound ? db : now;
        EXPECT_EQ(slurp(c.cdb).substr(0, want.size()), want);
        ASSERT_EQ(c.open(), 0);
        ASSERT_EQ(cdb_term(1), 0);
        EXPECT_EQ(slurp(c.cdb), want);
    }
}

// The temporaries "NAME.sav.tmp<pid>.<n>" and "NAME.jnl.tmp<pid>.<n>" of a
// process that is gone are removed by the next open; a live process's stay.
TEST(CorpusDamage, OpenSweepsTheTemporariesOfDeadWriters)
{
    corpusdir c;
    committed(c);
    pid_t dead = ejt::spawn([] { return 0; });
    ASSERT_EQ(ejt::reap(dead), 0);
    ejt::gate stop;
    pid_t live = ejt::spawn([&] {
        stop.wait();
        return 0;
    });
    std::string d = std::to_string(dead), l = std::to_string(live);
    const std::vector<std::string> gone = {c.sav + ".tmp" + d + ".0", c.jnl + ".tmp" + d + ".12"};
    const std::vector<std::string> kept = {c.sav + ".tmp" + l + ".0", c.jnl + ".tmp" + l + ".3",
                                           c.dir + "other.sav.tmp" + d + ".0", c.sav + ".tmp" + d};
    for (const auto &f : gone)
        ejt::write_file(f, "x");
    for (const auto &f : kept)
        ejt::write_file(f, "x");
    ASSERT_EQ(c.open(), 0);
    for (const auto &f : gone)
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
    for (const auto &f : kept)
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
    ASSERT_EQ(cdb_term(1), 0);
    stop.raise();
    EXPECT_EQ(ejt::reap(live), 0);
}

// A writer killed in the middle of writing its snapshot leaves the
// temporary; the next open removes it and the counts are whole.
TEST(CorpusDamage, KilledSnapshotWriterLeavesNothingBehind)
{
    corpusdir c;
    std::string db = committed(c);
    pid_t p = ejt::spawn([&] {
        plat_vfs_cur.fsync = [](int) -> int {
            raise(SIGKILL);
            return -1;
        };
        return c.open();
    });
    EXPECT_EQ(ejt::reap(p), 128 + SIGKILL);
    size_t temps = 0;
    for (const auto &e : std::filesystem::directory_iterator(c.dir))
        temps += e.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(temps, 1u);
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(cdb_term(1), 0);
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(c.dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"t.cdb", "t.lck"}));
    EXPECT_EQ(slurp(c.cdb), db);
}

} // namespace
