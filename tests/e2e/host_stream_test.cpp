// The host program as a streaming filter: text goes to the engine a
// paragraph at a time, each sentence's records come out as soon as they are
// made, a failed start-up is told before any input is read, and a failed
// write to standard output is an error.  Run as real processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"

namespace {

using ejt::child;
using ejt::run;
using ejt::temp_file;

// The second paragraph is written only after the first EOS has been read, so a program that kept
// its records until the end of its input could not pass.
TEST(HostStream, FirstSentenceComesOutBeforeTheSecondIsWritten)
{
    child c({"-"});
    ASSERT_GT(c.pid, 0);
    // The empty line closes the paragraph while the pipe stays open; without it the text could
    // still go on, and there would be no complete paragraph to analyse.
    c.write_text("A cat sleeps.\n\n");
    std::string first = c.read_until("EOS", 1);
    EXPECT_NE(first.find("EOS"), std::string::npos) << first;
    c.write_text("A dog runs.\n");
    // No empty line follows the second paragraph, so the end of the input is what completes it.
    // Closing must therefore come before the next read, or both processes could wait for each
    // other.
    c.close_input();
    std::string rest = first + c.read_until("EOS", 2);
    EXPECT_EQ(c.status(), 0);
    EXPECT_NE(rest.find("dog"), std::string::npos) << rest;
}

// Each paragraph is analysed by a process of its own and the outputs are joined; one run over the
// joined text must give the same bytes, so no state carried from one paragraph to the next may
// show in the records.
TEST(HostStream, ParagraphsGiveTheSameRecordsAsSeparateRuns)
{
    const std::vector<std::string> paras = {
        "The cat reads books.\nIt sleeps.\n",
        "Dogs run quickly. They bark.\n",
        "A bird sings.\n",
    };
    std::string whole, apart;
    for (size_t i = 0; i < paras.size(); ++i) {
        // Each paragraph already ends its last line, so the separator adds an empty line and a
        // line of two spaces: both kinds of blank line, and two in a row, must count as one
        // boundary. The last paragraph gets none and is ended by the end of the file.
        whole += paras[i] + (i + 1 < paras.size() ? "\n  \n" : "");
        std::string f = temp_file(paras[i]), out;
        EXPECT_EQ(run(std::string(EJMT_EXE) + " " + f, &out), 0);
        apart += out;
        unlink(f.c_str());
    }
    std::string f = temp_file(whole), out;
    EXPECT_EQ(run(std::string(EJMT_EXE) + " " + f, &out), 0);
    EXPECT_EQ(out, apart);
    // JSON sentence numbers run on across paragraphs.
    EXPECT_EQ(run(std::string(EJMT_EXE) + " --json " + f, &out), 0);
    int n = 0;
    // Walks over the sentence objects in output order: the third one found must begin
    // {"sentence":3, whichever paragraph it came from. The comma belongs to the comparison, since
    // without it number 1 would also accept 10.
    for (size_t p = out.find("{\"sentence\":"); p != std::string::npos;
         p = out.find("{\"sentence\":", p + 1)) {
        ++n;
        std::string head = "{\"sentence\":" + std::to_string(n) + ",";
        EXPECT_EQ(out.compare(p, head.size(), head), 0) << out.substr(p, 40);
    }
    // The paragraphs hold 2, 2 and 1 sentences. This bound also keeps the loop from passing by
    // finding no object at all.
    EXPECT_GE(n, 5);
    unlink(f.c_str());
}

TEST(HostStream, FailedStartUpIsToldBeforeInputIsRead)
{
    // Standard input stays open and empty: a host reading it first would hang.
    child c({"--dic", "/no/such/folder", "-"});
    ASSERT_GT(c.pid, 0);
    // Waits for the exit with the input neither written nor closed. Status 1 marks a failure at
    // work; a malformed command line gives 2, as the tables below expect.
    EXPECT_EQ(c.status(), 1);
}

TEST(HostStream, UnwritableOutputIsAnError)
{
    const std::string ejmt = EJMT_EXE;
    const std::string sample = " --user-dir none --dic " EJ_BINARY_DIR "/sample ";
    // The file serves twice: its text is the input of the batch cases, and its unique name with .d
    // added is the corpus folder of the learn case.
    std::string commands = temp_file("show\tread\nshow\treads\n");
    const std::string cases[] = {
        " --help", " --version", " " EJ_SOURCE_DIR "/data/sample.txt",
        sample + "show read", sample + "genkei reads", sample + "mpos", sample + "kouho sample",
        sample + "batch <" + commands, sample + "--raw batch <" + commands,
        sample + "learn --corpus " + commands + ".d " EJ_SOURCE_DIR "/data/sample.txt",
    };
    // A full disk, and a standard output that is closed.
    for (const char *to : {" >/dev/full", " >&-"})
        for (const std::string &c : cases) {
            std::string err;
            // Made afresh for every case and removed after it, so the learn case finds an empty
            // corpus folder for both kinds of unwritable output.
            run("mkdir -p " + commands + ".d");
            // The shell applies redirections from left to right: standard error first joins the
            // pipe that is read here, then standard output alone goes to the full device or is
            // closed. In the other order the message would be lost together with the output.
            EXPECT_EQ(run(ejmt + c + " 2>&1" + to, &err), 1) << c << to;
            EXPECT_NE(err.find("cannot write to standard output"), std::string::npos) << c << to << ": " << err;
            run("rm -rf " + commands + ".d");
        }
    unlink(commands.c_str());
}

// Both streams are captured together and compared whole, so the note must be the only output: no
// empty record may come out for blank lines, and having nothing to analyse still counts as
// success.
TEST(HostStream, AnEmptyInputIsSaidSo)
{
    for (const char *input : {"", "\n\n  \n"}) {
        std::string f = temp_file(input), err;
        EXPECT_EQ(run(std::string(EJMT_EXE) + " " + f + " 2>&1", &err), 0);
        EXPECT_EQ(err, "ejmt: 0 sentences analysed\n");
        unlink(f.c_str());
    }
}

// The dictionary folder is an empty one, so start-up fails with an engine message. The two
// commands differ only in LC_ALL, which overrides the other locale variables, so a difference in
// text comes from the locale.
TEST(HostArgs, EngineMessagesFollowTheLocale)
{
    std::string dir = (std::filesystem::temp_directory_path() / "ejmt-empty-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and dir holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string base = std::string(EJMT_EXE) + " --tmpdir " + dir + " --dic " + dir + " - </dev/null 2>&1";
    std::string en, ja;
    EXPECT_EQ(run("LC_ALL=C " + base, &en), 1);
    EXPECT_EQ(run("LC_ALL=ja_JP.UTF-8 " + base, &ja), 1);
    EXPECT_NE(en, ja);
    // The bytes are taken as unsigned: where char is signed, a byte such as 0xE3 would be negative
    // and pass as less than 0x80.
    for (unsigned char c : en)
        EXPECT_LT(c, 0x80) << en;
    std::string cmd = "rm -rf " + std::string(dir);
    EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(HostArgs, UsageErrorsAreOneLineAndAHint)
{
    const std::string ejmt = EJMT_EXE;
    // Status 2 is for a command line that is wrong in itself, status 1 for a well-formed one whose
    // file or folder cannot be used. For the latter only a part of the message is compared.
    struct {
        const char *args;
        int status;
        const char *said;
    } cases[] = {
        {" --no-such-option", 2, "ejmt: unknown option '--no-such-option'\n"},
        {" -x", 2, "ejmt: unknown option '-x'\n"},
        {" --dic", 2, "ejmt: option '--dic' needs a value\n"},
        {" --set NOEQUALS -", 2, "ejmt: --set needs NAME=VALUE, not 'NOEQUALS'\n"},
        {" /no/such/a.txt b.txt", 1, "ejmt: /no/such/a.txt: No such file or directory\n"},
        {" --dic " EJ_SOURCE_DIR "/README.md -", 1, "is a file, not a dictionary folder\n"},
        {" " EJ_SOURCE_DIR "/data", 1, "is a folder, not a text file\n"},
        {" --tmpdir /no/such/parent/work -", 1, "work folder /no/such/parent/work cannot be created"},
    };
    for (auto &c : cases) {
        std::string err;
        // Only standard error reaches the string. The empty standard input lets the cases that
        // name "-" end instead of waiting for text.
        EXPECT_EQ(run(ejmt + c.args + " 2>&1 >/dev/null </dev/null", &err), c.status) << c.args;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.args << ": " << err;
        if (c.status == 2) {
            // What follows the first newline must be exactly the hint, which limits the output to
            // two lines. With no newline at all, npos + 1 wraps to 0 and the whole message is
            // compared, so the check fails rather than throws.
            EXPECT_EQ(err.substr(err.find('\n') + 1), "Try 'ejmt --help' for more information.\n")
                << c.args;
        }
    }
    // "--" ends the options; --dic=DIR is the same as --dic DIR.
    std::string f = temp_file("A cat sleeps.\n"), out;
    EXPECT_EQ(run(ejmt + " --dic=" EJ_BINARY_DIR "/sample -- " + f, &out), 0);
    EXPECT_NE(out.find("EOS"), std::string::npos) << out;
    unlink(f.c_str());
}

} // namespace

namespace {

TEST(HostArgs, SubcommandOptionsAndUsageErrors)
{
    const std::string ejmt = EJMT_EXE;
    struct {
        const char *args;
        int status;
        const char *said;   // on standard error (usage errors) or output
    } cases[] = {
        {" learn --renew-every 0", 2, "ejmt learn: --renew-every needs a positive whole number, not '0'\n"},
        {" learn --renew-every 5x", 2, "ejmt learn: --renew-every needs a positive whole number, not '5x'\n"},
        {" learn --lock bogus", 2, "ejmt learn: --lock needs files or named, not 'bogus'\n"},
        {" learn --bogus", 2, "ejmt learn: unknown option '--bogus'\n"},
        {" learn --corpus", 2, "ejmt learn: option '--corpus' needs a value\n"},
        {" learn a.txt b.txt", 2, "ejmt learn: unexpected argument 'b.txt'\n"},
        {" cdbdump", 2, "ejmt cdbdump: a database FILE is needed\n"},
        {" cdbdump a.cdb b.cdb", 2, "ejmt cdbdump: unexpected argument 'b.cdb'\n"},
        {" cdbdump -x", 2, "ejmt cdbdump: unknown option '-x'\n"},
        {" genkei", 2, "ejmt: usage: ejmt [options] [--raw|--json] genkei WORD\n"},
        {" ypos a b c", 2, "ejmt: usage: ejmt [options] [--raw|--json] ypos POS [TRANSLATION]\n"},
        {" learn --help", 0, "usage: ejmt learn"},
        {" cdbdump --help", 0, "usage: ejmt cdbdump FILE"},
        {" --dic=" EJ_BINARY_DIR "/sample genkei cats", 0, "cats\ncat\n"},
        {" -d" EJ_BINARY_DIR "/sample --tmpdir /tmp genkei -- cats", 0, "cats\ncat\n"},
    };
    for (auto &c : cases) {
        std::string said;
        // The streams are merged, so in the successful cases nothing, not even a warning, may come
        // before the expected text.
        EXPECT_EQ(run(ejmt + c.args + " 2>&1 </dev/null", &said), c.status) << c.args;
        if (c.status == 0) {
            EXPECT_EQ(said.find(c.said), 0u) << c.args << ": " << said;
            continue;
        }
        EXPECT_NE(said.find(c.said), std::string::npos) << c.args << ": " << said;
        // One line and a hint, never the whole help.
        size_t nl = said.find('\n');
        // Stops here when there is no newline, because the next check counts on a real position in
        // nl.
        ASSERT_NE(nl, std::string::npos) << c.args;
        EXPECT_EQ(said.find("Try 'ejmt", nl), nl + 1) << c.args << ": " << said;
        // Two newlines in all, one ending the message and one ending the hint; a longer help text
        // would raise the count.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << c.args << ": " << said;
    }
}

} // namespace

namespace {

TEST(HostArgs, JsonEscapesQuotesAndBackslashes)
{
    std::string out;
    // The text passes through three readers: the C++ literal a\\\\b reaches the shell as a\\b, the
    // single quotes leave it alone, and printf turns it into a\b, so the program reads one
    // backslash.
    EXPECT_EQ(run("printf 'The \"cat\" reads a\\\\b.\\n' | " + std::string(EJMT_EXE) + " --json -", &out), 0);
    // In the JSON the single backslash must be doubled again and each quote must have a backslash
    // before it.
    EXPECT_NE(out.find("\"marked\":\"The \\\"cat\\\" reads a\\\\b.\""), std::string::npos) << out;
    // A quotation mark is also a token by itself, whose text is that one escaped character.
    EXPECT_NE(out.find("\"text\":\"\\\"\""), std::string::npos) << out;
}

} // namespace

namespace {

// One command line for every command: unknown commands refused with the
// list, options before or after the command word, an option a command does
// not take refused, COMMAND --help, and a word starting with '-' read as a
// word after a command that takes words.
TEST(HostArgs, OneCommandLineForEveryCommand)
{
    // Keeps the words of whoever runs the test out of the answers, and puts an option before the
    // command word in every case.
    const std::string ejmt = std::string(EJMT_EXE) + " --user-dir none";
    struct {
        const char *args;
        int status;
        const char *said;   // the start of standard output (status 0), else part of standard error
    } cases[] = {
        {" shwo reads", 2, "ejmt: unknown command 'shwo' (commands: learn, cdbdump, show, genkei, mpos, ypos, add, "
                           "del, kouho, batch; any other word is a FILE to analyse)\n"},
        {" --json kouho fork", 2, "ejmt kouho: option '--json' does not apply to kouho\n"},
        {" show reads --corpus x", 2, "ejmt show: option '--corpus' does not apply to show\n"},
        {" --format tokens learn", 2, "ejmt learn: option '--format' does not apply to learn\n"},
        {" show --bogus reads", 2, "ejmt: unknown option '--bogus'\n"},
        {" genkei cats --json", 0, "[\"cats\",\"cat\"]"},
        {" genkei --dic " EJ_BINARY_DIR "/sample cats", 0, "cats\ncat\n"},
        {" --json genkei cats", 0, "[\"cats\",\"cat\"]"},
        {" add --help", 0, "usage: ejmt [options] [--lock none|files|named] [--raw] add HEADWORD POS"},
        {" show --help", 0, "usage: ejmt [options] [--raw|--json] show WORD\n"},
        {" batch -h", 0, "usage: ejmt [options] [--lock none|files|named] [--raw] batch < COMMANDS\n"},
        {" --dic " EJ_BINARY_DIR "/sample learn --help", 0, "usage: ejmt learn"},
    };
    for (auto &c : cases) {
        std::string said;
        // A success is judged by standard output alone, a refusal by standard error alone, so each
        // text can be required at the very start of its stream.
        int rc = run(ejmt + c.args + (c.status == 0 ? " 2>/dev/null" : " 2>&1 >/dev/null") + " </dev/null", &said);
        EXPECT_EQ(rc, c.status) << c.args << ": " << said;
        if (c.status == 0) {
            EXPECT_EQ(said.find(c.said), 0u) << c.args << ": " << said;
            continue;
        }
        EXPECT_EQ(said.find(c.said), 0u) << c.args << ": " << said;
        // rfind with position 0 can match only at the start, so the hint must open the second
        // line.
        EXPECT_EQ(said.substr(said.find('\n') + 1).rfind("Try 'ejmt", 0), 0u) << c.args << ": " << said;
    }
    // After a command that takes words, "-ing" is a word: looked up, not
    // refused as an option.
    std::string err;
    // Status 1 shows that the word was looked up and not found; a refused option would give 2.
    EXPECT_EQ(run(ejmt + " show -ing 2>&1 >/dev/null", &err), 1);
    EXPECT_EQ(err, "ejmt: no entry for -ing\n");
}

} // namespace
