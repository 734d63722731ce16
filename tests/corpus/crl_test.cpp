// Corpus learning and renewal: sequences of hand-built records and the
// counts they leave in the learning maps and the database.
#include "corpus/corpus_fixture.h"

namespace {

using ejt::corpusdir;
using ejt::sentence;
using words = std::vector<std::pair<std::string, std::string>>;
using cnts = std::map<std::string, int32_t>;
using wcnts = std::map<std::string, double>;

// One row: the sentences are learnt in order into empty maps, and the other fields are what the
// maps must then hold, before any renewal.
struct learncase {
    const char *name;
    std::vector<words> sentences;
    cnts cnt;
    wcnts wcnt;
    std::multimap<std::string, std::string> adj;
};

// Each test gets an open database in its own folder. Tests that close it to read the file open it
// again at the end, so that TearDown finds it open.
class Crl : public ::testing::Test {
  protected:
    corpusdir c;
    void SetUp() override { ASSERT_EQ(c.open(), 0); }
    void TearDown() override { cdb_term(1); }
};

// Checks crl_make alone. Adjacent nouns give a compound "A B" and a weight under "A==B"; nouns
// apart from each other give "A--B" in their order of appearance. A noun's count rises once per
// sentence, its weight at each occurrence: in A X B A, the noun A has count 1 and weight 2.0.
TEST_F(Crl, LearningCountsNounsCompoundsAndPairs)
{
    // Repeated co-occurrence raises only the weight: one pair gives 1.0, two give 1.2 and three
    // 1.8. In A x B x A x B, A comes before B three times (1.8) and B before A, with a word
    // between, once (1.0), while both counts stay 1.
    const learncase cases[] = {
        {"two nouns",
         {{{"A", "n"}, {"B", "n"}}},
         {{"A", 1}, {"B", 1}, {"A B", 1}},
         {{"A", 1.0}, {"B", 1.0}, {"A B", 1.0}, {"A==B", 1.0}},
         {}},
        {"noun verb noun noun",
         {{{"A", "n"}, {"X", "v"}, {"B", "n"}, {"A", "n"}}},
         {{"A", 1}, {"B", 1}, {"B A", 1}, {"A--B", 1}},
         {{"A", 2.0}, {"B", 1.0}, {"B A", 1.0}, {"B==A", 1.0}, {"A--B", 1.0}},
         {{"A", "B"}}},
        {"co-occurrence twice and three times",
         {{{"A", "n"}, {"x", "v"}, {"B", "n"}, {"x", "v"}, {"A", "n"}, {"x", "v"}, {"B", "n"}}},
         {{"A", 1}, {"B", 1}, {"A--B", 1}, {"B--A", 1}},
         {{"A", 2.0}, {"B", 2.0}, {"A--B", 1.8}, {"B--A", 1.0}},
         {{"A", "B"}, {"B", "A"}}},
        {"co-occurrence twice",
         {{{"A", "n"}, {"x", "v"}, {"B", "n"}, {"x", "v"}, {"B", "n"}}},
         {{"A", 1}, {"B", 1}, {"A--B", 1}},
         {{"A", 1.0}, {"B", 2.0}, {"A--B", 1.2}},
         {{"A", "B"}}},
        {"same noun in two sentences", {{{"oil", "n"}}, {{"oil", "n"}}}, {{"oil", 2}}, {{"oil", 2.0}}, {}},
        {"suffix after a non-noun, suffix first",
         {{{"big", "adj"}, {"sf", "sf"}}, {{"x", "sf"}, {"oil", "n"}}},
         {{"oil", 1}},
         {{"oil", 1.0}},
         {}},
        {"prefix and suffix compounds once per sentence, noun compounds each time",
         {{{"Mr", "mr"}, {"Smith", "nam"}, {"Mr", "mr"}, {"Smith", "nam"}, {"inc", "sf"},
           {"tea", "n"}, {"cup", "n"}, {"tea", "n"}, {"cup", "n"}}},
         {{"Mr Smith", 1}, {"Smith", 1}, {"Smith inc", 1}, {"tea", 1}, {"cup", 1}, {"tea cup", 2},
          {"cup tea", 1}, {"Smith--tea", 1}, {"Smith--cup", 1}, {"tea--cup", 1}},
         {{"Mr Smith", 2.0}, {"Smith", 2.0}, {"Smith inc", 1.0}, {"tea", 2.0}, {"cup", 2.0},
          {"tea cup", 2.0}, {"cup tea", 1.0}, {"tea==cup", 2.0}, {"cup==tea", 1.0},
          {"Smith--tea", 1.8}, {"Smith--cup", 1.8}, {"tea--cup", 1.0}},
         {{"Smith", "cup"}, {"Smith", "tea"}, {"tea", "cup"}}},
        {"empty first word", {{}}, {}, {}, {}},
    };
    for (const learncase &k : cases) {
        SCOPED_TRACE(k.name);
        // The maps are global and outlive a case, so counts of the previous row would otherwise be
        // added to this one.
        crl_clear();
        for (const words &w : k.sentences) {
            sentence s(w);
            ASSERT_EQ(crl_make(0, &s.rec), 0);
        }
        EXPECT_EQ(crl_cntmap, k.cnt);
        ASSERT_EQ(crl_wcntmap.size(), k.wcnt.size());
        for (const auto &[key, w] : k.wcnt) {
            // Checked first because operator[] would insert a missing key and hide that it was
            // never learnt.
            ASSERT_TRUE(crl_wcntmap.count(key)) << key;
            EXPECT_NEAR(crl_wcntmap[key], w, 1e-9) << key;
        }
        std::multimap<std::string, std::string> adj(crl_adjmap.begin(), crl_adjmap.end());
        // Compared as sets, so it does not matter how often or in what order the learner recorded
        // the same pair.
        EXPECT_EQ(std::set(adj.begin(), adj.end()), std::set(k.adj.begin(), k.adj.end()));
        // Pending counts sentences and not keys: the row with the empty sentence leaves no counts
        // but still one pending.
        EXPECT_EQ(crl_pending, k.sentences.size());
    }
    crl_clear();
}

TEST_F(Crl, JapaneseSideWithATestNounTable)
{
    // 会社 (kaisha) and 経営 (keiei) in Shift_JIS; the noun name 名詞.
    const std::string kaisha = "\x89\xEF\x8E\xD0", keiei = "\x8C\x6F\x89\x63", meishi = "\x96\xBC";
    // The maps hold other bytes than the Shift_JIS input, because the learner converts words
    // before it uses them as keys.
    const std::string kaisha_e = "\xB2\xF1\xBC\xD2", keiei_e = "\xB7\xD0\xB1\xC4";
    // The last argument puts the part of speech into pos2, the field that side 1 is tested on.
    sentence s(words{{kaisha, meishi}, {keiei, meishi}}, true);
    // Without a noun table only the sentence count is learnt.
    ASSERT_EQ(crl_make(1, &s.rec), 0);
    EXPECT_TRUE(crl_cntmap.empty());
    EXPECT_EQ(crl_pending, 1u);
    // The table is global, so it is emptied again right after the call; the renewal further down
    // works without it.
    crl_jnouns = {meishi};
    ASSERT_EQ(crl_make(1, &s.rec), 0);
    crl_jnouns.clear();
    // On this side the parts of a compound are joined without a space, unlike "A B" on side 0.
    EXPECT_EQ(crl_cntmap, (cnts{{kaisha_e, 1}, {keiei_e, 1}, {kaisha_e + keiei_e, 1}}));
    EXPECT_DOUBLE_EQ(crl_wcntmap[kaisha_e + "==" + keiei_e], 1.0);
    // The renewal: 会社 is inside 会社経営 and absorbs it.
    ASSERT_EQ(crl_renew(1), 0);
    ASSERT_EQ(cdb_term(1), 0);
    auto e = ejt::entries_of(ejt::slurp(c.cdb));
    EXPECT_EQ(e[kaisha_e].first, 2);
    // The second part absorbs the compound as well: 1 + 1 = 2.
    EXPECT_EQ(e[keiei_e].first, 2);
    EXPECT_EQ(e[kaisha_e + keiei_e].first, 1);
    ASSERT_EQ(c.open(), 0);
}

// The first three maps are put straight into the learner, which allows states that no single
// sentence would produce; want is the whole content of the database afterwards.
struct renewcase {
    const char *name;
    cnts cnt;
    wcnts wcnt;
    std::multimap<std::string, std::string> adj;
    std::map<std::string, std::pair<int32_t, float>> want;
    uint32_t sentences;  // merges and pair weights (no sentence learnt)
};

// A key absorbs the counts of longer keys that contain it as whole words, so oil gains nothing
// from toil. It adds their original counts: with oil, engine oil and engine oil filter at 1 each,
// oil becomes 1 + 1 + 1 = 3, not 4, although engine oil itself rises to 2.
TEST_F(Crl, RenewalMergesPairsAndChains)
{
    // In the chaining row oil--car goes from 1 to 3 by taking the 2 of engine oil--old car; the
    // half-extended keys oil--old car and engine oil--car add nothing. Its 3 sentences are two
    // merges, oil and car, and this one step.
    const renewcase cases[] = {
        {"oil absorbs engine oil",
         {{"oil", 2}, {"engine oil", 1}},
         {{"oil", 2}, {"engine oil", 1}},
         {},
         {{"oil", {3, 3.0f}}, {"engine oil", {1, 1.0f}}},
         1},
        {"oil and toil: no merge, a pair weight from their compound",
         {{"oil", 1}, {"toil", 1}, {"oil toil", 1}},
         {},
         {},
         {{"oil", {2, 0}}, {"toil", {2, 0}}, {"oil toil", {1, 0}}, {"oil==toil", {0, 1.0f}}},
         3},
        {"oil gains engine oil filter once, whatever the order",
         {{"oil", 1}, {"engine oil", 1}, {"engine oil filter", 1}},
         {},
         {},
         {{"oil", {3, 0}}, {"engine oil", {2, 0}}, {"engine oil filter", {1, 0}}},
         3},
        {"short, long and pair keys take no part",
         {{"ab", 1}, {"ab cd", 1}, {"a very long key of many words", 1}, {"ab--cd", 1}},
         {},
         {},
         {{"ab", {1, 0}}, {"ab cd", {1, 0}}, {"a very long key of many words", {1, 0}}, {"ab--cd", {1, 0}}},
         0},
        {"chaining carries co-occurrence counts",
         {{"oil", 1}, {"car", 1}, {"engine oil", 1}, {"old car", 1}, {"oil--car", 1},
          {"engine oil--old car", 2}, {"oil--old car", 1}, {"engine oil--car", 1}},
         {},
         {{"oil", "car"}},
         {{"oil", {2, 0}}, {"car", {2, 0}}, {"engine oil", {1, 0}}, {"old car", {1, 0}},
          {"oil--car", {3, 0}}, {"engine oil--old car", {2, 0}}, {"oil--old car", {1, 0}},
          {"engine oil--car", {1, 0}}},
         3},
    };
    for (const renewcase &k : cases) {
        SCOPED_TRACE(k.name);
        // Each row needs an empty database, since a renewal adds to the entries already there:
        // close, delete the file, create it anew.
        cdb_term(1);
        std::filesystem::remove(c.cdb);
        ASSERT_EQ(c.open(), 0);
        crl_cntmap = k.cnt;
        crl_wcntmap = k.wcnt;
        crl_adjmap = k.adj;
        ASSERT_EQ(crl_renew(0), 0);
        EXPECT_TRUE(crl_cntmap.empty());
        EXPECT_TRUE(crl_wcntmap.empty());
        EXPECT_TRUE(crl_adjmap.empty());
        EXPECT_EQ(crl_pending, 0u);
        ASSERT_EQ(cdb_term(1), 0);
        std::string f = ejt::slurp(c.cdb);
        EXPECT_EQ(ejt::entries_of(f), k.want);
        // No sentence went through crl_make, so the header shows only what the renewal itself
        // added.
        EXPECT_EQ(ejt::le32(f, CDB_OFF_SENTENCES), k.sentences);
        EXPECT_EQ(ejt::le32(f, CDB_OFF_ENTRIES), k.want.size());
        ASSERT_EQ(c.open(), 0);
    }
}

TEST_F(Crl, EmptyRenewalWritesNothingAndTwiceIsOnce)
{
    sentence empty({});
    ASSERT_EQ(crl_make(0, &empty.rec), 0);
    ASSERT_EQ(crl_renew(0), 0);
    EXPECT_EQ(crl_pending, 1u);  // nothing counted: nothing written
    sentence s(words{{"engine", "n"}, {"oil", "n"}});
    ASSERT_EQ(crl_make(0, &s.rec), 0);
    ASSERT_EQ(crl_renew(0), 0);
    // With the maps emptied by the first renewal, the second has nothing to add; if it counted
    // again, the values below would double.
    ASSERT_EQ(crl_renew(0), 0);
    ASSERT_EQ(cdb_term(1), 0);
    std::string f = ejt::slurp(c.cdb);
    EXPECT_EQ(f.size(), 40308u);
    // Two sentences, the empty one having stayed pending until now, plus two merges, as engine and
    // oil each absorb engine oil. The pair engine==oil already has its weight from learning, so
    // the renewal adds none.
    EXPECT_EQ(ejt::le32(f, CDB_OFF_SENTENCES), 4u);
    using E = std::map<std::string, std::pair<int32_t, float>>;
    EXPECT_EQ(ejt::entries_of(f), (E{{"engine", {2, 2}}, {"engine oil", {1, 1}}, {"engine==oil", {0, 1}}, {"oil", {2, 2}}}));
    ASSERT_EQ(c.open(), 0);
}

TEST_F(Crl, ThresholdCommitsAtTheStepPast5000Keys)
{
    // Each step adds three count keys, w, x and their co-occurrence. Step 1,667 brings 5,001 and
    // commits, and the 833 steps after it leave 2,499; without the commit there would be 7,500.
    for (int i = 0; i < 2500; ++i) {
        sentence s(words{{"w" + std::to_string(i), "n"}, {"v", "v"}, {"x" + std::to_string(i), "n"}});
        ASSERT_EQ(crl_make(0, &s.rec), 0);
    }
    // 5,000 single nouns, 2,500 co-occurrence keys: committed at the step
    // that passed 5,000.
    EXPECT_LT(crl_cntmap.size(), 5000u);
    crl_clear();
    ASSERT_EQ(cdb_term(1), 0);
    std::filesystem::remove(c.cdb);
    ASSERT_EQ(c.open(), 0);
    // One key per sentence now, to stop exactly on the limit.
    for (int i = 0; i < 5000; ++i) {
        sentence s(words{{"w" + std::to_string(i), "n"}});
        ASSERT_EQ(crl_make(0, &s.rec), 0);
    }
    EXPECT_EQ(crl_cntmap.size(), 5000u);  // 5,000 keys do not commit
    sentence s(words{{"last", "n"}});
    // Key 5,001 makes crl_make commit by itself; the map is empty afterwards, so this last
    // sentence was part of that commit.
    ASSERT_EQ(crl_make(0, &s.rec), 0);
    EXPECT_TRUE(crl_cntmap.empty());
    EXPECT_EQ(crl_pending, 0u);
}

// A plain TEST, because the Crl fixture would open a database. Both calls must report 1, and the
// refused sentence must leave neither counts nor a pending mark that a later open could commit.
TEST(CrlClosed, NothingOpen)
{
    sentence s(words{{"oil", "n"}});
    EXPECT_EQ(crl_make(0, &s.rec), 1);
    EXPECT_EQ(crl_renew(0), 1);
    EXPECT_TRUE(crl_cntmap.empty());
    EXPECT_EQ(crl_pending, 0u);
}

} // namespace
