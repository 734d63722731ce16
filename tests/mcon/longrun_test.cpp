// Long runs of multi-byte characters without blanks: both readers cut them
// into words of at most 39 bytes, always between two characters, lose no
// byte, and attach every piece of a cut run to the piece before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcon/mcon_int.h"
#include "mcon_fixture.h"

namespace {

const char *const HIRA = "\xA4\xA2";        // a two-byte character
const char *const KANJI = "\xB4\xC1";       // another one
const char *const SUPP = "\x8F\xB0\xA1";    // a three-byte character

std::string times(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

bool gap(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || (c >= 1 && c <= 6); }

struct lcase {
    const char *name;
    std::string text;
    std::vector<size_t> sizes;   // byte sizes of the first sentence's first words, when given
    bool attach = true;          // every piece not after a blank is attached
};

std::vector<lcase> cases()
{
    std::string h = HIRA, k = KANJI;
    return {
        {"18 characters, one word", times(h, 18) + " end.\n", {36}},
        {"19 characters fill 38 bytes", times(h, 19) + " end.\n", {38}},
        {"20 characters", times(h, 20) + " end.\n", {38, 2}},
        {"39 characters", times(h + k, 19) + h + "\n", {38, 38, 2}},
        {"40 characters", times(k, 40) + "\n", {38, 38, 4}},
        {"41 characters", times(h, 41) + "\n", {38, 38, 6}},
        {"100 characters", times(k + h, 50) + "\n", {}},
        {"one letter before 20 characters", "x" + times(h, 20) + "\n", {37, 4}},
        {"two letters before 20 characters", "xy" + times(h, 20) + "\n", {38, 4}},
        {"three letters before 40 characters", "xyz" + times(k, 40) + "\n", {37, 38, 8}},
        {"36 letters before 3 characters", std::string(36, 'a') + times(h, 3) + "\n", {38, 4}},
        {"37 letters before 3 characters", std::string(37, 'a') + times(h, 3) + "\n", {39, 4}},
        {"38 letters before 3 characters", std::string(38, 'a') + times(h, 3) + "\n", {38, 6}},
        {"letters inside a run", times(h, 10) + "abc" + times(k, 30) + "\n", {}},
        {"a comma inside a run", times(h, 10) + "," + times(k, 30) + "\n", {}},
        {"a run in brackets", "(" + times(h, 40) + ")\n", {}},
        {"three-byte characters", times(SUPP, 20) + "\n", {39, 21}},
        {"a letter before three-byte characters", "x" + times(SUPP, 20) + "\n", {37, 24}},
        {"two letters before three-byte characters", "xy" + times(SUPP, 20) + "\n", {38, 24}},
        {"two- and three-byte characters mixed", times(h + SUPP, 12) + "\n", {}},
        {"a run between English words", "The name " + times(h, 45) + " is long.\n", {}},
        {"two lines of runs", times(h, 45) + "\n" + times(k, 45) + ".\n", {}},
        {"a run that meets the word limit after a full stop inside the sentence",
         "No . 5 " + times("zork ", 93) + times(h, 60) + " end.\n", {}},
        {"the same with two full stops inside", "No . 5 and No . 6 " + times("zork ", 89) + times(k, 60) + " end.\n",
         {}},
        {"a long word that meets the word limit", "No . 5 " + times("zork ", 93) + std::string(60, 'x') + " end.\n",
         {}},
        {"a run that meets the word limit", times("zork ", 96) + times(h, 60) + " end.\n", {}},
        {"a run in a no-translation span", "\x05" + times(h, 40) + "\x06 end.\n", {}, false},
        {"an odd run in a span", "\x05" "q" + times(k, 41) + "\x06\n", {}, false},
    };
}

void check(const lcase &c, const std::vector<mct::sentence> &ss)
{
    // the kept bytes of the input and where each stands in it
    std::string want;
    std::vector<size_t> at;
    for (size_t i = 0; i < c.text.size(); ++i)
        if (!gap(static_cast<unsigned char>(c.text[i]))) {
            want.push_back(c.text[i]);
            at.push_back(i);
        }
    std::string got;
    for (const mct::sentence &s : ss)
        for (size_t w = 0; w < s.words.size(); ++w) {
            const std::string &t = s.words[w].text;
            if (t.size() == 1 && gap(static_cast<unsigned char>(t[0])))
                continue;
            EXPECT_LE(t.size(), 39u) << t;
            EXPECT_EQ(mchbound(t.c_str(), t.size()), t.size()) << "a word ends inside a character: " << t;
            size_t k = got.size();
            got += t;
            if (c.attach && k > 0 && k < at.size() && !gap(static_cast<unsigned char>(c.text[at[k] - 1]))) {
                EXPECT_TRUE(s.words[w].flags & SNTW_ATTACHED) << "word " << w << " " << t;
            }
        }
    EXPECT_EQ(got, want);
    if (!c.sizes.empty()) {
        ASSERT_FALSE(ss.empty());
        ASSERT_GE(ss[0].words.size(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(ss[0].words[i].text.size(), c.sizes[i]) << "word " << i;
    }
}

class LongRun : public mct::reader {};

TEST_F(LongRun, CutsFallBetweenCharactersAndKeepEveryByte)
{
    for (const lcase &c : cases()) {
        SCOPED_TRACE(c.name);
        check(c, mct::read_text(c.text));
    }
}

class LongRunTagged : public mct::reader {
protected:
    void SetUp() override
    {
        mct::reader::SetUp();
        dtagreadsw = 1;
    }
    void TearDown() override
    {
        dtagreadsw = 0;
        mct::reader::TearDown();
    }
};

// The tagged reader cuts its tokens by the same rule; its sizes differ
// (37 bytes holding a character already end a token), so only the
// invariants are checked.
TEST_F(LongRunTagged, CutsFallBetweenCharactersAndKeepEveryByte)
{
    for (lcase c : cases()) {
        SCOPED_TRACE(c.name);
        c.sizes.clear();
        c.attach = false;
        check(c, mct::read_text(c.text));
    }
}

} // namespace
