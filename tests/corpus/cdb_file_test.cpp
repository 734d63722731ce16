// The corpus database file: fresh bytes, appended entries, the hashes, the
// size limit, damaged files and names.
#include "corpus/corpus_fixture.h"

#include <sys/stat.h>
#include <unistd.h>
#include <functional>

namespace {

using ejt::corpusdir;
using ejt::le32;
using ejt::slurp;

// Opening reserves the full CDB_MAXSIZE on disk, and cdb_term cuts the file back to the bytes in
// use, here the header alone. The .sav file is there while the database is open and goes at the
// close; the .lck file stays behind.
TEST(CdbFile, FreshFileAfterClose)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    struct stat sb;
    ASSERT_EQ(stat(c.cdb.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_size, CDB_MAXSIZE);  // reserved while open
    EXPECT_TRUE(std::filesystem::exists(c.sav));
    ASSERT_EQ(cdb_term(1), 0);
    std::string f = slurp(c.cdb);
    ASSERT_EQ(f.size(), CDB_HDRSIZE);
    std::string want(CDB_HDRSIZE, '\0');
    // The expected header is zero but for three things: the used size in its first word, the
    // signature at byte 4 (24 characters and the NUL make 25 bytes), and the database name at byte
    // 34.
    ejt::put32(want, 0, CDB_HDRSIZE);
    std::memcpy(want.data() + 4, "Corpus Database for next", 25);
    std::memcpy(want.data() + 34, "t", 1);
    EXPECT_EQ(f, want);
    EXPECT_FALSE(std::filesystem::exists(c.sav));
    EXPECT_FALSE(std::filesystem::exists(c.jnl));
    EXPECT_TRUE(std::filesystem::exists(c.lck));
}

TEST(CdbFile, AbcAppendedAsTheFormatSays)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    EXPECT_EQ(cdb_hash("abc"), 6869u);
    ASSERT_TRUE(cdb_addent("abc", 3, 0));
    // cdb_find answers a file offset. The first entry sits right after the header, and since
    // offset 0 lies inside the header, 0 is free to mean not found.
    EXPECT_EQ(cdb_find("abc"), CDB_HDRSIZE);
    EXPECT_EQ(cdb_find("abd"), 0u);
    ASSERT_EQ(cdb_term(1), 0);
    std::string f = slurp(c.cdb);
    ASSERT_EQ(f.size(), 40224u);
    // The numbers are little-endian: the entry's size 24, the offset of the next entry in the
    // bucket (0 ends the chain), the count 3 and the weight 0. The key starts at byte 16, with its
    // NUL and zeros filling up the 24 bytes.
    const unsigned char entry[24] = {24, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                     'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(f.data() + CDB_HDRSIZE, entry, 24), 0);
    // A bucket's head is a 4-byte offset, so the slot of bucket 6869 lies 27476 bytes into the
    // head table.
    EXPECT_EQ(le32(f, CDB_OFF_HEADS + 4 * 6869), CDB_HDRSIZE);
    EXPECT_EQ(le32(f, CDB_OFF_BUCKETS), 1u);
    EXPECT_EQ(le32(f, CDB_OFF_ENTRIES), 1u);
    EXPECT_EQ(le32(f, CDB_OFF_USED), 40224u);
    EXPECT_EQ(le32(f, CDB_OFF_SERIAL), 0u);
}

TEST(CdbFile, HashesOfBothKinds)
{
    corpusdir c;
    // Use mode (direction 0, create flag 0) with no file: the split hash.
    ASSERT_EQ(cdb_init_create(0, "none", c.dir.c_str(), 0), 0);
    struct {
        const char *key;
        uint32_t lo, hi;
    } cases[] = {
        {"abc", 3896, 3896},
        {"\xA5\xA2\xA5\xA4\xA5\xB9", CDB_KATLO, CDB_KATHI},                 // katakana word
        {"\xA5\xB3\xA1\xBC\xA5\xD2\xA1\xBC", CDB_KATLO, CDB_KATHI},         // with long-vowel marks
        {"\xA5\xA2==\xA5\xA4", 0, CDB_KATLO - 1},                            // a pair key
        {"\xA5\xA2\xB0\xA1", 0, CDB_KATLO - 1},                              // katakana then kanji
        {"oil", 0, CDB_KATLO - 1},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.key);
        // The hash depends on how the database was initialised, even with no file: "abc" gives
        // 3896 here but 6869 in create mode.
        uint32_t b = cdb_hash(k.key);
        EXPECT_GE(b, k.lo);
        EXPECT_LE(b, k.hi);
    }
    EXPECT_EQ(cdb_close(1), 0);
}

// A key of the create-mode hash whose bucket is in the katakana range.
std::string keyinrange()
{
    // Tries "k0", "k1" and so on, reducing the raw hash itself, so the result does not depend on
    // the mode in force.
    for (int i = 0;; ++i) {
        std::string k = "k" + std::to_string(i);
        uint32_t b = cdb_rawhash(k.data(), k.size()) % CDB_NBUCKET;
        if (b >= CDB_KATLO && b <= CDB_KATHI)
            return k;
    }
}

TEST(CdbFile, SerialWrapsInTheKatakanaRange)
{
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(cdb_term(1), 0);
    std::string f = slurp(c.cdb);
    // Starts the serial two steps below the wrap. The new entry and the count change in the range
    // add one each, the other two changes add none, so it must end at 0; one step too many would
    // leave 1.
    ejt::put32(f, CDB_OFF_SERIAL, 0xFFFFFFFEu);
    ejt::write_file(c.cdb, f);
    ASSERT_EQ(c.open(), 0);
    std::string k = keyinrange();
    ASSERT_TRUE(cdb_addent(k.c_str(), 1, 0));
    ASSERT_TRUE(cdb_addcnt(k.c_str(), 1));    // 0xFFFFFFFF, then 0
    ASSERT_TRUE(cdb_addwcnt(k.c_str(), 2.5)); // leaves the serial alone
    ASSERT_TRUE(cdb_addent("abc", 1, 0));     // outside the range
    ASSERT_EQ(cdb_term(1), 0);
    f = slurp(c.cdb);
    EXPECT_EQ(le32(f, CDB_OFF_SERIAL), 0u);
    auto e = ejt::entries_of(f);
    EXPECT_EQ(e[k].first, 2);
    EXPECT_FLOAT_EQ(e[k].second, 2.5f);
}

TEST(CdbFile, AddsUpToExactlyTheViewSize)
{
    // The entry for "abc" takes 24 bytes. From CDB_MAXSIZE - 24 it ends exactly at the limit and
    // fits; from one byte higher it would end at CDB_MAXSIZE + 1 and is refused.
    struct {
        uint32_t used;
        bool fits;
    } cases[] = {{CDB_MAXSIZE - 24, true}, {CDB_MAXSIZE - 23, false}};
    for (auto &k : cases) {
        SCOPED_TRACE(k.used);
        corpusdir c;
        ASSERT_EQ(c.open(), 0);
        ASSERT_EQ(cdb_term(1), 0);
        std::string f = slurp(c.cdb);
        ejt::put32(f, CDB_OFF_USED, k.used);
        ejt::write_file(c.cdb, f);
        // Lengthens the file to match, because an open refuses a used size that points past the
        // end of the file.
        ASSERT_EQ(truncate(c.cdb.c_str(), CDB_MAXSIZE), 0);
        ASSERT_EQ(c.open(), 0);
        EXPECT_EQ(cdb_addent("abc", 1, 0), k.fits);
        EXPECT_FALSE(cdb_addent("xyz", 1, 0));  // full either way
        // A commit that does not fit writes nothing and answers -1.
        EXPECT_EQ(cdb_commit({{"new", 1, 1.0}}, 1), -1);
        ASSERT_EQ(cdb_term(1), 0);
        std::string g = slurp(c.cdb);
        EXPECT_EQ(le32(g, CDB_OFF_USED), k.fits ? CDB_MAXSIZE : k.used);
        EXPECT_EQ(le32(g, CDB_OFF_ENTRIES), k.fits ? 1u : 0u);
        EXPECT_EQ(le32(g, CDB_OFF_SENTENCES), 0u);
    }
}

// A database of three entries, closed, as the damage tests start from it.
std::string good_file(corpusdir &c)
{
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used in
    // a function that returns a string.
    EXPECT_EQ(c.open(), 0);
    EXPECT_EQ(cdb_commit({{"abc", 1, 1.0}, {"oil", 2, 2.0}, {"tea", 1, 1.0}}, 1), 0);
    EXPECT_EQ(cdb_term(1), 0);
    return slurp(c.cdb);
}

TEST(CdbFile, DamagedHeaderRefusesTheOpenAndTouchesNothing)
{
    // Head slot of "abc" under the create-mode hash. A sound head lies behind the header and below
    // the used size, so both 100 and the used size itself must be refused.
    const uint32_t abc = CDB_OFF_HEADS + 4 * 6869;
    struct {
        const char *name;
        std::function<void(std::string &)> damage;
    } cases[] = {
        {"short", [](std::string &f) { f.resize(CDB_HDRSIZE - 1); }},
        {"signature", [](std::string &f) { f[10] = 'X'; }},
        {"used below the header", [](std::string &f) { ejt::put32(f, 0, CDB_HDRSIZE - 4); }},
        {"used past the file", [](std::string &f) { ejt::put32(f, 0, static_cast<uint32_t>(f.size()) + 4); }},
        {"head inside the header", [=](std::string &f) { ejt::put32(f, abc, 100); }},
        {"head at used", [=](std::string &f) { ejt::put32(f, abc, ejt::le32(f, 0)); }},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        corpusdir c;
        std::string f = good_file(c);
        k.damage(f);
        ejt::write_file(c.cdb, f);
        // 2 is the answer for a damaged database file; a damaged journal or a second open gives 1.
        EXPECT_EQ(c.open(), 2);
        EXPECT_FALSE(cdb_opened());
        EXPECT_EQ(slurp(c.cdb), f);
        EXPECT_FALSE(std::filesystem::exists(c.sav));
        EXPECT_EQ(cdb_term(1), 0);
    }
}

// The open does not notice damage in the entries behind the bucket heads, so these files open with
// 0 and the error shows when the chain of "oil" is walked.
TEST(CdbFile, DamagedChainFailsTheOperationAndWritesNothing)
{
    struct {
        const char *name;
        std::function<void(std::string &, uint32_t)> damage;  // entry of "oil" at off
    } cases[] = {
        {"next past used", [](std::string &f, uint32_t off) { ejt::put32(f, off + 4, ejt::le32(f, 0)); }},
        {"cycle", [](std::string &f, uint32_t off) { ejt::put32(f, off + 4, off); }},
        {"key without NUL", [](std::string &f, uint32_t off) { std::memset(f.data() + off + 16, 'o', 8); }},
        {"size too large", [](std::string &f, uint32_t off) { ejt::put32(f, off, 1 << 20); }},
        {"size not the key's", [](std::string &f, uint32_t off) { ejt::put32(f, off, 28); }},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        corpusdir c;
        std::string f = good_file(c);
        // Takes the head of the bucket as the entry of "oil", which holds as long as no other key
        // of good_file heads the same bucket.
        uint32_t b = cdb_rawhash("oil", 3) % CDB_NBUCKET;
        uint32_t off = ejt::le32(f, CDB_OFF_HEADS + 4 * b);
        ASSERT_NE(off, 0u);
        k.damage(f, off);
        ejt::write_file(c.cdb, f);
        ASSERT_EQ(c.open(), 0);
        // The cycle case changes just the next offset and leaves the key in place, yet the answer
        // is still 0: a match does not count in a damaged chain.
        EXPECT_EQ(cdb_find("oil"), 0u);
        // A commit is all or nothing: "abc" is sound and comes first, but it is not raised either
        // when "oil" fails. The answer 1 means damage, where -1 means no room.
        EXPECT_EQ(cdb_commit({{"abc", 1, 1.0}, {"oil", 1, 1.0}}, 1), 1);
        EXPECT_FALSE(cdb_addcnt("oil", 1));
        EXPECT_EQ(cdb_term(1), 0);
        EXPECT_EQ(slurp(c.cdb), f);
        EXPECT_FALSE(std::filesystem::exists(c.jnl));
    }
}

TEST(CdbFile, EmptyOrInterruptedFileIsMadeFresh)
{
    for (int usedword0 : {0, 1}) {
        corpusdir c;
        // The first round leaves the file empty. The second has x bytes where the signature
        // belongs, yet is not refused with 2, because a used size of 0 marks a file to be made
        // anew.
        std::string f;
        if (usedword0)
            f = std::string(CDB_HDRSIZE + 8, 'x'), ejt::put32(f, 0, 0);
        ejt::write_file(c.cdb, f);
        ASSERT_EQ(c.open(), 0);
        ASSERT_EQ(cdb_term(1), 0);
        std::string g = slurp(c.cdb);
        ASSERT_GE(g.size(), CDB_HDRSIZE);
        EXPECT_EQ(le32(g, 0), CDB_HDRSIZE);
        EXPECT_EQ(std::memcmp(g.data() + 4, CDB_SIGNATURE, CDB_SIGLEN), 0);
    }
}

TEST(CdbFile, DamagedJournalFailsTheOpenOnceAndIsSetAside)
{
    corpusdir c;
    std::string f = good_file(c);
    ejt::write_file(c.jnl, "CDBJNL1");
    // The open fails but moves the journal to .bad, so the same journal cannot stop the next open,
    // and the database keeps its bytes.
    EXPECT_EQ(c.open(), 1);
    EXPECT_FALSE(cdb_opened());
    EXPECT_FALSE(std::filesystem::exists(c.jnl));
    EXPECT_EQ(slurp(c.jnl + ".bad"), "CDBJNL1");
    EXPECT_EQ(slurp(c.cdb), f);
    ASSERT_EQ(c.open(), 0);
    EXPECT_EQ(cdb_term(1), 0);
}

TEST(CdbFile, UseModeClosedWithMode1KeepsTheListForTheNextOpen)
{
    corpusdir c;
    good_file(c);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(cdb_init_create(0, "t", c.dir.c_str(), 0), 0);
        EXPECT_TRUE(cdb_inuse());
        EXPECT_EQ(cdb_close(1), 0);
    }
    ASSERT_EQ(cdb_init_create(0, "t", c.dir.c_str(), 0), 0);
    EXPECT_EQ(cdb_close(0), 0);
}

TEST(CdbFile, NamesAndSecondOpen)
{
    corpusdir c;
    // -1 answers a name that stands for no database, 1 a name that cannot be used as a plain file
    // name. cdb_term answers 0 after either.
    struct {
        const char *name;
        int result;
    } cases[] = {{"_Null_", -1}, {"", -1}, {"a/b", 1}, {".", 1}, {"..", 1}};
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(c.open(k.name), k.result);
        EXPECT_FALSE(cdb_opened());
        EXPECT_EQ(cdb_term(1), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(c.dir + "_Null_.lck"));
    ASSERT_EQ(c.open(), 0);
    // One database is open at a time: the second open fails before it creates a file and leaves
    // the first one open.
    EXPECT_EQ(c.open("other"), 1);
    EXPECT_TRUE(cdb_opened());
    EXPECT_FALSE(std::filesystem::exists(c.dir + "other.cdb"));
    EXPECT_EQ(cdb_term(1), 0);
    // A name too long for the guards' names fails the open.
    std::string longname(240, 'n');
    EXPECT_EQ(c.open(longname.c_str()), 1);
    EXPECT_FALSE(cdb_opened());
}

TEST(CdbFile, UseModeWithoutAFileAnswersNothing)
{
    corpusdir c;
    ASSERT_EQ(cdb_init_create(0, "t", c.dir.c_str(), 0), 0);
    EXPECT_FALSE(cdb_opened());
    EXPECT_EQ(cdb_getcnt("oil"), 0);
    EXPECT_EQ(cdb_nsent(), 0u);
    EXPECT_FALSE(std::filesystem::exists(c.cdb));
    EXPECT_EQ(cdb_close(0), 0);
}

TEST(CdbFile, UseModeReadsWhatCreateModeWrote)
{
    corpusdir c;
    good_file(c);
    // good_file wrote its entries under the create-mode hash. Direction 0 would choose the split
    // hash and look for "abc" in bucket 3896, not in 6869 where it is.
    ASSERT_EQ(cdb_init_create(1, "t", c.dir.c_str(), 0), 0);  // the plain hash
    EXPECT_TRUE(cdb_inuse());
    EXPECT_EQ(cdb_getcnt("oil"), 2);
    EXPECT_DOUBLE_EQ(cdb_getwcnt("oil"), 2.0);
    uint32_t n = 1;
    double w = 0.5;
    // cdb_getboth adds to what the caller passes in: 1 + 1 gives 2 and 0.5 + 1.0 gives 1.5.
    cdb_getboth("abc", &n, &w);
    EXPECT_EQ(n, 2u);
    EXPECT_DOUBLE_EQ(w, 1.5);
    EXPECT_EQ(cdb_nsent(), 1u);
    char name[258] = "x";
    uint32_t serial = 7;
    // Answers 1 when the caller's name or serial differs from the open database and overwrites
    // both, so the same call repeated answers 0.
    EXPECT_EQ(cdb_chkname(name, &serial), 1);
    EXPECT_STREQ(name, "t");
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(cdb_chkname(name, &serial), 0);
    EXPECT_TRUE(std::filesystem::exists(c.dir + "nolearn.nld"));
    EXPECT_EQ(cdb_close(0), 0);
}

} // namespace
