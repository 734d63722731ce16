// The phrase table chosen by default (--phrases auto) for a lexicon of real
// size: more phrase entries than the table's 65,535 references.  The build
// succeeds, the last words ending the most phrases go to the table, the
// rest stay in the pages, and every headword is found either way; a
// headword with more entries than a phrase-table node holds stays in the
// pages instead of failing the build, as does a last word whose phrases
// pass what a node link can span.
#include "dic_fixture.h"

#include <cstdio>

using namespace dictest;

namespace {

bool resident_ref(uint32_t ref) { return (ref & 0x7FFFF) >= DREF_RESMIN; }

TEST(DicPhrases, AutoFillsThePhraseTableAndLeavesTheRestInThePages)
{
    std::string lex;
    std::vector<std::string> heads;
    char b[96];
    for (int k = 0; k < 4200; ++k) {
        int phrases = 1 + (k * 7) % 30;
        std::snprintf(b, sizeof b, "l%04d", k);
        std::string last = b;
        heads.push_back(last);
        lex += last + " | n | t\n";
        for (int f = 0; f < phrases; ++f) {
            std::snprintf(b, sizeof b, "f%02d %s", f, last.c_str());
            heads.push_back(b);
            lex += std::string(b) + " | n | t\n";
        }
    }
    // A headword of 64 entries whose last word ends a phrase.
    lex += "many ways | n | t\n";
    for (int i = 0; i < 64; ++i)
        lex += "ways | n | t" + std::to_string(i) + "\n";
    ASSERT_GT(heads.size(), 65535u);

    std::string src = tmpdir() + "/phrases.lex", out = tmpdir() + "/phrases.dic", msg;
    write_text(src, lex);
    ASSERT_EQ(ejdata("dic --schema " + schema_path() + " -o " + out + " " + src, &msg), 0) << msg;
    long resident = -1, paged = -1;
    size_t at = msg.find(" in the phrase table, ");
    ASSERT_NE(at, std::string::npos) << msg;
    at = msg.rfind('(', at);
    ASSERT_EQ(std::sscanf(msg.c_str() + at, "(%ld in the phrase table, %ld in the pages)", &resident, &paged), 2)
        << msg;
    EXPECT_LE(resident, 65535);
    EXPECT_GT(resident, 60000);
    EXPECT_GT(paged, 0);

    open_at(0, out);
    static drec recs[DREC_MAX];
    int inres = 0, inpages = 0;
    for (size_t i = 0; i < heads.size(); i += 5) {
        answer a = lookup(0, heads[i], -1, 0, recs);
        ASSERT_EQ(a.rc, 1) << heads[i];
        ASSERT_EQ(a.heads[0], heads[i] + "/n");
        (resident_ref(recs[0].ref) ? inres : inpages)++;
    }
    EXPECT_GT(inres, 0);
    EXPECT_GT(inpages, 0);
    // A last word ending 30 phrases is in the table, one ending a single
    // phrase (taken last) is not.
    lookup(0, "f00 l0021", -1, 0, recs);   // 1 + 147 % 30 = 28 phrases
    EXPECT_TRUE(resident_ref(recs[0].ref));
    lookup(0, "f00 l3570", -1, 0, recs);   // 1 + 24990 % 30 = 1 phrase
    EXPECT_FALSE(resident_ref(recs[0].ref));
    answer w = lookup(0, "ways", -1, 0, recs);
    EXPECT_EQ(w.rc, DREC_MAX);
    EXPECT_FALSE(resident_ref(recs[0].ref));
    EXPECT_EQ(lookup(0, "many ways", -1, 0, recs).rc, 1);
    dicfile_close_all();
}

// The phrases ending in "x" that go on from "b x" take more than the
// 65,535 bytes a sibling link spans (from "b" over its subtree to "c"):
// the phrase table cannot hold the word, so auto keeps it in the pages
// and the build succeeds, while "all" is refused.
TEST(DicPhrases, AutoKeepsAWordWhoseLinksPassTheirSpanInThePages)
{
    std::string lex = "x | n | x\nc x | n | cx\ny | n | y\nold y | n | oy\n", pad(200, 't');
    for (int k = 0; k < 400; ++k)
        lex += "k" + std::to_string(k) + " b x | n | " + pad + std::to_string(k) + "\n";
    std::string src = tmpdir() + "/links.lex", out = tmpdir() + "/links.dic", msg;
    write_text(src, lex);
    ASSERT_NE(ejdata("dic --phrases all --schema " + schema_path() + " -o " + out + " " + src, &msg), 0);
    EXPECT_NE(msg.find("link beyond 65,535 bytes"), std::string::npos) << msg;
    ASSERT_EQ(ejdata("dic --schema " + schema_path() + " -o " + out + " " + src, &msg), 0) << msg;
    EXPECT_NE(msg.find("(2 in the phrase table, 402 in the pages)"), std::string::npos) << msg;

    open_at(0, out);
    static drec recs[DREC_MAX];
    for (const char *h : {"x", "c x", "k0 b x", "k399 b x", "k217 b x"}) {
        answer a = lookup(0, h, -1, 0, recs);
        ASSERT_EQ(a.rc, 1) << h;
        EXPECT_EQ(a.heads[0], std::string(h) + "/n");
        EXPECT_FALSE(resident_ref(recs[0].ref)) << h;
    }
    EXPECT_EQ(lookup(0, "b x", -1).rc, 0);  // stops at "c x"
    answer o = lookup(0, "old y", -1, 0, recs);
    ASSERT_EQ(o.rc, 1);
    EXPECT_TRUE(resident_ref(recs[0].ref));
    dicfile_close_all();
}

} // namespace
