// The sample data agree with each other: every base form of the irregular
// table that heads an entry of a sample lexicon with a matching part of
// speech carries the star mark there (irregular forms match only such
// entries), and the words the sentence reader tests are in the lists.
#include "morph/mseries_fixture.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "env/wcmatch.h"

namespace {

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Calls fn(where, fields, line) for every entry line of every bundled
// lexicon (data/*.lex): where is "FILE:LINE", fields the line's fields
// between its '|' marks, trimmed.
template <typename Fn>
void each_lex_entry(Fn fn)
{
    for (const auto &e : std::filesystem::directory_iterator(std::string(EJ_SOURCE_DIR) + "/data")) {
        if (e.path().extension() != ".lex")
            continue;
        std::istringstream in(mtest::read_text(e.path().string()));
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            if (line.empty() || line[0] == '#' || line[0] == '%' || line[0] == ' ' || line.find('|') == std::string::npos)
                continue;
            std::vector<std::string> f;
            std::istringstream ls(line);
            std::string part;
            while (std::getline(ls, part, '|'))
                f.push_back(trim(part));
            fn(e.path().filename().string() + ":" + std::to_string(n), f, line);
        }
    }
}

TEST(SampleData, IrregularBaseFormsHaveStarredEntries)
{
    ASSERT_EQ(mload_morph_path(mtest::sample("morph.dic").c_str()), 0);
    struct base {
        std::string head, pos;
    };
    std::vector<base> bases;
    for (uint32_t i = 0; i < mirg_num; ++i) {
        const uint8_t *r = mirg_rec + i * MIRG_RECSIZE;
        uint32_t h = rd_le32(r);
        bases.push_back({mirg_text(h + r[MR_HEAD]), mirg_text(h + r[MR_HPOS])});
    }
    ASSERT_GT(bases.size(), 200u);
    int checked = 0;
    each_lex_entry([&](const std::string &where, const std::vector<std::string> &f, const std::string &line) {
        if (f.size() < 2)
            return;
        bool star = false;
        if (f.size() > 3)
            for (size_t k = 0, j; k <= f[3].size(); k = j + 1) {
                j = f[3].find(';', k);
                if (j == std::string::npos)
                    j = f[3].size();
                star = star || trim(f[3].substr(k, j - k)) == "star";
            }
        for (const base &b : bases)
            if (b.head == f[0] && (b.pos.empty() || wcmatch(f[1].c_str(), b.pos.c_str()) == 0)) {
                ++checked;
                EXPECT_TRUE(star) << where << ": " << line;
            }
    });
    EXPECT_GT(checked, 40);
}

TEST(SampleData, ReaderWordsAreListed)
{
    ASSERT_EQ(mload_morph_path(mtest::sample("morph.dic").c_str()), 0);
    for (const char *w : {"Mr.", "Mrs.", "Ms.", "Dr.", "Prof.", "St.", "Vol.", "Art.", "Sec.", "Ch.", "pp."})
        EXPECT_EQ(mis_name4(w), 1) << w;
    for (const char *w : {"cannot", "can't", "won't", "don't", "isn't", "gonna", "wanna", "gotta"})
        EXPECT_GT(mcut_get(w), 0) << w;
    for (const char *w : {"the", "they", "between", "although", "would"})
        EXPECT_EQ(mis_morphword(w), 1) << w;
    char d[40];
    for (const char *w : {"zero", "nineteen", "ninety", "hundred", "thousand", "million", "billion"})
        EXPECT_EQ(mnumw_card(w, d), 1) << w;
}

// A full stop after a title does not end the sentence only when the reader
// knows the title: every title entry (`mr`) of every bundled lexicon must be
// in the reader's name list, or "Sen. Smith met Gov. Brown." falls apart.
TEST(SampleData, EveryTitleOfTheLexiconsIsInTheReadersList)
{
    ASSERT_EQ(mload_morph_path(mtest::sample("morph.dic").c_str()), 0);
    int titles = 0;
    each_lex_entry([&](const std::string &where, const std::vector<std::string> &f, const std::string &line) {
        // A title entry: head | mr | ... (the part of speech between the
        // first two marks).
        if (std::count(line.begin(), line.end(), '|') < 2 || f[1] != "mr")
            return;
        ++titles;
        EXPECT_EQ(mis_name4(f[0].c_str()), 1) << where << ": " << f[0];
    });
    EXPECT_GT(titles, 20);
    for (const char *w : {"Sen.", "Gov.", "Rev.", "Gen.", "Rep.", "Col.", "Lt.", "Capt.", "Sgt.", "Cmdr.", "Adm.",
                          "Maj.", "Mt.", "Ft.", "Atty.", "Supt.", "Hon."})
        EXPECT_EQ(mis_name4(w), 1) << w;
    // A name may end a sentence with these.
    for (const char *w : {"Jr.", "Sr."})
        EXPECT_EQ(mis_name4(w), 0) << w;
}

} // namespace
