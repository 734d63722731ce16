// The analysis is held to a recorded result: `ejmt --json` over the sample
// text, with the sample data, must give byte for byte the output recorded in
// tests/data/golden/sample.json.  A change that only makes the engine faster
// keeps it; a change meant to alter results reruns `make golden` and commits
// the diff, so that every changed reading is seen in review.  The English
// data set (build/english, `make english`) is held the same way to
// tests/data/golden/english.json over the short text english.txt beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/hostproc.h"
#include "support/missing.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// First line at which two texts differ (1-based), for a readable failure.
size_t first_diff_line(const std::string &a, const std::string &b)
{
    size_t line = 1, n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return line;
        if (a[i] == '\n')
            ++line;
    }
    return line;
}

TEST(Golden, SampleTextAnalysesAsRecorded)
{
    const std::string want = slurp(std::string(EJ_TEST_DATA_DIR) + "/golden/sample.json");
    ASSERT_GT(want.size(), 1000u) << "recorded result missing: run `make golden`";
    std::string got;
    ASSERT_EQ(ejt::run("LC_ALL=C " + std::string(EJMT_EXE) + " --json -d " + EJ_BINARY_DIR + "/sample " +
                           EJ_SOURCE_DIR + "/data/sample.txt",
                       &got),
              0);
    EXPECT_TRUE(got == want) << "analysis differs from tests/data/golden/sample.json from line "
                             << first_diff_line(got, want)
                             << "; if the change is meant, run `make golden` and commit the diff";
}

// The full-size data set is built only by `make english` (it needs WordNet;
// `make test` builds it where WordNet is installed), so the test runs where
// it was built and says why it skips elsewhere.  Without WordNet it is a
// missing package (a failure under CI); the sanitizer run leaves the data
// set out on purpose, as the normal run checks it.
TEST(Golden, EnglishTextAnalysesAsRecorded)
{
    const std::string dic = std::string(EJ_BINARY_DIR) + "/english";
    if (access("/usr/share/wordnet/index.noun", R_OK) != 0)
        EJT_MISSING("no WordNet (Debian: wordnet-base): the English data set cannot be built");
    if (access((dic + "/ejcom.dic").c_str(), R_OK) != 0)
        GTEST_SKIP() << dic << " not built: `make english` builds it";
    const std::string want = slurp(std::string(EJ_TEST_DATA_DIR) + "/golden/english.json");
    ASSERT_GT(want.size(), 1000u) << "recorded result missing: run `make golden`";
    std::string got;
    ASSERT_EQ(ejt::run("LC_ALL=C " + std::string(EJMT_EXE) + " --json -d " + dic + " " + EJ_TEST_DATA_DIR +
                           "/golden/english.txt",
                       &got),
              0);
    EXPECT_TRUE(got == want) << "analysis differs from tests/data/golden/english.json from line "
                             << first_diff_line(got, want)
                             << "; if the change is meant, run `make english golden` and commit the diff";
}

} // namespace
