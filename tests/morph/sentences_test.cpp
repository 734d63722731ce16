// The sample sentences through the host program and the whole engine: the
// ordering rules choose each word's reading; with an ordering rule file
// built from an empty source the first-listed reading stays.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "morph/rules_fixture.h"

namespace {

// "word/pos" of every node on the chosen path of the one sentence.
std::string chosen(const std::string &dic, const std::string &sentence)
{
    std::string cmd = "echo '" + sentence + "' | " + EJMT_EXE + " --dic " + dic + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return "?";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    std::map<std::string, std::string> nodes;
    std::istringstream in(out);
    std::string line, path;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ls(line);
        std::string part;
        while (std::getline(ls, part, '\t'))
            f.push_back(part);
        if (!f.empty() && f[0] == "EOS")
            path = f.size() > 1 ? f[1] : "";
        else if (f.size() > 5)
            nodes[f[0]] = f[1] + "/" + f[5];
    }
    std::istringstream ps(path);
    std::string id, s;
    while (ps >> id)
        if (nodes.count(id) && nodes[id] != "/")
            s += (s.empty() ? "" : " ") + nodes[id];
    return s;
}

TEST(Sentences, RulesChooseTheReading)
{
    const std::string sample = std::string(EJ_BINARY_DIR) + "/sample";
    // The readings that matter; the other words are the analysis's.
    struct {
        const char *text;
        std::vector<const char *> want;
    } cases[] = {
        {"The can is red.", {"can/n"}},
        {"I can walk.", {"can/aux", "walk/vi"}},
        {"They want to walk.", {"walk/vi"}},
        {"We book a room.", {"book/vt"}},
        {"Open the door.", {"open/vt"}},
    };
    for (auto &c : cases) {
        std::string got = " " + chosen(sample, c.text) + " ";
        for (const char *w : c.want)
            EXPECT_NE(got.find(std::string(" ") + w + " "), std::string::npos) << c.text << ":" << got;
    }

    // Without ordering rules the reading listed first wins.
    ejt::tmpdir d;
    std::filesystem::copy(sample, d.path, std::filesystem::copy_options::recursive);
    ejt::write_file(d / "empty.rul", "");
    ASSERT_EQ(ejt::ejdata("ichie --lextbl " + ejt::src("ejlextbl.txt") + " -o " + (d / "ichie.dic") + " " +
                          (d / "empty.rul")),
              0);
    EXPECT_NE((" " + chosen(d.str(), "The can is red.") + " ").find(" can/aux "), std::string::npos);
    EXPECT_NE((" " + chosen(d.str(), "I can walk.") + " ").find(" walk/n "), std::string::npos);
}

} // namespace
