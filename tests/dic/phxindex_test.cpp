// The phrase index: what the builder records is what the reader answers
// (every word sequence ending a headword, read from its last word
// backwards, and nothing else), a file without one (or with an earlier
// one) leaves the set without indexes, and a damaged index refuses the
// open with error 213.
#include <map>
#include <set>
#include <sstream>

#include "dic_fixture.h"
#include "dic/dphx.h"

using namespace dictest;

namespace {

// Headwords with phrases sharing last words, a phrase whose leading words
// are a phrase of their own, a resident-table candidate and single words.
const char *const heads[] = {
    "new york city", "new york", "york", "kansas city", "city", "ice cream cone", "ice cream",
    "cream", "look forward to", "to", "a lot of", "by the way", "way", "dog",
};

std::string lexicon()
{
    std::string s;
    for (const char *h : heads)
        s += std::string(h) + " | n | 語 | sec0=tw\n";
    for (int i = 0; i < 60; ++i)
        s += "w" + std::to_string(100 + i) + " | n | 語" + std::to_string(i) + " | sec0=tw\n";
    return s;
}

// The words of a headword from the last backwards.
std::vector<std::string> backwards(const std::string &h)
{
    std::vector<std::string> w;
    std::istringstream in(h);
    for (std::string x; in >> x;)
        w.insert(w.begin(), x);
    return w;
}

uint32_t value(const std::vector<std::string> &seq)
{
    uint32_t h = DPHX_SEED;
    for (const std::string &w : seq)
        h = dic_phx_step(h, w);
    return h;
}

// The model: every backward sequence of a headword.
std::set<std::vector<std::string>> model()
{
    std::set<std::vector<std::string>> m;
    for (const char *h : heads) {
        std::vector<std::string> w = backwards(h);
        for (size_t n = 1; n <= w.size(); ++n)
            m.insert(std::vector<std::string>(w.begin(), w.begin() + static_cast<long>(n)));
    }
    return m;
}

void close_all()
{
    dicfile_close_all();
    dcache_reset();
    derr_clear();
}

struct kindcase {
    const char *name;
    const char *opts;
    int kind;
};
const kindcase kind_cases[] = {
    {"common, phrases in the pages", "--kind common --phrases none", DKIND_COMMON},
    {"common, phrases in the phrase table", "--kind common --phrases all", DKIND_COMMON},
    {"technical", "--kind technical", DKIND_TECH},
    {"user", "--kind user", DKIND_USER},
};

TEST(PhraseIndex, AnswersEverySequenceOfTheModelAndNoOther)
{
    std::set<std::vector<std::string>> m = model();
    std::set<std::string> words;
    for (const char *h : heads)
        for (const std::string &w : backwards(h))
            words.insert(w);
    for (const kindcase &c : kind_cases) {
        SCOPED_TRACE(c.name);
        close_all();
        std::string path = build("phx.dic", lexicon(), c.opts);
        open_at(0, path, c.kind);
        ASSERT_TRUE(dphx_ready());
        // Every word, pair and triple of the headwords' words (and words
        // of no headword): in the index exactly when the model holds it.
        for (const char *x : {"w1000", "yorks", "New", "cit", "york city"})
            EXPECT_FALSE(dphx_may(value({x}))) << x;
        for (const std::string &a : words) {
            std::vector<std::string> one{a};
            EXPECT_EQ(dphx_may(value(one)), m.count(one) > 0) << a;
        }
        for (const std::string &a : words)
            for (const std::string &b : words) {
                std::vector<std::string> two{a, b};
                EXPECT_EQ(dphx_may(value(two)), m.count(two) > 0) << a << " " << b;
                for (const std::string &x : words) {
                    std::vector<std::string> three{a, b, x};
                    EXPECT_EQ(dphx_may(value(three)), m.count(three) > 0) << a << " " << b << " " << x;
                }
            }
    }
    close_all();
}

// Checked against the look-up itself: whenever the index says a key of two
// words (ending no headword) stops after one word with nothing found, the
// look-up answers so, in the pages and in the phrase table alike.
TEST(PhraseIndex, StopAfterOneWordIsWhatTheLookUpAnswers)
{
    std::set<std::vector<std::string>> m = model();
    std::set<std::string> words{"aaa", "zzz", "lot", "kansas", "new"};
    for (const char *h : heads)
        for (const std::string &w : backwards(h))
            words.insert(w);
    for (const kindcase &c : kind_cases) {
        SCOPED_TRACE(c.name);
        close_all();
        open_at(c.kind == DKIND_USER ? 2 : 0, build("stop.dic", lexicon(), c.opts), c.kind);
        int index = c.kind == DKIND_USER ? 2 : 0;
        int stops = 0, others = 0;
        for (const std::string &w : words)
            for (const std::string &x : words) {
                if (m.count({w, x}) || !dphx_may(value({w})))
                    continue;
                answer a = lookup(index, x + " " + w, 1, c.kind);
                if (dphx_stop1(value({w}), w, x)) {
                    ++stops;
                    EXPECT_EQ(a.rc, 0) << x << " " << w;
                    EXPECT_EQ(a.matched, 1) << x << " " << w;
                } else if (a.rc <= 0 && a.matched == 1) {
                    ++others;  // a stop the index does not vouch for (none here)
                }
            }
        if (c.kind == DKIND_TECH) {
            EXPECT_EQ(stops, 0) << "a technical dictionary alone vouches for no stop";
        } else {
            EXPECT_GT(stops, 10);
            EXPECT_EQ(others, 0);
        }
        // "zzz city" finds "city" itself (no phrase ends with "zzz city"
        // nor sorts after it): no stop.
        EXPECT_FALSE(dphx_stop1(value({"city"}), "city", "zzz"));
        EXPECT_FALSE(dphx_stop1(value({"dog"}), "dog", "aaa")) << "no phrase ends with dog";
    }
    close_all();
}

TEST(PhraseIndex, SetWithoutAnIndexIsNotReady)
{
    close_all();
    std::string with = build("with.dic", lexicon(), "--kind common");
    std::string without = build("without.dic", lexicon(), "--kind user --no-phrase-index");
    open_at(0, with);
    EXPECT_TRUE(dphx_ready());
    open_at(2, without, DKIND_USER);
    EXPECT_FALSE(dphx_ready()) << "a dictionary without an index is in the set";
    dicfile_close(2);
    EXPECT_TRUE(dphx_ready());
    // The look-ups do not depend on the index.
    answer a = lookup(0, "new york city", 1);
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.matched, 2);
    close_all();
}

using plain = std::vector<uint8_t>;
size_t phx_at(const plain &v) { return blockoff(v, DINF_PHX_BLOCK); }
uint32_t slots(const plain &v) { return rd_le32(v.data() + phx_at(v) + DPHX_SLOTS); }
size_t second_at(const plain &v) { return phx_at(v) + DPHX_TABLE + 4 * static_cast<size_t>(slots(v)); }
// Offset of the first used slot of the table.
size_t used_slot(const plain &v)
{
    size_t t = phx_at(v) + DPHX_TABLE;
    for (uint32_t i = 0; i < slots(v); ++i)
        if (rd_le32(v.data() + t + 4 * i))
            return t + 4 * i;
    return t;
}

struct damagecase {
    const char *name;
    void (*damage)(plain &);
};
const damagecase damage_cases[] = {
    {"index past the end", [](plain &v) { wr_le16(v.data() + DINF_PHX_BLOCK, 60000); }},
    {"no blocks", [](plain &v) { wr_le16(v.data() + DINF_PHX_NBLOCKS, 0); }},
    {"truncated index", [](plain &v) { v.resize(phx_at(v) + DPHX_TABLE + 8); }},
    {"mark", [](plain &v) { v[phx_at(v)] = 'X'; }},
    {"slot count not a power of two", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_SLOTS, slots(v) - 1); }},
    {"slot count beyond the area", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_SLOTS, 1u << 20); }},
    {"slot count below the least", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_SLOTS, 8); }},
    {"no empty slot", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_COUNT, slots(v)); }},
    {"count not the slots used", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_COUNT, rd_le32(v.data() + phx_at(v) + DPHX_COUNT) + 1); }},
    {"a value changed", [](plain &v) { size_t s = used_slot(v); wr_le32(v.data() + s, rd_le32(v.data() + s) ^ 0x10); }},
    {"check value", [](plain &v) { size_t c = phx_at(v) + DPHX_CHECK; wr_le32(v.data() + c, rd_le32(v.data() + c) + 1); }},
    {"second-word slots beyond the area", [](plain &v) { wr_le32(v.data() + second_at(v) + DPHX_Y_SLOTS, 1u << 20); }},
    {"second-word count", [](plain &v) { size_t c = second_at(v) + DPHX_Y_COUNT; wr_le32(v.data() + c, rd_le32(v.data() + c) + 1); }},
    {"second-word texts not whole words", [](plain &v) { size_t c = second_at(v) + DPHX_Y_TEXT; wr_le32(v.data() + c, rd_le32(v.data() + c) + 1); }},
    {"second-word texts beyond the area", [](plain &v) { wr_le32(v.data() + second_at(v) + DPHX_Y_TEXT, 1u << 20); }},
    {"second-word check value", [](plain &v) { size_t c = second_at(v) + DPHX_Y_CHECK; wr_le32(v.data() + c, rd_le32(v.data() + c) ^ 1); }},
    {"second-word text offset past the texts",
     [](plain &v) {
         // The offset of a used entry, with the check value made to match.
         size_t t = second_at(v), tbl = t + DPHX_Y_TABLE;
         uint32_t my = rd_le32(v.data() + t + DPHX_Y_SLOTS), len = rd_le32(v.data() + t + DPHX_Y_TEXT);
         for (uint32_t i = 0; i < my; ++i)
             if (rd_le32(v.data() + tbl + 8 * i)) {
                 wr_le32(v.data() + tbl + 8 * i + 4, len);
                 break;
             }
         wr_le32(v.data() + t + DPHX_Y_CHECK, dic_phx_check(v.data() + tbl, 2 * my + len / 4));
     }},
    {"second-word text without its NUL",
     [](plain &v) {
         size_t t = second_at(v), tbl = t + DPHX_Y_TABLE;
         uint32_t my = rd_le32(v.data() + t + DPHX_Y_SLOTS), len = rd_le32(v.data() + t + DPHX_Y_TEXT);
         std::memset(v.data() + tbl + 8 * my, 'x', len);
         wr_le32(v.data() + t + DPHX_Y_CHECK, dic_phx_check(v.data() + tbl, 2 * my + len / 4));
     }},
};

TEST(PhraseIndex, DamagedIndexRefusesTheOpen)
{
    for (const kindcase &k : kind_cases) {
        std::string good = build("good.dic", lexicon(), k.opts);
        for (const damagecase &c : damage_cases) {
            SCOPED_TRACE(std::string(k.name) + ": " + c.name);
            close_all();
            plain v = plain_load(good);
            ASSERT_NE(rd_le16(v.data() + DINF_PHX_BLOCK), 0);
            c.damage(v);
            std::string bad = tmpdir() + "/bad.dic";
            plain_store(bad, v);
            EXPECT_EQ(dicfile_open(bad.c_str(), 0, k.kind, false), -1);
            EXPECT_EQ(derr_get(), 213);
            EXPECT_EQ(dkindcnt[k.kind], 0);
            EXPECT_EQ(dicfiles[0].fd, -1);
        }
    }
    close_all();
}

TEST(PhraseIndex, AnEarlierIndexIsLeftUnused)
{
    for (const uint8_t *mark : {DPHX_MAGIC1, DPHX_MAGIC2}) {
        close_all();
        plain v = plain_load(build("early.dic", lexicon(), "--kind common"));
        std::memcpy(v.data() + phx_at(v), mark, sizeof DPHX_MAGIC);
        std::string path = tmpdir() + "/early-marked.dic";
        plain_store(path, v);
        ASSERT_EQ(dicfile_open(path.c_str(), 0, DKIND_COMMON, false), 0);
        EXPECT_EQ(derr_get(), 0);
        EXPECT_FALSE(dphx_ready());
    }
    close_all();
}

TEST(PhraseIndex, RereadInPlaceDropsTheIndex)
{
    close_all();
    std::string path = build("reread.dic", lexicon(), "--kind user");
    ASSERT_EQ(dicfile_open(path.c_str(), 2, DKIND_USER, false), 0);
    EXPECT_TRUE(dphx_ready());
    int16_t ver = -1;
    ASSERT_EQ(dicreread(2, &ver), 0);
    EXPECT_FALSE(dphx_ready());
    close_all();
}

} // namespace
