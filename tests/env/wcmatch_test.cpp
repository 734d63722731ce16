// Wildcard matchers: one table of pattern, text and result each, a
// differential test of wcmatch against the C library's fnmatch on ASCII
// texts, the '#' end test at the very start of a text, and the prepared
// patterns (wcprep) held to wcmatch's answers.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "env/wcmatch.h"
#include "iconv_oracle.h"

namespace {

TEST(Wcmatch, Table)
{
    const std::string a = euc("あ"), ai = euc("あい"), meishi = euc("名詞");
    struct {
        std::string pattern, text;
        int result;
    } rows[] = {
        {"run*", "running", 0},
        {"run*", "run", 0},
        {"*run", "rerun", 0},
        {"*run", "runs", 1},
        {"a@*b", "a*b", 0},
        {"a@*b", "axb", 1},
        {"a@?b", "a?b", 0},
        {"a@@b", "a@b", 0},
        {"a@@b", "axb", 1},
        {"*", "", 0},
        {"*a*", "", 1},
        {"", "", 0},
        {"", "a", 1},
        {"a", "", 1},
        {"a?c", "abc", 0},
        {"a?c", "ac", 1},
        {"*b*", "abc", 0},
        {"*d*", "abc", 1},
        {"n*n", "nn", 0},
        {"n*n", "n", 1},
        {"*b*c", "abcabc", 0},
        {"a**b", "ab", 0},
        {"*@**", "x*y", 0},
        {"*@**", "xy", 1},
        {"?", a, 0},                 // '?' takes a two-byte character whole
        {"??", ai, 0},
        {"??", a, 1},
        {"*?", a, 1},                // a tail is laid against the last bytes
        {"*?", "xa", 0},
        {"*?*", a, 0},
        {"?*", ai, 0},
        {euc("名") + "*", meishi, 0},
        {"*" + euc("詞"), meishi, 0},
        {"*" + euc("い") + "*", ai, 0},
        {"*" + euc("う") + "*", ai, 1},
        {"adj*", "adj_pred", 0},
        {"adv*", "adj", 1},
    };
    for (const auto &r : rows)
        EXPECT_EQ(wcmatch(r.text.c_str(), r.pattern.c_str()), r.result)
            << "pattern '" << r.pattern << "' text '" << r.text << "'";
}

// On ASCII texts wcmatch is an ordinary glob with '@' as the escape.
TEST(Wcmatch, AgreesWithFnmatchOnAscii)
{
    std::mt19937 rng(2024);
    const char *elems[] = {"a", "b", "*", "?", "@*", "@?", "@@", "@a"};
    const char *globs[] = {"a", "b", "*", "?", "\\*", "\\?", "@", "\\a"};
    const char alpha[] = "ab*?@";
    for (int i = 0; i < 50000; ++i) {
        std::string pat, glob, text;
        for (unsigned k = rng() % 7; k; --k) {
            unsigned e = rng() % 8;
            pat += elems[e];
            glob += globs[e];
        }
        for (unsigned k = rng() % 9; k; --k)
            text += alpha[rng() % 5];
        int want = fnmatch(glob.c_str(), text.c_str(), 0) == 0 ? 0 : 1;
        ASSERT_EQ(wcmatch(text.c_str(), pat.c_str()), want) << "pattern '" << pat << "' text '" << text << "'";
    }
}

TEST(Wcmatchcap, Table)
{
    struct {
        std::string pattern, text;
        int result;
        std::string capture;
    } rows[] = {
        {"#", "1,000", 0, "1,000"},
        {"#", "1,000.", 1, ""},
        {"#", "12-", 1, ""},
        {"#", "12:30", 0, "12:30"},
        {"#", "12a", 1, ""},
        {"#", "", 0, ""},
        {"^", "U.S.A", 0, "U.S.A"},
        {"^", "U.s.A", 1, ""},
        {"page#", "page12", 0, "12"},
        {"page#", "page", 0, ""},
        {"page-#", "page-", 1, ""},  // empty run: the byte before it is tested
        {"abc", "abc", 0, ""},
        {"abc", "abd", 1, ""},
        {"abc", "abcd", 1, ""},
        {"a?c", "abc", 0, ""},
        {"a?c", "ab", 1, ""},
        {"?", "", 1, ""},
        {"*.txt", "foo.txt", 0, "foo"},
        {"*.txt", "foo.doc", 1, ""},
        {"^def", "ABCdef", 0, "ABC"},
        {"^def", "abcdef", 1, ""},
        {"^def", "def", 0, ""},
        {"^d?f", "A.dxf", 0, "A."},
        {"##abc", "12abc", 0, "12"},
        {"ab#cd", "ab12cd", 0, "12"},
        {"ab#cd", "ab12", 1, ""},
        {"^#", "US12", 0, "12"},     // the capture is the last run's
        {"*#", "A1", 0, "1"},
        {"^#", "US-", 1, ""},
        {"^#", "us1", 1, ""},
        {"*", "", 0, ""},
        {"x*", "xyz", 0, "yz"},
    };
    for (const auto &r : rows) {
        char cap[64] = "untouched";
        EXPECT_EQ(wcmatchcap(r.text.c_str(), r.pattern.c_str(), cap), r.result)
            << "pattern '" << r.pattern << "' text '" << r.text << "'";
        if (r.result == 0)
            EXPECT_EQ(std::string(cap), r.capture) << "pattern '" << r.pattern << "' text '" << r.text << "'";
        else
            EXPECT_STREQ(cap, "untouched");
    }
}

// With an empty text the end test of '#' has no byte to look at: the byte
// in memory before the text is not part of it.
TEST(Wcmatchcap, HashNeverReadsBeforeTheText)
{
    const char mem[] = "-";  // a '-' right before an empty text
    char cap[8] = "x";
    EXPECT_EQ(wcmatchcap(mem + 1, "#", cap), 0);
    EXPECT_STREQ(cap, "");
}

// The shape wcprep_init finds, and a prepared pattern answering as
// wcmatch on texts of ASCII, two-byte characters and stray high bytes.
TEST(Wcprep, ShapesAndAnswersAsWcmatch)
{
    struct {
        const char *pattern;
        uint8_t kind;
        unsigned len;
    } shapes[] = {
        {"", WCP_EXACT, 0},      {"pl", WCP_EXACT, 2},    {"A*", WCP_PREFIX, 1},
        {"ad**", WCP_PREFIX, 2}, {"*ly", WCP_SUFFIX, 2},  {"*", WCP_ANY, 0},
        {"***", WCP_ANY, 0},     {"*b*", WCP_GLOB, 0},    {"a*b", WCP_GLOB, 0},
        {"a?", WCP_GLOB, 0},     {"@*", WCP_GLOB, 0},     {"*@a", WCP_GLOB, 0},
    };
    for (const auto &s : shapes) {
        wcprep w;
        wcprep_init(&w, s.pattern);
        EXPECT_EQ(w.kind, s.kind) << s.pattern;
        if (s.kind != WCP_GLOB) {
            EXPECT_EQ(w.len, s.len) << s.pattern;
        }
    }
    std::mt19937 rng(77);
    const std::string a = euc("あ"), i = euc("い");
    const std::string elems[] = {"a", "b", "*", "*", "?", "@*", a, i, "\xa4"};
    const std::string chars[] = {"a", "b", "*", a, i, "\xa4", "\xa2"};
    for (int n = 0; n < 50000; ++n) {
        std::string pat, text;
        for (unsigned k = rng() % 5; k; --k)
            pat += elems[rng() % 9];
        for (unsigned k = rng() % 6; k; --k)
            text += chars[rng() % 7];
        wcprep w;
        wcprep_init(&w, pat.c_str());
        ASSERT_EQ(wcprep_match(&w, text.c_str()), wcmatch(text.c_str(), pat.c_str()))
            << "pattern '" << pat << "' text '" << text << "'";
    }
}

TEST(Wcmatch, HasMeta)
{
    EXPECT_EQ(wchasmeta("abc"), 0);
    EXPECT_EQ(wchasmeta("a*"), 1);
    EXPECT_EQ(wchasmeta("a?"), 1);
    EXPECT_EQ(wchasmeta("@"), 1);
    EXPECT_EQ(wchasmeta("#^"), 0);
}

} // namespace
