// The data tool as its users meet it: each invocation of the table gives
// the exit status and the message expected (options and their values,
// standard input, unreadable and unwritable files, source diagnostics,
// warnings, the summary line, help and version).  The sources are small
// texts written into a scratch folder; ejdata runs as a real process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

// What one run of the tool left behind. The exit status and the two streams are kept apart because
// usage errors, diagnostics and the summary line are looked for on standard error, while listings,
// help and a build sent to - are looked for on standard output.
struct runres {
    // Stays -1 when the command did not end by a normal exit, a value no case expects, so such a
    // run fails its check of the status.
    int rc = -1;
    std::string out, err;
};

// Runs `ejdata ARGS` in folder d with `input` on standard input.
runres ejdata(const ejt::tmpdir &d, const std::string &args, const std::string &input = "")
{
    // Written for every run, with empty text by default, so that ejdata meets end of file at once
    // and never waits on the standard input of the test program itself.
    ejt::write_file(d / "stdin.txt", input);
    // The test's own redirections come first, so that a case may redirect again.
    std::string cmd = "cd '" + d.str() + "' && '" + EJDATA_EXE + "' <stdin.txt >stdout.txt 2>stderr.txt " + args;
    // The shell splits `args` into words and acts on redirections in it. In "--help >/dev/full"
    // the later redirection wins over >stdout.txt, so the help text goes to the full device.
    int st = std::system(cmd.c_str());
    runres r;
    // system() gives a wait status, not the exit status itself, so it has to be decoded before it
    // can be compared with the 0, 1 or 2 of a case.
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // The redirections in the command empty both files before ejdata starts, so what is read here
    // belongs to this run and not to the one before.
    r.out = ejt::read_file(d / "stdout.txt");
    r.err = ejt::read_file(d / "stderr.txt");
    return r;
}

// The parts of speech known to the tests are n, vt and vi; the sources use zz or nn where an
// unknown one is wanted. The attr line gives sem a shift of 0 and a width of 3 bits, and the two
// value lines after it belong to it.
const char *const SCHEMA = "pos 1 n\npos 10 vt\npos 11 vi\nattr sem 0 3\nvalue 1 pl\nvalue 2 hum\n";

// One row of the tables below. The rows are brace-initialised by position, so a new field must go
// at the end or every row has to change.
struct clicase {
    const char *name;
    // Everything after the program name, handed to the shell as it stands. File names in it are
    // relative to the scratch folder, because the command changes into that folder first.
    std::string args;
    std::string input;   // standard input
    // In these tables 2 is the status of a command line that is refused, 1 that of a file or
    // source that fails, and 0 that of a run that did its work.
    int rc;
    std::string err;     // part of standard error ("" = nothing expected)
    std::string noerr;   // must not appear on standard error
};

// GoogleTest makes a new fixture object for each TEST_F, so every test starts in a folder of its
// own. The cases within one test share the folder, and an out.dic built by one case is still there
// for the next.
class EjdataCli : public ::testing::Test {
protected:
    ejt::tmpdir d;
    void SetUp() override
    {
        ejt::write_file(d / "s.sch", SCHEMA);
        // Three sound entries, which is why good builds report "3 entries". The headword "look
        // after" has two words and is the one counted in the phrase table; the other two go to the
        // pages.
        ejt::write_file(d / "ok.lex", "cat | n | 猫\nrun | vi | 走る\nlook after | vt | の世話をする\n");
        ejt::write_file(d / "c.txt", "MULTIDIC_SRCH_MODE Merge_All\nTECH_FIELD none\nMULTIDIC_SRCH_MODE First_Found\n");
        ejt::write_file(d / "nl.txt", "the\n# a comment\nof\n");
    }
    // Runs one row and compares the status and the two substrings. All checks are EXPECT, so a
    // failing row does not keep the rows after it from running.
    void check(const clicase &c)
    {
        SCOPED_TRACE(c.name);
        runres r = ejdata(d, c.args, c.input);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        // An empty `err` means standard error is not looked at; it does not demand that the stream
        // be empty. A case that needs silence has to compare the whole text itself, as the test of
        // -q does.
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        // The guard is needed because find("") succeeds at position 0 in any string, so an empty
        // `noerr` would make this check fail every time.
        if (!c.noerr.empty()) {
            EXPECT_EQ(r.err.find(c.noerr), std::string::npos) << r.err;
        }
    }
};

// Common start of the dic commands. It ends in a space because the cases append their options and
// operands to it directly.
const std::string DIC = "dic --schema s.sch -o out.dic ";

TEST_F(EjdataCli, OptionsAndTheirValues)
{
    // The bad --lexver values cover different ways to fail: no digits, digits followed by junk (3x
    // must not pass as 3), a negative number that looks like an option but must be taken as the
    // value, and 40000, above the limit of 32767. The row with `noerr` "usage:" sees to it that a
    // mistake earns the short hint and not the whole help text.
    const clicase cases[] = {
        {"kind named", DIC + "--kind bogus ok.lex", "", 2, "--kind: 'bogus' is not common, technical or user", ""},
        {"lexver not a number", DIC + "--lexver abc ok.lex", "", 2, "--lexver: 'abc' is not a number from 0 to 32767", ""},
        {"lexver trailing junk", DIC + "--lexver 3x ok.lex", "", 2, "'3x' is not a number", ""},
        {"lexver negative", DIC + "--lexver -1 ok.lex", "", 2, "'-1' is not a number", ""},
        {"lexver too big", DIC + "--lexver 40000 ok.lex", "", 2, "'40000' is not a number", ""},
        {"lexver good", DIC + "--lexver 7 ok.lex", "", 0, "3 entries", ""},
        {"lexver joined", DIC + "--lexver=7 ok.lex", "", 0, "3 entries", ""},
        {"phrases named", DIC + "--phrases some ok.lex", "", 2, "--phrases: 'some' is not auto, none or all", ""},
        {"unknown long option", DIC + "--frob ok.lex", "", 2, "unknown option '--frob'", ""},
        {"unknown short option", DIC + "-x ok.lex", "", 2, "unknown option '-x'", ""},
        {"hint after a usage error", DIC + "-x ok.lex", "", 2, "Try 'ejdata dic --help'", "usage:"},
        {"missing value", "dic ok.lex --schema", "", 2, "option '--schema' needs a value", ""},
        {"no lexicon", "dic --schema s.sch -o out.dic", "", 2, "no lexicon given", ""},
        {"no output", "dic --schema s.sch ok.lex", "", 2, "no output given", ""},
        {"two lexicons", DIC + "ok.lex ok.lex", "", 2, "one too many", ""},
        {"rules without lextbl", DIC + "--rules r.rul ok.lex", "", 2, "--rules and --lextbl go together", ""},
        {"options after operands", "dic ok.lex -o out.dic --schema s.sch", "", 0, "3 entries", ""},
        {"unknown command", "frobnicate", "", 2, "unknown command 'frobnicate'", ""},
        {"no command", "", "", 2, "no command given", ""},
        {"dump option of a user file", "pri --dump", "", 2, "no FILE to dump", ""},
        {"lextbl without output", "lextbl x.txt", "", 2, "no output given", ""},
        {"custom with too many", "custom c.txt a b", "", 2, "too many arguments", ""},
    };
    for (const clicase &c : cases)
        check(c);
}

TEST_F(EjdataCli, FilesThatCannotBeReadOrWritten)
{
    // Each of these command lines is well formed, so the status is 1 and not 2. On Linux a write
    // to /dev/full fails with "no space left"; since short output may sit in a buffer until it is
    // flushed, the tool passes these rows only if it also notices a failure that comes at the very
    // end.
    const clicase cases[] = {
        {"missing lexicon", DIC + "nosuch.lex", "", 1, "cannot read nosuch.lex: No such file or directory", ""},
        {"missing schema", "dic --schema no.sch -o out.dic ok.lex", "", 1, "cannot read no.sch: No such file", ""},
        {"folder as source", DIC + ".", "", 1, "cannot read .: not a regular file", ""},
        {"unwritable output", "dic --schema s.sch -o nodir/out.dic ok.lex", "", 1,
         "cannot write nodir/out.dic: No such file or directory", ""},
        {"missing custom source", "custom none.txt out.dic", "", 1, "cannot read none.txt: No such file", ""},
        {"missing morph source", "morph none.txt out.dic", "", 1, "cannot read none.txt: No such file", ""},
        {"missing rule source", "filrule none.txt -o out.dic", "", 1, "cannot read none.txt: No such file", ""},
        {"missing dump", "mask --dump none.dic", "", 1, "cannot read none.dic: No such file", ""},
        {"nolearn unwritable", "nolearn -o nodir/x.nld nl.txt", "", 1, "cannot write nodir/x.nld: No such file", ""},
        {"help to a full output", "--help >/dev/full", "", 1, "cannot write standard output", ""},
        {"command help to a full output", "dic --help >/dev/full", "", 1, "cannot write standard output", ""},
    };
    for (const clicase &c : cases)
        check(c);
    // Leaves a good out.dic in the folder for the two listings that follow; without it they would
    // fail for another reason, hence ASSERT.
    ASSERT_EQ(ejdata(d, DIC + "--kind user ok.lex").rc, 0);
    check({"listing to a full output", "dicdump out.dic >/dev/full", "", 1, "cannot write standard output", ""});
    // The counterpart of the check before: the same file lists well to an ordinary output, so the
    // failure there came from the full device and not from the dictionary.
    check({"listing", "dicdump out.dic", "", 0, "", "cannot"});
}

TEST_F(EjdataCli, StandardInput)
{
    // A lone - names standard input, for the schema as well as for the lexicon. The stream can be
    // read only once, so asking for it twice is a usage error with status 2. Messages call it
    // <stdin> where a file would give its name.
    const clicase cases[] = {
        {"lexicon from standard input", DIC + "-", "cat | n | 猫\ndog | n | 犬\n", 0, "out.dic: 2 entries", ""},
        {"schema from standard input", "dic --schema - -o out.dic ok.lex", SCHEMA, 0, "3 entries", ""},
        {"two sources from standard input", "dic --schema - -o out.dic -", "", 2, "only one source", ""},
        {"messages name standard input", DIC + "-", "cat | zz | 猫\n", 1, "<stdin>:1: entry 'cat': unknown part of speech", ""},
        {"settings from standard input", "custom - out.dic", "TECH_FIELD none\n", 0, "out.dic:", ""},
        {"output by -o", "custom -o out.dic -", "TECH_FIELD none\n", 0, "out.dic:", ""},
        {"no-learn list from standard input", "nolearn -o x.nld -", "the\nof\n", 0, "x.nld: 2 words", ""},
    };
    for (const clicase &c : cases)
        check(c);
    // A pipe works as - (and a pipe named by its path is refused, not read as empty).
    std::string pipe = "cd '" + d.str() + "' && printf 'cat | n | x\\n' | '" + EJDATA_EXE + "' " + DIC;
    // The command is run here directly because ejdata() connects a regular file, stdin.txt, and
    // these cases need a real pipe. The status of a pipeline is that of its last command, so it is
    // ejdata's and not that of printf.
    int st = std::system((pipe + "- 2>pipe.err").c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << ejt::read_file(d / "pipe.err");
    EXPECT_NE(ejt::read_file(d / "pipe.err").find("1 entry"), std::string::npos);
    // The same pipe, now opened through a path. The tool must refuse it with status 1 and point to
    // - as the way to name standard input.
    st = std::system((pipe + "/dev/stdin 2>pipe.err").c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    EXPECT_NE(ejt::read_file(d / "pipe.err").find("not a regular file (name - for standard input)"), std::string::npos);
    // A build written to standard output is the same file as one written by name.
    runres a = ejdata(d, "dic --schema s.sch -o - ok.lex");
    ASSERT_EQ(a.rc, 0) << a.err;
    // Builds the same lexicon again under a name, so that the two results can be compared.
    EXPECT_EQ(ejdata(d, DIC + "ok.lex").rc, 0);
    // Compares all bytes, so the summary line or any other message on standard output would spoil
    // the match. It also relies on two builds of the same source giving the same bytes.
    EXPECT_EQ(a.out, ejt::read_file(d / "out.dic"));
}

TEST_F(EjdataCli, SourceDiagnostics)
{
    const clicase cases[] = {
        {"invalid UTF-8 with its offset", DIC + "-", "cat | n | 猫\ndog | n | \xFF\xFE犬\n", 1,
         "<stdin>:2: invalid UTF-8 at byte offset 24: \\xFF", "\xFF"},
        {"truncated UTF-8 sequence", DIC + "-", "cat | n | \xE7\x8C\n", 1, "invalid UTF-8 at byte offset 10: \\xE7\\x8C",
         "no EUC-JP"},
        {"overlong form is not UTF-8", DIC + "-", "cat | n | \xC0\xAF\n", 1, "invalid UTF-8 at byte offset 10", ""},
        {"no EUC-JP form is not invalid UTF-8", DIC + "-", "cat | n | ☃\n", 1,
         "target words have no EUC-JP form ('☃' (U+2603))", "invalid UTF-8"},
        {"byte-order mark accepted", DIC + "-", "\xEF\xBB\xBF" "cat | n | 猫\n", 0, "1 entry (", ""},
        {"control bytes escaped", DIC + "-", "cat | n\x01x | 猫\n", 1, "unknown part of speech 'n\\x01x'", "\x01"},
        {"unbalanced property text", DIC + "-", "ok | n | 良い\ncat | n | 猫 | prop=(a (b c)\n", 1,
         "<stdin>:2: entry 'cat': property text has unbalanced parentheses", ""},
        {"closing before opening", DIC + "-", "cat | n | 猫 | prop=(a b))(c d\n", 1, "unbalanced parentheses", ""},
        {"balanced property text", DIC + "-", "cat | n | 猫 | prop=(a b)(c (d e))\n", 0, "1 entry", ""},
        {"schema errors name the schema", "dic --schema - -o out.dic ok.lex", "pos 1 n\nfrob 2\n", 1,
         "<stdin>:2: unknown keyword: frob", ""},
        {"a dump names its file", "lextbl --dump ok.lex", "", 1, "ok.lex: not a lexical rule table", ""},
        {"setting given twice names both lines", "custom c.txt out.dic", "", 1,
         "c.txt:3: setting MULTIDIC_SRCH_MODE given twice (first on line 1)", ":0:"},
    };
    for (const clicase &c : cases)
        check(c);
}

// A source with several errors: each is reported as FILE:LINE, then a
// count, and nothing is written; past the limit the count says there are
// more.
TEST_F(EjdataCli, EveryErrorOfASourceIsReported)
{
    ejt::write_file(d / "bad.lex", "cat | n | 猫\nno bar here\ndog | n | 犬 | lv=99\nfox\nbird | n | 鳥\n");
    runres r = ejdata(d, "dic --schema s.sch -o out.dic bad.lex");
    EXPECT_EQ(r.rc, 1);
    // The whole stream is compared, which also proves the order of the messages, the count of 3
    // and the absence of anything else.
    EXPECT_EQ(r.err, "ejdata dic: bad.lex:2: a line needs a headword and a part of speech\n"
                     "ejdata dic: bad.lex:3: entry 'dog': level must be 0-15\n"
                     "ejdata dic: bad.lex:4: a line needs a headword and a part of speech\n"
                     "ejdata dic: bad.lex: 3 errors; nothing written\n");
    // No earlier command in this test builds out.dic successfully, so the file can exist only if
    // the refused run wrote it.
    EXPECT_FALSE(std::filesystem::exists(d / "out.dic"));
    ejt::write_file(d / "bad.pri", "run | vt\nno bar\nthat | cjs\nx\n");
    r = ejdata(d, "pri bad.pri -o out.pri");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "ejdata pri: bad.pri:2: expected 'word | pos'\n"
                     "ejdata pri: bad.pri:4: expected 'word | pos'\n"
                     "ejdata pri: bad.pri: 2 errors; nothing written\n");
    ejt::write_file(d / "bad.txt", "TECH_FIELD none\nA\nB\n");
    r = ejdata(d, "custom bad.txt out.dic");
    EXPECT_EQ(r.rc, 1);
    // Only the positions and the count are checked here, not the wording of the two messages.
    EXPECT_NE(r.err.find("bad.txt:2: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad.txt:3: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad.txt: 2 errors; nothing written\n"), std::string::npos) << r.err;
    // A misspelt section header is one error, at the header, and not one
    // per line of its section; the errors after the section are still found.
    ejt::write_file(d / "bad.msrc", "[inflection]\ned - #pt\n[inflextion]\ns - pl\ned - #pt\ning - ing\n"
                                    "[inflection]\ns - pl x y\n");
    r = ejdata(d, "morph bad.msrc -o out.dic");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "ejdata morph: bad.msrc:3: unknown section [inflextion]\n"
                     "ejdata morph: bad.msrc:8: expected ENDING REPLACEMENT CODE\n"
                     "ejdata morph: bad.msrc: 2 errors; nothing written\n");
    // One error alone is the one line it always was.
    r = ejdata(d, "dic --schema s.sch -o out.dic -", "cat | zz | 猫\n");
    // A single error comes without the count line, and the exact comparison would show one.
    EXPECT_EQ(r.err, "ejdata dic: <stdin>:1: entry 'cat': unknown part of speech 'zz'\n");
    // The limit.
    std::string many;
    for (int i = 0; i < 70; ++i)
        many += "broken\n";
    r = ejdata(d, "dic --schema s.sch -o out.dic -", many);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("<stdin>:50: "), std::string::npos);
    EXPECT_EQ(r.err.find("<stdin>:51: "), std::string::npos);
    EXPECT_NE(r.err.find("ejdata dic: <stdin>: 50 errors and more; nothing written\n"), std::string::npos);
}

// Every kind of source reports all its errors, an invalid UTF-8 byte among
// them as the error of its line alone: each FILE:LINE in line order, the
// count, exit status 1 and no output file.
TEST_F(EjdataCli, EveryKindOfSourceReportsEveryError)
{
    // A sound lexical table, and below it a sound lexicon, for the commands that read several
    // files. The messages can then come only from the file a case names.
    ejt::write_file(d / "lx.txt", "version 1\nname 7 sem\n");
    ejt::write_file(d / "one.lex", "cat | n | 猫\n");
    struct errcase {
        const char *name;
        // Written anew before each run; several cases use the same name, so a case must not count
        // on the text of an earlier one.
        const char *file;   // the source with the errors
        std::string text;
        // The first word is taken as the command name when the expected messages are put together,
        // so nothing may stand before it.
        std::string args;   // the command, writing out.bin
        // The first line leaves out "ejdata " and the later lines start with "@: "; the loop below
        // fills in both.
        std::string err;    // the whole of standard error
    };
    const std::string RULES = "common one (do \"NUL\")\n  (do \"x\")\nfinal \xFF (do \"NUL\")\n"
                              "lexical three (find \"*%frob=x\")\n";
    // Has no command name at the start because two commands, ichie and dic, read the same rules;
    // each row puts its own name in front.
    const std::string RULE_ERRS = "r.rul:2: expected 'common', 'final' or 'lexical'\n"
                                  "@: r.rul:3: invalid UTF-8 at byte offset 39: \\xFF\n"
                                  "@: r.rul:4: node test: unknown name 'frob'\n"
                                  "@: r.rul: 3 errors; nothing written\n";
    // Three errors: a version that is no number, slot 99 outside 0-22, and a bad byte at offset
    // 22, after lines of 10 and 12 bytes.
    const std::string LEXTBL = "version x\nname 99 sem\n\xFF\n";
    const std::string LEXTBL_ERRS = "bad.txt:1: version must be -1 to 32767\n"
                                    "@: bad.txt:2: name takes a slot 0-22 and a property name\n"
                                    "@: bad.txt:3: invalid UTF-8 at byte offset 22: \\xFF\n"
                                    "@: bad.txt: 3 errors; nothing written\n";
    // Each row has a sound line or an error of another kind around its bad byte, to show that
    // reading goes on after it. The offset still counts every byte before it, also those of lines
    // in error: in the schema row the lines before take 8, 7, 14, 11 and 12 bytes, and "pos 3 "
    // adds 6, which gives 58. The no-learn text is split after \xFF because the d that follows is
    // a hex digit and would become part of the escape.
    const errcase cases[] = {
        {"lexicon", "bad.lex", "bad \xFF | n | x\nwidget | nn | 部品\n", "dic --schema s.sch -o out.bin bad.lex",
         "dic: bad.lex:1: invalid UTF-8 at byte offset 4: \\xFF\n"
         "@: bad.lex:2: entry 'widget': unknown part of speech 'nn'\n"
         "@: bad.lex: 2 errors; nothing written\n"},
        {"lexicon, a truncated sequence between errors", "bad.lex",
         "cat | n | 猫\ndog | zz | 犬\nfox | n | \xE7\x8C\nbird\n", "dic --schema s.sch -o out.bin bad.lex",
         "dic: bad.lex:2: entry 'dog': unknown part of speech 'zz'\n"
         "@: bad.lex:3: invalid UTF-8 at byte offset 39: \\xE7\\x8C\n"
         "@: bad.lex:4: a line needs a headword and a part of speech\n"
         "@: bad.lex: 3 errors; nothing written\n"},
        {"patch lexicon", "bad.lex", "cat | n | 猫\ndog | zz | 犬\nfox | n | \xFF\nbird\n",
         "dicpatch --schema s.sch -o out.bin bad.lex",
         "dicpatch: bad.lex:2: entry 'dog': unknown part of speech 'zz'\n"
         "@: bad.lex:3: invalid UTF-8 at byte offset 39: \\xFF\n"
         "@: bad.lex:4: a line needs a headword and a part of speech\n"
         "@: bad.lex: 3 errors; nothing written\n"},
        // The values of a bad attr are left out with it, not each an error.
        {"schema", "bad.sch", "pos 1 n\nfrob 2\nattr sem 0 99\nvalue 1 pl\nvalue 2 hum\npos 3 \xFF\npos 1 vt\n",
         "dic --schema bad.sch -o out.bin one.lex",
         "dic: bad.sch:2: unknown keyword: frob\n"
         "@: bad.sch:3: attr needs a name, a shift and a width within bits 0-30\n"
         "@: bad.sch:6: invalid UTF-8 at byte offset 58: \\xFF\n"
         "@: bad.sch:7: part of speech defined twice: vt\n"
         "@: bad.sch: 4 errors; nothing written\n"},
        {"settings", "bad.txt", "TECH_FIELD none\nA\nB \xFF\nTECH_FIELD x\n", "custom bad.txt -o out.bin",
         "custom: bad.txt:2: a setting needs a name and a default value\n"
         "@: bad.txt:3: invalid UTF-8 at byte offset 20: \\xFF\n"
         "@: bad.txt:4: setting TECH_FIELD given twice (first on line 1)\n"
         "@: bad.txt: 3 errors; nothing written\n"},
        {"morphology", "bad.txt", "[inflection]\ned - #pt\ns \xFF pl\ning - ing x y\n", "morph bad.txt out.bin",
         "morph: bad.txt:3: invalid UTF-8 at byte offset 24: \\xFF\n"
         "@: bad.txt:4: expected ENDING REPLACEMENT CODE\n"
         "@: bad.txt: 2 errors; nothing written\n"},
        {"proper nouns", "bad.txt", "[endings 0]\nies ズ\ns \xFF\n[endings 99]\nx y\n", "morphrd bad.txt out.bin",
         "morphrd: bad.txt:3: invalid UTF-8 at byte offset 22: \\xFF\n"
         "@: bad.txt:5: ending classes are 0 to 2\n"
         "@: bad.txt: 2 errors; nothing written\n"},
        {"filter rules", "bad.txt", "budget 1 10 100\nbudget x\nbudget 11 30 \xFF\nbudget 0 0 0\n",
         "filrule bad.txt -o out.bin",
         "filrule: bad.txt:2: budget takes LOW HIGH V1 [V2 V3]\n"
         "@: bad.txt:3: invalid UTF-8 at byte offset 38: \\xFF\n"
         "@: bad.txt:4: positions must be 1-255, LOW not above HIGH\n"
         "@: bad.txt: 3 errors; nothing written\n"},
        {"lexical table", "bad.txt", LEXTBL, "lextbl bad.txt -o out.bin", "lextbl: " + LEXTBL_ERRS},
        {"lexical table of the ordering rules", "bad.txt", LEXTBL, "ichie --lextbl bad.txt -o out.bin one.lex",
         "ichie: " + LEXTBL_ERRS},
        // A rule in error is left out whole: its other lines are no errors.
        {"ordering rules", "r.rul", RULES, "ichie --lextbl lx.txt -o out.bin r.rul", "ichie: " + RULE_ERRS},
        {"ordering rules of a dictionary", "r.rul", RULES,
         "dic --schema s.sch --rules r.rul --lextbl lx.txt -o out.bin one.lex", "dic: " + RULE_ERRS},
        {"priority list", "bad.txt", "run | vt\nno bar\nthat | \xFF\nx\n", "pri bad.txt -o out.bin",
         "pri: bad.txt:2: expected 'word | pos'\n"
         "@: bad.txt:3: invalid UTF-8 at byte offset 23: \\xFF\n"
         "@: bad.txt:4: expected 'word | pos'\n"
         "@: bad.txt: 3 errors; nothing written\n"},
        {"mask list", "bad.txt", "no | adv\nno bar\nthat | \xFF\n", "mask bad.txt -o out.bin",
         "mask: bad.txt:2: expected 'headword | pos [| key3]'\n"
         "@: bad.txt:3: invalid UTF-8 at byte offset 23: \\xFF\n"
         "@: bad.txt: 2 errors; nothing written\n"},
        {"irregular inflections", "bad.txt", "learnt | learn | v* | past\nbad\nspelt | \xFF | v* | past\nx | y | z | frob\n",
         "irg bad.txt -o out.bin",
         "irg: bad.txt:2: expected 'irregular form | base form(s) | POS pattern | kind [| index=N] [| deleted]'\n"
         "@: bad.txt:3: invalid UTF-8 at byte offset 39: \\xFF\n"
         "@: bad.txt:4: bad kind 'frob' (pres3, past, pastx, pastpart, comp, sup or 1-255)\n"
         "@: bad.txt: 3 errors; nothing written\n"},
        {"no-learn list", "bad.txt", "the\nthe\nb\xFF" "d\nof\nof\n", "nolearn -o out.bin bad.txt",
         "nolearn: bad.txt:2: duplicate word: the\n"
         "@: bad.txt:3: invalid UTF-8 at byte offset 9: \\xFF\n"
         "@: bad.txt:5: duplicate word: of\n"
         "@: bad.txt: 3 errors; nothing written\n"},
        {"generation rules", "bad.txt", "frob\ninfl \xFF\nbogus 2\n", "japmrl -o out.bin bad.txt",
         "japmrl: bad.txt:1: statement 'frob' outside rules or sub\n"
         "@: bad.txt:2: invalid UTF-8 at byte offset 10: \\xFF\n"
         "@: bad.txt:3: statement 'bogus' outside rules or sub\n"
         "@: bad.txt: 3 errors; nothing written\n"},
    };
    for (const errcase &c : cases) {
        SCOPED_TRACE(c.name);
        ejt::write_file(d / c.file, c.text);
        // The cases share one output name, so a file left by an earlier one would make the last
        // check below fail for the wrong case. remove() is content when there is no such file.
        std::filesystem::remove(d / "out.bin");
        runres r = ejdata(d, c.args);
        // "@: " stands for the "ejdata CMD: " that begins every line.
        std::string cmd = c.args.substr(0, c.args.find(' '));
        std::string want = "ejdata " + c.err;
        // For the command dic, "@: r.rul:3:" becomes "ejdata dic: r.rul:3:". The loop ends because
        // the text put in holds no "@: " itself.
        for (size_t at; (at = want.find("@: ")) != std::string::npos;)
            want.replace(at, 3, "ejdata " + cmd + ": ");
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, want);
        EXPECT_FALSE(std::filesystem::exists(d / "out.bin"));
    }
    // Past the limit the bad lines count as the other errors do.
    std::string many;
    for (int i = 0; i < 70; ++i)
        many += i % 2 ? "x\xFF | n | y\n" : "broken\n";
    runres r = ejdata(d, "dic --schema s.sch -o out.bin -", many);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("<stdin>:49: a line needs"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("<stdin>:50: invalid UTF-8"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("<stdin>:51: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ejdata dic: <stdin>: 50 errors and more; nothing written\n"), std::string::npos);
    // A source that is sound apart from one bad byte still writes nothing.
    r = ejdata(d, "pri - -o out.bin", "run | vt\nthat | cj\xFF\n");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "ejdata pri: <stdin>:2: invalid UTF-8 at byte offset 18: \\xFF\n");
    EXPECT_FALSE(std::filesystem::exists(d / "out.bin"));
}

// A refused run leaves its output as it was, with nothing beside it: a
// no-learn list in error makes no lock file and keeps the list already
// there; a dump of a damaged file writes nothing over an existing output.
TEST_F(EjdataCli, ARefusedRunLeavesTheOutputAsItWas)
{
    namespace fs = std::filesystem;
    ejt::write_file(d / "p.txt", "run | vt\nthat | cj\nbook | n\n");
    ejt::write_file(d / "m.txt", "no | adv\nbook | n\n");
    ejt::write_file(d / "i.txt", "learnt | learn | v* | past\nspelt | spell | v* | past\n");
    ejt::write_file(d / "dup.txt", "the\nof\nthe\n");
    // The refused runs write into a folder of their own, so listing it shows exactly what they
    // left, without the sources and built files of the test.
    fs::create_directory(d / "D");
    const struct {
        const char *name;
        std::string build;   // makes the good file (nothing for the list)
        std::string file;    // the file the refused run reads
        std::string args;    // the refused run
        std::string err;
    } cases[] = {
        {"no-learn list", "", "", "nolearn -o D/x.nld dup.txt", "dup.txt:3: duplicate word: the"},
        {"priority dump", "pri p.txt -o g.bin", "bad.bin", "pri --dump bad.bin -o D/x.nld", "are not read"},
        {"mask dump", "mask m.txt -o g.bin", "bad.bin", "mask --dump bad.bin -o D/x.nld", "are not read"},
        {"irregular inflections dump", "irg i.txt -o g.bin", "bad.bin", "irg --dump bad.bin -o D/x.nld",
         "damaged file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list case has an empty `build`, since its source is refused as text and no file has
        // to be damaged first.
        if (!c.build.empty()) {
            ASSERT_EQ(ejdata(d, c.build).rc, 0);
            std::string good = ejt::read_file(d / "g.bin");
            // Cuts the last two bytes off a good file. The dump must notice the short end and
            // refuse, where it could also print the rows it had already read.
            ejt::write_file(d / c.file, good.substr(0, good.size() - 2));
        }
        // Each case runs twice: first with no output there, when none may appear, and then with an
        // old one, which must survive.
        for (bool before : {false, true}) {
            SCOPED_TRACE(before ? "an output there before" : "no output before");
            fs::remove(d / "D/x.nld");
            if (before)
                ejt::write_file(d / "D/x.nld", "old\n");
            runres r = ejdata(d, c.args);
            EXPECT_EQ(r.rc, 1);
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            // Takes every name in the folder, so a lock or temporary file beside the output fails
            // the test too. One name at most is expected, so the unspecified order of the
            // directory iterator does not matter.
            std::vector<std::string> left;
            for (const auto &e : fs::directory_iterator(d / "D"))
                left.push_back(e.path().filename().string());
            EXPECT_EQ(left, before ? std::vector<std::string>{"x.nld"} : std::vector<std::string>{});
            if (before) {
                // The name being there is not enough: the old text shows that the file was neither
                // emptied nor replaced.
                EXPECT_EQ(ejt::read_file(d / "D/x.nld"), "old\n");
            }
        }
    }
}

TEST_F(EjdataCli, WarningsAndSummary)
{
    // Thirteen entries of one headword, one more than the 12 a look-up returns. Each translation
    // has a different number of x at its end, so none is an identical entry and the warning about
    // the headword is tested alone.
    std::string many;
    for (int i = 1; i <= 13; ++i)
        many += "bank | n | 銀行" + std::string(static_cast<size_t>(i), 'x') + "\n";
    const clicase cases[] = {
        {"identical entries warned", DIC + "-", "cat | n | 猫\ndog | n | 犬\ncat | n | 猫\n", 0,
         "warning: <stdin>:3: entry 'cat': the same entry as on line 1", ""},
        {"warnings counted in the summary", DIC + "-", "cat | n | 猫\ncat | n | 猫\n", 0, "2 entries (0 in the phrase table, 2 in the pages), 1 page,", ""},
        {"different entries not warned", DIC + "-", "cat | n | 猫\ncat | n | ネコ\ncat | vt | 猫\n", 0, "3 entries", "warning"},
        {"more than a look-up returns", DIC + "-", many, 0,
         "warning: <stdin>:13: entry 'bank': 13 entries of this headword; a look-up returns only the first 12", ""},
        {"twelve are fine", DIC + "-", many.substr(0, many.rfind("bank")), 0, "12 entries", "warning"},
        {"summary of a phrase build", DIC + "ok.lex", "", 0,
         "out.dic: 3 entries (1 in the phrase table, 2 in the pages), 1 page, ", ""},
        {"summary of a user dictionary", DIC + "--kind user ok.lex", "", 0, "out.dic: 3 entries, 1 page, ", "phrase"},
        {"summary of a patch", "dicpatch --schema s.sch -o p.dic ok.lex", "", 0, "p.dic: 3 entries, ", ""},
        {"quiet", DIC + "--quiet ok.lex", "", 0, "", "entries"},
    };
    for (const clicase &c : cases)
        check(c);
    // Run outside the table because -q must leave standard error wholly empty, which an empty
    // `err` in a row does not check.
    runres q = ejdata(d, DIC + "-q ok.lex");
    EXPECT_EQ(q.rc, 0);
    EXPECT_EQ(q.err, "");
}

// Every command writes where -o says, and its help shows -o; the commands
// that took the output as a second argument still do, with the same file.
TEST_F(EjdataCli, EveryCommandTakesTheOutputOption)
{
    ejt::write_file(d / "m.txt", "[inflection]\ned - #pt\n");
    ejt::write_file(d / "rd.txt", "[endings 0]\nies ズ\n");
    ejt::write_file(d / "t.txt", "TECH_FIELD none\n");
    const struct {
        const char *cmd, *src;
    } positional[] = {{"custom", "t.txt"}, {"morph", "m.txt"}, {"morphrd", "rd.txt"}};
    for (const auto &p : positional) {
        SCOPED_TRACE(p.cmd);
        std::string c = std::string(p.cmd) + " " + p.src;
        // Two separate runs with different output names, so that neither can pass by means of the
        // file of the other.
        runres o = ejdata(d, c + " -o by-option.bin"), a = ejdata(d, c + " by-argument.bin");
        ASSERT_EQ(o.rc, 0) << o.err;
        ASSERT_EQ(a.rc, 0) << a.err;
        EXPECT_NE(o.err.find("by-option.bin: "), std::string::npos) << o.err;
        // Two empty files would compare equal as well, so the content is checked before the
        // comparison.
        EXPECT_FALSE(ejt::read_file(d / "by-option.bin").empty());
        EXPECT_EQ(ejt::read_file(d / "by-option.bin"), ejt::read_file(d / "by-argument.bin"));
        runres h = ejdata(d, std::string(p.cmd) + " --help");
        EXPECT_NE(h.out.find(std::string("usage: ejdata ") + p.cmd + " SOURCE -o OUT"), std::string::npos) << h.out;
    }
    // A listing goes to -o as it goes to standard output.
    ASSERT_EQ(ejdata(d, DIC + "--kind user ok.lex").rc, 0);
    runres l = ejdata(d, "dicdump out.dic -o listing.txt"), s = ejdata(d, "dicdump out.dic");
    EXPECT_EQ(l.rc, 0) << l.err;
    EXPECT_EQ(l.out, "");
    // Makes sure there is a listing at all before the file is compared with it.
    EXPECT_NE(s.out, "");
    EXPECT_EQ(ejt::read_file(d / "listing.txt"), s.out);
    // The same 14 commands are listed again in the test of the help; a new command has to be added
    // in both places.
    const char *const cmds[] = {"custom", "dic", "dicpatch", "dicdump", "lextbl", "filrule", "ichie",
                                "pri", "mask", "irg", "morph", "morphrd", "nolearn", "japmrl"};
    for (const char *c : cmds) {
        SCOPED_TRACE(c);
        runres h = ejdata(d, std::string(c) + " --help");
        // The text up to the first blank line is the synopsis. Searching it apart from the option
        // list makes sure -o is shown in the usage itself and not only described further down.
        std::string synopsis = h.out.substr(0, h.out.find("\n\n"));
        EXPECT_NE(synopsis.find("-o "), std::string::npos) << synopsis;
        EXPECT_NE(h.out.find("  -o, --output "), std::string::npos) << h.out;
    }
}

TEST_F(EjdataCli, HelpAndVersion)
{
    runres v = ejdata(d, "--version");
    EXPECT_EQ(v.rc, 0);
    // Compared whole, so the version line must be the only thing on standard output.
    // EJMT_VERSION_TEXT is a macro from the build, which spares the test a version number of its
    // own.
    EXPECT_EQ(v.out, std::string("ejdata ") + EJMT_VERSION_TEXT + "\n");
    runres h = ejdata(d, "--help");
    EXPECT_EQ(h.rc, 0);
    EXPECT_NE(h.out.find("commands:"), std::string::npos);
    const char *const cmds[] = {"custom", "dic", "dicpatch", "dicdump", "lextbl", "filrule", "ichie",
                                "pri", "mask", "irg", "morph", "morphrd", "nolearn", "japmrl"};
    for (const char *c : cmds) {
        SCOPED_TRACE(c);
        runres r = ejdata(d, std::string(c) + " --help");
        EXPECT_EQ(r.rc, 0) << r.err;
        // rfind with start position 0 can match only at the beginning, so this asks whether the
        // help starts with its usage line. The space after the name keeps "dic" from being
        // satisfied by "dicdump".
        EXPECT_EQ(r.out.rfind(std::string("usage: ejdata ") + c + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        // Looks in the general help for the command as a word with two spaces before it and one
        // after, so that "morph" is not taken as found in the line of "morphrd".
        EXPECT_NE(h.out.find(std::string("  ") + c + " "), std::string::npos);
    }
    // The short -h must give the command's own help; --lexver is an option of dic, so the general
    // help would hardly pass for it.
    runres dh = ejdata(d, "dic -h");
    EXPECT_NE(dh.out.find("--lexver N"), std::string::npos);
}

} // namespace
