// How the reader cuts words and marks, through the host program with the
// sample data and the English data set (skipped, saying so, where it is not
// built): a word of one letter or digit is cut from its comma, percent
// sign, quotation mark or brackets as a longer word is, while the marks and
// list marks the reader keeps whole stay one word; contractions, common
// words and symbols, and a word with its ellipsis read as real English does.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"

namespace {

struct token {
    std::string surface, base, pos;
};

std::vector<token> tokens_of(const std::string &dic, const std::string &text)
{
    std::string in = ejt::temp_file(text + "\n"), out;
    EXPECT_EQ(ejt::run("LC_ALL=C " + std::string(EJMT_EXE) + " --user-dir none --format tokens -d " + dic + " " +
                           in,
                       &out),
              0);
    unlink(in.c_str());
    std::vector<token> r;
    size_t at = 0;
    while (at < out.size()) {
        size_t e = out.find('\n', at);
        std::string line = out.substr(at, e == std::string::npos ? std::string::npos : e - at);
        at = e == std::string::npos ? out.size() : e + 1;
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
        if (t3 == std::string::npos)
            continue;
        r.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1, t3 - t2 - 1)});
    }
    return r;
}

std::string surfaces(const std::vector<token> &t)
{
    std::string s;
    for (const token &k : t)
        s += (s.empty() ? "" : " ") + k.surface;
    return s;
}

// One data folder's reading of the table below.
void check_one_character_words(const std::string &dic)
{
    struct {
        const char *text, *want;
        std::vector<std::string> reads; // SURFACE/POS the path must hold
    } cases[] = {
        {"I, for one, agreed.", "I , for one , agreed .", {"I/np"}},
        {"We chose 1, 2, and 3.", "We chose 1 , 2 , and 3 .", {"1/dig", "2/dig"}},
        {"He said \"I know\" too.", "He said \" I know \" too .", {"I/np"}},
        {"It rose 5% today.", "It rose 5 % today .", {"5/dig"}},
        {"Take x, y and z or A, B, and C.", "Take x , y and z or A , B , and C .", {}},
        // Inside a line a bracketed list number is a number or letter in brackets.
        {"It has (a) one and (1) two parts.", "It has ( a ) one and ( 1 ) two parts .", {"1/dig"}},
        {"It rose 2.5% in (12) days, 12, too.", "It rose 2.5 % in ( 12 ) days , 12 , too .", {"12/dig"}},
        // After a colon the list mark is taken back when no clause follows it.
        {"It has two parts: (1) roads and b) buses.", "It has two parts : ( 1 ) roads and b ) buses .", {"1/dig"}},
        // What the reader keeps whole: a list mark that opens a line, marks
        // of two bytes, an option.
        {"(1) The first item.", "(1) The first item .", {"(1)/x"}},
        {"Wait -- use -v and ''this'' now.", "Wait -- use -v and '' this '' now .", {}},
    };
    for (const auto &c : cases) {
        std::vector<token> t = tokens_of(dic, c.text);
        EXPECT_EQ(surfaces(t), c.want) << dic << ": " << c.text;
        for (const std::string &r : c.reads) {
            bool found = false;
            for (const token &k : t)
                found = found || k.surface + "/" + k.pos == r;
            EXPECT_TRUE(found) << dic << ": " << c.text << ": no " << r;
        }
    }
}

TEST(Tokens, OneCharacterWordsAreCutFromTheirMarks)
{
    check_one_character_words(std::string(EJ_BINARY_DIR) + "/sample");
}

TEST(Tokens, OneCharacterWordsAreCutFromTheirMarksInTheEnglishData)
{
    std::string en = std::string(EJ_BINARY_DIR) + "/english";
    if (access((en + "/ejcom.dic").c_str(), R_OK) != 0)
        GTEST_SKIP() << en << " not built: `make english` builds it (needs the package wordnet-base)";
    check_one_character_words(en);
}

// Real sentences through one data folder: the written words of the chosen
// path, and items of it as "surface/base" or "surface/base/pos".  A case
// marked english uses words that only the English data set holds.
struct readcase {
    const char *text, *want;
    std::vector<std::string> reads;
    bool english;
};

void check_readings(const std::string &dic, bool english, const std::vector<readcase> &cases)
{
    for (const readcase &c : cases) {
        if (c.english && !english)
            continue;
        std::vector<token> t = tokens_of(dic, c.text);
        std::string path;
        for (const token &k : t)
            path += (path.empty() ? "" : " ") + k.surface + "/" + k.base + "/" + k.pos;
        if (c.want) {
            EXPECT_EQ(surfaces(t), c.want) << dic << ": " << c.text << " -> " << path;
        }
        for (const std::string &r : c.reads) {
            bool withpos = r.find('/') != r.rfind('/');
            bool found = false;
            for (const token &k : t)
                found = found || (withpos ? k.surface + "/" + k.base + "/" + k.pos : k.surface + "/" + k.base) == r;
            EXPECT_TRUE(found) << dic << ": " << c.text << ": no " << r << " in " << path;
        }
    }
}

void check_both(const std::vector<readcase> &cases)
{
    check_readings(std::string(EJ_BINARY_DIR) + "/sample", false, cases);
    std::string en = std::string(EJ_BINARY_DIR) + "/english";
    if (access((en + "/ejcom.dic").c_str(), R_OK) != 0)
        GTEST_SKIP() << en << " not built: `make english` builds it (needs the package wordnet-base)";
    check_readings(en, true, cases);
}

// A wh-word, here, there, that or it before 's, 'd, 'll or 've, and 've
// after a modal, is the word and the verb, as There's, That's and He'll are.
TEST(Tokens, ContractionsAfterWhWordsAndPronounsAreCut)
{
    check_both({
        {"What's that?", "What 's that ?", {"What/what/w", "'s/be"}, false},
        {"Where's the car?", "Where 's the car ?", {"Where/where/w", "'s/be"}, false},
        {"How's it going?", "How 's it going ?", {"How/how/w", "'s/be"}, false},
        {"Who's there?", "Who 's there ?", {"Who/who/w", "'s/be"}, false},
        {"Here's the book.", "Here 's the book .", {"Here/here/adv", "'s/be"}, false},
        {"Who'd have thought it?", "Who 'd have thought it ?", {"Who/who/w", "'d/would/aux"}, false},
        {"What'll we do?", "What 'll we do ?", {"What/what/w", "'ll/will/aux"}, false},
        {"Who've they seen?", "Who 've they seen ?", {"Who/who/w", "'ve/have/vh"}, false},
        {"It'd be nice.", "It 'd be nice .", {"It/it/np", "'d/would/aux"}, false},
        {"I think there'd be time.", "I think there 'd be time .", {"'d/would/aux"}, false},
        {"I think there'll be rain.", "I think there 'll be rain .", {"there/there/np", "'ll/will/aux"}, true},
        {"That'll do.", "That 'll do .", {"'ll/will/aux"}, false},
        {"He must've left.", "He must 've left .", {"must/must/aux", "'ve/have/vh", "left/leave"}, false},
        {"There's a man.", "There 's a man .", {"There/there/np", "'s/be"}, true},
        {"That's good.", "That 's good .", {"That/that/np", "'s/be"}, false},
        {"He'll go.", "He 'll go .", {"He/he/np", "'ll/will/aux"}, false},
        {"I ain't done it.", "I ai n't done it .", {"ai/be", "n't/not/deny"}, false},
        {"Y'all come back.", nullptr, {"Y'all/y'all/np"}, true},
    });
}

// Common words, possessives and symbols of the English data set read as
// such, and amounts keep their numbers.
TEST(Tokens, CommonWordsAndSymbolsRead)
{
    check_both({
        {"What else is there?", nullptr, {"else/else/adv"}, true},
        {"It is someone else's book.", nullptr, {"else's/else's/det", "book/book/n"}, true},
        {"They held each other's hands.", nullptr, {"other's/other's/det"}, true},
        {"The land whereof I spoke.", nullptr, {"whereof/whereof/w"}, true},
        {"The means whereby it works.", nullptr, {"whereby/whereby/w"}, true},
        {"Whereupon he left.", nullptr, {"Whereupon/whereupon/w"}, true},
        {"The box wherein it lay.", nullptr, {"wherein/wherein/w"}, true},
        {"Unto thee I give it.", nullptr, {"Unto/unto/pre", "thee/thee/np"}, true},
        {"Drive thru the night.", nullptr, {"thru/thru/pre"}, true},
        {"Thy will be done.", nullptr, {"Thy/thy/det"}, true},
        {"Ye shall know.", nullptr, {"Ye/ye/np"}, true},
        {"Smith & Wesson made it.", nullptr, {"&/&/cj"}, true},
        {"It rose 20% today.", "It rose 20 % today .", {"20/20/dig", "%/%/nu"}, true},
        {"It cost $5 and $2.25M.", nullptr, {"$/$/nu", "5/5/dig", "2/2250000/dig"}, true},
        // The sample reads the amount without the symbols' entries.
        {"It cost $2.25M.", nullptr, {"2/2250000/dig"}, false},
    });
}

// A run of dots that ends a word is cut off it as one piece, and the word
// gets its reading; dots alone, initials and decimals stay as they are.
TEST(Tokens, AnEllipsisIsCutOffItsWord)
{
    check_both({
        {"Wait... what?", "Wait ... what ?", {"Wait/wait"}, false},
        {"We tried, and so on...", "We tried , and so on ...", {"on/on/pre"}, false},
        {"He paused... then left.", "He paused ... then left .", {"paused/pause", ".../.../sbel"}, true},
        {"Wait.. what?", "Wait .. what ?", {"Wait/wait"}, false},
        {"It is .. and ... here.", "It is .. and ... here .", {}, false},
        {"The U.S. is big at 5 p.m. by 2.5 percent, e.g. now.",
         "The U.S. is big at 5 p.m. by 2.5 percent , e.g. now .",
         {"2.5/2.5/dig"},
         false},
    });
}

} // namespace
