// The display of one lattice node built by hand, on the started sample
// engine: rows merged across dictionaries with their marks, items hidden,
// the order of the dictionary kinds, an entry without translations, and
// the display of headwords through the export.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "maint/dshow.h"
#include "maint/dtfld.h"
#include "morph/lextbl.h"
#include "ejmtdic.h"
#include "env/trbuf.h"
#include "morph/mswlist.h"
#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;

// Runs the engine on a private copy of the sample data for one test's lifetime. A constructor
// cannot use ASSERT, so it keeps the result of the initialize call in rc, and each test checks
// that before going on. The destructor body runs before the member d is destroyed, so the engine
// is ended while its folder object still exists.
struct started {
    ejt::tmpdir d;
    int rc;
    started()
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", d.path, fs::copy_options::recursive);
        fs::create_directories(d.path / "tmp");
        std::string key = ejt::make_key(
            {{"EJPATH", d.str()}, {"EJTMPDIR", d / "tmp"}, {"INIT_LOG_FILE", d / "tmp/init.log"}});
        ejmtdic_enable_morphana();
        rc = ejmtdic_initialize(key.c_str(), 0);
    }
    ~started() { ejmtdic_terminate(); }
};

// Node 1 with `target` as its own translations and no sections.
void node(const char *word, const char *pos, const std::string &target)
{
    mswinit();
    swrec &s = swlist[1];
    std::memset(&s, 0, sizeof s);
    std::strcpy(s.word, word);
    std::strcpy(s.pos, pos);
    // The memset above leaves the last byte zero, so a target cut at this bound is still
    // terminated. The word and part of speech are copied without a bound and have to fit their
    // fields.
    std::strncpy(s.target, target.c_str(), sizeof s.target - 1);
    s.dref = 1234;
    s.span = 1;
    s.pclist = PC_EMPTY;
    s.longoff = -1;
    for (int &x : s.sect)
        x = -1;
    // Slot 1 becomes the last one in use; without this count the record would lie beyond the
    // list's end.
    swnum = 2;
}

// The rows of node 1's block: "form|marks" each.
std::vector<std::string> rows(std::string *header = nullptr)
{
    // The buffer outlives the call and is passed by address with its size, so that dshow_node can
    // replace both. It starts at 16 bytes on purpose: the header of "sample" alone takes 26, so
    // the first call already has to enlarge it.
    static char *buf;
    static int size;
    int used = 0;
    if (!buf) {
        size = 16;
        buf = static_cast<char *>(std::malloc(size));
    }
    buf[0] = '\0';
    EXPECT_EQ(dshow_node(1, &buf, &size, &used), 0);
    std::string t(buf);
    // The header ends just after its eighth \x11. For "sample" without translations that is offset
    // 26, the whole text. EUC-JP characters have no bytes in the control range, so the search
    // cannot stop inside one.
    size_t h = 0;
    for (int i = 0; i < 8; ++i)
        h = t.find('\x11', h) + 1;
    if (header)
        *header = t.substr(0, h);
    std::vector<std::string> v;
    std::string r = t.substr(h);
    // Without this return the loop below would report one empty row for an entry that has none.
    if (r.empty())
        return v;
    size_t at = 0;
    // \x13 stands between rows and not after the last, so a failed search marks the final row;
    // npos as the length then takes all that is left.
    for (;;) {
        size_t e = r.find('\x13', at);
        std::string row = r.substr(at, e == std::string::npos ? e : e - at);
        // The separator is made printable for the expected values; a form without marks therefore
        // ends in a bare '|'.
        for (char &c : row)
            c = c == '\x12' ? '|' : c;
        v.push_back(row);
        if (e == std::string::npos)
            return v;
        at = e + 1;
    }
}

using sv = std::vector<std::string>;

TEST(DshowNode, RowsMarksAndOrder)
{
    started s;
    ASSERT_EQ(s.rc, 0);
    // EUC-JP: 見本 \xb8\xab\xcb\xdc, 語 \xb8\xec, 例 \xce\xe3
    struct ncase {
        const char *name;
        std::string target;
        sv want;
    };
    // Items are separated by blanks, and the dictionary tag follows \x02. The literals are split
    // before a tag "c" because C++ would read \x02c as the single byte 0x2c; "t" and "u" are no
    // hex digits and need no split.
    const ncase cases[] = {
        {"one row from two dictionaries", "\xb8\xab\xcb\xdc\x02u \xb8\xab\xcb\xdc\x02" "c",
         {"\xb8\xab\xcb\xdc|(u)(c)"}},
        {"merged marks kept once", "\xb8\xab\xcb\xdc\x02u \xb8\xab\xcb\xdc\x02u", {"\xb8\xab\xcb\xdc|(u)"}},
        {"hidden by mrg=n1", "\xb8\xec\tmrg=n1\x02" "c \xce\xe3\x02" "c", {"\xce\xe3|(c)"}},
        {"user, technical, common",
         "\xb8\xec\x02" "c \xce\xe3\x02t \xb8\xab\xcb\xdc\x02u", {"\xb8\xab\xcb\xdc|(u)", "\xce\xe3|(t)", "\xb8\xec|(c)"}},
        {"numbered dictionaries", "\xb8\xec\x02u1 \xb8\xec\x02u", {"\xb8\xec|(u1)(u)"}},
        {"a two-letter tag goes once", "\xb8\xec\x02" "ct", {"\xb8\xec|(c)(t)"}},
        // A user and a common record merged: the common record's item
        // carries both labels, the user's section its own.
        {"user mark, then the common mark, once each", "\xb8\xab\xcb\xdc\x02" "cu \xb8\xab\xcb\xdc\x02u",
         {"\xb8\xab\xcb\xdc|(u)(c)"}},
        {"a joined tag after both marks adds nothing",
         "\xb8\xab\xcb\xdc\x02u \xb8\xab\xcb\xdc\x02" "c \xb8\xab\xcb\xdc\x02" "cu", {"\xb8\xab\xcb\xdc|(u)(c)"}},
        {"no translations", "", {}},
        {"untagged counts as common", "\xb8\xec", {"\xb8\xec|"}},
    };
    for (const ncase &c : cases) {
        node("sample", "n", c.target);
        EXPECT_EQ(rows(), c.want) << c.name;
    }
    std::string header;
    node("sample", "n", "");
    rows(&header);
    EXPECT_EQ(header, "sample\x11n\x11\x11 \x11 \x11sample\x11\xcc\xbe\xbb\xec\x11\x11");
}

TEST(DshowNode, MergeLimitsAndKeys)
{
    // The row table is shared by the whole process, so rows left by an earlier test would shift
    // the indices and the limit checked here.
    dshownrow = 0;
    for (int i = 0; i < DSHOW_ROWS; ++i)
        EXPECT_EQ(dshow_merge(("k" + std::to_string(i)).c_str(), "(u)", nullptr, 0, 0), 0);
    // With the table full a new key is turned away with 1, while a key already in it still merges
    // and gives 0.
    EXPECT_EQ(dshow_merge("another", "(u)", nullptr, 0, 0), 1);
    EXPECT_EQ(dshow_merge("k3", "(c)", nullptr, 0, 0), 0);
    EXPECT_STREQ(dshowrows[3].marks, "(u)(c)");
    // Marks the row holds are not repeated; numbered ones are marks of their own.
    EXPECT_EQ(dshow_merge("k3", "(c)(u)(t)", nullptr, 0, 0), 0);
    EXPECT_STREQ(dshowrows[3].marks, "(u)(c)(t)");
    EXPECT_EQ(dshow_merge("k3", "(u1)(c)", nullptr, 0, 0), 0);
    EXPECT_STREQ(dshowrows[3].marks, "(u)(c)(t)(u1)");
    // A result of 0 means the same key: a trailing "(t)" is disregarded in the comparison, a
    // trailing "(u)" is not.
    EXPECT_EQ(dshow_keycmp("ab(t)", "ab"), 0);
    EXPECT_EQ(dshow_keycmp("ab(u)", "ab"), 1);
    char marks[DSHOW_MARKS];
    std::string many = "x\x02";
    for (int i = 0; i < 40; ++i)
        many += "u12";
    dshow_marks(many.c_str(), marks);
    // Each mark "(u12)" takes 5 bytes, so 95 is 19 whole marks out of 40: the text is cut between
    // marks, not within one. Unlike dshow_merge, dshow_marks keeps repeats.
    EXPECT_EQ(std::strlen(marks), 95u);
    EXPECT_EQ(std::string(marks).substr(0, 10), "(u12)(u12)");
    char name[64];
    EXPECT_EQ(dpos_dispname(0, "psi", name), 32);
    EXPECT_STREQ(name, "\xbc\xab\xc6\xb0\xbb\xec");
    EXPECT_EQ(dpos_dispname(0, "qqq", name), 61);
}

TEST(DshowList, HeadwordsThroughTheExport)
{
    started s;
    ASSERT_EQ(s.rc, 0);
    char *out = nullptr;
    ASSERT_EQ(ejmtdic_dic_show("sample", &out), 0);
    EXPECT_EQ(std::string(out), "sample\x11n\x11\x11 \x11 \x11sample\x11\xcc\xbe\xbb\xec\x11\x11"
                                "\xb8\xab\xcb\xdc\x12(u)\x13\xa5\xb5\xa5\xf3\xa5\xd7\xa5\xeb\x12(u)");
    // An inflected form reaches its base entry.
    ASSERT_EQ(ejmtdic_dic_show("translations", &out), 0);
    // Twelve bytes are "translation" and its \x11, which proves the headword ends there and is not
    // the plural.
    EXPECT_EQ(std::string(out).substr(0, 12), "translation\x11");
    // The same translation in the user and in the common dictionary:
    // one row, the user mark before the common mark, each once.
    // EUC-JP: プログラム, 名詞
    const char *prog = "\xa5\xd7\xa5\xed\xa5\xb0\xa5\xe9\xa5\xe0";
    ASSERT_EQ(ejmtdic_dic_add("program", "n", prog, "\xcc\xbe\xbb\xec", ""), 0);
    ASSERT_EQ(ejmtdic_dic_show("program", &out), 0);
    std::string shown(out);
    // The \x13 in the searched text makes sure that nothing follows the two marks in that row.
    EXPECT_NE(shown.find(std::string(prog) + "\x12(u)(c)\x13"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("(u)(c)(u)"), std::string::npos) << shown;
    // An unknown headword is no error: the call gives 0 and an empty text.
    ASSERT_EQ(ejmtdic_dic_show("zzzqqq", &out), 0);
    EXPECT_STREQ(out, "");
    // A headword of 132 bytes shows nothing; one of 131 is analysed.
    char *buf = static_cast<char *>(std::malloc(8));
    int size = 8;
    // The filler byte shows that the refused headword really writes an empty text. The second call
    // is 123 + 8 = 131 bytes long.
    buf[0] = 'x';
    EXPECT_EQ(dshow_list(std::string(132, 'a').c_str(), &buf, &size), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(dshow_list((std::string(123, 'a') + " samples").c_str(), &buf, &size), 0);
    std::free(buf);
}

TEST(TechField, ScoresParsingAndOrder)
{
    started s;
    ASSERT_EQ(s.rc, 0);
    // This makes comp the first and med the second preferred field and leaves law unlisted, which
    // the scores below depend on.
    lxfld_setprio("computer/medicine");
    const int comp = lxfld_idx("comp"), med = lxfld_idx("med"), law = lxfld_idx("law");
    ASSERT_GE(comp, 0);
    ASSERT_GE(med, 0);
    ASSERT_GE(law, 0);
    struct scase {
        const char *name;
        const char *item;
        const char *marks;
        int only;
        int score;
        std::vector<int> codes;
        int xflag;
    };
    // The field listed first is worth 10: "(u)" scores 960 without codes and 970 with comp. Only
    // lowers the unlisted law under "(t2)" from 720 to 600. In the X case law stays in front, yet
    // the score is still the 570 that comp gives.
    const scase cases[] = {
        {"first user dictionary, no codes", "a", "(u1)", 0, 940, {}, 0},
        {"common, field listed first", "a\ttfld=comp", "(c)", 0, 570, {comp}, 0},
        {"second technical, unlisted, Only", "a\ttfld=law", "(t2)", 1, 600, {law}, 0},
        {"second technical, unlisted", "a\ttfld=law", "(t2)", 0, 720, {law}, 0},
        {"(u9) has no bonus", "a\ttfld=med", "(u9)", 0, 809, {med}, 0},
        {"reordered best first", "a\ttfld=med+law+comp", "(u)", 0, 970, {comp, med, law}, 0},
        {"unknown names skipped", "a\ttfld=nosuch+med", "(g)", 0, 209, {med}, 0},
        {"X code keeps order and ignores Only", "a\x01tfld=Xab+law+comp", "(c)", 1, 570, {law, comp},
         1},
        {"no list before the tag", "a\x02u\ttfld=comp", "(u)", 0, 960, {}, 0},
        {"a name over 51 bytes is unknown",
         "a\ttfld=comp+ccccccccccccccccccccccccccccccccccccccccccccccccccccc", "(c)", 0, 570, {comp}, 0},
    };
    for (const scase &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t codes[DTFLD_CODES];
        // Both start at -1 so that a count or flag the parser failed to set would not pass for 0.
        int n = -1, x = -1;
        dtfld_parse(c.item, codes, DTFLD_CODES, &n, &x);
        // This is a global setting, so each case sets it before scoring, and it is put back to 0
        // after the loop.
        dtfld_only = c.only;
        int score = dtfld_score(codes, n, c.marks, x);
        EXPECT_EQ(score, c.score);
        // The codes are compared after both calls, so this is the order that parsing and scoring
        // together leave.
        EXPECT_EQ(std::vector<int>(codes, codes + n), c.codes);
        EXPECT_EQ(x, c.xflag);
    }
    dtfld_only = 0;
    uint16_t six[DTFLD_CODES];
    int n = 0, x = 0;
    dtfld_parse("a\ttfld=comp+med+law+econ+bio+chem", six, DTFLD_CODES, &n, &x);
    // Six known names are given and five codes are kept; the surplus one is dropped without an
    // error.
    EXPECT_EQ(n, 5);
    char names[DTFLD_NAMES];
    uint16_t two[] = {static_cast<uint16_t>(comp), static_cast<uint16_t>(med)};
    dtfld_names(two, 2, names);
    EXPECT_STREQ(names, "[\xa5\xb3\xa5\xf3\xa5\xd4\xa5\xe5\xa1\xbc\xa5\xbf][\xb0\xe5\xb3\xd8]");
    dtfld_names(two, 0, names);
    EXPECT_STREQ(names, "");
    // Equal scores keep creation order; higher scores go first.
    dshownrow = 0;
    dshow_merge("a", "(c)", nullptr, 0, 500);
    dshow_merge("b", "(c)", nullptr, 0, 700);
    dshow_merge("c", "(c)", nullptr, 0, 500);
    // dshow_cmp(a, b) tells whether row a goes before row b. Row 1 with 700 beats row 0 with 500;
    // rows 0 and 2 tie, so the older goes first and the reverse question is false.
    EXPECT_TRUE(dshow_cmp(1, 0));
    EXPECT_TRUE(dshow_cmp(0, 2));
    EXPECT_FALSE(dshow_cmp(2, 0));
}

// The technical dictionary named in the control file of a copied folder:
// without a field list the rows keep their order, with one the best field
// goes first.
TEST(TechField, VirusThroughTheHost)
{
    struct vcase {
        const char *ctl;
        std::string want;
    };
    // Without a list the medical row comes first, as it does with medicine preferred, so only the
    // computer/medicine case shows rows changing places. With an empty control file the word is
    // not found at all.
    const vcase cases[] = {
        {"DICT_TECH ejtech\n",
         "virus\tn\t名詞\t-\n\tウイルス\t(t)\t[医学]\n\tコンピュータウイルス\t(t)\t[コンピュータ]\n"},
        {"DICT_TECH ejtech\nTECH_FIELD computer/medicine\n",
         "virus\tn\t名詞\t-\n\tコンピュータウイルス\t(t)\t[コンピュータ]\n\tウイルス\t(t)\t[医学]\n"},
        {"DICT_TECH ejtech\nTECH_FIELD medicine\n",
         "virus\tn\t名詞\t-\n\tウイルス\t(t)\t[医学]\n\tコンピュータウイルス\t(t)\t[コンピュータ]\n"},
        {"", ""},
    };
    for (const vcase &c : cases) {
        SCOPED_TRACE(c.ctl);
        // A fresh folder for each case keeps one control file from affecting the next.
        ejt::tmpdir d;
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", d.path, fs::copy_options::recursive);
        ejt::write_file(d / "custom.ctl", c.ctl);
        std::string cmd = std::string(EJMT_EXE) + " --dic " + d.str() + " show virus >" + (d / "out") + " 2>/dev/null";
        int st = std::system(cmd.c_str());
        // No entry at all: status 1 (and the reason on standard error).
        ASSERT_TRUE(WIFEXITED(st));
        ASSERT_EQ(WEXITSTATUS(st), c.want.empty() ? 1 : 0);
        std::ifstream f(d / "out", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), c.want);
    }
}

} // namespace
