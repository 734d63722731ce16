// The no-learn list: fresh file, entries, the limits, patterns, dump, and
// the list compiled by the data tool from a readable source.
#include "corpus/corpus_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "corpus/nld.h"
#include "corpus/nld_build.h"
#include "corpus/nld_layout.h"
#include "plat/plat_testing.h"

namespace {

using ejt::le32;
using ejt::slurp;

// Exercises the no-learn list at three levels: directly through nld_init, nld_add and nld_del,
// through a database opened beside it, and through the builder, both as a command and as a call.
// listdir gives a test a private folder and the path of the list in it. The open list is state of
// the process, not an object, so a test has to close it before the next one opens its own. Several
// tests close and reopen, or read the file's bytes, to check what was really stored.
struct listdir {
    ejt::tmpdir d;
    std::string dir = d.str() + "/";
    std::string nld = dir + "nolearn.nld";
};

TEST(Nld, FreshListAndOneWord)
{
    listdir l;
    ASSERT_TRUE(nld_init(0, l.dir.c_str()));
    ASSERT_TRUE(nld_close(2));
    std::string f = slurp(l.nld);
    std::string want(NLD_HDRSIZE, '\0');
    // A fresh list is a header of zeros except for its first field, which holds the header's own
    // size.
    ejt::put32(want, 0, NLD_HDRSIZE);
    EXPECT_EQ(f, want);
    ASSERT_TRUE(nld_init(0, l.dir.c_str()));
    EXPECT_EQ(nld_hash("abc"), 550u);
    ASSERT_TRUE(nld_add("abc"));
    // A word already active is refused, which a caller sees as the same false as any other failed
    // add.
    EXPECT_FALSE(nld_add("abc"));
    ASSERT_TRUE(nld_close(2));
    f = slurp(l.nld);
    // One entry adds 16 bytes to the header: 8 bytes of fields, then "abc" with its NUL, padded
    // from 12 up to 16. The header is therefore 2252 - 16 = 2236 bytes.
    ASSERT_EQ(f.size(), 2252u);
    EXPECT_EQ(le32(f, NLD_OFF_ACTIVE), 1u);
    // The slot for hash 550 holds the file offset of the entry, and the first entry starts right
    // after the header.
    EXPECT_EQ(le32(f, NLD_OFF_HEADS + 4 * 550), NLD_HDRSIZE);
    const char entry[16] = {0, 0, 0, 0, 1, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(f.data() + NLD_HDRSIZE, entry, 16), 0);
}

TEST(Nld, RemoveReactivateAndTheLimitOf1024)
{
    listdir l;
    ASSERT_TRUE(nld_init(0, l.dir.c_str()));
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(nld_add(("w" + std::to_string(i)).c_str())) << i;
    EXPECT_FALSE(nld_add("one-too-many"));
    ASSERT_TRUE(nld_del("w5"));
    // Removing a word that was never listed succeeds and leaves the count alone, so only w5 brings
    // 1024 down to 1023.
    ASSERT_TRUE(nld_del("absent"));
    EXPECT_EQ(nld_active(), 1023u);
    // Takes the place w5 gave up, which puts the count back at 1024 and makes the next add fail.
    ASSERT_TRUE(nld_add("w1024"));
    EXPECT_FALSE(nld_add("w5"));  // reactivation counts against the limit too
    ASSERT_TRUE(nld_del("w1024"));
    ASSERT_TRUE(nld_add("w5"));   // the same entry again: no growth
    EXPECT_EQ(nld_active(), 1024u);
    EXPECT_FALSE(nld_add(std::string(256, 'x').c_str()));
    ASSERT_TRUE(nld_close(2));
    // The count is recounted at open.
    std::string f = slurp(l.nld);
    // Stores a false count of 3; the reopened list must still report 1024, so the stored figure is
    // not relied on.
    ejt::put32(f, NLD_OFF_ACTIVE, 3);
    ejt::write_file(l.nld, f);
    ASSERT_TRUE(nld_init(0, l.dir.c_str()));
    EXPECT_EQ(nld_active(), 1024u);
    ASSERT_TRUE(nld_close(1));
}

// A database closed with mode 1 leaves its list open, but the list no
// longer answers: only a list beside a database in use does.
TEST(Nld, AListAnswersOnlyWhileItsDatabaseIsInUse)
{
    listdir l;
    // The database is made from an empty file by the open with last argument 1; the later opens
    // with 0 are the ones that bring up the list.
    ejt::write_file(l.dir + "t.cdb", "");
    ASSERT_EQ(cdb_init_create(0, "t", l.dir.c_str(), 1), 0);
    ASSERT_EQ(cdb_term(1), 0);
    ASSERT_EQ(cdb_init_create(0, "t", l.dir.c_str(), 0), 0);
    ASSERT_TRUE(nld_add("thing"));
    EXPECT_TRUE(nld_test("thing"));
    ASSERT_EQ(cdb_term(1), 0);
    EXPECT_TRUE(nld_isopen());
    EXPECT_FALSE(nld_test("thing"));
    ASSERT_EQ(cdb_init_create(0, "t", l.dir.c_str(), 0), 0);  // in use again
    EXPECT_TRUE(nld_test("thing"));
    EXPECT_EQ(cdb_close(0), 0);
    EXPECT_FALSE(nld_test("thing"));
}

TEST(Nld, PatternsAndRemovedWordsInUseMode)
{
    listdir l;
    ejt::write_file(l.dir + "t.cdb", "");
    ASSERT_EQ(cdb_init_create(0, "t", l.dir.c_str(), 1), 0);  // makes the database
    ASSERT_EQ(cdb_term(1), 0);
    ASSERT_EQ(cdb_init_create(0, "t", l.dir.c_str(), 0), 0);  // use mode opens the list
    ASSERT_TRUE(nld_isopen());
    // Angle brackets make a pattern that matches inside a word, so "toilet" is hit through its
    // "oil". A plain entry must equal the whole word, so "thing" does not hit "things". With
    // nothing between the brackets the entry is taken literally: "<>" hits itself but not "a<>b".
    ASSERT_TRUE(nld_add("<oil>"));
    ASSERT_TRUE(nld_add("<>"));
    ASSERT_TRUE(nld_add("thing"));
    struct {
        const char *word;
        bool hit;
    } cases[] = {{"toilet", true}, {"oil", true}, {"thing", true}, {"things", false},
                 {"<>", true}, {"a<>b", false}, {"tea", false}};
    for (auto &k : cases)
        EXPECT_EQ(nld_test(k.word), k.hit) << k.word;
    ASSERT_TRUE(nld_del("<oil>"));
    ASSERT_TRUE(nld_del("thing"));
    EXPECT_FALSE(nld_test("toilet"));
    EXPECT_FALSE(nld_test("thing"));
    nld_result r;
    EXPECT_EQ(nld_dump(l.dir.c_str(), 0, &r), 0);
    // Of the three words added two were removed, so one is still active.
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.list.size(), 4u);
    // Unlike cdb_term(1), this closes the list as well, so even "<>", which was never removed,
    // stops answering.
    EXPECT_EQ(cdb_close(0), 0);
    EXPECT_FALSE(nld_isopen());
    EXPECT_FALSE(nld_test("<>"));
    // A folder without a list is no error to the dump: it returns 0 with a count of 0.
    ejt::tmpdir none;
    EXPECT_EQ(nld_dump(none.str().c_str(), 0, &r), 0);
    EXPECT_EQ(r.count, 0u);
}

TEST(Nld, DataToolCompilesAReadableList)
{
    ejt::tmpdir d;
    std::string out = d / "nolearn.nld";
    struct {
        const char *name;
        std::string source;
        int status;
        const char *message;  // in the tool's error output
    } cases[] = {
        {"words, a pattern, comments", "# general nouns\nthing\n\n  way  \n\xE3\x81\x93\xE3\x81\xA8\n<etc>\n", 0, ""},
        {"duplicate", "thing\nway\nthing\n", 1, "list.txt:3: duplicate word"},
        {"long word", std::string(256, 'a') + "\n", 1, "list.txt:1: word of 256 bytes or more"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Clears the output of the case before, so that the existence check below speaks of this
        // run alone.
        std::filesystem::remove(out);
        ejt::write_file(d / "list.txt", k.source);
        std::string cmd = std::string(EJDATA_EXE) + " nolearn -o " + out + " " + (d / "list.txt") + " 2>" + (d / "err");
        int st = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(st), k.status);
        EXPECT_NE(slurp(d / "err").find(k.message), std::string::npos) << slurp(d / "err");
        EXPECT_EQ(std::filesystem::exists(out), k.status == 0);
    }
    std::string many;
    for (int i = 0; i < 1025; ++i)
        many += "w" + std::to_string(i) + "\n";
    ejt::write_file(d / "list.txt", many);
    std::string cmd = std::string(EJDATA_EXE) + " nolearn -o " + out + " " + (d / "list.txt") + " 2>" + (d / "err");
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
    EXPECT_NE(slurp(d / "err").find("list.txt:1025: more than 1024 words"), std::string::npos);
    // The sample list holds its words.
    std::string sample = std::string(EJ_BINARY_DIR) + "/sample/corpus_db/";
    nld_result r;
    ASSERT_EQ(nld_dump(sample.c_str(), 0, &r), 0);
    std::set<std::string> got;
    for (auto &e : r.list)
        got.insert(e.text);
    for (const char *w : {"thing", "way", "kind", "case", "<etc>", "\x82\xB1\x82\xC6"})  // こと in Shift_JIS
        EXPECT_TRUE(got.count(w)) << w;
}

// A list that cannot be made after its check passed (too little room for
// the 4 MB view, a failed mapping or rename) leaves the list there before
// byte for byte, and no temporary; too little room is named with the room
// the list needs.  A list that is made replaces the old one whole.
TEST(Nld, ABuildThatFailsKeepsTheOldList)
{
    // Stands in for the text conversion the builder asks for; copying is enough because the words
    // here are ASCII.
    auto ascii = [](std::string_view u, std::string *e) {
        e->assign(u);
        return true;
    };
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "w" + std::to_string(i) + "\n";
    struct {
        const char *name;
        void (*fault)();
        std::string said;  // after "cannot write OUT: "
    } cases[] = {
        {"2 MB free",
         [] {
             // Reports 2,097,152 free bytes, half of what the 4 MB view needs, so the build must
             // stop for lack of room.
             plat_vfs_cur.freespace = [](int, uint64_t *b) {
                 *b = uint64_t{2} << 20;
                 return 0;
             };
         },
         std::string(std::strerror(ENOSPC)) + ": a no-learn list is 4 MB long while it is open"},
        {"the reservation refused", [] { plat_inject_fail(PLAT_FALLOCATE, 1, ENOSPC); },
         std::string(std::strerror(ENOSPC)) + ": a no-learn list is 4 MB long while it is open"},
        {"the view not mapped", [] { plat_inject_fail(PLAT_MMAP_SHARED, 1, ENOMEM); }, std::strerror(ENOMEM)},
        {"the rename refused", [] { plat_inject_fail(PLAT_RENAME, 1, EIO); }, std::strerror(EIO)},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ejt::tmpdir d;
        std::string out = d / "x.nld", err;
        ASSERT_EQ(nld_build_text("the\nof\n", "old.txt", out.c_str(), ascii, &err), 0) << err;
        std::string old = slurp(out);
        // Armed only after the old list is built, or the fault would hit that build instead.
        k.fault();
        EXPECT_EQ(nld_build_text(many, "new.txt", out.c_str(), ascii, &err), 1);
        // Both kinds of fault must be undone, the replaced function and the injected failure, or
        // they would reach the rebuild below and later tests.
        plat_vfs_cur = plat_vfs_default;
        plat_inject_reset();
        EXPECT_EQ(err, "cannot write " + out + ": " + k.said);
        EXPECT_TRUE(slurp(out) == old) << "the old list changed";
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(d.path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        // Only the list and its lock file may remain; a temporary left by the failed build would
        // show up as a third name.
        EXPECT_EQ(names, (std::vector<std::string>{"x.lck", "x.nld"}));
        ASSERT_EQ(nld_build_text(many, "new.txt", out.c_str(), ascii, &err), 0) << err;
        ASSERT_TRUE(nld_openpath(out.c_str(), 0, 0));
        // Exactly 1000 shows a replacement: had the old "the" and "of" been kept, the count would
        // be 1002.
        EXPECT_EQ(nld_active(), 1000u);
        EXPECT_TRUE(nld_close(1));
    }
}

} // namespace
