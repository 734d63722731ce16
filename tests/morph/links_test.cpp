// Lattice nodes and links: the order and priorities of successors, dropped
// nodes, list and lattice limits, long words in orgswbuf, and section
// slots with and without registration.
#include "morph/mseries_fixture.h"

#include <cstring>

#include "dic/dicset.h"
#include "ejmtdic.h"
#include "env/trbuf.h"
#include "support/testenv.h"

namespace {

struct nd {
    const char *word;
    int position, span;
};

// A lattice of the given nodes after the start node and an end node after
// the last position; sentence word k holds position k + 1.
void build(const std::vector<std::string> &sentence, const std::vector<nd> &nodes)
{
    pcreset();
    std::vector<mtest::word> ws;
    for (const auto &w : sentence)
        ws.push_back({w, 0});
    mtest::fill(ws);
    mswinit();
    for (const nd &n : nodes) {
        ASSERT_EQ(mswadd(n.word, "n", n.position, 0), 0);
        swlist[swnum - 1].span = static_cast<uint8_t>(n.span);
    }
    mswinit_node(swnum);
    swlist[swnum].position = static_cast<uint8_t>(sentence.size() + 1);
    ++swnum;
    for (int i = 0; i < swnum; ++i) {
        swrange[i][0] = swlist[i].position;
        swrange[i][1] = swlist[i].position + swlist[i].span;
        int p = swlist[i].position, q = p + swlist[i].span - 1;
        mspan_set(i, p - 1, 0, q - 1, -1);
    }
    swrange[swnum - 1][1] = -1;
}

std::string list(const uint8_t *l)
{
    std::string s;
    for (int i = 0; i < SWLINKS && l[i] != SWEND; ++i)
        s += (s.empty() ? "" : " ") + std::to_string(l[i]);
    return s;
}

TEST(Links, SuccessorsLongestFirstThenBySourceMatch)
{
    build({"Walk", "on"}, {{"walk", 1, 1}, {"Walk", 1, 1}, {"walk on", 1, 2}, {"on", 2, 1}});
    ASSERT_EQ(mswlink(), 0);
    // Span 2 first; of the two span-1 nodes the one matching "Walk" over
    // more characters first.
    EXPECT_EQ(list(swlist[0].next), "3 2 1");
    EXPECT_EQ(list(swlist[1].next), "4");
    EXPECT_EQ(list(swlist[2].next), "4");
    EXPECT_EQ(list(swlist[3].next), "5");
    EXPECT_EQ(list(swlist[5].next), "");
    EXPECT_EQ(list(swlist[4].prev), "1 2");
    EXPECT_EQ(list(swlist[5].prev), "3 4");
    // With an equal match the node added first comes first.
    build({"walk"}, {{"walk", 1, 1}, {"walk", 1, 1}});
    ASSERT_EQ(mswlink(), 0);
    EXPECT_EQ(list(swlist[0].next), "1 2");
}

TEST(Links, AbbreviationMarkSortsLastAndHalvesTheOthers)
{
    build({"Mr", "."}, {{"Mr.", 1, 2}, {"Mr", 1, 1}, {".", 2, 1}});
    swlevel[1] = 10;
    swlevel[2] = 6;
    swmark[1] = '1';
    swabbr[1] = 1;  // the longer node carries the mark: key 0
    swdpos[2] = 1;
    ASSERT_EQ(mswlink(), 0);
    EXPECT_EQ(list(swlist[0].next), "2 1");
    EXPECT_EQ(swlist[0].prio[0], (6 / 2 + 8) | 0x80);
    EXPECT_EQ(swlist[0].prio[1], 10 | 0x40);
}

TEST(Links, DroppedNodeIsInNoList)
{
    build({"walk"}, {{"walk", 1, 1}, {"walks", 1, 1}});
    swlist[2].span = 0;
    swrange[2][1] = swrange[2][0];
    ASSERT_EQ(mswlink(), 0);
    EXPECT_EQ(list(swlist[0].next), "1");
    EXPECT_EQ(list(swlist[2].next), "");
    EXPECT_EQ(list(swlist[2].prev), "");
    EXPECT_EQ(list(swlist[3].prev), "1");
}

TEST(Links, ListLimits)
{
    std::vector<nd> many(19, {"walk", 1, 1});
    build({"walk"}, many);
    EXPECT_EQ(mswlink(), 0);
    EXPECT_EQ(list(swlist[0].next).size(), std::string("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19").size());
    many.push_back({"walk", 1, 1});
    build({"walk"}, many);
    EXPECT_EQ(mswlink(), -1);
    // A node that should have successors but has none.
    build({"walk", "on"}, {{"walk", 1, 1}});
    EXPECT_EQ(mswlink(), -1);
}

// Nodes with the same end share the successors of the first of them that
// has a word; nodes with the same start share their predecessors.  Linking
// ranges far above the positions (connection points) link as the same
// ranges near them do.
TEST(Links, SharedListsAndRangesAboveThePositions)
{
    struct lists {
        std::vector<std::string> next, prev;
        bool operator==(const lists &) const = default;
    };
    auto link = [](int32_t shift) {
        for (int i = 0; i < swnum; ++i)
            for (int k = 0; k < 2; ++k)
                if (swrange[i][k] >= 0)
                    swrange[i][k] += shift;
        lists l;
        EXPECT_EQ(mswlink(), 0) << shift;
        for (int i = 0; i < swnum; ++i) {
            l.next.push_back(list(swlist[i].next));
            l.prev.push_back(list(swlist[i].prev));
        }
        return l;
    };
    const std::vector<nd> nodes = {{"", 1, 1},   {"walk", 1, 1}, {"Walk", 1, 1}, {"walk on", 1, 2},
                                   {"on", 2, 1}, {"on it", 2, 2}, {"it", 3, 1}};
    build({"Walk", "on", "it"}, nodes);
    lists near = link(0);
    EXPECT_EQ(near.next[1], "");           // no word: no successors
    EXPECT_EQ(near.next[2], "6 5");        // the first with a word builds the list
    EXPECT_EQ(near.next[3], near.next[2]);
    EXPECT_EQ(near.next[5], "7");
    EXPECT_EQ(near.prev[5], "1 2 3");
    EXPECT_EQ(near.prev[6], near.prev[5]);
    EXPECT_EQ(near.prev[7], "4 5");
    EXPECT_EQ(near.prev[8], "6 7");
    for (int32_t shift : {1000, 5000, 1 << 20}) {
        build({"Walk", "on", "it"}, nodes);
        EXPECT_EQ(link(shift), near) << shift;
    }
}

// The source match counts the leading characters the node's word shares with
// its source text as mspan_text writes it: offsets into the first and last
// word, a blank before a word not attached, capitals folded for a folded
// first word, and an offset past a word's end giving nothing of it (not the
// bytes left behind its end).
TEST(Links, SourceMatchIsTheSharedHeadOfTheSpanText)
{
    struct span_case {
        const char *word;
        int32_t w0, o0, w1, o1;
        uint16_t flags0;   // flags of the first sentence word
        int expect;
    };
    const span_case cases[] = {
        {"Walk on", 0, 0, 1, -1, 0, 7},                 // "Walk on"
        {"Walkon", 0, 0, 1, -1, 0, 4},                  // stops at the blank
        {"Walk", 0, 0, 1, -1, 0, 4},                    // the word ends first
        {"walk on", 0, 0, 1, -1, 0, 0},                 // capital not folded
        {"walk on it", 0, 0, 2, -1, SNTW_CAPFOLD, 7},   // "Walk onit": folded, "it" attached
        {"alk", 0, 1, 0, -1, 0, 3},                     // offset into the first word
        {"Wal", 0, 0, 0, 2, 0, 3},                      // cut after offset 2
        {"on", 0, 9, 1, -1, 0, 0},                      // past "Walk": " on"
        {" on", 0, 9, 1, -1, 0, 3},
        {"z", 0, 5, 0, -1, 0, 0},                       // the bytes behind "Walk" are no text
        {"onit", 1, 0, 2, -1, 0, 4},
        {"x", -1, 0, 0, -1, 0, 0},                      // no source
        {"x", 2, 0, 1, -1, 0, 0},
    };
    for (const span_case &c : cases) {
        build({"Walk", "on", "it"}, {{c.word, 1, 1}});
        std::memcpy(sntwtbl[0].text, "Walk\0zzzz", 10);
        sntwtbl[0].flags = c.flags0;
        sntwtbl[2].flags = SNTW_ATTACHED;
        mspan_set(1, c.w0, c.o0, c.w1, c.o1);
        char src[200];
        mspan_text(1, src, sizeof src);
        bool fold = (c.flags0 & SNTW_CAPFOLD) != 0;
        auto low = [fold](char ch) {
            return fold && ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        };
        size_t head = 0;
        while (c.word[head] && src[head] && low(c.word[head]) == low(src[head]))
            ++head;
        EXPECT_EQ(mspan_match(1), c.expect) << c.word << " against [" << src << "]";
        EXPECT_EQ(mspan_match(1), static_cast<int>(head)) << c.word << " against [" << src << "]";
    }
}

TEST(Lattice, TwoHundredthNodeRefusedEndNodeFits)
{
    mtest::use(mtest::sample("morph.dic"), mtest::sample("ejcom.dic"));
    std::vector<mtest::word> ws(98, {"walked", 0});  // two readings each
    ws.push_back({"bigger", 0});
    ws.push_back({"walks", 0});
    pcreset();
    mtest::fill(ws);
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(mana_series(i, 1), 0) << i;
    EXPECT_EQ(swnum, 198);
    EXPECT_EQ(mswadd("x", "n", 1, 0), 0);
    EXPECT_EQ(mswadd("x", "n", 1, 0), -1);
    EXPECT_EQ(swnum, 199);
    // Word 99 makes two readings where one fits: the word fails.
    EXPECT_EQ(mana_series(99, 1), -1);
    // As the last word of a shorter sentence the end node still fits.
    ws.resize(99);
    ws[98] = {"walks", 0};
    mtest::fill(ws);
    ASSERT_EQ(mana_series(98, 1), 0);
    EXPECT_EQ(swnum, 199);
    ASSERT_EQ(mana_series(99, 1), 0);
    EXPECT_EQ(swnum, 200);
    EXPECT_STREQ(swlist[199].word, "");
    EXPECT_EQ(swlist[199].position, 100);
}

TEST(Lattice, LongWordKeptWholeAndSlotsWithoutRegistration)
{
    mtest::use(mtest::sample("morph.dic"));
    pcreset();
    trbuf_init();
    mswinit();
    std::string w45(45, 'q');
    static drec rec;
    std::memset(&rec, 0, sizeof rec);
    std::snprintf(rec.head, sizeof rec.head, "%s", w45.c_str());
    std::strcpy(rec.pos, "n");
    rec.bin[0] = 0x80;
    rec.bin[1] = 0x00;
    mtest::fill({{"q", 0}});
    ASSERT_EQ(mswadd_word(&rec, -1, "", 0, 0, w45.c_str()), 1);
    EXPECT_EQ(std::strlen(swlist[1].word), 39u);
    EXPECT_EQ(std::string(morgsw_get(1)), w45);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(swlist[1].sect[s], -1) << s;
    // Registered: a binary part without sections gives absent slots, the
    // two further slots -1.
    ASSERT_EQ(mswadd_word(&rec, -1, "", 0, 1, "q"), 1);
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(swlist[2].sect[s], 0) << s;
    EXPECT_EQ(swlist[2].sect[6], -1);
    EXPECT_EQ(swlist[2].sect[7], -1);
}

TEST(Lattice, LongWordBufferStopsAt32767Bytes)
{
    morgsw_free();
    std::string t(999, 'a');
    int total = 1, n = 0;
    for (;;) {
        int off = morgsw_add(t.c_str());
        if (off < 0)
            break;
        EXPECT_EQ(off, total);
        total += 1000;
        ++n;
    }
    EXPECT_EQ(n, 32);
    EXPECT_LE(total, 32767);
    EXPECT_STREQ(morgsw_ptr(0), "");
    EXPECT_STREQ(morgsw_ptr(total), "");
    morgsw_setlen(1);
}

TEST(Engine, SampleSentenceThroughAllDictionaries)
{
    ejt::tmpdir d;
    std::filesystem::create_directories(d / "tmp");
    std::string key = ejt::make_key({{"EJPATH", mtest::sample("")}, {"EJTMPDIR", d / "tmp"}});
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
    mset_lookup(nullptr);
    std::string dump = mtest::run("The children walked to school .");
    const std::string frd = "(frd (fr c)(or c)(mn c))";
    EXPECT_EQ(dump,
              "0 0 1   -- 0000\n"
              "1 1 1 the det -- 2000 DET  " + frd + "\n"
              "2 2 1 child n p- 0000 N P (sem hm)" + frd + "\n"
              "3 3 1 walk vi -- 0000 VB PAST " + frd + "(tns pst)(spcl x3)\n"
              "4 3 1 walk ppi -- 0000 VB PP " + frd + "\n"
              "5 4 1 to pre -- 0000 PREP  " + frd + "\n"
              "6 5 1 school n -- 0000 N  (sem pl)" + frd + "\n"
              "7 6 1 . pnc -- 0000 PNC  " + frd + "\n"
              "8 7 1   -- 0000\n")
        << dump;
    // The found entries' target-word sections are in trbuf; two readings of
    // one entry share them.
    EXPECT_GT(swlist[2].sect[0], 0);
    EXPECT_EQ(swlist[3].sect[0], swlist[4].sect[0]);
    EXPECT_EQ(swlist[3].sect[6], -1);
    ejmtdic_terminate();
    mset_lookup(mtest::look1);
}

} // namespace

namespace {

TEST(Lattice, RenumberingAfterANodePutInBeforeAPosition)
{
    // Nodes 0-2 cover positions 0-2, node 3 is the end; node 4 was put in
    // from connection point 5 to position 2.
    mswinit();
    for (int i = 1; i < 5; ++i)
        mswinit_node(i);
    swnum = 5;
    const int32_t before[5][2] = {{0, 1}, {1, 2}, {2, 3}, {3, -1}, {5, 2}};
    for (int i = 0; i < 5; ++i) {
        swrange[i][0] = before[i][0];
        swrange[i][1] = before[i][1];
    }
    EXPECT_EQ(mpos_renum(), 0);
    const int32_t after[5][2] = {{0, 1}, {1, 3}, {3, 4}, {4, -1}, {2, 3}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(swrange[i][0], after[i][0]) << i;
        EXPECT_EQ(swrange[i][1], after[i][1]) << i;
        EXPECT_EQ(swlist[i].position, after[i][0]) << i;
    }
}

} // namespace
