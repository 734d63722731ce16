// The ordering rule evaluator on hand-built lattices: searches, tests,
// actions and the frontier, through whole rules and the priority bytes of
// named links they leave.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "env/dsw.h"
#include "morph/ichiod.h"
#include "morph/ordrule.h"
#include "morph/rules_eval.h"

namespace {

// Nodes are numbered in listing order from 1: the, can/aux, can/n, is, red, with the end node as
// 6. The two readings of "can" share position 2, so the links fork after "the" and join again at
// "is". No level is given, so each link starts with priority byte 0.
const char *const the_can =
    "the | det | 1 | 1\ncan | aux | 2 | 1\ncan | n | 2 | 1\nis | vb | 3 | 1\nred | adj | 4 | 1\n";
// The middle word is the single byte 0x01. From "a", the verb "b" is one step away when such a
// node is skipped and two steps away when it is counted.
const char *const meta = "a | n | 1 | 1\n\x01 | x | 2 | 1\nb | v | 3 | 1\n";

// The readings at position 2 also serve as same-span alternatives of one another, which the
// selector case on r1, r2 and r3 relies on.
std::string wide_lattice()
{
    // After w, 8 readings at position 2, each followed by 9 at position 3:
    // 72 paths from w.
    std::string s = "w | n | 1 | 1\n";
    // These become nodes 2 to 9, and their order decides which paths are formed first.
    for (int i = 1; i <= 8; ++i)
        s += "r" + std::to_string(i) + " | n | 2 | 1\n";
    // Position 3 starts where every r ends, so each r links to all nine of these nodes.
    for (int i = 1; i <= 9; ++i)
        s += "s" + std::to_string(i) + " | n | 3 | 1\n";
    return s;
}

// All 64 kept paths: w to every r, r1-r7 to every s, r8 to s1 only.
std::map<std::string, int> wide_expect()
{
    // Each listed link goes from 0 to 0x21 by one inc(1). The link from w to r1 lies on nine kept
    // paths and still rises by one step, because an action changes a link once, not once per path.
    std::map<std::string, int> m;
    // r8 belongs here too: its link from w is on the one kept path that runs through r8.
    for (int i = 1; i <= 8; ++i)
        m["w/n>r" + std::to_string(i) + "/n"] = 0x21;
    // Seven readings with nine successors each make 63 paths, one short of the limit.
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 9; ++j)
            m["r" + std::to_string(i) + "/n>s" + std::to_string(j) + "/n"] = 0x21;
    // This is the 64th path. The links from r8 to s2 up to s9 are left out of the map, so the test
    // requires them to stay unchanged.
    m["r8/n>s1/n"] = 0x21;
    return m;
}

// One row of the table. A link missing from the map must keep its built priority, so an empty map
// states that the rule changes nothing at all.
struct evalcase {
    const char *why;
    std::string lattice;
    std::string rules;
    std::map<std::string, int> links;   // "a/pos>b/pos" -> priority byte; others stay as built
    // The default lets a row leave this out; the row that needs markup nodes counted gives "off"
    // as its last value.
    const char *metaskip = "on";
};

// Names a link by its two nodes instead of their numbers, so a row can be read without counting
// nodes. k must index a real successor, not the SWEND that closes the list. Two nodes with the
// same word and part of speech would share a key, so a lattice used here must not hold such a pair
// on the same links.
std::string link_key(int u, int k)
{
    auto name = [](int n) {
        // Node 0 has an empty word as well, so it must be recognised by number before the next
        // test, which would otherwise name it "$".
        if (n == 0)
            return std::string("^");
        if (!swlist[n].word[0])
            return std::string("$");
        return std::string(swlist[n].word) + "/" + swlist[n].pos;
    };
    return name(u) + ">" + name(swlist[u].next[k]);
}

// Every row gets a fresh lattice, its rules are run, and then all links are compared, not just the
// ones the row names. A rule that touches a link too many therefore fails as surely as one that
// misses its target.
TEST(Evaluator, RulesSetThePrioritiesOfNamedLinks)
{
    ejt::rules_env();
    // Expected bytes read as follows: a plain 0 to 15 is an absolute priority, 0x1n is n below the
    // default and 0x2n is n above it. So dec(4) on an untouched link gives 0x14 and inc(2) gives
    // 0x22. In the '-' row the path takes the link from "the" to can/aux, so dec(2) falls on the
    // other link, to can/n, as 0x12.
    const evalcase cases[] = {
        {"forward search, action on the links taken", the_can,
         "common r (and (test \"*%pos=det\") (find \">*+1%pos=v*|pos=aux\") (do \"dec(4)\"))",
         {{"the/det>can/aux", 0x14}}},
        {"backward search", the_can,
         "common r (and (test \"*%pos=vb\") (find \"<*-1%pos=n\") (do \"inc(2)\"))", {{"can/n>is/vb", 0x22}}},
        {"absolute set", the_can, "common r (and (test \"*%sw=is\") (find \">*+1%pos=adj\") (do \"set(5)\"))",
         {{"is/vb>red/adj", 5}}},
        {"a target: the links into the node", the_can,
         "common r (and (test \"*%pos=det\") (do \"inc(*+1%,3)\"))", {{"the/det>can/aux", 0x23}}},
        {"'-' selector: every other link", the_can,
         "common r (and (test \"*%sw=the\") (find \">*+1%pos=aux\") (do \"-dec(2)\"))", {{"the/det>can/n", 0x12}}},
        {"'+' selector: other links to the same word", the_can,
         "common r (and (test \"*%sw=the\") (find \">*+1%pos=n\") (do \"+set(7)\"))", {{"the/det>can/aux", 7}}},
        {"'^' selector: no other word here", the_can,
         "common r (and (test \"*%sw=the\") (find \">*+1%pos=n\") (do \"^set(7)\"))", {}},
        {"'_' selector: same span", the_can,
         "common r (and (test \"*%sw=the\") (find \">*+1%pos=aux\") (do \"_set(3)\"))", {{"the/det>can/n", 3}}},
        {"register capture and a register target", the_can,
         "common r (and (find \"r1:>*+1%sw=can\") (do \"inc(r1%,1)\"))", {{"the/det>can/aux", 0x21}}},
        {"E: the next node is the end", the_can, "common r (and (test \"E\") (do \"inc(*%,1)\"))",
         {{"is/vb>red/adj", 0x21}}},
        {"S: the first word", the_can, "common r (and (test \"S\") (do \"set(*%,9)\"))", {{"^>the/det", 9}}},
        {"lev feature action: a raw code on the links into the node", the_can,
         "common r (and (test \"*%sw=red\") (do \"*.lev=35\"))", {{"is/vb>red/adj", 0x23}}},
        {"a feature written, then tested", the_can,
         "common r (and (test \"*%sw=red\") (both (do \"*.sem=\\\"col\\\"\") (and (test \"*%sem=col\") (do \"inc(*%,2)\"))))",
         {{"is/vb>red/adj", 0x22}}},
        {"if restores the frontier", the_can,
         "common r (and (test \"*%sw=the\") (and (if (find \">*+1%pos=aux\") (do \"NUL\")) "
         "(and (find \">*+1%pos=n\") (do \"inc(3)\"))))",
         {{"the/det>can/n", 0x23}}},
        {"and keeps the frontier", the_can,
         "common r (and (test \"*%sw=the\") (and (find \">*+1%pos=aux\") (and (find \">*+1%pos=n\") (do \"inc(3)\"))))",
         {}},
        {"or restores before its second operand", the_can,
         "common r (and (test \"*%sw=the\") (and (or (find \">*+2%pos=x\") (find \">*+1%pos=n\")) (do \"inc(3)\")))",
         {{"the/det>can/n", 0x23}}},
        {"if-then-else", the_can,
         "common r (and (test \"*%sw=the\") (if (find \">*+1%pos=x\") (do \"set(1)\") (do \"set(*%,2)\")))",
         {{"^>the/det", 2}}},
        {"a directed search walks level by level; each link changed once", the_can,
         "common r (and (test \"*%sw=the\") (and (find \">*+3%pos=adj\") (do \"inc(1)\")))",
         {{"the/det>can/aux", 0x21},
          {"the/det>can/n", 0x21},
          {"can/aux>is/vb", 0x21},
          {"can/n>is/vb", 0x21},
          {"is/vb>red/adj", 0x21}}},
        {"a target past the largest level changes nothing", the_can,
         "common r (and (find \">*+9%pos=*\") (do \"inc(1)\"))", {}},
        {"the 65th path is dropped", wide_lattice(),
         "common r (and (test \"*%sw=w\") (and (find \"*+2%pos=*\") (do \"inc(1)\")))",
         wide_expect()},
        {"META_SKIP on: markup nodes are not counted", meta,
         "common r (and (test \"*%sw=a\") (and (find \"*+1%pos=v\") (do \"inc(2)\")))",
         {{"a/n>\x01/x", 0x22}, {"\x01/x>b/v", 0x22}}},
        {"META_SKIP off: they are", meta,
         "common r (and (test \"*%sw=a\") (and (find \"*+1%pos=v\") (do \"inc(2)\")))", {}, "off"},
        {"element selectors: same word", the_can,
         "common r (and (test \"*%pos=aux with sameword pos=n\") (do \"inc(*%,1)\"))", {{"the/det>can/aux", 0x21}}},
        {"element selectors: other word fails", the_can,
         "common r (and (test \"*%pos=aux with otherword pos=n\") (do \"inc(*%,1)\"))", {}},
        {"element selectors: an empty element with no alternative", the_can,
         "common r (and (test \"*%sw=is with any\") (do \"inc(*%,1)\"))", {{"can/aux>is/vb", 0x21}, {"can/n>is/vb", 0x21}}},
        {"element selectors: same span", the_can,
         "common r (and (test \"*%pos=n with samespan pos=aux\") (do \"inc(*%,1)\"))", {{"the/det>can/n", 0x21}}},
        {"element selectors: no alternative is taken twice", the_can,
         "common r (and (test \"*%pos=n with any sw=can with any sw=can\") (do \"inc(*%,1)\"))", {}},
        {"element selectors: each element its own alternative", wide_lattice(),
         "common r (and (test \"*%sw=r1 with any sw=r2 with otherword sw=r3\") (do \"inc(*%,1)\"))",
         {{"w/n>r1/n", 0x21}}},
        {"'@' restricts a target to links from the paths", the_can,
         "common r (and (test \"*%sw=the\") (and (find \">*+2%sw=is\") (do \"dec(@*+1%,1)\")))",
         {{"the/det>can/aux", 0x11}}},
        {"a rule opening with if-else runs its else where the test fails", the_can,
         "common r (if (test \"*%sw=can\") (do \"NUL\") (if (test \"*%pos=*\") (do \"inc(*%,1)\")))",
         {{"^>the/det", 0x21}, {"can/aux>is/vb", 0x21}, {"can/n>is/vb", 0x21}, {"is/vb>red/adj", 0x21}}},
        {"the opening test sees what the rule wrote on the node before", "a | n | 1 | 1 | 0 | | (sem hot)\nb | n | 2 | 1\nc | n | 3 | 1\n",
         "common r (and (test \"*%sem=hot\") (both (do \"*+1.sem=\\\"hot\\\"\") (do \"inc(*%,1)\")))",
         {{"^>a/n", 0x21}, {"a/n>b/n", 0x21}, {"b/n>c/n", 0x21}}},
        {"an opening test that captures a register", the_can,
         "common r (and (test \"r1:*%sw=can\") (do \"inc(r1%,1)\"))", {{"the/det>can/aux", 0x21}, {"the/det>can/n", 0x21}}},
        // A node test's answer is kept by the node's part of speech only when
        // nothing else was read for it.
        {"a test that read the word too is tested again on the next noun", "a | n | 1 | 1\nb | n | 2 | 1\n",
         "common r (and (test \"*%(pos=n)&&(sw=a)\") (do \"inc(*%,1)\"))", {{"^>a/n", 0x21}}},
        {"a test that read an alternative is tested again on the next noun",
         "x | n | 1 | 1\nx | v | 1 | 1\ny | n | 2 | 1\n",
         "common r (and (test \"*%pos=n with samespan pos=v\") (do \"inc(*%,1)\"))", {{"^>x/n", 0x21}}},
        {"a part of speech an action changed is read anew", "a | n | 1 | 1\nb | n | 2 | 1\nc | n | 3 | 1\n",
         "common p (and (test \"*%sw=b\") (do \"*.pos=\\\"v\\\"\"))\n"
         "common r (and (test \"*%pos=n\") (do \"inc(*%,1)\"))",
         {{"^>a/n", 0x21}, {"b/v>c/n", 0x21}}},
        {"set(^) sets the entry mark, clr(^) clears it", the_can,
         "common r (and (test \"*%sw=is\") (both (do \"set(*%,^)\") (do \"clr(*-1%,^)\")))",
         {{"can/aux>is/vb", 0x40}, {"can/n>is/vb", 0x40}}},
    };
    // Each case with the node tests' kept answers and without them
    // (EMORPH_MEMO=N): the same priorities.
    for (int memo : {1, 0})
    for (const evalcase &c : cases) {
        SCOPED_TRACE(std::string(c.why) + (memo ? "" : ", no kept answers"));
        ich_nt_memo(memo);
        // Set again for each row, since the row before may have left it "off".
        ASSERT_EQ(cset_env("META_SKIP", c.metaskip), 1);
        // Rebuilding drops the priorities and properties written by the row before, which would
        // otherwise add up.
        ejt::build_lattice(c.lattice);
        // Must be filled before the rules run, because they change the priority bytes in place.
        std::map<std::string, int> before;
        for (int u = 0; u < swnum; ++u)
            for (int k = 0; swlist[u].next[k] != SWEND; ++k)
                before[link_key(u, k)] = swlist[u].prio[k];
        // The result counts rule errors. A test or search that merely fails is not one, so rows
        // that expect no change also give 0.
        EXPECT_EQ(ejt::run_common(c.rules), 0);
        for (int u = 0; u < swnum; ++u)
            for (int k = 0; swlist[u].next[k] != SWEND; ++k) {
                // The key is made from the nodes as they are now. In the row that turns b/n into
                // b/v, the changed link is therefore listed as "b/v>c/n".
                std::string key = link_key(u, k);
                auto it = c.links.find(key);
                // A link whose node was renamed by a rule has no entry in the earlier map. The
                // subscript then creates one with 0, which is right for "a/n>b/v" because that
                // lattice was built with priority 0. A renaming row with other levels would need
                // the link listed.
                int want = it != c.links.end() ? it->second : before[key];
                EXPECT_EQ(swlist[u].prio[k], want) << key;
            }
    }
    // Both settings outlast this test, so they are put back for the tests that follow.
    ich_nt_memo(1);
    cset_env("META_SKIP", "on");
}

// Counts the trace lines of one rule over the five word nodes. The sw=is alternative lets just one
// node pass, so the run covers both a passing and four failing nodes.
TEST(Evaluator, OpeningTestTracedOncePerNode)
{
    // The opening test of a rule is answered before the rule runs; where it
    // holds the rule goes on without testing again, so a trace it writes
    // comes once per node, passing or not.
    ejt::rules_env();
    ejt::build_lattice(the_can);
    ichc_rules r = ejt::compile_rules("common r (and (test \"*%number=xy|sw=is\") (do \"inc(*%,1)\"))");
    // This stops the test before tracing and capturing are switched on, so an early return cannot
    // leave either of them active.
    ASSERT_EQ(r.common.size(), 1u);
    dtracesw = 1;
    testing::internal::CaptureStdout();
    // The pass is opened and closed by hand around a single ichiod_rule call, which takes the
    // compiled bytes directly.
    ichiod_begin();
    int errors = ichiod_rule(reinterpret_cast<const uint8_t *>(r.common[0].data()), uint32_t(r.common[0].size()));
    ichiod_end();
    std::string got = testing::internal::GetCapturedStdout();
    dtracesw = 0;
    EXPECT_EQ(errors, 0);
    size_t lines = 0;
    // Searching on from one past the last hit moves the loop forward; npos ends it.
    for (size_t at = got.find("Found Error in rlmatch"); at != std::string::npos;
         at = got.find("Found Error in rlmatch", at + 1))
        ++lines;
    // If "is" were tested again once the rule went on to its action, there would be a sixth line.
    EXPECT_EQ(lines, 5u) << got;   // the, can, can, is, red
    // Shows that the action did run on the passing node: inc(1) on 0 gives 0x21.
    EXPECT_EQ(ejt::lat_prio("can/aux", "is/vb"), 0x21);
}

// One program of five rules, where each result is read back from the property list or the links.
// It covers values copied from another node, a backquoted list, quoted text, and variables from
// both the global list and the environment.
TEST(Evaluator, ValueOperandsAndVariables)
{
    ejt::rules_env();
    ejt::build_lattice(the_can);
    // Comes after build_lattice, which starts with pcreset(), and before the rules that read
    // $mood.
    pcgupdate("mood", "calm", PC_SET);
    // Rule d asks for another mood and does not apply; that is an ordinary failure, so the error
    // count is still 0.
    EXPECT_EQ(ejt::run_common("common a (and (test \"*%sw=the\") (do \"*.sem=*+1.pos\"))\n"
                              "common b (and (test \"*%sw=red\") (do \"*.tns=*-2.sw\"))\n"
                              "common c (and (test \"$mood=\\\"calm\\\"\") (and (test \"*%sw=is\") (do \"*.frm=`x y`\")))\n"
                              "common d (and (test \"$mood=\\\"wild\\\"\") (do \"*.tns=\\\"no\\\"\"))\n"
                              "common e (and (test \"$META_SKIP=\\\"on\\\"\") (and (test \"*%sw=is\") (do \"*.lev=19\")))\n"),
              0);
    char v[PC_TEXTMAX];
    ASSERT_EQ(pcstring(&swlist[1].pclist, "sem", v), 0);
    // Two nodes follow "the". The value comes from can/aux, the first of them, and not from can/n.
    EXPECT_STREQ(v, "aux");
    ASSERT_EQ(pcstring(&swlist[5].pclist, "tns", v), 0);
    // Two steps back from "red" lies "can". Rule d would write "no" into the same property, so
    // this value also shows that d left the node alone.
    EXPECT_STREQ(v, "can");
    ASSERT_EQ(pcstring(&swlist[4].pclist, "frm", v), 0);
    // The backquoted text is stored as a list, in parentheses.
    EXPECT_STREQ(v, "(x y)");
    EXPECT_EQ(ejt::lat_prio("can/aux", "is/vb"), 0x13);   // lev=19: dec 3
    // The action was run on "is" itself, so both links into that node get the code.
    EXPECT_EQ(ejt::lat_prio("can/n", "is/vb"), 0x13);
}

// Feeds hand-written program bytes to the checker and then to the evaluator. A program may be
// refused by its structure, or pass that check and end with ICH_ERROR when run.
TEST(Evaluator, RuleErrorsEndTheRuleOnly)
{
    ejt::rules_env();
    ejt::build_lattice(the_can);
    struct {
        const char *why;
        // Built with an explicit length, because the programs hold zero bytes at which a plain C
        // string would end.
        std::string prog;   // program bytes
    } cases[] = {
        {"a child before its parent", std::string("\x03\x00\x00\x00\x05", 5)},
        {"a text past the program", std::string("\x09\x20*%", 4)},
        {"a malformed node test", std::string("\x09\x06*%\x00\x00\x00\x09", 8)},
        {"an unknown anchor", std::string("\x09\x06q+1%\x00\x00\x00\x01\x00\x01\x00\x00", 14)},
        {"a priority above 15", std::string("\x06\x07inc(16)", 9)},
        {"an operand without '%'", std::string("\x09\x03*+1", 5)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.why);
        const uint8_t *p = reinterpret_cast<const uint8_t *>(c.prog.data());
        bool bad_structure = ichiod_check(p, uint32_t(c.prog.size())) != 0;
        if (bad_structure)
            continue;   // refused before it runs
        // Opens the pass before node 1 is made the start, since anchors and searches need both.
        ichiod_begin();
        ichiod_start(1);
        EXPECT_EQ(ichiod_run(p, uint32_t(c.prog.size())), ICH_ERROR);
        ichiod_end();
    }
    // The loop passes over refused programs without expecting anything, so these two checks state
    // that the first two must be refused before running.
    EXPECT_NE(ichiod_check(reinterpret_cast<const uint8_t *>(cases[0].prog.data()), 5), 0);
    EXPECT_NE(ichiod_check(reinterpret_cast<const uint8_t *>(cases[1].prog.data()), 4), 0);
    // Outside the pass a search fails (1).
    ichiod_start(1);
    std::string t = "\x09\x02*%";
    // The same call outside the pass gives ICH_FAIL, not ICH_ERROR: the program is well formed and
    // there is just nothing to search.
    EXPECT_EQ(ichiod_run(reinterpret_cast<const uint8_t *>(t.data()), uint32_t(t.size())), ICH_FAIL);
}

// Pure arithmetic on one priority byte, with no lattice or pass needed. Relative values act as
// signed steps: 0x22 is +2, and dec(3) makes it -1, stored as 0x11; 0x15 is -5, and inc(3) makes
// it -2, stored as 0x12. An absolute value stops at 1 going down and at 15 going up. The marks
// 0x40 and 0x80 pass through unless the code is for the entry mark.
TEST(Evaluator, ApplyCodes)
{
    struct {
        int prio, code, want;
        const char *why;
    } cases[] = {
        {2, 0x13, 1, "dec(3) on absolute 2 gives 1"},
        {9, 0x13, 6, "dec(3) on absolute 9 gives 6"},
        {0, 0x13, 0x13, "dec(3) on 0: below the default by 3"},
        {0x1D, 0x13, 0x1F, "dec below the default stops at 15"},
        {0x25, 0x13, 0x22, "dec above the default by 5"},
        {0x22, 0x13, 0x11, "dec above by 2 turns below by 1"},
        {14, 0x23, 15, "inc(3) on 14 gives 15"},
        {0, 0x23, 0x23, "inc(3) on 0: above the default by 3"},
        {0x12, 0x23, 0x21, "inc(3) below the default by 2 gives above by 1"},
        {0x15, 0x23, 0x12, "inc(3) below by 5 gives below by 2"},
        {0x2E, 0x23, 0x2F, "inc above stops at 15"},
        {0x85, 0xF0, 0x80, "clr(5) gives 0 and keeps the default-POS mark"},
        {0x07, 0x70, 0x47, "set(^) sets the entry mark and keeps the value"},
        {0xC7, 0xB0, 0x87, "clr(^) clears the entry mark"},
        {0xC7, 0x30, 0xC7, "set(0) leaves the byte as it was"},
        {0x97, 0x35, 0x85, "set(5) becomes absolute 5, marks kept"},
        {0x17, 0x03, 0x17, "a code without an operation changes nothing"},
    };
    for (auto &c : cases)
        EXPECT_EQ(ichiod_apply(c.prio, c.code), c.want) << c.why;
}

// igetfn splits an operand into anchor, signed distance and feature name. It returns 0 for the
// dotted form with a feature, 1 for the '%' form and ICH_ERROR for text it refuses. Blanks between
// the parts are accepted, and a bare "r" stands for register 0.
TEST(Evaluator, OperandReader)
{
    ejt::rules_env();
    ejt::build_lattice(the_can);
    struct {
        const char *text;
        // The start and end anchors are refused outside the pass, so "s%" appears twice with
        // different results.
        bool pass;   // inside the ordering pass
        int result, anchor, dist;
        const char *feature;
    } cases[] = {
        {"*+1.pos=n", true, 0, ICH_A_CUR, 1, "pos"},
        {" * - 2 . sw =x", true, 0, ICH_A_CUR, -2, "sw"},
        {"r2%", true, 1, 2, 0, ""},
        {"r%", true, 1, 0, 0, ""},
        {"s%", true, 1, ICH_A_START, 0, ""},
        {"s%", false, ICH_ERROR, 0, 0, ""},
        {"e+0.pos", false, ICH_ERROR, 0, 0, ""},
        {"e-1.sem>x", true, 0, ICH_A_END, -1, "sem"},
        {"setf(x)", true, ICH_ERROR, 0, 0, ""},
        {"0.pos", true, ICH_ERROR, 0, 0, ""},
        {"*+1", true, ICH_ERROR, 0, 0, ""},
        {"*+x.pos", true, ICH_ERROR, 0, 0, ""},
        {"*123456789012345678901234567890123456789012345678901234.pos", true, ICH_ERROR, 0, 0, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.pass)
            ichiod_begin();
        // The distance is preset to a value no row expects, so a result that was not written shows
        // up as a mismatch.
        int len = 0, anchor = -5, dist = -5;
        char feat[32];
        int r = igetfn(0, c.text, &len, &anchor, &dist, feat);
        EXPECT_EQ(r, c.result);
        // After an error the outputs are not compared; the zeros and empty names in those rows are
        // fillers.
        if (r != ICH_ERROR) {
            EXPECT_EQ(anchor, c.anchor);
            EXPECT_EQ(dist, c.dist);
            EXPECT_STREQ(feat, c.feature);
        }
        // Called for rows that did not open the pass too, so each row begins outside it.
        ichiod_end();
    }
}

// A result of 0 means the comparison holds and 1 that it does not. With ">" each item on the right
// must be found on the left, "<" is the reverse, and "^" needs one shared item. An unknown
// operator fails. So do an item of 40 characters and a list of 31 items, even though that list
// does contain the "1" looked for.
TEST(Evaluator, Comparisons)
{
    struct {
        const char *op, *a, *b;
        int result;
    } cases[] = {
        {"=", "nam", "n*", 0}, {"=", "n", "n*", 0}, {"=", "vt", "n*", 1}, {"!=", "vt", "n*", 0},
        {">", "(hum;anim)", "(hum;anim)", 0}, {">", "(hum;anim;pl)", "anim", 0}, {">", "hum", "(hum;anim)", 1},
        {"<", "hum", "(hum;anim)", 0}, {"<", "(hum;x)", "(hum;anim)", 1}, {"!>", "hum", "(hum;anim)", 0},
        {"!<", "hum", "(hum;anim)", 1}, {">", "a b c", "c a", 0}, {">", "(hum;an*", "anim", 0},
        {"==", "the red car", "a car", 0}, {"==", "car", "cars", 1}, {"^", "a b c", "(x;b)", 0},
        {"^", "a b c", "(x;y)", 1}, {"?", "a", "a", 1},
        {">", "(a;b)", "(0123456789012345678901234567890123456789)", 1},
        {">", "(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31)", "1", 1},
        {">", "()", "x", 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(ichiod_cmp(c.op, c.a, c.b), c.result) << c.a << " " << c.op << " " << c.b;
    char items[ICH_LISTMAX][ICH_ITEMSZ];
    // A missing closing parenthesis still gives both items.
    EXPECT_EQ(pcontain("(hum;anim", items), 2);
    EXPECT_STREQ(items[1], "anim");
    // Blanks separate items as semicolons do, and a bare word counts as a list of one.
    EXPECT_EQ(pcontain("(a b)", items), 2);
    EXPECT_EQ(pcontain("one", items), 1);
}

// Runs ichiji_exec and reads the properties it leaves on the nodes: "capinf" for the pattern of
// capitals and "istpos" for the head of the sentence. It then follows a document field into the
// global list and from there into a rule's test.
TEST(Evaluator, CapitalAndHeadPrePasses)
{
    ejt::rules_env();
    filrule_free();
    lxload(-1);
    ejt::build_lattice("\" | pnc | 1 | 1\nIBM | nam | 2 | 1\nApple | nam | 3 | 1\nNew York | nam | 4 | 1\n"
                       "Bank of England | nam | 5 | 1\napple | n | 6 | 1\n3M | nam | 7 | 1\nx | x | 8 | 1\n");
    ichiji_exec();
    // A digit does not keep "3M" from counting as all capitals. "Bank of England", with a small
    // word inside, gets a value of its own, and the lower-case "apple" gets none.
    struct {
        int node;
        const char *capinf;   // nullptr: none
    } cases[] = {{2, "acap"}, {3, "hcap"}, {4, "hcap"}, {5, "hcap_p"}, {6, nullptr}, {7, "acap"}};
    char v[PC_TEXTMAX];
    for (auto &c : cases) {
        SCOPED_TRACE(swlist[c.node].word);
        int r = pcstring(&swlist[c.node].pclist, "capinf", v);
        if (!c.capinf) {
            // A nonzero result means the property is absent, which is what the row asks for.
            EXPECT_NE(r, 0);
        } else {
            ASSERT_EQ(r, 0);
            EXPECT_STREQ(v, c.capinf);
        }
    }
    // The quote is passed through: the word after it is the head.
    EXPECT_NE(pcstring(&swlist[1].pclist, "istpos", v), 0);
    ASSERT_EQ(pcstring(&swlist[2].pclist, "istpos", v), 0);
    EXPECT_STREQ(v, "head");
    // The mark goes to one node: the next capitalised word does not get it as well.
    EXPECT_NE(pcstring(&swlist[3].pclist, "istpos", v), 0);
    // The document fields reach the global list as "fld".
    ASSERT_EQ(cset_env("DOCU_FIELD", "comp/med"), 1);
    // Run a second time because the environment field was changed after the first run.
    ichiji_exec();
    ASSERT_EQ(pcgstring("fld", v), 0);
    // The slash between the two fields has become a blank, so the text can be read as a list of
    // two items.
    EXPECT_STREQ(v, "comp med");
    ejt::build_lattice("x | n | 1 | 1\n");
    // Set again by hand because build_lattice has called pcreset() in between.
    pcgupdate("fld", "comp med", PC_SET);
    EXPECT_EQ(ejt::run_common("common f (and (test \"*%sw=x\") (and (test \"$fld>\\\"med\\\"\") (do \"set(*%,4)\")))"), 0);
    // "med" is one of the two items, so the test holds and set(4) reaches the link into x.
    EXPECT_EQ(ejt::lat_prio("^", "x/n"), 4);
    // Put back so that later tests do not see these fields.
    cset_env("DOCU_FIELD", "Unknown");
}

} // namespace

namespace {

// Two fixed limits with different outcomes: running out of save slots ends the rule with
// ICH_NOROOM, while a path that cannot grow just makes the search fail.
TEST(EvaluatorLimits, SaveStackAndPathLength)
{
    ejt::rules_env();
    // 40 nested if nodes over a frontier of two paths: each needs a slot of
    // the save stack, which holds 32.
    ejt::build_lattice(the_can);
    // Built from the inside out: the action comes first and each turn wraps one more condition
    // around it.
    std::string deep = "(do \"set(2)\")";
    for (int i = 0; i < 40; ++i)
        deep = "(if (test \"*%pos=*\") " + deep + ")";
    // The search takes both readings of "can", which gives each nested condition two paths to
    // save.
    ichc_rules r = ejt::compile_rules("common d (and (find \">*+1%sw=can\") " + deep + ")");
    ASSERT_EQ(r.common.size(), 1u);
    ichiod_begin();
    ichiod_start(1);
    EXPECT_EQ(ichiod_run(reinterpret_cast<const uint8_t *>(r.common[0].data()), uint32_t(r.common[0].size())),
              ICH_NOROOM);
    ichiod_end();
    // The action sits inside all 40 conditions, so with room for 32 it is not reached and the link
    // keeps 0.
    EXPECT_EQ(ejt::lat_prio("the/det", "can/aux"), 0);

    // A path of 100 nodes is not extended further.
    std::string chain;
    for (int i = 1; i <= 101; ++i)
        chain += "w" + std::to_string(i) + " | n | " + std::to_string(i) + " | 1\n";
    // w1 itself counts as a node of the path. So "*+99" ends at w100 with exactly 100 nodes and
    // succeeds, while "*+100" would need a 101st. The last two rows ask for that step in both
    // search forms.
    struct {
        const char *rule;
        int prio;
    } cases[] = {
        {"common r (and (test \"*%sw=w1\") (and (find \"*+99%sw=w100\") (do \"set(*%,3)\")))", 3},
        {"common r (and (test \"*%sw=w1\") (and (find \"*+100%sw=w101\") (do \"set(*%,3)\")))", 0},
        {"common r (and (test \"*%sw=w1\") (and (find \">*+100%sw=w101\") (do \"set(*%,3)\")))", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.rule);
        // A fresh chain for each row, or the 3 set by the first row would still be there when 0 is
        // expected.
        ejt::build_lattice(chain);
        // Reaching the length limit is not counted as a rule error.
        EXPECT_EQ(ejt::run_common(c.rule), 0);
        EXPECT_EQ(ejt::lat_prio("^", "w1/n"), c.prio);
    }
}

} // namespace
