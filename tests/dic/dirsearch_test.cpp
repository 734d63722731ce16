// The directory search of the page cache: for a word, the record where
// entries ending in that word may begin is the last record whose prefix
// sorts before the word (record 0 when none does).  Checked against a plain
// scan of the directory, over dictionaries whose pages share prefixes by
// the dozen (a long run of phrases ending in one word, words alike in their
// first ten bytes) and over words before, between, equal to and after the
// directory's prefixes.
#include "dic_fixture.h"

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
