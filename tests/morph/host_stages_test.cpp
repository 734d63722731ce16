// The host program on the sample data: further key values through --set,
// and the marked sentence text of its JSON output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs a shell command: its exit status, the output (stdout and stderr).
int run(const std::string &cmd, std::string *out)
{
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out->append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(HostStages, SetTakesNameEqualsValue)
{
    const struct {
        const char *args;
        int rc;
        const char *seen;
    } cases[] = {
        {"--set EMORPH_PROPN=N", 0, "EOS"},
        {"--set=EMORPH_PROPN=Y", 0, "EOS"},
        {"--set EMORPH_PROPN=N --set EMORPH_PROPN=Y", 0, "EOS"},
        {"--set NOVALUE", 2, "NAME=VALUE"},
        {"--set =x", 2, "NAME=VALUE"},
    };
    for (const auto &c : cases) {
        std::string out;
        int rc = run("echo 'It is late.' | " + std::string(EJMT_EXE) + " " + c.args + " -", &out);
        EXPECT_EQ(rc, c.rc) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.seen), std::string::npos) << c.args << "\n" << out;
    }
}

TEST(HostStages, JsonCarriesTheMarkedSentence)
{
    std::string out;
    ASSERT_EQ(run("printf 'I  don'\"'\"'t know.\\n' | " + std::string(EJMT_EXE) + " --json -", &out), 0) << out;
    EXPECT_NE(out.find("\"marked\":\"I don't know.\""), std::string::npos) << out;
}

} // namespace

namespace {

// A name reading that the proper-noun stage appends after the end node must
// not take the end node's place in linking: the sentence is analysed whole.
TEST(HostStages, NameAddedAfterTheEndNodeLeavesTheLatticeLinked)
{
    std::string out;
    ASSERT_EQ(run("printf 'Copyright 1989 Free Software Foundation, Inc. You can use it.\\n' | " +
                      std::string(EJMT_EXE) + " -",
                  &out),
              0)
        << out;
    EXPECT_EQ(out.find("analysis failed"), std::string::npos) << out;
    // A heading-like sentence (every word capitalised, an abbreviation at
    // its end) adds nothing; in running text the company name gets its nodes.
    ASSERT_EQ(run("printf 'The code is by Free Software Foundation, Inc. You can use it.\\n' | " +
                      std::string(EJMT_EXE) + " -",
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("\tFree\tFree\t5\t1\tnamu\t"), std::string::npos) << out;
    EXPECT_EQ(out.find("analysis failed"), std::string::npos) << out;
}

} // namespace
