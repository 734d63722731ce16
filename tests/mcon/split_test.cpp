// Token splitting: raw words into pieces, their flags and whole marks.
#include <gtest/gtest.h>

#include <string>

#include "mcon/mcon_int.h"
#include "mcon_fixture.h"

namespace {

class Split : public mct::reader {
protected:
    void SetUp() override
    {
        mct::reader::SetUp();
        fakemorph::word("'90s", "n");
        mcon_count = 0;
        mcr.pend = 0;
        mcr.brdepth = 0;
        mcr.qdepth = 0;
        mcr.extra = 0;
        mcon_memo_clear();
    }
    // "piece[flags]|piece[flags]...", or "-1".
    static std::string split(const char *raw)
    {
        mctok recs[MCON_PIECES];
        int counter;
        recs[0].pos = 0;
        int n = mconsplit(raw, recs, &counter);
        if (n < 0)
            return "-1";
        std::string s;
        char buf[16];
        for (int i = 0; recs[i].text[0]; i = recs[i].next) {
            std::snprintf(buf, sizeof buf, "[%04x]", recs[i].flags);
            s += (s.empty() ? "" : "|") + std::string(recs[i].text) + buf;
        }
        return s;
    }
};

TEST_F(Split, RawWordsIntoPieces)
{
    struct {
        const char *raw, *want;
    } cases[] = {
        {"1,000", "1,000[0000]"},
        {"1,00", "1[0000]|,[0200]|00[0200]"},
        {"'90s.", "'90s[0000]|.[0200]"},
        {"unknown-thing", "unknown[8000]|thing[0200]"},
        {"(3)", "(3)[1800]"},
        {"(3)Zork", "(3)[1800]|Zork[2200]"},
        {"run(<-vt)", "run[0000]|([0208]|<-vt[0208]|)[0200]"},
        {"word#(<-n)", "word[0000]|([0204]|<-n)[0200]"},
        {"wait..what", "wait[0000]|..[0200]|what[0200]"},
        // A run of dots that ends a word is cut off it as one piece; the
        // dots alone, initials and decimals stay whole.
        {"wait...", "wait[0000]|...[0200]"},
        {"wait..", "wait[0000]|..[0200]"},
        {"on...?", "on[0000]|...[0200]|?[0200]"},
        {"it...\"", "it[0000]|...[0200]|\"[0200]"},
        {"...", "...[0000]"},
        {"..", "..[0000]"},
        {"U.S.", "U.S.[0000]"},
        {"p.m.", "p.m.[0000]"},
        {"3.25", "3.25[0000]"},
        {"stop!!", "stop!![0000]"},
        {"end.", "end[0000]|.[0200]"},
        {"(hello)", "([0000]|hello[0200]|)[0200]"},
        {"\"Stop.\"", "\"[0000]|Stop[0200]|.[0200]|\"[0200]"},
        {"20kg", "20[0000]|kg[0200]"},
        {"user@host", "user[0000]|@[0200]|host[0200]"},
        {"don't", "don't[0000]"},
        {"*note", "*[0000]|note[0200]"},
        {"a/b", "a[0000]|/[0200]|b[0200]"},
        {"--word", "--[3000]|word[0200]"},
        {"e.g.", "e.g.[0000]"},
        {"Mr.", "Mr.[0000]"},
        {"books,", "books[0000]|,[0200]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(split(c.raw), c.want) << c.raw;
}

// Whether a piece reads whole is asked only when a step would cut it: a
// piece made by a cut that later steps would cut again is asked then, and
// stays whole when it reads; a piece that does not read is cut on.
TEST_F(Split, PiecesAreAskedWhereAStepWouldCutThem)
{
    struct {
        const char *raw, *want;
    } cases[] = {
        {"(e.g.),", "([0000]|e.g.[0200]|)[0200]|,[0200]"},
        {"(U.S.-made)", "([0000]|U.S.[8200]|made[0200]|)[0200]"},
        {"(hello),", "([0000]|hello[0200]|)[0200]|,[0200]"},
        {"\"etc.\"", "\"[0000]|etc.[0200]|\"[0200]"},
        {"word.(i.e.", "word[0000]|.[0200]|([0200]|i.e.[0200]"},
        {"books-e.g.", "books[8000]|e.g[0200]|.[0200]"},
        {"('90s),", "([0000]|'90s[0200]|)[0200]|,[0200]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(split(c.raw), c.want) << c.raw;
}

TEST_F(Split, TwentyEightCommasUseUpTheRecords)
{
    std::string w = "a";
    for (int i = 0; i < 28; ++i)
        w += ",a";
    w.resize(39);
    EXPECT_EQ(split(w.c_str()), "-1");
    EXPECT_NE(split("a,a,a,a"), "-1");
}

TEST_F(Split, SizeGuardLeavesAFullSentenceAlone)
{
    mcon_count = 96;
    EXPECT_EQ(split("end."), "end.[0000]");
    mcon_count = 0;
}

TEST_F(Split, TooLongQuoteRunIsTracedNever)
{
    // a piece never holds 51 bytes after a quote run, so the trace stays quiet
    dtracesw = 1;
    testing::internal::CaptureStdout();
    split("\"\"\"quoted\"\"\"");
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("TOO LONG"), std::string::npos);
    dtracesw = 0;
}

} // namespace
