// A sentence the engine cannot take costs that sentence alone: a word
// hyphenated over a line end after a bracket keeps the analysis going and
// the readings of the words before it, and a sentence the engine refuses
// (too many readings for its lattice) is named where it stands, left out,
// and the text after it analysed and learnt, the run failing at its end;
// so is each of any number refused in a row.
// Run as real processes over real files.
#include <gtest/gtest.h>

#include <algorithm>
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

// A sentence the refusing folder's engine refuses.
const std::string refused_one = "qa14 qa13 qa12 qa11 qa10 qa9 qa8 qa7 qa6 qa5 qa4 qa3 qa2 qa1 zork it.";

// What PROG says of the sentences left out of `text`, each named where it
// starts (a refused one starts with "qa14"), and of the run.
std::string left_out_said(const std::string &prog, const std::string &text, int analysed)
{
    std::string said;
    int n = 0;
    for (size_t at = text.find("qa14"); at != std::string::npos; at = text.find("qa14", at + 1), ++n)
        said += prog + ": standard input:" + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n')) +
                ": byte offset " + std::to_string(at) + ": a sentence is left out: error 913: English sentence "
                "too long\n";
    return said + prog + ": " + std::to_string(n) + (n == 1 ? " sentence" : " sentences") + " left out, " +
           std::to_string(analysed) + " analysed\n";
}

// Sentences left out one after another are each named at their own line
// and byte offset, in every format and in learn, and the sentences after
// them are placed where they stand.
TEST(HostLeftOut, EachRefusedSentenceIsNamedWhereItStands)
{
    ejt::tmpdir d;
    std::string user = d / "user";
    refusing_folder(d, user);
    const std::string &R = refused_one;
    const std::string text = "A cat sleeps. " + R + " " + R + " " + R + " A dog runs. " + R + "\n" + R + " Birds sing.\n";
    const std::string dog = "A\ta\tdet\tDET\t\t" + std::to_string(text.find("A dog")) + "\t1\t1\n";
    const std::string birds = "Birds\tbird\tn\tN\tP\t" + std::to_string(R.size() + 1) + "\t5\t2\n";
    for (const char *args : {"--format tokens", "--format conllu", "--format lattice", "--format json", "--json",
                             "learn"}) {
        SCOPED_TRACE(args);
        bool learn = std::string(args) == "learn";
        result r = host(d, "--user-dir " + user + " " + args, text);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, left_out_said(learn ? "ejmt learn" : "ejmt", text, 3));
        if (learn) {
            EXPECT_NE(r.out.find("learnt 3 sentences into "), std::string::npos) << r.out;
            continue;
        }
        for (const char *w : {"cat", "dog", "Birds"})
            EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
        if (std::string(args) == "--format tokens") {
            EXPECT_EQ(sentences(r.out), (std::vector<std::string>{"A cat sleeps .", "A dog runs .", "Birds sing ."}));
            EXPECT_NE(r.out.find(dog), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(birds), std::string::npos) << r.out;
        }
    }
}

// However many sentences are refused in a row, each is named and the text
// after them analysed, and learnt.
TEST(HostLeftOut, AnyNumberOfRefusalsInARowLosesNothingElse)
{
    ejt::tmpdir d;
    std::string user = d / "user";
    refusing_folder(d, user);
    std::string text = "A cat sleeps. ";
    for (int i = 0; i < 1001; ++i)
        text += refused_one + " ";
    text += "A dog runs.\n";
    const std::string dog = "A\ta\tdet\tDET\t\t" + std::to_string(text.find("A dog")) + "\t1\t1\n";
    result r = host(d, "--user-dir " + user + " --format tokens", text);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, left_out_said("ejmt", text, 2));
    EXPECT_EQ(sentences(r.out), (std::vector<std::string>{"A cat sleeps .", "A dog runs ."}));
    EXPECT_NE(r.out.find(dog), std::string::npos) << r.out;
    r = host(d, "--user-dir " + user + " learn", text);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, left_out_said("ejmt learn", text, 2));
    EXPECT_NE(r.out.find("learnt 2 sentences into "), std::string::npos) << r.out;
}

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
