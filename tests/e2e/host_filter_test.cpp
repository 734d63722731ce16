// The host program as a filter that answers: with --lines every line is
// answered as soon as it ends, with -z every NUL-ended paragraph is answered
// and its NUL written back after the answer, so a program can keep one
// ejmt running and talk to it; and input it cannot hand on as it is (NUL
// bytes, sentences of control bytes alone, characters without an EUC-JP
// form) loses no sentence.  Run as real processes.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"

namespace {

using ejt::child;
using ejt::run;
using ejt::temp_file;

size_t count(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

// Each line is written only once the answer to the one before is there: a
// host that waited for a blank line or the end of its input would never
// answer, and the guard of read_until would end the test as failed.
TEST(HostFilter, LinesAreAnsweredOneByOne)
{
    child c({"--user-dir", "none", "--lines", "-"});
    ASSERT_GT(c.pid, 0);
    const char *lines[] = {"A cat sleeps.\n", "The dog runs quickly.\n", "Birds sing.\n"};
    std::string got;
    size_t n = 0;
    for (const char *l : lines) {
        c.write_text(l);
        got += c.read_until("EOS", 1);
        ASSERT_EQ(count(got, "EOS"), ++n) << got;
    }
    EXPECT_NE(got.find("\tdog\t"), std::string::npos) << got;
    c.close_input();
    c.read_until("never", 1);
    EXPECT_EQ(c.status(), 0);
}

// -z: a NUL ends a paragraph of any number of lines and sentences, and comes
// back after the paragraph's answer; an empty paragraph is answered with its
// NUL alone.
TEST(HostFilter, NulEndedParagraphsAreAnsweredAndTheirNulEchoed)
{
    child c({"--user-dir", "none", "-z", "--format", "tokens", "-"});
    ASSERT_GT(c.pid, 0);
    const std::string nul(1, '\0');
    struct {
        std::string in;
        size_t sentences;
        const char *word;
    } turns[] = {
        {"A cat sleeps.\nIt reads books." + nul, 2, "books"},
        {nul, 0, nullptr},
        {"\n\nThe dog runs." + nul, 1, "dog"},
    };
    for (auto &t : turns) {
        c.write_text(t.in);
        std::string got = c.read_until(nul, 1);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.find('\0'), got.size() - 1) << "the NUL comes last, once";
        // The token format ends each sentence with an empty line.
        EXPECT_EQ(count(got, "\n\n"), t.sentences) << got;
        if (t.word) {
            EXPECT_NE(got.find(t.word), std::string::npos) << got;
        }
    }
    c.close_input();
    EXPECT_EQ(c.status(), 0);
}

struct badcase {
    const char *name;
    std::string text;
    std::string warning;               // part of standard error
    std::vector<std::string> bases;    // the base forms of the tokens, in order: what the engine read
};

// Bad bytes lose no sentence: each case's text comes out as the words it
// holds (the base forms show what the engine read: the tokens' own column
// shows the text as written), the warning says where and what the engine
// read instead.
TEST(HostFilter, BadBytesLoseNoSentence)
{
    const std::string geta = "\xE3\x80\x93";
    const badcase cases[] = {
        {"a NUL inside a sentence", std::string("The cat\0 reads books.\n", 23),
         "standard input:1: byte offset 7: a NUL byte; the engine reads it, and every later one, as a blank",
         {"the", "cat", "read", "book", "."}},
        {"a sentence of control bytes alone", "A cat sleeps.\n\n\x01\x03\x05\n\nA dog runs.\n",
         "a sentence of control bytes alone is skipped",
         {"a", "cat", "sleep", ".", "a", "dog", "run", "."}},
        {"an emoji", "I like \xF0\x9F\x98\x80 tea.\n",
         "standard input:1: byte offset 7: '\xF0\x9F\x98\x80' (U+1F600) has no EUC-JP form; the engine reads it, "
         "and every later such character without a nearest form, as " + geta,
         {"I", "like", geta, "tea", "."}},
        {"an emoji joined to a word", "I like \xF0\x9F\x98\x80tea.\n", "(U+1F600) has no EUC-JP form",
         {"I", "like", geta, "tea", "."}},
        {"an em dash", "It runs \xE2\x80\x94 fast.\n",
         "'\xE2\x80\x94' (U+2014) has no EUC-JP form; the engine reads it as '-', its nearest form",
         {"it", "run", "-", "fast", "."}},
        {"an invalid byte", "The cat \xFF sleeps.\n",
         "byte offset 8: invalid UTF-8 \\xFF; the engine reads it, and every later such sequence, as " + geta,
         {"the", "cat", geta, "sleep", "."}},
    };
    for (const badcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = temp_file(c.text), err = f + ".err", out;
        int rc = run(std::string(EJMT_EXE) + " --user-dir none --format tokens - <" + f + " 2>" + err, &out);
        std::string msg;
        run("cat " + err, &msg);
        EXPECT_EQ(rc, 0) << msg;
        EXPECT_NE(msg.find(c.warning), std::string::npos) << msg;
        std::vector<std::string> bases;
        size_t at = 0;
        while (at < out.size()) {
            size_t nl = out.find('\n', at);
            std::string line = out.substr(at, nl - at);
            at = nl == std::string::npos ? out.size() : nl + 1;
            size_t tab = line.find('\t');
            if (!line.empty())
                bases.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
        }
        EXPECT_EQ(bases, c.bases) << out;
        unlink(f.c_str());
        unlink(err.c_str());
    }
}

// Several inputs are analysed in turn, the sentence numbers running on.
TEST(HostFilter, SeveralInputsInTurn)
{
    std::string a = temp_file("A cat sleeps.\n"), b = temp_file("The dog runs. Birds sing.\n"), out;
    EXPECT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --json " + a + " " + b, &out), 0);
    EXPECT_EQ(count(out, "{\"sentence\":"), 3u) << out;
    EXPECT_NE(out.find("{\"sentence\":3,"), std::string::npos) << out;
    EXPECT_LT(out.find("cat"), out.find("dog"));
    std::string err;
    EXPECT_EQ(run(std::string(EJMT_EXE) + " --user-dir none " + a + " /no/such/file 2>&1 >/dev/null", &err), 1);
    EXPECT_NE(err.find("ejmt: /no/such/file: No such file or directory"), std::string::npos) << err;
    unlink(a.c_str());
    unlink(b.c_str());
}

} // namespace
