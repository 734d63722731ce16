// The host program and input it cannot hand on as it is: bytes that are not
// UTF-8 and characters without an EUC-JP form reach the engine as the geta
// mark, and
// the first of them is named once on standard error with its line and byte
// offset, the exit status unchanged; and Japanese characters of the input in
// the marked sentence.  Run as real processes.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "support/hostproc.h"

namespace {

using ejt::run;
using ejt::temp_file;

struct inputcase {
    const char *name;
    std::string text;
    std::string warning;   // "" none; else the part of standard error expected
};

size_t count(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

TEST(HostInput, UnconvertibleInputIsNamedOnce)
{
    const inputcase cases[] = {
        {"clean text", "The cat reads.\n\nA dog runs.\n", ""},
        {"an invalid byte in the second paragraph", "The cat reads.\n\nA dog \xff runs \xfe here.\n",
         ":3: byte offset 22: invalid UTF-8 \\xFF;"},
        {"a character without an EUC-JP form", "A \xe2\x98\x83 snowman.\nAnother \xe2\x98\x83.\n",
         ":1: byte offset 2: '\xe2\x98\x83' (U+2603) has no EUC-JP form;"},
        {"blank lines before the text still count", "\n\n  \nA dog \xc3 runs.\n",
         ":4: byte offset 11: invalid UTF-8 \\xC3;"},
    };
    for (const inputcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = temp_file(c.text), err = f + ".err", out;
        int rc = run(std::string(EJMT_EXE) + " " + f + " 2>" + err, &out);
        std::string msg;
        run("cat " + err, &msg);
        EXPECT_EQ(rc, 0) << msg;
        EXPECT_NE(out.find("EOS"), std::string::npos);
        if (c.warning.empty()) {
            EXPECT_EQ(msg, "");
        } else {
            EXPECT_EQ(count(msg, "ejmt: "), 1u) << msg;
            EXPECT_NE(msg.find(f + c.warning), std::string::npos) << msg;
            EXPECT_NE(out.find("\t\xE3\x80\x93\t"), std::string::npos) << "the sequence reaches the engine as 〓";
        }
        unlink(f.c_str());
        unlink(err.c_str());
    }
}

TEST(HostInput, StandardInputIsNamedAsSuch)
{
    std::string f = temp_file("A \xff cat.\n"), err = f + ".err", out;
    EXPECT_EQ(run(std::string(EJMT_EXE) + " - <" + f + " 2>" + err, &out), 0);
    std::string msg;
    run("cat " + err, &msg);
    EXPECT_NE(msg.find("ejmt: standard input:1: byte offset 2:"), std::string::npos) << msg;
    unlink(f.c_str());
    unlink(err.c_str());
}

// Japanese characters of the input come back as themselves in the marked
// sentence: the bytes of an EUC-JP character are text, not marked bytes.
TEST(HostInput, MultiByteCharactersInTheMarkedSentence)
{
    std::string f = temp_file("We like \xe4\xb8\x82 and \xe3\x81\x82 here.\n"), out;
    EXPECT_EQ(run(std::string(EJMT_EXE) + " --json " + f, &out), 0);
    EXPECT_NE(out.find("\"marked\":\"We like \xe4\xb8\x82 and \xe3\x81\x82 here.\""), std::string::npos) << out;
    unlink(f.c_str());
}

} // namespace
