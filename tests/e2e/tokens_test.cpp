// How the reader cuts words and marks, through the host program with the
// sample data and the English data set (skipped, saying so, where it is not
// built): a word of one letter or digit is cut from its comma, percent
// sign, quotation mark or brackets as a longer word is, while the marks and
// list marks the reader keeps whole stay one word.  Where sentences end, as
// docs/output.md and ejmt(1) say: at end punctuation, `;` and `:` among it,
// and at the line ends the line-structure checks decide.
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

// The words of each sentence the text is cut into, as written, joined by a
// blank, the sentences by " | ".
std::string sentences_of(const std::string &dic, const std::string &text)
{
    std::string in = ejt::temp_file(text), out;
    EXPECT_EQ(ejt::run("LC_ALL=C " + std::string(EJMT_EXE) + " --user-dir none --format tokens -d " + dic + " " +
                           in,
                       &out),
              0);
    unlink(in.c_str());
    std::string r, sentence;
    size_t at = 0;
    while (at < out.size()) {
        size_t e = out.find('\n', at);
        std::string line = out.substr(at, e == std::string::npos ? std::string::npos : e - at);
        at = e == std::string::npos ? out.size() : e + 1;
        if (line.empty()) {
            r += (r.empty() ? "" : " | ") + sentence;
            sentence.clear();
        } else {
            sentence += (sentence.empty() ? "" : " ") + line.substr(0, line.find('\t'));
        }
    }
    return r;
}

// One data folder's reading of the examples of docs/output.md.
void check_sentence_ends(const std::string &dic)
{
    struct {
        const char *text, *want;
    } cases[] = {
        {"He came; she left: they stayed.\n", "He came ; | she left : | they stayed ."},
        {"Note: the file is read once.\n", "Note : | the file is read once ."},
        {"Dr. Smith met Mr. Jones at 5 p.m. on Monday.\n", "Dr. Smith met Mr. Jones at 5 p.m. on Monday ."},
        {"It was written by J. R. Smith in 1990.\n", "It was written by J. R. Smith in 1990 ."},
        {"It ends (see below; or not) here.\n", "It ends ( see below ; or not ) here ."},
        {"He said \"go; now\" and left.\n", "He said \" go ; | now \" and left ."},
        {"First part without a stop\n\nSecond part.\n", "First part without a stop | Second part ."},
        // The line-structure checks.
        {"Installation Notes\nRun the installer.\n", "Installation Notes | Run the installer ."},
        {"It was sent to Paul\nwho read it.\n", "It was sent to Paul | who read it ."},
        {"It was sent to Paul,\nwho read it.\n", "It was sent to Paul , who read it ."},
        {"First part.\n* * *\nSecond part.\n", "First part . | * * * | Second part ."},
        {"Dear Sir,\nThank you for your letter.\n", "Dear Sir , | Thank you for your letter ."},
        {"The program reads the files that the user names and then\n1. It opens each file in turn.\n",
         "The program reads the files that the user names and then | 1. It opens each file in turn ."},
        {"The program reads the files that the user names, John\nIt opens each file in turn.\n",
         "The program reads the files that the user names , John | It opens each file in turn ."},
        // A name's initial at the start of a line is taken for a list mark;
        // on one line it is not.
        {"The case was heard on Monday by the court of Judge John\nM. Karns, who ruled against the company.\n",
         "The case was heard on Monday by the court of Judge John | M. Karns , who ruled against the company ."},
        {"The case was heard on Monday by the court of Judge John M. Karns, who ruled against the company.\n",
         "The case was heard on Monday by the court of Judge John M. Karns , who ruled against the company ."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sentences_of(dic, c.text), c.want) << dic << ": " << c.text;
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

TEST(Tokens, SentencesEndAsDocumented)
{
    check_sentence_ends(std::string(EJ_BINARY_DIR) + "/sample");
}

TEST(Tokens, SentencesEndAsDocumentedInTheEnglishData)
{
    std::string en = std::string(EJ_BINARY_DIR) + "/english";
    if (access((en + "/ejcom.dic").c_str(), R_OK) != 0)
        GTEST_SKIP() << en << " not built: `make english` builds it (needs the package wordnet-base)";
    check_sentence_ends(en);
}

} // namespace
