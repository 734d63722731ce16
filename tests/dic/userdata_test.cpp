// The data tool's priority and mask subcommands: source to file to dump
// round trips, errors naming file and line, and the sample files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dic/prd_support.h"

namespace {

// Runs the data tool as a child process on files in a temporary directory and compares its exit
// status, its two output streams and the files it writes. Most tests compile a small source or
// craft a binary file, then check the dump or the error message. The last one instead loads copies
// of the sample files inside the test process, so it has to set up and restore the shared lock
// state itself.
struct tool {
    int status;
    std::string out, err;
};

// Runs ejdata with the arguments; its status, output and error text.
tool ejdata(const ejt::tmpdir &dir, const std::string &args)
{
    // The capture files have fixed names, so each run overwrites the last one's; the text is read
    // into the result before returning.
    std::string o = dir / "ejdata.out", e = dir / "ejdata.err";
    // The arguments reach the shell unquoted, so paths in them must not contain spaces or shell
    // characters.
    std::string cmd = std::string(EJDATA_EXE) + " " + args + " >" + o + " 2>" + e;
    int st = std::system(cmd.c_str());
    // A shell that did not exit normally gives -1, which matches neither of the statuses the tests
    // expect, 0 and 1.
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ejt::slurp(o), ejt::slurp(e)};
}

TEST(UserData, PriorityAndMaskRoundTrips)
{
    ejt::tmpdir d;
    // The dump is a normalised form of the source: comments, blank lines, extra spaces and the
    // carriage return vanish, and "go | ppt" comes back as "go | vt". An empty source still yields
    // a file, holding just a four-byte zero count.
    struct rt {
        const char *cmd;
        const char *src;
        const char *dump;
        std::string bytes;
    } cases[] = {
        {"pri", "# comment\nthat | cjs\n\n  run|vi  \ngo | ppt\r\n", "that | cjs\nrun | vi\ngo | vt\n",
         ejt::rcfile(RC_PRI, {{"that", "cjs"}, {"run", "vi"}, {"go", "vt"}})},
        {"mask", "no | adv\nwell | adv | x\n", "no | adv\nwell | adv | x\n",
         ejt::rcfile(RC_MASK, {{"no", "adv", ""}, {"well", "adv", "x"}})},
        {"pri", "", "", ejt::le32(0)},
    };
    for (const rt &c : cases) {
        SCOPED_TRACE(c.src);
        ejt::write_file(d / "src.txt", c.src);
        tool t = ejdata(d, std::string(c.cmd) + " " + (d / "src.txt") + " -o " + (d / "out.bin"));
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(ejt::slurp(d / "out.bin"), c.bytes);
        t = ejdata(d, std::string(c.cmd) + " --dump " + (d / "out.bin"));
        EXPECT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.out, c.dump);
    }
}

TEST(UserData, IrregularFileRoundTripThroughTheTool)
{
    ejt::tmpdir d;
    ejt::write_file(d / "irg.txt", "spake | speak | v* | past\nlearnt | learn | v* | pastpart | index=1\n");
    tool t = ejdata(d, "irg " + (d / "irg.txt") + " -o " + (d / "u.eud.irg"));
    ASSERT_EQ(t.status, 0) << t.err;
    t = ejdata(d, "irg --dump " + (d / "u.eud.irg"));
    EXPECT_EQ(t.status, 0) << t.err;
    // The dump order differs from the source: learnt comes before spake although it was written
    // second.
    EXPECT_EQ(t.out, "learnt | learn | v* | pastpart | index=1\nspake | speak | v* | past\n");
    ejt::write_file(d / "irg.txt", "spake | speak | v* | spoken\n");
    t = ejdata(d, "irg " + (d / "irg.txt") + " -o " + (d / "bad.irg"));
    EXPECT_EQ(t.status, 1);
    // The slash operator joins the directory with the whole literal, so the full path, the line
    // number and the reason must appear together.
    EXPECT_NE(t.err.find(d / "irg.txt:1: bad kind"), std::string::npos) << t.err;
    std::string img = ejt::slurp(d / "u.eud.irg");
    // Losing the last two bytes is enough for the dump to refuse the file.
    ejt::write_file(d / "cut.irg", img.substr(0, img.size() - 2));
    t = ejdata(d, "irg --dump " + (d / "cut.irg"));
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.err.find("damaged"), std::string::npos) << t.err;
}

TEST(UserData, SourceErrorsNameFileAndLine)
{
    ejt::tmpdir d;
    std::string many;
    for (int i = 0; i < 1001; ++i)
        many += "w" + std::to_string(i) + " | n\n";
    struct ecase {
        const char *cmd;
        std::string src;
        std::string where;  // "src.txt:N: " expected at the start of the message
        const char *what;
    } cases[] = {
        {"pri", "that | cjs\nrun | abcdefgh\n", ":2: ", "key too long"},
        {"pri", "that | cjs\n" + std::string(256, 'a') + " | n\n", ":2: ", "key too long"},
        {"pri", "a | n\n\nb | vt\n# c\nb | vt\n", ":5: ", "repeated entry"},
        {"pri", "go | ppt\ngo | vt\n", ":2: ", "repeated entry"},
        {"pri", "that\n", ":1: ", "expected"},
        {"pri", "that | cjs | x\n", ":1: ", "too many fields"},
        {"pri", " | n\n", ":1: ", "expected"},
        {"pri", many, ":1001: ", "more than 1000 entries"},
        {"mask", "no | adv | abcdefgh\n", ":1: ", "key too long"},
        {"mask", std::string(250, 'a') + " | abcdef\n", ":1: ", "key too long"},
        {"mask", "no | adv | x | y\n", ":1: ", "too many fields"},
        {"mask", "no | adv\nno | adv |\n", ":2: ", "repeated entry"},
    };
    for (const ecase &c : cases) {
        SCOPED_TRACE(c.src.substr(0, 40));
        std::string src = d / "src.txt";
        ejt::write_file(src, c.src);
        tool t = ejdata(d, std::string(c.cmd) + " " + src + " -o " + (d / "bad.bin"));
        EXPECT_EQ(t.status, 1);
        EXPECT_NE(t.err.find(src + c.where), std::string::npos) << t.err;
        EXPECT_NE(t.err.find(c.what), std::string::npos) << t.err;
        // A rejected source must leave no output file; the cases share this name, so a file left
        // by one would also fail those after it.
        EXPECT_FALSE(ejt::exists(d / "bad.bin"));
    }
}

TEST(UserData, DumpReportsBytesTheReaderDoesNotTake)
{
    ejt::tmpdir d;
    std::string good = ejt::rcfile(RC_PRI, {{"that", "cjs"}, {"run", "vi"}});
    // The last four bytes of the file are the record count, so the first two cases alter the
    // trailer or insert bytes before it. In the third, 0xF5 followed by an ASCII letter is no
    // EUC-JP pair, so reading stops after record 1; the 13 bytes left are nine of record 2 and the
    // four-byte count.
    struct dcase {
        std::string bytes;
        const char *out;
        const char *what;
    } cases[] = {
        {good.substr(0, good.size() - 4) + ejt::le32(3), "that | cjs\nrun | vi\n", "trailer counts 3"},
        {good.substr(0, good.size() - 4) + "xx" + ejt::le32(2), "that | cjs\nrun | vi\n", "not read"},
        {ejt::rcfile(RC_PRI, {{"that", "cjs"}, {"r\xf5n", "vi"}}), "that | cjs\n",
         "record 2: a key is not EUC-JP text; 13 bytes after record 1 are not read"},
    };
    for (const dcase &c : cases) {
        ejt::write_file(d / "f.pri", c.bytes);
        tool t = ejdata(d, "pri --dump " + (d / "f.pri"));
        EXPECT_EQ(t.status, 1);
        // Records read before the damage are still printed, even though the status is 1.
        EXPECT_EQ(t.out, c.out);
        EXPECT_NE(t.err.find(c.what), std::string::npos) << t.err;
    }
    // An empty file is an empty table, as the engine reads it.
    ejt::write_file(d / "f.pri", "");
    tool t = ejdata(d, "pri --dump " + (d / "f.pri"));
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, "");
}

TEST(UserData, SampleFilesLoad)
{
    // The lock settings are global to the process, so they are saved here and put back last.
    lkwait saved = lkwaits;
    ejt::tmpdir d;
    rwlk_term();
    // Lock files go to the temporary directory, away from any in normal use.
    rwlk_setdir((d / "locks").c_str());
    std::string sample = EJ_BINARY_DIR "/sample";
    // Copies, so that no test changes the sample folder.
    ejt::write_file(d / "ejuser.pri", ejt::slurp(sample + "/ejuser.pri"));
    ejt::write_file(d / "ejmask.dic", ejt::slurp(sample + "/ejmask.dic"));
    ASSERT_EQ(prd_open((d / "ejuser.pri").c_str()), 0);
    // The counts here and for the mask table are those of the sample files and must change with
    // them.
    EXPECT_EQ(prd_count(), 5);
    EXPECT_EQ(prd_op(3, "that", "cjs"), 1);
    // maskdic_open takes no path, so this variable leads it to the copied ejmask.dic.
    setenv("EJPATH_USER", d.str().c_str(), 1);
    ASSERT_EQ(maskdic_open(), 0);
    EXPECT_EQ(maskdic_count(), 2);
    EXPECT_EQ(maskdic_op("no", "adv", nullptr, 4), 1);
    unsetenv("EJPATH_USER");
    // Both tables are closed before the locks are shut down and the lock directory is reset.
    prd_close();
    maskdic_close();
    rwlk_term();
    rwlk_setdir(nullptr);
    lkwaits = saved;
}

} // namespace
