// The whole analysis does not depend on where the common dictionary keeps
// its entries: the sample text analysed with the sample data gives byte for
// byte the same output whether the common and technical dictionaries hold
// their phrases in the phrase table (the default), only in the pages, or
// hold every entry in the phrase table.  The look-up's two searches (the
// in-memory phrase table and the binary search into the cached pages) must
// answer alike for this to hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/hostproc.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

using ejt::run;

// The sample folder copied under `dir` with its common and technical
// dictionaries rebuilt with `--phrases which`.
std::string sample_with(const std::string &dir, const std::string &which)
{
    std::string to = dir + "/" + which;
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", to, fs::copy_options::recursive);
    const std::string src = EJ_SOURCE_DIR;
    const std::pair<const char *, const char *> dics[] = {
        {"ejcom.dic common", "ejcom.lex"}, {"ejtech.etd technical", "ejtech.lex"}, {"plindor.etd technical", "plindor.lex"}};
    for (const auto &[out_kind, lex] : dics) {
        std::string out = out_kind, kind = out.substr(out.find(' ') + 1);
        out = out.substr(0, out.find(' '));
        std::string cmd = std::string(EJDATA_EXE) + " dic -q --kind " + kind + " --phrases " + which +
                          " --lexver 1 --rules " + src + "/data/ichie.rul --lextbl " + src +
                          "/data/ejlextbl.txt --schema " + src + "/data/dictbl.sch -o " + to + "/" + out +
                          " " + src + "/data/" + lex + " 2>&1";
        std::string msg;
        EXPECT_EQ(run(cmd, &msg), 0) << cmd << "\n" << msg;
    }
    return to;
}

TEST(PhraseTable, AnalysisIsTheSameWhereverTheEntriesLive)
{
    ejt::tmpdir tmp;
    const std::string text = std::string(EJ_SOURCE_DIR) + "/data/sample.txt";
    std::string outs[3];
    const char *which[] = {"auto", "none", "all"};
    for (int i = 0; i < 3; ++i) {
        std::string dir = sample_with(tmp.str(), which[i]);
        ASSERT_EQ(run(std::string(EJMT_EXE) + " --json -d " + dir + " " + text, &outs[i]), 0) << which[i];
    }
    ASSERT_GT(outs[0].size(), 1000u);
    EXPECT_TRUE(outs[0] == outs[1]) << "auto and none differ";
    EXPECT_TRUE(outs[0] == outs[2]) << "auto and all differ";
}

} // namespace
