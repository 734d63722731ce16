// Proper nouns: the name memory and the context table with their limits,
// recency and snapshot; and the proper-noun stage through the analysis
// export on the sample data, switched on and off by EMORPH_PROPN.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ejmtdic.h"
#include "mcon/sntw.h"
#include "morph/lattice.h"
#include "morph/mdic.h"
#include "morph/mseries_fixture.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"
#include "support/scratch.h"
#include "support/testenv.h"

namespace {

// A word is cut at "'s" or at a space before it is stored, while articles, "Dr." and words without
// a capital are refused. Notes go to the end of the list, so the last index shows what was kept.
TEST(NameMemory, NotingRules)
{
    mname_clear();
    const struct {
        const char *word;
        int noted;
        const char *kept;
    } cases[] = {
        {"Tanaka", 1, "Tanaka"}, {"John's", 1, "John"}, {"The", 0, ""},   {"A", 0, ""},
        {"An", 0, ""},           {"Dr.", 0, ""},        {"tanaka", 0, ""}, {"Mary Ann", 1, "Mary"},
        {"O's", 1, "O"},
    };
    for (const auto &c : cases) {
        // A refused word must leave the list as long as it was; the return value alone would not
        // show an entry added by mistake.
        int before = mname_count();
        EXPECT_EQ(mname_note(c.word, 1), c.noted) << c.word;
        if (c.noted) {
            EXPECT_STREQ(mname_at(mname_count() - 1), c.kept);
        } else {
            EXPECT_EQ(mname_count(), before) << c.word;
        }
    }
    int v = -1;
    EXPECT_EQ(mname_find("John", &v), 1);
    EXPECT_EQ(v, 1);
    // Only noting takes off the "'s". A lookup compares the word as given, so a caller has to look
    // up "John" itself.
    EXPECT_EQ(mname_find("John's", &v), 0);
    // A long word is cut to the field.
    std::string longname = "A" + std::string(60, 'b');
    EXPECT_EQ(mname_note(longname.c_str(), 0), 1);
    // The word is 61 characters long and 39 of them are kept: the "A" and the first 38 of the
    // sixty "b".
    EXPECT_EQ(std::string(mname_at(mname_count() - 1)), longname.substr(0, 39));
}

// Index 0 is the oldest name and the last index the most recent. Noting a name again moves it, and
// the name dropped at the limit is the one at index 0 at that moment, not the one that was first
// noted.
TEST(NameMemory, FortyFirstNameDropsTheOldestAndRecencyMoves)
{
    mname_clear();
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(mname_note(("Name" + std::to_string(i)).c_str(), i % 2), 1);
    EXPECT_EQ(mname_count(), 40);
    // Seen again: moves to the most recent end with the new value.
    mname_note("Name0", 0);
    EXPECT_STREQ(mname_at(39), "Name0");
    EXPECT_STREQ(mname_at(0), "Name1");
    mname_note("Name0", 1);  // already the most recent: kept as it is
    int v0 = -1;
    EXPECT_EQ(mname_find("Name0", &v0), 1);
    // The call with value 1 found Name0 already at the recent end and changed nothing, so the 0
    // from the call before it is still there.
    EXPECT_EQ(v0, 0);
    mname_note("Name40", 1);  // the 41st distinct name
    EXPECT_EQ(mname_count(), 40);
    int v;
    // Name0 was noted first but has been moved since, so Name1 had become the oldest and makes
    // room for Name40.
    EXPECT_EQ(mname_find("Name1", &v), 0);
    EXPECT_EQ(mname_find("Name0", &v), 1);
    EXPECT_EQ(mname_find("Name40", &v), 1);
}

// There are two lookups: mname_find reads the running list, mname_find0 the state at the last
// mname_snapshot. Tanaka, noted after the snapshot, is found by the first and not by the second.
TEST(NameMemory, SnapshotIgnoresLaterNotes)
{
    mname_clear();
    mname_note("Kenji", 1);
    mname_snapshot();
    mname_note("Tanaka", 1);
    int v;
    EXPECT_EQ(mname_find0("Kenji", &v), 1);
    EXPECT_EQ(mname_find0("Tanaka", &v), 0);
    EXPECT_EQ(mname_find("Tanaka", &v), 1);
}

TEST(ContextTable, LimitBucketsAndRecency)
{
    // The checks of the oldest entry below hold only if the context table starts empty, and this
    // call is the only reset the test makes.
    mname_clear();
    // References that share buckets (a multiple of 101 apart).
    for (uint32_t i = 0; i < 200; ++i)
        mpn_ctx_add(7 + 101 * i);
    // All 200 references leave remainder 7 when divided by 101, so finding each one means walking
    // a single long bucket.
    for (uint32_t i = 0; i < 200; ++i)
        ASSERT_EQ(mpn_ctx_find(7 + 101 * i), 1) << i;
    EXPECT_EQ(mpn_ctx_oldest(), 7u);
    mpn_ctx_add(7);  // present: becomes the most recent
    // Adding 7 again made it the most recent, which leaves 7 + 101 = 108 as the oldest.
    EXPECT_EQ(mpn_ctx_oldest(), 7u + 101);
    // Unlike the others, 99999 leaves remainder 9, so the reused record has to be found in another
    // bucket than the one it was in.
    mpn_ctx_add(99999);  // the 201st: the oldest record is reused
    EXPECT_EQ(mpn_ctx_find(7 + 101), 0);
    EXPECT_EQ(mpn_ctx_find(7), 1);
    EXPECT_EQ(mpn_ctx_find(99999), 1);
    // 108 was dropped and 7 had been moved, so the next in line is 7 + 202 = 209.
    EXPECT_EQ(mpn_ctx_oldest(), 7u + 202);
    EXPECT_EQ(mpn_ctx_find(12345), 0);
}

using nd = ejt::export_node;

// Every sentence of the text: its nodes.
std::vector<std::vector<nd>> analyse(const std::string &text)
{
    // The text goes in with the first call only; after that a null pointer asks for the next
    // sentence of the same text. An error ends the loop just as the end of the text does, so
    // callers must check how many sentences came back.
    std::vector<std::vector<nd>> out;
    const char *next = text.c_str();
    for (;;) {
        int count = 0;
        marec *recs;
        uint8_t *path;
        char *marked;
        if (ejmtdic_exec_morphana(next, &count, &recs, &path, &marked) != 0 || count == 0)
            break;
        next = nullptr;
        // The four properties named here are the ones that can show up in the expected strings of
        // the stage test; others on a node are not compared.
        out.push_back(ejt::export_nodes(recs, count, {"sem", "ssem", "frm", "ichcats"}));
    }
    return out;
}

// Readings of one word as "pos(props);", one after the other in node order. Nodes with span 0 are
// dropped readings and are skipped, so an empty string means that no live node has this spelling.
// Capitals count: "President" does not match "president".
std::string find(const std::vector<nd> &s, const std::string &word)
{
    std::string r;
    for (const nd &n : s)
        if (n.word == word && n.span)
            r += n.pos + n.props + ";";
    return r;
}

// Each row runs a whole text through the engine and compares the live readings of one word in one
// sentence, with sentences counted from 0. The rows with the same text and "N" show that without
// the stage the names stay "nud".
TEST(PropnStage, NamesAcrossSentencesAndTheSwitch)
{
    struct {
        const char *propn;
        const char *text;
        int sentence;
        const char *word;
        const char *want;
    } cases[] = {
        {"Y", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 0, "Kenji",
         "namu(sem oh)(ichcats nampart);"},
        {"Y", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 0, "Tanaka",
         "namu(sem oh)(ichcats nampart);"},
        {"Y", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 1, "Tanaka",
         "namu(ichcats contextPN);"},
        {"Y", "Tanaka arrived.\n", 0, "Tanaka", "nud;"},
        {"N", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 0, "Kenji", "nud;"},
        {"N", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 1, "Tanaka", "nud;"},
        // a title noun after the comma allows a person; a plain clause not
        {"Y", "He met Kenji Tanaka, president of the bank.\n", 0, "Kenji", "namu(sem oh)(ichcats nampart);"},
        {"Y", "He met Kenji Tanaka, and he left.\n", 0, "Kenji", "namu;"},  // the title stage: no person marks
        // a company: the title noun's position gets a name node, the word in
        // no dictionary becomes one, the company word keeps its entry
        {"Y", "General Electric Co. makes cars.\n", 0, "General",
         "namu(sem of)(ssem company)(ichcats nampart);"},
        {"Y", "General Electric Co. makes cars.\n", 0, "Electric", "namu(ssem company)(ichcats nampart);"},
        {"Y", "General Electric Co. makes cars.\n", 0, "Co.", "n;"},
        // joined over "&": the joiner is no name part; the last word's node
        {"Y", "Johnson & Company sells cars.\n", 0, "Johnson", "namu(ssem company)(ichcats nampart);"},
        {"Y", "Johnson & Company sells cars.\n", 0, "&", "nud;"},
        {"Y", "Johnson & Company sells cars.\n", 0, "Company", "namu(sem of)(ssem company)(ichcats nampart);"},
        // every word capitalised and an abbreviation at the end: a heading
        {"Y", "Copyright 1989 Free Software Foundation, Inc.\n", 0, "Software", "nud;"},
        {"Y", "The code is by Free Software Foundation, Inc.\n", 0, "Software",
         "namu(ssem company)(ichcats nampart);"},
        // a title before the name; "et al."
        {"Y", "We met President Kennedy.\n", 0, "Kennedy", "namu(sem oh)(ichcats nampart);"},
        {"Y", "We met President Kennedy.\n", 0, "President", ""},
        {"Y", "Smith et al. wrote the book.\n", 0, "Smith", "namu(sem oh);"},
        {"Y", "Smith wrote the book.\n", 0, "Smith", "nud;"},
    };
    for (const auto &c : cases) {
        // Without this, Tanaka noted in one row would turn the "Tanaka" of the one-sentence text
        // into a name from context, where the row expects "nud".
        mname_clear();
        ejt::tmpdir d;
        // The switch is set through the key, so each row needs its own key and its own engine
        // start. The engine is ended at the bottom of the loop before the next row starts it
        // again.
        std::string key = ejt::sample_key(d.str(), {{"EMORPH_PROPN", c.propn}});
        ASSERT_EQ(ejt::start_engine(key), 0) << ejmtdic_get_last_error();
        // Has to come between the start and the first analysis: the value kept from the row before
        // would otherwise go on deciding whether the stage runs.
        mpropn_forget();  // the switch is read once per process
        auto all = analyse(c.text);
        // Guards the index used below, since analyse returns fewer sentences when a call fails.
        ASSERT_GT(all.size(), size_t(c.sentence));
        // Only for the failure message: the whole sentence with its readings, as a wrong result
        // for one word often comes from its neighbours.
        std::string dumpall;
        for (const nd &n : all[size_t(c.sentence)])
            dumpall += n.word + "/" + n.pos + n.props + " ";
        EXPECT_EQ(find(all[size_t(c.sentence)], c.word), c.want) << c.propn << " " << c.text << c.word << "\n" << dumpall;
        ejmtdic_terminate();
    }
}

// The stage on hand-built lattices over the sample morphology files: the
// sentence words hold positions 1, 2, ...; every reading but "nud" counts
// as coming from a dictionary entry.
class PropnLattice : public ::testing::Test {
protected:
    // Loads both morphology files for each test and empties the name memory, so that only names
    // noted within a test can be found in it.
    void SetUp() override
    {
        ASSERT_EQ(mload_morph_path(mtest::sample("morph.dic").c_str()), 0);
        ASSERT_EQ(mload_morph_rd_path(mtest::sample("morph_rd.dic").c_str()), 0);
        mname_clear();
    }
    void TearDown() override { mfree_morph_files(); }

    // Sentence words (flags per word) and their lattice; the word count.
    int sentence(const std::vector<std::string> &words, const std::string &nodes,
                 const std::vector<uint16_t> &flags = {})
    {
        // The zeroed table also ends the strings: strncpy copies one byte less than the field
        // holds, and the last byte stays 0 even for a word that is too long.
        std::memset(sntwtbl, 0, sizeof sntwtbl);
        for (size_t w = 0; w < words.size(); ++w) {
            std::strncpy(sntwtbl[w].text, words[w].c_str(), sizeof sntwtbl[w].text - 1);
            sntwtbl[w].flags = w < flags.size() ? flags[w] : 0;
            // One position per word. Word indexes count from 0 and lattice positions from 1, so
            // the word at index 2 is the one at position 3.
            mwordpos[w].npos = 1;
            mwordpos[w].first = int16_t(w + 1);
        }
        mcon_count = int(words.size());
        ejt::build_lattice(nodes);
        // Has to follow build_lattice, which fills swlist. The loop leaves out the first and the
        // last node, the two ends of the lattice, and gives each reading a reference of its own:
        // node 2 gets 1002. A "nud" reading gets none and so counts as a word no dictionary knows.
        for (int n = 1; n < swnum - 1; ++n)
            if (std::strcmp(swlist[n].pos, "nud"))
                swlist[n].dref = uint32_t(1000 + n);
        return int(words.size());
    }

    // "pos(props);" of every live node with this word, props among sem,
    // ssem, frm, psn and ichcats.
    static std::string nodes_of(const std::string &word)
    {
        // The counterpart of find() for tests that work on swlist directly. Nodes are read in
        // number order, so a node the stage adds shows up after the readings that were there
        // before.
        std::string r;
        for (int n = 1; n < swnum; ++n) {
            if (word != swlist[n].word || !swlist[n].span)
                continue;
            r += swlist[n].pos;
            for (const char *name : {"sem", "ssem", "frm", "psn", "ichcats"}) {
                char v[PC_TEXTMAX];
                // pcstring takes a pointer to the handle, so it is given a local copy and the
                // node's own field stays out of its reach. A property that is not on the list
                // gives a result other than 0 and adds nothing.
                pclist h = swlist[n].pclist;
                if (h != PC_EMPTY && pcstring(&h, name, v) == 0)
                    r += std::string("(") + name + " " + v + ")";
            }
            r += ";";
        }
        return r;
    }
};

// Each row builds one sentence, runs the stage once and compares the live readings of one word. An
// expected "nud;" means the run was left alone; "namu" with its properties shows the class it was
// given.
TEST_F(PropnLattice, RunsClassified)
{
    // The words carry the spelling of the sentence, while dictionary readings in the lattice are
    // in lower case. As nodes_of compares the spelling exactly, looking for "Young" finds the new
    // name node but not the reading "young", and "Zork" does not match the two-word node "Zork
    // Smith".
    struct {
        const char *why;
        std::vector<std::string> words;
        const char *nodes;
        const char *word;
        const char *want;
    } cases[] = {
        {"a title-led possessive: the new node is the word without 's",
         {"Mr.", "Young's", "car", "."}, "Mr. | mr | 1 | 1\nyoung | adj | 2 | 1\ncar | n | 3 | 1\n. | pnc | 4 | 1",
         "Young", "namu(sem oh)(frm pos)(psn 3)(ichcats nampart);"},
        {"an 's inside a run without a title: left alone",
         {"Young's", "Smith", "left", "."}, "Young's | nud | 1 | 1\nSmith | nud | 2 | 1\nleave | vi | 3 | 1\n. | pnc | 4 | 1",
         "Smith", "nud;"},
        {"joined over ',': a company, the comma untouched",
         {"he", "met", "Zork", ",", "Inc.", "."},
         "he | np | 1 | 1\nmeet | vt | 2 | 1\nZork | nud | 3 | 1\n, | cmm | 4 | 1\nInc. | n | 5 | 1\n. | pnc | 6 | 1",
         "Zork", "namu(ssem company)(ichcats nampart);"},
        {"a joined run with no company word at its end is left alone",
         {"he", "met", "Zork", ",", "President", "Smith", "."},
         "he | np | 1 | 1\nmeet | vt | 2 | 1\nZork | nud | 3 | 1\n, | cmm | 4 | 1\npresident | n | 5 | 1 |||(ssem title)\n"
         "Smith | nud | 6 | 1\n. | pnc | 7 | 1",
         "Smith", "nud;"},
        {"a list-1 head: the words before it become name parts",
         {"he", "saw", "Zork", "University", "."},
         "he | np | 1 | 1\nsee | vt | 2 | 1\nZork | nud | 3 | 1\nuniversity | n | 4 | 1\n. | pnc | 5 | 1",
         "Zork", "namu(ichcats nampart);"},
        {"a list-1 head after a digit reading: no name",
         {"he", "saw", "Zork", "University", "."},
         "he | np | 1 | 1\nsee | vt | 2 | 1\nZork | nud | 3 | 1\nZork | dig | 3 | 1\nuniversity | n | 4 | 1\n. | pnc | 5 | 1",
         "Zork", "nud;dig;"},
        {"a leading noun with a capital after it starts the run",
         {"Bank", "Zork", "Inc.", "said", "so", "."},
         "bank | n | 1 | 1\nZork | nud | 2 | 1\nInc. | n | 3 | 1\nsay | vt | 4 | 1\nso | adv | 5 | 1\n. | pnc | 6 | 1",
         "Bank", "namu(sem of)(ssem company)(ichcats nampart);"},
        {"a name reading of the run's length at its start: not classified",
         {"we", "met", "Zork", "Smith", "."},
         "we | np | 1 | 1\nmeet | vt | 2 | 1\nZork Smith | nam | 3 | 2\nZork | nud | 3 | 1\nSmith | nud | 4 | 1\n. | pnc | 5 | 1",
         "Zork", "nud;"},
        {"a capitalised closed-class word in the run: not classified",
         {"we", "met", "Zork", "With", "Inc.", "."},
         "we | np | 1 | 1\nmeet | vt | 2 | 1\nZork | nud | 3 | 1\nwith | pre | 4 | 1\nInc. | n | 5 | 1\n. | pnc | 6 | 1",
         "Zork", "nud;"},
        {"a name of the dictionary with other readings gets the marks",
         {"he", "met", "Mr.", "Bill", "Zork", "."},
         "he | np | 1 | 1\nmeet | vt | 2 | 1\nMr. | mr | 3 | 1\nBill | nam | 4 | 1\nbill | n | 4 | 1\nZork | nud | 5 | 1\n. | pnc | 6 | 1",
         "Bill", "nam(sem oh)(ichcats nampart);"},
        {"et al. after a name of another sentence: the name becomes a person's",
         {"Zork", "et", "al.", "wrote", "it", "."},
         "Zork | namu | 1 | 1\net | nud | 2 | 1\nal. | n | 3 | 1\nwrite | vt | 4 | 1\nit | np | 5 | 1\n. | pnc | 6 | 1",
         "Zork", "namu(sem oh);"},
        {"et al.", {"Zork", "et", "al.", "wrote", "it", "."},
         "Zork | nud | 1 | 1\net | nud | 2 | 1\nal. | n | 3 | 1\nwrite | vt | 4 | 1\nit | np | 5 | 1\n. | pnc | 6 | 1",
         "Zork", "namu(sem oh);"},
    };
    for (const auto &c : cases) {
        // The rows use the same invented words, and a run notes its names. Without the clearing
        // Zork would be known from an earlier row and become a name from context in rows that
        // expect "nud".
        mname_clear();
        int n = sentence(c.words, c.nodes);
        EXPECT_EQ(mpropn_stage(n), 0) << c.why;
        EXPECT_EQ(nodes_of(c.word), c.want) << c.why;
    }
}

// The three sentences build on each other: the name memory is deliberately not cleared between
// them, so the last one can use what the runs of the first two have noted.
TEST_F(PropnLattice, NamesNotedByTheRuns)
{
    // A person run notes its first and last word; a company its first.
    int n = sentence({"he", "met", "Mr.", "Zork", "Quux", "."},
                     "he | np | 1 | 1\nmeet | vt | 2 | 1\nMr. | mr | 3 | 1\nZork | nud | 4 | 1\nQuux | nud | 5 | 1\n. | pnc | 6 | 1");
    ASSERT_EQ(mpropn_stage(n), 0);
    int v = -1;
    EXPECT_EQ(mname_find("Zork", &v), 1);
    // The value stored with a name tells the two kinds apart: 1 for a person here, 0 for the
    // company Acme below.
    EXPECT_EQ(v, 1);
    EXPECT_EQ(mname_find("Quux", &v), 1);
    // The title leads the run but is no part of the name, so it must not be noted.
    EXPECT_EQ(mname_find("Mr.", &v), 0);
    n = sentence({"Acme", "Bank", "lends", "."}, "Acme | nud | 1 | 1\nbank | n | 2 | 1\nlend | vt | 3 | 1\n. | pnc | 4 | 1");
    ASSERT_EQ(mpropn_stage(n), 0);
    EXPECT_EQ(mname_find("Acme", &v), 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(nodes_of("Bank"), "namu(sem of)(ssem company)(ichcats nampart);");
    // A later sentence: the remembered words, alone, are names from context.
    n = sentence({"Zork", "and", "Acme", "met", "."},
                 "Zork | nud | 1 | 1\nand | cj | 2 | 1\nacme | n | 3 | 1\nmeet | vt | 4 | 1\n. | pnc | 5 | 1");
    ASSERT_EQ(mpropn_stage(n), 0);
    // The stored value decides the marks: Zork, noted with 1, comes back with "sem oh", while
    // Acme, noted with 0, gets only the context mark. For Acme the new node is made although the
    // word has a dictionary reading in lower case.
    EXPECT_EQ(nodes_of("Zork"), "namu(sem oh)(ichcats contextPN);");
    EXPECT_EQ(nodes_of("Acme"), "namu(ichcats contextPN);");
}

// Here the names come from a ready "nam" reading over two words, not from a run. Its properties
// decide which of the words are remembered: a company gives its first word, a person both, but
// with "fr c" in place of "fr t" or with a second value in "sem" nothing is noted.
TEST_F(PropnLattice, LatticeNamesNoteTheirWords)
{
    // The rows differ only in the property list of the one node; the words and the rest of the
    // sentence stay the same.
    struct {
        const char *node;
        std::vector<std::string> noted, not_noted;
    } cases[] = {
        {"Zork Quux | nam | 1 | 2 |||(hdwd Zork_Q Quux)", {"Quux"}, {"Zork", "Zork_Q"}},
        {"Zork Quux | nam | 1 | 2 |||(ssem company)", {"Zork"}, {"Quux"}},
        {"Zork Quux | nam | 1 | 2 |||(sem oh)(frd (fr t))", {"Zork", "Quux"}, {}},
        {"Zork Quux | nam | 1 | 2 |||(sem oh)(frd (fr c))", {}, {"Zork", "Quux"}},
        {"Zork Quux | nam | 1 | 2 |||(sem oh of)(frd (fr t))", {}, {"Zork", "Quux"}},
    };
    for (const auto &c : cases) {
        // Needed because all rows use Zork and Quux: a word noted by one row would be found in a
        // later one that lists it under not_noted.
        mname_clear();
        int n = sentence({"Zork", "Quux", "left", "."}, std::string(c.node) + "\nleave | vi | 3 | 1\n. | pnc | 4 | 1");
        ASSERT_EQ(mpropn_stage(n), 0);
        // Only the presence of the name matters here, so no place for the value is passed.
        for (const std::string &w : c.noted)
            EXPECT_EQ(mname_find(w.c_str(), nullptr), 1) << c.node << " " << w;
        for (const std::string &w : c.not_noted)
            EXPECT_EQ(mname_find(w.c_str(), nullptr), 0) << c.node << " " << w;
    }
}

// In the short form only remembered names are marked. Zork is noted beforehand and Quux is not, so
// the two words show the difference side by side.
TEST_F(PropnLattice, TitleLineAndHeadingTakeTheShortForm)
{
    mname_note("Zork", 1);
    // A title line: a remembered word gets a name node; no run is classified.
    int n = sentence({"Meeting", "Mr.", "Zork", "Quux"},
                     "meeting | n | 1 | 1\nMr. | mr | 2 | 1\nZork | nud | 3 | 1\nQuux | nud | 4 | 1",
                     {SNTW_TITLE, SNTW_TITLE, SNTW_TITLE, SNTW_TITLE});
    ASSERT_EQ(mpropn_stage(n), 0);
    // The new node stands beside the old reading, which stays live. In running text the name node
    // is the only one left, as the last check of this test and NamesNotedByTheRuns show.
    EXPECT_EQ(nodes_of("Zork"), "nud;namu(sem oh)(ichcats contextPN);");
    EXPECT_EQ(nodes_of("Quux"), "nud;");
    // A heading: capitalised words ending in an abbreviation.
    n = sentence({"Mr.", "Quux", "Joins", "Zork", "Inc."},
                 "Mr. | mr | 1 | 1\nQuux | nud | 2 | 1\njoin | vt | 3 | 1\nZork | nud | 4 | 1\nInc. | n | 5 | 1");
    ASSERT_EQ(mpropn_stage(n), 0);
    // Quux follows a title here as well, but in a heading the capitals say nothing about names, so
    // the run is not classified.
    EXPECT_EQ(nodes_of("Quux"), "nud;");
    EXPECT_EQ(nodes_of("Zork"), "nud;namu(sem oh)(ichcats contextPN);");
    // The same words in running text: the title-led run is a person.
    n = sentence({"Mr.", "Quux", "joins", "Zork", "Inc."},
                 "Mr. | mr | 1 | 1\nQuux | nud | 2 | 1\njoin | vt | 3 | 1\nZork | nud | 4 | 1\nInc. | n | 5 | 1");
    ASSERT_EQ(mpropn_stage(n), 0);
    // The lattice is the same as for the heading; only the sentence word "joins" in lower case
    // differs. That one word is enough to turn the sentence into running text and let the run "Mr.
    // Quux" be classified.
    EXPECT_EQ(nodes_of("Quux"), "namu(sem oh)(ichcats nampart);");
}

// Calls mpn_personctx directly for a run of words and checks whether its surroundings allow a
// person. Many rows come in pairs that differ in one word, such as "chairman" and "man" or "said"
// and "wrote", so that the word which decides is plain.
TEST_F(PropnLattice, PersonContext)
{
    // first and last are word indexes counted from 0, both inside the run: in "we met Zork Quux
    // Jr." the run 2 to 4 takes in "Jr.". The readings in extra use lattice positions instead,
    // which are one higher.
    struct {
        std::vector<std::string> words;
        const char *extra;  // readings besides "nud" for capitalised words
        int first, last, want;
    } cases[] = {
        {{"we", "met", "Zork", "Quux", "Blah", "Foo", "."}, "", 2, 5, 0},   // four words
        {{"we", "met", "Zork", "Will", "."}, "", 2, 3, 0},                  // "Will"
        {{"we", "met", "the", "Zork", "Quux", "."}, "", 3, 4, 0},           // an article before
        {{"we", "met", "Mr.", "Quux", "."}, "Mr. | mr | 3 | 1", 2, 3, 1},    // a title reading
        {{"we", "met", "Dr.", "Quux", "."}, "", 2, 3, 1},                   // a list-4 word
        {{"we", "met", "Zork", "Quux", "Jr.", "."}, "", 2, 4, 1},           // "Jr."
        {{"we", "met", "Zork", "Quux", "Inc.", "."}, "", 2, 3, 0},          // a list-0 word after
        {{"we", "met", "Chairman", "Zork", "Quux", "."}, "", 3, 4, 1},      // a list-0 word before
        {{"we", "met", "Zork", "Quux", ",", "who", "left", "."}, "", 2, 3, 1},
        {{"we", "met", "Zork", "Quux", ",", "who"}, "", 2, 3, 0},           // fewer than three after
        {{"we", "met", "Zork", "Quux", ",", "the", "chairman", "of", "."}, "", 2, 3, 1},
        {{"we", "met", "Zork", "Quux", ",", "the", "man", "of", "."}, "", 2, 3, 0},
        {{"we", "met", "Zork", "Quux", ",", "president", "of", "."}, "president | n | 6 | 1 |||(ssem title)", 2, 3, 1},
        {{"we", "met", "Zork", "Q.", "Quux", "."}, "Zork | nam | 3 | 1 |||(sem oh)", 2, 4, 1},  // an initial
        {{"we", "met", "Zork", "Q.", "Quux", "."}, "Zork | nam | 3 | 1 |||(sem oh)\nzork | n | 3 | 1", 2, 4, 0},
        {{"Zork", "Quux", "said", "so", "."}, "Zork | nam | 1 | 1 |||(sem oh)\nsay | vt | 3 | 1", 0, 1, 1},
        {{"Zork", "Quux", "charged", "it", "."}, "Zork | nam | 1 | 1 |||(sem oh)\ncharge | vt | 3 | 1", 0, 1, 1},
        {{"Zork", "Quux", "wrote", "so", "."}, "Zork | nam | 1 | 1 |||(sem oh)\nwrite | vt | 3 | 1", 0, 1, 0},
        {{"Zork", "Quux", "said", "so", "."}, "", 0, 1, 0},                 // no person name first
    };
    for (const auto &c : cases) {
        std::string nodes = c.extra;
        for (size_t w = 0; w < c.words.size(); ++w) {
            std::string pos = std::to_string(w + 1);
            if (nodes.find("| " + pos + " |") == std::string::npos)
                nodes += "\n" + c.words[w] + " | nud | " + pos + " | 1";
        }
        // The test reads the position flags of the stage's last run.
        int n = sentence(c.words, nodes);
        ASSERT_EQ(mpropn_stage(n), 0);
        // Builds the same sentence a second time, because the stage may have replaced readings
        // that the check has to see. The position flags outlast the rebuilding, so the order must
        // be stage, rebuild, check.
        sentence(c.words, nodes);
        std::string all;
        for (const auto &w : c.words)
            all += w + " ";
        EXPECT_EQ(mpn_personctx(c.first, c.last, n), c.want) << all;
    }
}

// The target is looked up for the base form in the node, and the ending of the sentence word is
// then added in kana. "Kings" with the node "king" gives キング and ズ; "Marking" gives マーク and イング.
// The part of speech of the node decides which endings can apply.
TEST_F(PropnLattice, TargetsFromTheProperNounDatabase)
{
    struct {
        const char *word;  // the sentence word
        const char *node;
        const char *want;
    } cases[] = {
        {"Kenji", "kenji | n | 1 | 1", "ケンジ"},
        {"Generals", "general | n | 1 | 1 |||(ssem title)", "ゼネラルズ"},
        {"Kings", "king | n | 1 | 1", "キングズ"},
        {"Marked", "mark | vt | 1 | 1 |||(tns pst)", "マークド"},
        {"Marked", "mark | ppt | 1 | 1", "マークド"},
        {"Marking", "mark | ps | 1 | 1", "マークイング"},
        {"Markx", "mark | n | 1 | 1", "マーク"},       // no ending pair: the value
        {"Went", "go | vi | 1 | 1 |||(tns pst)", ""},  // an irregular form
        {"Zork", "zork | n | 1 | 1", ""},              // not in the database
        {"Marks", "mark | adj | 1 | 1", ""},           // not a noun or verb reading
    };
    for (const auto &c : cases) {
        sentence({c.word}, c.node);
        // Starts with a text in it, so the rows that expect an empty string prove that the
        // function clears the output even when it finds nothing.
        char out[600] = "x";
        int got = mpn_target(1, out, sizeof out);
        // The expected text goes through mtest::euc so that both sides are compared in the same
        // encoding.
        EXPECT_EQ(std::string(out), mtest::euc(c.want)) << c.word;
        EXPECT_EQ(got, c.want[0] ? 1 : 0) << c.word;
    }
    // A value that does not fit the output is not found.
    sentence({"Kenji"}, "kenji | n | 1 | 1");
    // ケンジ takes two bytes for each kana in EUC, six in all and one more for the end, so four bytes
    // cannot hold it. The call must report 0 and not a value cut short.
    char small[4];
    EXPECT_EQ(mpn_target(1, small, sizeof small), 0);
}

// The title noun has two readings in lower case and gets one new name node in their place, which
// has to carry a target of its own.
TEST_F(PropnLattice, TitleNounGivesTheNewNodeItsTarget)
{
    int n = sentence({"he", "met", "General", "Zork", "Co.", "."},
                     "he | np | 1 | 1\nmeet | vt | 2 | 1\ngeneral | n | 3 | 1 |||(ssem title)\n"
                     "general | adj | 3 | 1\nZork | nud | 4 | 1\nCo. | n | 5 | 1\n. | pnc | 6 | 1");
    ASSERT_EQ(mpropn_stage(n), 0);
    // Must be an ASSERT: the loop below compares only nodes spelt "General", and with no such node
    // it would pass without checking anything.
    ASSERT_EQ(nodes_of("General"), "namu(sem of)(ssem company)(ichcats nampart);");
    for (int k = 1; k < swnum; ++k) {
        // The capital picks out the new node, as the dictionary readings are spelt "general".
        if (!std::strcmp(swlist[k].word, "General")) {
            EXPECT_EQ(std::string(swlist[k].target), mtest::euc("ゼネラル"));
        }
    }
}

// Classifying this run needs new nodes, for General among others. With no room left in the table
// the stage has to report -1 and not write past the end.
TEST_F(PropnLattice, FullLatticeStopsTheStage)
{
    int n = sentence({"he", "met", "General", "Zork", "Co.", "."},
                     "he | np | 1 | 1\nmeet | vt | 2 | 1\ngeneral | n | 3 | 1\nZork | nud | 4 | 1\nCo. | n | 5 | 1\n"
                     ". | pnc | 6 | 1");
    // Fills the table up to entry SWMAX - 2 with nodes of span 0. They count as used entries but
    // lie on no path, so the sentence itself stays as it was.
    for (int k = swnum; k < SWMAX - 1; ++k)
        ejt::lat_node(k, "", "", 0, 0);  // dropped readings fill the table
    // The count is set by hand so that the stage takes the entries filled above as in use.
    swnum = uint8_t(SWMAX - 1);
    EXPECT_EQ(mpropn_stage(n), -1);
}

// Two sentences share the context table: the first enters the references of its lower-case words,
// and the second looks up words whose capital was lowered.
TEST_F(PropnLattice, LowerCaseWordsKnownFromContext)
{
    int n = sentence({"the", "bank", "lends", "."}, "the | det | 1 | 1\nbank | n | 2 | 1\nlend | vt | 3 | 1\n. | pnc | 4 | 1");
    // Replaces the 1002 that sentence() gave this node by a number that can be repeated in the
    // second sentence, where "bank" is a different node.
    swlist[2].dref = 4242;
    ASSERT_EQ(mpropn_stage(n), 0);
    EXPECT_EQ(mpn_ctx_find(4242), 1);
    // A lowered capital of the same entry is marked; one of another entry not.
    n = sentence({"Bank", "rates", "rose", "."}, "bank | n | 1 | 1\nrate | n | 2 | 1\nrise | vi | 3 | 1\n. | pnc | 4 | 1");
    // "bank" gets the reference the first sentence left in the table. "rate" keeps its 1002, which
    // the first sentence never entered because its own node 2 had been changed to 4242.
    swlist[1].dref = 4242;
    swlist[1].flags |= SNTW_LOWFIRST;
    swlist[2].flags |= SNTW_LOWFIRST;
    ASSERT_EQ(mpropn_stage(n), 0);
    EXPECT_EQ(nodes_of("bank"), "n(ichcats contextLW);");
    EXPECT_EQ(nodes_of("rate"), "n;");
    // Lowered capitals are not added to the table.
    EXPECT_EQ(mpn_ctx_find(swlist[2].dref), 0);
}

// Random sentences of names, titles, company words and joiners through the
// export: every sentence is analysed, the chosen path stays inside the
// records and the name memory within its limit.
TEST(PropnStage, RandomNameSentences)
{
    // The pool mixes words that start, join or end runs with plain ones, including the possessive
    // "'s" on its own. Drawing them at random gives orders that the hand-written tables do not
    // have.
    const char *pool[] = {"Mr.",   "Dr.",     "Kenji", "Tanaka", "Smith", "Zork",  "Inc.",    "Co.",  "Company",
                          "&",     ",",       "et",    "al.",    "who",   "said",  "the",     "The",  "General",
                          "Bank",  "Young's", "Jr.",   "J.",     "met",   "book",  "President", "of", "University",
                          "is",    "here",    "A",     "I",      "Will",  "'s",    "London",  "Tokyo"};
    std::mt19937 rng(15);
    std::string text;
    for (int s = 0; s < 150; ++s) {
        // Between 1 and 12 words, so a sentence can also consist of a single title or joiner.
        int len = 1 + int(rng() % 12);
        for (int w = 0; w < len; ++w)
            text += std::string(pool[rng() % std::size(pool)]) + " ";
        // Each seventh sentence, beginning with the first, ends in an empty line and without a
        // full stop, so sentences ended by the layout alone are covered too.
        text += s % 7 ? ".\n" : "\n\n";
    }
    mname_clear();
    ejt::tmpdir d;
    std::string key = ejt::sample_key(d.str(), {{"EMORPH_PROPN", "Y"}});
    ASSERT_EQ(ejt::start_engine(key), 0) << ejmtdic_get_last_error();
    // The switch may have been read as "N" by an earlier test in the same process.
    mpropn_forget();
    const char *next = text.c_str();
    int sentences = 0;
    // The bound of 1000 keeps the test from running on without end if the export never reports an
    // empty sentence.
    for (; sentences < 1000; ++sentences) {
        int count = 0;
        marec *recs;
        uint8_t *path;
        char *marked;
        // Here a failed call must not pass for the end of the text, so the result is asserted and
        // only count == 0 ends the loop.
        ASSERT_EQ(ejmtdic_exec_morphana(next, &count, &recs, &path, &marked), 0) << sentences;
        next = nullptr;
        if (count == 0)
            break;
        // The path is a list of record numbers ended by a zero byte or by the record with an empty
        // word, the end of the lattice. The number is checked against count before it is used to
        // read a record.
        for (int i = 0; i < 100 && path[i]; ++i) {
            ASSERT_LT(int(path[i]), count) << sentences;
            if (!recs[path[i]].word[0])
                break;
        }
    }
    // Words such as "Mr.", "Inc." and "al." carry full stops of their own, so the sentences found
    // need not match the 150 written. The lower bound only makes sure that the loop did not end
    // early.
    EXPECT_GT(sentences, 100);
    EXPECT_LE(mname_count(), MNAME_MAX);
    ejmtdic_terminate();
}

} // namespace
