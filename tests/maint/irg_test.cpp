// The user irregular-inflection file merged into a small system table:
// order, conversion, records left out, damaged files, memory failures and
// the data tool's round trip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dic/irg_layout.h"
#include "maint/dirg.h"
#include "maint/dirg_build.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/morphfile_layout.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/testenv.h"

namespace {

// One record of an .irg file as written here, in any order and of any
// length (the data tool refuses what these tests need to show).
struct urec {
    // The inflected form, the base-form text (possibly several words, from which index picks one)
    // and the part-of-speech text stored with it.
    std::string key, form, second;
    int kind;
    int index = 0;
    bool deleted = false;
};

// Builds the image in four parts: an 8-byte header with the record count and pool size, the
// fixed-size records, the pool of NUL-terminated texts, and zero padding to a multiple of four.
// The records and the pool grow side by side because a text's offset is known only once it is
// appended. No check is made on the records, which lets the tests write unsorted, oversized or
// unknown ones.
std::string irgfile(const std::vector<urec> &recs)
{
    std::string pool, rb;
    // Answers the offset the text starts at, counted from the pool's beginning and not from the
    // file's.
    auto text = [&](const std::string &s) {
        uint32_t at = static_cast<uint32_t>(pool.size());
        pool += s + '\0';
        return at;
    };
    for (const urec &r : recs) {
        uint8_t b[IRG_RECSIZE] = {};
        wr_le32(b + IRG_FORM, text(r.form));
        wr_le32(b + IRG_SECOND, text(r.second));
        b[IRG_KIND] = static_cast<uint8_t>(r.kind);
        // A deleted record has the marker in place of a key offset, and its key text is not put in
        // the pool. For other records the key goes in last, after form and second; the
        // damaged-file test relies on that to hit the final key.
        wr_le32(b + IRG_KEY, r.deleted ? IRG_DELETED : text(r.key));
        b[IRG_INDEX] = static_cast<uint8_t>(r.index);
        rb.append(reinterpret_cast<char *>(b), sizeof b);
    }
    uint8_t h[8];
    wr_le32(h, static_cast<uint32_t>(recs.size()));
    wr_le32(h + 4, static_cast<uint32_t>(pool.size()));
    // The header holds the pool size without the padding, so a pool of 5 bytes is followed by 3
    // zeros while the header still says 5.
    return std::string(reinterpret_cast<char *>(h), 8) + rb + pool + std::string(irg_pad4(pool.size()) - pool.size(), '\0');
}

// A small system table: been, ran, went.
struct systable {
    std::string pool;
    std::vector<uint8_t> rec;
    // A record holds the key's pool offset in 32 bits and the other texts as one-byte distances
    // from the key, so a text must start within 255 bytes of it. For "been", the first one added,
    // the key is at 1, "be" at distance 5, "v*" at 8 and "pp*" at 11.
    void add(const std::string &key, const std::string &base, const std::string &pos)
    {
        uint32_t k = static_cast<uint32_t>(pool.size());
        pool += key + '\0';
        uint8_t r[MIRG_RECSIZE] = {};
        wr_le32(r, k);
        r[MR_HEAD] = static_cast<uint8_t>(pool.size() - k);
        pool += base + '\0';
        r[MR_HPOS] = static_cast<uint8_t>(pool.size() - k);
        pool += "v*";
        pool += '\0';
        r[MR_POS] = static_cast<uint8_t>(pool.size() - k);
        pool += pos + '\0';
        // The unused texts point at the key's own NUL, distance 4 for "been", and so read as
        // empty.
        for (int at : {MR_FLAGS, MR_WORD, MR_SECOND, MR_PROP})
            r[at] = static_cast<uint8_t>(key.size());
        rec.insert(rec.end(), r, r + sizeof r);
    }
    systable()
    {
        // A lone NUL comes first, so no key has offset 0.
        pool = std::string(1, '\0');
        // Rows go in by ascending key, the order the merged table is expected to keep.
        add("been", "be", "pp*");
        add("ran", "run", "ps*");
        add("went", "go", "ps*");
    }
};

// What a merged record names, read through its offsets.
struct mview {
    std::string key, base, second, pos, prop;
    int number;
    std::string blank;  // the text byte 6 names (the key's end: "")
};

// Only the start is checked against the pool size; the text itself must end in a NUL inside the
// pool.
std::string at(const char *txt, uint32_t off, uint32_t size)
{
    return off < size ? std::string(txt + off) : "<outside>";
}

// Reads from the table currently in use, be it the system's or a merged one. The index is not
// checked, so it must be below mirg_num.
mview active(uint32_t i)
{
    const uint8_t *r = mirg_rec + size_t{i} * MIRG_RECSIZE;
    uint32_t k = rd_le32(r);
    return {at(mirg_txt, k, mirg_txtsize),           at(mirg_txt, k + r[MR_HEAD], mirg_txtsize),
            at(mirg_txt, k + r[MR_HPOS], mirg_txtsize), at(mirg_txt, k + r[MR_POS], mirg_txtsize),
            at(mirg_txt, k + r[MR_PROP], mirg_txtsize), r[MR_NUMBER],
            at(mirg_txt, k + r[MR_FLAGS], mirg_txtsize)};
}

std::vector<std::string> keys()
{
    std::vector<std::string> k;
    for (uint32_t i = 0; i < mirg_num; ++i)
        k.push_back(active(i).key);
    return k;
}

// Swaps the process-wide system table for the three-row one during each test. The engine is given
// pointers into sys, so sys must not change after SetUp, and the saved pointers must be put back
// before the fixture is destroyed.
struct Irg : ::testing::Test {
    ejt::tmpdir dir;
    systable sys;
    std::string user;
    const uint8_t *srec;
    const char *stxt;
    uint32_t snum, spool;

    void SetUp() override
    {
        srec = mirg_sysrec, stxt = mirg_systxt, snum = mirg_sysnum, spool = mirg_syspool;
        mirg_setsys(sys.rec.data(), sys.pool.data(), 3, static_cast<uint32_t>(sys.pool.size()));
        user = dir / "ejuser.eud";
    }
    void TearDown() override
    {
        // Injected failures are cleared first, in case a failed assertion left one armed; then the
        // merged table is dropped, and the original system table is put back last.
        plat_inject_reset();
        free_usrirgdic();
        mirg_setsys(srec, stxt, snum, spool);
    }
    // The engine is handed the dictionary's name and adds ".irg" itself, so the records go to
    // "ejuser.eud.irg". Each call overwrites the file of the one before.
    int merge(const std::string &bytes)
    {
        ejt::write_file(user + ".irg", bytes);
        return merge_usrirgdic(user.c_str());
    }
    // Compares pointers, not contents, so a merged copy with the same rows would not pass.
    bool system_active() const
    {
        return mirg_rec == mirg_sysrec && mirg_txt == mirg_systxt && mirg_num == 3 && mirg_txtsize == mirg_syspool;
    }
};

TEST_F(Irg, NewFormsStandInKeyOrderAmongTheSystemRecords)
{
    // Out of key order in the file: the merge sorts them (equal keys keep
    // the file's order).
    ASSERT_EQ(merge(irgfile({{"zipt", "zip", "v*", IRG_PAST},
                             {"learnt", "learn", "v*", IRG_PAST},
                             {"awoke", "awake", "v*", IRG_PASTX},
                             {"learnt", "learn", "v*", IRG_PASTPART},
                             {"ran", "run", "v*", IRG_PAST},
                             {"worse", "bad", "adj", IRG_COMP},
                             {"worst", "bad", "adj", IRG_SUP},
                             {"has", "have", "v*", IRG_PRES3}})),
              0);
    // Eight records go in, but "ran" is dropped because the system has that key: 7 + 3 = 10 rows.
    EXPECT_EQ(keys(), (std::vector<std::string>{"awoke", "been", "has", "learnt", "learnt", "ran", "went", "worse",
                                                "worst", "zipt"}));
    // Some kinds are expressed by a part-of-speech pattern (IRG_PAST gives "ps*") and others by a
    // property text with an empty pattern (IRG_PASTX). Among these rows only the IRG_PRES3 one
    // sets the number byte.
    struct want {
        uint32_t i;
        const char *base, *pos, *prop;
        int number;
    } w[] = {
        {0, "awake", "", "(tns pst)(spcl x3)", 0},
        {2, "have", "", "(tns prs)(psn 3)(spcl 3sp)", 's'},
        {3, "learn", "ps*", "", 0},
        {4, "learn", "pp*", "", 0},
        {7, "bad", "", "(frm cmp)", 0},
        {8, "bad", "", "(frm sup)", 0},
        {9, "zip", "ps*", "", 0},
        // System records are copied as they are.
        {1, "be", "pp*", "", 0},
        {5, "run", "ps*", "", 0},
    };
    for (const want &x : w) {
        SCOPED_TRACE(x.i);
        mview v = active(x.i);
        EXPECT_EQ(v.base, x.base);
        EXPECT_EQ(v.pos, x.pos);
        EXPECT_EQ(v.prop, x.prop);
        EXPECT_EQ(v.number, x.number);
        EXPECT_EQ(v.blank, "");
    }
    EXPECT_EQ(active(3).second, "v*");
    EXPECT_EQ(active(7).second, "adj");
    // The system table itself is untouched and still what reset brings back.
    free_usrirgdic();
    EXPECT_TRUE(system_active());
}

// The headword search follows the table in use through a merge, a second
// merge of other forms and the return to the system table.
TEST_F(Irg, HeadwordSearchFollowsTheTableInUse)
{
    EXPECT_EQ(mirg_find("ran"), 1);
    EXPECT_EQ(mirg_find("learnt"), -1);
    ASSERT_EQ(merge(irgfile({{"learnt", "learn", "v*", IRG_PAST},
                             {"awoke", "awake", "v*", IRG_PASTX},
                             {"learnt", "learn", "v*", IRG_PASTPART}})),
              0);
    EXPECT_EQ(mirg_find("awoke"), 0);
    EXPECT_EQ(mirg_find("learnt"), 2);  // the first of its two rows
    EXPECT_EQ(mirg_find("ran"), 4);
    EXPECT_EQ(mirg_find("went"), 5);
    // Other forms of the same lengths: a table of the same shape.
    ASSERT_EQ(merge(irgfile({{"burnt", "burn", "v*", IRG_PAST},
                             {"awoke", "awake", "v*", IRG_PASTX},
                             {"burnt", "burn", "v*", IRG_PASTPART}})),
              0);
    // Both merges give six rows and a pool of equal size, so a search that noticed a new table
    // only by those figures would still find "learnt" at 2.
    EXPECT_EQ(mirg_find("learnt"), -1);
    EXPECT_EQ(mirg_find("burnt"), 2);
    reset_usrirgdic();
    EXPECT_EQ(mirg_find("awoke"), -1);
    EXPECT_EQ(mirg_find("burnt"), -1);
    EXPECT_EQ(mirg_find("went"), 2);
}

TEST_F(Irg, RecordsLeftOut)
{
    // A record left out is no error: the merge still returns 0 and keeps the others. In the
    // 255-byte case, "dreamt", "dream" and the long text take 7 + 6 + 251 = 264 bytes, so the
    // pattern after them is out of a one-byte distance's reach, while "leapt" stays.
    struct lcase {
        const char *name;
        std::vector<urec> recs;
        std::vector<std::string> keys;
    } cases[] = {
        {"no records", {}, {"been", "ran", "went"}},
        {"a key the system has", {{"ran", "run", "v*", IRG_PASTPART}}, {"been", "ran", "went"}},
        {"deleted", {{"dreamt", "dream", "v*", IRG_PAST, 0, true}}, {"been", "ran", "went"}},
        {"kind 1", {{"dreamt", "dream", "v*", IRG_NONE}}, {"been", "ran", "went"}},
        {"texts past 255 bytes from the key",
         {{"dreamt", "dream", std::string(250, 'x'), IRG_PAST}, {"leapt", "leap", "v*", IRG_PAST}},
         {"been", "leapt", "ran", "went"}},
        {"key longer than 255", {{std::string(256, 'k'), "dream", "v*", IRG_PAST}}, {"been", "ran", "went"}},
        {"an unknown kind adds nothing of its own", {{"dreamt", "dream", "v*", 9}}, {"been", "dreamt", "ran", "went"}},
    };
    for (const lcase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge(irgfile(c.recs)), 0);
        EXPECT_EQ(keys(), c.keys);
    }
    // The skipped record's texts went with it: the pool holds the system
    // pool and the kept record's texts only.
    merge(irgfile(cases[4].recs));
    // Picks the 255-byte case by position, so a row inserted above it must shift this index. The
    // length 18 is given because the literal contains NULs.
    EXPECT_EQ(mirg_txtsize, sys.pool.size() + std::string("leapt\0leap\0v*\0ps*\0", 18).size());
}

TEST_F(Irg, WordIndexPicksABaseForm)
{
    // The index counts words from 1, with 0 meaning the first as well, and one past the end takes
    // the last word: 7 on "dream drea" gives "drea". A run of blanks is a single separator. A text
    // without words gives an empty base, yet the record is still merged.
    struct wcase {
        const char *form;
        int index;
        const char *base;
    } cases[] = {
        {"learn", 0, "learn"},       {"learn", 3, "learn"},     {"dream drea", 0, "dream"},
        {"dream drea", 1, "dream"},  {"dream drea", 2, "drea"}, {"dream drea", 7, "drea"},
        {"a  b   c", 3, "c"},         {"", 0, ""},               {"   ", 2, ""},
    };
    for (const wcase &c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.index));
        ASSERT_EQ(merge(irgfile({{"dreamt", c.form, "v*", IRG_PAST, c.index}})), 0);
        ASSERT_EQ(mirg_num, 4u);
        EXPECT_EQ(active(1).base, c.base);
    }
}

TEST_F(Irg, DamagedFilesAreFormatErrors)
{
    // Pool size 5: 5 bytes and 3 of padding.
    std::string five = irgfile({{"a", "c", "", IRG_PAST}});
    ASSERT_EQ(rd_le32(reinterpret_cast<const uint8_t *>(five.data()) + 4), 5u);
    ASSERT_EQ(five.size(), 8u + 20u + 8u);
    EXPECT_EQ(merge(five), 0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"a", "been", "ran", "went"}));
    std::string good = irgfile({{"dreamt", "dream", "v*", IRG_PAST}, {"leapt", "leap", "v*", IRG_PAST}});
    size_t pool = 8 + 2 * IRG_RECSIZE;
    // Takes the image by value, so each case damages its own copy and good stays intact.
    auto patch32 = [](std::string s, size_t off, uint32_t v) {
        wr_le32(reinterpret_cast<uint8_t *>(s.data()) + off, v);
        return s;
    };
    uint32_t P = rd_le32(reinterpret_cast<const uint8_t *>(good.data()) + 4);
    std::string noterm = good;
    // Padding zeros follow this byte, so a scan running past the pool would still find a NUL; the
    // end has to be judged by P, here 30.
    noterm[pool + P - 1] = 'x';  // the last text, the second key, loses its NUL
    // The wrapping count is chosen so that 20 * 0xCCCCCCCD leaves 4 in 32 bits, which would seem
    // to fit the file if the product were not computed wider. Offsets equal to P are refused too,
    // since the last valid one is P - 1.
    struct dcase {
        const char *name;
        std::string bytes;
        bool sizes;  // refused by its counts, before any allocation
    } cases[] = {
        {"ends inside the padding", five.substr(0, five.size() - 1), true},
        {"ends inside the pool", five.substr(0, 8 + 20 + 3), true},
        {"ends inside a record", good.substr(0, 8 + 30), true},
        {"no pool size", good.substr(0, 6), true},
        {"empty file", "", true},
        {"huge N in a short file", patch32(good, 0, 0x10000000), true},
        {"N that wraps 20 N", patch32(good, 0, 0xCCCCCCCD), true},
        {"huge P in a short file", patch32(good, 4, 0xFFFFFFF0), true},
        {"form offset at the pool's end", patch32(good, 8 + IRG_FORM, P), false},
        {"key offset past the pool", patch32(good, 8 + 20 + IRG_KEY, 0x7FFFFFFF), false},
        {"a text without NUL before the pool's end", noterm, false},
    };
    for (const dcase &c : cases) {
        SCOPED_TRACE(c.name);
        // Counts the file cannot hold allocate nothing but the file's own
        // image: a failure of the next allocation would answer -1.
        if (c.sizes)
            plat_inject_fail(PLAT_MALLOC, 2, ENOMEM);
        EXPECT_EQ(merge(c.bytes), 3);
        plat_inject_reset();
        EXPECT_TRUE(system_active());
    }
    // A deleted record's offsets are not used, so not checked.
    EXPECT_EQ(merge(patch32(irgfile({{"x", "y", "v*", IRG_PAST, 0, true}}), 8 + IRG_FORM, 0x7FFFFFFF)), 0);
}

TEST_F(Irg, MissingFileOrNameMergesNothing)
{
    EXPECT_EQ(merge_usrirgdic(user.c_str()), 0);
    EXPECT_TRUE(system_active());
    EXPECT_EQ(merge_usrirgdic(""), 0);
    EXPECT_EQ(merge_usrirgdic(nullptr), 0);
    // A name too long to open counts like a missing file: nothing is merged and the result is 0.
    std::string huge(5000, 'a');
    EXPECT_EQ(merge_usrirgdic(huge.c_str()), 0);
    // The caller's text is left as it was.
    char path[300];
    std::snprintf(path, sizeof path, "%s", user.c_str());
    ejt::write_file(user + ".irg", irgfile({{"dreamt", "dream", "v*", IRG_PAST}}));
    EXPECT_EQ(merge_usrirgdic(path), 0);
    EXPECT_EQ(std::string(path), user);
    EXPECT_EQ(mirg_num, 4u);
    // A second merge starts from the system table again.
    ejt::write_file(user + ".irg", irgfile({{"leapt", "leap", "v*", IRG_PAST}}));
    EXPECT_EQ(merge_usrirgdic(path), 0);
    // "dreamt" from the merge before is gone, so merges do not accumulate.
    EXPECT_EQ(keys(), (std::vector<std::string>{"been", "leapt", "ran", "went"}));
}

TEST_F(Irg, EveryAllocationFailureLeavesTheSystemTableActive)
{
    // Texts long enough to make the merged pool grow.
    std::vector<urec> recs;
    // Key, base and second take 6 + 61 + 101 = 168 bytes, which stays within the 255-byte reach,
    // so none of the six is dropped for its length.
    for (int i = 0; i < 6; ++i)
        recs.push_back({"form" + std::to_string(i), std::string(60, 'b'), std::string(100, 's'), IRG_PASTX});
    std::string bytes = irgfile(recs);
    bool conversion = false;
    // Fails the first allocation, then the second, and so on, until n exceeds the number the merge
    // makes and it succeeds with 3 + 6 rows.
    for (int n = 1; n < 20; ++n) {
        SCOPED_TRACE(n);
        plat_inject_fail(PLAT_MALLOC, n, ENOMEM);
        int r = merge(bytes);
        plat_inject_reset();
        if (r == 0) {
            EXPECT_EQ(mirg_num, 9u);
            break;
        }
        EXPECT_TRUE(r == -1 || r == 2) << r;
        conversion |= r == 2;
        EXPECT_TRUE(system_active());
    }
    // Result 2 must turn up at least once, which shows that the loop reached the failures reported
    // apart from the plain -1.
    EXPECT_TRUE(conversion);
}

TEST_F(Irg, DataToolRoundTripAndErrors)
{
    const char *src =
        "# forms\nspake | speak | v* | past\nlearnt | learn | v* | pastpart\nlearnt | learn | v* | past\n"
        "x | y | v* | 9 | deleted\nwrit | write wrote | v* | pastx | index=2\n";
    std::vector<uint8_t> img;
    std::string err, out;
    ASSERT_EQ(ejd_build_irg(src, "u.irg.txt", nullptr, &img, &err), 0) << err;
    ASSERT_EQ(ejd_dump_irg(img.data(), img.size(), nullptr, &out, &err), 0) << err;
    // The dump is ordered by key, equal keys stay in source order (pastpart before past), and
    // deleted records come last with their key text lost.
    EXPECT_EQ(out, "learnt | learn | v* | pastpart\nlearnt | learn | v* | past\nspake | speak | v* | past\n"
                   "writ | write wrote | v* | pastx | index=2\n(deleted) | y | v* | 9 | deleted\n");
    std::vector<uint8_t> again;
    ASSERT_EQ(ejd_build_irg(out, "dump", nullptr, &again, &err), 0) << err;
    // Building from the dump gives the same bytes, so the builder's output does not depend on the
    // order of the source lines.
    EXPECT_EQ(again, img);
    ASSERT_EQ(merge(std::string(img.begin(), img.end())), 0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"been", "learnt", "learnt", "ran", "spake", "went", "writ"}));
    EXPECT_EQ(active(6).base, "wrote");

    // A null where marks a source that must build. Two lines repeat each other when key, base,
    // kind and part of speech agree, where "v*,x" and "v* x" count as "v*" but "n" does not; a
    // different kind or a deleted mark keeps them apart. Blank and comment lines count in the
    // reported numbers.
    struct ecase {
        const char *src;
        const char *where, *what;
    } cases[] = {
        {"a | b | v* | past\nc | d | v*\n", ":2: ", "expected"},
        {"a | b | v* | gone\n", ":1: ", "bad kind"},
        {"a | b | v* | 0\n", ":1: ", "bad kind"},
        {"a | b | v* | 256\n", ":1: ", "bad kind"},
        {"a | b | v* | past | idx=2\n", ":1: ", "bad option"},
        {"a | b | v* | past\n\na | b | v*,x | past\n", ":3: ", "repeats line 1"},
        {"a | b | v* | past\na | b | v* x | past\n", ":2: ", "repeats line 1"},
        {"a | b | v* | past\nb | b | v* | past\n#\nb | b | n | past\n", nullptr, nullptr},
        {"a | b | v* | pastpart\na | b | v* | past\n", nullptr, nullptr},
        {"a | b | v* | past\na | b | v* | past | deleted\n", nullptr, nullptr},
    };
    for (const ecase &c : cases) {
        SCOPED_TRACE(c.src);
        int r = ejd_build_irg(c.src, "u.irg.txt", nullptr, &img, &err);
        EXPECT_EQ(r, c.where ? 1 : 0) << err;
        if (c.where) {
            EXPECT_EQ(err.rfind(std::string("u.irg.txt") + c.where, 0), 0u) << err;
            EXPECT_NE(err.find(c.what), std::string::npos) << err;
        }
    }
    // The past's POS pattern would lie 257 bytes from the key.
    std::string longtext = "a | b | " + std::string(252, 's') + " | past\n";
    EXPECT_EQ(ejd_build_irg(longtext, "u.irg.txt", nullptr, &img, &err), 1);
    EXPECT_NE(err.find("u.irg.txt:1: texts reach"), std::string::npos) << err;
    // The dump refuses what the engine refuses.
    ASSERT_EQ(ejd_build_irg("a | b | v* | past\n", "u", nullptr, &img, &err), 0);
    // One byte short is enough, as with the file cut inside its padding that the merge answers
    // with 3.
    std::vector<uint8_t> cut(img.begin(), img.end() - 1);
    EXPECT_EQ(ejd_dump_irg(cut.data(), cut.size(), nullptr, &out, &err), 1);
}

} // namespace
