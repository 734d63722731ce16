// Whole lattices of sentences through the series driver (golden dumps),
// the per-word analysis's phrase look-ups and retries, and the series
// driver's rewinding and limits.
#include "morph/mseries_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "env/derr.h"
#include "prop/pcstore.h"
#include "support/forkproc.h"

namespace {

class SampleLattice : public ::testing::Test {
protected:
    void SetUp() override { mtest::use(mtest::sample("morph.dic"), mtest::sample("ejcom.dic")); }
};

TEST_F(SampleLattice, SentenceOfTheSampleText)
{
    EXPECT_EQ(mtest::run("The children walked to school ."),
              "0 0 1   -- 0000\n"
              "1 1 1 the det -- 2000 DET\n"
              "2 2 1 child n p- 0000 N P (sem hm)\n"
              "3 3 1 walk vi -- 0000 VB PAST (tns pst)(spcl x3)\n"
              "4 3 1 walk ppi -- 0000 VB PP\n"
              "5 4 1 to pre -- 0000 PREP\n"
              "6 5 1 school n -- 0000 N  (sem pl)\n"
              "7 6 1 . pnc -- 0000 PNC\n"
              "8 7 1   -- 0000\n");
    // Every reading node covers one position; the end node follows the last.
    EXPECT_EQ(mres_first(), 8);
    EXPECT_EQ(mres_count(), 1);
    // Links: each node's successors start where it ends.
    EXPECT_EQ(swlist[0].next[0], 1);
    EXPECT_EQ(swlist[2].next[0], 3);
    EXPECT_EQ(swlist[2].next[1], 4);
    EXPECT_EQ(swlist[2].next[2], SWEND);
    EXPECT_EQ(swlist[5].prev[0], 3);
    EXPECT_EQ(swlist[5].prev[1], 4);
    EXPECT_EQ(swlist[8].prev[0], 7);
    EXPECT_EQ(swlist[8].next[0], SWEND);
}

TEST_F(SampleLattice, InflectedWords)
{
    struct row {
        const char *word;
        const char *nodes;  // "word pos class infl props" per reading, '|' between
    } rows[] = {
        {"walked", "walk vi VB PAST (tns pst)(spcl x3)|walk ppi VB PP"},
        {"walks", "walk n N P (sem ev)|walk vi VB 3SP (tns prs)(psn 3)(spcl 3sp)"},
        {"walking", "walk psi VB PS"},
        {"went", "go vi VB PAST (tns pst)(spcl x3)"},
        {"gone", "go ppi VB PP"},
        // A word with irregular forms takes no regular ending.
        {"goed", "goed nud N"},
        {"cats", "cat n N P (sem an)"},
        {"children", "child n N P (sem hm)"},
        {"bigger", "big adj ADJ CMP (frm cmp)"},
        {"biggest", "big adj ADJ SUP (frm sup)"},
        {"better", "good adj ADJ CMP (frm cmp)|well adv ADV CMP (frm cmp)"},
        {"is", "be vb VB 3SP (tns prs)(psn 3)(spcl 3sp)"},
        {"has", "have vh VB 3SP (tns prs)(psn 3)(spcl 3sp)"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.word);
        ASSERT_NE(mtest::run(r.word).substr(0, 4), "FAIL");
        std::string got;
        for (int i = 1; i + 1 < swnum; ++i) {
            char cls[16], infl[16], props[PC_TEXTMAX] = "";
            dapi_fmttag(cls, i, infl);
            if (swlist[i].pclist != PC_EMPTY)
                pcstring(&swlist[i].pclist, "", props);
            if (!got.empty())
                got += "|";
            got += std::string(swlist[i].word) + " " + swlist[i].pos + " " + cls + (infl[0] ? " " : "") + infl +
                   (props[0] ? " " : "") + props;
        }
        EXPECT_EQ(got, r.nodes);
    }
}

TEST_F(SampleLattice, PhraseWithItsInflectedHead)
{
    std::string d = mtest::run("I looked at it");
    EXPECT_NE(d.find("4 2 2 look at vpt -- 0000 VB PAST (infhd 1)(tns pst)(spcl x3)\n"), std::string::npos) << d;
    EXPECT_NE(d.find("5 2 2 look at pppt -- 0000 VB PP (infhd 1)\n"), std::string::npos) << d;
    // The phrase starts at "looked": that word's multi-word bit is set.
    EXPECT_EQ(mwflag_get(1), 1);
    EXPECT_EQ(mwflag_get(2), 0);
}

// A small lexicon for the phrase and retry cases.
class OwnLattice : public ::testing::Test {
protected:
    static std::string dic;
    static void SetUpTestSuite()
    {
        dic = mtest::build_lex("own.dic", "apple pie | n | アップルパイ\n"
                                          "hot pie | n | ホットパイ\n"
                                          "pie | n | パイ\n"
                                          "cat food | n | キャットフード\n"
                                          "dog food | n | ドッグフード | prop=(infwd 1)\n"
                                          "food | n | 食べ物\n"
                                          "organization | n | 組織\n"
                                          "realise | vt | 実現する\n"
                                          "one | n | 一\n"
                                          "two | n | 二\n");
    }
    void SetUp() override { mtest::use(mtest::sample("morph.dic"), dic); }
};
std::string OwnLattice::dic;

TEST_F(OwnLattice, ShorterEntryHiddenBehindALongerOne)
{
    // (pie, cherry) stops at "hot pie": the key cut to one word finds "pie".
    EXPECT_EQ(mtest::run("cherry pie", false),
              "0 0 1   -- 0000\n"
              "1 1 1 cherry nud -- 0000\n"
              "2 2 1 pie n -- 0000\n"
              "3 3 1   -- 0000\n");
    // The phrase and the word alone both read, once each.
    EXPECT_EQ(mtest::run("hot pie", false),
              "0 0 1   -- 0000\n"
              "1 1 1 hot nud -- 0000\n"
              "2 1 2 hot pie n -- 0000\n"
              "3 2 1 pie n -- 0000\n"
              "4 3 1   -- 0000\n");
    EXPECT_EQ(mwflag_get(0), 1);
    EXPECT_EQ(mtest::run("apple pie", false),
              "0 0 1   -- 0000\n"
              "1 1 1 apple nud -- 0000\n"
              "2 1 2 apple pie n -- 0000\n"
              "3 2 1 pie n -- 0000\n"
              "4 3 1   -- 0000\n");
}

TEST_F(OwnLattice, PhraseWordsThatMayInflect)
{
    struct row {
        const char *text, *readings;
    } rows[] = {
        {"cat food", "cat/nud cat food/n food/n"},
        // A plural first word is refused unless the entry lets it inflect.
        {"cats food", "cat/nud cats/nud food/n"},
        {"dogs food", "dog/nud dogs/nud dog food/n food/n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        mtest::run(r.text, false);
        EXPECT_EQ(mtest::readings(), r.readings);
    }
}

TEST_F(OwnLattice, RetriesOfAPositionWithoutAReading)
{
    struct row {
        const char *text, *readings;
        int group;  // group flag of the word's position
    } rows[] = {
        {"organisation", "organization/n", 0},
        {"realize", "realise/vt", 0},
        {"realized", "realise/vt realise/ppt", 0},
        // A number word with a reading still becomes a number; "one" does not.
        {"two", "two/n 2/dig", 0},
        {"one", "one/n", 0},
        {"twenty-three", "23/dig", 1},
        {"Zorg", "Zorg/namu", 1},
        {"zorg", "zorg/nud", 1},
        {"12/25/2020", "12/25/2020/ntd", 1},
        {"zorgs", "zorg/nud zorgs/nud", 1},
        // Its digits would pass 39 characters: the word stays as written.
        {"billion-billion-billion-billion-billion", "billion-billion-billion-billion-billion/nud", 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        mtest::run(std::vector<mtest::word>{{r.text, 0}}, false);
        EXPECT_EQ(mtest::readings(), r.readings);
        EXPECT_EQ(mgrpflag[1], r.group);
    }
}

TEST_F(SampleLattice, SeriesRewindsToTheWordAnalysedAgain)
{
    pcreset();
    mtest::fill(mtest::words("cats walked to school"));
    ASSERT_EQ(mana_series(0, 1), 0);
    ASSERT_EQ(mana_series(1, 1), 0);
    std::string upto1 = mtest::dump();
    // The cells counted are those the nodes' lists hold (the lists kept
    // for sharing by their texts are given back first).
    pcshared_forget();
    int free1 = pcfreecount();
    // Not the next word: refused, nothing changed.
    EXPECT_EQ(mana_series(3, 1), -1);
    EXPECT_EQ(mtest::dump(), upto1);
    ASSERT_EQ(mana_series(2, 1), 0);
    ASSERT_EQ(mana_series(3, 1), 0);
    pcshared_forget();
    EXPECT_LT(pcfreecount(), free1);
    // Word 1 again: the lattice is back at its first node, the nodes of
    // words 2 and 3 are gone and their property lists given back.
    ASSERT_EQ(mana_series(1, 1), 0);
    EXPECT_EQ(mres_first(), 2);
    EXPECT_EQ(mtest::dump(), upto1);
    pcshared_forget();
    EXPECT_EQ(pcfreecount(), free1);
    // Word 3 is no longer the next one; word 2 is.
    EXPECT_EQ(mana_series(3, 1), -1);
    EXPECT_EQ(mana_series(2, 1), 0);
}

TEST_F(SampleLattice, EndWordRepeatedAndGoneBackFrom)
{
    pcreset();
    mtest::fill(mtest::words("cats walked"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(mana_series(i, 1), 0);
    std::string first = mtest::dump();
    ASSERT_EQ(mana_series(2, 1), 0);
    EXPECT_EQ(mtest::dump(), first);
    ASSERT_EQ(mana_series(1, 1), 0);
    ASSERT_EQ(mana_series(2, 1), 0);
    EXPECT_EQ(mtest::dump(), first);
}

TEST_F(SampleLattice, WordsTakenWhole)
{
    struct row {
        const char *word;
        uint16_t flags;
        uint16_t nodeflags;
    } rows[] = {
        {"*", 0, 0x1800},                   // a list mark opening the sentence
        {"\xC6\xFC\xCB\xDC", 0, 0x0800},    // Japanese text (EUC-JP)
        {"cats", SNTW_WHOLE, 0x0800},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.word);
        mtest::run(std::vector<mtest::word>{{r.word, r.flags}}, false);
        ASSERT_EQ(swnum, 3);
        EXPECT_STREQ(swlist[1].word, r.word);
        EXPECT_STREQ(swlist[1].pos, "x");
        EXPECT_EQ(swlist[1].flags, r.nodeflags);
        EXPECT_EQ(swlist[2].position, 2);
    }
    // Later in the sentence "*" is an ordinary word.
    mtest::run("cats *", false);
    EXPECT_STRNE(swlist[swnum - 2].pos, "x");
}

TEST_F(SampleLattice, SingleWordAndShortText)
{
    ASSERT_EQ(mana_word("walked"), 0);
    EXPECT_EQ(mres_first(), 1);
    EXPECT_EQ(mres_count(), 2);
    EXPECT_EQ(mana_word("a123456789a123456789a123456789a123456789"), -1);
    // Hyphens as blanks: the last word read with the first as context, in
    // the look-up mode that takes only phrases of the whole text.
    EXPECT_EQ(mana_text("look-at", 1), 0);
    EXPECT_EQ(mres_first(), 1);
    ASSERT_GE(swnum, 2);
    EXPECT_EQ(std::string(swlist[1].word), "look at");
    EXPECT_EQ(swlist[1].position, 1);
    EXPECT_EQ(swlist[1].span, 2);
    EXPECT_EQ(mana_text("look at", 0), 0);
    EXPECT_EQ(std::string(swlist[1].word), "look at");
    // Not a phrase of the whole text: no reading.
    EXPECT_EQ(mana_text("the pie", 0), 0);
    EXPECT_EQ(swnum, 1);
    // A piece of 40 characters leaves only the start node.
    EXPECT_EQ(mana_text("cats a123456789a123456789a123456789a123456789", 0), 0);
    EXPECT_EQ(swnum, 1);
    EXPECT_EQ(mana_text("", 0), 0);
}

TEST_F(SampleLattice, CutMarkOfEachWord)
{
    // The capitalised form is cut through its lowered form.
    mtest::run("Can't cats");
    EXPECT_EQ(mcut_word(0), 2);
    EXPECT_EQ(mcut_word(1), 0);
    EXPECT_EQ(mcut_get("Can't"), 0);
    EXPECT_EQ(mcut_get("can't"), 2);
    EXPECT_EQ(swlist[swnum - 1].position, 4);
}

TEST_F(SampleLattice, WordAndTextLimits)
{
    // Word numbers stop at 99 (the table's last slot is the end word's).
    pcreset();
    mtest::fill(mtest::words("cats"));
    EXPECT_EQ(mana_series(100, 1), -1);
    EXPECT_EQ(mana_series(-1, 1), -1);
    // A text of 100 words leaves only the start node.
    std::string t;
    for (int i = 0; i < 100; ++i)
        t += "cat ";
    EXPECT_EQ(mana_text(t.c_str(), 0), 0);
    EXPECT_EQ(swnum, 1);
    t.resize(t.size() - 8);
    EXPECT_EQ(mana_text(t.c_str(), 0), 0);
    EXPECT_EQ(mres_first(), 1);
}

TEST(OwnRules, PartOfSpeechOverFourCharactersAddsNoNode)
{
    std::string morph = mtest::build_morph("pos5.dic", "[inflection]\ned - #pt\n"
                                                       "[tree]\n"
                                                       "when pos=dig { rule stop - }\n"
                                                       "when code= { rule go - }\n"
                                                       "when code=#pt {\n"
                                                       "  rule go #pt ; prop=(tns pst)\n"
                                                       "  rule go #pt ; hpos=v* ; pos=pp*\n"
                                                       "}\n");
    std::string dic = mtest::build_lex("pos5.lex.dic", "look after | vpti | の世話をする | infhd=1\nlook | vi | 見る\n");
    mtest::use(morph, dic);
    mtest::run("looked after", false);
    // "vi" gives "ppi"; "vpti" would give "pppti": that reading is not made.
    EXPECT_EQ(mtest::readings(), "look/vi look/ppi look after/vpti after/nud");
}

// A tree condition answers as written: tests of each field with every
// pattern shape, negation, groups of first letters, AND and OR chains.
// The rows are asked of two files in turn, so a form compiled from the
// first must never answer for the second.
TEST(RuleTree, ConditionsAnswerAsWritten)
{
    struct row {
        const char *cond, *code, *lower, *pos, *head;
        int want;
    } rows[] = {
        {"pos=dig", "", nullptr, "dig", "12", 1},
        {"pos=dig", "", nullptr, "digit", "12", 0},
        {"code=", "", nullptr, "n", "dog", 1},
        {"code=", "pl", nullptr, "n", "dog", 0},
        {"!code=", "pl", nullptr, "n", "dog", 1},
        {"code=pl", "PL", "pl", "n", "dog", 1},     // the lowered code counts too
        {"code=pl", "PL", nullptr, "n", "dog", 0},
        {"!code=pl", "PL", "pl", "n", "dog", 0},
        {"pos=n*", "", nullptr, "nud", "x", 1},
        {"pos=n*", "", nullptr, "vn", "x", 0},
        {"head=*ness", "", nullptr, "n", "kindness", 1},
        {"head=*ness", "", nullptr, "n", "ness", 1},
        {"head=*ness", "", nullptr, "n", "nes", 0},
        {"head=*", "", nullptr, "n", "", 1},
        {"head=k*d", "", nullptr, "n", "kind", 1},
        {"head=k?nd", "", nullptr, "n", "kand", 1},
        {"head=*i*", "", nullptr, "n", "kand", 0},
        {"head=A*|head=B*|head=C*", "", nullptr, "nud", "Bob", 1},
        {"head=A*|head=B*|head=C*", "", nullptr, "nud", "Dan", 0},
        {"head=A*|head=B*|head=C*", "", nullptr, "nud", "", 0},
        {"code=a*|code=b*", "Bc", "bc", "n", "x", 1},  // a group on the code takes the lowered one
        {"code=a*|code=b*", "Bc", nullptr, "n", "x", 0},
        {"head=A*|pos=B*", "", nullptr, "Bn", "x", 1},  // fields mixed: no group
        {"head=A*|!head=B*", "", nullptr, "n", "Bob", 0},
        {"(pos=nud|pos=namu) & !code= & !code=UPC & (head=A*|head=B*)", "s", nullptr, "namu", "Bob", 1},
        {"(pos=nud|pos=namu) & !code= & !code=UPC & (head=A*|head=B*)", "UPC", nullptr, "namu", "Bob", 0},
        {"(pos=nud|pos=namu) & !code= & !code=UPC & (head=A*|head=B*)", "s", nullptr, "n", "Bob", 0},
        {"pos=sf & (code=#pt|code=#pte)", "#pte", nullptr, "sf", "ize", 1},
        {"pos=sf & (code=#pt|code=#pte)", "#pt", nullptr, "sfx", "ize", 0},
        {"pos=a | pos=b & head=c", "", nullptr, "a", "x", 1},
        {"pos=a | pos=b & head=c", "", nullptr, "b", "x", 0},
        {"pos=a | pos=b & head=c", "", nullptr, "b", "c", 1},
    };
    // One file with every condition as a top-level node, and a second with
    // them in the other order: the node of condition k is the k-th of the
    // chain of siblings from node 0.
    std::vector<std::string> conds;
    for (const row &r : rows)
        if (std::find(conds.begin(), conds.end(), r.cond) == conds.end())
            conds.push_back(r.cond);
    static drec rec;
    for (int pass = 0; pass < 2; ++pass) {
        std::string src = "[tree]\n";
        for (size_t k = 0; k < conds.size(); ++k)
            src += "when " + conds[pass ? conds.size() - 1 - k : k] + " { rule go - }\n";
        mtest::use(mtest::build_morph("conds" + std::to_string(pass) + ".dic", src));
        std::vector<int> node_cond;
        for (int n = 0; n >= 0 && n < mdic.treecnt; n = rd_les16(mrow(MS_TREE, n, MF_TREENODE) + 6))
            node_cond.push_back(rd_les16(mrow(MS_TREE, n, MF_TREENODE)));
        ASSERT_EQ(node_cond.size(), conds.size());
        for (const row &r : rows) {
            SCOPED_TRACE(r.cond);
            size_t k = static_cast<size_t>(std::find(conds.begin(), conds.end(), r.cond) - conds.begin());
            std::strcpy(rec.pos, r.pos);
            std::strcpy(rec.head, r.head);
            int cond = node_cond[pass ? conds.size() - 1 - k : k];
            EXPECT_EQ(mrule_test(cond, r.code, r.lower, &rec, 0), r.want)
                << "pass " << pass << ": " << r.code << " " << r.pos << " " << r.head;
        }
    }
}

// The rules the tree reaches for a piece and an entry are kept until
// morph.dic is loaded again: the same words read under two trees in turn
// give each tree's readings, the first time and every time after.
TEST(RuleMemo, ReadingsFollowTheTreeLoadedNow)
{
    std::string dic = mtest::build_lex("rulememo.lex.dic", "look | vi | 見る\nbook | n | 本\n");
    std::string a = mtest::build_morph("rulememo-a.dic", "[inflection]\ned - #pt\n[tree]\n"
                                                         "when code= { rule go - }\n"
                                                         "when code=#pt { rule go #pt ; prop=(tns pst) }\n");
    std::string b = mtest::build_morph("rulememo-b.dic", "[inflection]\ned - #pt\n[tree]\n"
                                                         "when code= & pos=n { rule go - }\n"
                                                         "when code=#pt {\n"
                                                         "  when pos=vi { rule stop - }\n"
                                                         "  rule go #pt ; hpos=v* ; pos=pp*\n"
                                                         "}\n");
    const char *const want_a = "look/vi look/vi book/n";
    const char *const want_b = "look/nud looked/nud book/n";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        mtest::use(a, dic);
        mtest::run("look looked book", false);
        EXPECT_EQ(mtest::readings(), want_a);
        mtest::use(b, dic);
        mtest::run("look looked book", false);
        EXPECT_EQ(mtest::readings(), want_b);
    }
}

TEST(ProperNounSwitch, DecidedOnceAtTheFirstUse)
{
    // In a fresh process: "no" switches the stage off for good.
    int st = ejt::reap(ejt::spawn([] {
        mpropn_forget();
        setenv("EMORPH_PROPN", "no", 1);
        if (mpropn_on() != 0)
            return 1;
        setenv("EMORPH_PROPN", "yes", 1);
        return mpropn_on() == 0 ? 0 : 2;
    }));
    EXPECT_EQ(st, 0);
    st = ejt::reap(ejt::spawn([] {
        mpropn_forget();
        unsetenv("EMORPH_PROPN");
        return mpropn_on() == 1 ? 0 : 1;
    }));
    EXPECT_EQ(st, 0);
}

} // namespace
