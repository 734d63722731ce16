// The host's dictionary queries on the sample data: readable and raw
// output of the base-form, part-of-speech and target-class queries, the
// exit status of a failure, and that a file keeps being read as a text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#include "support/testenv.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

int run(const std::string &args, std::string *out, std::string *err)
{
    ejt::tmpdir d;
    std::string cmd = std::string(EJMT_EXE) + " " + args + " >" + (d / "out") + " 2>" + (d / "err");
    int st = std::system(cmd.c_str());
    *out = slurp(d / "out");
    *err = slurp(d / "err");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(HostQueries, OutputOfEveryQuery)
{
    struct hcase {
        const char *args;
        int status;
        std::string out;
    };
    const hcase cases[] = {
        {"--raw genkei Cities", 0,
         "Cities\x11" "Citie\x11" "Citi\x11" "City\x11" "citie\x11" "citi\x11" "city"},
        {"genkei dictionaries", 0, "dictionaries\ndictionarie\ndictionari\ndictionary\n"},
        {"--json genkei cats", 0, "[\"cats\",\"cat\"]\n"},
        {"--raw ypos vt 走る", 0, "五段活用動詞\x12一段活用動詞\x14五段活用動詞"},
        {"ypos vt 走る", 0, "五段活用動詞\t*\n一段活用動詞\n"},
        {"ypos n", 0, "名詞\t*\n"},
        {"mpos run", 0,
         "名詞\tn\n固有名詞\tnam\n単位名詞\tnu\n他動詞\tvt\n自動詞\tvi\n形容詞\tadj\n副詞\tadv\n前置詞\tpre\n"
         "従属副詞節\tcjsp\n目的語を必要とする動詞句\tvpti\n目的語を必要としない動詞句\tvpi\n前置詞句\tprep\n"
         "副詞句\tadvp\n文\ts\n"},
        {"show sample", 0, "sample\tn\t名詞\t-\n\t見本\t(u)\n\tサンプル\t(u)\n"},
        {"--raw show sample", 0,
         "sample\x11n\x11\x11 \x11 \x11sample\x11名詞\x11\x11見本\x12(u)\x13サンプル\x12(u)"},
        {"genkei", 2, ""},
        {"ypos", 2, ""},
    };
    for (const hcase &c : cases) {
        SCOPED_TRACE(c.args);
        std::string out, err;
        EXPECT_EQ(run(c.args, &out, &err), c.status) << err;
        EXPECT_EQ(out, c.out);
    }
}

// genkei finds base forms by the regular endings alone, show through the
// morphology: ejmt(1) says so with these very examples.
TEST(HostQueries, GenkeiAndShowOnIrregularFormsAsThePageSays)
{
    const std::string page = slurp(std::string(EJ_SOURCE_DIR) + "/docs/man/ejmt.1");
    const struct {
        const char *args, *first_line, *said;
    } cases[] = {
        {"genkei went", "went", "\\fBgenkei went\\fR gives \\fIwent\\fR"},
        {"genkei children", "children", "\\fBgenkei children\\fR \\fIchildren\\fR"},
        {"show went", "go\tvi", "\\fBshow went\\fR shows \\fIgo\\fR"},
        {"genkei dictionaries", "dictionaries", "\\fIdictionari\\fR, \\fIdictionary\\fR"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        std::string out, err;
        EXPECT_EQ(run(c.args, &out, &err), 0) << err;
        EXPECT_EQ(out.rfind(std::string(c.first_line) + (c.args[0] == 'g' ? "\n" : "\t"), 0), 0u) << out;
        EXPECT_NE(page.find(c.said), std::string::npos) << "ejmt(1) does not say " << c.said;
    }
    std::string out, err;
    run("genkei went", &out, &err);
    EXPECT_EQ(out, "went\n") << "an irregular form gives only itself";
}

TEST(HostQueries, FailureAndPlainFiles)
{
    std::string out, err;
    EXPECT_EQ(run("genkei ''", &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("ejmt: genkei failed: error 401: ", 0), 0u) << err;
    // Nothing found: no output, said on standard error, status 1.
    EXPECT_EQ(run("show zzzqqq", &out, &err), 1) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "ejmt: no entry for zzzqqq\n");
    // Any other name is a text file.
    ejt::tmpdir d;
    ejt::write_file(d / "showing", "Cats run.\n");
    EXPECT_EQ(run(d / "showing", &out, &err), 0) << err;
    EXPECT_NE(out.find("EOS"), std::string::npos);
}

} // namespace
