// The sample sentences through the host program and the whole engine: the
// ordering rules choose each word's reading; with an ordering rule file
// built from an empty source the first-listed reading stays.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "morph/rules_fixture.h"

namespace {

// What the host prints for the text (one line of input), standard error
// included.
std::string host_output(const std::string &args, const std::string &text)
{
    ejt::tmpdir d;
    ejt::write_file(d / "in.txt", text + "\n");
    std::string cmd = std::string(EJMT_EXE) + " --user-dir none " + args + " " + (d / "in.txt") + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return "?";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// One sentence of the lattice format: the fields of each node line by node
// number, and the node numbers of the chosen path.
struct lattice_sentence {
    std::map<std::string, std::vector<std::string>> nodes;
    std::vector<std::string> path;
};

std::vector<lattice_sentence> parse_lattice(const std::string &out)
{
    std::vector<lattice_sentence> sents(1);
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ls(line);
        std::string part;
        while (std::getline(ls, part, '\t'))
            f.push_back(part);
        if (!f.empty() && f[0] == "EOS") {
            std::istringstream ps(f.size() > 1 ? f[1] : "");
            std::string id;
            while (ps >> id)
                sents.back().path.push_back(id);
            sents.emplace_back();
        } else if (f.size() > 5) {
            sents.back().nodes[f[0]] = f;
        }
    }
    sents.pop_back();
    return sents;
}

// "word/pos" of the chosen path of every sentence of the text, one string
// per sentence.
std::vector<std::string> chosen_all(const std::string &dic, const std::string &text)
{
    std::vector<std::string> got;
    for (const lattice_sentence &st : parse_lattice(host_output("--dic " + dic, text))) {
        std::string s;
        for (const std::string &id : st.path) {
            auto it = st.nodes.find(id);
            if (it != st.nodes.end() && it->second[1] + it->second[5] != "")
                s += (s.empty() ? "" : " ") + it->second[1] + "/" + it->second[5];
        }
        got.push_back(s);
    }
    return got;
}

// "word/pos" of every node on the chosen path of the one sentence.
std::string chosen(const std::string &dic, const std::string &sentence)
{
    std::vector<std::string> got = chosen_all(dic, sentence);
    return got.empty() ? "?" : got.back();
}

TEST(Sentences, RulesChooseTheReading)
{
    const std::string sample = std::string(EJ_BINARY_DIR) + "/sample";
    // The readings that matter; the other words are the analysis's.
    struct {
        const char *text;
        std::vector<const char *> want;
    } cases[] = {
        {"The can is red.", {"can/n"}},
        {"I can walk.", {"can/aux", "walk/vi"}},
        {"They want to walk.", {"walk/vi"}},
        {"We book a room.", {"book/vt"}},
        {"Open the door.", {"open/vt"}},
    };
    for (auto &c : cases) {
        std::string got = " " + chosen(sample, c.text) + " ";
        for (const char *w : c.want)
            EXPECT_NE(got.find(std::string(" ") + w + " "), std::string::npos) << c.text << ":" << got;
    }

    // Without ordering rules the reading listed first wins.
    ejt::tmpdir d;
    std::filesystem::copy(sample, d.path, std::filesystem::copy_options::recursive);
    ejt::write_file(d / "empty.rul", "");
    ASSERT_EQ(ejt::ejdata("ichie --lextbl " + ejt::src("ejlextbl.txt") + " -o " + (d / "ichie.dic") + " " +
                          (d / "empty.rul")),
              0);
    EXPECT_NE((" " + chosen(d.str(), "The can is red.") + " ").find(" can/aux "), std::string::npos);
    EXPECT_NE((" " + chosen(d.str(), "I can walk.") + " ").find(" walk/n "), std::string::npos);
}

// The reader and the stages on ordinary prose: abbreviations that do not
// end a sentence, contractions cut into their words, a colon that is no
// number.  Each case gives the sentences and readings that must be there.
TEST(Sentences, ProseReadsAsWritten)
{
    const std::string sample = std::string(EJ_BINARY_DIR) + "/sample";
    struct {
        const char *text;
        size_t sentences;
        std::vector<const char *> want;   // in the first sentence
    } cases[] = {
        {"Linux vs. Windows is a debate.", 1, {"vs./pre"}},
        {"Use e.g. Linux tools.", 1, {"e.g./adv"}},
        {"It needs approx. 5 MB.", 1, {"approx./adv", "5/dig"}},
        {"It came on Jan. 5 and left.", 1, {"Jan./n", "5/dig"}},
        {"See Fig. 3 and No. 4 below.", 1, {"Fig./n", "No./n"}},
        {"Compare it, cf. Smith there.", 1, {"cf./vt"}},
        {"He moved to the U.S. He likes it.", 2, {"U.S./nam"}},
        {"You're right.", 1, {"you/np", "be/vb", "right/adj"}},
        {"It's free.", 1, {"it/np", "be/vb", "free/adj"}},
        {"We'll see it.", 1, {"we/np", "will/aux", "see/vt"}},
        {"I've seen it.", 1, {"I/np", "have/vh", "see/ppt"}},
        {"It doesn't work.", 1, {"do/vt", "not/deny"}},
        {"They aren't free.", 1, {"be/vb", "not/deny"}},
        {"It is short: yes.", 2, {"short/adj"}},
    };
    for (auto &c : cases) {
        auto got = chosen_all(sample, c.text);
        ASSERT_FALSE(got.empty()) << c.text;
        EXPECT_EQ(got.size(), c.sentences) << c.text;
        std::string first = " " + got[0] + " ";
        for (const char *w : c.want)
            EXPECT_NE(first.find(std::string(" ") + w + " "), std::string::npos) << c.text << ": " << first;
        for (const std::string &s : got)
            EXPECT_EQ((" " + s + " ").find(" :/dig "), std::string::npos) << c.text << ": " << s;
    }
}

// A dictionary that lists a numeral and a word that a prefix divides: the
// numeral keeps its number reading, and the path through the divided word
// covers every position (no position is skipped after it).
TEST(Sentences, ListedNumeralsAndDividedWords)
{
    const std::string sample = std::string(EJ_BINARY_DIR) + "/sample";
    ejt::tmpdir d;
    std::filesystem::copy(sample, d.path, std::filesystem::copy_options::recursive);
    std::string lex = ejt::read_file(ejt::src("ejcom.lex")) + "3 | n | 三\n3 | adj | 三つの\n"
                      "install | vt | /vS.導入\nline | n | 行\nfile | n | ファイル\n";
    ejt::write_file(d / "big.lex", lex);
    ASSERT_EQ(ejt::ejdata("dic --kind common --lexver 1 --rules " + ejt::src("ichie.rul") + " --lextbl " +
                          ejt::src("ejlextbl.txt") + " --schema " + ejt::src("dictbl.sch") + " -o " +
                          (d / "ejcom.dic") + " " + (d / "big.lex")),
              0);

    // The numeral's number reading stands beside the dictionary's.
    std::string out = host_output("--dic " + d.str(), "Read all 3 lines.");
    EXPECT_NE(out.find("\t3\t3\t3\t1\tdig\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\t3\t3\t3\t1\tn\t"), std::string::npos) << out;
    auto got = chosen_all(d.str(), "Read all 3 lines.");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE((" " + got[0] + " ").find(" 3/dig "), std::string::npos) << got[0];

    // Preinstalled: the whole word's reading reaches over both parts'
    // positions, so the next word starts where the word ends.
    out = host_output("--format tokens --dic " + d.str(), "Preinstalled files are kept.");
    EXPECT_NE(out.find("Preinstalled\t"), std::string::npos) << out;
    EXPECT_NE(out.find("files\tfile\t"), std::string::npos) << out;

    // The positions of the lattice: every chosen node starts where the one
    // before it ends.
    out = host_output("--dic " + d.str(), "Preinstalled files are kept.");
    std::vector<lattice_sentence> sents = parse_lattice(out);
    ASSERT_EQ(sents.size(), 1u) << out;
    EXPECT_NE(out.find("\tinstall\tinstall\t"), std::string::npos) << "no division: " << out;
    int next = 1;
    for (const std::string &id : sents[0].path) {
        auto it = sents[0].nodes.find(id);
        ASSERT_TRUE(it != sents[0].nodes.end()) << id;
        int pos = std::stoi(it->second[3]), span = std::stoi(it->second[4]);
        EXPECT_EQ(pos, next) << "node " << id << " in " << out;
        next = pos + span;
    }
}

// A phrase entry matches in its own case: a capital lowered inside a
// sentence reads a word but no phrase; the first word of a sentence may
// be lowered.
TEST(Sentences, PhrasesMatchInTheirOwnCase)
{
    const std::string sample = std::string(EJ_BINARY_DIR) + "/sample";
    ejt::tmpdir d;
    std::filesystem::copy(sample, d.path, std::filesystem::copy_options::recursive);
    ejt::write_file(d / "big.lex", ejt::read_file(ejt::src("ejcom.lex")) +
                                       "public domain | n | パブリックドメイン\npublic | adj | 公の\n"
                                       "domain | n | 領域\n");
    ASSERT_EQ(ejt::ejdata("dic --kind common --lexver 1 --rules " + ejt::src("ichie.rul") + " --lextbl " +
                          ejt::src("ejlextbl.txt") + " --schema " + ejt::src("dictbl.sch") + " -o " +
                          (d / "ejcom.dic") + " " + (d / "big.lex")),
              0);
    struct {
        const char *text;
        bool phrase;
    } cases[] = {
        {"It is in the public domain now.", true},
        {"Public domain works are free.", true},
        {"It is in the Public Domain now.", false},
        {"It is in the public Domain now.", false},
    };
    for (auto &c : cases) {
        std::string out = host_output("--dic " + d.str(), c.text);
        EXPECT_EQ(out.find("\tpublic domain\t") != std::string::npos, c.phrase) << c.text << ":\n" << out;
    }
}

} // namespace
