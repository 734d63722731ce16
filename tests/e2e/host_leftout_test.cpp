// A sentence the engine cannot take costs that sentence alone: a word
// hyphenated over a line end after a bracket keeps the analysis going and
// the readings of the words before it, and a sentence the engine refuses
// (too many readings for its lattice) is named where it stands, left out,
// and the text after it analysed and learnt, the run failing at its end.
// Run as real processes over real files.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"
#include "support/scratch.h"

namespace {

using ejt::run;

struct result {
    int rc;
    std::string out, err;
};

// ejmt ARGS with `text` on standard input.
result host(const ejt::tmpdir &d, const std::string &args, const std::string &text)
{
    std::string in = d / "input.txt", err = d / "err.txt";
    ejt::write_file(in, text);
    result r;
    r.rc = run("LC_ALL=C " + std::string(EJMT_EXE) + " " + args + " <" + in + " 2>" + err, &r.out);
    r.err = ejt::read_file(err);
    return r;
}

// The words of the token format's lines, one sentence a line.
std::vector<std::string> sentences(const std::string &tokens)
{
    std::vector<std::string> s;
    std::string cur;
    for (const std::vector<std::string> &row : ejt::tab_rows(tokens)) {
        if (row.size() < 2) {
            if (!cur.empty())
                s.push_back(cur);
            cur.clear();
            continue;
        }
        cur += (cur.empty() ? "" : " ") + row[0];
    }
    if (!cur.empty())
        s.push_back(cur);
    return s;
}

// "x)-" at a line end, then a word: the joined "x)-103" is looked up as a
// test and does not read, so ")" and "-" stay.  The test must not leave
// its reading in the lattice nor the morphology at the word before.
TEST(HostLeftOut, AHyphenAfterABracketOverALineEndLosesNothing)
{
    ejt::tmpdir d;
    struct {
        const char *name;
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {"a changelog line",
         "x.y() (P M) [#1](https://x/1)-\n103 E\nThe next sentence is lost.\n",
         {"x.y ( ) ( P M ) [ #1 ] ( https : / / x / 1 ) -", "103 E", "The next sentence is lost ."}},
        {"a plain line", "The cat sat on the mat (see)-\nzzq thing here.\nA dog runs.\n",
         {"The cat sat on the mat ( see ) - zzq thing here .", "A dog runs ."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        result r = host(d, "--user-dir none --format tokens", c.text);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(sentences(r.out), c.want) << r.out;
    }
    // A bracket that is no "(" or ")" takes the hyphen: the word keeps its
    // own reading, not that of the joined text the test looked up.
    result r = host(d, "--user-dir none", "The cat sat on the mat [see]-\nzzq thing here.\n");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.find("]-zzq"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t]\t]\t"), std::string::npos) << r.out;
}

// A personal folder whose user dictionary gives "zork" eight readings and
// fourteen phrases ending in it: a sentence holding the longest phrase has
// more readings ending at one place than the lattice's links can hold, and
// the engine refuses it (913).
void refusing_folder(const ejt::tmpdir &d, const std::string &user)
{
    std::string cmds;
    for (const char *pc : {"n\t名詞", "nu\t名詞", "vt\t1", "vi\t1", "adj\t1", "adv\t副詞", "pre\t前置詞", "nam\t名詞"})
        cmds += std::string("add\tzork\t") + std::string(pc).substr(0, std::string(pc).find('\t')) + "\tゾーク\t" +
                std::string(pc).substr(std::string(pc).find('\t') + 1) + "\n";
    std::string phrase = "zork";
    for (int i = 1; i <= 14; ++i) {
        phrase = "qa" + std::to_string(i) + " " + phrase;
        cmds += "add\t" + phrase + "\ts\tゾーク\t文\n";
    }
    result r = host(d, "--user-dir " + user + " batch", cmds);
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_EQ(r.err, "");
}

const std::string refused_text =
    "A cat sleeps.\n"
    "The dog runs. qa14 qa13 qa12 qa11 qa10 qa9 qa8 qa7 qa6 qa5 qa4 qa3 qa2 qa1 zork it. A dog runs.\n"
    "Birds sing.\n";

TEST(HostLeftOut, ARefusedSentenceIsNamedAndTheRestAnalysed)
{
    ejt::tmpdir d;
    std::string user = d / "user";
    refusing_folder(d, user);
    const std::string named = "ejmt: standard input:2: byte offset 28: a sentence is left out: error 913: "
                              "English sentence too long\n";
    const std::string told = "ejmt: 1 sentence left out, 4 analysed\n";
    for (const char *format : {"tokens", "conllu", "lattice", "json"}) {
        SCOPED_TRACE(format);
        result r = host(d, "--user-dir " + user + " --format " + format, refused_text);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, named + told);
        for (const char *w : {"cat", "dog", "Birds"})
            EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
        EXPECT_EQ(r.out.find("qa14"), std::string::npos) << r.out;
        if (std::string(format) == "tokens") {
            EXPECT_EQ(sentences(r.out),
                      (std::vector<std::string>{"A cat sleeps .", "The dog runs .", "A dog runs .", "Birds sing ."}));
            EXPECT_NE(r.out.find("A\ta\tdet\tDET\t\t84\t1\t2\n"), std::string::npos) << r.out;
        }
        if (std::string(format) == "conllu") {
            EXPECT_NE(r.out.find("# text = A dog runs.\n1\tA\t"), std::string::npos) << r.out;
        }
    }
    // learn learns the rest, commits it and says how many were left out.
    result r = host(d, "--user-dir " + user + " learn", refused_text);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("learnt 4 sentences into "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "ejmt learn: standard input:2: byte offset 28: a sentence is left out: error 913: "
                     "English sentence too long\nejmt learn: 1 sentence left out, 4 analysed\n");
}

} // namespace
