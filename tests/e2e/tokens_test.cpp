// How the reader cuts words and marks, through the host program with the
// sample data and the English data set (skipped, saying so, where it is not
// built): a word of one letter or digit is cut from its comma, percent
// sign, quotation mark or brackets as a longer word is, while the marks and
// list marks the reader keeps whole stay one word; contractions, common
// words and symbols, and a word with its ellipsis read as real English does;
// how the words of real sentences are read: closed-class words take no
// inflection, only gradable words compare, the regular pasts and plurals
// that WordNet's lists leave to rules are found, everyday constructions
// (a participle past an adverb, "yet", "no longer") read right; and where
// sentences end, as docs/output.md and ejmt(1) say: at end punctuation, `;`
// and `:` among it, and at the line ends the line-structure checks decide.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"
#include "support/scratch.h"

namespace {

struct token {
    std::string surface, base, pos;
};

std::vector<token> tokens_of(const std::string &dic, const std::string &text)
{
    std::vector<token> r;
    for (const std::vector<std::string> &f : ejt::analyse_rows(dic, text + "\n", "tokens"))
        if (f.size() > 3)
            r.push_back({f[0], f[1], f[2]});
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
    std::string r, sentence;
    for (const std::vector<std::string> &f : ejt::analyse_rows(dic, text, "tokens")) {
        if (f.size() == 1 && f[0].empty()) {
            r += (r.empty() ? "" : " | ") + sentence;
            sentence.clear();
        } else {
            sentence += (sentence.empty() ? "" : " ") + f[0];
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
        {"Wait... what?\n", "Wait ... | what ?"},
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

// The English data set's folder, or empty (the test then skips) where it
// is not built.
std::string english_dic()
{
    std::string en = std::string(EJ_BINARY_DIR) + "/english";
    return access((en + "/ejcom.dic").c_str(), R_OK) == 0 ? en : std::string();
}

// The chosen path's reading of SURFACE in a text, "base/pos/infl", or
// "(none)".
std::string reading_of(const std::string &dic, const std::string &text, const std::string &surface)
{
    for (const std::vector<std::string> &f : ejt::analyse_rows(dic, text + "\n", "tokens"))
        if (f.size() > 4 && f[0] == surface)
            return f[1] + "/" + f[2] + "/" + f[4];
    return "(none)";
}

// Whether a reading "base/pos/infl" has the base and a part of speech and
// inflection tag that begin as given (an empty WANT_POS: any).
bool reads(const std::string &r, const std::string &base, const std::string &want_pos, const std::string &infl)
{
    size_t a = r.find('/'), b = r.rfind('/');
    if (a == std::string::npos || a == b)
        return false;
    return r.substr(0, a) == base && r.compare(a + 1, want_pos.size(), want_pos) == 0 &&
           r.substr(b + 1) == infl;
}

// One word of a real sentence and its reading on the chosen path (base,
// the start of its part of speech, inflection tag).
struct word_case {
    const char *text, *surface, *base, *pos, *infl;
    bool sample; // the sample data has the words too
};

void check_word_readings(const std::string &dic, const std::vector<word_case> &cases, bool sample)
{
    for (const word_case &c : cases) {
        if (sample && !c.sample)
            continue;
        std::string r = reading_of(dic, c.text, c.surface);
        EXPECT_TRUE(reads(r, c.base, c.pos, c.infl))
            << dic << ": " << c.text << ": " << c.surface << " read " << r << ", not " << c.base << "/" << c.pos
            << "/" << c.infl;
    }
}

// A pronoun has no plural: the words that a plural rule would read as one
// (Is as I, mines as mine, themes as them) get their own readings.
const std::vector<word_case> pronoun_cases = {
    {"Is it raining?", "Is", "be", "vb", "3SP", true},
    {"Is he here?", "Is", "be", "vb", "3SP", true},
    {"Is there a way?", "Is", "be", "vb", "3SP", true},
    {"Is she coming?", "Is", "be", "vb", "3SP", true},
    {"The dog wagged its tail.", "its", "its", "det", "", true},
    {"The mines were closed.", "mines", "mine", "n", "P", false},
    {"The themes of the book are old.", "themes", "theme", "n", "P", false},
    {"Their theses were long.", "theses", "thesis", "n", "P", false},
    {"I heard the hiss of the snake.", "hiss", "hiss", "n", "", false},
    {"They were mere nothings.", "nothings", "nothing", "n", "P", false},
};

TEST(Readings, APronounHasNoPlural)
{
    check_word_readings(std::string(EJ_BINARY_DIR) + "/sample", pronoun_cases, true);
    std::string en = english_dic();
    if (en.empty())
        GTEST_SKIP() << EJ_BINARY_DIR << "/english not built: `make english` builds it (needs the package wordnet-base)";
    check_word_readings(en, pronoun_cases, false);
    EXPECT_NE(reading_of(en, "Wes came home.", "Wes").compare(0, 3, "we/"), 0);
}

// The closed-class entries (pronouns, determiners, prepositions,
// conjunctions, wh-words, auxiliaries) of a lexicon source, one-word
// headwords only: "HEADWORD\tPOS".
std::set<std::string> closed_entries(const std::string &path)
{
    static const std::set<std::string> closed = {"det", "np", "w",    "pre",  "iot",
                                                 "cj",  "cjs", "cjsp", "aux", "deny"};
    std::set<std::string> out;
    std::istringstream lines(ejt::read_file(path));
    std::string line;
    auto trim = [](std::string s) {
        size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#' || line[0] == ' ' || line[0] == '\t' || line[0] == '%')
            continue;
        size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos)
            continue;
        std::string h = trim(line.substr(0, a)), p = trim(line.substr(a + 1, b - a - 1));
        bool word = !h.empty();
        for (char ch : h)
            word = word && std::isalpha(static_cast<unsigned char>(ch));
        if (word && closed.count(p))
            out.insert(h + "\t" + p);
    }
    return out;
}

// The rows of the morphology source's [inflection] section, "%double"
// written out: {ending, replacement, code}.
std::vector<std::vector<std::string>> inflection_rows()
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(ejt::read_file(std::string(EJ_SOURCE_DIR) + "/data/morph.txt"));
    std::string line;
    bool in = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') {
            in = line.rfind("[inflection]", 0) == 0;
            continue;
        }
        std::istringstream ws(line);
        std::vector<std::string> w;
        std::string x;
        while (ws >> x)
            w.push_back(x);
        if (!in || w.empty() || w[0][0] == '#')
            continue;
        if (w[0] == "%double" && w.size() == 4) {
            for (char l : w[1])
                rows.push_back({std::string(2, l) + w[2], std::string(1, l), w[3]});
        } else if (w.size() == 3) {
            rows.push_back({w[0], w[1] == "-" ? "" : w[1], w[2]});
        }
    }
    return rows;
}

// Every closed-class entry of the English inventory and the sample lexicon,
// with every ending of the inflection rules but the possessive 's (one's is
// English): no reading of the form has the entry's word and class unless
// the form is an entry of that class itself (does, an auxiliary read as
// do).
void check_closed_class_forms(const std::string &dic)
{
    std::set<std::string> entries = closed_entries(std::string(EJ_SOURCE_DIR) + "/data/english.lex");
    for (const std::string &e : closed_entries(std::string(EJ_SOURCE_DIR) + "/data/ejcom.lex"))
        entries.insert(e);
    std::set<std::string> lower;
    for (const std::string &e : entries) {
        std::string l = e;
        for (char &ch : l)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        lower.insert(l);
    }
    std::set<std::string> forms;
    std::vector<std::vector<std::string>> rows = inflection_rows();
    ASSERT_GT(rows.size(), 20u);
    for (const std::string &e : entries) {
        std::string h = e.substr(0, e.find('\t'));
        for (const auto &r : rows) {
            if (r[2] == "gen" || h.size() < r[1].size() || h.compare(h.size() - r[1].size(), r[1].size(), r[1]) != 0)
                continue;
            forms.insert(h.substr(0, h.size() - r[1].size()) + r[0]);
        }
    }
    std::string text;
    for (const std::string &f : forms)
        text += f + ".\n\n";
    size_t checked = 0;
    for (const std::vector<std::string> &f : ejt::analyse_rows(dic, text, "lattice")) {
        if (f.size() < 9)
            continue;
        size_t s = f[8].find("(suw ");
        if (s == std::string::npos)
            continue;
        std::string form = f[8].substr(s + 5, f[8].find(')', s) - s - 5), lform = form, word = f[1];
        for (char &ch : lform)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (char &ch : word)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // A node of no span is a part of a divided word (do + er), which
        // the division reads.
        if (!forms.count(form) || f[4] == "0")
            continue;
        ++checked;
        if (word != lform && lower.count(word + "\t" + f[5]) && !lower.count(lform + "\t" + f[5]))
            ADD_FAILURE() << dic << ": " << form << " read as the " << f[5] << " " << f[1];
    }
    EXPECT_GE(checked, forms.size() / 2) << dic; // the lattice was read
}

TEST(Readings, ClosedClassWordsTakeNoInflection)
{
    check_closed_class_forms(std::string(EJ_BINARY_DIR) + "/sample");
    std::string en = english_dic();
    if (en.empty())
        GTEST_SKIP() << EJ_BINARY_DIR << "/english not built: `make english` builds it (needs the package wordnet-base)";
    check_closed_class_forms(en);
}

// A comparative or superlative is an adjective's or a gradable adverb's:
// a name is no comparative of an adverb that has none.
const std::vector<word_case> comparative_cases = {
    {"He climbed Mount Everest last year.", "Everest", "everest", "n", "", false},
    {"Charles Plummer spoke first.", "Plummer", "Plummer", "namu", "", false},
    {"He hit a homer in the ninth.", "homer", "homer", "n", "", false},
    {"They came sooner than we did.", "sooner", "soon", "adv", "CMP", false},
    {"It is the largest city in the state.", "largest", "large", "adj", "SUP", false},
    {"The new car is bigger.", "bigger", "big", "adj", "CMP", true},
};

// A noun of one letter (the letter a, i or u) has no plural by rule: AS, IS
// and US in a text in capitals are the words as, is and us, never the
// plural of a letter, and none of them is in the lattice as one.
const std::vector<word_case> letter_cases = {
    {"THE SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY.", "AS", "as", "", "", false},
    {"THE SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY.", "IS", "be", "vb", "3SP", true},
    {"HE WAS AS TALL AS I AM.", "AS", "as", "", "", false},
};

void check_no_letter_plurals(const std::string &dic)
{
    const std::string text = "THE SOFTWARE IS PROVIDED AS IS.\n\nIT IS AS GOOD AS NEW.\n\nLET US GO.\n\n"
                             "It is provided as is.\n\nLet us go.\n";
    size_t rows = 0;
    for (const std::vector<std::string> &f : ejt::analyse_rows(dic, text, "lattice")) {
        if (f.size() < 8 || f[0] == "EOS")
            continue;
        ++rows;
        EXPECT_FALSE(f[1].size() == 1 && f[7] == "P") << dic << ": a plural of the letter " << f[1] << ": " << f[8];
    }
    EXPECT_GT(rows, 20u) << dic;  // the lattice was read
}

TEST(Readings, ALetterHasNoPluralByRule)
{
    check_word_readings(std::string(EJ_BINARY_DIR) + "/sample", letter_cases, true);
    check_no_letter_plurals(std::string(EJ_BINARY_DIR) + "/sample");
    std::string en = english_dic();
    if (en.empty())
        GTEST_SKIP() << EJ_BINARY_DIR << "/english not built: `make english` builds it (needs the package wordnet-base)";
    check_word_readings(en, letter_cases, false);
    check_no_letter_plurals(en);
}

TEST(Readings, OnlyGradableWordsCompare)
{
    check_word_readings(std::string(EJ_BINARY_DIR) + "/sample", comparative_cases, true);
    std::string en = english_dic();
    if (en.empty())
        GTEST_SKIP() << EJ_BINARY_DIR << "/english not built: `make english` builds it (needs the package wordnet-base)";
    check_word_readings(en, comparative_cases, false);
}

// The American single-l pasts of verbs that WordNet lists with the doubled
// l only, and the pasts that a hyphened or doubled spelling of the lists hid.
const std::vector<word_case> past_cases = {
    {"They traveled to Ohio last year.", "traveled", "travel", "v", "PAST", false},
    {"She canceled the order.", "canceled", "cancel", "v", "PAST", false},
    {"We labeled the boxes.", "labeled", "label", "v", "PAST", false},
    {"He modeled the bridge in clay.", "modeled", "model", "v", "PAST", false},
    {"The prices leveled off in June.", "leveled", "level", "v", "PAST", false},
    {"The driver signaled a turn.", "signaled", "signal", "v", "PAST", false},
    {"The losses totaled ten million.", "totaled", "total", "v", "PAST", false},
    {"They channeled the water to the fields.", "channeled", "channel", "v", "PAST", false},
    {"She counseled the students.", "counseled", "counsel", "v", "PAST", false},
    {"He dialed the number.", "dialed", "dial", "v", "PAST", false},
    {"The fire was fueled by oil.", "fueled", "fuel", "pp", "PP", false},
    {"His speed equaled the record.", "equaled", "equal", "v", "PAST", false},
    {"The road paralleled the river.", "paralleled", "parallel", "v", "PAST", false},
    {"She coordinated the work.", "coordinated", "coordinate", "v", "PAST", false},
    {"They worshiped the sun.", "worshiped", "worship", "v", "PAST", false},
    {"The report biased the jury.", "biased", "bias", "v", "PAST", false},
    {"They were traveling to Ohio.", "traveling", "travel", "ps", "PS", false},
    {"They compelled him to go.", "compelled", "compel", "v", "PAST", false},
};

TEST(Readings, RegularPastsOfTheEnglishSet)
{
    std::string en = english_dic();
    if (en.empty())
        GTEST_SKIP() << EJ_BINARY_DIR << "/english not built: `make english` builds it (needs the package wordnet-base)";
    check_word_readings(en, past_cases, false);
}

// The plurals in -men that WordNet's look-up finds by its rule, and the
// possessive of an irregular plural.
const std::vector<word_case> plural_cases = {
    {"The gentlemen arrived late.", "gentlemen", "gentleman", "n", "P", false},
    {"The salesmen met the policemen.", "salesmen", "salesman", "n", "P", false},
    {"The salesmen met the policemen.", "policemen", "policeman", "n", "P", false},
    {"The chairmen of both firms spoke.", "chairmen", "chairman", "n", "P", false},
    {"The spokesmen said nothing.", "spokesmen", "spokesman", "n", "P", false},
    {"Two congressmen voted no.", "congressmen", "congressman", "n", "P", false},
    {"The workmen built a wall.", "workmen", "workman", "n", "P", false},
    {"The statesmen and fishermen met.", "statesmen", "statesman", "n", "P", false},
    {"The statesmen and fishermen met.", "fishermen", "fisherman", "n", "P", false},
    {"Both clergymen and laymen came.", "clergymen", "clergyman", "n", "P", false},
    {"Both clergymen and laymen came.", "laymen", "layman", "n", "P", false},
    {"The riflemen and sportsmen left.", "riflemen", "rifleman", "n", "P", false},
    {"The riflemen and sportsmen left.", "sportsmen", "sportsman", "n", "P", false},
    {"They sell children's books.", "children's", "child", "n", "PG", true},
    {"She read the women's letters.", "women's", "woman", "n", "PG", true},
    {"He found the men's room.", "men's", "man", "n", "PG", true},
    {"The gentlemen's club closed.", "gentlemen's", "gentleman", "n", "PG", false},
};

TEST(Readings, PluralsAndPossessivesByWordNetsRules)
{
    check_word_readings(std::string(EJ_BINARY_DIR) + "/sample", plural_cases, true);
    std::string en = english_dic();
    if (en.empty())
        GTEST_SKIP() << EJ_BINARY_DIR << "/english not built: `make english` builds it (needs the package wordnet-base)";
    check_word_readings(en, plural_cases, false);
}

// Everyday constructions of licence texts: a participle after be or have
// and an adverb or "not"; "yet" as the adverb after "not", between an
// auxiliary and a participle or "to" and before a determiner, and as the
// conjunction between clauses or adjectives; "no longer" before a verb; a
// possessive that owns nothing is the noun and "is".
const std::vector<word_case> construction_cases = {
    {"Permission is hereby granted.", "granted", "grant", "pp", "PP", false},
    {"The file was quickly removed.", "removed", "remove", "pp", "PP", false},
    {"We have just finished.", "finished", "finish", "pp", "PP", false},
    {"It is not yet known.", "yet", "yet", "adv", "", false},
    {"We have not yet decided.", "yet", "yet", "adv", "", false},
    {"We have not yet decided.", "decided", "decide", "pp", "PP", false},
    {"She has yet to reply.", "yet", "yet", "adv", "", false},
    {"She has yet to reply.", "to", "to", "iot", "", false},
    {"Yet another tool.", "Yet", "yet", "adv", "", false},
    {"It is small, yet strong.", "yet", "yet", "cj", "", false},
    {"It failed, yet the rest ran.", "yet", "yet", "cj", "", false},
    {"He no longer works here.", "no longer", "no longer", "adv", "", false},
    {"He no longer works here.", "works", "work", "v", "3SP", false},
    {"It is no longer maintained.", "maintained", "maintain", "pp", "PP", false},
    {"The program's free.", "'s", "be", "vb", "3SP", false},
    {"He read the user's manual.", "user's", "user", "n", "G", false},
    {"The program's free software is here.", "program's", "program", "n", "G", false},
    // What the same rules must leave alone: an -ing form or an adjective
    // that heads what the possessive owns, "yet" joining two clauses, and
    // a noun after "there is no longer".
    {"The program's handling of errors is poor.", "program's", "program", "n", "G", false},
    {"The company's new and used cars are sold.", "company's", "company", "n", "G", false},
    {"The program's free, open design is good.", "program's", "program", "n", "G", false},
    {"It is simple yet the results are good.", "yet", "yet", "cj", "", false},
    {"The code is old yet the tests pass.", "yet", "yet", "cj", "", false},
    {"Yet the program fails.", "Yet", "yet", "cj", "", false},
    {"It is yet another tool.", "yet", "yet", "adv", "", false},
    {"There is no longer support for it.", "support", "support", "n", "", false},
    {"There was no longer time to wait.", "time", "time", "n", "", false},
    {"He is no longer working.", "no longer", "no longer", "adv", "", false},
    {"He is no longer working.", "working", "work", "ps", "PS", false},
};

TEST(Readings, EverydayConstructionsOfTheEnglishSet)
{
    std::string en = english_dic();
    if (en.empty())
        GTEST_SKIP() << EJ_BINARY_DIR << "/english not built: `make english` builds it (needs the package wordnet-base)";
    check_word_readings(en, construction_cases, false);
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
