// The sentence reader over whole texts: where sentences end, what is
// carried over, the flags that matter, the capitalisation settings, the
// memo, mconcode and msentattr, mconstr.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "env/custom.h"
#include "mcon/mcon_int.h"
#include "mcon/mcon_morph.h"
#include "mcon_fixture.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"

namespace {

using mct::sentence;
using svec = std::vector<std::string>;

std::string repeat(const std::string &w, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + w;
    return s;
}

struct tcase {
    const char *name;
    std::string text;
    svec want;
    std::function<void(const std::vector<sentence> &)> check;
};

class Reader : public mct::reader {};

TEST_F(Reader, TextsIntoSentences)
{
    std::string longline = repeat("alpha", 45);   // 269 bytes on one line
    const tcase cases[] = {
        {"a CR LF line end is one line end", "The engine reads English text\r\none sentence at a time.\r\n",
         {"The engine reads English text one sentence at a time ."}, nullptr},
        {"a lone CR is a line end", "The engine reads English text\rone sentence at a time.\r",
         {"The engine reads English text one sentence at a time ."}, nullptr},
        {"an empty line ends the paragraph", "Results of the first test run\n\nThe second run followed.\n",
         {"Results of the first test run", "The second run followed ."}, nullptr},
        {"an empty CR LF line is an empty line",
         "alpha beta gamma delta epsilon zeta\r\n\r\neta theta iota kappa lambda mu nu\r\n",
         {"alpha beta gamma delta epsilon zeta", "eta theta iota kappa lambda mu nu"}, nullptr},
        {"an empty line of lone CRs ends the sentence before the next line",
         "alpha beta gamma delta epsilon zeta\r\reta theta iota kappa lambda mu nu\r",
         {"alpha beta gamma delta epsilon zeta", "eta theta iota kappa lambda mu nu"},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 2u);
             EXPECT_EQ(ss[0].state, 17);
             EXPECT_TRUE(ss[1].words[0].flags & SNTW_LOWFIRST);
         }},
        {"a line of symbols", "The first part ends here and goes on\n----------\nThe second part begins here.\n",
         {"The first part ends here and goes on", "----------", "The second part begins here ."}, nullptr},
        {"a line of stars", "Some text comes before it\n*****\nSome text comes after it.\n",
         {"Some text comes before it", "*****", "Some text comes after it ."}, nullptr},
        {"a letter closing", "Thank you for your help.\nYours truly,\nJohn Smith\n",
         {"Thank you for your help .", "Yours truly ,", "John Smith"}, nullptr},
        {"a letter opening", "We read the book.\nDear Sir,\nthe text follows here in a long line of words.\n",
         {"We read the book .", "Dear Sir ,", "the text follows here in a long line of words ."}, nullptr},
        {"a heading between sentences",
         "The program reads text from a file or from standard input\nInstallation Notes\nThe installer copies the files.\n",
         {"The program reads text from a file or from standard input", "Installation Notes",
          "The installer copies the files ."},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 3u);
             for (const mct::word &w : ss[1].words)
                 EXPECT_EQ(w.flags & 0x4100, 0x4100) << w.text;
             EXPECT_EQ(ss[0].state, 4);
         }},
        {"three capitalised words are a heading",
         "The first sentence ends here.\nThree Capital Words\nThe next sentence follows.\n",
         {"The first sentence ends here .", "Three Capital Words", "The next sentence follows ."}, nullptr},
        {"a short line ending in a comma goes on", "Hello there,\nmy good friend, how are you today.\n",
         {"Hello there , my good friend , how are you today ."}, nullptr},
        {"a full stop after Fig before a digit goes on", "See Fig . 3 for the details.\n",
         {"See Fig . 3 for the details ."}, nullptr},
        {"an abbreviation with a reading goes on", "We sell fruit, e.g. apples and pears.\n",
         {"We sell fruit , e.g. apples and pears ."}, nullptr},
        {"a title before a name goes on", "Mr. Smith said it.\n", {"Mr. Smith said it ."}, nullptr},
        {"a full stop before a capital ends", "He read it. Then he left.\n", {"He read it .", "Then he left ."},
         nullptr},
        {"a quotation ending a sentence", "The manual says \"Read the notes first.\" Then it ends.\n",
         {"The manual says \" Read the notes first . \"", "Then it ends ."}, nullptr},
        {"a final initial is split", "I saw Plan B.\n", {"I saw Plan B ."},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 1u);
             EXPECT_EQ(ss[0].words.back().flags & SNTW_ATTACHED, SNTW_ATTACHED);
         }},
        {"a numbered list", "Steps to follow for the new program\n1. Copy the files.\n2. Start the program.\n",
         {"Steps to follow for the new program", "1. Copy the files .", "2. Start the program ."},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 3u);
             EXPECT_TRUE(ss[1].words[0].flags & SNTW_LISTMARK);
         }},
        // A list or numbered item that ends the sentence before it goes
        // over to the next one as a whole line: the line after it is
        // checked as a line of its own.
        {"a list item after a list item that went over", "(a) It reads it\n- It reads\n* It ends\n",
         {"(a) It reads it", "- It reads", "* It ends"},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 3u);
             EXPECT_EQ(ss[0].state, 5);
         }},
        {"the same list mark after a list item that went over", "(a) It reads it\n- It reads\n- It ends\n",
         {"(a) It reads it", "- It reads", "- It ends"}, nullptr},
        {"a numbered item after a numbered item that went over",
         "See the\n1. apples are red\n2. pears are green\n",
         {"See the", "1. apples are red", "2. pears are green"},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 3u);
             EXPECT_EQ(ss[0].state, 14);
         }},
        {"a list item goes on over a line that starts no item", "(a) It reads it\n- It reads the\nbook and ends\n",
         {"(a) It reads it", "- It reads the book and ends"}, nullptr},
        {"the 97-word limit", repeat("zork", 100) + "\n", {repeat("zork", 97), repeat("zork", 3)}, nullptr},
        {"a long line counts past 255 characters", longline + "\nand the end of it.\n",
         {longline + " and the end of it ."}, nullptr},
        {"blanks and line ends only", "   \n \t \n", {}, nullptr},
        {"a closing mark at an empty table is dropped", "\x06Hello world.\n", {"Hello world ."}, nullptr},
        {"a span over two lines gives each line", "\x05" "alpha beta\ngamma delta\x06 and more words.\n",
         {"\x05 alpha beta \x06", "\x05 gamma delta \x06 and more words ."},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 2u);
             for (const mct::word &w : ss[0].words)
                 EXPECT_TRUE(w.flags & SNTW_WHOLE) << w.text;
             for (int i = 0; i < 3; ++i)
                 EXPECT_TRUE(ss[1].words[i].flags & SNTW_WHOLE) << ss[1].words[i].text;
             EXPECT_FALSE(ss[1].words[3].flags & SNTW_WHOLE);
             EXPECT_EQ(ss[0].state, 10);
         }},
        {"a word of 45 letters", std::string(45, 'x') + " end.\n",
         {std::string(39, 'x') + " xxxxxx end ."},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 1u);
             EXPECT_TRUE(ss[0].words[1].flags & SNTW_ATTACHED);
         }},
        {"a marks-only sentence is refused", "\x03\x04\n", {""},
         [](const std::vector<sentence> &ss) {
             ASSERT_EQ(ss.size(), 1u);
             EXPECT_EQ(ss[0].result, -1);
         }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        auto ss = mct::read_text(c.text);
        EXPECT_EQ(mct::joined(ss), c.want);
        if (c.check)
            c.check(ss);
    }
}

// An abbreviation with its full stop ends the sentence when the next word
// starts a new one (state 9: the full stop is the abbreviation's), and
// leaves it going on when the sentence goes on after it.
TEST_F(Reader, AbbreviationsAtTheEndOfASentenceAndInsideOne)
{
    struct acase {
        const char *name;
        std::string text;
        svec want;
        int state;   // of the first sentence
    } const cases[] = {
        {"U.S. before a pronoun", "He moved to the U.S. He likes it there.\n",
         {"He moved to the U.S.", "He likes it there ."}, 9},
        {"etc. before a capital", "They sell fruit, vegetables, etc. The shop opens early.\n",
         {"They sell fruit , vegetables , etc.", "The shop opens early ."}, 9},
        {"p.m. before a capital", "We leave at 5 p.m. Then the shop closes.\n",
         {"We leave at 5 p.m.", "Then the shop closes ."}, 9},
        {"Co. before a pronoun", "The firm is Smith Co. It makes tools.\n",
         {"The firm is Smith Co.", "It makes tools ."}, 9},
        {"etc. before a quotation", "He said it, etc. \"Go home,\" she said.\n",
         {"He said it , etc.", "\" Go home , \" she said ."}, 13},
        {"U.S. inside", "He works for the U.S. government now.\n", {"He works for the U.S. government now ."}, 1},
        {"Co. before another abbreviation", "It was made by Smith Co. Ltd. in town.\n",
         {"It was made by Smith Co. Ltd. in town ."}, 1},
        {"Fig before a capital", "See Fig . The picture shows it.\n", {"See Fig . The picture shows it ."}, 1},
        {"U.K. before a noun", "It is in the U.K. Prices are high.\n", {"It is in the U.K. Prices are high ."}, 1},
        {"titles and initials", "Dr. Jones came. He saw J. R. Smith there.\n",
         {"Dr. Jones came .", "He saw J. R. Smith there ."}, 1},
    };
    for (const acase &c : cases) {
        SCOPED_TRACE(c.name);
        auto ss = mct::read_text(c.text);
        EXPECT_EQ(mct::joined(ss), c.want);
        ASSERT_FALSE(ss.empty());
        EXPECT_EQ(ss[0].state, c.state);
    }
}

TEST_F(Reader, AThirtySevenByteRawWordWithATwoByteCharacterIsFull)
{
    std::string w = std::string(35, 'a') + "\xA4\xA2" + "bb end.\n";
    auto ss = mct::read_text(w);
    ASSERT_EQ(ss.size(), 1u);
    EXPECT_EQ(ss[0].words[0].text.size(), 37u);
}

TEST_F(Reader, CapitalisationSettingsReachTheMorphology)
{
    // the capitalised word is not the first: only the mode changes its flags
    struct {
        int captext;
        uint16_t seen;   // bits of 0x2080 the morphology saw on "Book"
    } cases[] = {{1, SNTW_LOWFIRST}, {0, 0}, {2, SNTW_CAPFOLD}, {3, SNTW_CAPFOLD}};
    for (const auto &c : cases) {
        fakemorph::clear_log();
        mcon_captext = c.captext;
        dapi_settext("We saw Book now.");
        ASSERT_EQ(mconsent(1, 0), 0);
        bool found = false;
        for (const fakemorph::call &k : fakemorph::log())
            if (k.text == "Book" && k.index == 2) {
                EXPECT_EQ(k.flags & (SNTW_LOWFIRST | SNTW_CAPFOLD), c.seen) << c.captext;
                found = true;
                break;
            }
        EXPECT_TRUE(found);
        // the table keeps the word's own flags
        EXPECT_EQ(sntwtbl[2].flags & SNTW_LOWFIRST, 0) << c.captext;
    }
    mconread(1, 0);   // reads the modes again: unregistered gives 1 and 2
    EXPECT_EQ(mcon_captext, 1);
    EXPECT_EQ(mcon_captitle, 2);
}

TEST_F(Reader, TitleWordsFollowTheTitleMode)
{
    struct {
        int captitle;
        uint16_t given, seen;
    } cases[] = {
        {2, 0, SNTW_CAPFOLD},
        {1, SNTW_CAPFOLD, SNTW_LOWFIRST},
        {0, SNTW_LOWFIRST | SNTW_CAPFOLD, 0},
    };
    for (const auto &c : cases) {
        mcon_captitle = c.captitle;
        mcon_captext = 1;
        mcon_count = 0;
        mcr.sentmode = 1;
        mcon_memo_clear();
        fakemorph::clear_log();
        mcon_addword("Notes", static_cast<uint16_t>(SNTW_TITLE | c.given));
        ASSERT_FALSE(fakemorph::log().empty());
        EXPECT_EQ(fakemorph::log().back().flags & (SNTW_LOWFIRST | SNTW_CAPFOLD), c.seen) << c.captitle;
    }
    mcon_captitle = 2;
    mcon_count = 0;
}

TEST_F(Reader, AllCapitalSentenceIsAnalysedAgainFolded)
{
    auto ss = mct::read_text("THE ENGINE READS TEXT.\n");
    ASSERT_EQ(ss.size(), 1u);
    for (const mct::word &w : ss[0].words)
        EXPECT_TRUE(w.flags & SNTW_CAPFOLD) << w.text;
}

TEST_F(Reader, MemoAnswersARepeatedLookUp)
{
    mcon_count = 0;
    mcr.sentmode = 1;
    mcon_memo_clear();
    std::strcpy(sntwtbl[0].text, "book");
    sntwtbl[0].flags = 0;
    int before = fakemorph::calls();
    ASSERT_EQ(mcon_lookup(0, 1), 0);
    uint8_t nodes = swnum;
    ASSERT_EQ(mcon_lookup(0, 1), 0);
    EXPECT_EQ(fakemorph::calls(), before + 1);
    EXPECT_EQ(swnum, nodes);
    sntwtbl[0].flags = SNTW_LOWFIRST;   // other flags: a new call
    ASSERT_EQ(mcon_lookup(0, 1), 0);
    EXPECT_EQ(fakemorph::calls(), before + 2);
    ASSERT_EQ(mcon_lookup(0, 0), 0);    // other continue flag
    EXPECT_EQ(fakemorph::calls(), before + 3);
    mcon_memo_clear();
    ASSERT_EQ(mcon_lookup(0, 0), 0);
    EXPECT_EQ(fakemorph::calls(), before + 4);
}

TEST_F(Reader, RefusedWordStartsTheNextSentence)
{
    fakemorph::refuse("zork");
    auto ss = mct::read_text("the book zork page.\n");
    // refused as word 2, then again as word 0: taken whole
    EXPECT_EQ(mct::joined(ss), (svec{"the book", "zork page ."}));
    ASSERT_EQ(ss.size(), 2u);
    EXPECT_TRUE(ss[1].words[0].flags & SNTW_WHOLE);
}

// A list mark taken back (no clause follows it) is cut into its brackets
// and its number; when the morphology refuses a piece, that piece and the
// words after it start the next sentence, none is lost.
TEST_F(Reader, ATakenBackListMarkIsCutAndARefusedPieceGoesOver)
{
    auto ss = mct::read_text("The parts: (1) new roads.\n");
    EXPECT_EQ(mct::joined(ss), (svec{"The parts :", "( 1 ) new roads ."}));
    fakemorph::refuse("1");
    ss = mct::read_text("The parts: (1) new roads.\n");
    EXPECT_EQ(mct::joined(ss), (svec{"The parts :", "(", "1 ) new roads ."}));
}

TEST_F(Reader, SuwPropertyAndEndMarks)
{
    dapi_settext("We read the book.\n");
    dapi_setfirst(1);
    ASSERT_EQ(dapi_readsent(), 0);
    char out[PC_TEXTMAX];
    // node 1 is "We": its own text as suw
    ASSERT_EQ(pcstring(&swlist[1].pclist, "suw", out), 0);
    EXPECT_STREQ(out, "We");
    // the readings of the last word carry mcend
    int last = swnum - 2;
    ASSERT_EQ(pcstring(&swlist[last].pclist, "mcend", out), 0);
    EXPECT_STREQ(out, "y");
}

// Words of two- and three-byte EUC-JP characters carry their text as suw
// like any other word (the text source makes half-width katakana full-width).
TEST_F(Reader, SuwOfMultiByteWords)
{
    const char *const words[] = {"\xA4\xA2\xA4\xA4", "\x8F\xB0\xA1", "x\x8F\xB0\xA1\xA4\xA2"};
    for (const char *w : words) {
        SCOPED_TRACE(w);
        dapi_settext((std::string("We read ") + w + " now.\n").c_str());
        dapi_setfirst(1);
        ASSERT_EQ(dapi_readsent(), 0);
        int seen = 0;
        for (int k = 1; k < swnum; ++k) {
            if (std::strcmp(swlist[k].word, w) != 0)
                continue;
            ++seen;
            char out[PC_TEXTMAX];
            ASSERT_EQ(pcstring(&swlist[k].pclist, "suw", out), 0) << "node " << k;
            EXPECT_STREQ(out, w);
        }
        EXPECT_GT(seen, 0);
    }
}

// The fake's table with one change: a node of part of speech "pwl" reads
// as a phrase over its word and the word before, as a multi-word reading
// of the morphology does.
const mcon_morph *pwl_base = nullptr;
int pwl_node(int k, mcon_node *out)
{
    int r = pwl_base->node(k, out);
    if (r == 0 && out->pos && !std::strcmp(out->pos, "pwl") && out->position > 1) {
        out->position -= 1;
        out->span = 2;
    }
    return r;
}

// One analysis gives nodes that start at different words: each node's suw
// is the text from its own first word, also when a node after a phrase
// starts at the word itself again.
TEST_F(Reader, SuwFollowsEachNodesFirstWord)
{
    fakemorph::word("book", {{"n"}, {"pwl"}, {"vt"}});
    pwl_base = mcon_mtab;
    mcon_morph t = *mcon_mtab;
    t.node = pwl_node;
    mcon_setmorph(&t);
    dapi_settext("We read the book now.\n");
    dapi_setfirst(1);
    int r = dapi_readsent();
    mcon_setmorph(pwl_base);
    ASSERT_EQ(r, 0);
    std::string seen;
    for (int k = 1; k < swnum; ++k) {
        if (std::strcmp(swlist[k].word, "book") != 0)
            continue;
        char out[PC_TEXTMAX];
        ASSERT_EQ(pcstring(&swlist[k].pclist, "suw", out), 0) << "node " << k;
        seen += std::string(seen.empty() ? "" : "|") + swlist[k].pos + "=" + out;
    }
    EXPECT_EQ(seen, "n=book|pwl=the book|vt=book");
}

// A byte string literal with its final NUL (the code's own terminator).
#define BYTES(lit) std::string(lit, sizeof(lit))

std::string code_of()
{
    size_t n = 0;
    while (n + 1 < sizeof mconcode && static_cast<unsigned char>(mconcode[n]) != 0xFF)
        ++n;
    return std::string(mconcode, n + 2);
}

TEST_F(Reader, MconcodeBytes)
{
    fakemorph::word("cannot", std::vector<fakemorph::reading>{{"aux", true}}, 3);
    struct {
        const char *name;
        std::string text;
        std::string code;
    } cases[] = {
        {"attached words", "We read it.\n", BYTES("\x01We\0\x02read\0\x03it\0\x84.\0\xff")},
        {"a cut word", "I cannot.\n", BYTES("\x01I\0\x02" "can\0\x83not\0\x84.\0\xff")},
        {"a hash annotation", "book#(<-n) now.\n",
         BYTES("\x01" "book\0\x82#(\0\x83<-n)\0\x04now\0\x85.\0\xff")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto ss = mct::read_text(c.text);
        ASSERT_EQ(ss.size(), 1u);
        EXPECT_EQ(code_of(), c.code);
    }
}

TEST_F(Reader, ThirtyNineByteHyphenWordKeepsItsHyphenInTheCode)
{
    // a hyphen at the line end joins the next line's first word; the joined
    // text does not fit, so the first word keeps 0x8000 and its 39 bytes
    std::string first(39, 'q');
    auto ss = mct::read_text("the " + first + "-\nnext word and more words.\n");
    ASSERT_EQ(ss.size(), 1u);
    ASSERT_GE(ss[0].words.size(), 3u);
    EXPECT_EQ(ss[0].words[1].text, first);            // the table entry is not overrun
    EXPECT_TRUE(ss[0].words[1].flags & SNTW_HYPHEN);
    EXPECT_EQ(ss[0].words[2].text, "next");
    EXPECT_TRUE(ss[0].words[2].flags & SNTW_ATTACHED);
    std::string code = code_of();
    EXPECT_NE(code.find(first + "-"), std::string::npos);
}

TEST_F(Reader, SentenceAttributes)
{
    struct {
        const char *name;
        std::string text;
        int sentence;
        uint8_t attr;
    } cases[] = {
        {"plain", "We read the book.\n", 0, 0x00},
        {"indented four blanks", "    We read the book.\n", 0, 0x05},
        {"indented 31 blanks", std::string(31, ' ') + "We read the book.\n", 0, 0x1f},
        {"two empty lines before", "We read it.\r\r\rThey read it.\r", 1, 0x41},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto ss = mct::read_text(c.text);
        ASSERT_GT(static_cast<int>(ss.size()), c.sentence);
        EXPECT_EQ(ss[c.sentence].attr, c.attr);
    }
}

TEST_F(Reader, MconstrLeavesTheReaderAsItWas)
{
    dapi_settext("We read the book. They read it.\n");
    dapi_setfirst(1);
    ASSERT_EQ(dapi_readsent(), 0);
    char out[MCONSTR_OUT];
    struct {
        std::string in;
        int rc;
        std::string out;
    } cases[] = {
        {"plain words 42", 0, "plain words 42"},
        {"snake_case", 0, "snake_case"},
        {"end, of it.", 0, "end , of it ."},
        {std::string(131, 'a'), 0, std::string(131, 'a')},
        {std::string(132, 'a'), -1, ""},
        {repeat("a,", 60), -1, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mconstr(c.in.c_str(), out), c.rc) << c.in;
        EXPECT_EQ(std::string(out), c.out) << c.in;
    }
    ASSERT_EQ(dapi_readsent(), 0);
    std::string s;
    for (int i = 0; sntwtbl[i].text[0]; ++i)
        s += std::string(i ? " " : "") + sntwtbl[i].text;
    EXPECT_EQ(s, "They read it .");
}

} // namespace
