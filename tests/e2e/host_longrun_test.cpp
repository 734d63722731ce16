// The host program over long runs of Japanese without blanks, run as a real
// process: every word it prints is whole text (no character cut in two, so
// no "?" from the conversion back), and the words put together give the
// input again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>

#include "support/hostproc.h"

namespace {

std::string times(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The words of the printed nodes, in node order, put together.
std::string node_words(const std::string &out)
{
    std::istringstream in(out);
    std::string line, all;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        size_t a = line.find('\t');
        size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b != std::string::npos)
            all += line.substr(a + 1, b - a - 1);
    }
    return all;
}

TEST(HostLongRun, JapaneseRunsComeOutWhole)
{
    const std::string a = "あ", k = "漢", supp = "丂";   // the last is a three-byte character inside
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"19 characters", times(a, 19)},
        {"20 characters", times(a, 20)},
        {"39 characters", times(k + a, 19) + k},
        {"40 characters", times(a + k, 20)},
        {"57 characters and a full stop", times(k, 56) + "。"},
        {"a letter before 41 characters", "x" + times(a, 41)},
        {"two letters before 40 characters", "xy" + times(k, 40)},
        {"three-byte characters", times(supp, 25)},
        {"a letter before mixed characters", "q" + times(a + supp + k, 9)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = ejt::temp_file(c.text + "\n"), out;
        EXPECT_EQ(ejt::run(std::string(EJMT_EXE) + " " + f, &out), 0);
        unlink(f.c_str());
        EXPECT_EQ(out.find('?'), std::string::npos) << out;
        EXPECT_EQ(node_words(out), c.text) << out;
    }
}

} // namespace
