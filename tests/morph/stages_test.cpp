// The sentence-level stages on hand-built lattices: default parts of
// speech from annotations, inflection heads, hyphen and connection marks,
// abbreviations before numbers, pruning by longer readings, the news
// dateline and the preposition targets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mcon/sntw.h"
#include "morph/lattice.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"

namespace {

// The sentence words: word w holds position w + 1.
void sentence(const std::vector<std::string> &words, const std::vector<uint16_t> &flags = {})
{
    // The whole table is cleared first, so no text or flag of an earlier case's longer sentence
    // stays behind, and the copies below end in a zero byte.
    std::memset(sntwtbl, 0, sizeof sntwtbl);
    for (size_t w = 0; w < words.size(); ++w) {
        // Copies at most one byte less than the field holds. The last byte keeps the zero from the
        // clearing, so a longer word is cut but still terminated.
        std::strncpy(sntwtbl[w].text, words[w].c_str(), sizeof sntwtbl[w].text - 1);
        // The flag list may be shorter than the word list, or empty. The words without an entry
        // get no flags.
        sntwtbl[w].flags = w < flags.size() ? flags[w] : 0;
        mwordpos[w].npos = 1;
        // Table indexes count from 0 and lattice positions from 1, so word 0 stands at position 1.
        // The node lines in the tests use these positions.
        mwordpos[w].first = int16_t(w + 1);
    }
}

// The lattice, with every node's source span taken from its positions and
// the stage marks cleared.
int lattice(const std::string &text)
{
    // The nodes must be built before the loop below, which reads swnum and each node's position
    // and span. Marks, drefs and flags that a test sets by hand therefore go in after lattice()
    // returns.
    int end = ejt::build_lattice(text);
    std::memset(swmark, 0, sizeof swmark);
    std::memset(swlevel, 0, sizeof swlevel);
    std::memset(swdpos, 0, sizeof swdpos);
    std::memset(swabbr, 0, sizeof swabbr);
    for (int n = 1; n < swnum; ++n) {
        // The source span runs from first word to last word, both counted from 0. A node at
        // position 2 with span 3 covers words 1 to 3: 2 - 1 = 1, and 1 + 3 - 1 = 3. A span of 0 is
        // taken as 1, so the last word does not fall before the first.
        int p = swlist[n].position;
        swspan[n][0] = p - 1;
        swspan[n][1] = 0;
        swspan[n][2] = p - 1 + (swlist[n].span ? swlist[n].span : 1) - 1;
        swspan[n][3] = -1;
    }
    return end;
}

// A node without a property list and a list without the name both give an empty string, so a test
// that expects "" accepts either. The lookup works on a local copy of the list handle.
std::string prop(int n, const char *name)
{
    char out[PC_TEXTMAX];
    pclist h = swlist[n].pclist;
    if (h == PC_EMPTY || pcstring(&h, name, out) != 0)
        return "";
    return out;
}

// "word/pos@position:span" of every node with a span, in node order.
std::string live_nodes()
{
    std::string s;
    // Slot 0 and the last slot are not nodes of the test's text and are left out. The first text
    // line is node 1. A stage drops a reading by setting its span to 0, so dropped nodes vanish
    // from the string while the others keep their numbers.
    for (int n = 1; n < swnum - 1; ++n)
        if (swlist[n].span) {
            if (!s.empty())
                s += " ";
            s += std::string(swlist[n].word) + "/" + swlist[n].pos + "@" +
                 std::to_string(swlist[n].position) + ":" + std::to_string(swlist[n].span);
        }
    return s;
}

// A case expects either marks on existing readings or one added reading. With both strings empty,
// the annotation must change nothing, as with the value "zz".
struct defpos_case {
    const char *value;
    const char *nodes;      // readings of "opened" at position 1
    const char *marked;     // "word/pos" of the nodes that get def_pos, blank-separated
    const char *added_pos;  // part of speech of an added node, "" none
};

// mdef_pos() first looks for readings of the annotated word that fit the value and marks those. If
// none fits, it adds a node with a part of speech derived from the value. The property def_pos and
// the swdpos entry are expected together in both outcomes.
TEST(DefPos, AnnotationMarksOrAddsReadings)
{
    // "v" fits vt, vi and psv, and "adj" fits paa as well. "v_past" also looks at the tense: of
    // two verb readings, the one with (tns pst) is marked and the one with (tns prs) is not. With
    // just an adjective present, "v_pp" adds ppti and "v_past" adds vti.
    const defpos_case cases[] = {
        {"v", "opened | vt | 1 | 1\nopened | vi | 1 | 1\nopened | adj | 1 | 1", "opened/vt opened/vi", ""},
        {"v", "opened | psv | 1 | 1\nopened | adj | 1 | 1", "opened/psv", ""},
        {"v_past", "opened | vt | 1 | 1 |||(tns prs)\nopened | vi | 1 | 1 |||(tns pst)", "opened/vi", ""},
        {"v_pp", "opened | adj | 1 | 1", "", "ppti"},
        {"v_past", "opened | adj | 1 | 1", "", "vti"},
        {"adj", "opened | paa | 1 | 1", "opened/paa", ""},
        {"adj", "opened | n | 1 | 1", "", "adj"},
        {"zz", "opened | n | 1 | 1", "", ""},
    };
    for (const defpos_case &c : cases) {
        sentence({"opened", "(", std::string("<-") + c.value, ")"}, {0, SNTW_DEFPOS, 0, 0});
        std::string text = std::string(c.nodes) + "\n( | x | 2 | 1\n<-" + c.value + " | x | 3 | 1\n) | x | 4 | 1";
        lattice(text);
        // The number of readings differs from case to case, so the parenthesis node is found by
        // its word. Its node gets the same flag that the word table holds for it.
        for (int n = 1; n < swnum; ++n)
            if (!std::strcmp(swlist[n].word, "("))
                swlist[n].flags = SNTW_DEFPOS;
        // An added node takes the index swnum had before the call. The loop below stops at that
        // count and so collects just the readings that were there already.
        int before = swnum;
        mdef_pos();
        std::string got;
        for (int n = 1; n < before; ++n)
            if (prop(n, "def_pos") == c.value && swdpos[n])
                got += std::string(got.empty() ? "" : " ") + swlist[n].word + "/" + swlist[n].pos;
        EXPECT_EQ(got, c.marked) << c.value << " on " << c.nodes;
        if (*c.added_pos) {
            ASSERT_EQ(swnum, before + 1) << c.value;
            int m = swnum - 1;
            EXPECT_STREQ(swlist[m].pos, c.added_pos);
            EXPECT_STREQ(swlist[m].word, "opened");
            EXPECT_EQ(swlist[m].position, 1);
            EXPECT_EQ(prop(m, "def_pos"), c.value);
            EXPECT_TRUE(swdpos[m]);
        } else {
            EXPECT_EQ(swnum, before) << c.value;
        }
    }
}

TEST(DefPos, ValueFromTheArrowNodeOnly)
{
    // The node after "(" is not an arrow node: the annotation is ignored.
    sentence({"opened", "(", "v", ")"}, {0, SNTW_DEFPOS, 0, 0});
    // The text "xyv_pp" has a valid value after its first two characters, so code that skipped two
    // characters without comparing them with "<-" would read v_pp and add a node. The real arrow
    // comes as a later node at the same position and has no value behind it.
    lattice("opened | adj | 1 | 1\n( | x | 2 | 1\nxyv_pp | x | 3 | 1\n<- | x | 3 | 1");
    swlist[2].flags = SNTW_DEFPOS;
    int before = swnum;
    mdef_pos();
    EXPECT_EQ(swnum, before);
    EXPECT_EQ(prop(1, "def_pos"), "");
}

TEST(Prune, ThreeWordEntryRemovesReadingsInside)
{
    // The long entry covers positions 1 to 3. In the first case every other reading lies inside
    // and goes. In the second, "of it" covers 3 and 4 and reaches past the end, so nothing is
    // removed, not even the readings wholly inside.
    struct {
        const char *text;
        const char *left;
    } cases[] = {
        {"in | prep | 1 | 1\nspite | n | 2 | 1\nof | prep | 3 | 1\nin spite of | prep | 1 | 3",
         "in spite of/prep@1:3"},
        // a reading crossing the range keeps everything
        {"in | prep | 1 | 1\nspite | n | 2 | 1\nof | prep | 3 | 1\nin spite of | prep | 1 | 3\n"
         "of it | x | 3 | 2\nit | np | 4 | 1",
         "in/prep@1:1 spite/n@2:1 of/prep@3:1 in spite of/prep@1:3 of it/x@3:2 it/np@4:1"},
    };
    for (const auto &c : cases) {
        sentence({"in", "spite", "of", "it"});
        lattice(c.text);
        // Just the three-word node gets a nonzero dref, so no inner reading has an entry of its
        // own that could hold the pruning back. The next test covers that case.
        for (int n = 1; n < swnum - 1; ++n)
            swlist[n].dref = swlist[n].span >= 3 ? 7 : 0;
        mprune_stage();
        EXPECT_EQ(live_nodes(), c.left) << c.text;
    }
}

TEST(Prune, EntryLeftAloneWhenAnInnerReadingHasAnEntryUnlessMarked)
{
    // The inner reading "in" has a nonzero dref here. Without a mark all three nodes stay; with
    // the mark '1' on the long node both inner readings go despite that dref.
    for (char mark : {char(0), '1'}) {
        sentence({"in", "spite", "of"});
        lattice("in | prep | 1 | 1\nspite | n | 2 | 1\nin spite of | prep | 1 | 3");
        swlist[1].dref = 3;
        swlist[3].dref = 7;
        swmark[3] = mark;
        mprune_stage();
        EXPECT_EQ(live_nodes(), mark ? "in spite of/prep@1:3" : "in/prep@1:1 spite/n@2:1 in spite of/prep@1:3");
    }
}

TEST(Abbr, TwoWordAbbreviationBeforeNumber)
{
    // The sentence words are the same in each case, so the different results come from the node's
    // word. "Art ." is marked before a number, while "No ." and "Fig ." are not, and neither is
    // "Art" without the point.
    struct {
        const char *word;
        char mark;
    } cases[] = {{"No .", 0}, {"Fig .", 0}, {"Art .", '1'}, {"Art", 0}};
    for (const auto &c : cases) {
        sentence({"X", ".", "5"});
        std::string w = c.word;
        // The abbreviation covers positions 1 and 2, so the number that follows it directly stands
        // at 1 + 2 = 3.
        lattice(w + " | n | 1 | 2\n5 | dig | 3 | 1");
        mabbr_stage();
        EXPECT_EQ(swmark[1], c.mark) << c.word;
    }
    // The same before a word: no mark.
    sentence({"Art", ".", "five"});
    // "Art ." would be marked before a dig reading, as above. Here the reading at position 3 is a
    // noun, which shows that the following node decides.
    lattice("Art . | n | 1 | 2\nfive | n | 3 | 1");
    mabbr_stage();
    EXPECT_EQ(swmark[1], 0);
}

TEST(Hyph, MidhypCompoundNeedsJoinedWordsUnlessFromUser)
{
    // A midhyp entry stays if the words after its first are attached, or if it carries (frd (fr
    // u)). Another occon value is not subject to this check.
    struct {
        uint16_t joined;
        const char *props;
        bool kept;
    } cases[] = {
        {0, "(occon midhyp)", false},
        {SNTW_ATTACHED, "(occon midhyp)", true},
        {0, "(occon midhyp)(frd (fr u))", true},
        {0, "(occon other)", true},
    };
    for (const auto &c : cases) {
        sentence({"state", "of", "art"}, {0, c.joined, c.joined});
        lattice(std::string("state of art | n | 1 | 3 |||") + c.props);
        // The dref starts nonzero so that the check below can see it cleared: dropping the node
        // must reset both span and dref.
        swlist[1].dref = 9;
        mhyph_stage();
        EXPECT_EQ(swlist[1].span != 0, c.kept) << c.props << " " << c.joined;
        if (!c.kept) {
            EXPECT_EQ(swlist[1].dref, 0u);
        }
    }
}

TEST(Conn, ConnectionMarksDemote)
{
    // A pconhy reading is kept when its own word has the hyphen flag, a sconhy reading when the
    // word before has it. A reading whose condition fails is dropped if its position has another
    // reading. If it is the only one there, it becomes nud, so the position does not lose its last
    // reading.
    struct {
        const char *occon;
        uint16_t f0, f1;  // flags of words 0 and 1; the node is word 1
        bool alone;       // no other reading at its position
        const char *want; // "kept", "dropped" or "nud"
    } cases[] = {
        {"pconnb", 0, 0, false, "dropped"},
        {"pconnb", 0, 0, true, "nud"},
        {"pconhy", 0, SNTW_HYPHEN, false, "kept"},
        {"pconhy", 0, 0, false, "dropped"},
        {"sconhy", SNTW_HYPHEN, 0, false, "kept"},
        {"sconnbhy", 0, 0, true, "nud"},
        {"free", 0, 0, true, "kept"},
    };
    for (const auto &c : cases) {
        // The table holds "Ent" while the node below says "ent", with the lowered-first-letter
        // flag on both. This lets the test see whether the change to nud brings the written form
        // back.
        sentence({"re", "Ent", "x"}, {c.f0, uint16_t(c.f1 | SNTW_LOWFIRST), 0});
        std::string t = std::string("re | x | 1 | 1\nent | v | 2 | 1 |||(occon ") + c.occon + ")";
        if (!c.alone)
            t += "\nent | n | 2 | 1";
        lattice(t);
        swlist[2].flags = SNTW_LOWFIRST;
        swlist[2].dref = 5;
        mconn_stage();
        // The span is looked at first, because a dropped node counts as dropped whatever its part
        // of speech.
        std::string got = !swlist[2].span ? "dropped" : !std::strcmp(swlist[2].pos, "nud") ? "nud" : "kept";
        EXPECT_EQ(got, c.want) << c.occon;
        // A reading turned into nud gives up what came from its entry: the lowered spelling and
        // its flag, the dref and the occon property.
        if (got == "nud") {
            EXPECT_STREQ(swlist[2].word, "Ent");
            EXPECT_EQ(swlist[2].flags & SNTW_LOWFIRST, 0);
            EXPECT_EQ(swlist[2].dref, 0u);
            EXPECT_EQ(prop(2, "occon"), "");
        }
    }
}

TEST(InflHead, ListedWordsNeedReadingsOfTheSameClass)
{
    // The items of infhd name words within the node, and "e" is the last one, here position 3.
    // Each listed word needs a single reading with the node's part of speech and, for the verbs,
    // the same tense. "locked" with (tns prs) does not support a (tns pst) node, so that node is
    // dropped.
    struct {
        const char *node;
        const char *extra;
        bool kept;
    } cases[] = {
        {"shut and locked | vt | 1 | 3 |||(infhd 1 e)(tns pst)",
         "shut | vt | 1 | 1 |||(tns pst)\nlocked | vt | 3 | 1 |||(tns pst)", true},
        {"shut and locked | vt | 1 | 3 |||(infhd 1 e)(tns pst)",
         "shut | vt | 1 | 1 |||(tns pst)\nlocked | vt | 3 | 1 |||(tns prs)", false},
        {"shut and locked | vt | 1 | 3 |||(infhd 1 e)(tns pst)",
         "shut | vt | 1 | 1 |||(tns pst)\nlocked | n | 3 | 1", false},
        {"brothers in arms | n | 1 | 3 |||(infhd 1 3)", "brothers | n | 1 | 1\narms | n | 3 | 1", true},
        {"brothers in arms | n | 1 | 3 |||(infhd 1 3)", "brothers | n | 1 | 1\narms | vt | 3 | 1", false},
        // one listed word, or an item beyond the span: not checked
        {"brothers in arms | n | 1 | 3 |||(infhd 1)", "brothers | vt | 1 | 1", true},
        {"brothers in arms | n | 1 | 3 |||(infhd 1 9)", "brothers | vt | 1 | 1", true},
        {"nice and warm | adj | 1 | 3 |||(infhd 1 e)", "", true},
    };
    for (const auto &c : cases) {
        sentence({"w1", "w2", "w3"});
        lattice(std::string(c.node) + "\n" + c.extra);
        minfhd_stage();
        EXPECT_EQ(swlist[1].span != 0, c.kept) << c.node << " / " << c.extra;
    }
}

TEST(Paren, DatelineHeadWord)
{
    // The dateline needs a capitalised first word, a known agency in parentheses, a dash and a
    // capitalised word after it. A date may stand before the parenthesis. The three last cases
    // each break one of these conditions.
    struct {
        std::vector<std::string> words;
        bool head;
    } cases[] = {
        {{"London", "(", "Reuters", ")", "-", "Shares", "fell"}, true},
        {{"London", ",", "May", "5", "(", "AP", ")", "--", "Shares", "fell"}, true},
        {{"London", "(", "Nobody", ")", "-", "Shares", "fell"}, false},
        {{"London", "(", "Reuters", ")", "-", "shares", "fell"}, false},
        {{"the", "(", "Reuters", ")", "-", "Shares", "fell"}, false},
    };
    for (const auto &c : cases) {
        sentence(c.words);
        int hp = 0;
        std::string t;
        for (size_t w = 0; w < c.words.size(); ++w) {
            t += c.words[w] + " | n | " + std::to_string(w + 1) + " | 1\n";
            // Each word makes one node in order, so the position also serves as the node number
            // for prop(). "Shares" is node 6 in the first case and node 9 in the second.
            if (c.words[w] == "Shares" || c.words[w] == "shares")
                hp = int(w + 1);
        }
        lattice(t);
        int n = int(c.words.size());
        mparen_stage(n);
        bool got = prop(hp, "istpos") == "head";
        EXPECT_EQ(got, c.head) << c.words[1];
    }
}

TEST(DefExpand, UserPrepositionTargetGetsNewline)
{
    sentence({"per"});
    lattice("per | prep | 1 | 1\nper | prep | 1 | 1");
    std::strcpy(swlist[1].target, "につき");
    // The two nodes are alike except for the part of dref from bit 19 up, 3 here and 1 on the
    // other. Just the node with 3 gets the newline.
    swlist[1].dref = (3u << 19) | 4;
    std::strcpy(swlist[2].target, "につき");
    swlist[2].dref = (1u << 19) | 4;
    ddefexpand();
    EXPECT_STREQ(swlist[1].target, "につき\n");
    EXPECT_STREQ(swlist[2].target, "につき");
}

TEST(Quote, PossessiveApostropheVersusClosingQuote)
{
    struct {
        std::vector<std::string> words;
        std::vector<uint16_t> flags;
        const char *nodes;
        const char *left;
        const char *frm;  // frm of node 1 afterwards
    } cases[] = {
        // James ' class: the name takes the apostrophe in, its node goes
        {{"James", "'", "class"}, {0, SNTW_ATTACHED, 0},
         "James | namu | 1 | 1\n' | x | 2 | 1\nclass | n | 3 | 1",
         "James/namu@1:2 class/n@3:1", "pos"},
        // a reading of another kind still ends before it: the apostrophe stays
        {{"boss", "'", "car"}, {0, SNTW_ATTACHED, 0},
         "boss | nud | 1 | 1\nboss | n | 1 | 1\n' | x | 2 | 1\ncar | n | 3 | 1",
         "boss/nud@1:2 boss/n@1:1 '/x@2:1 car/n@3:1", "pos"},
        // ` Beowulf ' : the apostrophe closes the quotation
        {{"`", "Beowulf", "'"}, {0, SNTW_ATTACHED, SNTW_ATTACHED},
         "` | x | 1 | 1\nBeowulf | namu | 2 | 1\n' | x | 3 | 1",
         "`/x@1:1 Beowulf/namu@2:1 '/x@3:1", ""},
        // ' Beowulf ' opened by a blank-before apostrophe
        {{"read", "'", "Beowulfs", "'"}, {0, 0, SNTW_ATTACHED, SNTW_ATTACHED},
         "read | vt | 1 | 1\n' | x | 2 | 1\nBeowulfs | namu | 3 | 1\n' | x | 4 | 1",
         "read/vt@1:1 '/x@2:1 Beowulfs/namu@3:1 '/x@4:1", ""},
        // an ending other than s or .: left alone
        {{"Kenji", "'", "car"}, {0, SNTW_ATTACHED, 0},
         "Kenji | namu | 1 | 1\n' | x | 2 | 1\ncar | n | 3 | 1",
         "Kenji/namu@1:1 '/x@2:1 car/n@3:1", ""},
        // after '.', only nam and fixs take it
        {{"Inc.", "'", "car"}, {0, SNTW_ATTACHED, 0},
         "Inc. | nud | 1 | 1\nInc. | nam | 1 | 1\n' | x | 2 | 1\ncar | n | 3 | 1",
         "Inc./nud@1:1 Inc./nam@1:2 '/x@2:1 car/n@3:1", ""},
    };
    for (const auto &c : cases) {
        sentence(c.words, c.flags);
        lattice(c.nodes);
        // A name that takes the apostrophe in grows from span 1 to 2. The apostrophe's own node
        // can go only when no other reading still ends right before it, or that path would have a
        // gap.
        mquote_stage(int(c.words.size()));
        EXPECT_EQ(live_nodes(), c.left) << c.nodes;
        // Just node 1 is looked at. In the last case that is the nud reading, which is left alone;
        // the nam reading that grew is node 2.
        EXPECT_EQ(prop(1, "frm"), c.frm) << c.nodes;
    }
}

TEST(Title, CapitalisedUnknownWordBecomesNameOutsideTitleCase)
{
    // A capitalised neighbour keeps Zorba unknown, since the capital may come from title case.
    // "Meet" at the start of the sentence does not count, but "Now" right after Zorba does. A node
    // before it with (ssem title) makes it a name even among capitals.
    struct {
        std::vector<std::string> words;
        const char *extra;  // node before Zorba
        const char *pos;
    } cases[] = {
        {{"We", "met", "Zorba", "today"}, "", "namu"},
        {{"The", "Return", "Of", "Zorba", "Now"}, "", "nud"},
        {{"Meet", "Zorba", "and", "go"}, "", "namu"},
        {{"Meet", "Zorba", "Now", "and", "go"}, "", "nud"},
        {{"The", "Great", "Zorba", "Returns"}, "Great | n | 2 | 1 |||(ssem title)", "namu"},
        {{"The", "Great", "Zorba", "Returns"}, "Great | n | 2 | 1", "nud"},
    };
    for (const auto &c : cases) {
        sentence(c.words);
        std::string t;
        int zp = 0;
        for (size_t w = 0; w < c.words.size(); ++w)
            if (c.words[w] == "Zorba")
                zp = int(w + 1);
        // Zorba's node is written first, so it is node 1 wherever the word stands in the sentence.
        t = std::string("Zorba | nud | ") + std::to_string(zp) + " | 1\n" + c.extra;
        lattice(t);
        mtitle_stage(int(c.words.size()));
        EXPECT_STREQ(swlist[1].pos, c.pos) << c.words[1] << " " << c.extra;
    }
}

TEST(NamSem, PluralLookingNamesOfTheTsClass)
{
    // The class ts changes the number from 'd' to 's', except when the entry carries (frd (fr u)).
    // Another class leaves it at 'd'.
    struct {
        const char *props;
        char number;
    } cases[] = {
        {"(sem ts)", 's'}, {"(sem ts)(frd (fr t))", 's'}, {"(sem ts)(frd (fr u))", 'd'}, {"(sem oh)", 'd'},
    };
    for (const auto &c : cases) {
        lattice(std::string("Athens | nam | 1 | 1 |||") + c.props);
        swlist[1].number = 'd';
        mnamsem_stage();
        EXPECT_EQ(swlist[1].number, c.number) << c.props;
    }
}

} // namespace
