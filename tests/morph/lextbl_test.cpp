// The technical-field look-ups and the field priority list of the lexical
// rule table, on a table built from a small source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "morph/lextbl.h"
#include "morph/rules_fixture.h"

namespace {

// Builds the table from source text with ejdata before each test, points EJPATH at the temporary
// folder that holds it, and loads it. The loaded table and the priority list live outside the
// fixture, so TearDown resets both and the next test starts without them.
struct LexTable : ::testing::Test {
    ejt::tmpdir d;
    void SetUp() override
    {
        // Field 1 names are given in an order other than field 0's and the
        // codes', so each index is exercised.
        ejt::write_file(d / "lx.txt", "version -1\n"
                                      "name 7 sem\n"
                                      "field comp | computer | Keisanki\n"
                                      "field med | medicine | Igaku\n"
                                      "field law | law | Houritsu\n"
                                      "field econ | economics | Keizai\n"
                                      "field bio | biology | Seibutsu\n"
                                      "field comp.net | network | Tsuushin\n");
        // A failed ASSERT in SetUp makes googletest skip the test body, so no look-up runs when
        // the build or the load did not succeed.
        ASSERT_EQ(ejt::ejdata("lextbl " + (d / "lx.txt") + " -o " + (d / "ejlextbl.dic")), 0);
        ejt::make_key({{"EJPATH", d.str()}});
        ASSERT_EQ(lxload(5), 0);   // a table of version -1 takes any
    }
    void TearDown() override
    {
        lxfld_setprio("");
        lxunload();
    }
};

TEST_F(LexTable, LookUpsByEveryName)
{
    struct {
        const char *name;
        const char *code;   // nullptr: not found
    } cases[] = {
        {"Keisanki", "comp"}, {"computer", "comp"}, {"Igaku", "med"}, {"law", "law"},
        {"network", "comp.net"}, {"comp", nullptr}, {"", nullptr}, {"Keisank", nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *code = nullptr;
        // Whole names of either field are found. A code (comp), the leading part of a name
        // (Keisank) and an empty string are not.
        int r = lxfld_xlat(c.name, &code);
        if (!c.code) {
            EXPECT_EQ(r, 0);
            continue;
        }
        ASSERT_EQ(r, 1);
        EXPECT_STREQ(code, c.code);
        // The way back from the code: the record number and the direct reverse look-up must give
        // the same two names, one of them the name the case began with. Igaku gives med, and med
        // gives medicine and Igaku.
        int rec = lxfld_idx(c.code);
        ASSERT_GE(rec, 0);
        const char *n0, *n1, *r0, *r1;
        lxfld_get(rec, &n0, &n1);
        ASSERT_EQ(lxfld_rev(c.code, &r0, &r1), 1);
        EXPECT_STREQ(n0, r0);
        EXPECT_STREQ(n1, r1);
        EXPECT_TRUE(!std::strcmp(c.name, n0) || !std::strcmp(c.name, n1));
    }
    EXPECT_EQ(lxfld_idx("nope"), -1);
    EXPECT_EQ(lxfld_count(), 6);
    char nm[8];
    EXPECT_STREQ(lxrule_name(7, nm), "sem");
    // The source names only number 7, and a number without a name gives an empty string.
    EXPECT_STREQ(lxrule_name(0, nm), "");
}

TEST_F(LexTable, PriorityList)
{
    std::string longlist;   // 150 characters: "law/" x 37, then "xx"
    // Steps of four end at exactly 148. The first 100 characters hold 25 whole items, so the cut
    // loses xx but keeps law.
    while (longlist.size() < 148)
        longlist += "law/";
    longlist += "xx";
    struct {
        const char *why;
        std::string list;
        // Code and expected priority. Item n, counted from 1, gives 11 - n, so the tenth gives 1.
        // The first item that fits decides, and a longer code can fit a listed prefix, as comp.net
        // does with comp.
        std::vector<std::pair<const char *, int>> prios;
    } cases[] = {
        {"three known fields: 10, 9, 8; others 0", "computer/Igaku/law",
         {{"comp", 10}, {"comp.net", 10}, {"med", 9}, {"law", 8}, {"econ", 0}, {"", 0}}},
        {"field 1 then field 0 names", "Seibutsu/economics", {{"bio", 10}, {"econ", 9}}},
        {"an unknown name matches no code but keeps its place", "frob/law", {{"law", 9}, {"frob", 0}}},
        {"a longer code listed first wins over its prefix", "network/computer", {{"comp.net", 10}, {"comp", 9}}},
        {"the eleventh item and later give 0",
         "x1/x2/x3/x4/x5/x6/x7/x8/x9/law/medicine/biology", {{"law", 1}, {"med", 0}, {"bio", 0}}},
        {"150 characters are cut at the last '/' of the first 100", longlist, {{"law", 10}, {"xx", 0}}},
        {"an empty list", "", {{"law", 0}}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.why);
        lxfld_setprio(c.list.c_str());
        for (auto &[code, prio] : c.prios)
            EXPECT_EQ(lxfld_prio(code), prio) << code;
    }
    lxfld_setprio("medicine");
    // The same priority asked by record number. The -1 that lxfld_idx gives for an unknown code is
    // accepted and yields 0.
    EXPECT_EQ(lxfld_prioidx(lxfld_idx("med")), 10);
    EXPECT_EQ(lxfld_prioidx(-1), 0);
}

TEST(LexTableUnloaded, FindsNothing)
{
    lxunload();
    const char *code, *a, *b;
    EXPECT_EQ(lxfld_xlat("computer", &code), 0);
    EXPECT_EQ(lxfld_rev("comp", &a, &b), 0);
    // Nothing here reports failure, so the output must be set even without a table: a has no value
    // before this call.
    lxfld_get(0, &a, &b);
    EXPECT_STREQ(a, "");
    lxfld_setprio("computer");
    EXPECT_EQ(lxfld_prio("comp"), 0);
}

} // namespace
