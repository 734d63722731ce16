// Base-form candidates of one part of speech: the rows in rule order, the
// three spellings tried, the row limit, the length refusals and the
// registration parts of speech.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maint/dgenkei.h"

namespace {

// Each row is set to "x" before the call, so rows are read back as the generator left them: up to
// the first empty row, or up to maxrows when no end mark came. A row the generator skipped would
// show up as a stray "x" in the compared list. The return code goes out through rc only when the
// caller passes a pointer. The buffer is static and shared by the calls, so the rows are copied
// into strings before returning.
std::vector<std::string> gen(const char *code, const std::string &word, int maxrows,
                             int *rc = nullptr)
{
    static char rows[DGK_ROWS][DGK_ROWLEN];
    for (auto &r : rows)
        r[0] = 'x', r[1] = '\0';
    int got = dgenkei_gen(code, word.c_str(), rows, maxrows);
    if (rc)
        *rc = got;
    std::vector<std::string> v;
    for (int i = 0; i < maxrows && rows[i][0]; ++i)
        v.emplace_back(rows[i]);
    return v;
}

using rows_t = std::vector<std::string>;

TEST(Genkei, CandidatesInRuleOrder)
{
    struct gcase {
        const char *code;
        const char *word;
        rows_t want;
    };
    // Which endings apply depends on the part of speech: "stopping" as vt loses "ing" (stopp),
    // takes an "e" (stoppe) and drops the doubled letter (stop), while as n it gives only itself.
    const gcase cases[] = {
        {"vt", "stopping", {"stopping", "stopp", "stoppe", "stop"}},
        {"n", "stopping", {"stopping"}},
        {"n", "Cities", {"Cities", "Citie", "Citi", "City", "citie", "citi", "city"}},
        {"n", "knives", {"knives", "knive", "kniv", "knife", "knif"}},
        {"n", "John's", {"John's", "John", "John'", "john", "john'"}},
        {"vi", "tying", {"tying", "ty", "tie"}},
        {"vi", "picking", {"picking", "pick", "picke", "pic"}},
        {"vt", "carried", {"carried", "carrie", "carri", "carry"}},
        {"adj", "biggest", {"biggest", "bigg", "bigge", "big"}},
        {"adv", "sooner", {"sooner", "soon", "soone"}},
        {"adj", "bigger", {"bigger", "bigg", "bigge", "big"}},
        // Inner capitals lowered first, then all of them; the lowered
        // spellings are tried, not listed.
        {"n", "New YorKs", {"New YorKs", "New YorK", "New York", "new york"}},
        // A suffix as long as the form gives nothing.
        {"n", "s", {"s"}},
        {"vt", "ing", {"ing"}},
        {"s", "runs", {"runs"}},
    };
    for (const gcase &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.word);
        int rc = -1;
        rows_t got = gen(c.code, c.word, DGK_ROWS, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(got, c.want);
    }
}

TEST(Genkei, RowLimitsAndLengthRefusals)
{
    int rc = -1;
    // Two rows leave room for one candidate, since the last row goes to the end mark.
    EXPECT_EQ(gen("vt", "stopping", 2, &rc), rows_t{"stopping"});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(gen("vt", "stopping", 3), (rows_t{"stopping", "stopp"}));
    // Forty rows hold at most thirty-nine candidates and the end mark.
    std::string w = "Abcdefghijkl";
    w[5] = 'F', w[9] = 'J';
    std::string word = w + "ing";
    rows_t many = gen("vt", word, DGK_ROWS);
    EXPECT_LE(many.size(), size_t(DGK_ROWS - 1));
    // A lower limit cuts the list without reordering it. The word must yield at least four
    // candidates, or begin() + 4 below would run past the end of many.
    rows_t few = gen("vt", word, 5);
    EXPECT_EQ(few.size(), 4u);
    EXPECT_EQ(few, rows_t(many.begin(), many.begin() + 4));
    struct lcase {
        std::string word;
        int rc;
    };
    // Two limits are at work: each word may have 39 bytes and the whole text 131. Thus 39 + 1 + 39
    // bytes pass, while one 40-byte word among short ones is refused.
    const lcase lens[] = {
        {std::string(39, 'a'), 0},
        {std::string(40, 'a'), 1},
        {std::string(39, 'a') + " " + std::string(39, 'b'), 0},
        {"ab " + std::string(40, 'b') + " c", 1},
        {std::string(131, ' '), 0},
        {std::string(132, ' '), 1},
    };
    for (const lcase &c : lens) {
        SCOPED_TRACE(c.word.size());
        rows_t got = gen("n", c.word, DGK_ROWS, &rc);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(got.empty(), c.rc == 1);
    }
}

TEST(Genkei, JoinedFormsOfARegisteredPartOfSpeech)
{
    char out[512];
    EXPECT_EQ(dgenkei_pos("stopping", "vt", out, sizeof out), 0);
    EXPECT_STREQ(out, "stopping\x11stopp\x11stoppe\x11stop\x11");
    EXPECT_EQ(dgenkei_pos("stopping", "\xc2\xbe\xc6\xb0\xbb\xec", out, sizeof out), 0);
    EXPECT_STREQ(out, "stopping\x11stopp\x11stoppe\x11stop\x11");
    EXPECT_EQ(dgenkei_pos("cats", "", out, sizeof out), 0);
    // The literal is split because "c" is a hex digit and would otherwise be taken into the \x11
    // escape.
    EXPECT_STREQ(out, "cats\x11" "cat\x11");
    EXPECT_EQ(dgenkei_pos("cats", "xyz", out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    // Unlike dgenkei_gen, which answers 1 for this word, the joined form reports 0 and an empty
    // text.
    EXPECT_EQ(dgenkei_pos(std::string(40, 'a').c_str(), "n", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // Forms that do not fit the buffer are left out whole.
    EXPECT_EQ(dgenkei_pos("stopping", "vt", out, 16), 0);
    // These two forms with their separators take 9 + 6 = 15 bytes, and the NUL fills the
    // sixteenth.
    EXPECT_STREQ(out, "stopping\x11stopp\x11");
    EXPECT_EQ(dregpos_find("v*"), 15);
    EXPECT_EQ(dregpos_find("v"), 14);
    EXPECT_EQ(regpos_ej[dregpos_find("vpti")].kind, 5);
}

} // namespace
