// The search of the data pages for a key: the binary search into a page and
// the slot-by-slot scan after it must answer exactly as a plain scan of every
// entry in headword order does.  Checked against such a scan written here
// from the rules of the look-up, over a dictionary whose pages hold long
// runs of phrases ending in one word (runs that cross pages), headwords of
// one, two and three words, several entries of one headword, and over keys
// equal to, longer than, shorter than, between and beyond the headwords,
// with every kind of minimum.
#include "dic_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <string_view>

using namespace dictest;

namespace {

std::vector<std::string> words_from_end(const std::string &h)
{
    std::vector<std::string> w;
    size_t end = h.size();
    for (;;) {
        size_t b = end ? h.rfind(' ', end - 1) : std::string::npos;
        size_t s = b == std::string::npos ? 0 : b + 1;
        w.push_back(h.substr(s, end - s));
        if (b == std::string::npos)
            return w;
        end = b;
    }
}

struct expect {
    int rc;
    int matched;
    std::string head;
    std::vector<std::string> pos;
};

// The look-up's answer by a scan of all entries (sorted as in the file)
// from the first: key words last first.
expect reference(const std::vector<std::pair<std::string, std::string>> &entries,
                 const std::vector<std::string> &key, int min)
{
    for (size_t e = 0; e < entries.size(); ++e) {
        std::vector<std::string> h = words_from_end(entries[e].first);
        int c = dic_wordcmp(key[0], h[0]);
        if (c > 0)
            continue;
        if (c < 0)
            return {0, 0, "", {}};
        size_t i = 1;
        bool next = false;
        for (; i < h.size(); ++i) {
            if (i >= key.size()) {
                next = true;
                break;
            }
            c = dic_wordcmp(key[i], h[i]);
            if (c > 0) {
                next = true;
                break;
            }
            if (c < 0)
                return {0, static_cast<int>(i), "", {}};
        }
        if (next)
            continue;
        int n = static_cast<int>(h.size());
        if (min > 0 && n < min)
            return {0, n - 1, "", {}};
        if (min <= 0 && key.size() > h.size())
            return {-1, n - 1, "", {}};
        expect x{0, n - 1, entries[e].first, {}};
        for (size_t k = e; k < entries.size() && entries[k].first == entries[e].first &&
                           x.pos.size() < DREC_MAX;
             ++k)
            x.pos.push_back(entries[k].second);
        x.rc = static_cast<int>(x.pos.size());
        std::sort(x.pos.begin(), x.pos.end());
        return x;
    }
    return {0, 0, "", {}};
}

std::string join_key(const std::vector<std::string> &key)
{
    std::string s;
    for (size_t i = key.size(); i-- > 0;)
        s += key[i] + (i ? " " : "");
    return s;
}

TEST(PageSearch, AnswersAsAScanOfEveryEntry)
{
    std::mt19937 rng(7);
    const char *lasts[] = {"pie", "run", "set", "up", "Zed", "x-ray", "o'clock", "7"};
    std::vector<std::string> firsts;
    for (int i = 0; i < 150; ++i) {
        std::string w;
        int len = 1 + static_cast<int>(rng() % 7);
        for (int k = 0; k < len; ++k)
            w += static_cast<char>('a' + rng() % 26);
        firsts.push_back(w);
    }
    std::map<std::string, std::vector<std::string>> lex;   // headword -> parts of speech
    const char *poses[] = {"n", "vt", "adj"};
    for (const char *l : lasts) {
        lex[l].push_back("n");
        for (const std::string &f : firsts) {
            if (rng() % 3 == 0)
                continue;
            lex[f + " " + l].push_back(poses[rng() % 3]);
            if (rng() % 5 == 0)
                lex[firsts[rng() % firsts.size()] + " " + f + " " + l].push_back("n");
        }
    }
    lex["pie"] = {"n", "vt", "adj"};
    for (int i = 0; i < 14; ++i)
        lex["deep set"].push_back(i % 2 ? "n" : "vt");
    for (const std::string &f : firsts)
        lex[f].push_back("n");

    std::string src;
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto &[h, ps] : lex) {
        std::vector<std::string> uniq;
        for (const std::string &p : ps)
            if (std::find(uniq.begin(), uniq.end(), p) == uniq.end() || h == "deep set")
                uniq.push_back(p);
        for (const std::string &p : uniq) {
            src += h + " | " + p + " | t\n";
            entries.push_back({h, p});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return dic_headcmp(a.first, b.first) < 0;
    });
    std::string path = build("pagesearch.dic", src, "--kind common --phrases none");
    open_at(0, path);
    ASSERT_GT(dicfiles[0].nrecs, 20);

    // Keys: every headword, each with a word more in front, each cut by its
    // first word, and words between and beyond the headwords.
    std::vector<std::vector<std::string>> keys;
    for (auto &[h, ps] : lex) {
        std::vector<std::string> k = words_from_end(h);
        keys.push_back(k);
        std::vector<std::string> longer = k;
        longer.push_back(firsts[rng() % firsts.size()]);
        keys.push_back(longer);
        if (k.size() > 1) {
            k.pop_back();
            keys.push_back(k);
        }
    }
    for (const char *l : lasts) {
        keys.push_back({l, "zzzz"});
        keys.push_back({l, "a"});
        keys.push_back({l, "mmm", "b"});
        keys.push_back({std::string(l) + "a"});
    }
    keys.push_back({"0"});
    keys.push_back({"zzzzzz"});
    keys.push_back({"A"});

    int checked = 0;
    for (const auto &key : keys) {
        for (int min : {-1, 0, 1, 2, 3}) {
            expect x = reference(entries, key, min);
            static drec recs[DREC_MAX];
            answer a = lookup(0, join_key(key), min, 0, recs);
            std::string ctx = "key '" + join_key(key) + "' min " + std::to_string(min);
            ASSERT_EQ(a.rc, x.rc) << ctx;
            ASSERT_EQ(a.matched, x.matched) << ctx;
            std::vector<std::string> pos;
            for (int i = 0; i < a.rc; ++i) {
                ASSERT_EQ(std::string(recs[i].head), x.head) << ctx;
                pos.push_back(recs[i].pos);
            }
            std::sort(pos.begin(), pos.end());
            ASSERT_EQ(pos, x.pos) << ctx;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    dicfile_close_all();
}

} // namespace
