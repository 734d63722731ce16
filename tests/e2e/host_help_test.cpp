// Where a user looks first says what each command does: `ejmt --help`
// lists every command with a line of its own, `ejmt COMMAND --help` says it
// under the usage, and ejmt(1) has an entry for each in its COMMANDS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hostproc.h"
#include "support/scratch.h"

TEST(HostHelp, EveryCommandSaysWhatItDoes)
{
    std::string list;
    ASSERT_EQ(ejt::run(EJMT_EXE " --help", &list), 0);
    std::string man = ejt::read_file(EJ_SOURCE_DIR "/docs/man/ejmt.1");
    size_t commands = man.find("\n.SH COMMANDS\n");
    ASSERT_NE(commands, std::string::npos) << "ejmt(1) has no COMMANDS section";
    std::string section = man.substr(commands, man.find("\n.SH ", commands + 1) - commands);
    for (const char *cmd : {"show", "genkei", "mpos", "ypos", "add", "del", "kouho", "batch", "learn", "cdbdump"}) {
        SCOPED_TRACE(cmd);
        // In the list: the command word opens a line, its description
        // stands in the column after the arguments (on the next line after
        // long ones).
        size_t at = list.find(std::string("\n  ") + cmd + " ");
        ASSERT_NE(at, std::string::npos) << list;
        std::string line = list.substr(at + 1, list.find('\n', at + 1) - at - 1);
        std::string next = list.substr(at + 1 + line.size() + 1);
        next = next.substr(0, next.find('\n'));
        std::string desc = line.size() > 31 && line[30] == ' ' ? line.substr(31)
                           : next.size() > 31                  ? next.substr(31)
                                                               : "";
        EXPECT_GT(desc.size(), 10u) << line;
        EXPECT_NE(desc[0], ' ') << line;
        // Its own --help: the usage line, then more than a list of options.
        std::string own;
        ASSERT_EQ(ejt::run(std::string(EJMT_EXE " ") + cmd + " --help", &own), 0);
        EXPECT_EQ(own.rfind("usage: ejmt ", 0), 0u) << own;
        std::string second = own.substr(own.find('\n') + 1);
        second = second.substr(0, second.find('\n'));
        EXPECT_GT(second.size(), 10u) << own;
        EXPECT_EQ(second.rfind("options", 0), std::string::npos) << "no description under the usage:\n" << own;
        // ejmt(1): an entry of the COMMANDS section.
        EXPECT_NE(section.find(std::string("\n.TP\n\\fB") + cmd + "\\fR"), std::string::npos) << cmd;
    }
}

// add's help names the commands that list what it takes: the parts of
// speech (mpos) and their classes (ypos); batch's says its lines are
// TAB-separated.
TEST(HostHelp, AddNamesTheListsOfWhatItTakes)
{
    const struct {
        const char *cmd;
        std::vector<std::string> said;
    } cases[] = {
        {"add", {"'ejmt mpos [WORD]'", "'ejmt ypos POS [TRANSLATION]'", "数え方, 変化形, 格助詞"}},
        {"batch", {"separated by TABs"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        std::string own;
        ASSERT_EQ(ejt::run(std::string(EJMT_EXE " ") + c.cmd + " --help", &own), 0);
        for (const std::string &s : c.said)
            EXPECT_NE(own.find(s), std::string::npos) << s << "\n" << own;
    }
}

// A help text that cannot be written is a failure with its reason, for
// every command as for `ejmt --help`: a full device and a closed output.
TEST(HostHelp, UnwritableOutputIsSaid)
{
    const struct {
        const char *redirect, *reason;
    } outs[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const auto &o : outs)
        for (const char *cmd : {"", "learn", "add", "del", "show", "kouho", "batch", "cdbdump", "genkei", "mpos",
                                "ypos"}) {
            SCOPED_TRACE(std::string(cmd) + " " + o.redirect);
            std::string err;
            std::string who = *cmd ? std::string("ejmt ") + cmd : std::string("ejmt");
            EXPECT_EQ(ejt::run(std::string(EJMT_EXE " ") + cmd + " --help 2>&1 " + o.redirect, &err), 1);
            EXPECT_EQ(err, who + ": cannot write to standard output: " + o.reason + "\n");
        }
}
