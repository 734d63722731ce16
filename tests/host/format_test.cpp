// The host's output formats on records made by hand: where the words of a
// chosen path are placed in the input (written form, cut words, a dropped
// hyphen, a number read as its value, characters the engine got in another
// form, line and byte counts across pieces), the features and universal
// part of speech of the CoNLL-U lines, property lists as JSON and the JSON
// of the dictionary queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/ejmt_format.h"
#include "progs/common/ejmt_report.h"
#include "src/prop/pclist.h"

namespace {

// One word of a hand-made path: its word (= base form), part of speech,
// position and span, written form noted by the analysis ("" none) and
// inflection tag.
struct hword {
    const char *word;
    const char *pos;
    int position, span;
    const char *suw;
    const char *infl = "";
};

// Records of a sentence: node 0, the words in order, the end node; the
// chosen path is every node after 0.  Texts are EUC-JP, as the engine's.
struct hsentence {
    std::vector<marec> recs;
    std::vector<uint8_t> path;

    explicit hsentence(const std::vector<hword> &words)
    {
        pcreset();
        recs.resize(words.size() + 2);
        for (marec &m : recs) {
            std::memset(&m, 0, sizeof m);
            pcempty(&m.pclist);
        }
        int last = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            marec &m = recs[i + 1];
            const hword &w = words[i];
            std::strcpy(m.word, w.word);
            std::strcpy(m.text, w.word);
            std::strcpy(m.pos, w.pos);
            std::strcpy(m.infltag, w.infl);
            m.position = static_cast<uint8_t>(w.position);
            m.span = static_cast<uint8_t>(w.span);
            if (*w.suw) {
                EXPECT_EQ(pcupdate(&m.pclist, "", (std::string("(suw ") + w.suw + ")").c_str(), PC_PARSE), 0);
            }
            last = w.position + w.span;
        }
        recs.back().position = static_cast<uint8_t>(last);
        recs.back().span = 1;
        for (size_t i = 1; i < recs.size(); ++i)
            path.push_back(static_cast<uint8_t>(i));
        path.resize(100, 255);
    }

    std::string print(ejmt_format f, ejmt_source *src, int nsent = 1)
    {
        std::string out;
        ejmt_format_sentence(f, nsent, static_cast<int>(recs.size()), recs.data(), path.data(), "", src, &out);
        return out;
    }
};

// The token lines, each cut to "surface<TAB>offset<TAB>length<TAB>line".
std::vector<std::string> placed(const std::string &tokens)
{
    std::vector<std::string> v;
    size_t at = 0;
    for (size_t e; (e = tokens.find('\n', at)) != std::string::npos; at = e + 1) {
        std::string l = tokens.substr(at, e - at);
        if (l.empty())
            continue;
        std::vector<std::string> f;
        size_t a = 0;
        for (size_t t; (t = l.find('\t', a)) != std::string::npos; a = t + 1)
            f.push_back(l.substr(a, t - a));
        f.push_back(l.substr(a));
        EXPECT_EQ(f.size(), 8u) << l;
        if (f.size() == 8)
            v.push_back(f[0] + "\t" + f[5] + "\t" + f[6] + "\t" + f[7]);
    }
    return v;
}

struct placecase {
    const char *name;
    std::string input;
    std::vector<hword> words;
    std::vector<std::string> want;   // surface, offset, length, line
};

TEST(HostFormat, WordsArePlacedInTheInputAsWritten)
{
    const placecase cases[] = {
        {"capitals and inflected words: the written form, not the base form",
         "The Cats READS books.",
         {{"the", "det", 1, 1, "The"}, {"cat", "n", 2, 1, "Cats", "P"}, {"READS", "namu", 3, 1, "READS"},
          {"book", "n", 4, 1, "books", "P"}, {".", "pnc", 5, 1, ""}},
         {"The\t0\t3\t1", "Cats\t4\t4\t1", "READS\t9\t5\t1", "books\t15\t5\t1", ".\t20\t1\t1"}},
        {"a cut word: do + n't, can + n't, going + to, can + not",
         "I don't  CAN'T gonna cannot.",
         {{"I", "np", 1, 1, "I"}, {"do", "aux", 2, 1, "don't"}, {"not", "deny", 3, 1, "don't"},
          {"can", "aux", 4, 1, "CAN'T"}, {"not", "deny", 5, 1, "CAN'T"}, {"going", "psi", 6, 1, "gonna"},
          {"to", "pre", 7, 1, "gonna"}, {"can", "aux", 8, 1, "cannot"}, {"not", "deny", 9, 1, "cannot"},
          {".", "pnc", 10, 1, ""}},
         {"I\t0\t1\t1", "do\t2\t2\t1", "n't\t4\t3\t1", "CA\t9\t2\t1", "N'T\t11\t3\t1", "gon\t15\t3\t1",
          "na\t18\t2\t1", "can\t21\t3\t1", "not\t24\t3\t1", ".\t27\t1\t1"}},
        {"the same word twice is two words, not a cut word",
         "the the end",
         {{"the", "det", 1, 1, "the"}, {"the", "det", 2, 1, "the"}, {"end", "n", 3, 1, "end"}},
         {"the\t0\t3\t1", "the\t4\t3\t1", "end\t8\t3\t1"}},
        {"a contraction over two positions, and a possessive that takes its apostrophe",
         "She's the rivals' dog",
         {{"she", "np", 1, 2, "She's"}, {"the", "det", 3, 1, "the"}, {"rival", "n", 4, 2, "rivals", "PG"},
          {"dog", "n", 6, 1, "dog"}},
         {"She's\t0\t5\t1", "the\t6\t3\t1", "rivals'\t10\t7\t1", "dog\t18\t3\t1"}},
        {"a phrase across a line break and blanks",
         "They looked\n   up words.",
         {{"they", "np", 1, 1, "They"}, {"look up", "vpt", 2, 2, "looked up"}, {"word", "n", 4, 1, "words"},
          {".", "pnc", 5, 1, ""}},
         {"They\t0\t4\t1", "looked up\t5\t12\t1", "words\t6\t5\t2", ".\t11\t1\t2"}},
        {"a joining hyphen that no word holds",
         "Well-known e-mail",
         {{"well", "adv", 1, 1, "Well"}, {"know", "ppt", 2, 1, "known"}, {"e", "nud", 3, 1, "e"},
          {"mail", "nud", 4, 1, "mail"}},
         {"Well\t0\t4\t1", "known\t5\t5\t1", "e\t11\t1\t1", "mail\t13\t4\t1"}},
        {"a number read as its value, up to the next word",
         "They paid $2.25M, then 3 bn yen",
         {{"they", "np", 1, 1, "They"}, {"pay", "vt", 2, 1, "paid"}, {"$", "nud", 3, 1, "$"},
          {"2250000", "dig", 4, 1, ""}, {",", "cmm", 5, 1, ","}, {"then", "adv", 6, 1, "then"},
          {"3", "dig", 7, 1, "3"}, {"1000000000", "dig", 8, 1, "bn"}, {"yen", "nu", 9, 1, "yen"}},
         {"They\t0\t4\t1", "paid\t5\t4\t1", "$\t10\t1\t1", "2.25M\t11\t5\t1", ",\t16\t1\t1", "then\t18\t4\t1",
          "3\t23\t1\t1", "bn\t25\t2\t1", "yen\t28\t3\t1"}},
        {"characters the engine got in another form; bytes, not characters, are counted",
         "A \xe2\x98\x83 and \xef\xbc\xa1\xef\xbc\xa2 \xe6\x9d\xb1\xe4\xba\xac \xff!",
         {{"a", "det", 1, 1, "A"}, {"?", "x", 2, 1, ""}, {"and", "cj", 3, 1, "and"}, {"AB", "namu", 4, 1, "AB"},
          {"\xc5\xec\xb5\xfe", "x", 5, 1, "\xc5\xec\xb5\xfe"}, {"?", "x", 6, 1, ""}, {"!", "pnc", 7, 1, "!"}},
         {"A\t0\t1\t1", "\xe2\x98\x83\t2\t3\t1", "and\t6\t3\t1", "\xef\xbc\xa1\xef\xbc\xa2\t10\t6\t1",
          "\xe6\x9d\xb1\xe4\xba\xac\t17\t6\t1", "\xef\xbf\xbd\t24\t1\t1", "!\t25\t1\t1"}},
        {"a word the input does not hold is printed without a place",
         "Cats run.",
         {{"cat", "n", 1, 1, "Cats", "P"}, {"swiftly", "adv", 2, 1, ""}, {"run", "vi", 3, 1, "run"},
          {".", "pnc", 4, 1, ""}},
         {"Cats\t0\t4\t1", "swiftly\t-\t-\t-", "run\t5\t3\t1", ".\t8\t1\t1"}},
    };
    for (const placecase &c : cases) {
        SCOPED_TRACE(c.name);
        hsentence s(c.words);
        ejmt_source src;
        ejmt_source_piece(&src, c.input, 0, 1);
        EXPECT_EQ(placed(s.print(EJMT_FORMAT_TOKENS, &src)), c.want);
    }
}

// Sentences follow one another in a piece, pieces follow one another in the
// input: offsets count from the start of each line, lines from the input's
// first, and a line cut into two pieces goes on counting.
TEST(HostFormat, OffsetsAreCountedInTheLineAcrossSentencesAndPieces)
{
    const std::string piece1 = "Dogs run. Cats\nsleep. Birds", piece2 = " sing.\n";
    ejmt_source src;
    ejmt_source_piece(&src, piece1, 0, 3);
    hsentence a({{"dog", "n", 1, 1, "Dogs", "P"}, {"run", "vi", 2, 1, "run"}, {".", "pnc", 3, 1, ""}});
    EXPECT_EQ(placed(a.print(EJMT_FORMAT_TOKENS, &src)),
              (std::vector<std::string>{"Dogs\t0\t4\t3", "run\t5\t3\t3", ".\t8\t1\t3"}));
    hsentence b({{"cat", "n", 1, 1, "Cats", "P"}, {"sleep", "vi", 2, 1, "sleep"}, {".", "pnc", 3, 1, ""}});
    EXPECT_EQ(placed(b.print(EJMT_FORMAT_TOKENS, &src)),
              (std::vector<std::string>{"Cats\t10\t4\t3", "sleep\t0\t5\t4", ".\t5\t1\t4"}));
    hsentence c({{"bird", "n", 1, 1, "Birds", "P"}});
    EXPECT_EQ(placed(c.print(EJMT_FORMAT_TOKENS, &src)), (std::vector<std::string>{"Birds\t7\t5\t4"}));
    ejmt_source_piece(&src, piece2, piece1.size(), 4);
    hsentence d({{"sing", "vi", 1, 1, "sing"}, {".", "pnc", 2, 1, ""}});
    EXPECT_EQ(placed(d.print(EJMT_FORMAT_TOKENS, &src)),
              (std::vector<std::string>{"sing\t13\t4\t4", ".\t17\t1\t4"}));
    // A piece that starts after dropped blank lines starts a line.
    ejmt_source_piece(&src, "Fish swim.\n", piece1.size() + piece2.size() + 3, 8);
    hsentence e({{"fish", "n", 1, 1, "Fish"}});
    EXPECT_EQ(placed(e.print(EJMT_FORMAT_TOKENS, &src)), (std::vector<std::string>{"Fish\t0\t4\t8"}));
}

// Sentences the engine leaves out one after another come back with nothing
// of their text: each is taken to start where the text shows the one
// before it ended, after a full stop, question or exclamation mark and the
// closing marks after it, with a blank or the piece's end after them.
TEST(HostFormat, SentencesLeftOutInARowEachStartWhereTheOneBeforeEnds)
{
    const struct {
        const char *name;
        std::string piece;
        std::vector<size_t> starts;
    } cases[] = {
        {"full stops", "One two. Three four. Five.", {0, 9, 21}},
        {"marks and closing quotes and brackets", "Is it? \"Yes!\" Then (so.) Go", {0, 7, 14, 25}},
        {"a decimal point ends nothing", "It is 3.5 m. Next one.", {0, 13}},
        {"over line ends", "A b.\n  C d.\nE", {0, 7, 12}},
        {"a closing curly quote", "He said \xe2\x80\x9cgo.\xe2\x80\x9d Then", {0, 18}},
        {"no end: the same place again", "No end here", {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ejmt_source src;
        ejmt_source_piece(&src, c.piece, 0, 1);
        for (size_t want : c.starts)
            EXPECT_EQ(ejmt_source_skip(&src), want);
        // The next piece is read afresh: its first sentence starts it.
        ejmt_source_piece(&src, "  Next.", c.piece.size(), 1);
        EXPECT_EQ(ejmt_source_skip(&src), 2u);
    }
}

TEST(HostFormat, ConlluColumns)
{
    hsentence s({{"the", "det", 1, 1, "The"},
                 {"\"", "nud", 2, 1, "\""},
                 {"cat", "n", 3, 1, "cats", "PG"},
                 {"be", "vb", 4, 1, "is", "3SP"},
                 {"go", "ppi", 5, 1, "gone", "PP"},
                 {"good", "adj", 6, 1, "best", "SUP"},
                 {"$", "nud", 7, 1, "$"},
                 {"3", "dig", 8, 1, "3"},
                 {"Tanaka", "namu", 9, 1, "Tanaka"},
                 {"mystery", "zz", 10, 1, "mystery"}});
    ejmt_source src;
    ejmt_source_piece(&src, "The \"cats is gone best $3 Tanaka mystery", 0, 1);
    std::string out = s.print(EJMT_FORMAT_CONLLU, &src, 7);
    EXPECT_EQ(out,
              "# sent_id = 7\n"
              "# text = The \"cats is gone best $3 Tanaka mystery\n"
              "1\tThe\tthe\tDET\tdet\t_\t_\t_\t_\tLine=1|Offset=0|Length=3\n"
              "2\t\"\t\"\tPUNCT\tnud\t_\t_\t_\t_\tLine=1|Offset=4|Length=1|SpaceAfter=No\n"
              "3\tcats\tcat\tNOUN\tn\tNumber=Plur|Poss=Yes\t_\t_\t_\tLine=1|Offset=5|Length=4\n"
              "4\tis\tbe\tAUX\tvb\tMood=Ind|Number=Sing|Person=3|Tense=Pres|VerbForm=Fin\t_\t_\t_\t"
              "Line=1|Offset=10|Length=2\n"
              "5\tgone\tgo\tVERB\tppi\tTense=Past|VerbForm=Part\t_\t_\t_\tLine=1|Offset=13|Length=4\n"
              "6\tbest\tgood\tADJ\tadj\tDegree=Sup\t_\t_\t_\tLine=1|Offset=18|Length=4\n"
              "7\t$\t$\tSYM\tnud\t_\t_\t_\t_\tLine=1|Offset=23|Length=1|SpaceAfter=No\n"
              "8\t3\t3\tNUM\tdig\t_\t_\t_\t_\tLine=1|Offset=24|Length=1\n"
              "9\tTanaka\tTanaka\tPROPN\tnamu\t_\t_\t_\t_\tLine=1|Offset=26|Length=6\n"
              "10\tmystery\tmystery\tX\tzz\t_\t_\t_\t_\tLine=1|Offset=33|Length=7\n"
              "\n");
}

TEST(HostFormat, PropertyListsAsJson)
{
    const struct {
        const char *text, *json;
    } cases[] = {
        {"", "{}"},
        {"(tns pst)", "{\"tns\":[\"pst\"]}"},
        {"(suw looked up)(frd (fr c)(or c)(mn c))",
         "{\"suw\":[\"looked\",\"up\"],\"frd\":{\"fr\":[\"c\"],\"or\":[\"c\"],\"mn\":[\"c\"]}}"},
        {"(a x (b y))", "{\"a\":[\"x\",{\"b\":[\"y\"]}]}"},
        {"(a (b x)(b y))", "{\"a\":[{\"b\":[\"x\"]},{\"b\":[\"y\"]}]}"},
        {"(a x)(a y)", "[{\"a\":[\"x\"]},{\"a\":[\"y\"]}]"},
        {"(q \"x\\y)", "{\"q\":[\"\\\"x\\\\y\"]}"},
        {"(a x", "null"},
        {"(a x))", "null"},
        {"x (a y)", "null"},
        {"(a )", "null"},
        {"(a (b (c x)(d y)) z)(e f)", "{\"a\":[{\"b\":{\"c\":[\"x\"],\"d\":[\"y\"]}},\"z\"],\"e\":[\"f\"]}"},
        {"(a x(b y))", "{\"a\":[\"x\",{\"b\":[\"y\"]}]}"},
        {"(a (b (c x)))(a y)", "[{\"a\":{\"b\":{\"c\":[\"x\"]}}},{\"a\":[\"y\"]}]"},
        {"(a (b))", "null"},
    };
    // each text twice: the second answer comes from what the first kept
    for (const auto &c : cases) {
        std::string out = "x";
        ejmt_prop_json_append(&out, c.text);
        EXPECT_EQ(out, std::string("x") + c.json) << c.text;
        EXPECT_EQ(ejmt_prop_json(c.text), c.json) << c.text;
    }
}

TEST(HostFormat, PropertyJsonOfManyTextsInTurn)
{
    // more texts than are kept, read twice over: a text never gets the JSON
    // of another that took its place
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < 3000; ++n) {
            std::string w = "w" + std::to_string(n);
            ASSERT_EQ(ejmt_prop_json("(a " + w + ")"), "{\"a\":[\"" + w + "\"]}") << round;
        }
}

// A sentence whose JSON is far longer than the writer's first room, with
// texts to escape and to convert, against the JSON assembled field by field
// with ejmt_json.
TEST(HostFormat, JsonOfALongSentenceIsAssembledWhole)
{
    pcreset();
    const int n = 240;
    std::vector<marec> recs(n + 1);
    std::string want_nodes;
    for (int i = 0; i <= n; ++i) {
        marec &m = recs[i];
        std::memset(&m, 0, sizeof m);
        pcempty(&m.pclist);
        if (i == n)
            break;   // the end node: empty word
        std::string word = "w" + std::to_string(i) + (i % 3 ? "\"q" : "\x01");
        std::string text = word + std::string(240, 'a' + i % 26) + "\\" + "\xa4\xa2";   // EUC-JP あ at the end
        std::strcpy(m.word, word.c_str());
        std::strcpy(m.text, text.c_str());
        std::strcpy(m.pos, "n");
        std::strcpy(m.classtag, "N");
        m.position = static_cast<uint8_t>(i);
        m.span = 1;
    }
    std::string nodes;
    for (int i = 0; i <= n; ++i) {
        const marec &m = recs[i];
        std::string text = m.text;
        if (i < n)
            text.replace(text.size() - 2, 2, "\xe3\x81\x82");
        nodes += std::string(i ? "," : "") + "{\"node\":" + std::to_string(i) + ",\"word\":" + ejmt_json(m.word) +
                 ",\"text\":" + ejmt_json(text) + ",\"position\":" + std::to_string(m.position) +
                 ",\"span\":" + std::to_string(m.span) + ",\"pos\":" + ejmt_json(m.pos) +
                 ",\"class\":" + ejmt_json(m.classtag) + ",\"infl\":\"\",\"props\":\"\",\"prop\":" +
                 ejmt_prop_json("") + "}";
    }
    std::vector<uint8_t> path = {1, static_cast<uint8_t>(n)};
    path.resize(100, 255);
    std::string out = "before";
    ejmt_format_sentence(EJMT_FORMAT_JSON, 7, n + 1, recs.data(), path.data(), "", nullptr, &out);
    std::string want = "before{\"sentence\":7,\"marked\":\"\",\"path\":[1," + std::to_string(n) + "],\"nodes\":[" +
                       nodes + "]}\n";
    ASSERT_GT(want.size(), 64u * 1024);
    EXPECT_EQ(out, want);
}

TEST(HostFormat, JsonStringsEscapeQuotesBackslashesAndControlBytes)
{
    EXPECT_EQ(ejmt_json(""), "\"\"");
    EXPECT_EQ(ejmt_json("a\"b\\c\x01\x1f\tz\x7f\xe3\x81\x82"),
              "\"a\\\"b\\\\c\\u0001\\u001f\\u0009z\x7f\xe3\x81\x82\"");
    std::string out = "[";
    ejmt_json_append(&out, "\"");
    EXPECT_EQ(out, "[\"\\\"\"");
}

TEST(HostFormat, QueryTextsAsJson)
{
    const struct {
        const char *cmd;
        std::string text, json;
    } cases[] = {
        {"show", "", "[]"},
        {"show",
         "virus\x11n\x11\x11*\x11#\x11virus\x11名詞\x11\x11ウイルス\x12(t1)(c1)|[computer][medicine]\x13病毒\x12(u)"
         "\x14virus\x11vt\x11\x11 \x11 \x11virus\x11他動詞\x11\x11",
         "[{\"word\":\"virus\",\"pos\":\"n\",\"posname\":\"名詞\",\"priority\":true,\"masked\":true,"
         "\"translations\":[{\"form\":\"ウイルス\",\"marks\":[\"t1\",\"c1\"],\"fields\":[\"computer\",\"medicine\"]},"
         "{\"form\":\"病毒\",\"marks\":[\"u\"],\"fields\":[]}]},"
         "{\"word\":\"virus\",\"pos\":\"vt\",\"posname\":\"他動詞\",\"priority\":false,\"masked\":false,"
         "\"translations\":[]}]"},
        {"genkei", "cats\x11" "cat", "[\"cats\",\"cat\"]"},
        {"mpos", "", "[]"},
        {"ypos", "五段活用動詞\x12一段活用動詞\x14五段活用動詞",
         "{\"classes\":[\"五段活用動詞\",\"一段活用動詞\"],\"default\":\"五段活用動詞\"}"},
        {"ypos", "名詞\x12形容詞", "{\"classes\":[\"名詞\",\"形容詞\"],\"default\":null}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ejmt_query_json(c.cmd, c.text), c.json) << c.cmd;
}

} // namespace
