// Look-up of one dictionary: the edge cases of the scan and of the phrase
// table as one table of keys, answered alike by a dictionary whose entries
// are all in pages and by one whose entries are all in the phrase table.
#include "dic_fixture.h"

using namespace dictest;

namespace {

// The fixture source: phrases ending in "pie", thirteen entries of "run"
// that straddle a page boundary, a long entry that continues into the next
// page, and words sharing the 10-byte prefix "internatio" over several
// pages.
std::string edge_lexicon()
{
    std::string s = "apple pie | n | アップルパイ\n"
                    "big apple pie | n | 大きなアップルパイ\n"
                    "hot pie | n | 温かいパイ\n"
                    "pie | n | パイ\n"
                    "cherry | n | さくらんぼ\n"
                    "internationalism | n | 国際主義\n"
                    "internationally | adv | 国際的に\n"
                    "zoo | n | 動物園\n";
    for (int i = 0; i < 40; ++i) {
        char b[64];
        std::snprintf(b, sizeof b, "internationalj%02d | n | x%d\n", i, i);
        s += b;
    }
    for (int i = 0; i < 22; ++i) {
        char b[64];
        std::snprintf(b, sizeof b, "r%03d | n | f%d\n", i, i);
        s += b;
    }
    const char *poss[] = {"vt", "vi", "n", "adj", "adv", "vt", "vi", "n", "nu", "vt", "vi", "n", "vc"};
    for (int i = 0; i < 13; ++i)
        s += std::string("run | ") + poss[i] + " | 走る" + std::to_string(i) + "\n";
    std::string hex;
    for (int i = 0; i < 2600; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", (i * 7 + 1) & 0xFF);
        hex += b;
    }
    s += "longword | n | 長い見出し | sec1=hex:" + hex + "\n";
    return s;
}

struct keycase {
    const char *key;
    int min;
    int rc;
    int matched;
    const char *first;  // first record's "headword/pos", or null
};

const keycase edge_cases[] = {
    // Phrases.
    {"pie", -1, 1, 0, "pie/n"},
    {"apple pie", -1, 1, 1, "apple pie/n"},
    {"big apple pie", -1, 1, 2, "big apple pie/n"},
    {"cherry pie", -1, 0, 1, nullptr},   // stops at hot pie
    {"cherry pie", 1, 0, 1, nullptr},
    {"red apple pie", -1, -1, 1, nullptr},
    {"red apple pie", 1, 1, 1, "apple pie/n"},
    {"red apple pie", 2, 1, 1, "apple pie/n"},
    {"red apple pie", 3, 0, 1, nullptr},
    {"zebra pie", 1, 1, 0, "pie/n"},
    {"zebra pie", 0, -1, 0, nullptr},
    {"zebra pie", -1, -1, 0, nullptr},
    {"zebra pie", 2, 0, 0, nullptr},
    // Keys between entries and beyond every entry.
    {"banana", -1, 0, 0, nullptr},
    {"aardvark", -1, 0, 0, nullptr},
    {"zzz", -1, 0, 0, nullptr},
    {"cherry", -1, 1, 0, "cherry/n"},
    {"cherries", -1, 0, 0, nullptr},
    // One item over a page boundary: thirteen entries give twelve records.
    {"run", -1, 12, 0, "run/vt"},
    // A long entry in a page and its continuation.
    {"longword", -1, 1, 0, "longword/n"},
    {"zoo", -1, 1, 0, "zoo/n"},
    // Words sharing a 10-byte prefix on different pages.
    {"internationalism", -1, 1, 0, "internationalism/n"},
    {"internationally", -1, 1, 0, "internationally/adv"},
    {"internationalj39", -1, 1, 0, "internationalj39/n"},
    {"internationalk", -1, 0, 0, nullptr},
};

class EdgeLookup : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pages = build("edges-pages.dic", edge_lexicon(), "--kind common --phrases none");
        phrases = build("edges-phrases.dic", edge_lexicon(), "--kind common --phrases all");
    }
    static std::string pages, phrases;
};
std::string EdgeLookup::pages, EdgeLookup::phrases;

TEST_F(EdgeLookup, PagesAndPhraseTableAnswerTheTableAlike)
{
    open_at(0, pages);
    open_at(1, phrases);
    for (const keycase &k : edge_cases) {
        for (int idx : {0, 1}) {
            SCOPED_TRACE(std::string(k.key) + " min " + std::to_string(k.min) + (idx ? " phrase table" : " pages"));
            answer a = lookup(idx, k.key, k.min);
            EXPECT_EQ(a.rc, k.rc);
            EXPECT_EQ(a.matched, k.matched);
            if (k.first && a.rc > 0) {
                EXPECT_EQ(a.heads[0], k.first);
            }
        }
        answer p = lookup(0, k.key, k.min), q = lookup(1, k.key, k.min);
        EXPECT_EQ(p.heads, q.heads) << k.key;
    }
    dicfile_close_all();
}

TEST_F(EdgeLookup, FixtureShapesHold)
{
    open_at(0, pages);
    static drec recs[DREC_MAX];
    answer a = lookup(0, "run", -1, 0, recs);
    ASSERT_EQ(a.rc, 12);
    // The twelve records come from two pages and keep the source order.
    EXPECT_NE(recs[0].ref & 0x1FFF, recs[11].ref & 0x1FFF);
    EXPECT_EQ(std::string(recs[11].target), euc("走る11"));
    a = lookup(0, "longword", -1, 0, recs);
    ASSERT_EQ(a.rc, 1);
    // Binary part: one directory word for section 0 (absent) and section 1.
    EXPECT_EQ(dbin_len(recs[0].bin, DREC_BIN), 4 + 2 + 2600);
    EXPECT_EQ(recs[0].bin[4 + 2 + 2599], ((2599 * 7 + 1) & 0xFF));
    // The prefix case really spans pages.
    static drec r2[DREC_MAX];
    lookup(0, "internationalism", -1, 0, recs);
    lookup(0, "internationally", -1, 0, r2);
    EXPECT_NE(recs[0].ref & 0x1FFF, r2[0].ref & 0x1FFF);
    dicfile_close_all();
}

TEST_F(EdgeLookup, ContinuationPageIsNeverAnEntryOfItsOwn)
{
    open_at(0, pages);
    const dicfile &d = dicfiles[0];
    int conts = 0;
    for (int r = 0; r < d.nrecs; ++r) {
        int rec = r - 1;
        int cs = dpage_get(0, "", &rec);
        ASSERT_GE(cs, 0);
        if (rd_les16(dcache_page[cs]) < 0)
            ++conts;
    }
    EXPECT_EQ(conts, 1);
    dicfile_close_all();
}

TEST(DicCache, LastUsedSlotIsNeverReplaced)
{
    // Enough short entries for more pages than the cache has slots (fewer
    // than 40 of them fit a page).
    std::string lex;
    for (int i = 0; i < (DCACHE_SLOTS + 8) * 40; ++i) {
        char b[64];
        std::snprintf(b, sizeof b, "w%06d | n | t%d\n", i, i);
        lex += b;
    }
    std::string path = build("cache.dic", lex, "--kind common");
    open_at(0, path);
    int npages = dicfiles[0].nrecs;
    ASSERT_GT(npages, DCACHE_SLOTS + 5);
    int rec = -1;
    for (int p = 0; p < DCACHE_SLOTS; ++p)
        ASSERT_EQ(dpage_get(0, "", &rec), p);
    // Full cache: the round-robin counter starts at slot 0; when it names
    // the slot used last it moves on.
    EXPECT_EQ(dpage_get(0, "", &rec), 0);
    EXPECT_EQ(dpage_get(0, "", &rec), 1);
    int back = 1;  // record 1 sits in slot 1
    EXPECT_EQ(dpage_get(0, "", &back), 2);  // record 2 is cached in slot 2
    rec = DCACHE_SLOTS + 1;
    EXPECT_EQ(dpage_get(0, "", &rec), 3);  // counter at 2 = last used, moves on to 3
    dcache_drop(0);
    for (int t : dcache_tag)
        EXPECT_EQ(t, -1);
    dicfile_close_all();
}

TEST(DicKey, SplitsLastWordFirst)
{
    dwords key[DWORDS_MAX + 1];
    EXPECT_EQ(dwords_split("look forward to", key), 3);
    EXPECT_STREQ(key[0].word, "to");
    EXPECT_STREQ(key[2].word, "look");
    EXPECT_EQ(key[3].word[0], 0);
    std::string longw(60, 'x');
    EXPECT_EQ(dwords_split(longw.c_str(), key), 1);
    EXPECT_EQ(std::strlen(key[0].word), 39u);
    std::string many;
    for (int i = 0; i < DWORDS_MAX + 1; ++i)
        many += i ? " a" : "a";
    EXPECT_EQ(dwords_split(many.c_str(), key), -1);
    EXPECT_EQ(key[0].word[0], 0);
}

TEST(DicRef, DecodesKindAndNumber)
{
    std::string path = build("ref.dic", "cat | n | 猫\n", "--kind technical");
    dicfile_close_all();
    ASSERT_EQ(dicfile_open(path.c_str(), 1, DKIND_TECH, false), 0);
    static drec recs[DREC_MAX];
    answer a = lookup(1, "cat", -1, 1, recs);
    ASSERT_EQ(a.rc, 1);
    uint32_t pos;
    int idx;
    ASSERT_EQ(dref_decode(recs[0].ref, &pos, &idx), 1);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(pos, (1u << 13) | 1u);  // slot 0, page 0
    EXPECT_EQ(dref_decode(0, &pos, &idx), 0);
    EXPECT_EQ(dref_decode(recs[0].ref | (1u << 24), &pos, &idx), 0);
    EXPECT_EQ(dref_decode(recs[0].ref & ~(3u << 19), &pos, &idx), 0);
    EXPECT_EQ(dref_decode(recs[0].ref | (1u << 21), &pos, &idx), 0);  // no second technical
    dicfile_close_all();
}

} // namespace
