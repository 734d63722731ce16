// Node tests: the compiled item lists checked against an independent
// evaluator of the readable form over seeded random expressions, single
// items of every kind, and malformed tests.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "morph/ichie_layout.h"
#include "morph/rules_eval.h"

namespace {

// The test text after "%" of a compiled (test "*%SRC") rule.
std::string compile_test(const std::string &src)
{
    // Wraps the text in a one-line rule so that the real rule compiler produces the bytes. An
    // empty result means that no common rule came out, and callers assert against it.
    ichc_rules r = ejt::compile_rules("common t (test \"*%" + src + "\")");
    if (r.common.empty())
        return "";
    const std::string &p = r.common[0];
    return p.substr(4);   // [9][n] "*%"
}

int run_test(const std::string &nt, int node)
{
    ich_names_reload();
    // The size is passed explicitly because the test bytes can contain zeros.
    return ichiod_nodetest(reinterpret_cast<const uint8_t *>(nt.data()), int(nt.size()), node);
}

// Random expression: groups of items joined by && / ||, items by & / |.
struct item {
    std::string name, value;
    bool neg;
};
struct group {
    std::vector<item> items;
    std::vector<char> joins;   // '&' or '|' before items[1..]
};
struct expr {
    std::vector<group> groups;
    std::vector<char> joins;   // '&' or '|' before groups[1..]
};

bool holds(const item &it, const std::string &sw, const std::string &pos, const std::string &sem)
{
    const std::string &have = it.name == "sw" ? sw : it.name == "pos" ? pos : sem;
    // Comparing with neg flips the result for a != item: for sw!=x on the word x, true != true
    // gives false.
    return (have == it.value) != it.neg;
}

// OR of ANDs, the standard precedence.
template <class T, class F>
bool sum_of_products(const std::vector<T> &xs, const std::vector<char> &joins, F value)
{
    // prod holds the current run of ANDs, and each | folds it into any. For 1|0&0, any becomes 1
    // and prod ends as 0, so the result is true where plain left-to-right evaluation gives false.
    // xs must not be empty, as xs[0] is read at once.
    bool any = false, prod = value(xs[0]);
    for (size_t i = 1; i < xs.size(); ++i) {
        if (joins[i - 1] == '|') {
            any = any || prod;
            prod = value(xs[i]);
        } else {
            prod = prod && value(xs[i]);
        }
    }
    return any || prod;
}

TEST(NodeTest, MatchesAnIndependentEvaluator)
{
    ejt::rules_env();
    ejt::build_lattice("x | n | 1 | 1 | 0 | | (sem hum)\n");
    const char *words[] = {"x", "y", "z"}, *poss[] = {"n", "v", "adj"}, *sems[] = {"hum", "anim", "pl"};
    // A fixed seed repeats the same expressions in each run, so a failing one can be reproduced.
    std::mt19937 rng(42);
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        expr e;
        int ng = 1 + int(rng() % 3), total = 0;
        // Checking total here as well as in the inner loop keeps out an empty group, which
        // sum_of_products could not take. Three groups of four could otherwise reach 12 items.
        for (int g = 0; g < ng && total < ICH_MAXITEMS; ++g) {
            group gr;
            int ni = 1 + int(rng() % 4);
            for (int i = 0; i < ni && total < ICH_MAXITEMS; ++i, ++total) {
                int k = int(rng() % 3);
                item it{k == 0 ? "sw" : k == 1 ? "pos" : "sem",
                        k == 0 ? words[rng() % 3] : k == 1 ? poss[rng() % 3] : sems[rng() % 3], rng() % 3 == 0};
                if (!gr.items.empty())
                    gr.joins.push_back(rng() % 2 ? '&' : '|');
                gr.items.push_back(it);
            }
            if (!e.groups.empty())
                e.joins.push_back(rng() % 2 ? '&' : '|');
            e.groups.push_back(gr);
        }
        std::string src;
        for (size_t g = 0; g < e.groups.size(); ++g) {
            if (g)
                src += e.joins[g - 1] == '&' ? "&&" : "||";
            // Groups are bracketed only when there are several, so a single one also tests the
            // bare form. Two might read (sw=x&pos!=n)||(sem=pl).
            if (e.groups.size() > 1)
                src += "(";
            const group &gr = e.groups[g];
            for (size_t i = 0; i < gr.items.size(); ++i) {
                if (i)
                    src += gr.joins[i - 1];
                src += gr.items[i].name + (gr.items[i].neg ? "!=" : "=") + gr.items[i].value;
            }
            if (e.groups.size() > 1)
                src += ")";
        }
        std::string nt = compile_test(src);
        ASSERT_FALSE(nt.empty()) << src;
        // Try the node with a few words, parts of speech and sem values.
        std::string sw = words[rng() % 3], pos = poss[rng() % 3], sem = sems[rng() % 3];
        std::strcpy(swlist[1].word, sw.c_str());
        std::strcpy(swlist[1].pos, pos.c_str());
        // Node 1 is reused in every round and holds compares against one sem value, so the new
        // value has to replace the old one.
        pcupdate(&swlist[1].pclist, "sem", sem.c_str(), PC_MODIFY);
        // The same function runs on two levels, over the items inside a group and over the groups,
        // so AND binds tighter than OR on both.
        bool want = sum_of_products(e.groups, e.joins, [&](const group &gr) {
            return sum_of_products(gr.items, gr.joins, [&](const item &it) { return holds(it, sw, pos, sem); });
        });
        ASSERT_EQ(run_test(nt, 1), want ? 1 : 0) << src << " on " << sw << "/" << pos << " sem " << sem;
        ++checked;
    }
    EXPECT_EQ(checked, 3000);
}

TEST(NodeTest, ItemsOfEveryKind)
{
    ejt::rules_env();
    ejt::build_lattice("New York | nam | 1 | 2 | 0 | | (sem pl)(tns pst)\n");
    swrec &s = swlist[1];
    // These two bytes are AC: katsuyo=A and katsuyo=AC both match, katsuyo=B does not.
    std::strcpy(s.second, "\x41\x43");
    s.number = 's';
    s.gender = 'n';
    s.flags = 0x0100 | 0x0020;
    // merge is indexed by node number; with 0 for node 1, merge=NO holds and merge=a does not.
    ich.merge[1] = 0;
    struct {
        const char *test;
        // A trailing * matches a prefix and case counts, so New* fits and new* does not. A != item
        // is not always the opposite of the = item: flag Q gives 0 for both.
        int want;
    } cases[] = {
        {"sw=New*", 1},      {"sw=new*", 0},       {"pos=n*", 1},          {"pos!=n*", 0},
        {"sem=pl", 1},       {"tns=pst", 1},       {"tns=pre", 0},         {"frm=x", 0},
        {"katsuyo=A", 1},    {"katsuyo=AC", 1},    {"katsuyo=B", 0},       {"katsuyo=@", 1},
        {"number=s", 1},     {"number=sp", 0},     {"gender=n", 1},        {"gender=f", 0},
        {"swcnt=2", 1},      {"swcnt=1", 0},       {"swcnt=x", 0},         {"merge=NO", 1},
        {"merge=a", 0},      {"flag=p", 1},        {"flag!=p", 0},         {"flag=I", 1},
        {"flag=Q", 0},       {"flag!=Q", 0},       {"flag=T", 0},          {"keitai=", 1},
    };
    for (auto &c : cases) {
        std::string nt = compile_test(c.test);
        ASSERT_FALSE(nt.empty()) << c.test;
        EXPECT_EQ(run_test(nt, 1), c.want) << c.test;
    }
}

TEST(NodeTest, MalformedTestsAreRuleErrors)
{
    ejt::rules_env();
    ejt::build_lattice("x | n | 1 | 1\n");
    std::string good = compile_test("pos=n");
    // Shows that the node satisfies a well-formed test, so the errors below come from the bytes
    // and not from the lattice.
    ASSERT_EQ(run_test(good, 1), 1);
    struct {
        const char *why;
        // Built with an explicit length, because a plain literal would end at its first zero byte.
        std::string bytes;
    } cases[] = {
        {"too short", std::string("\0\0\0", 3)},
        {"no element", std::string("\0\0\0\0", 4)},
        {"nine elements", std::string("\0\0\0\x09", 4) + std::string(18, '\0')},
        {"element longer than the test", std::string("\0\0\0\x01\x00\x09\x18\x01\0\0", 10)},
        {"value past the test", std::string("\0\0\0\x01\x00\x03\x18\x09\0\0n", 11) + std::string(1, '\0')},
        {"value without NUL", std::string("\0\0\0\x01\x00\x03\x18\x01\0\0n", 11)},
        {"first element with a selector", std::string("\0\0\0\x01\x20\x03\x18\x01\0\0n", 11) + std::string(1, '\0')},
        {"a later element without one",
         std::string("\0\0\0\x02\x00\x03\x18\x01\0\0\x00\x01n", 13) + std::string(1, '\0')},
    };
    // ICH_ERROR is required here, not 0, so malformed bytes are told apart from a test that simply
    // does not hold.
    for (auto &c : cases)
        EXPECT_EQ(run_test(c.bytes, 1), ICH_ERROR) << c.why;
}

} // namespace
