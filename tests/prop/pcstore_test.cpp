// The property-list store: validation of the text form, patterns, names,
// cell allocation and printing limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env/epoch.h"
#include "prop/pclist.h"
#include "prop/pcstore.h"

namespace {

struct ParseCase {
    const char *text;
    int pattern;
    int want;   // -1 invalid, 0 groups only, 1 words at the top
};

const ParseCase parse_cases[] = {
    {"(a x)(b y)", 0, 0},
    {"(a x) (b y)", 0, -1},          // blank between two groups
    {"(a)", 0, -1},                  // a group with a name and no item
    {"(a )", 0, -1},
    {"(a  x)", 0, -1},               // two blanks between name and item
    {"( a x)", 0, -1},               // blank after "("
    {"(a x(b y))", 0, -1},           // word directly followed by "("
    {"(a x (b y))", 0, 0},
    {"(a (b y)z)", 0, -1},           // word directly after ")"
    {"(a (b y) z)", 0, 0},
    {"(a x )", 0, -1},               // blank before ")"
    {"(a x y)", 0, 0},
    {"(a x  y)", 0, -1},
    {"x y", 0, 1},
    {"x (a y)", 0, 1},
    {"(a y) x", 0, 1},
    {"x ", 0, -1},
    {" x", 0, -1},
    {"(a x)", 0, 0},
    {"(a x))", 0, -1},               // stray ")"
    {")", 0, -1},
    {"(a x", 0, -1},
    {"(a (b x)", 0, -1},
    {"()", 0, -1},
    {"(a #+/x)", 0, 0},              // "#", "+", "/" are name characters
    {"(a \xA4\xA2\xA4\xA4)", 0, 0},  // EUC-JP word
    {"(\xA4\xA2 x)", 0, 0},          // EUC-JP name
    {"(a \xA4)", 0, -1},             // half an EUC-JP pair
    {"(a \xA4x)", 0, -1},
    {"(a \x80\x80)", 0, -1},
    {"(a \x8F\xB0\xA1x)", 0, 0},      // a three-byte EUC-JP character
    {"(\x8F\xB0\xA1 x)", 0, 0},
    {"(a \x8E\xB1)", 0, 0},           // a half-width katakana
    {"(a \x8F\xB0)", 0, -1},          // a three-byte character cut short
    {"(a \x8F\xB0x)", 0, -1},
    {"(a \x8Fx)", 0, -1},
    {"(a \x8E\xE0)", 0, -1},          // no half-width katakana
    {"(a x.y)", 0, -1},
    {"(a x*)", 0, -1},
    {"(a x*)", 1, 0},                // "*" in a pattern
    {"(* *)", 1, 0},
    {"x*", 1, 1},
    {"*", 1, 1},
    {"(a x\ty)", 0, -1},
    {"(a x)(b (c y)(d z))", 0, 0},
};

TEST(PcParse, TextForm)
{
    for (const auto &c : parse_cases)
        EXPECT_EQ(pcparse_top(c.pattern, c.text), c.want) << c.text << " pattern=" << c.pattern;
}

// pcparse_top0 answers one word of name characters without the parser, and
// must agree with it on every text, words of other bytes and lengths
// around the limit included.
TEST(PcParse, QuickAnswerAgreesWithTheParser)
{
    std::vector<std::string> texts;
    for (const auto &c : parse_cases)
        texts.push_back(c.text);
    for (const char *t : {"x", "pst", "#1+", "a/b", "x*", "a.b", "\xA4\xA2", "x\xA4\xA2", "x\xA4", "x y",
                          "x)", ")", "(", "x\t", "\x7F", "~!"})
        texts.push_back(t);
    for (size_t n : {size_t{498}, size_t{499}, size_t{500}, size_t{501}})
        texts.push_back(std::string(n, 'w'));
    for (const auto &t : texts)
        EXPECT_EQ(pcparse_top0(t.c_str()), pcparse_top(0, t.c_str())) << t.size() << " " << t.substr(0, 20);
}

// `levels` groups, each nested in the one before, around one word.
std::string nested(int levels)
{
    std::string s;
    for (int i = 0; i < levels; i++)
        s += "(a ";
    return s + "x" + std::string(static_cast<size_t>(levels), ')');
}

// A whole text must be shorter than PC_TEXTMAX bytes, however sound; the
// nesting is bounded apart from the length: pcparse, which reads a text of
// any length, takes groups nested to PC_MAXDEPTH and refuses one more.
TEST(PcParse, TooLongAndDeepTexts)
{
    auto of_length = [](size_t n) { return "(a " + std::string(n - 4, 'x') + ")"; };
    const struct {
        std::string text;
        int want;
    } cases[] = {
        {of_length(PC_TEXTMAX - 1), 0},
        {of_length(PC_TEXTMAX), -1},
        {of_length(PC_TEXTMAX + 1), -1},
        {nested(100), 0},
        {nested((PC_TEXTMAX - 2) / 4), 0},      // 497 bytes
        {nested((PC_TEXTMAX - 2) / 4 + 1), -1}, // 501 bytes
    };
    for (const auto &c : cases)
        EXPECT_EQ(pcparse_top(0, c.text.c_str()), c.want) << c.text.size() << " bytes";
    for (int levels : {PC_MAXDEPTH, PC_MAXDEPTH + 1}) {
        std::string t = nested(levels);
        int pos = 0;
        int r = pcparse(0, t.c_str(), &pos);
        if (levels <= PC_MAXDEPTH) {
            EXPECT_EQ(r, 0) << levels << " levels";
            EXPECT_EQ(pos, static_cast<int>(t.size())) << levels << " levels";
        } else {
            EXPECT_EQ(r, -1) << levels << " levels";
        }
    }
}

struct NameCase {
    const char *path;
    int want;
};

const NameCase name_cases[] = {
    {"", 0},          {"a", 0},      {"frd.fr", 0}, {"a.b.c", 0}, {"#x+", 0},
    {"a..b", -1},     {".a", -1},    {"a.", -1},    {".", -1},    {"a b", -1},
    {"a(b", -1},      {"a*", -1},    {"\xA4\xA2", -1},
    {"a.b..c", -1},   {"ab.c.", -1}, {"a.\xA4", -1}, {"ab.c d", -1}, {"a.b.c.d", 0},
};

TEST(PcNameChk, Paths)
{
    for (const auto &c : name_cases)
        EXPECT_EQ(pcnamechk(c.path), c.want) << c.path;
    std::string longpath(499, 'a');
    EXPECT_EQ(pcnamechk(longpath.c_str()), 0);
    longpath += "a";
    EXPECT_EQ(pcnamechk(longpath.c_str()), -1);
}

struct WildCase {
    const char *text;
    const char *pattern;
    bool match;
};

const WildCase wild_cases[] = {
    {"abc", "ab*", true},
    {"ab", "ab*", true},
    {"a", "ab*", false},
    {"abc", "a*c", true},
    {"ab c", "a*c", false},          // "*" stays inside one word
    {"abc", "*", true},
    {"(a x y)", "*", true},          // groups too
    {"(a x y)", "(a *)", false},
    {"(a x)", "(a *)", true},
    {"(a xyz)", "(a x*z)", true},
    {"(a x.z)", "(a x*z)", false},
    {"x", "x", true},
    {"x", "y", false},
    {"xy", "x", false},
    {"", "*", true},
    {"\xA4\xA2\xA4\xA4", "\xA4\xA2*", true},
    {"\xA4\xA2\xA4\xA4", "*\xA4\xA4", true},
    {"\xA4\xA2\xA4\xA4", "*\xA2\xA4\xA4", false},   // "*" moves by whole characters
    {"x\x8F\xB0\xA1\xA4\xA4", "x*\xA4\xA4", true},
    {"x\x8F\xB0\xA1\xA4\xA4", "x*\xA1\xA4\xA4", false},
    {"\x8F\xB0\xA1", "*", true},
    {"\x8E\xB1y", "*y", true},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
    {"(a xb y)", "(a *b *)", true},
};

TEST(PcWild, Patterns)
{
    for (const auto &c : wild_cases)
        EXPECT_EQ(pcwild(c.text, c.pattern), c.match ? 0 : 1) << c.text << " ~ " << c.pattern;
}

TEST(PcWild, ManyStarsStayFast)
{
    std::string text(400, 'a'), pattern;
    for (int i = 0; i < 120; i++)
        pattern += "*a";
    pattern += "*b";
    EXPECT_EQ(pcwild(text.c_str(), pattern.c_str()), 1);
}

class PcStore : public ::testing::Test {
protected:
    void SetUp() override { pcreset(); }
};

TEST_F(PcStore, HashTakesBytesSigned)
{
    // h = 'a'; h = h * 31 + 'b'
    EXPECT_EQ(pchash("ab", 2), (97 * 31 + 98) % 1009);
    // 0xA4 counts as -92: h = -92 * 31 - 94 = -2946, taken as unsigned
    EXPECT_EQ(pchash("\xA4\xA2", 2), static_cast<int>(static_cast<uint32_t>(-2946) % 1009u));
}

// What is derived from the store follows its own change count; a write
// moves none of the epochs that the caches outside the store read (none of
// them depends on the store).
TEST_F(PcStore, WritesMoveTheCountAndNoEpoch)
{
    const std::vector<uint32_t> epochs(std::begin(ep_values), std::end(ep_values));
    uint64_t gen = pc_gen;
    pclist h = PC_EMPTY;
    ASSERT_EQ(pcupdate(&h, "", "(a x)(b y)", PC_MODIFY), 0);
    ASSERT_EQ(pcupdate(&h, "a", "z", PC_MODIFY), 0);
    char out[PC_TEXTMAX];
    ASSERT_EQ(pcstring(&h, "", out), 0);
    EXPECT_STREQ(out, "(a z)(b y)");
    pcreset();
    EXPECT_GT(pc_gen, gen);
    EXPECT_EQ(std::vector<uint32_t>(std::begin(ep_values), std::end(ep_values)), epochs);
}

TEST_F(PcStore, InterningLimits)
{
    EXPECT_EQ(pcintern("x", 1), 0);
    EXPECT_EQ(pcintern("y", 1), 1);
    EXPECT_EQ(pcintern("x", 1), 0);
    EXPECT_EQ(pclookup("y", 1), 1);
    EXPECT_EQ(pclookup("z", 1), -1);
    // The pool runs out long before 1,000 names of real length; the count
    // limit is shown by standing the count at the limit.
    pc_nsym = PC_NSYMS;
    EXPECT_EQ(pcintern("new", 3), -1);     // the 1,001st name
    EXPECT_EQ(pcintern("y", 1), 1);        // known names still resolve

    pcreset();
    std::string big(100, 'n');
    for (int i = 0; i < 20; i++) {
        big[0] = static_cast<char>('A' + i);
        ASSERT_GE(pcintern(big.c_str(), 100), 0);
    }
    EXPECT_EQ(pc_poolused, 2020);
    std::string t27(27, 'q'), t26(26, 'r');
    EXPECT_EQ(pcintern(t27.c_str(), 27), -1);   // would bring the pool to 2,048
    EXPECT_EQ(pcintern(t26.c_str(), 26), 20);
}

TEST_F(PcStore, AllocationWrapsFromTheCursor)
{
    std::vector<int> cells;
    for (int i = 0; i < PC_NCELLS; i++) {
        if (i % 400 == 0)
            pcundo_forget();
        int c = pcalloc();
        ASSERT_EQ(c, i);
        cells.push_back(c);
    }
    pcundo_forget();
    EXPECT_EQ(pcalloc(), -1);
    EXPECT_EQ(pcfree(7), 0);
    EXPECT_EQ(pcfree(3), 0);
    EXPECT_EQ(pcfreecount(), 2);
    EXPECT_EQ(pcalloc(), 3);     // search from the cursor at 0 upward
    EXPECT_EQ(pcalloc(), 7);
    EXPECT_EQ(pcalloc(), -1);
    EXPECT_EQ(pcfree(2), 0);
    EXPECT_EQ(pcalloc(), 2);     // wraps from 12,887 to 0
    // one operation allocates at most 500 cells
    pcreset();
    pcundo_forget();
    for (int i = 0; i < PC_UNDOMAX; i++)
        ASSERT_GE(pcalloc(), 0);
    EXPECT_EQ(pcalloc(), -1);
    pcundo();
    EXPECT_EQ(pcfreecount(), PC_NCELLS);
}

// A reset leaves every cell as a clear of the whole store would, however
// many cells the sentence before used, and handles kept from before it read
// as damaged (past the mark) or as the new contents (below it), never as
// the old lists.
TEST_F(PcStore, ResetEmptiesEveryCellUsedBefore)
{
    for (int fill : {3, 700, PC_NCELLS}) {
        pcreset();
        for (int i = 0; i < fill; i++) {
            if (i % 400 == 0)
                pcundo_forget();
            ASSERT_GE(pcalloc(), 0);
            pc_cell[i] |= PC_ROOT | PC_GROUP;
            pc_child[i] = static_cast<uint16_t>(i % PC_NIL);
        }
        pcundo_forget();
        pcreset();
        EXPECT_EQ(pc_hwm, 0);
        for (int c = 0; c < PC_NCELLS; c++) {
            ASSERT_EQ(pc_cell[c], 0u) << "fill " << fill << " cell " << c;
            ASSERT_EQ(pc_child[c], PC_NIL) << "fill " << fill << " cell " << c;
        }
        char out[PC_TEXTMAX];
        pclist stale = static_cast<pclist>(fill - 1);
        EXPECT_EQ(pcstring(&stale, "", out), -1);
        pclist h = PC_EMPTY;
        ASSERT_EQ(pcupdate(&h, "", "(a x)", PC_MODIFY), 0);
        pclist old0 = 0;
        EXPECT_EQ(pcstring(&old0, "", out), 0);
        EXPECT_STREQ(out, "(a x)");
    }
}

TEST_F(PcStore, DamagedCellsAreRefused)
{
    pclist h = PC_EMPTY;
    ASSERT_EQ(pcupdate(&h, "", "(a x)(b (c y))", PC_MODIFY), 0);
    char out[PC_TEXTMAX];
    int pos = 0;
    EXPECT_EQ(pcprint(PC_NCELLS + 5, out, &pos), -1);
    // a chain pointing beyond the mark
    pc_setnext(h, pc_hwm + 3);
    pos = 0;
    EXPECT_EQ(pcprint(h, out, &pos), -1);
    EXPECT_EQ(pcstring(&h, "", out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(pcstring(&h, "b.c", out), -1);
    // a cycle
    pc_setnext(h, h);
    EXPECT_EQ(pcstring(&h, "zz", out), -1);
    int last;
    EXPECT_EQ(pclast(h, &last), -1);
    // handles that are not list roots
    pclist bad = 1;
    EXPECT_EQ(pcstring(&bad, "", out), -1);
    bad = 60000;
    EXPECT_EQ(pcmatch(&bad, "a", "x"), -1);
    EXPECT_EQ(pcupdate(&bad, "a", "x", PC_SET), -1);
    EXPECT_EQ(bad, 60000);
}

TEST_F(PcStore, PrintStopsBelow500Bytes)
{
    pclist h = PC_EMPTY;
    std::string want;
    for (int i = 0; i < 60; i++) {
        char g[32];
        snprintf(g, sizeof g, "(g%02d v%02d)", i, i);
        ASSERT_EQ(pcupdate(&h, "", g, PC_PARSE), 0);
        if (want.size() + strlen(g) <= 499)
            want += g;
    }
    char out[PC_TEXTMAX];
    memset(out, 'Z', sizeof out);
    EXPECT_EQ(pcstring(&h, "", out), 3);
    EXPECT_EQ(std::string(out), want);   // the groups that fit whole
    EXPECT_LE(strlen(out), 499u);
}

TEST_F(PcStore, PathLookUp)
{
    pclist h = PC_EMPTY;
    ASSERT_EQ(pcupdate(&h, "", "(a x)(frd (fr X)(or Y))(frd (fr Z))", PC_MODIFY), 0);
    int found, pos;
    pctrail trail;
    EXPECT_EQ(pcpath(h, "frd.fr", &found, &trail, &pos), 1);
    EXPECT_EQ(trail.n, 3);
    char out[PC_TEXTMAX];
    int p = 0;
    EXPECT_EQ(pcprint(pc_child[found], out, &p), 0);
    EXPECT_STREQ(out, "X");   // the first group of a name wins
    EXPECT_EQ(pcpath(h, "frd.mn.x", &found, &trail, &pos), 0);
    EXPECT_EQ(pos, 4);        // "mn.x" would have to be created
    EXPECT_EQ(pcpath(h, "a..b", &found, &trail, &pos), -2);
    EXPECT_EQ(pcpath(h, "", &found, &trail, &pos), 1);
    EXPECT_EQ(found, h);
}

// The one-pass build hands out the same names in the same order as a room
// check followed by a build, and a build stopped by a full pool leaves the
// names interned before the failing one, as the two passes did.
TEST_F(PcStore, RoomAndBuildInternInTextOrder)
{
    const char *text = "(frd (fr c)(or c)(mn c))(suw GNU) x (frd y)";
    int first = PC_NIL;
    ASSERT_EQ(pcroombuild(text, &first), 0);
    const char *order[] = {"frd", "fr", "c", "or", "mn", "suw", "GNU", "x", "y"};
    ASSERT_EQ(pc_nsym, 9);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(pclookup(order[i], static_cast<int>(std::strlen(order[i]))), i) << order[i];
    char out[PC_TEXTMAX];
    int p = 0;
    ASSERT_EQ(pcprint(first, out, &p), 0);
    EXPECT_STREQ(out, text);

    pcreset();
    std::string big(100, 'n');
    for (int i = 0; i < 20; i++) {
        big[0] = static_cast<char>('A' + i);
        ASSERT_GE(pcintern(big.c_str(), 100), 0);
    }
    // 2,020 bytes used: "(aa bb)" fits (6 bytes), the 22-byte word does not
    std::string t = "(aa bb) " + std::string(22, 'w') + " cc";
    int hwm = pc_hwm;
    EXPECT_EQ(pcroombuild(t.c_str(), &first), 5);
    EXPECT_EQ(pc_hwm, hwm);                 // no cell taken
    EXPECT_EQ(pclookup("aa", 2), 20);
    EXPECT_EQ(pclookup("bb", 2), 21);
    EXPECT_EQ(pclookup("cc", 2), -1);
    EXPECT_EQ(pc_poolused, 2026);
}

// A text built before is built again from its kept shape: the same cells in
// the same order, the same names in the same order, and the same failures.
TEST_F(PcStore, SecondBuildOfATextIsTheFirstOne)
{
    // a name directly followed by "(" is how a path is composed into a text
    const char *const texts[][2] = {{"(frd (fr c)(or c)(mn c))", "(frd (fr c)(or c)(mn c))"},
                                    {"(a(b x) y)(c z)", "(a (b x) y)(c z)"},
                                    {"w (g v) u", "w (g v) u"},
                                    {"(sem hm)(ssem title)", "(sem hm)(ssem title)"}};
    for (const auto &pair : texts) {
        const char *text = pair[0];
        std::string first_print;
        std::vector<uint32_t> first_cells;
        for (int round = 0; round < 3; round++) {
            pcreset();
            ASSERT_GE(pcintern("pad", 3), 0);   // names before the text's own
            int first = PC_NIL;
            ASSERT_EQ(pcroombuild(text, &first), 0) << text;
            char out[PC_TEXTMAX];
            int p = 0;
            ASSERT_EQ(pcprint(first, out, &p), 0);
            std::vector<uint32_t> cells;
            for (int c = 0; c < pc_hwm; c++)
                cells.push_back(pc_cell[c] ^ (static_cast<uint32_t>(pc_child[c]) << 16));
            EXPECT_EQ(pcparse_top0(text), pcparse_top(0, text)) << text;
            if (round == 0) {
                first_print = out;
                first_cells = cells;
                EXPECT_EQ(first_print, pair[1]);
            } else {
                EXPECT_EQ(out, first_print) << text;
                EXPECT_EQ(cells, first_cells) << text << " round " << round;
            }
        }
    }

    // names noted for a kept text are not trusted across a reset
    pcreset();
    int first = PC_NIL;
    ASSERT_EQ(pcroombuild("(frd (fr c)(or c)(mn c))", &first), 0);
    ASSERT_EQ(pcroombuild("(frd (fr c)(or c)(mn c))", &first), 0);   // same store: names reused
    EXPECT_EQ(pc_nsym, 5);
    EXPECT_EQ(pc_hwm, 14);
    pcreset();
    ASSERT_GE(pcintern("p1", 2), 0);
    ASSERT_GE(pcintern("p2", 2), 0);
    ASSERT_EQ(pcroombuild("(frd (fr c)(or c)(mn c))", &first), 0);
    EXPECT_EQ(pclookup("frd", 3), 2);
    EXPECT_EQ(pclookup("mn", 2), 6);
    {
        char out[PC_TEXTMAX];
        int p = 0;
        ASSERT_EQ(pcprint(first, out, &p), 0);
        EXPECT_STREQ(out, "(frd (fr c)(or c)(mn c))");
    }

    // a kept text meeting a nearly full pool fails where the scan failed
    pcreset();
    ASSERT_EQ(pcroombuild("(aa bb) wwwwwwwwwwwwwwwwwwwwww cc", &first), 0);
    pcreset();
    std::string big(100, 'n');
    for (int i = 0; i < 20; i++) {
        big[0] = static_cast<char>('A' + i);
        ASSERT_GE(pcintern(big.c_str(), 100), 0);
    }
    EXPECT_EQ(pcroombuild("(aa bb) wwwwwwwwwwwwwwwwwwwwww cc", &first), 5);
    EXPECT_EQ(pc_hwm, 0);
    EXPECT_EQ(pclookup("bb", 2), 21);
    EXPECT_EQ(pclookup("cc", 2), -1);
    EXPECT_EQ(pc_poolused, 2026);

    // and one meeting a full cell store takes no cell
    pcreset();
    pc_hwm = PC_NCELLS - 2;
    for (int c = 0; c < pc_hwm; c++)
        pc_cell[c] = PC_USED | PC_NIL;
    EXPECT_EQ(pcroombuild("(aa bb) wwwwwwwwwwwwwwwwwwwwww cc", &first), 4);
    EXPECT_EQ(pc_hwm, PC_NCELLS - 2);
    pcreset();
}

} // namespace
