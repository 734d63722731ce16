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
         "名詞\n固有名詞\n単位名詞\n他動詞\n自動詞\n形容詞\n副詞\n前置詞\n従属副詞節\n"
         "目的語を必要とする動詞句\n目的語を必要としない動詞句\n前置詞句\n副詞句\n文\n"},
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
