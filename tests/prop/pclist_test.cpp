// Property-list operations: one table of operations on starting lists with
// their results, then sharing, rollback, exhaustion and the diagnostics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env/dsw.h"
#include "prop/pclist.h"
#include "prop/pcstore.h"

namespace {

std::string text_of(const pclist &h, const char *name = "")
{
    char out[PC_TEXTMAX];
    int r = pcstring(&h, name, out);
    if (r != 0 && r != 3) {
        return "<" + std::to_string(r) + ">";
    }
    return out;
}

pclist make(const char *text)
{
    pclist h = PC_EMPTY;
    if (text[0]) {
        EXPECT_EQ(pcupdate(&h, "", text, PC_MODIFY), 0) << text;
    }
    return h;
}

enum op { UPD, DEL, MATCH, STR };

struct OpCase {
    const char *start;   // the list before
    op what;
    const char *name;
    const char *arg;     // value or pattern
    int mode;
    int rc;
    const char *after;   // the whole list after (for STR: the text read)
};

const OpCase op_cases[] = {
    // mode 64: new values appended, known ones not repeated
    {"(a x)", UPD, "a", "x y", 64, 0, "(a x y)"},
    {"(a x y)", UPD, "a", "x y", 64, 0, "(a x y)"},
    {"(a x)", UPD, "a", "y x z", 64, 0, "(a x y z)"},
    {"(a x)", UPD, "b", "x y", 64, 0, "(a x)(b x y)"},
    {"(a x)", UPD, "", "(a x)(b y)", 64, 0, "(a x)(b y)"},
    {"(a x)(b y)", UPD, "", "(b y)(a x)", 64, 0, "(a x)(b y)"},
    {"(a (c x))", UPD, "a", "(c x) (d y)", 64, -3, "(a (c x))"},
    {"(a (c x))", UPD, "a", "(c x)(d y) w", 64, 0, "(a (c x)(d y) w)"},
    {"", UPD, "a.b", "x y", 64, 0, "(a (b x y))"},
    {"(a x)", UPD, "a.b", "x", 64, 0, "(a x (b x))"},
    // mode 1: replace at the path, or create it
    {"(a (b x)(c y))", UPD, "a.b", "z", 1, 0, "(a (b z)(c y))"},
    {"(a (c y))", UPD, "a.b", "z", 1, 0, "(a (c y)(b z))"},
    {"(a x)", UPD, "a", "(c y) z", 1, 0, "(a (c y) z)"},
    {"(a x)", UPD, "a.b.c", "z", 1, 0, "(a x (b (c z)))"},
    {"(a x)", UPD, "q.r", "z", 1, 0, "(a x)(q (r z))"},
    {"", UPD, "a", "z", 1, 0, "(a z)"},
    {"(a x)(b y)", UPD, "", "(c z)", 1, 0, "(c z)"},
    {"(a x)", UPD, "", "z", 1, -3, "(a x)"},            // a lone word at the top
    {"", UPD, "", "z", 1, -3, ""},
    // mode 2: only when the path is missing
    {"(a x)", UPD, "a", "z", 2, 0, "(a x)"},
    {"", UPD, "a", "z", 2, 0, "(a z)"},
    {"(a x)", UPD, "b", "z", 2, 0, "(a x)(b z)"},
    {"(a x)", UPD, "a.b", "z", 2, 0, "(a x (b z))"},
    {"(a x)", UPD, "", "(b z)", 2, 0, "(a x)"},
    {"", UPD, "", "(b z)", 2, 0, "(b z)"},
    // mode 128: groups appended at the top, existing names or not
    {"(tns prs)(a x)", UPD, "", "(tns pst)(frm cmp)", 128, 0, "(tns prs)(a x)(tns pst)(frm cmp)"},
    {"(a y)", UPD, "p", "x", 128, 0, "(a y)(p x)"},
    {"(p y)", UPD, "p", "x", 128, 0, "(p y)(p x)"},
    {"(p y)", UPD, "p.q", "x", 128, 0, "(p y)(p (q x))"},
    {"", UPD, "", "(tns pst)", 128, 0, "(tns pst)"},
    {"(a x)", UPD, "", "x", 128, -3, "(a x)"},
    // common checks
    {"(a x)", UPD, "", "", 1, 0, "(a x)"},
    {"(a x)", UPD, "a", "", 1, -3, "(a x)"},
    {"(a x)", UPD, "a..b", "z", 1, -2, "(a x)"},
    {"(a x)", UPD, ".a", "z", 2, -2, "(a x)"},
    {"(a x)", UPD, "a.", "z", 2, -2, "(a x)"},
    {"(a x)", UPD, "a b", "z", 2, -2, "(a x)"},
    {"(a x)", UPD, "a", "z*", 1, -3, "(a x)"},
    {"(a x)", UPD, "a", "x.y", 1, -3, "(a x)"},
    {"(a x)", UPD, "a", "(b x) (c y)", 1, -3, "(a x)"},
    {"(a x)", UPD, "a", "z", 3, -3, "(a x)"},            // no such mode
    {"(a x)", UPD, "a", "\xA4\xA2", 1, 0, "(a \xA4\xA2)"},
    {"(a x)", UPD, "a", "#1 +2 /3", 64, 0, "(a x #1 +2 /3)"},
    // deleting
    {"(a x y)", DEL, "a", "x", 0, 0, "(a y)"},
    {"(a y)", DEL, "a", "y", 0, 0, ""},                  // the only value of the only group
    {"(a x y)(b z)", DEL, "c", "*", 0, 1, "(a x y)(b z)"},
    {"(a x y)(b z)", DEL, "a", "*", 0, 0, "(b z)"},
    {"(a x y)(b z)", DEL, "a", "q", 0, 2, "(a x y)(b z)"},
    {"(a x y)(b z)", DEL, "b", "", 0, 0, "(a x y)"},
    {"(a x y)(b z)", DEL, "", "", 0, 0, ""},
    {"(a x)(b (c y) z)", DEL, "b.c", "", 0, 0, "(a x)(b z)"},
    {"(a x)(b (c y) z)", DEL, "b", "(c y)", 0, 0, "(a x)(b z)"},
    {"(a x)(b (c y) z)", DEL, "b", "(c *)", 0, 0, "(a x)(b z)"},
    {"(a x)(b (c y))", DEL, "b.c", "y", 0, 0, "(a x)"},  // empty groups go up to the top
    {"(b (c y))(a x)", DEL, "b.c", "y", 0, 0, "(a x)"},  // and the next group becomes the root
    {"(a (b (c y)))", DEL, "a.b.c", "y", 0, 0, ""},
    {"(a x)(a y)", DEL, "a", "", 0, 0, ""},              // every group of the name, one by one
    {"(a x)(a x z)", DEL, "a", "x", 0, 0, "(a z)"},
    {"(a ab abc b)", DEL, "a", "ab*", 0, 0, "(a b)"},
    {"(a x)(b y)", DEL, "", "(b *)", 0, 0, "(a x)"},
    {"(a x)(b y)", DEL, "", "(a *)", 0, 0, "(b y)"},
    {"(a x)", DEL, "a", "(", 0, -3, "(a x)"},
    {"(a x)", DEL, "a..b", "x", 0, -2, "(a x)"},
    {"", DEL, "", "", 0, 0, ""},
    {"", DEL, "a", "", 0, 1, ""},
    {"", DEL, "", "x", 0, 1, ""},
    // matching
    {"(tns pst)", MATCH, "tns", "pst", 0, 0, "(tns pst)"},
    {"(tns pst)", MATCH, "tns", "prs", 0, 2, "(tns pst)"},
    {"(tns pst)", MATCH, "tns", "p*", 0, 0, "(tns pst)"},
    {"(tns pst)", MATCH, "tns", "", 0, 0, "(tns pst)"},
    {"(tns pst)", MATCH, "spcl", "", 0, 1, "(tns pst)"},
    {"(tns pst)", MATCH, "", "(tns *)", 0, 0, "(tns pst)"},
    {"(tns pst)", MATCH, "", "*", 0, 0, "(tns pst)"},
    {"(tns pst)", MATCH, "tns", "(x", 0, -3, "(tns pst)"},
    {"(tns pst)", MATCH, "tns.", "x", 0, -2, "(tns pst)"},
    {"", MATCH, "tns", "pst", 0, 1, ""},
    // reading
    {"(frd (fr X)(or Y))", STR, "frd.fr", "", 0, 0, "X"},
    {"(frd (fr X)(or Y))", STR, "frd", "", 0, 0, "(fr X)(or Y)"},
    {"(frd (fr X)(or Y))", STR, "", "", 0, 0, "(frd (fr X)(or Y))"},
    {"(b (c y) z)", STR, "b", "", 0, 0, "(c y) z"},
    {"(frd (fr X)(or Y))", STR, "frd.mn", "", 0, 1, ""},
    {"(frd (fr X)(or Y))", STR, "frd..mn", "", 0, -2, ""},
    // a part names a group by its whole name: not by a prefix, nor by a
    // name it is a prefix of; the first group of a name wins
    {"(frd (fr X)(or Y))", STR, "fr", "", 0, 1, ""},
    {"(frd (fr X)(or Y))", STR, "frd.f", "", 0, 1, ""},
    {"(frd (fr X)(or Y))", STR, "frd.or", "", 0, 0, "Y"},
    {"(a (b (c z)))(ab (b y))", STR, "ab.b", "", 0, 0, "y"},
    {"(a (b (c z)))(ab (b y))", STR, "a.b.c", "", 0, 0, "z"},
    {"(tns pst)(tnx prs)", STR, "tnx", "", 0, 0, "prs"},
    {"(a x)(a y)", STR, "a", "", 0, 0, "x"},
    {"", STR, "", "", 0, 0, ""},
    {"", STR, "a", "", 0, 1, ""},
};

class PcOps : public ::testing::Test {
protected:
    void SetUp() override { pcreset(); }
};

TEST_F(PcOps, Table)
{
    for (const auto &c : op_cases) {
        pcreset();
        pclist h = make(c.start);
        std::string ctx = std::string(c.start) + " / " + c.name + " / " + c.arg + " / " + std::to_string(c.mode);
        switch (c.what) {
        case UPD:
            EXPECT_EQ(pcupdate(&h, c.name, c.arg, c.mode), c.rc) << ctx;
            EXPECT_EQ(text_of(h), c.after) << ctx;
            break;
        case DEL:
            EXPECT_EQ(pcdelete(&h, c.name, c.arg), c.rc) << ctx;
            EXPECT_EQ(text_of(h), c.after) << ctx;
            if (!c.after[0]) {
                EXPECT_EQ(h, PC_EMPTY) << ctx;
            }
            break;
        case MATCH:
            EXPECT_EQ(pcmatch(&h, c.name, c.arg), c.rc) << ctx;
            EXPECT_EQ(text_of(h), c.after) << ctx;
            break;
        case STR: {
            char out[PC_TEXTMAX] = "junk";
            EXPECT_EQ(pcstring(&h, c.name, out), c.rc) << ctx;
            EXPECT_STREQ(out, c.after) << ctx;
            break;
        }
        }
        // nothing leaks: every used cell belongs to the list
        int cells = 0;
        for (int i = 0; i < pc_hwm; i++)
            cells += (pc_cell[i] & PC_USED) ? 1 : 0;
        int want = 0;
        for (const char *p = c.after; c.what != STR && *p;) {
            if (*p == ' ' || *p == '(' || *p == ')') {
                p++;
                continue;
            }
            want++;
            while (*p && *p != ' ' && *p != '(' && *p != ')')
                p++;
        }
        if (c.what != STR) {
            EXPECT_EQ(cells, want) << ctx;
        }
    }
}

TEST_F(PcOps, NotInitialised)
{
    pc_inited = false;
    pclist h = PC_EMPTY, g = PC_EMPTY;
    char out[PC_TEXTMAX] = "junk";
    EXPECT_EQ(pcstring(&h, "", out), -4);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(pcupdate(&h, "a", "x", PC_SET), -4);
    EXPECT_EQ(pcdelete(&h, "a", "x"), -4);
    EXPECT_EQ(pcclear(&h), -4);
    EXPECT_EQ(pcmatch(&h, "a", "x"), -4);
    EXPECT_EQ(pccopy(&g, &h), -4);
    EXPECT_EQ(pcgstring("", out), -4);
    EXPECT_EQ(pcgupdate("a", "x", PC_SET), -4);
    EXPECT_EQ(pcgmatch("a", "x"), -4);
    EXPECT_EQ(pcgcmd("a", "x", "setf"), -4);
    pcreset();
    EXPECT_EQ(pcupdate(&h, "a", "x", PC_SET), 0);
}

TEST_F(PcOps, CopyOnWrite)
{
    pclist a = make("(a x)(b y)"), b = PC_EMPTY;
    ASSERT_EQ(pccopy(&b, &a), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(pc_share(a), 1);
    EXPECT_EQ(pcupdate(&b, "a", "z", PC_APPEND), 0);
    EXPECT_EQ(text_of(a), "(a x)(b y)");
    EXPECT_EQ(text_of(b), "(a x z)(b y)");
    EXPECT_NE(a, b);
    EXPECT_EQ(pc_share(a), 0);

    pclist c = PC_EMPTY;
    ASSERT_EQ(pccopy(&c, &a), 0);
    EXPECT_EQ(pcdelete(&a, "b", ""), 0);      // the writer gets the copy
    EXPECT_EQ(text_of(a), "(a x)");
    EXPECT_EQ(text_of(c), "(a x)(b y)");

    pclist d = PC_EMPTY;
    ASSERT_EQ(pccopy(&d, &c), 0);
    EXPECT_EQ(pcclear(&c), 0);                // a shared list only loses a sharer
    EXPECT_EQ(c, PC_EMPTY);
    EXPECT_EQ(text_of(d), "(a x)(b y)");
    EXPECT_EQ(pc_share(d), 0);

    EXPECT_EQ(pccopy(&d, &d), 0);
    EXPECT_EQ(pc_share(d), 0);
    pclist e = PC_EMPTY, empty = PC_EMPTY;
    EXPECT_EQ(pccopy(&e, &empty), 0);
    EXPECT_EQ(e, PC_EMPTY);
    pclist bad = 1;
    EXPECT_EQ(pccopy(&e, &bad), -1);
}

TEST_F(PcOps, SixteenthShareIsACopy)
{
    pclist src = make("(a x)");
    pclist copies[16];
    for (int i = 0; i < 15; i++) {
        copies[i] = PC_EMPTY;
        ASSERT_EQ(pccopy(&copies[i], &src), 0);
        EXPECT_EQ(copies[i], src);
    }
    EXPECT_EQ(pc_share(src), 15);
    copies[15] = PC_EMPTY;
    ASSERT_EQ(pccopy(&copies[15], &src), 0);
    EXPECT_NE(copies[15], src);
    EXPECT_EQ(pc_share(src), 15);
    EXPECT_EQ(text_of(copies[15]), "(a x)");
    EXPECT_EQ(pc_share(copies[15]), 0);
}

TEST_F(PcOps, SetOnSharedListWithPathPresentCostsNothing)
{
    pclist a = make("(a x)"), b = PC_EMPTY;
    ASSERT_EQ(pccopy(&b, &a), 0);
    int before = pcfreecount();
    EXPECT_EQ(pcupdate(&b, "a", "z", PC_SET), 0);
    EXPECT_EQ(pcdelete(&b, "a", "q"), 2);
    EXPECT_EQ(pcfreecount(), before);
    EXPECT_EQ(a, b);
}

// Reads of single names are answered from an index of the list's top level
// kept between calls; every kind of change made after a read must show in
// the next read through the same handle.  Each case reads every name once
// (building the index), changes the store, and reads them all again.
struct ChangeCase {
    const char *what;
    const char *start;
    void (*change)(pclist *h);
    const char *after;   // the reads of a, b, c and d after the change
};

std::string reads(const pclist &h)
{
    std::string r;
    for (const char *n : {"a", "b", "c", "d"})
        r += std::string(r.empty() ? "" : " ") + n + "=" + text_of(h, n);
    return r;
}

const ChangeCase change_cases[] = {
    {"value replaced", "(a x)(b y)", [](pclist *h) { EXPECT_EQ(pcupdate(h, "b", "z", PC_MODIFY), 0); },
     "a=x b=z c=<1> d=<1>"},
    {"property added", "(a x)(b y)", [](pclist *h) { EXPECT_EQ(pcupdate(h, "c", "w", PC_SET), 0); },
     "a=x b=y c=w d=<1>"},
    {"value appended", "(a x)(b y)", [](pclist *h) { EXPECT_EQ(pcupdate(h, "a", "v", PC_APPEND), 0); },
     "a=x v b=y c=<1> d=<1>"},
    {"groups parsed in", "(a x)", [](pclist *h) { EXPECT_EQ(pcupdate(h, "", "(d q)(a r)", PC_PARSE), 0); },
     "a=x b=<1> c=<1> d=q"},
    {"middle property removed", "(a x)(b y)(c z)", [](pclist *h) { EXPECT_EQ(pcdelete(h, "b", ""), 0); },
     "a=x b=<1> c=z d=<1>"},
    {"first property removed", "(a x)(b y)", [](pclist *h) { EXPECT_EQ(pcdelete(h, "a", ""), 0); },
     "a=<1> b=y c=<1> d=<1>"},
    {"value deleted", "(a x y)(b y)", [](pclist *h) { EXPECT_EQ(pcdelete(h, "a", "x"), 0); },
     "a=y b=y c=<1> d=<1>"},
    {"whole list replaced", "(a x)(b y)", [](pclist *h) { EXPECT_EQ(pcupdate(h, "", "(c u)", PC_MODIFY), 0); },
     "a=<1> b=<1> c=u d=<1>"},
    {"list cleared", "(a x)", [](pclist *h) { EXPECT_EQ(pcclear(h), 0); }, "a=<1> b=<1> c=<1> d=<1>"},
    // the same handle number naming another list after a reset
    {"store reset", "(a x)(b y)",
     [](pclist *h) {
         pclist old = *h;
         pcreset();
         *h = make("(b q)(d s)");
         EXPECT_EQ(*h, old);
     },
     "a=<1> b=q c=<1> d=s"},
    // a chain damaged after a read is found damaged again
    {"chain damaged", "(a x)(b y)", [](pclist *h) { pc_setnext(*h, pc_hwm + 3); }, "a=x b=<-1> c=<-1> d=<-1>"},
};

TEST_F(PcOps, ReadsAfterAChangeSeeIt)
{
    for (const auto &c : change_cases) {
        pcreset();
        pclist h = make(c.start);
        std::string before = reads(h);
        c.change(&h);
        EXPECT_EQ(reads(h), c.after) << c.what << " (before: " << before << ")";
    }
}

TEST_F(PcOps, ReadsOfTwoListsInTurn)
{
    // a write through a copy gives the copy its own list; the two answer
    // for themselves whichever was read last
    pclist a = make("(a x)(b y)"), b = PC_EMPTY;
    ASSERT_EQ(pccopy(&b, &a), 0);
    EXPECT_EQ(reads(a), reads(b));
    ASSERT_EQ(pcupdate(&b, "b", "z", PC_MODIFY), 0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(reads(a), "a=x b=y c=<1> d=<1>");
        EXPECT_EQ(reads(b), "a=x b=z c=<1> d=<1>");
    }
}

TEST_F(PcOps, MatchEachIsMatchOfEach)
{
    // one read of a path for several patterns answers each as pcmatch does:
    // words and groups, "*", empty, null and bad patterns, a missing path,
    // a path of several parts, the empty list and a handle naming no list
    const char *pats[] = {"are", "is", "ar*", "*", "", nullptr, "(a", "x", "y z", "(c y)", "c*", "ARE", "ar"};
    const int npats = static_cast<int>(sizeof pats / sizeof pats[0]);
    const struct {
        const char *list;
        const char *name;
    } cases[] = {
        {"(suw are)", "suw"},        {"(suw is)(pos n)", "suw"},   {"(suw x y)", "suw"},
        {"(b (c y) z)", "b"},        {"(suw are)", "frm"},         {"(a (b are))", "a.b"},
        {"(a (b are))", "a.c"},      {"(a x)", ""},                {"(a x)", "a..b"},
        {"(suw are)", nullptr},      {"", "suw"},
    };
    for (const auto &c : cases) {
        pcreset();
        pclist h = make(c.list);
        int res[npats];
        for (int i = 0; i < npats; ++i)
            res[i] = 99;
        pcmatch_each(&h, c.name, pats, npats, res);
        for (int i = 0; i < npats; ++i)
            EXPECT_EQ(res[i], pcmatch(&h, c.name, pats[i]))
                << c.list << " / " << (c.name ? c.name : "(null)") << " / " << (pats[i] ? pats[i] : "(null)");
    }
    pclist bad = 77;
    int res[2] = {99, 99};
    pcmatch_each(&bad, "a", pats, 2, res);
    EXPECT_EQ(res[0], -1);
    EXPECT_EQ(res[1], -1);
    pcmatch_each(nullptr, "a", pats, 2, res);
    EXPECT_EQ(res[0], -1);
    pc_inited = false;
    pclist h = PC_EMPTY;
    pcmatch_each(&h, "a", pats, 2, res);
    EXPECT_EQ(res[0], -4);
    EXPECT_EQ(res[1], -4);
    pcreset();
}

TEST_F(PcOps, MatchOnceTwiceAndWithTheTrailAgree)
{
    // the first match asked of a list walks its top level, a second builds
    // the index, the trail's search walks pcpath: one answer for each name
    // (first, middle, last, missing, a prefix, a word at the top level)
    const char *lists[] = {"(a x)(bb y)(c z)", "(c z)(a w)(a x)", "(bb y)", "(aa x)(a y)"};
    const char *names[] = {"a", "bb", "c", "d", "b", "aa", "a.x", "w"};
    for (const char *list : lists)
        for (const char *name : names)
            for (const char *pat : {"", "x", "*", "y"}) {
                pcreset();
                pclist h = make(list);
                pctrail trail;
                int cell;
                int want = pcmatch_do(h, &trail, name, pat, &cell);
                EXPECT_EQ(pcmatch(&h, name, pat), want) << list << " / " << name << " / " << pat << " once";
                EXPECT_EQ(pcmatch(&h, name, pat), want) << list << " / " << name << " / " << pat << " twice";
                EXPECT_EQ(pcmatch(&h, name, pat), want) << list << " / " << name << " / " << pat << " indexed";
            }
}

TEST_F(PcOps, MoveAndExists)
{
    pclist a = make("(a x)"), b = PC_EMPTY;
    EXPECT_EQ(pcmove(&b, &a), 0);
    EXPECT_EQ(a, PC_EMPTY);
    EXPECT_EQ(text_of(b), "(a x)");
    pclist bad = 1;
    EXPECT_EQ(pcmove(&a, &bad), -1);
    char out[PC_TEXTMAX];
    EXPECT_EQ(pcexists(&b, "a", out), 1);
    EXPECT_STREQ(out, "x");
    EXPECT_EQ(pcexists(&b, "c", out), 0);
}

TEST_F(PcOps, GlobalList)
{
    char out[PC_TEXTMAX];
    EXPECT_EQ(pcgstring("", out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(pcgupdate("", "(fld med)", PC_APPEND), 0);
    EXPECT_EQ(pcgupdate("", "(fld med)", PC_APPEND), 0);
    EXPECT_EQ(pcgcmd("skind", "title1", "setf"), 0);
    EXPECT_EQ(pcgcmd("skind", "title2", "setf"), 0);
    EXPECT_EQ(pcgcmd("fld", "law", "apnf"), 0);
    EXPECT_EQ(pcgstring("", out), 0);
    EXPECT_STREQ(out, "(fld med law)(skind title1)");
    EXPECT_EQ(pcgmatch("fld", "law"), 0);
    EXPECT_EQ(pcgcmd("skind", "title3", "modf"), 0);
    EXPECT_EQ(pcgstring("skind", out), 0);
    EXPECT_STREQ(out, "title3");
    EXPECT_EQ(pcgcmd("fld", "med", "delf"), 0);
    EXPECT_EQ(pcgcmd("skind", nullptr, "modf"), 0);
    EXPECT_EQ(pcgcmd("fld", "x", "what"), 0);
    EXPECT_EQ(pcgstring("", out), 0);
    EXPECT_STREQ(out, "(fld law)");
    pcreset();
    EXPECT_EQ(pcgstring("", out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(PcOps, LongPathsAndTexts)
{
    pclist h = make("(a x)");
    std::string parts;
    while (parts.size() < 497)
        parts += parts.empty() ? "p" : ".p";
    // 497 characters of missing parts: the composed text is too long
    EXPECT_EQ(pcupdate(&h, parts.c_str(), "z", PC_MODIFY), parts.size() <= 497 ? -3 : -2);
    parts += ".p";
    EXPECT_EQ(pcupdate(&h, parts.c_str(), "z", PC_MODIFY), -2);
    std::string ok = "p.q.r";
    EXPECT_EQ(pcupdate(&h, ok.c_str(), "z", PC_MODIFY), 0);
    EXPECT_EQ(text_of(h), "(a x)(p (q (r z)))");
    std::string value(500, 'v');
    EXPECT_EQ(pcupdate(&h, "a", value.c_str(), PC_MODIFY), -3);
    value.resize(480);
    EXPECT_EQ(pcupdate(&h, "a", value.c_str(), PC_MODIFY), 0);
    // reading the group now overflows: 3 and the items that fit
    char out[PC_TEXTMAX];
    EXPECT_EQ(pcupdate(&h, "a", "w", PC_APPEND), 0);
    EXPECT_EQ(pcstring(&h, "a", out), 0);
    EXPECT_EQ(pcupdate(&h, "a", "abcdefghijklmnopqrst", PC_APPEND), 0);
    EXPECT_EQ(pcstring(&h, "a", out), 3);
    EXPECT_EQ(std::string(out), value + " w");
    // a matching search that has to print an overlong group reports 3
    EXPECT_EQ(pcmatch(&h, "", "(q *)"), 3);
}

// Interns short new names until the name table or the pool refuses.
void exhaust_names()
{
    for (int i = 0;; i++) {
        char w[16];
        snprintf(w, sizeof w, "w%d", i);
        if (pcintern(w, static_cast<int>(strlen(w))) < 0)
            return;
    }
}

// Fills the store with lists of 241 cells until an update fails.
std::vector<pclist> fill_store(int *last_rc)
{
    std::string v = "(a";
    for (int i = 0; i < 240; i++)
        v += " x";
    v += ")";
    std::vector<pclist> lists;
    for (;;) {
        pclist h = PC_EMPTY;
        int r = pcupdate(&h, "", v.c_str(), PC_MODIFY);
        if (r != 0) {
            *last_rc = r;
            EXPECT_EQ(h, PC_EMPTY);
            return lists;
        }
        lists.push_back(h);
    }
}

TEST_F(PcOps, ExhaustionAndRecovery)
{
    pclist keep = make("(k v)");
    int rc = 0;
    std::vector<pclist> lists = fill_store(&rc);
    EXPECT_EQ(rc, 4);
    EXPECT_EQ(static_cast<int>(lists.size()), (PC_NCELLS - 2) / 241);
    int spare = pcfreecount();
    EXPECT_LT(spare, 241);
    // a failed update leaves the list alone and gives back what it took
    EXPECT_EQ(pcupdate(&keep, "k", std::string(240, 'w').c_str(), PC_APPEND), 0);
    std::string big = "y";
    for (int i = 0; i < 120; i++)
        big += " y";
    EXPECT_EQ(pcupdate(&keep, "k", big.c_str(), PC_APPEND), 4);
    EXPECT_EQ(text_of(keep), "(k v " + std::string(240, 'w') + ")");
    EXPECT_EQ(pcfreecount(), spare - 1);
    // freed cells are found again by the wrapping search
    EXPECT_EQ(pcclear(&lists[3]), 0);
    EXPECT_EQ(pcupdate(&keep, "k", big.c_str(), PC_APPEND), 0);
    EXPECT_EQ(text_of(keep, "k").substr(0, 6), "v wwww");
    // a reset brings everything back
    pcreset();
    lists = fill_store(&rc);
    EXPECT_EQ(rc, 4);
    EXPECT_EQ(static_cast<int>(lists.size()), PC_NCELLS / 241);
    pcreset();
    keep = make("(k v)");
    EXPECT_EQ(text_of(keep), "(k v)");
}

TEST_F(PcOps, FailedCopyOnWriteRestoresTheShare)
{
    // a list of 601 cells: copying it for a write exceeds 500 cells
    pclist a = PC_EMPTY;
    std::string v = "(a";
    for (int i = 0; i < 199; i++)
        v += " x";
    v += ")";
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(pcupdate(&a, "", v.c_str(), PC_PARSE), 0);
    pclist b = PC_EMPTY;
    ASSERT_EQ(pccopy(&b, &a), 0);
    int spare = pcfreecount();
    EXPECT_EQ(pcupdate(&b, "a", "z", PC_MODIFY), 4);
    EXPECT_EQ(b, a);
    EXPECT_EQ(pc_share(a), 1);
    EXPECT_EQ(pcfreecount(), spare);
    EXPECT_EQ(pcdelete(&b, "a", "x"), 4);
    EXPECT_EQ(b, a);
    EXPECT_EQ(pc_share(a), 1);
    EXPECT_EQ(pcfreecount(), spare);
    // the 16th share needs a copy as well, and fails cleanly
    pclist more[15];
    for (int i = 0; i < 14; i++) {
        more[i] = PC_EMPTY;
        ASSERT_EQ(pccopy(&more[i], &a), 0);
    }
    more[14] = 42;
    EXPECT_EQ(pccopy(&more[14], &a), 4);
    EXPECT_EQ(more[14], PC_EMPTY);
    EXPECT_EQ(pcfreecount(), spare);
}

// Parsing through the shared-text table answers exactly what a parse onto
// an empty list answers, asked twice and after other texts; a text met
// again shares the list kept for it, invalid ones are parsed each time.
TEST_F(PcOps, SharedParseIsAParse)
{
    const std::string long_text = "(a " + std::string(300, 'w') + ")";
    const char *const texts[] = {"(a x)", "(frd (fr X)(or Y)(mn c))", "(a x)(b (c y) z)",
                                 "", "(a", "a x", "(a x))", "(IDW x)", long_text.c_str()};
    for (int round = 0; round < 2; ++round)
        for (const char *t : texts) {
            SCOPED_TRACE(std::string(t).substr(0, 40) + " round " + std::to_string(round));
            pclist plain = PC_EMPTY, shared = PC_EMPTY, again = PC_EMPTY;
            int want = pcupdate(&plain, "", t, PC_PARSE);
            EXPECT_EQ(pcparse_shared(&shared, t), want);
            EXPECT_EQ(text_of(shared), text_of(plain));
            int spare = pcfreecount();
            EXPECT_EQ(pcparse_shared(&again, t), want);
            EXPECT_EQ(text_of(again), text_of(plain));
            if (want == 0 && t[0] && std::strlen(t) < 256) {
                EXPECT_EQ(again, shared);
                EXPECT_EQ(pcfreecount(), spare) << "a text met again takes no cells";
            }
        }
}

// A write through a shared handle copies first, so the kept list stays as
// parsed for every later answer, also past the sixteen sharers a list can
// have; a handle that was not empty is not shared into; a reset forgets
// every kept list, and so does pcshared_forget.
TEST_F(PcOps, SharedParseKeepsItsListAsParsed)
{
    pclist h[20];
    for (int i = 0; i < 20; ++i) {
        h[i] = PC_EMPTY;
        ASSERT_EQ(pcparse_shared(&h[i], "(a x)(b y)"), 0);
        EXPECT_EQ(text_of(h[i]), "(a x)(b y)");
        ASSERT_EQ(pcupdate(&h[i], "a", std::to_string(i).insert(0, "v").c_str(), PC_APPEND), 0);
        EXPECT_EQ(text_of(h[i]), "(a x v" + std::to_string(i) + ")(b y)");
        if (i % 3 == 0) {
            EXPECT_EQ(pcclear(&h[i]), 0);
        }
    }
    pclist full = make("(c z)");
    EXPECT_EQ(pcparse_shared(&full, "(a x)"), 0);
    EXPECT_EQ(text_of(full), "(c z)(a x)");
    pclist other = PC_EMPTY;
    ASSERT_EQ(pcparse_shared(&other, "(a x)"), 0);
    EXPECT_EQ(text_of(other), "(a x)");
    pcreset();
    int spare = pcfreecount();
    pclist fresh = PC_EMPTY;
    ASSERT_EQ(pcparse_shared(&fresh, "(a x)(b y)"), 0);
    EXPECT_EQ(text_of(fresh), "(a x)(b y)");
    EXPECT_EQ(pcfreecount(), spare - 4) << "parsed again after the reset";
    // Forgetting frees the lists only the table holds, and parses anew.
    pclist once = PC_EMPTY;
    ASSERT_EQ(pcparse_shared(&once, "(z y)"), 0);
    ASSERT_EQ(pcclear(&once), 0);
    int held = pcfreecount();
    pcshared_forget();
    EXPECT_EQ(pcfreecount(), held + 2);
    ASSERT_EQ(pcparse_shared(&once, "(a x)(b y)"), 0);
    EXPECT_NE(once, fresh);
    EXPECT_EQ(text_of(once), "(a x)(b y)");
}

// The kept lists never cost an allocation: a store filled after lists were
// kept (their other handles gone) holds as many lists as one filled after
// plain parses were freed, and the table stays off until the next reset.
TEST_F(PcOps, SharedParseGivesItsCellsBackWhenTheStoreFills)
{
    // 8 kept lists of 21 cells: more than a filled store has to spare.
    auto keep_then_fill = [](bool shared) {
        pcreset();
        for (int i = 0; i < 8; ++i) {
            std::string t = "(k" + std::to_string(i);
            for (int w = 0; w < 20; ++w)
                t += " w";
            t += ")";
            pclist h = PC_EMPTY;
            EXPECT_EQ(shared ? pcparse_shared(&h, t.c_str()) : pcupdate(&h, "", t.c_str(), PC_PARSE), 0);
            EXPECT_EQ(pcclear(&h), 0);
        }
        int rc = 0;
        std::vector<pclist> lists = fill_store(&rc);
        EXPECT_EQ(rc, 4);
        return std::pair<size_t, int>(lists.size(), pcfreecount());
    };
    EXPECT_EQ(keep_then_fill(true), keep_then_fill(false));
    EXPECT_EQ(keep_then_fill(true).first, static_cast<size_t>(PC_NCELLS / 241));

    // Off after the release: two answers for one text are two lists.
    pcreset();
    pclist kept = PC_EMPTY;
    ASSERT_EQ(pcparse_shared(&kept, "(q r)"), 0);
    int rc = 0;
    std::vector<pclist> lists = fill_store(&rc);
    ASSERT_FALSE(lists.empty());
    ASSERT_EQ(pcclear(&lists[0]), 0);
    pclist a = PC_EMPTY, b = PC_EMPTY;
    ASSERT_EQ(pcparse_shared(&a, "(q r)"), 0);
    ASSERT_EQ(pcparse_shared(&b, "(q r)"), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(text_of(a), "(q r)");
    EXPECT_EQ(text_of(b), "(q r)");
    pcreset();
    a = b = PC_EMPTY;
    ASSERT_EQ(pcparse_shared(&a, "(q r)"), 0);
    ASSERT_EQ(pcparse_shared(&b, "(q r)"), 0);
    EXPECT_EQ(a, b) << "on again after the reset";
}

// A replacement leaves the store exactly as the deletion and update it
// stands for: the same result, text, handle, cells, mark and names, from the
// same start after a reset, on private and shared lists, a full store and
// a full name table.
TEST_F(PcOps, ReplaceIsADeleteThenAnUpdate)
{
    struct state {
        int rc;
        std::string text;
        pclist h;
        int hwm, free, nsym, share;
    };
    enum start { PRIVATE, SHARED_PARSE, SHARED_COPY, STORE_FULL, NAMES_FULL };
    const char *const lists[] = {"",
                                 "(a x)",
                                 "(a x)(suw old)(b y)",
                                 "(suw old)",
                                 "(suw (g h) w)(z q)",
                                 "(a x)(b (suw y))",
                                 "(a x)(suw old w)",
                                 "(a x)(b y)(suw \xB0\xA1)",
                                 "(a x)(suw (g h))",
                                 "(a x)(suw old)(suw two)"};
    const char *const names[] = {"suw", "a", "b.c", "", "x*"};
    const char *const values[] = {"w",        "w1 w2 w3", "x",  nullptr, "",    "a  b", " a", "a ",
                                  "(g h)",    "a(b",      "a.b", "\xB0\xA1", "w*"};
    const int modes[] = {PC_SET, PC_APPEND, PC_MODIFY};
    auto run = [&](start st, const char *list, const char *name, const char *value, int mode, bool replace) {
        pcreset();
        pclist keep = PC_EMPTY;
        pclist h = PC_EMPTY;
        if (list[0]) {
            if (st == SHARED_PARSE) {
                EXPECT_EQ(pcparse_shared(&h, list), 0);
            } else if (st == SHARED_COPY) {
                keep = make(list);
                EXPECT_EQ(pccopy(&h, &keep), 0);
            } else {
                h = make(list);
            }
        }
        if (st == STORE_FULL) {
            int rc = 0;
            fill_store(&rc);
        }
        if (st == NAMES_FULL)
            exhaust_names();
        state s{};
        if (replace) {
            s.rc = pcreplace(&h, name, value, mode);
        } else {
            s.rc = pcdelete(&h, name, "*");
            if (value)
                s.rc = pcupdate(&h, name, value, mode);
        }
        s.text = text_of(h);
        s.h = h;
        s.hwm = pc_hwm;
        s.free = pcfreecount();
        s.nsym = pc_nsym;
        s.share = keep != PC_EMPTY ? pc_share(keep) : -1;
        return s;
    };
    for (start st : {PRIVATE, SHARED_PARSE, SHARED_COPY, STORE_FULL, NAMES_FULL})
        for (const char *list : lists)
            for (const char *name : names)
                for (const char *value : values)
                    for (int mode : modes) {
                        std::string ctx = std::to_string(st) + " / " + list + " / " + name + " / " +
                                          (value ? value : "(null)") + " / " + std::to_string(mode);
                        state want = run(st, list, name, value, mode, false);
                        state got = run(st, list, name, value, mode, true);
                        EXPECT_EQ(got.rc, want.rc) << ctx;
                        EXPECT_EQ(got.text, want.text) << ctx;
                        EXPECT_EQ(got.h, want.h) << ctx;
                        EXPECT_EQ(got.hwm, want.hwm) << ctx;
                        EXPECT_EQ(got.free, want.free) << ctx;
                        EXPECT_EQ(got.nsym, want.nsym) << ctx;
                        EXPECT_EQ(got.share, want.share) << ctx;
                    }
    // a set of plain words on a list without the name: the group comes last
    pcreset();
    pclist h = make("(a x)");
    EXPECT_EQ(pcreplace(&h, "suw", "w1 w2", PC_SET), 0);
    EXPECT_EQ(text_of(h), "(a x)(suw w1 w2)");
    EXPECT_EQ(pcreplace(&h, "suw", "w3", PC_SET), 0);
    EXPECT_EQ(text_of(h), "(a x)(suw w3)");
    // a group that is not the last is deleted where it is, the new one last
    EXPECT_EQ(pcupdate(&h, "b", "y", PC_SET), 0);
    EXPECT_EQ(pcreplace(&h, "suw", "w4", PC_SET), 0);
    EXPECT_EQ(text_of(h), "(a x)(b y)(suw w4)");
    EXPECT_EQ(pcreplace(&h, "suw", nullptr, PC_SET), 0);
    EXPECT_EQ(text_of(h), "(a x)(b y)");
    EXPECT_EQ(pcreplace(&h, "suw", nullptr, PC_SET), 1);
}

TEST_F(PcOps, OutOfNames)
{
    pclist h = make("(a x)");
    exhaust_names();
    int spare = pcfreecount();
    EXPECT_EQ(pcupdate(&h, "a", "newword", PC_APPEND), 5);
    EXPECT_EQ(pcupdate(&h, "a", "w5 w6", PC_APPEND), 0);   // known names still work
    EXPECT_EQ(text_of(h), "(a x w5 w6)");
    EXPECT_EQ(pcfreecount(), spare - 2);
}

TEST_F(PcOps, Diagnostics)
{
    dtracesw = 1;
    pclist h = make("(a x)");
    testing::internal::CaptureStdout();
    pcupdate(&h, "a..b", "z", PC_SET);
    pcupdate(&h, "a", "z z*", PC_SET);
    pcdelete(&h, "a", "(");
    pcdelete(&h, "q", "*");          // 1: nothing
    char out[PC_TEXTMAX];
    pclist bad = 1;
    pcstring(&bad, "", out);
    std::string got = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got,
              "Property Abnormal Name! [pcupdate, \"a..b\"]\n"
              "Property Abnormal Value! [pcupdate, \"a\", \"z z*\"]\n"
              "Property Abnormal Value! [pcdelete, \"a\", \"(\"]\n"
              "Property Abnormal Format!\n");

    int rc;
    testing::internal::CaptureStdout();
    fill_store(&rc);
    pclist g = PC_EMPTY;
    std::string v = "(a";
    for (int i = 0; i < 150; i++)
        v += " y";
    v += ")";
    EXPECT_EQ(pcupdate(&g, "", v.c_str(), PC_MODIFY), 4);
    got = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, "Property Area (Cell) Overflow!\n.");

    pcreset();
    exhaust_names();
    testing::internal::CaptureStdout();
    EXPECT_EQ(pcgupdate("n", "v", PC_SET), 5);
    EXPECT_EQ(pcgupdate("n", "v", PC_SET), 5);
    got = testing::internal::GetCapturedStdout();
    dtracesw = 0;
    EXPECT_EQ(got, "Property Area (Buffer) Overflow!\n.");
}

TEST(PcEsc, QuotedValues)
{
    char out[PC_TEXTMAX];
    EXPECT_EQ(pcesc("\"a_b#\"/\"c/d\"", out, 12, sizeof out), 1);
    EXPECT_STREQ(out, "\"a\\Bb\\E\"/\"c\\Qd\"");
    EXPECT_EQ(pcesc("\"abc\" rest", out, 5, sizeof out), 0);
    EXPECT_STREQ(out, "\"abc\" rest");
    EXPECT_EQ(pcesc("\"a b\"", out, 5, sizeof out), -1);
    EXPECT_EQ(pcesc("\"ab\"\"", out, 5, sizeof out), -1);
    EXPECT_EQ(pcesc("/\"ab\"", out, 5, sizeof out), -1);
    EXPECT_EQ(pcesc("\"ab", out, 3, sizeof out), -1);
    EXPECT_EQ(pcesc("\"a\\\\\"", out, 5, sizeof out), 1);
    EXPECT_STREQ(out, "\"a\\T\"");
    EXPECT_EQ(pcesc("\"a\\x\"", out, 5, sizeof out), -1);
    char small[6];
    EXPECT_EQ(pcesc("\"#####\"", small, 7, sizeof small), -1);
    EXPECT_LT(strlen(small), sizeof small);

    EXPECT_EQ(pcunesc("\"a\\Bb\\E\"/\"c\\Qd\"", out, sizeof out), 8);
    EXPECT_STREQ(out, "a b#\tc/d");
    EXPECT_EQ(pcunesc("x\\", out, sizeof out), 1);
    EXPECT_STREQ(out, "x");
    int flag = 0;
    pcunesc_u("a\\Bb\\T\\Wc", out, sizeof out, &flag);
    EXPECT_STREQ(out, "a_b\\\\\\_c");
    EXPECT_EQ(flag, 1);
    pcunesc_u("plain", out, sizeof out, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(pcunesc("\"abcdefgh\"", small, sizeof small), 5);

    pcreset();
    pclist h = make("(q \"a\\Bb\")(p plain)");
    EXPECT_EQ(pcstring_unq(&h, "q", out), 0);
    EXPECT_STREQ(out, "a b");
    EXPECT_EQ(pcstring_unq(&h, "p", out), 0);
    EXPECT_STREQ(out, "plain");
}

} // namespace
