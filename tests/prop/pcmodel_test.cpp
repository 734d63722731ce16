// Randomised check of the property-list operations against a plain tree
// model of the same lists.  Several handles share lists through pccopy; the
// model gives each handle its own value, so sharing must be invisible.  Some
// operations run with the store nearly full: they must either succeed
// exactly as the model says or fail with 4 and change nothing.  After every
// step the texts, the share counts and the number of cells in use are
// checked against the model.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "prop/pclist.h"
#include "prop/pcstore.h"

namespace {

// A model node is a word (grp false, kids empty) or a group holding further nodes. Nodes are held
// by value, so copying an MChain copies the whole tree, which gives each handle its own list.
// Nodes are compared through their printed text, never by address.
struct MNode {
    bool grp;
    std::string name;
    std::vector<MNode> kids;
};
using MChain = std::vector<MNode>;

std::string mtext(const MChain &c);

std::string mitem(const MNode &n) { return n.grp ? "(" + n.name + " " + mtext(n.kids) + ")" : n.name; }

std::string mtext(const MChain &c)
{
    std::string s;
    for (const auto &n : c) {
        std::string t = mitem(n);
        // One blank separates neighbours except where a group follows a group: x and (a y) print
        // as "x (a y)", but (a x) and (b y) as "(a x)(b y)". Reading t[0] relies on no word or
        // name being empty.
        if (!s.empty() && !(s.back() == ')' && t[0] == '('))
            s += ' ';
        s += t;
    }
    return s;
}

// Counts one cell per node, group heads included, so "(a x)(b y)" takes 4.
int mcells(const MChain &c)
{
    int n = 0;
    for (const auto &m : c)
        n += 1 + mcells(m.kids);
    return n;
}

// An empty path gives no parts and so means the list itself; "c.a.b" gives c, a and b.
std::vector<std::string> split(const std::string &path)
{
    std::vector<std::string> parts;
    if (path.empty())
        return parts;
    size_t s = 0;
    for (;;) {
        size_t d = path.find('.', s);
        parts.push_back(path.substr(s, d == std::string::npos ? std::string::npos : d - s));
        if (d == std::string::npos)
            return parts;
        s = d + 1;
    }
}

// The first group of a name wins; a later one is out of reach while the first exists. The pointer
// goes stale once the chain grows or shrinks.
MNode *mgroup(MChain &c, const std::string &name)
{
    for (auto &n : c)
        if (n.grp && n.name == name)
            return &n;
    return nullptr;
}

// Descends without backtracking: in "(a x)(a (b y))" the path a.b is not found, because only the
// first a is entered.
MChain *mfind(MChain &list, const std::vector<std::string> &parts)
{
    MChain *chain = &list;
    for (const auto &p : parts) {
        MNode *g = mgroup(*chain, p);
        if (!g)
            return nullptr;
        chain = &g->kids;
    }
    return chain;
}

// Wraps items in the path parts from k onward, so that a caller can create just the missing tail:
// for a.b and x, k = 0 gives "(a (b x))" and k = 1 gives "(b x)".
MChain mnest(const std::vector<std::string> &parts, size_t k, const MChain &items)
{
    if (k == parts.size())
        return items;
    return MChain{MNode{true, parts[k], mnest(parts, k + 1, items)}};
}

void mappend(MChain &to, const MChain &items) { to.insert(to.end(), items.begin(), items.end()); }

// The order of the cases matters, as each one relies on those before it having returned. The
// result is 0 in every case, so the caller must accept a full store before asking the model.
int mupdate(MChain &list, const std::string &name, MChain items, int mode)
{
    auto parts = split(name);
    if (mode == PC_MODIFY && name.empty()) {
        list = items;
        return 0;
    }
    // Append drops items whose text already stands in the target chain. Only the old contents are
    // compared, so appending "y y x" to "x" adds both y. An empty list skips this filter.
    if (mode == PC_APPEND && !list.empty()) {
        if (MChain *have = mfind(list, parts)) {
            MChain kept;
            for (const auto &it : items) {
                bool known = false;
                for (const auto &e : *have)
                    known = known || mitem(e) == mitem(it);
                if (!known)
                    kept.push_back(it);
            }
            if (kept.empty())
                return 0;
            items = kept;
        }
    }
    // An empty list takes the nested items in whatever mode, PC_SET with an empty name included.
    if (list.empty()) {
        list = mnest(parts, 0, items);
        return 0;
    }
    if (mode == PC_SET && name.empty())
        return 0;
    // PC_PARSE adds a new group at the top even if the name exists: "(a x)" with a.b and y becomes
    // "(a x)(a (b y))".
    if (mode == PC_PARSE) {
        mappend(list, mnest(parts, 0, items));
        return 0;
    }
    MChain *chain = &list;
    for (size_t k = 0; k < parts.size(); k++) {
        MNode *g = mgroup(*chain, parts[k]);
        // From the first missing part on, only the rest is built: "(a x)" with a.b and y becomes
        // "(a x (b y))".
        if (!g) {
            mappend(*chain, mnest(parts, k, items));
            return 0;
        }
        chain = &g->kids;
    }
    // The whole path exists here: modify replaces the contents, append adds to them, and PC_SET
    // leaves them alone.
    if (mode == PC_MODIFY)
        *chain = items;
    else if (mode == PC_APPEND)
        mappend(*chain, items);
    return 0;
}

// "*" stands for a run of bytes without a blank or a parenthesis; a pattern
// ending in "*" needs only its head to match.  (The words below are made of
// name characters and whole two-byte characters, and no pattern puts "*"
// before the second byte of one, so bytes may be stepped one at a time.)
bool mglob(const std::string &t, size_t ti, const std::string &p, size_t pi)
{
    if (pi == p.size())
        return ti == t.size();
    if (p[pi] != '*')
        return ti < t.size() && t[ti] == p[pi] && mglob(t, ti + 1, p, pi + 1);
    while (pi < p.size() && p[pi] == '*')
        pi++;
    if (pi == p.size())
        return true;
    // The rest of the pattern is tried before the stop test, so "*" may end right at a blank or
    // parenthesis. With "(a *)" on "(a x)" it takes the x and then matches ")"; on "(a x y)" it
    // stops at the blank and fails.
    for (size_t q = ti;; q++) {
        if (mglob(t, q, p, pi))
            return true;
        if (q >= t.size() || t[q] == ' ' || t[q] == '(' || t[q] == ')')
            return false;
    }
}

bool mwild(const std::string &text, const std::string &pat) { return mglob(text, 0, pat, 0); }

// Removes a single item or group and returns 0; 1 means that the path is missing, 2 that it exists
// but nothing in it matches.
int mdel_rec(MChain &chain, const std::vector<std::string> &parts, size_t k, const std::string &pat)
{
    if (k == parts.size()) {
        for (size_t i = 0; i < chain.size(); i++)
            if (mwild(mitem(chain[i]), pat)) {
                chain.erase(chain.begin() + static_cast<long>(i));
                return 0;
            }
        return 2;
    }
    for (size_t i = 0; i < chain.size(); i++) {
        MNode &g = chain[i];
        if (!g.grp || g.name != parts[k])
            continue;
        // With an empty pattern the named group itself goes, not something inside it.
        if (k + 1 == parts.size() && pat.empty()) {
            chain.erase(chain.begin() + static_cast<long>(i));
            return 0;
        }
        int r = mdel_rec(g.kids, parts, k + 1, pat);
        // A group left without items is removed as the recursion unwinds, since "(a )" is not
        // valid text. Deleting x at c.a.b from "(c (a (b x)))" therefore empties the list.
        if (r == 0 && g.kids.empty())
            chain.erase(chain.begin() + static_cast<long>(i));
        return r;
    }
    return 1;
}

int mdelete(MChain &list, const std::string &name, const std::string &pat)
{
    if (list.empty())
        return (name.empty() && pat.empty()) ? 0 : 1;
    if (name.empty() && pat.empty()) {
        list.clear();
        return 0;
    }
    auto parts = split(name);
    bool deleted = false;
    // Repeats until a pass finds nothing; the code of a failed pass counts only if it was the
    // first. Deleting x in a from "(a x)(a x y)" removes the first group, then reaches the second
    // and leaves "(a y)". From "(a x y)(a x)" it leaves "(a y)(a x)", as the first a still hides
    // the second.
    for (;;) {
        int r = mdel_rec(list, parts, 0, pat);
        if (r != 0)
            return deleted ? 0 : r;
        deleted = true;
        if (list.empty())
            return 0;
    }
}

int mmatch(MChain &list, const std::string &name, const std::string &pat)
{
    // An empty list answers 1 even for an empty name, which mfind alone would accept.
    if (list.empty())
        return 1;
    MChain *chain = mfind(list, split(name));
    if (!chain)
        return 1;
    if (pat.empty())
        return 0;
    for (const auto &e : *chain)
        if (mwild(mitem(e), pat))
            return 0;
    return 2;
}

// The pick calls below use the sizes of these tables as plain numbers (6, 3, 8, and 7 for
// bad_values), so a changed table needs its pick changed too. With so few entries, repeated names
// and equal items come up often.
const char *const words[] = {"x", "y", "z", "#1", "a/b", "\xA4\xA2"};
const char *const names[] = {"a", "b", "c"};
const char *const paths[] = {"", "a", "b", "c", "a.b", "a.c", "b.a", "c.a.b"};
// The last pattern is a bad one (see one_op); the word patterns take both
// the quick check of a one-word pattern and the full one (a two-byte
// character), with "*" in front, inside, doubled and behind.
const char *const patterns[] = {"", "*", "x", "y", "z", "x*", "#*", "(c x)", "(a y)", "\xA4\xA2",
                                "*1", "a*b", "**", "*\xA4\xA2", "\xA4\xA2*", "y**", "*x*", "(a *)", "(b *"};
constexpr int NPAT = sizeof patterns / sizeof patterns[0];
const char *const bad_values[] = {"(a x) (b y)", "(a)", "(a x", "x*", "(a x.y)", "x  y", "(a x ))"};

// Handle h[i] and chain m[i] belong together: whatever changes one must change the other before
// the next check.
struct Rig {
    static constexpr int NH = 6;
    std::mt19937 rng;
    pclist h[NH];
    MChain m[NH];

    explicit Rig(unsigned seed) : rng(seed)
    {
        for (auto &x : h)
            x = PC_EMPTY;
    }
    // Takes the raw generator output modulo n, giving 0 to n - 1, so the choices depend on the
    // seed alone.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // Makes one to three items, never none, because an empty group cannot be written. From depth 2
    // on only words are made, which ends the recursion.
    MChain items(int depth, bool allow_words)
    {
        MChain out;
        int n = 1 + pick(3);
        for (int i = 0; i < n; i++) {
            if (allow_words && (depth >= 2 || pick(3) != 0))
                out.push_back(MNode{false, words[pick(6)], {}});
            else
                out.push_back(MNode{true, names[pick(3)], items(depth + 1, true)});
        }
        return out;
    }

    // Asserts that the store agrees with the model, including the cells in use.
    void check(const char *what, int step)
    {
        // Handles with the same root share one list. Grouping them by root gives the expected
        // share count (three owners give 2) and counts the shared cells once.
        std::map<pclist, std::vector<int>> owners;
        for (int i = 0; i < NH; i++) {
            char out[PC_TEXTMAX];
            ASSERT_EQ(pcstring(&h[i], "", out), 0) << what << " step " << step << " handle " << i;
            ASSERT_EQ(std::string(out), mtext(m[i])) << what << " step " << step << " handle " << i;
            ASSERT_EQ(h[i] == PC_EMPTY, m[i].empty());
            if (h[i] != PC_EMPTY)
                owners[h[i]].push_back(i);
        }
        int used = 0;
        for (auto &[root, who] : owners) {
            ASSERT_EQ(pc_share(root), static_cast<int>(who.size()) - 1) << what << " step " << step;
            used += mcells(m[who[0]]);
        }
        // Catches both leaked cells and cells freed too early, so nothing but the lists may hold
        // cells when this runs.
        ASSERT_EQ(PC_NCELLS - pcfreecount(), used) << what << " step " << step;
    }
};

// One random operation through the store and the model.  full: the store may
// run out of cells, in which case 4 with nothing changed is also right.
void one_op(Rig &g, int step, bool full)
{
    int i = g.pick(Rig::NH);
    int kind = g.pick(100);
    if (kind < 50) {
        std::string name = paths[g.pick(8)];
        static const int modes[] = {PC_MODIFY, PC_SET, PC_APPEND, PC_PARSE};
        int mode = modes[g.pick(4)];
        // An empty name addresses the top level, where only groups are accepted, so words are left
        // out there.
        MChain items = g.items(name.empty() ? 0 : 1, !name.empty());
        std::string value = mtext(items);
        int r = pcupdate(&g.h[i], name.c_str(), value.c_str(), mode);
        // The model stays as it was, so the check after this step shows whether the failed call
        // really changed nothing. Without full, a 4 falls through and fails the assertion.
        if (full && r == 4)
            return;
        MChain want = g.m[i];
        ASSERT_EQ(r, mupdate(want, name, items, mode)) << step << ": upd " << name << " " << value << " " << mode;
        g.m[i] = want;
    } else if (kind < 75) {
        std::string name = paths[g.pick(8)], pat = patterns[g.pick(NPAT)];
        // Both empty would clear the whole list, which has its own branch below.
        if (name.empty() && pat.empty())
            pat = "*";
        int r = pcdelete(&g.h[i], name.c_str(), pat.c_str());
        if (full && r == 4)
            return;
        // The bad pattern is reported as -3 only once the path is found; an empty list or a
        // missing path answers 1 first.
        if (pat == "(b *") {
            ASSERT_EQ(r, g.m[i].empty() || (!name.empty() && !mfind(g.m[i], split(name))) ? 1 : -3) << step;
            return;
        }
        MChain want = g.m[i];
        ASSERT_EQ(r, mdelete(want, name, pat)) << step << ": del " << name << " " << pat;
        g.m[i] = want;
    } else if (kind < 85) {
        int j = g.pick(Rig::NH);
        // The target is emptied before the copy, except when source and target are the same
        // handle, where that would lose the value to be copied.
        if (i != j) {
            ASSERT_EQ(pcclear(&g.h[i]), 0);
            g.m[i].clear();
        }
        ASSERT_EQ(pccopy(&g.h[i], &g.h[j]), 0) << step;
        g.m[i] = g.m[j];
    } else if (kind < 90) {
        ASSERT_EQ(pcclear(&g.h[i]), 0);
        g.m[i].clear();
    } else if (kind < 95) {
        // NPAT - 1 leaves out the bad pattern, which must therefore stay last in the table.
        std::string name = paths[g.pick(8)], pat = patterns[g.pick(NPAT - 1)];
        ASSERT_EQ(pcmatch(&g.h[i], name.c_str(), pat.c_str()), mmatch(g.m[i], name, pat)) << step;
        char out[PC_TEXTMAX];
        int r = pcstring(&g.h[i], name.c_str(), out);
        MChain *c = g.m[i].empty() ? nullptr : mfind(g.m[i], split(name));
        // An empty list prints as "" with 0 for the empty name, though pcmatch answers 1 for it.
        if (name.empty() && g.m[i].empty()) {
            ASSERT_EQ(r, 0);
            ASSERT_STREQ(out, "");
        } else if (!c) {
            ASSERT_EQ(r, 1);
        } else {
            ASSERT_EQ(r, 0);
            ASSERT_EQ(std::string(out), mtext(*c));
        }
    } else {
        // Three refused updates: a malformed value, a malformed path, and sound text with a word
        // at the top level. None may replace the handle.
        const char *bad = bad_values[g.pick(7)];
        pclist before = g.h[i];
        ASSERT_EQ(pcupdate(&g.h[i], paths[g.pick(8)], bad, PC_MODIFY), -3) << bad;
        ASSERT_EQ(pcupdate(&g.h[i], "a..b", "x", PC_SET), -2);
        ASSERT_EQ(pcupdate(&g.h[i], "", "x (a y)", PC_APPEND), -3);
        ASSERT_EQ(g.h[i], before);
    }
}

void run_model(unsigned seed, int steps)
{
    pcreset();
    Rig g(seed);
    for (int step = 0; step < steps; step++) {
        // keep every list printable in one buffer
        for (int i = 0; i < Rig::NH; i++)
            if (mtext(g.m[i]).size() > 330) {
                // The length is tested before the step, and one update adds at most 147 bytes:
                // three groups of three groups of three 3-byte words. 330 + 147 = 477 stays below
                // the limit of 499; longer words or deeper items need a lower bound.
                ASSERT_EQ(pcclear(&g.h[i]), 0);
                g.m[i].clear();
            }
        bool full = g.pick(10) == 0;
        std::vector<int> ballast;
        if (full) {
            // leave only a few cells free
            int spare = pcfreecount(), leave = g.pick(40);
            pcundo_forget();
            for (int k = 0; k < spare - leave; k++) {
                // One undo record takes at most 500 allocations, so it is emptied well before
                // that.
                if (pc_nundo >= 400)
                    pcundo_forget();
                int c = pcalloc();
                ASSERT_GE(c, 0);
                ballast.push_back(c);
            }
            // Cells still on record would be given back by an undo and would count against the
            // operation's own 500.
            pcundo_forget();
        }
        one_op(g, step, full);
        // A failed ASSERT leaves only the function it stands in, so the loop has to stop by
        // itself.
        if (::testing::Test::HasFatalFailure())
            return;
        // The ballast must go before the check, which expects no cells in use beyond the lists.
        for (int c : ballast)
            ASSERT_EQ(pcfree(c), 0);
        g.check("after", step);
        if (::testing::Test::HasFatalFailure())
            return;
        if (step % 1000 == 999) {
            // a reset forgets everything; rebuild from the model
            pcreset();
            for (int i = 0; i < Rig::NH; i++) {
                // The old handles mean nothing after the reset. Lists that were shared come back
                // as separate ones, which the next check accepts because it groups by root.
                g.h[i] = PC_EMPTY;
                if (!g.m[i].empty()) {
                    ASSERT_EQ(pcupdate(&g.h[i], "", mtext(g.m[i]).c_str(), PC_MODIFY), 0);
                }
            }
        }
    }
}

// Each run of 4000 steps resets and rebuilds the store four times; the fixed seeds make a failing
// step repeatable.
TEST(PcModel, RandomOperationsSeed1) { run_model(1, 4000); }
TEST(PcModel, RandomOperationsSeed2) { run_model(20240607, 4000); }
TEST(PcModel, RandomOperationsSeed3) { run_model(77, 4000); }

} // namespace
