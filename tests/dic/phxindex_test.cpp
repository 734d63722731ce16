// The phrase index: what the builder records is what the reader answers
// (every word sequence ending a headword, read from its last word
// backwards, and nothing else), a file without one (or with an earlier
// one) leaves the set without indexes, an index declared outside the file
// refuses the open with error 213, damage inside the area (which its
// check value or its structure check sees) drops the index and the file
// reads without one, an index under a forged check value is read within
// its area, and the index is mapped where it lies (one set of pages for
// every process).
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "dic_fixture.h"
#include "dic/dicset.h"
#include "dic/dphx.h"
#include "plat/plat_testing.h"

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

// Checked against the look-up itself: whenever the index says a key of two
// words (ending no headword) answers as the key with DPHX_PAST in place of
// its second word, the two look-ups give the same records, count and words
// matched at every minimum, in the pages and in the phrase table alike;
// and its stop answer is dphx_stop1's.  A key's second word at or above
// the run-out word (which would sort after a headword's end) is never
// vouched for.
TEST(PhraseIndex, PastTheSecondWordsIsWhatTheStandInAnswers)
{
    std::set<std::vector<std::string>> m = model();
    m.insert({"w100", "~"});
    std::set<std::string> words{"aaa", "zzz", "lot", "kansas", "new", "~", "~~", "\xc3\xa9lan",
                                "\xc3\xa9t\xc3\xa9", "w100", "w101"};
    for (const char *h : heads)
        for (const std::string &w : backwards(h))
            words.insert(w);
    std::string lex = lexicon() + "~ w100 | n | 語 | sec0=tw\n";
    for (const kindcase &c : kind_cases) {
        SCOPED_TRACE(c.name);
        close_all();
        int index = c.kind == DKIND_USER ? 2 : 0;
        open_at(index, build("past.dic", lex, c.opts), c.kind);
        int pasts = 0;
        for (const std::string &w : words)
            for (const std::string &x : words) {
                if (m.count({w, x}) || !dphx_may(value({w})))
                    continue;
                int p = dphx_pair(value({w}), w, x);
                EXPECT_EQ(p == DPHX_PAIR_STOP1, dphx_stop1(value({w}), w, x)) << x << " " << w;
                if (p != DPHX_PAIR_PAST1)
                    continue;
                ++pasts;
                EXPECT_LT(static_cast<uint8_t>(x[0]), 0x7F) << x << " " << w;
                for (int min : {0, 1, 2}) {
                    answer a = lookup(index, x + " " + w, min, c.kind);
                    answer b = lookup(index, std::string(DPHX_PAST) + " " + w, min, c.kind);
                    EXPECT_EQ(a.rc, b.rc) << x << " " << w << " min " << min;
                    EXPECT_EQ(a.matched, b.matched) << x << " " << w << " min " << min;
                    EXPECT_EQ(a.heads, b.heads) << x << " " << w << " min " << min;
                }
            }
        EXPECT_GT(pasts, 10);
        // "zzz city" passes "york city" and "kansas city" to "city"; "~~"
        // w100 would pass the phrase "~ w100", which sorts at the stand-in.
        EXPECT_EQ(dphx_pair(value({"city"}), "city", "zzz"), DPHX_PAIR_PAST1);
        EXPECT_EQ(dphx_pair(value({"w100"}), "w100", "~~"), DPHX_PAIR_UNSURE);
        EXPECT_EQ(dphx_pair(value({"dog"}), "dog", "\xc3\xa9t\xc3\xa9"), DPHX_PAIR_UNSURE);
        EXPECT_EQ(dphx_pair(value({"city"}), "city", ""), DPHX_PAIR_UNSURE);
    }
    close_all();
}

// A set of several user dictionaries, opened as at start-up: the look-up
// asks the later user dictionaries only at a minimum of 0 or more (at -1,
// the maintenance look-up's, the main one alone), so a stop vouched for
// holds at every minimum only through the main user or common dictionary.
// A phrase that only the second user dictionary holds vouches for none;
// the pair answer is the one-question answer of dphx_stop1 throughout.
TEST(PhraseIndex, AStopHoldsAtEveryMinimumOfSeveralUserDictionaries)
{
    close_all();
    const std::string com = build("set.dic", "cat | n | 猫 | sec0=tw\n", "--kind common");
    const std::string tech = build("set.etd", "dog | n | 犬 | sec0=tw\n", "--kind technical");
    const std::string user = build("set.eud", "blue whale | n | 鯨 | sec0=tw\n", "--kind user");
    const std::string user1 = build("set1.eud", "yellow submarine | n | 潜水艦 | sec0=tw\n", "--kind user");
    dicent list[] = {{DKIND_COMMON, 0, com.c_str()},
                     {DKIND_TECH, 0, tech.c_str()},
                     {DKIND_USER, 1, user.c_str()},
                     {DKIND_USER, 0, user1.c_str()},
                     {-1, 0, nullptr}};
    int16_t ver;
    ASSERT_EQ(dicsetup(list, 1, &ver), 0);
    ASSERT_TRUE(dphx_ready());
    auto all = [](const std::string &phrase, int min) {
        dwords key[DWORDS_MAX + 1];
        dwords_split(phrase.c_str(), key);
        static drec recs[DREC_MAX];
        uint8_t m = 0xEE;
        int rc = dlookup_all(key, recs, &m, min);
        return std::make_pair(rc, static_cast<int>(m));
    };
    // The second user dictionary is asked at 1, not at -1.
    EXPECT_EQ(all("a submarine", 1), std::make_pair(0, 1));
    EXPECT_EQ(all("a submarine", -1), std::make_pair(0, 0));
    const struct {
        const char *w, *x;
        bool stop;
    } cases[] = {
        {"whale", "a", true},       // the main user dictionary's phrase
        {"submarine", "a", false},  // the second user dictionary's alone
        {"whale", "zzz", false},
        {"submarine", "zzz", false},
    };
    int stops = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.w);
        bool stop = dphx_pair(value({c.w}), c.w, c.x) == DPHX_PAIR_STOP1;
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(stop, dphx_stop1(value({c.w}), c.w, c.x));
        if (!stop)
            continue;
        ++stops;
        for (int min : {-1, 0, 1, 2})
            EXPECT_EQ(all(std::string(c.x) + " " + c.w, min), std::make_pair(0, 1)) << "min " << min;
    }
    EXPECT_EQ(stops, 1);
    dicclose_all();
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

// The second-word table's header and its slots and texts.
struct ytable {
    size_t t, tbl, text;
    uint32_t slots, len;
};
ytable ytab(const plain &v)
{
    ytable y;
    y.t = second_at(v);
    y.tbl = y.t + DPHX_Y_TABLE;
    y.slots = rd_le32(v.data() + y.t + DPHX_Y_SLOTS);
    y.len = rd_le32(v.data() + y.t + DPHX_Y_TEXT);
    y.text = y.tbl + 8 * static_cast<size_t>(y.slots);
    return y;
}
// Sets the text offset of every used second-word entry to `off`.
void ytext_offsets(plain &v, uint32_t off)
{
    ytable y = ytab(v);
    for (uint32_t i = 0; i < y.slots; ++i)
        if (rd_le32(v.data() + y.tbl + 8 * i))
            wr_le32(v.data() + y.tbl + 8 * i + 4, off);
}

struct damagecase {
    const char *name;
    void (*damage)(plain &);
};
// Damage of the info block: the area it declares lies outside the file.
const damagecase outside_cases[] = {
    {"index past the end", [](plain &v) { wr_le16(v.data() + DINF_PHX_BLOCK, 60000); }},
    {"no blocks", [](plain &v) { wr_le16(v.data() + DINF_PHX_NBLOCKS, 0); }},
    {"blocks beyond the file",
     [](plain &v) { wr_le16(v.data() + DINF_PHX_NBLOCKS, static_cast<uint16_t>((v.size() - phx_at(v)) / DIC_BLOCK + 1)); }},
    {"truncated index", [](plain &v) { v.resize(phx_at(v) + DPHX_TABLE + 8); }},
    {"truncated to its first block", [](plain &v) { v.resize(phx_at(v) + DIC_BLOCK); }},
};

TEST(PhraseIndex, AnIndexOutsideTheFileRefusesTheOpen)
{
    for (const kindcase &k : kind_cases) {
        std::string good = build("good.dic", lexicon(), k.opts);
        for (const damagecase &c : outside_cases) {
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

// Damage inside the area that its structure check sees: the mark, a
// table or the texts outside the blocks, counts against the slots.
const damagecase structure_cases[] = {
    {"mark", [](plain &v) { v[phx_at(v)] = 'X'; }},
    {"an earlier mark stored plain", [](plain &v) { std::memcpy(v.data() + phx_at(v), DPHX_MAGIC3, sizeof DPHX_MAGIC3); }},
    {"slot count not a power of two", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_SLOTS, slots(v) - 1); }},
    {"slot count beyond the area", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_SLOTS, 1u << 20); }},
    {"slot count wrapping the size", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_SLOTS, 1u << 31); }},
    {"slot count below the least", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_SLOTS, 8); }},
    {"no empty slot", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_COUNT, slots(v)); }},
    {"second-word slots beyond the area", [](plain &v) { wr_le32(v.data() + second_at(v) + DPHX_Y_SLOTS, 1u << 20); }},
    {"second-word slots not a power of two", [](plain &v) { wr_le32(v.data() + second_at(v) + DPHX_Y_SLOTS, ytab(v).slots + 1); }},
    {"second-word count as the slots", [](plain &v) { wr_le32(v.data() + second_at(v) + DPHX_Y_COUNT, ytab(v).slots); }},
    {"second-word texts not whole words", [](plain &v) { size_t c = second_at(v) + DPHX_Y_TEXT; wr_le32(v.data() + c, rd_le32(v.data() + c) + 1); }},
    {"second-word texts beyond the area", [](plain &v) { wr_le32(v.data() + second_at(v) + DPHX_Y_TEXT, 1u << 20); }},
    {"second-word texts wrapping the size", [](plain &v) { wr_le32(v.data() + second_at(v) + DPHX_Y_TEXT, 0xFFFFFFFCu); }},
};

// The area's bytes, of the declared blocks.
uint8_t *area(plain &v) { return v.data() + phx_at(v); }
size_t area_len(const plain &v) { return static_cast<size_t>(rd_le16(v.data() + DINF_PHX_NBLOCKS)) * DIC_BLOCK; }

// Opens the damaged image as kind k: the open succeeds, without an index.
void expect_dropped(const plain &v, const kindcase &k)
{
    close_all();
    std::string bad = tmpdir() + "/dropped.dic";
    plain_store(bad, v);
    ASSERT_EQ(dicfile_open(bad.c_str(), 0, k.kind, false), 0);
    EXPECT_EQ(derr_get(), 0);
    EXPECT_EQ(dicfiles[0].phx, nullptr);
    EXPECT_FALSE(dphx_ready());
    EXPECT_EQ(dicfiles[0].phxview.data(), nullptr) << "the mapping is given back";
    answer a = lookup(0, "new york city", 1, k.kind);
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.matched, 2);
}

// Any damage inside the area is dropped, the file read without an index:
// what the structure check sees, with the check value as stored or sealed
// again; and any byte changed anywhere in the area (the header, both
// tables, the texts, the check value, the padding), which only the check
// value sees.
TEST(PhraseIndex, DamageInsideTheAreaDropsTheIndex)
{
    for (const kindcase &k : kind_cases) {
        std::string good = build("good.dic", lexicon(), k.opts);
        for (const damagecase &c : structure_cases)
            for (bool seal : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + ": " + c.name + (seal ? ", sealed" : ""));
                plain v = plain_load(good);
                c.damage(v);
                if (seal)
                    dic_phx_seal(area(v), area_len(v));
                expect_dropped(v, k);
            }
        plain v0 = plain_load(good);
        ytable y = ytab(v0);
        const size_t at[] = {0,
                             DPHX_SLOTS,
                             DPHX_COUNT + 1,
                             12,
                             DPHX_CHECK,
                             DPHX_CHECK + 7,
                             DPHX_TABLE,
                             used_slot(v0) - phx_at(v0) + 1,
                             y.t - phx_at(v0) + DPHX_Y_COUNT,
                             y.tbl - phx_at(v0) + 3,
                             y.text - phx_at(v0),
                             y.text - phx_at(v0) + y.len - 1,
                             area_len(v0) - 1};
        for (size_t off : at)
            for (uint8_t x : {0x01, 0x80, 0xFF}) {
                SCOPED_TRACE(std::string(k.name) + ": byte " + std::to_string(off) + " ^ " + std::to_string(x));
                ASSERT_LT(off, area_len(v0));
                plain v = v0;
                area(v)[off] ^= x;
                expect_dropped(v, k);
            }
    }
    close_all();
}

// The check value is taken over the whole area, its own bytes as 0.
TEST(PhraseIndex, CheckValueCoversTheAreaAsBuilt)
{
    plain v = plain_load(build("check.dic", lexicon(), "--kind common"));
    uint8_t *p = area(v);
    size_t n = area_len(v);
    ASSERT_GT(n, 0u);
    uint64_t stored = dic_phx_stored(p);
    EXPECT_EQ(dic_phx_check(p, n), stored);
    EXPECT_NE(stored, 0u);
    std::vector<uint8_t> zeroed(p, p + n);
    std::memset(zeroed.data() + DPHX_CHECK, 0, 8);
    EXPECT_EQ(dic_phx_check(zeroed.data(), n), stored) << "its own bytes count as 0";
    // Two different neighbouring bytes swapped, or the area cut: other values.
    std::vector<uint8_t> w(p, p + n);
    size_t i = DPHX_TABLE;
    while (i + 1 < n && w[i] == w[i + 1])
        ++i;
    ASSERT_LT(i + 1, n);
    std::swap(w[i], w[i + 1]);
    EXPECT_NE(dic_phx_check(w.data(), n), stored) << "swapped at " << i;
    EXPECT_NE(dic_phx_check(p, n - 32), stored) << "the length counts";
}

// Damage inside the tables under a check value that was sealed again (a
// forged one, which the open trusts): the file opens and every question is
// answered from within the area; a damaged second-word entry answers "not
// sure" (no stop).
const damagecase walk_cases[] = {
    {"count not the slots used", [](plain &v) { wr_le32(v.data() + phx_at(v) + DPHX_COUNT, rd_le32(v.data() + phx_at(v) + DPHX_COUNT) + 1); }},
    {"a value changed", [](plain &v) { size_t s = used_slot(v); wr_le32(v.data() + s, rd_le32(v.data() + s) ^ 0x10); }},
    {"every slot used",
     [](plain &v) {
         size_t t = phx_at(v) + DPHX_TABLE;
         for (uint32_t i = 0; i < slots(v); ++i)
             if (!rd_le32(v.data() + t + 4 * i))
                 wr_le32(v.data() + t + 4 * i, 0x55555555u + i);
     }},
    {"every second-word slot used",
     [](plain &v) {
         ytable y = ytab(v);
         for (uint32_t i = 0; i < y.slots; ++i)
             if (!rd_le32(v.data() + y.tbl + 8 * i))
                 wr_le32(v.data() + y.tbl + 8 * i, 0x55555555u + i);
     }},
    {"second-word count", [](plain &v) { size_t c = second_at(v) + DPHX_Y_COUNT; wr_le32(v.data() + c, rd_le32(v.data() + c) + 1); }},
    {"second-word text offsets at the end of the texts", [](plain &v) { ytext_offsets(v, ytab(v).len); }},
    {"second-word text offsets far past the texts", [](plain &v) { ytext_offsets(v, 0xFFFFFFF0u); }},
    {"second-word text offsets at the last byte", [](plain &v) { ytext_offsets(v, ytab(v).len - 1); }},
    {"second-word texts without a NUL",
     [](plain &v) {
         ytable y = ytab(v);
         std::memset(v.data() + y.text, 'x', y.len);
     }},
    {"second-word texts with one NUL at the end",
     [](plain &v) {
         ytable y = ytab(v);
         std::memset(v.data() + y.text, 'x', y.len);
         v[y.text + y.len - 1] = 0;
     }},
};

TEST(PhraseIndex, DamageUnderAForgedCheckValueIsAnsweredWithinTheArea)
{
    std::set<std::string> words{"aaa", "zzz", "lot", "kansas", "new"};
    for (const char *h : heads)
        for (const std::string &w : backwards(h))
            words.insert(w);
    for (const kindcase &k : kind_cases) {
        std::string good = build("good.dic", lexicon(), k.opts);
        for (const damagecase &c : walk_cases) {
            SCOPED_TRACE(std::string(k.name) + ": " + c.name);
            plain v = plain_load(good);
            c.damage(v);
            // As stored, the check value sees it.
            expect_dropped(v, k);
            close_all();
            dic_phx_seal(area(v), area_len(v));
            std::string bad = tmpdir() + "/walk.dic";
            plain_store(bad, v);
            ASSERT_EQ(dicfile_open(bad.c_str(), 0, k.kind, false), 0);
            ASSERT_TRUE(dphx_ready());
            bool texts_damaged = std::string(c.name).find("text") != std::string::npos;
            int stops = 0;
            for (const std::string &w : words)
                for (const std::string &x : words) {
                    dphx_may(value({x, w}));
                    stops += dphx_stop1(value({w}), w, x);
                }
            if (texts_damaged) {
                EXPECT_EQ(stops, 0) << "a damaged second-word entry vouches for no stop";
            }
        }
    }
    close_all();
}

TEST(PhraseIndex, AnEarlierIndexIsLeftUnused)
{
    // The marks of earlier builds, which stored the index scrambled, and
    // the one of the build that stored it plain without a check value.
    for (const uint8_t *mark : {DPHX_MAGIC1, DPHX_MAGIC2, DPHX_MAGIC3, DPHX_MAGIC4}) {
        close_all();
        plain v = plain_load(build("early.dic", lexicon(), "--kind common"));
        uint8_t *at = v.data() + phx_at(v);
        std::memcpy(at, mark, sizeof DPHX_MAGIC);
        if (mark != DPHX_MAGIC4)
            dic_tbl_apply(at, sizeof DPHX_MAGIC, v.data(), -1);
        std::string path = tmpdir() + "/early-marked.dic";
        plain_store(path, v);
        ASSERT_EQ(dicfile_open(path.c_str(), 0, DKIND_COMMON, false), 0);
        EXPECT_EQ(derr_get(), 0);
        EXPECT_FALSE(dphx_ready());
        EXPECT_EQ(dicfiles[0].phx, nullptr);
        answer a = lookup(0, "new york city", 1);
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.matched, 2);
    }
    close_all();
}

// The index is used where it lies in the file: stored plain (as built,
// no copy made at the open) and mapped.
TEST(PhraseIndex, IndexIsStoredPlainAndMapped)
{
    close_all();
    std::string path = build("mapped.dic", lexicon(), "--kind common");
    std::string raw = read_text(path);
    plain v = plain_load(path);
    size_t at = phx_at(v);
    ASSERT_GT(raw.size(), at + DPHX_TABLE);
    EXPECT_EQ(std::memcmp(raw.data() + at, DPHX_MAGIC, sizeof DPHX_MAGIC), 0);
    EXPECT_EQ(at % 8, 0u);
    ASSERT_EQ(dicfile_open(path.c_str(), 0, DKIND_COMMON, false), 0);
    const dicfile &d = dicfiles[0];
    ASSERT_NE(d.phx, nullptr);
    EXPECT_EQ(d.phxview.data(), d.phx);
    EXPECT_EQ(d.phxview.size(), static_cast<size_t>(rd_le16(v.data() + DINF_PHX_NBLOCKS)) * DIC_BLOCK);
    EXPECT_EQ(std::memcmp(d.phx, raw.data() + at, d.phxview.size()), 0);
    close_all();
}

// A mapping the system refuses fails the open as memory running out, with
// the slot left closed; the next open succeeds.
TEST(PhraseIndex, MappingRefusedFailsTheOpenAsOutOfMemory)
{
    close_all();
    std::string path = build("nomap.dic", lexicon(), "--kind common");
    plat_inject_fail(PLAT_MMAP, 1, ENOMEM);
    EXPECT_EQ(dicfile_open(path.c_str(), 0, DKIND_COMMON, false), -1);
    plat_inject_reset();
    EXPECT_EQ(derr_get(), 101);
    EXPECT_EQ(dicfiles[0].fd, -1);
    EXPECT_EQ(dkindcnt[DKIND_COMMON], 0);
    close_all();
    ASSERT_EQ(dicfile_open(path.c_str(), 0, DKIND_COMMON, false), 0);
    EXPECT_TRUE(dphx_ready());
    close_all();
}

// Processes opening the same file, before and after a fork, share its
// pages and give the same answers as the parent.
TEST(PhraseIndex, ProcessesShareTheMappedIndex)
{
    close_all();
    std::string path = build("shared.dic", lexicon(), "--kind common");
    ASSERT_EQ(dicfile_open(path.c_str(), 0, DKIND_COMMON, false), 0);
    std::set<std::string> words;
    for (const char *h : heads)
        for (const std::string &w : backwards(h))
            words.insert(w);
    auto answers = [&words] {
        std::string out;
        for (const std::string &w : words)
            for (const std::string &x : words)
                out += std::string(dphx_may(value({x, w})) ? "1" : "0") + (dphx_stop1(value({w}), w, x) ? "1" : "0");
        return out;
    };
    const std::string want = answers();
    ASSERT_NE(want.find('1'), std::string::npos);
    std::vector<pid_t> kids;
    for (int i = 0; i < 4; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Even children ask the inherited view; odd ones open anew.
            int rc = 0;
            for (int round = 0; round < 20 && rc == 0; ++round) {
                if (i % 2 == 1) {
                    dicfile_close_all();
                    if (dicfile_open(path.c_str(), 0, DKIND_COMMON, false) != 0)
                        rc = 2;
                }
                if (rc == 0 && (!dphx_ready() || answers() != want))
                    rc = 1;
            }
            _exit(rc);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child " << pid << " status " << st;
    }
    EXPECT_EQ(answers(), want);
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
