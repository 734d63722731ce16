// The host program's token and CoNLL-U output over real analyses: the
// sample text and a table of sentences that are hard to place (capitals,
// inflected words, contractions, multi-byte characters, several sentences
// on one line, a number read as its value).  CoNLL-U is checked by a small
// checker of its own (ten columns, IDs in order, a blank line after each
// sentence); every word's offset and length must give back, from the input
// line, exactly the text printed as written.  Run as real processes.
#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"
#include "support/missing.h"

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

// A text for a failure message: control bytes and bytes beyond ASCII as
// \xNN.
std::string shown(const std::string &s)
{
    std::string o;
    for (unsigned char c : s) {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02X", c);
        o += c < 0x20 || c >= 0x7F ? std::string(b) : std::string(1, static_cast<char>(c));
    }
    return o;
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
// ended by one blank line; one "# sent_id" and one "# text" in each, the
// text the words joined as their SpaceAfter says; ten columns, none empty,
// IDs 1, 2, ... in each sentence, a universal part of speech, FEATS sorted
// Name=Value pairs, MISC as NAME=VALUE.  Failures are test failures; the
// sentences are returned.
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
    std::string text, joined;
    int ids = 0, texts = 0;
    std::set<std::string> sent_ids;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + l);
        if (l.empty()) {
            EXPECT_TRUE(in) << "a blank line that ends no sentence";
            EXPECT_EQ(ids, 1) << "a sentence needs one # sent_id";
            EXPECT_EQ(texts, 1) << "a sentence needs one # text";
            EXPECT_EQ(joined, text) << "# text is not its words joined as SpaceAfter says";
            s.words.push_back(cur);
            s.texts.push_back(text);
            cur.clear();
            text.clear();
            joined.clear();
            ids = texts = 0;
            in = false;
            continue;
        }
        if (l[0] == '#') {
            EXPECT_FALSE(in) << "a comment among the word lines";
            if (l.rfind("# text = ", 0) == 0) {
                text = l.substr(9);
                ++texts;
            }
            if (l.rfind("# sent_id = ", 0) == 0) {
                ++ids;
                EXPECT_TRUE(sent_ids.insert(l.substr(12)).second) << "sent_id twice";
                EXPECT_GT(l.size(), 12u);
            }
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
                size_t eq = feats[k].find('=');
                EXPECT_TRUE(eq != std::string::npos && eq > 0 && eq + 1 < feats[k].size() &&
                            std::isupper(static_cast<unsigned char>(feats[k][0])) &&
                            std::isalnum(static_cast<unsigned char>(feats[k][eq + 1])))
                    << f[5];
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
        if (!cur.empty())
            joined += cur.back()[9].find("SpaceAfter=No") == std::string::npos ? " " : "";
        joined += f[1];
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

// Every byte of the input that is not a blank (a control byte counts as
// one) lies in some word that the CoNLL-U output places by its Line,
// Offset and Length.
void expect_covered(const sentences &s, const std::string &input, const std::string &name)
{
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i < input.size(); ++i)
        if (input[i] == '\n')
            starts.push_back(i + 1);
    std::vector<bool> in_word(input.size());
    for (const auto &sent : s.words)
        for (const auto &w : sent) {
            std::map<std::string, std::string> m = misc(w);
            if (!m.count("Line"))
                continue;
            size_t at = starts.at(std::stoul(m["Line"]) - 1) + std::stoul(m["Offset"]);
            for (size_t k = at; k < at + std::stoul(m["Length"]) && k < input.size(); ++k)
                in_word[k] = true;
        }
    int missed = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(input[i]);
        if (c == 0xC2 && i + 1 < input.size() && (input[i + 1] & 0xE0) == 0x80) {
            ++i;   // a C1 control character (U+0080-U+009F) is a blank
            continue;
        }
        if (c > 0x20 && c != 0x7F && !in_word[i] && ++missed <= 5)
            ADD_FAILURE() << name << ": byte " << i << " ('" << input.substr(i, 12) << "') is in no word";
    }
}

// The whole format over real text: the licence texts of the system where
// it has them, and a notice of hyphenated words, numbers and symbols of
// our own, with a page break and control bytes among its sentences; all
// in one run, each input a document of its own.
TEST(HostOutput, ConlluHoldsOverRealText)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
        if (e.is_regular_file() && !e.is_symlink())
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    const std::string notice = slurp(std::string(EJ_TEST_DATA_DIR) + "/text/hyphens-numbers-symbols.txt");
    ASSERT_FALSE(notice.empty());
    std::string paged = notice;
    paged.insert(paged.find("Questions?"), "\f\n");
    paged.insert(paged.find(" nobody"), "\x05");
    paged.insert(paged.find(" may break"), "\x7f");
    paged.insert(paged.find("Well-known"), "\x01\x02");
    std::string f = temp_file(paged);
    files.push_back(std::string(EJ_TEST_DATA_DIR) + "/text/hyphens-numbers-symbols.txt");
    files.push_back(f);
    std::string args, out;
    for (const std::string &file : files)
        args += " '" + file + "'";
    EXPECT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --format conllu" + args + " 2>/dev/null", &out), 0);
    check_conllu(out);
    // Each document by itself: its words cover its text.
    size_t at = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        std::string head = "# newdoc id = " + file + "\n";
        size_t b = out.find(head, at);
        ASSERT_NE(b, std::string::npos) << "no document for it";
        size_t e = out.find("# newdoc id = ", b + head.size());
        std::string doc = out.substr(b + head.size(), e == std::string::npos ? std::string::npos : e - b - head.size());
        sentences s = check_conllu(doc);
        EXPECT_FALSE(s.words.empty());
        expect_covered(s, slurp(file), file);
        at = b + head.size();
    }
    unlink(f.c_str());
    if (files.size() == 2)
        EJT_MISSING("no licence texts in /usr/share/common-licenses (Debian: base-files): only the notice was read");
}

// The same over words in no order at all, with control bytes and
// characters (C0 and C1), invalid bytes, tabs and page breaks among them:
// whatever the analysis makes of such a text (a
// node over several words, a word of a control byte), the format holds.
TEST(HostOutput, ConlluHoldsOverShuffledWords)
{
    static const char *const words[] = {
        "the", "cat", "dog", "runs", "non-free", "peer-to-peer", "don't", "can't", "3.5", "$2.25M", "Mr.",
        "Smith's", "rivals'", "(a)", "[b]", "{c}", "\"q\"", "'x'", "--", "-", "/", "&", "@", "#", "%",
        "caf\xc3\xa9", "na\xc3\xafve", "\xe6\x9d\xb1\xe4\xba\xac", "\xe2\x98\x83", "\xf0\x9f\x98\x80",
        "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3", "e.g.", "i.e.", "U.S.A.", "well-known", "1,000", "x-ray",
        "co-op", "A.", "B.", "...", "!?", "?!", ";", "looked up", "gonna", "cannot"};
    static const char *const controls[] = {"\x01", "\x05", "\x7f", "\f", "\t", "\x1b", "\xc2\x80",
                                           "\xc2\x85", "\xc2\x9c", "\xc2\x9f", "\xff", "\xe2\x98"};
    const uint32_t ncontrols = sizeof controls / sizeof *controls;
    static const char *const ends[] = {".", "!", "?", "", "."};
    uint32_t seed = 7;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::string text;
    for (int line = 0; line < 300; ++line) {
        for (uint32_t w = 0, n = 1 + next(14); w < n; ++w) {
            text += w ? " " : "";
            if (next(100) < 8)
                text += controls[next(ncontrols)];
            text += words[next(sizeof words / sizeof *words)];
            if (next(100) < 5)
                text += controls[next(ncontrols)];
        }
        text += ends[next(5)] + std::string(next(100) < 20 ? "\n\n" : "\n");
    }
    std::string f = temp_file(text);
    for (const char *how : {"", " --lines"}) {
        SCOPED_TRACE(how);
        std::string out;
        EXPECT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --format conllu" + how + " " + f + " 2>/dev/null", &out),
                  0);
        sentences s = check_conllu(out);
        EXPECT_GT(s.words.size(), 250u);
        expect_covered(s, text, f);
    }
    unlink(f.c_str());
}

// A C1 control character is a blank, as a C0 one: the words around it
// are placed and the next sentence keeps its own.
TEST(HostOutput, C1ControlsAreBlanks)
{
    struct c {
        const char *format;
        std::string text, want;
    } cases[] = {
        {"tokens", "The cat \xc2\x85 sat on the mat. A dog ran.\n",
         "The 0\ncat 4\nsat 11\non 15\nthe 18\nmat 22\n. 25\n\nA 27\ndog 29\nran 33\n. 36\n\n"},
        {"tokens", "x\xc2\x9cy \xc2\x80\xc2\x9f z.\n", "x 0\ny 3\nz 10\n. 11\n\n"},
        {"conllu", "x \xc2\x9c y.\n", "x 0\ny 5\n. 6\n\n"},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.text);
        std::string f = temp_file(k.text), out;
        ASSERT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --format " + k.format + " " + f + " 2>/dev/null", &out),
                  0);
        // The word as written and its offset, a blank line after a sentence.
        std::string got;
        bool conllu = std::string(k.format) == "conllu";
        for (const std::string &l : split(out, '\n')) {
            std::vector<std::string> t = split(l, '\t');
            if (l.empty()) {
                if (!got.empty() && (got.size() < 2 || got.compare(got.size() - 2, 2, "\n\n") != 0))
                    got += "\n";
            } else if (conllu && t.size() == 10)
                got += t[1] + " " + misc(t)["Offset"] + "\n";
            else if (!conllu && t.size() > 5)
                got += t[0] + " " + t[5] + "\n";
        }
        EXPECT_EQ(got, k.want) << out;
        unlink(f.c_str());
    }
}

// A word of the path is placed inside its own sentence only: control bytes
// in the first sentence leave the second its first word.
TEST(HostOutput, WordsStayInTheirOwnSentence)
{
    std::string f = temp_file("The mat\x05. \x06The dog ran.\n"), toks, conll;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --format tokens " + f + " 2>/dev/null", &toks), 0);
    std::vector<std::string> sents;
    size_t at = 0;
    for (size_t e; (e = toks.find("\n\n", at)) != std::string::npos; at = e + 2)
        sents.push_back(toks.substr(at, e - at));
    ASSERT_EQ(sents.size(), 2u) << toks;
    EXPECT_EQ(sents[0].find("The\t_"), std::string::npos) << toks;
    EXPECT_EQ(sents[1].rfind("The\tthe\tdet\tDET\t\t11\t3\t1\n", 0), 0u) << toks;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --format conllu " + f + " 2>/dev/null", &conll), 0);
    sentences s = check_conllu(conll);
    ASSERT_EQ(s.texts.size(), 2u) << conll;
    EXPECT_EQ(s.texts[0], "The mat .");
    EXPECT_EQ(s.texts[1], "The dog ran.");
    unlink(f.c_str());
}

// A page break on a line of its own is a sentence of the engine's whose one
// word is the control byte: no format but the JSON prints it, no format
// prints a word that is not in the input, and CoNLL-U does not give its
// number to another.
TEST(HostOutput, APageBreakIsNoSentenceInAnyFormat)
{
    for (const char *brk : {"\f", "\f\f", "\f \f"}) {
        SCOPED_TRACE(shown(brk));
        const std::string text = std::string("First page.\n") + brk + "\nSecond page.\n";
        std::string f = temp_file(text), toks, conll, lat, json;
        const std::string ejmt = std::string(EJMT_EXE) + " --user-dir none --format ";
        ASSERT_EQ(run(ejmt + "tokens " + f, &toks), 0);
        ASSERT_EQ(run(ejmt + "conllu " + f, &conll), 0);
        ASSERT_EQ(run(ejmt + "lattice " + f, &lat), 0);
        ASSERT_EQ(run(ejmt + "json " + f, &json), 0);
        // The tokens: two sentences, each word the input's text at its place.
        std::vector<std::string> lines = split(text, '\n');
        std::string words;
        for (const std::string &l : split(toks, '\n')) {
            std::vector<std::string> t = split(l, '\t');
            if (l.empty()) {
                words += "|";
                continue;
            }
            ASSERT_EQ(t.size(), 8u) << l;
            ASSERT_NE(t[5], "-") << l;
            EXPECT_EQ(named(lines, std::stoul(t[7]), std::stoul(t[5]), std::stoul(t[6])), t[0]) << l;
            words += t[0] + " ";
        }
        EXPECT_EQ(words, "First page . |Second page . ||") << toks;
        // CoNLL-U: the same two, the second numbered as the JSON numbers it.
        sentences s = check_conllu(conll);
        ASSERT_EQ(s.texts.size(), 2u) << conll;
        EXPECT_EQ(s.texts[1], "Second page.");
        std::vector<size_t> paths = json_paths(json);
        EXPECT_EQ(paths.size(), 3u) << "the JSON keeps the engine's sentence";
        EXPECT_NE(conll.find("# sent_id = " + std::to_string(paths.size()) + "\n# text = Second page.\n"),
                  std::string::npos)
            << conll;
        // The lattice: two sentences, no record of the page break.
        size_t eos = 0;
        for (const std::string &l : split(lat, '\n'))
            eos += l.rfind("EOS", 0) == 0;
        EXPECT_EQ(eos, 2u) << lat;
        EXPECT_EQ(lat.find('\f'), std::string::npos) << lat;
        unlink(f.c_str());
    }
}

// A no-break, thin or other Unicode blank stands between words as an ASCII
// blank does: in no FORM and no token, and `# text` is still the words
// joined as SpaceAfter says; the words are those of the text with ASCII
// blanks.
TEST(HostOutput, UnicodeBlanksStayOutsideWords)
{
    const std::string plain = "In 2002 the fee rose \xe2\x80\x94 a lot, 5 %.\n";
    const char *const blanks[] = {"\xc2\xa0",     "\xe2\x80\x89", "\xe2\x80\xaf", "\xe2\x80\x80", "\xe2\x80\x8a",
                                  "\xe2\x81\x9f", "\xe3\x80\x80", "\xe2\x80\xa8", "\xe1\x9a\x80"};
    auto forms = [](const std::string &conll) {
        std::string o;
        for (const auto &sent : check_conllu(conll).words)
            for (const auto &w : sent)
                o += w[1] + "/" + w[2] + " ";
        return o;
    };
    const std::string ejmt = std::string(EJMT_EXE) + " --user-dir none --format ";
    std::string pf = temp_file(plain), want;
    ASSERT_EQ(run(ejmt + "conllu " + pf, &want), 0);
    unlink(pf.c_str());
    for (const char *b : blanks) {
        SCOPED_TRACE(shown(b));
        std::string text = plain;
        for (size_t at = 0; (at = text.find(' ', at)) != std::string::npos; at += std::strlen(b))
            text.replace(at, 1, b);
        std::string f = temp_file(text), conll, toks;
        ASSERT_EQ(run(ejmt + "conllu " + f + " 2>/dev/null", &conll), 0);
        ASSERT_EQ(run(ejmt + "tokens " + f + " 2>/dev/null", &toks), 0);
        EXPECT_EQ(conll.find(b), std::string::npos) << conll;
        EXPECT_EQ(toks.find(b), std::string::npos) << toks;
        EXPECT_EQ(forms(conll), forms(want)) << conll;
        sentences s = check_conllu(conll);
        ASSERT_EQ(s.texts.size(), 1u);
        EXPECT_EQ(s.texts[0], "In 2002 the fee rose \xe2\x80\x94 a lot, 5 %.");
        unlink(f.c_str());
    }
}

// The data folders the placement tests read: the sample, and the English
// data set where it is built.
std::vector<std::string> data_folders()
{
    std::vector<std::string> v = {std::string(EJ_BINARY_DIR) + "/sample"};
    std::string en = std::string(EJ_BINARY_DIR) + "/english";
    if (access((en + "/ejcom.dic").c_str(), R_OK) == 0)
        v.push_back(en);
    return v;
}

// UD English's parts of speech where ours are finer or coarser: the
// infinitive's "to" is a particle; "have" before a past participle (also
// past a negation or an adverb) is the perfect's auxiliary, as "be" always
// is, while "have" of its own (and before an object) stays a verb.
TEST(HostOutput, ConlluWritesToAndThePerfectsHaveAsUDEnglishDoes)
{
    const struct {
        const char *text, *word, *upos;
        bool english_only;   // the sample data reads "to" as a preposition and lacks "yet"
    } cases[] = {
        {"I want to go home.", "to", "PART", true},
        {"I have eaten the cake.", "have", "AUX", false},
        {"She has not often been there.", "has", "AUX", false},
        // The table's own example: "yet" between is the adverb.
        {"It has not yet been done.", "has", "AUX", true},
        {"It has not yet been done.", "yet", "ADV", true},
        {"Having eaten, we left.", "Having", "AUX", false},
        {"I have a car.", "have", "VERB", false},
        {"I had my car washed.", "had", "VERB", false},
    };
    for (const std::string &dic : data_folders()) {
        const bool english = dic.find("/english") != std::string::npos;
        for (const auto &c : cases) {
            if (c.english_only && !english)
                continue;
            std::string f = temp_file(std::string(c.text) + "\n"), out;
            ASSERT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --dic " + dic + " --format conllu " + f, &out),
                      0);
            sentences s = check_conllu(out);
            ASSERT_EQ(s.words.size(), 1u) << out;
            std::string got;
            for (const auto &w : s.words[0])
                if (w[1] == c.word)
                    got = w[3];
            EXPECT_EQ(got, c.upos) << c.text << " over " << dic << "\n" << out;
            unlink(f.c_str());
        }
    }
}

// A list whose first item ends the sentence before it: every item line,
// the one after a carried-over item too, is a sentence of its own in
// CoNLL-U and in the tokens, as each is when the lines stand alone.
TEST(HostOutput, EveryListLineIsASentenceOfItsOwn)
{
    const struct {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"(a) It reads it\n- It closes\n* It ends\n", {"(a) It reads it", "- It closes", "* It ends"}},
        {"(a) It reads it\n- It closes\n- It ends\n", {"(a) It reads it", "- It closes", "- It ends"}},
        {"- It closes\n* It ends\n", {"- It closes", "* It ends"}},
    };
    for (const std::string &dic : data_folders())
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.text) + " over " + dic);
            std::string f = temp_file(c.text), conll, toks;
            const std::string ejmt = std::string(EJMT_EXE) + " --user-dir none --dic " + dic + " --format ";
            ASSERT_EQ(run(ejmt + "conllu " + f, &conll), 0);
            ASSERT_EQ(run(ejmt + "tokens " + f, &toks), 0);
            EXPECT_EQ(check_conllu(conll).texts, c.want) << conll;
            std::vector<std::string> got;
            std::string cur;
            for (const std::string &l : split(toks, '\n')) {
                if (l.empty()) {
                    if (!cur.empty())
                        got.push_back(cur);
                    cur.clear();
                    continue;
                }
                cur += (cur.empty() ? "" : " ") + split(l, '\t')[0];
            }
            EXPECT_EQ(got, c.want) << toks;
            unlink(f.c_str());
        }
}

// Sentences whose words repeat a written form: two contractions in a row,
// reduplicated hyphen words read as two words.  Each word's form is the
// written text of its own word, divided where its readings divide it.
struct ownform {
    const char *text, *forms;
    std::vector<std::string> pairs;   // FORM/LEMMA the tokens must hold
};
const ownform own_forms[] = {
    {"They'll they'll think I did something.", "They 'll they 'll think I did something .",
     {"They/they", "'ll/will", "did/do"}},
    {"The go-go dancers bought chi-chi hats.", "The go go dancers bought chi chi hats .", {"go/go", "chi/chi"}},
    {"A buzz-buzz sound came from Baden-Baden.", "A buzz buzz sound came from Baden Baden .",
     {"buzz/buzz", "Baden/Baden"}},
    {"I don't, don't you?", "I do n't , do n't you ?", {"do/do", "n't/not"}},
    {"We can't, can't we?", "We ca n't , ca n't we ?", {"ca/can", "n't/not"}},
    {"It is gonna gonna rain.", "It is gon na gon na rain .", {"gon/go", "na/to"}},
    {"She's she's gone.", "She 's she 's gone .", {"She/she", "she/she"}},
};

TEST(HostOutput, EachFormIsTheTextOfItsOwnWord)
{
    for (const std::string &dic : data_folders())
        for (const ownform &c : own_forms) {
            SCOPED_TRACE(dic + ": " + c.text);
            std::string f = temp_file(std::string(c.text) + "\n"), out;
            ASSERT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --format tokens -d " + dic + " " + f, &out), 0);
            std::string forms;
            std::set<std::string> pairs;
            for (const std::string &l : split(out, '\n')) {
                std::vector<std::string> t = split(l, '\t');
                if (t.size() < 2)
                    continue;
                forms += (forms.empty() ? "" : " ") + t[0];
                pairs.insert(t[0] + "/" + t[1]);
            }
            EXPECT_EQ(forms, c.forms) << out;
            for (const std::string &p : c.pairs)
                EXPECT_TRUE(pairs.count(p)) << "no " << p << "\n" << out;
            unlink(f.c_str());
        }
}

// Whether the text w that the tokens print as written is the form s that
// the analysis noted (`suw`): letters in either case, a blank of s for a
// blank or a hyphen of w (a phrase read across "de-facto"), a character
// beyond ASCII of w for itself or the one character the engine got in its
// place (an ASCII form, or 〓).  With `prefix`, w may go on after s.
bool agrees(const std::string &w, const std::string &s, bool prefix = false)
{
    auto len = [](unsigned char c) { return c >= 0xF0 ? 4u : c >= 0xE0 ? 3u : c >= 0xC0 ? 2u : 1u; };
    size_t i = 0, k = 0;
    while (k < s.size()) {
        if (i >= w.size())
            return false;
        unsigned char a = static_cast<unsigned char>(w[i]), b = static_cast<unsigned char>(s[k]);
        if (b == ' ') {
            if (a != ' ' && a != '-')
                return false;
        } else if (a >= 0x80) {
            size_t n = len(a), m = len(b);
            if (b >= 0x80 && s.compare(k, m, w, i, n) != 0 && s.compare(k, m, "\xe3\x80\x93") != 0)
                return false;
            i += n;
            k += m;
            continue;
        } else if (std::tolower(a) != std::tolower(b)) {
            return false;
        }
        ++i;
        ++k;
    }
    return prefix || i == w.size();
}

// Over real text, every word of the tokens is the written form of its own
// node of the chosen path (the lattice of the same run): the form the
// analysis noted, or with the next or the one before, the two readings of
// one cut word, that form divided; a reading over more positions than its
// noted form (the possessive "rivals'" noted as "rivals") may take in what
// is attached to it.
TEST(HostOutput, FormsBelongToTheirNodesOverRealText)
{
    std::vector<std::string> files = {std::string(EJ_SOURCE_DIR) + "/data/sample.txt",
                                      std::string(EJ_SOURCE_DIR) + "/tests/data/golden/english.txt",
                                      std::string(EJ_TEST_DATA_DIR) + "/text/hyphens-numbers-symbols.txt"};
    std::string table;
    for (const ownform &c : own_forms)
        table += std::string(c.text) + "\n";
    std::string tf = temp_file(table);
    files.push_back(tf);
    std::error_code ec;
    std::vector<std::string> licences;
    for (const auto &e : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
        if (e.is_regular_file() && !e.is_symlink())
            licences.push_back(e.path().string());
    std::sort(licences.begin(), licences.end());
    files.insert(files.end(), licences.begin(), licences.end());
    std::string args;
    for (const std::string &file : files)
        args += " '" + file + "'";
    struct node {
        std::string suw;
        int span;
    };
    for (const std::string &dic : data_folders()) {
        SCOPED_TRACE(dic);
        std::string lat, toks;
        const std::string ejmt = std::string(EJMT_EXE) + " --user-dir none -d " + dic + " --format ";
        ASSERT_EQ(run(ejmt + "lattice" + args + " 2>/dev/null", &lat), 0);
        ASSERT_EQ(run(ejmt + "tokens" + args + " 2>/dev/null", &toks), 0);
        // The path's words of each sentence, from the lattice.
        std::vector<std::vector<node>> sents;
        std::map<int, std::vector<std::string>> recs;
        for (const std::string &l : split(lat, '\n')) {
            std::vector<std::string> f = split(l, '\t');
            if (f[0] == "EOS") {
                std::vector<node> path;
                for (const std::string &n : split(f.size() > 1 ? f[1] : "", ' ')) {
                    const std::vector<std::string> &r = recs[std::atoi(n.c_str())];
                    if (r.size() < 9 || std::all_of(r[1].begin(), r[1].end(), [](unsigned char c) {
                            return c <= 0x20 || c == 0x7F;
                        }))
                        continue;   // the end node, a word of control bytes
                    size_t at = r[8].find("(suw ");
                    path.push_back({at == std::string::npos ? "" : r[8].substr(at + 5, r[8].find(')', at) - at - 5),
                                    std::atoi(r[4].c_str())});
                }
                sents.push_back(path);
                recs.clear();
            } else if (f.size() >= 9) {
                recs[std::atoi(f[0].c_str())] = f;
            }
        }
        std::vector<std::vector<std::string>> written(1);
        for (const std::string &l : split(toks, '\n')) {
            if (l.empty())
                written.push_back({});
            else
                written.back().push_back(split(l, '\t')[0]);
        }
        written.pop_back();   // after the last sentence's empty line
        if (!written.empty() && written.back().empty())
            written.pop_back();
        ASSERT_EQ(sents.size(), written.size());
        size_t checked = 0, wrong = 0;
        for (size_t i = 0; i < sents.size(); ++i) {
            const std::vector<node> &p = sents[i];
            const std::vector<std::string> &w = written[i];
            ASSERT_EQ(p.size(), w.size()) << "sentence " << i + 1;
            for (size_t k = 0; k < p.size(); ++k) {
                const std::string &s = p[k].suw;
                if (s.empty())
                    continue;
                ++checked;
                bool ok = agrees(w[k], s) || (p[k].span > 1 && agrees(w[k], s, true)) ||
                          (k + 1 < p.size() && p[k + 1].suw == s && agrees(w[k] + w[k + 1], s)) ||
                          (k > 0 && p[k - 1].suw == s && agrees(w[k - 1] + w[k], s));
                if (!ok && ++wrong <= 10) {
                    std::string line;
                    for (const std::string &x : w)
                        line += x + " ";
                    ADD_FAILURE() << "'" << w[k] << "' is not the written form '" << s << "' of its node, in: " << line;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "of " << checked;
        EXPECT_GT(checked, 400u);
    }
    unlink(tf.c_str());
    if (licences.empty())
        EJT_MISSING("no licence texts in /usr/share/common-licenses (Debian: base-files): only our own texts were read");
}

// Several inputs: CoNLL-U names each document where it starts, and the
// sentence numbers run on; one input alone names none.
TEST(HostOutput, SeveralInputsAreDocuments)
{
    std::string a = temp_file("The cat sleeps.\n"), b = temp_file("A dog runs. It barks.\n"), out;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --format conllu " + a + " " + b, &out), 0);
    check_conllu(out);
    std::string heads;
    for (const std::string &l : split(out, '\n'))
        if (l.rfind("# newdoc", 0) == 0 || l.rfind("# sent_id", 0) == 0)
            heads += l + "\n";
    EXPECT_EQ(heads, "# newdoc id = " + a + "\n# sent_id = 1\n# newdoc id = " + b +
                         "\n# sent_id = 2\n# sent_id = 3\n");
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --format conllu " + a, &out), 0);
    EXPECT_EQ(out.find("# newdoc"), std::string::npos);
    unlink(a.c_str());
    unlink(b.c_str());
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
