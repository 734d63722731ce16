// The analysis is held to a recorded result: `ejmt --json` over the sample
// text, with the sample data, must give byte for byte the output recorded in
// tests/data/golden/sample.json.  A change that only makes the engine faster
// keeps it; a change meant to alter results reruns `make golden` and commits
// the diff, so that every changed reading is seen in review.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "support/hostproc.h"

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

} // namespace
