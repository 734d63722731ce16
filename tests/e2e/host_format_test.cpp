// The host program's token and CoNLL-U output over real analyses: the
// sample text and a table of sentences that are hard to place (capitals,
// inflected words, contractions, multi-byte characters, several sentences
// on one line, a number read as its value).  CoNLL-U is checked by a small
// checker of its own (ten columns, IDs in order, a blank line after each
// sentence); every word's offset and length must give back, from the input
// line, exactly the text printed as written.  Run as real processes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"

namespace {

using ejt::run;
using ejt::temp_file;

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> v;
    size_t at = 0;
    for (size_t e; (e = s.find(sep, at)) != std::string::npos; at = e + 1)
        v.push_back(s.substr(at, e - at));
    v.push_back(s.substr(at));
    return v;
}

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The input's text that a line, offset and length name, its blanks and
// line breaks each run one blank (as the output writes a word that runs
// over a line break).
std::string named(const std::vector<std::string> &lines, size_t line, size_t off, size_t len)
{
    std::string all;
    for (size_t l = line - 1; l < lines.size(); ++l)
        all += lines[l] + "\n";
    std::string t = all.substr(off, len), o;
    for (char c : t) {
        bool b = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!b)
            o += c;
        else if (o.empty() || o.back() != ' ')
            o += ' ';
    }
    return o;
}

// What the checker found: the sentences, each a list of its word lines'
// columns.
struct sentences {
    std::vector<std::vector<std::vector<std::string>>> words;
    std::vector<std::string> texts;   // `# text` of each
};

// Checks CoNLL-U text: blocks of comment lines then word lines, each block
// ended by one blank line; ten columns, none empty, IDs 1, 2, ... in each
// sentence, a universal part of speech, FEATS sorted, MISC as NAME=VALUE.
// Failures are test failures; the sentences are returned.
sentences check_conllu(const std::string &out)
{
    static const std::set<std::string> upos = {"ADJ",  "ADP",   "ADV",  "AUX", "CCONJ", "DET",
                                               "INTJ", "NOUN",  "NUM",  "PART", "PRON", "PROPN",
                                               "PUNCT", "SCONJ", "SYM", "VERB", "X"};
    sentences s;
    EXPECT_TRUE(out.empty() || (out.size() >= 2 && out.substr(out.size() - 2) == "\n\n"))
        << "the last sentence is not ended by a blank line";
    std::vector<std::string> lines = split(out, '\n');
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    bool in = false;   // inside a sentence, after its first word line
    std::vector<std::vector<std::string>> cur;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + l);
        if (l.empty()) {
            EXPECT_TRUE(in) << "a blank line that ends no sentence";
            s.words.push_back(cur);
            s.texts.push_back(text);
            cur.clear();
            text.clear();
            in = false;
            continue;
        }
        if (l[0] == '#') {
            EXPECT_FALSE(in) << "a comment among the word lines";
            if (l.rfind("# text = ", 0) == 0)
                text = l.substr(9);
            continue;
        }
        in = true;
        std::vector<std::string> f = split(l, '\t');
        EXPECT_EQ(f.size(), 10u);
        if (f.size() != 10)
            continue;
        for (const std::string &c : f)
            EXPECT_FALSE(c.empty());
        EXPECT_EQ(f[0], std::to_string(cur.size() + 1)) << "IDs out of order";
        EXPECT_TRUE(upos.count(f[3])) << f[3];
        EXPECT_NE(f[1].front(), ' ');
        EXPECT_NE(f[1].back(), ' ');
        if (f[5] != "_") {
            std::vector<std::string> feats = split(f[5], '|');
            for (size_t k = 0; k < feats.size(); ++k) {
                EXPECT_NE(feats[k].find('='), std::string::npos) << f[5];
                if (k) {
                    EXPECT_LT(feats[k - 1], feats[k]) << "FEATS not sorted: " << f[5];
                }
            }
        }
        for (int c : {6, 7, 8})
            EXPECT_EQ(f[c], "_");
        if (f[9] != "_") {
            for (const std::string &m : split(f[9], '|'))
                EXPECT_NE(m.find('='), std::string::npos) << f[9];
        }
        cur.push_back(f);
    }
    EXPECT_FALSE(in) << "the last sentence is not ended by a blank line";
    return s;
}

// MISC of a word as a map.
std::map<std::string, std::string> misc(const std::vector<std::string> &w)
{
    std::map<std::string, std::string> m;
    if (w[9] != "_")
        for (const std::string &kv : split(w[9], '|')) {
            size_t eq = kv.find('=');
            m[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    return m;
}

// Every placed word of the CoNLL-U output names, by its line, offset and
// length, the input text printed as its form.
void expect_placed(const sentences &s, const std::string &input)
{
    std::vector<std::string> lines = split(input, '\n');
    for (const auto &sent : s.words)
        for (const auto &w : sent) {
            std::map<std::string, std::string> m = misc(w);
            ASSERT_TRUE(m.count("Line") && m.count("Offset") && m.count("Length")) << w[1] << " not placed";
            EXPECT_EQ(named(lines, std::stoul(m["Line"]), std::stoul(m["Offset"]), std::stoul(m["Length"])), w[1]);
        }
}

// Number of sentences of the JSON output, and the path length of each (the
// end node left out).
std::vector<size_t> json_paths(const std::string &out)
{
    std::vector<size_t> v;
    for (const std::string &l : split(out, '\n')) {
        size_t p = l.find("\"path\":[");
        if (p == std::string::npos)
            continue;
        size_t e = l.find(']', p);
        v.push_back(split(l.substr(p + 8, e - p - 8), ',').size() - 1);
    }
    return v;
}

TEST(HostOutput, SampleTextAsConlluAndTokens)
{
    const std::string file = std::string(EJ_SOURCE_DIR) + "/data/sample.txt";
    const std::string input = slurp(file);
    std::string conll, tokens, json;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --format conllu " + file, &conll), 0);
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --format tokens " + file, &tokens), 0);
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --json " + file, &json), 0);
    sentences s = check_conllu(conll);
    std::vector<size_t> paths = json_paths(json);
    ASSERT_EQ(s.words.size(), paths.size());
    ASSERT_EQ(s.words.size(), 24u);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(s.words[i].size(), paths[i]) << "sentence " << i + 1;
    expect_placed(s, input);
    // The tokens give the same words at the same places, a blank line after
    // each sentence.
    std::vector<std::string> tl = split(tokens, '\n');
    size_t k = 0;
    for (const auto &sent : s.words) {
        for (const auto &w : sent) {
            ASSERT_LT(k, tl.size());
            std::vector<std::string> f = split(tl[k++], '\t');
            ASSERT_EQ(f.size(), 8u) << tl[k - 1];
            std::map<std::string, std::string> m = misc(w);
            EXPECT_EQ(f[0], w[1]);
            EXPECT_EQ(f[1], w[2]);
            EXPECT_EQ(f[2], w[4]);
            EXPECT_EQ(f[5] + " " + f[6] + " " + f[7], m["Offset"] + " " + m["Length"] + " " + m["Line"]);
        }
        ASSERT_LT(k, tl.size());
        EXPECT_EQ(tl[k++], "") << "no blank line after a sentence";
    }
}

struct trickycase {
    const char *name;
    std::string text;
    std::vector<std::string> want;   // FORM<TAB>LEMMA<TAB>Offset of words that must be there, in order
};

TEST(HostOutput, TrickySentencesArePlaced)
{
    const trickycase cases[] = {
        {"capitals and inflected words", "The Cats READS books.\n",
         {"The\tthe\t0", "Cats\tcat\t4", "READS\tREADS\t9", "books\tbook\t15", ".\t.\t20"}},
        {"contractions", "She's gone. I don't know.\n",
         {"She\tshe\t0", "'s\tbe\t3", "gone\tgo\t6", "do\tdo\t14", "n't\tnot\t16", "know\tknow\t20"}},
        {"a cut word at the start of a sentence", "Don't go. We can't.\n",
         {"Do\tdo\t0", "n't\tnot\t2", "go\tgo\t6", "ca\tcan\t13", "n't\tnot\t15"}},
        {"multi-byte characters", "\xe6\x9d\xb1\xe4\xba\xac is big. The caf\xc3\xa9 is na\xc3\xafve.\n",
         {"\xe6\x9d\xb1\xe4\xba\xac\t\xe6\x9d\xb1\xe4\xba\xac\t0", "is\tbe\t7", "caf\xc3\xa9\tcaf\xc3\xa9\t19",
          "na\xc3\xafve\tna\xc3\xafve\t28"}},
        {"full-width letters, read as ASCII", "The \xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3 wins.\n",
         {"\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3\tABC\t4", "wins\twins\t14"}},
        {"several sentences on one line", "Cats sleep. Dogs run. Birds sing.\n",
         {"Cats\tcat\t0", "Dogs\tdog\t12", "run\trun\t17", "Birds\tbird\t22", "sing\tsing\t28"}},
        {"a number read as its value", "They paid $2.25M for it.\n",
         {"$\t$\t10", "2.25M\t2250000\t11", "for\tfor\t17"}},
        {"a phrase, and the next line", "Each word is looked up.\nIt is here.\n",
         {"looked up\tlook up\t13", "It\tit\t0", "here\there\t6"}},
        {"a character without an EUC-JP form", "I like \xe2\x98\x83 and tea.\n",
         {"like\tlike\t2", "\xe2\x98\x83\t", "tea\ttea\t15"}},
    };
    for (const trickycase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = temp_file(c.text), out;
        EXPECT_EQ(run(std::string(EJMT_EXE) + " --format conllu " + f + " 2>/dev/null", &out), 0);
        sentences s = check_conllu(out);
        expect_placed(s, c.text);
        std::vector<std::string> got;
        for (const auto &sent : s.words)
            for (const auto &w : sent)
                got.push_back(w[1] + "\t" + w[2] + "\t" + misc(w)["Offset"]);
        size_t k = 0;
        for (const std::string &g : got)
            if (k < c.want.size() && g.rfind(c.want[k], 0) == 0)
                ++k;
        EXPECT_EQ(k, c.want.size()) << "missing, from: " << (k < c.want.size() ? c.want[k] : "") << "\n"
                                    << out;
        unlink(f.c_str());
    }
}

// Words that touch the next one say so; the last word of a line does not.
TEST(HostOutput, SpaceAfterWhereItHolds)
{
    std::string f = temp_file("I don't know, \"Cats\".\n"), out;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --format conllu " + f, &out), 0);
    sentences s = check_conllu(out);
    ASSERT_EQ(s.words.size(), 1u);
    std::string touching;
    for (const auto &w : s.words[0])
        touching += w[1] + (misc(w).count("SpaceAfter") ? "|" : " ");
    EXPECT_EQ(touching, "I do|n't know|, \"|Cats|\"|. ");
    EXPECT_EQ(s.texts[0], "I don't know, \"Cats\".");
    unlink(f.c_str());
}

TEST(HostOutput, UnknownFormatIsAUsageError)
{
    std::string out;
    EXPECT_EQ(run("echo 'A cat.' | " + std::string(EJMT_EXE) + " --format xml 2>&1", &out), 2);
    EXPECT_NE(out.find("unknown format 'xml'"), std::string::npos) << out;
}

// The JSON keeps the raw property text and gives it structured beside it.
TEST(HostOutput, JsonPropertiesStructured)
{
    std::string out;
    ASSERT_EQ(run("echo 'Each word is looked up.' | " + std::string(EJMT_EXE) + " --json", &out), 0);
    EXPECT_NE(out.find("\"props\":\"(tns pst)(spcl x3)(infhd 1)(suw looked up)(frd (fr c)(or c)(mn c))\","
                       "\"prop\":{\"tns\":[\"pst\"],\"spcl\":[\"x3\"],\"infhd\":[\"1\"],\"suw\":[\"looked\",\"up\"],"
                       "\"frd\":{\"fr\":[\"c\"],\"or\":[\"c\"],\"mn\":[\"c\"]}}"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"props\":\"\",\"prop\":{}"), std::string::npos) << out;
}

// `--json show` gives the entry's fields, not the display text.
TEST(HostOutput, JsonShowGivesFields)
{
    std::string out;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --json show sample", &out), 0);
    EXPECT_EQ(out, "[{\"word\":\"sample\",\"pos\":\"n\",\"posname\":\"名詞\",\"priority\":false,\"masked\":false,"
                   "\"translations\":[{\"form\":\"見本\",\"marks\":[\"u\"],\"fields\":[]},"
                   "{\"form\":\"サンプル\",\"marks\":[\"u\"],\"fields\":[]}]}]\n");
    EXPECT_EQ(out.find("\\u0011"), std::string::npos);
}

} // namespace
