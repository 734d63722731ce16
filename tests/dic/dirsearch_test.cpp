// The directory search of the page cache: for a word, the record where
// entries ending in that word may begin is the last record whose prefix
// sorts before the word (record 0 when none does).  Checked against a plain
// scan of the directory, over dictionaries whose pages share prefixes by
// the dozen (a long run of phrases ending in one word, words alike in their
// first ten bytes) and over words before, between, equal to and after the
// directory's prefixes.
//
// Also the automatic phrase table at a size beyond what the resident area
// holds: every look-up answers as in the same lexicon built without a
// phrase table, whichever entries the builder kept in memory.
#include "dic_fixture.h"

#include <map>
#include <string_view>

using namespace dictest;

namespace {

int reference_record(const dicfile &d, std::string_view w)
{
    int best = 0;
    for (int r = 0; r < d.nrecs; ++r)
        if (dic_prefixcmp(w, d.dir + static_cast<size_t>(r) * DDIR_REC) > 0)
            best = r;
    return best;
}

std::string prefix_of(const dicfile &d, int r)
{
    const char *p = reinterpret_cast<const char *>(d.dir + static_cast<size_t>(r) * DDIR_REC);
    return std::string(p, strnlen(p, DDIR_PREFIX));
}

struct lexcase {
    const char *name;
    std::string lex;
};

std::vector<lexcase> lexicons()
{
    std::string tree, alike, mixed;
    for (int i = 0; i < 900; ++i) {
        char b[96];
        std::snprintf(b, sizeof b, "kind%03d of tree | n | 木%d\n", i, i);
        tree += b;
    }
    tree += "tree | n | 木\nzebra | n | シマウマ\napple | n | リンゴ\n";
    for (int i = 0; i < 700; ++i) {
        char b[96];
        std::snprintf(b, sizeof b, "internationalw%03d | n | x%d\n", i, i);
        alike += b;
    }
    alike += "intern | n | 研修生\ninternet | n | インターネット\n";
    for (int i = 0; i < 3000; ++i) {
        char b[96];
        std::snprintf(b, sizeof b, "%c%c%04d | vt | y%d\n", 'a' + i % 26, 'a' + i / 26 % 26, i, i);
        mixed += b;
    }
    return {{"tree", tree}, {"alike", alike}, {"mixed", mixed}};
}

} // namespace

TEST(DicDirectory, SearchMatchesPlainScan)
{
    const char *extra[] = {"", "a", "aaaa", "apple", "internatio", "internationalw350", "internationalx",
                           "intern", "tree", "treez", "zebra", "zzzzzzzzzzzz", "\x7f", "kind450"};
    for (const lexcase &lc : lexicons()) {
        SCOPED_TRACE(lc.name);
        for (const char *phr : {"--phrases none", "--phrases auto"}) {
            std::string path = build(std::string(lc.name) + ".dic", lc.lex, std::string("--kind common ") + phr);
            open_at(0, path);
            const dicfile &d = dicfiles[0];
            // Without the phrase table every case spans many pages.
            ASSERT_GT(d.nrecs, std::string_view(phr) == "--phrases none" ? 3 : 0) << phr;
            std::vector<std::string> words(std::begin(extra), std::end(extra));
            for (int r = 0; r < d.nrecs; ++r) {
                std::string p = prefix_of(d, r);
                words.push_back(p);
                if (!p.empty()) {
                    std::string less = p, more = p + "a";
                    less.back() = static_cast<char>(less.back() - 1);
                    words.push_back(less);
                    words.push_back(more);
                }
            }
            for (const std::string &w : words) {
                if (w.empty())
                    continue;
                int rec = -7;
                int slot = dpage_get(0, w.c_str(), &rec);
                ASSERT_GE(slot, 0) << w;
                EXPECT_EQ(rec, reference_record(d, w)) << phr << " word " << w;
            }
            dicfile_close_all();
        }
    }
}

namespace {

// Root word i ends 1 + i % 50 phrases (a few of three words) besides the
// word itself: 2,600 roots give about 69,000 entries, more than the
// phrase table's 65,535.  "crowd" carries 64 entries of one headword and
// a phrase, more than a phrase-table node holds.
struct biglex {
    std::string text;
    std::map<std::string, int> heads;  // headword -> entries
};

biglex big_lexicon()
{
    biglex b;
    char line[128];
    auto add = [&](const std::string &h, const char *pos, int n) {
        std::snprintf(line, sizeof line, "%s | %s | 語%d\n", h.c_str(), pos, n);
        b.text += line;
        ++b.heads[h];
    };
    for (int i = 0; i < 2600; ++i) {
        std::string root = "r" + std::to_string(i);
        add(root, "n", i);
        for (int k = 0; k <= i % 50; ++k)
            add((k % 7 == 6 ? "v" + std::to_string(k) + " " : "") + "w" + std::to_string(k) + " " + root, "n", k);
    }
    for (int i = 0; i < 64; ++i)
        add("crowd", i % 2 ? "n" : "vt", i);
    add("big crowd", "n", 1);
    add("solitary", "adj", 1);
    return b;
}

// A look-up's whole answer but the entries' references (which say where
// an entry is stored, not what it holds).
std::string answer_of(const std::string &phrase, int min, uint32_t *ref0 = nullptr)
{
    static drec recs[DREC_MAX];
    answer a = lookup(0, phrase, min, 0, recs);
    std::string s = std::to_string(a.rc) + "/" + std::to_string(a.matched);
    for (int i = 0; i < a.rc; ++i)
        s += std::string("|") + recs[i].head + "," + recs[i].pos + "," + recs[i].target + "," + recs[i].prop;
    if (ref0)
        *ref0 = a.rc > 0 ? recs[0].ref & DREF_POSMASK : 0;
    return s;
}

} // namespace

TEST(DicDirectory, AutoPhraseTableBeyondItsSizeAnswersAsThePages)
{
    biglex b = big_lexicon();
    std::string src = tmpdir() + "/big.lex";
    write_text(src, b.text);
    std::string msg;
    // Built last, auto leaves its summary line in msg.
    for (const char *phr : {"none", "auto"})
        ASSERT_EQ(ejdata(std::string("dic --kind common --phrases ") + phr + " --schema " + schema_path() + " -o " +
                             tmpdir() + "/big-" + phr + ".dic " + src,
                         &msg),
                  0)
            << msg;
    size_t total = 0, resident = 0, paged = 0, at = msg.find(" entries (");
    ASSERT_NE(at, std::string::npos) << msg;
    at = msg.rfind(' ', at - 1) + 1;
    ASSERT_EQ(std::sscanf(msg.c_str() + at, "%zu entries (%zu in the phrase table, %zu in the pages", &total, &resident,
                          &paged),
              3)
        << msg;
    EXPECT_GT(total, 65535u);
    EXPECT_LE(resident, 65535u);
    EXPECT_GT(resident, 60000u);
    EXPECT_EQ(resident + paged, total);

    // Keys: a fifth of the headwords, each root behind an unknown word, phrases cut
    // short or grown by a word, under each minimum.
    std::vector<std::string> keys;
    size_t nh = 0;
    for (const auto &[h, n] : b.heads)
        if (nh++ % 5 == 0)
            keys.push_back(h);
    for (int i = 0; i < 2600; i += 3) {
        std::string root = "r" + std::to_string(i);
        keys.push_back("a " + root);
        keys.push_back("zz " + root);
        keys.push_back("w0a " + root);
        keys.push_back("x w5 " + root);
        keys.push_back("v6 " + root);
        keys.push_back("w6 v6 " + root);
    }
    keys.push_back("small crowd");
    keys.push_back("the big crowd");
    keys.push_back("very solitary");
    keys.push_back("unheard");
    const int mins[] = {-1, 0, 1, 2};
    std::vector<std::string> want;
    open_at(0, tmpdir() + "/big-none.dic");
    for (const std::string &k : keys)
        for (int mn : mins)
            want.push_back(answer_of(k, mn));
    dicfile_close_all();

    open_at(0, tmpdir() + "/big-auto.dic");
    size_t w = 0;
    for (const std::string &k : keys)
        for (int mn : mins)
            ASSERT_EQ(answer_of(k, mn), want[w++]) << "key '" << k << "' min " << mn;
    // Each headword finds its own entries, at most the 12 of one look-up.
    for (const auto &[h, n] : b.heads) {
        answer a = lookup(0, h, -1);
        ASSERT_EQ(a.rc, std::min(n, DREC_MAX)) << h;
        EXPECT_EQ(a.heads[0].substr(0, h.size() + 1), h + "/") << h;
    }
    // The words ending the most phrases are held in memory, those ending
    // one phrase, and the word whose entries no node holds, in the pages.
    auto resident_ref = [](const std::string &k) {
        uint32_t r = 0;
        answer_of(k, -1, &r);
        return r >= DREF_RESMIN;
    };
    EXPECT_TRUE(resident_ref("r49"));
    EXPECT_TRUE(resident_ref("w3 r2549"));
    EXPECT_FALSE(resident_ref("r50"));
    EXPECT_FALSE(resident_ref("w0 r2550"));
    EXPECT_FALSE(resident_ref("crowd"));
    EXPECT_FALSE(resident_ref("big crowd"));
    dicfile_close_all();
}
