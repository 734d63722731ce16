// The dictionary list and its opening: optional lists, the list check,
// lexical-rule versions, a failed opening, the old-format conversion, the
// definition-table upgrade and the reload of user dictionaries that another
// process rewrote in place or replaced by rename.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dic/dicconv.h"
#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "dic_fixture.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"

using namespace dictest;

namespace {

using plain = std::vector<uint8_t>;

// Flattens a parsed list into one string, so a single comparison covers the number, order, kind,
// mode and path of its entries. It trusts `n` and does not look for an end entry.
std::string entries(const dicent *list, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::to_string(list[i].kind) + (list[i].rw ? "w " : " ") + list[i].path + ";";
    return s;
}

// `want` is compared only when `rc` is 0, so the refused cases leave it empty.
struct optcase {
    const char *name;
    const char *value;
    int kind;
    const char *mainpath;
    int rc;
    const char *want;  // kind, w when rw, path; per entry
};

TEST(DicList, OptionalLists)
{
    // The two long values separate two limits. The first is 199 characters, but its first name
    // makes a path of 1 + 195 + 4 = 200. The second is 200 characters, while its longest path is
    // only 1 + 194 + 4 = 199, so there the length of the value itself is what counts.
    std::string seven = "n1/n2/n3/n4/n5/n6/n7", eight = seven + "/n8";
    std::string v199 = std::string(195, 'x') + "/a/b";    // "/" + 195 + ".eud" passes the slot
    std::string v200 = std::string(194, 'x') + "/a/b/c";  // 200 characters
    const optcase cases[] = {
        {"two user dictionaries, the second writable", "ua/ub(open=rw)", DKIND_USER,
         "/d/x/ejuser.eud", 0, "2 /d/x/ua.eud;2w /d/x/ub.eud;"},
        {"empty names are skipped", "/ta//tb/", DKIND_TECH, "/d/plindor.etd", 0,
         "1 /d/ta.etd;1 /d/tb.etd;"},
        {"another option is not rw", "ua(open=ro)", DKIND_USER, "/d/u.eud", 0, "2 /d/ua.eud;"},
        {"a common list keeps the parenthesis", "c1(open=rw)", DKIND_COMMON, "/d/ejcom.dic", 0,
         "0 /d/c1(open=rw).dic;"},
        {"empty value", "", DKIND_USER, "/d/u.eud", 0, ""},
        {"seven names", seven.c_str(), DKIND_TECH, "/t.etd", 0,
         "1 /n1.etd;1 /n2.etd;1 /n3.etd;1 /n4.etd;1 /n5.etd;1 /n6.etd;1 /n7.etd;"},
        {"eight names", eight.c_str(), DKIND_TECH, "/t.etd", -1, ""},
        {"a path over its slot", v199.c_str(), DKIND_USER, "/u.eud", -1, ""},
        {"200 characters", v200.c_str(), DKIND_USER, "/u.eud", -1, ""},
        {"main path without a folder", "ua", DKIND_USER, "ejuser.eud", -1, ""},
    };
    for (const optcase &c : cases) {
        SCOPED_TRACE(c.name);
        dicent list[DICLIST_MAX + 1];
        char slots[DICLIST_MAX][DICOPT_PATH];
        int count = 0;
        // Common lists have a parser of their own that takes no kind and does not read options:
        // "c1(open=rw)" ends up whole in the file name, where the other parser would strip it and
        // set `rw`.
        int rc = c.kind == DKIND_COMMON ? diccomparse(c.value, c.mainpath, slots, list, &count)
                                        : dicoptparse(c.value, c.mainpath, c.kind, slots, list, &count);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(entries(list, count), c.want);
        }
    }
    // A long name that fits: the value just under 200 characters is taken.
    dicent list[DICLIST_MAX + 1];
    char slots[DICLIST_MAX][DICOPT_PATH];
    int count = 0;
    // 150 + 1 + 47 = 198 characters. The paths, "/" + name + ".eud", are 155 and 52 characters, so
    // neither limit is reached and both names are taken.
    std::string fits = std::string(150, 'y') + "/" + std::string(47, 'z');
    ASSERT_EQ(fits.size(), 198u);
    EXPECT_EQ(dicoptparse(fits.c_str(), "/u.eud", DKIND_USER, slots, list, &count), 0);
    EXPECT_EQ(count, 2);
}

TEST(DicList, Check)
{
    // An accepted list returns its number of entries. It must start with kinds 0, 1, 2 in that
    // order, and further entries may follow up to eight of a kind: 3 main entries + 7 of each kind
    // = 24. The refused long list has 1 + 8 = 9 common ones.
    struct chk {
        const char *name;
        std::vector<int> kinds;
        int want;
    } const cases[] = {
        {"the three main entries", {0, 1, 2}, 3},
        {"main entries out of order", {1, 0, 2}, -1},
        {"two entries", {0, 1}, -1},
        {"eight of each kind", {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}, 24},
        {"a ninth common dictionary", {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"an unknown kind", {0, 1, 2, 3}, -1},
    };
    for (const chk &c : cases) {
        SCOPED_TRACE(c.name);
        dicent list[DICLIST_MAX + 2];
        size_t n = c.kinds.size();
        for (size_t i = 0; i < n; ++i)
            list[i] = dicent{c.kinds[i], 0, "x"};
        // The check is given no count, so the entry of kind -1 is what ends the list.
        list[n] = dicent{-1, 0, nullptr};
        EXPECT_EQ(dicchklist(list), c.want);
    }
}

const char *const small_lex = "cat | n | 猫\ndog | n | 犬\n";

// Dictionaries that carry a lexical-rule version must agree on it, and those without one are left
// out of the comparison. With 3, none, none the result is 3; with 3, none, 4 the opening fails.
TEST(DicSet, LexicalRuleVersions)
{
    struct vcase {
        const char *name;
        int com, tech, user;
        int rc, ver;
    } const cases[] = {
        {"none carries one", -1, -1, -1, 0, -1},
        {"the common one alone", 3, -1, -1, 0, 3},
        {"two agree", -1, 3, 3, 0, 3},
        {"two differ", 3, 4, -1, -1, -1},
        {"the user one differs", 3, -1, 4, -1, -1},
    };
    for (const vcase &c : cases) {
        SCOPED_TRACE(c.name);
        // A negative version leaves the option out, which builds a dictionary that carries none.
        auto opt = [](int v) { return v < 0 ? std::string() : " --lexver " + std::to_string(v); };
        std::string com = build("v.dic", small_lex, "--kind common" + opt(c.com));
        std::string tech = build("v.etd", small_lex, "--kind technical" + opt(c.tech));
        std::string user = build("v.eud", small_lex, "--kind user" + opt(c.user));
        // The odd starting value shows that the opening sets the version itself, to -1 both when
        // no dictionary has one and when two differ.
        int16_t ver = 77;
        EXPECT_EQ(dicopen_all(com.c_str(), tech.c_str(), user.c_str(), &ver), c.rc);
        EXPECT_EQ(ver, c.ver);
        // The user dictionary comes last, so its descriptor tells whether the whole set stayed
        // open or was closed again after a mismatch.
        EXPECT_EQ(dicfiles[2].fd >= 0, c.rc == 0);
        dicclose_all();
    }
}

TEST(DicSet, FailureAtTheThirdEntryLeavesNothingOpen)
{
    std::string com = build("f.dic", small_lex, "--kind common");
    std::string tech = build("f.etd", small_lex, "--kind technical");
    std::string log = tmpdir() + "/f.log";
    int16_t ver;
    // Shows that the first two files open properly, so the failure below can only come from the
    // missing third one.
    ASSERT_EQ(dicopen_all(com.c_str(), tech.c_str(), com.c_str(), &ver), 0);  // any file serves
    dicclose_all();
    std::string missing = tmpdir() + "/no-such.eud";
    // The first two entries are already open when the third fails. The checks that follow see
    // whether their descriptors, the counts per kind and the search buffer were given back.
    EXPECT_EQ(dicopen_all(com.c_str(), tech.c_str(), missing.c_str(), &ver), -1);
    for (const dicfile &d : dicfiles)
        EXPECT_LT(d.fd, 0);
    EXPECT_EQ(dkindcnt[0] + dkindcnt[1] + dkindcnt[2], 0);
    EXPECT_EQ(dsrchbuf, nullptr);
    // A retried opening starts from nothing and succeeds.
    std::string user = build("f.eud", small_lex, "--kind user");
    ASSERT_EQ(dicopen_all(com.c_str(), tech.c_str(), user.c_str(), &ver), 0);
    EXPECT_EQ(dkindcnt[0], 1);
    EXPECT_EQ(dkindcnt[2], 1);
    dicclose_all();
}

// ---- old format ---------------------------------------------------------------

size_t page_off(const plain &v, int rec)
{
    // A directory record names its page by number, so the offset has to go through the record
    // instead of using `rec` as the page number.
    int page = rd_les16(v.data() + blockoff(v, DINF_DIR_BLOCK) + rec * DDIR_REC + DDIR_PAGE);
    return blockoff(v, DINF_DATA_BLOCK) + static_cast<size_t>(page) * DIC_PAGE;
}

// A technical dictionary whose entry "long" fills a page and its
// continuation; pages 0 and the one after the continuation hold short ones.
std::string old_lex()
{
    std::string lex;
    // Counting from 100 keeps the numbers at three digits, so the names sort in the order they are
    // made, with "long" between the two groups.
    for (int i = 0; i < 40; ++i)
        lex += "a" + std::to_string(100 + i) + " | n | 語\n";
    lex += "long | n | 長い | sec1=text:" + std::string(2400, 'c') + "\n";
    for (int i = 0; i < 40; ++i)
        lex += "z" + std::to_string(100 + i) + " | n | 語\n";
    return lex;
}

struct oldfile {
    plain good;    // the current-format image
    plain aged;    // flag cleared, bits 0-1 set in two slots of record 0
    int contrec;   // directory record of the continuation page
};

// Derives the old-format file from a freshly built one by changing only the bits a conversion has
// to put right. That makes `good` the exact image expected after the conversion.
oldfile make_old(const std::string &path)
{
    oldfile o;
    std::string src = build("old.etd", old_lex(), "--kind technical --phrases none");
    o.good = plain_load(src);
    o.aged = o.good;
    // With this flag cleared, the opening takes the file for the old format.
    o.aged[DINF_FLAGS] &= static_cast<uint8_t>(~DINF_FLAG_CURRENT);
    size_t p0 = page_off(o.aged, 0);
    // Both changed slots, 0 and 5, lie in the page of record 0, so a conversion has just one data
    // page to rewrite.
    o.aged[p0 + 0 * DIC_SLOT + DSLOT_WORD] |= 3;
    o.aged[p0 + 5 * DIC_SLOT + DSLOT_WORD] |= 1;
    o.contrec = -1;
    int n = rd_le16(o.good.data() + DINF_NRECS);
    // Looks for the page that "long" has to itself: slot 0 has a valid offset, while slot 1 has a
    // negative one and part of speech 0. The record after it is the continuation. The loop stops
    // one short of the end so that `r + 1` is still a record; -1 remains when nothing matches.
    for (int r = 0; r + 1 < n; ++r) {
        const uint8_t *pg = o.good.data() + page_off(o.good, r);
        if (rd_les16(pg) >= 0 && rd_les16(pg + DIC_SLOT) < 0 && pg[DIC_SLOT + DSLOT_POS] == 0)
            o.contrec = r + 1;
    }
    plain_store(path, o.aged);
    return o;
}

int counted_pwrites = 0;
// Forwards to the default table, not the current one: the current `pwrite` is this function while
// it is installed, and calling that would recurse without end.
ssize_t counting_pwrite(int fd, const void *b, size_t n, off_t off)
{
    ++counted_pwrites;
    return plat_vfs_default.pwrite(fd, b, n, off);
}

TEST(OldFormat, ReadOnlyTechnicalIsConvertedThroughASecondHandle)
{
    std::string path = tmpdir() + "/aged.etd";
    oldfile o = make_old(path);
    // A continuation after record 1 means that "long" does not start in record 0, the page with
    // the changed slots.
    ASSERT_GT(o.contrec, 1);
    dicfile_close_all();
    counted_pwrites = 0;
    plat_vfs_cur.pwrite = counting_pwrite;
    int16_t ver = -1;
    int rc = dicopen1(path.c_str(), 1, DKIND_TECH, "r", &ver);
    // Restored before the first assertion, since a failing ASSERT leaves the test at once and
    // would keep the counter installed for later tests.
    plat_vfs_cur = plat_vfs_default;
    ASSERT_EQ(rc, 0);
    EXPECT_FALSE(dicfiles[1].rw);
    EXPECT_EQ(dicfiles[1].inf[DINF_FLAGS], DINF_FLAG_CURRENT);
    // One changed page and the info block; every other byte as built.
    EXPECT_EQ(counted_pwrites, 2);
    plain now = plain_load(path);
    ASSERT_EQ(now.size(), o.good.size());
    // The caller asked for "r" and the handle stays read-only, yet the file on disk has been
    // converted.
    EXPECT_TRUE(now == o.good);
    // Empties the page cache first, so that the look-up does not depend on pages cached earlier.
    // "long" runs over into the continuation page, which must have come through the conversion
    // intact.
    dcache_reset();
    answer a = lookup(1, "long", -1, DKIND_TECH);
    EXPECT_EQ(a.rc, 1);
    dicfile_close_all();
}

TEST(OldFormat, CommonRefusedAndFailuresLeaveItToBeRedone)
{
    std::string path = tmpdir() + "/aged2.etd";
    oldfile o = make_old(path);
    int16_t ver = -1;
    dicfile_close_all();
    // An old-format file opened as a common dictionary is refused and must not be touched, not
    // even in part.
    EXPECT_EQ(dicopen1(path.c_str(), 0, DKIND_COMMON, "r", &ver), -1);
    EXPECT_TRUE(plain_load(path) == o.aged);

    struct fcase {
        const char *name;
        plat_call call;
    } const fails[] = {{"page write fails", PLAT_PWRITE}, {"sync fails", PLAT_FSYNC}};
    for (const fcase &f : fails) {
        SCOPED_TRACE(f.name);
        // The round before ended with a converted file, so each round starts again from the old
        // image.
        plain_store(path, o.aged);
        plat_inject_fail(f.call, 1, EIO);
        EXPECT_EQ(dicopen1(path.c_str(), 2, DKIND_USER, "r+", &ver), -1);
        plat_inject_reset();
        EXPECT_LT(dicfiles[2].fd, 0);
        plain now = plain_load(path);
        // The current flag may reach the file only after the pages are written and synced. Were it
        // set after a failure, the next opening would take a half-converted file for a finished
        // one and never repeat the work.
        EXPECT_EQ(now[DINF_FLAGS] & DINF_FLAG_CURRENT, 0);
        // The next opening converts it.
        EXPECT_EQ(dicopen1(path.c_str(), 2, DKIND_USER, "r+", &ver), 0);
        EXPECT_TRUE(plain_load(path) == o.good);
        dicfile_close_all();
    }
}

// ---- definition-table upgrade -------------------------------------------------

struct attrinfo {
    std::string name;
    // `base` is the index just before the attribute's first value in the value table. `shift` and
    // `width` are the two numbers of the schema's attr line.
    int base, shift, width;
    uint32_t mask;
    std::vector<std::string> values;
};

std::string tstr(const uint8_t *tbl, int off)
{
    // Offset 0 stands for no string. An offset outside the string area gives "?", so a broken
    // reference shows up in the compared text instead of being read from beyond the table.
    if (off <= 0 || off >= DTBL_STRLEN)
        return "?";
    return std::string(reinterpret_cast<const char *>(tbl + DTBL_STRINGS + off));
}

std::vector<attrinfo> decode(const uint8_t *tbl)
{
    std::vector<attrinfo> out;
    for (int r = 0; r < DTBL_NROWS; ++r) {
        const uint8_t *row = tbl + DTBL_ROWS + r * DTBL_ROW;
        int16_t name = rd_les16(row);
        // The rows in use are contiguous, and the first one without a name ends them.
        if (name <= 0)
            break;
        attrinfo a{tstr(tbl, name), rd_le16(row + 2), row[8], row[9], rd_le32(row + 4), {}};
        // Value n of an attribute sits at `base + n`, and the run ends at the first offset below
        // 1. With hm and an at `base + 1` and `base + 2`, an added third value belongs at `base +
        // 3`.
        for (int i = a.base + 1; i < DTBL_NVALUES; ++i) {
            int16_t v = rd_les16(tbl + DTBL_VALUES + 2 * i);
            if (v < 1)
                break;
            a.values.push_back(tstr(tbl, v));
        }
        out.push_back(a);
    }
    return out;
}

// Writes each attribute as name@shift+width:values; so that "attr reg 0 2" with value 1 formal
// reads "reg@0+2:formal,;". An empty list gives an empty string.
std::string show(const std::vector<attrinfo> &as)
{
    std::string s;
    for (const attrinfo &a : as) {
        s += a.name + "@" + std::to_string(a.shift) + "+" + std::to_string(a.width) + ":";
        for (const std::string &v : a.values)
            s += v + ",";
        s += ";";
    }
    return s;
}

std::string schema_file(const std::string &name, const std::string &attrs)
{
    std::string p = tmpdir() + "/" + name + ".sch";
    // The lexicon entry compiled with this schema is a noun, so "n" has to be declared here; the
    // test of moved strings also reads it back at position 1.
    write_text(p, "pos 1 n\npos 10 vt\n" + attrs);
    return p;
}

// A user dictionary built with `attrs`, with the upgrade flag set.
std::string upgradable(const std::string &name, const std::string &attrs)
{
    std::string sch = schema_file(name, attrs);
    std::string src = tmpdir() + "/" + name + ".lex", out = tmpdir() + "/" + name + ".eud";
    write_text(src, "cat | n | 猫\n");
    std::string msg;
    EXPECT_EQ(ejdata("dic --kind user --schema " + sch + " -o " + out + " " + src, &msg), 0) << msg;
    plain v = plain_load(out);
    // Set in the finished file, so that the next opening runs the table upgrade.
    v[DINF_TBLUPG] = '1';
    plain_store(out, v);
    return out;
}

// Points into `v`, so it is valid only while that image exists and is not resized.
const uint8_t *file_tbl(const plain &v) { return v.data() + blockoff(v, DINF_TBL_BLOCK); }

// One-bit attributes at bits 0 to n - 1. Eighteen of them use bits 0 to 17, which leaves bits to
// spare, so in that case it is the lack of a row that keeps infhd out.
std::string many_attrs(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "attr a" + std::to_string(i) + " " + std::to_string(i) + " 1\nvalue 1 y\n";
    return s;
}

// The upgrade appends "hs la" to the values of an existing sem attribute, at any index. Only at
// index 2, the main user dictionary, does it also add infhd, three bits wide, right after the last
// attribute: sem at 2 + 4 puts it at bit 6. A phpos attribute is turned into infhd in place and
// keeps its bits, here 27 to 29.
TEST(TableUpgrade, SemAndInfhd)
{
    const std::string infhd = "infhd@6+3:1,2,3,4,5,6,7,;";
    struct ucase {
        const char *name;
        std::string attrs;
        int index;
        std::string want;
    } const cases[] = {
        {"sem last, main user dictionary", "attr reg 0 2\nvalue 1 formal\nattr sem 2 4\nvalue 1 hm\nvalue 2 an\n", 2,
         "reg@0+2:formal,;sem@2+4:hm,an,hs la,;infhd@6+3:1,2,3,4,5,6,7,;"},
        {"sem not last", "attr sem 0 4\nvalue 1 hm\nvalue 2 an\nattr reg 4 2\nvalue 1 formal\nvalue 2 informal\n", 3,
         "sem@0+4:hm,an,hs la,;reg@4+2:formal,informal,;"},
        {"no sem", "attr reg 0 2\nvalue 1 formal\n", 3, "reg@0+2:formal,;"},
        {"no sem, main", "attr reg 4 2\nvalue 1 formal\n", 2, "reg@4+2:formal,;" + infhd},
        {"last attribute ends at bit 28", "attr wide 0 29\n", 2, "wide@0+29:;"},
        {"phpos becomes infhd", "attr reg 0 2\nvalue 1 formal\nattr phpos 27 3\nvalue 1 p1\nvalue 2 p2\n", 2,
         "reg@0+2:formal,;infhd@27+3:1,2,3,4,5,6,7,;"},
        {"no row left", many_attrs(18), 2, show({}) /* filled below */},
    };
    for (const ucase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = upgradable(std::string("up") + std::to_string(&c - cases), c.attrs);
        plain before = plain_load(path);
        std::string want = c.want;
        // An empty expectation means that the table must stay as it was, so the text is taken from
        // the file before the opening.
        if (want.empty())
            want = show(decode(file_tbl(before)));
        dicfile_close_all();
        int16_t ver = -1;
        // Opened with "r", although the upgraded table must still reach the file, as the checks
        // below require.
        ASSERT_EQ(dicopen1(path.c_str(), c.index, DKIND_USER, "r", &ver), 0);
        EXPECT_EQ(show(decode(dicfiles[c.index].tbl)), want);
        dicfile_close_all();
        // Written back: the file's own table reads the same.
        plain after = plain_load(path);
        EXPECT_EQ(show(decode(file_tbl(after))), want);
        bool same = before == after;
        // The file may change only if its table did: when the upgrade finds nothing to add, every
        // byte stays the same, the upgrade flag included.
        EXPECT_EQ(same, show(decode(file_tbl(before))) == want);
        // Opening it again changes nothing more.
        ASSERT_EQ(dicopen1(path.c_str(), c.index, DKIND_USER, "r+", &ver), 0);
        dicfile_close_all();
        EXPECT_TRUE(plain_load(path) == after);
    }
}

TEST(TableUpgrade, MovedStringsKeepEveryReference)
{
    // A part-of-speech name stored after the insertion point still reads the same.
    std::string path = upgradable("moved", "attr sem 0 4\nvalue 1 hm\nattr reg 4 2\nvalue 1 formal\n");
    plain v = plain_load(path);
    uint8_t *tbl = v.data() + blockoff(v, DINF_TBL_BLOCK);
    // The name of the second row, "reg", is stored behind the values of sem, so adding a value to
    // sem moves it.
    int regname = rd_les16(tbl + DTBL_ROWS + DTBL_ROW);
    // Makes a part-of-speech name share that string. The insertion must then correct two
    // references to it, one in the rows and one in the names; one left behind would read from the
    // wrong place.
    wr_le16(tbl + DTBL_POSNAMES + 2 * 200, static_cast<uint16_t>(regname));
    plain_store(path, v);
    ASSERT_EQ(dictbl_chksem(tbl), 1);
    ASSERT_EQ(dictbl_addsem(tbl), 1);
    EXPECT_EQ(tstr(tbl, rd_les16(tbl + DTBL_POSNAMES + 2 * 200)), "reg");
    EXPECT_EQ(tstr(tbl, rd_les16(tbl + DTBL_POSNAMES + 2 * 1)), "n");
    EXPECT_EQ(show(decode(tbl)), "sem@0+4:hm,hs la,;reg@4+2:formal,;");
    // Once "hs la" is present, the check reports nothing to do and a second addition does nothing,
    // so repeated upgrades cannot add the value twice.
    EXPECT_EQ(dictbl_chksem(tbl), 0);
    EXPECT_EQ(dictbl_addsem(tbl), 0);
}

TEST(TableUpgrade, FullStringAreaSkipsTheAddition)
{
    std::string path = upgradable("full", "attr sem 0 4\nvalue 1 hm\n");
    plain v = plain_load(path);
    uint8_t *tbl = v.data() + blockoff(v, DINF_TBL_BLOCK);
    // A part of speech whose name fills the string area to its last bytes.
    int at = DTBL_STRLEN - 4;
    std::memcpy(tbl + DTBL_STRINGS + at, "abc", 4);
    wr_le16(tbl + DTBL_POSNAMES + 2 * 201, static_cast<uint16_t>(at));
    std::vector<uint8_t> copy(tbl, tbl + DTBL_SIZE);
    EXPECT_EQ(dictbl_addsem(tbl), 0);
    EXPECT_EQ(dictbl_fixinfhd(tbl), 0);
    // A refused addition must leave the table exactly as it was, without a row or value half
    // entered.
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), tbl));
}

TEST(TableUpgrade, WithoutAWritableHandleTheUpgradeStaysInMemory)
{
    std::string path = upgradable("ro", "attr reg 0 2\nvalue 1 formal\n");
    plain before = plain_load(path);
    dicfile_close_all();
    int16_t ver = -1;
    // The first open is the read-only one the caller asked for; the second is the writable handle
    // for writing the upgrade back. Failing only the second still lets the dictionary open.
    plat_inject_fail(PLAT_OPEN, 2, EACCES);  // the second handle
    int rc = dicopen1(path.c_str(), 2, DKIND_USER, "r", &ver);
    plat_inject_reset();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(show(decode(dicfiles[2].tbl)), "reg@0+2:formal,;infhd@2+3:1,2,3,4,5,6,7,;");
    // The file still has its upgrade flag and old table, so the "r+" opening below has an upgrade
    // to write and runs into the injected failure.
    EXPECT_TRUE(plain_load(path) == before);
    dicfile_close_all();
    // A write-back that fails refuses the dictionary.
    plat_inject_fail(PLAT_PWRITE, 1, EIO);
    EXPECT_EQ(dicopen1(path.c_str(), 2, DKIND_USER, "r+", &ver), -1);
    plat_inject_reset();
    dicfile_close_all();
}

// ---- reload -------------------------------------------------------------------

std::string user_lex(int n)
{
    std::string lex;
    // Counting from 1000 makes 5 entries end at word1004 and 400 at word1399, so word1300 is found
    // only in the bigger dictionary.
    for (int i = 0; i < n; ++i)
        lex += "word" + std::to_string(1000 + i) + " | n | 語\n";
    return lex;
}

TEST(DicReload, GrownInPlaceThenReplacedByRename)
{
    std::string com = build("r.dic", small_lex, "--kind common");
    std::string tech = build("r.etd", small_lex, "--kind technical");
    std::string user = build("r.eud", user_lex(5), "--kind user");
    std::string bigger = build("r2.eud", user_lex(400), "--kind user");
    std::string other = build("r3.eud", "zebra | n | 縞馬\n", "--kind user");
    std::string extra = build("r4.eud", "extra | n | 余分\n", "--kind user");
    dicent list[] = {{DKIND_COMMON, 0, com.c_str()}, {DKIND_TECH, 0, tech.c_str()},
                     {DKIND_USER, 1, user.c_str()}, {DKIND_USER, 0, extra.c_str()},
                     {-1, 0, nullptr}};
    int16_t ver;
    ASSERT_EQ(dicsetup(list, 1, &ver), 0);
    EXPECT_EQ(lookup(2, "word1300", -1, DKIND_USER).rc, 0);

    // Another process rewrites the file in place, growing it.
    pid_t p = ejt::spawn([&] {
        std::string data = read_text(bigger);
        // Opened without truncation: the same file is overwritten from the start, and the longer
        // data covers all of the old.
        int fd = open(user.c_str(), O_WRONLY);
        if (fd < 0 || pwrite(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
            return 1;
        close(fd);
        return 0;
    });
    ASSERT_EQ(ejt::reap(p), 0);
    ASSERT_EQ(dicreload_user(), 0);
    EXPECT_EQ(lookup(2, "word1300", -1, DKIND_USER).rc, 1);
    // The size kept from the first opening would be too small for the grown file, so the reload
    // has to refresh it.
    EXPECT_EQ(dicfiles[2].filesize, static_cast<int64_t>(read_text(bigger).size()));

    // Then replaces it by rename.
    p = ejt::spawn([&] {
        std::string tmp = user + ".new";
        write_text(tmp, read_text(other));
        // A rename puts another file under the same path. A descriptor that is already open keeps
        // reading the old one, so the reload must open the path again.
        return rename(tmp.c_str(), user.c_str()) == 0 ? 0 : 1;
    });
    ASSERT_EQ(ejt::reap(p), 0);
    ASSERT_EQ(dicreload_user(), 0);
    EXPECT_EQ(lookup(2, "zebra", -1, DKIND_USER).rc, 1);
    EXPECT_EQ(lookup(2, "word1300", -1, DKIND_USER).rc, 0);
    // Reloading must not count the dictionary twice or move it: there are still two user
    // dictionaries, the main one is first at index 2 and writable, and the second still answers.
    EXPECT_EQ(dkindcnt[DKIND_USER], 2);
    EXPECT_EQ(dkindidx[DKIND_USER][0], 2);
    EXPECT_EQ(dicfiles[2].number, 0);
    EXPECT_TRUE(dicfiles[2].rw);
    EXPECT_EQ(lookup(3, "extra", -1, DKIND_USER).rc, 1);

    // A damaged replacement fails the reload and keeps the last good one.
    write_text(user + ".bad", "not a dictionary");
    ASSERT_EQ(rename((user + ".bad").c_str(), user.c_str()), 0);
    // The new file has to prove good before the old state is given up; otherwise a damaged
    // replacement would leave no user dictionary to search.
    EXPECT_EQ(dicreload_user(), -1);
    EXPECT_EQ(lookup(2, "zebra", -1, DKIND_USER).rc, 1);
    dicclose_all();
}

} // namespace
