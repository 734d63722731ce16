// Conditions as the compiler writes them and the machine reads them: a
// table of shapes (groups, negations, adjacent groups, labels, the stack
// top), then seeded random expressions checked against their whole truth
// table computed here from the expression itself.
#include <functional>
#include <map>
#include <random>

#include "japgen/jg_fixture.h"

namespace {

// Compiles each condition into a rule set of its own that pushes the target word and then, if the
// condition holds, the morpheme m declared here, whose text is Q. The truth value can thus be read
// off the rendered form: "wQ" is true, "w" is false. load_sets puts a batch of such sets into the
// engine, and holds then reaches set i through the code in its target, so loading must come first.
// Fixed shapes carry their expected value in a table, while random ones carry an evaluator built
// alongside their text.
const char *const prelude = "morph m 10 Q 10:\n";

// The code of set i: "c" and two base-36 digits.
std::string code_of(size_t i)
{
    // Set 37 becomes c11 and set 999 becomes crr. Codes are distinct for up to 36 * 36 = 1296
    // sets; index 1296 would be c00 again.
    static const char d[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    return std::string("c") + d[i / 36 % 36] + d[i % 36];
}

// Compiles one rule set per expression (codes c00, c01, ...) and loads it.
void load_sets(const std::vector<std::string> &exprs, const std::string &extra = "")
{
    std::string src = prelude;
    for (size_t i = 0; i < exprs.size(); ++i) {
        // The target word is pushed unconditionally, so a false condition still renders something.
        src += "rules " + code_of(i) + "\n  tw\n" + extra + "  push m if " + exprs[i] + "\n";
    }
    std::vector<uint8_t> img;
    std::string msg;
    ASSERT_EQ(jgt::compile(src, &img, &msg), 0) << msg;
    ASSERT_EQ(jm_loadmem(img.data(), img.size()), 0);
}

// Whether set i pushed its morpheme for a reading with these properties.
bool holds(size_t i, const std::string &props)
{
    jm_cand c{};
    // For set 37 the target is "/c11w": the code selects the rule set and w is the word itself.
    std::strcpy(c.target, ("/" + code_of(i) + "w").c_str());
    std::strcpy(c.pos, "n");
    c.pc = PC_EMPTY;
    // With no properties the candidate keeps PC_EMPTY, which is how conditions on absent
    // properties are tried.
    if (!props.empty()) {
        EXPECT_EQ(pcupdate(&c.pc, "", props.c_str(), PC_PARSE), 0);
    }
    jm_form f{};
    jm_choice ch{};
    int16_t idx = -1;
    EXPECT_EQ(jm_gen(&c, &idx, 1, &f, &ch), 1);
    std::string form = f.form;
    // Any other form, an empty one for instance, is reported here and does not pass silently for a
    // false condition.
    EXPECT_TRUE(form == "w" || form == "wQ") << form;
    return form == "wQ";
}

// Loads settings but no rules, since each test compiles its own; TearDown releases whatever rules
// were loaded last.
class Cond : public ::testing::Test {
protected:
    void SetUp() override { jgt::sample_settings(); }
    void TearDown() override { jm_free(); }
};

TEST_F(Cond, Shapes)
{
    struct ccase {
        const char *expr;
        const char *props;
        bool want;
    };
    // An absent property fails = and satisfies !=, against a literal or another property. Values
    // count from 1, so with (asp a b c) asp$2 is b and asp$4 does not exist. ^ is the top of the
    // stack, here the target word, and ^1 is the entry below it, which these sets never push.
    const ccase cases[] = {
        {"a", "(a y)", true},
        {"a", "", false},
        {"not a", "", true},
        {"a = \"y\"", "(a y)", true},
        {"a = \"y\"", "(a n)", false},
        {"a != \"y\"", "", true},
        {"a = \"[a-c]x\"", "(a bx)", true},
        {"a = \"[^a-c]x\"", "(a bx)", false},
        {"a = \"..\"", "(a bx)", true},
        {"a = \"b*\"", "(a bxyz)", true},
        {"a < \"(p;q;r)\"", "(a q)", true},
        {"a < \"(p;q;r)\"", "(a s)", false},
        {"a !< \"(p;q)\"", "(a s)", true},
        {"a > \"q\"", "(a p q r)", true},
        {"a !> \"q\"", "(a p r)", true},
        {"a = b", "(a x)(b x)", true},
        {"a = b", "(a x)", false},
        {"a != b", "(a x)", true},
        {"not (a and b)", "(a y)(b y)", false},
        {"not (a and b)", "(a y)", true},
        {"(a or b) and (c or d)", "(a y)(d y)", true},
        {"(a or b) and (c or d)", "(a y)(b y)", false},
        {"(a and b) or (c and d)", "(c y)(d y)", true},
        {"(a and b) or (c and d)", "(a y)(c y)", false},
        {"not (a or b) or not (c or d)", "(a y)(c y)", false},
        {"not (a or b) or not (c or d)", "(a y)", true},
        {"(not (a or b)) and (not (c or d))", "", true},
        {"(not (a or b)) and (not (c or d))", "(d y)", false},
        {"a and (b or (c and (d or e)))", "(a y)(c y)(e y)", true},
        {"a and (b or (c and (d or e)))", "(a y)(c y)", false},
        {"((x and y) or z) and w", "(z y)(w y)", true},
        {"((x and y) or z) and w", "(x y)(w y)", false},
        {"a and ((not (b or c)) or d)", "(a y)", true},
        {"a and ((not (b or c)) or d)", "(a y)(b y)", false},
        {"a and ((not (b or c)) or d)", "(a y)(b y)(d y)", true},
        {"#L := (a or b) and #L", "(b y)", true},
        {"#L := (a or b) and #L", "", false},
        {"#L := (a) and not #L", "(a y)", false},
        {"#Glob := (a) or #Glob", "", false},
        {"#nolabel", "", false},
        {"^ = \"TW\"", "", true},
        {"^1", "", false},
        {"TW = \"w\"", "", true},
        {"TWinf = \"c*\"", "", true},
        {"asp$2 = \"b\"", "(asp a b c)", true},
        {"asp$4", "(asp a b c)", false},
        {"frd.fr = \"x\"", "(frd (fr x))", true},
        {"$JAPM_STYLE = \"plain\"", "", true},
        {"$JAPM_NONE", "", false},
    };
    std::vector<std::string> exprs;
    for (const ccase &c : cases)
        exprs.push_back(c.expr);
    load_sets(exprs);
    for (size_t i = 0; i < exprs.size(); ++i)
        EXPECT_EQ(holds(i, cases[i].props), cases[i].want) << cases[i].expr << " with " << cases[i].props;
}

TEST_F(Cond, LabelsLiveByDepth)
{
    // a per-depth label set inside a call is gone after its return; a
    // global one stays
    std::string src = std::string(prelude) + "morph k 10 K 10:\n"
                      "rules c00\n  tw\n  call s\n  push m if #loc\n  push k if #Glob\n"
                      "sub s\n  test if #loc := (a) and #Glob := (a)\n  return\n";
    std::vector<uint8_t> img;
    std::string msg;
    ASSERT_EQ(jgt::compile(src, &img, &msg), 0) << msg;
    ASSERT_EQ(jm_loadmem(img.data(), img.size()), 0);
    // Property a makes both assignments in the subroutine true, so both labels do get set before
    // it returns.
    jm_cand c = jgt::cand("/c00w", "n", "(a y)");
    jm_form f{};
    jm_choice ch{};
    int16_t idx = -1;
    ASSERT_EQ(jm_gen(&c, &idx, 1, &f, &ch), 1);
    // "wQK" would mean that #loc outlived the call, and "w" that #Glob was lost with it.
    EXPECT_STREQ(f.form, "wK");
}

// A random expression over p0..p4, the constant-true top test and the
// constant-false test of a second stack entry.
struct rexpr {
    // Text and eval must state the same condition, or the comparison means nothing. In eval's
    // argument, bit v set means that property pv is present with the value y.
    std::string text;
    std::function<bool(unsigned)> eval;
};

rexpr gen_expr(std::mt19937 &rng, int depth)
{
    std::uniform_int_distribution<int> pick(0, 9);
    // Depth 0 forces a leaf, which ends the recursion. Otherwise 0 to 3 give a leaf, 4 a negation,
    // 5 and 6 an "and", 7 to 9 an "or".
    int k = depth <= 0 ? 0 : pick(rng);
    if (k < 4) {
        int v = std::uniform_int_distribution<int>(0, 6)(rng);
        if (v == 5)
            return {"^ = \"TW\"", [](unsigned) { return true; }};
        if (v == 6)
            return {"^1", [](unsigned) { return false; }};
        std::string p = "p" + std::to_string(v);
        // A property is either absent or y, so comparing with "y" has the same truth value as
        // testing for presence, yet takes another path through the compiler.
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0: return {p, [v](unsigned a) { return (a >> v & 1) != 0; }};
        case 1: return {"not " + p, [v](unsigned a) { return (a >> v & 1) == 0; }};
        case 2: return {p + " = \"y\"", [v](unsigned a) { return (a >> v & 1) != 0; }};
        default: return {p + " != \"y\"", [v](unsigned a) { return (a >> v & 1) == 0; }};
        }
    }
    if (k < 5) {
        rexpr e = gen_expr(rng, depth - 1);
        auto f = e.eval;
        return {"not (" + e.text + ")", [f](unsigned a) { return !f(a); }};
    }
    int n = std::uniform_int_distribution<int>(2, 3)(rng);
    bool isand = k < 7;
    std::vector<rexpr> kids;
    std::string text;
    for (int i = 0; i < n; ++i) {
        kids.push_back(gen_expr(rng, depth - 1));
        // Each operand gets its own parentheses, so the text never depends on the precedence of
        // "and" over "or".
        text += (i ? (isand ? " and " : " or ") : "") + std::string("(") + kids.back().text + ")";
    }
    std::vector<std::function<bool(unsigned)>> fs;
    for (auto &c : kids)
        fs.push_back(c.eval);
    // Evaluators are captured by value because kids is gone once this returns. The loop stops at
    // the first deciding operand: a false one makes an "and" false, a true one makes an "or" true.
    return {text, [fs, isand](unsigned a) {
                for (auto &f : fs)
                    if (f(a) != isand)
                        return !isand;
                return isand;
            }};
}

TEST_F(Cond, RandomExpressionsAgainstTheirTruthTables)
{
    // A fixed seed repeats the same expressions on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(16);
    int checked = 0;
    for (int batch = 0; batch < 3; ++batch) {
        std::vector<rexpr> es;
        std::vector<std::string> texts;
        for (int i = 0; i < 1000; ++i) {
            es.push_back(gen_expr(rng, 1 + i % 6));
            texts.push_back(es.back().text);
        }
        load_sets(texts);
        for (unsigned a = 0; a < 32; ++a) {
            // Assignment 5, binary 00101, becomes "(p0 y)(p2 y)".
            std::string props;
            for (int v = 0; v < 5; ++v)
                if (a >> v & 1)
                    props += "(p" + std::to_string(v) + " y)";
            for (size_t i = 0; i < es.size(); ++i) {
                // Each call of holds adds its properties to the store, so it is emptied every 100
                // expressions. No list is kept from one call to the next, so nothing in use is
                // lost.
                if (i % 100 == 0)
                    pcreset();
                bool want = es[i].eval(a), got = holds(i, props);
                if (want != got) {
                    ADD_FAILURE() << es[i].text << " with " << props << ": want " << want;
                    // One mismatch is enough; TearDown still frees the rules.
                    return;
                }
                ++checked;
            }
        }
        jm_free();
    }
    // All 96000 comparisons must have run, so a loop cut short cannot pass.
    EXPECT_EQ(checked, 3 * 1000 * 32);
}

} // namespace
