// Corpus learning and renewal (crl.h).
#include "corpus/crl.h"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corpus/cdb.h"
#include "corpus/cdbconv.h"

// Counts nouns, noun compounds and noun pairs sentence by sentence into ordered maps, and on
// renewal merges related keys and hands the result to cdb_commit. crl_make gathers the words, then
// learn_e or learn_j counts them through sentcounts, whose changes all pass through cntinc,
// wcntadd and adjinc so that undolog keeps the old values. When the count map grows past
// CRL_THRESHOLD, crl_make runs crl_renew, and on failure takeback plays the log backwards. The
// maps and the log are process-wide, and no lock is taken here.
std::map<std::string, int32_t> crl_cntmap;
std::map<std::string, double> crl_wcntmap;
std::multimap<std::string, std::string> crl_adjmap;
uint32_t crl_pending = 0;
std::set<std::string> crl_jnouns;

namespace {

constexpr int PATHMAX = 100;   // entries of a chosen sequence read at most
constexpr int NODEMAX = 200;   // lattice nodes: a larger number ends the sequence

const std::set<std::string, std::less<>> enouns = {"n", "nam", "namp", "namu", "nt", "ntm", "ntw",
                                                    "nu", "ns", "nr", "nti", "g", "ntiu", "nud"};
const std::set<std::string, std::less<>> prewords = {"mr", "pf", "fix", "rdig", "dig", "adj"};
const std::set<std::string, std::less<>> postwords = {"fix", "rdig", "dig", "sf"};

// Adds in 64 bits and clamps, so a full counter stays put instead of overflowing: INT32_MAX plus 1
// gives INT32_MAX.
int32_t addsat(int32_t a, int64_t b)
{
    int64_t s = static_cast<int64_t>(a) + b;
    return s > INT32_MAX ? INT32_MAX : (s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s));
}

// What one sentence changed, so that a step whose renewal failed can take
// its sentence back out exactly.
struct undo {
    int kind;  // 0 cnt, 1 wcnt, 2 adjacency pair
    std::string key;
    bool existed;
    int32_t oldc;
    double oldw;
    // Set for kind 2 only; a multimap iterator survives other inserts and erases, so it still
    // names its own pair at undo time.
    std::multimap<std::string, std::string>::iterator adj;
};
std::vector<undo> undolog;

void cntinc(const std::string &k)
{
    auto it = crl_cntmap.find(k);
    if (it == crl_cntmap.end()) {
        // The log entry goes in before the change, while the old state can still be read.
        undolog.push_back({0, k, false, 0, 0, {}});
        crl_cntmap.emplace(k, 1);
    } else {
        undolog.push_back({0, k, true, it->second, 0, {}});
        it->second = addsat(it->second, 1);
    }
}

void wcntadd(const std::string &k, double w)
{
    auto it = crl_wcntmap.find(k);
    if (it == crl_wcntmap.end()) {
        undolog.push_back({1, k, false, 0, 0, {}});
        crl_wcntmap.emplace(k, w);
    } else {
        undolog.push_back({1, k, true, 0, it->second, {}});
        it->second += w;
    }
}

void wcntinc(const std::string &k) { wcntadd(k, 1.0); }
void pairinc(const std::string &a, const std::string &b) { wcntinc(a + "==" + b); }

void adjinc(const std::string &a, const std::string &b)
{
    std::string k = a + "--" + b;
    // A missing count key is the test for a new pair, so crl_adjmap holds each pair once. This
    // works only while both maps are emptied together.
    if (!crl_cntmap.count(k)) {
        cntinc(k);
        auto it = crl_adjmap.emplace(a, b);
        undolog.push_back({2, {}, false, 0, 0, it});
    } else {
        cntinc(k);
    }
}

void takeback()
{
    // Newest first, because one key may be logged several times. A key created and then raised to
    // 2 is logged as absent, then as 1; going backwards restores 1 and then erases it, while going
    // forwards would leave it at 1.
    for (auto u = undolog.rbegin(); u != undolog.rend(); ++u) {
        if (u->kind == 0) {
            if (u->existed)
                crl_cntmap[u->key] = u->oldc;
            else
                crl_cntmap.erase(u->key);
        } else if (u->kind == 1) {
            if (u->existed)
                crl_wcntmap[u->key] = u->oldw;
            else
                crl_wcntmap.erase(u->key);
        } else {
            crl_adjmap.erase(u->adj);
        }
    }
    undolog.clear();
    --crl_pending;
}

// A record's field as text, read within the field.
std::string field(const char *f, size_t size) { return std::string(f, strnlen(f, size)); }

double pairweight(int n) { return n == 1 ? 1.0 : (n == 2 ? 1.2 : 1.8); }

struct sentence {
    std::vector<std::string> t;    // key texts
    std::vector<std::string> raw;  // the records' texts
    std::vector<std::string> c;    // codes
};

// The words of the chosen sequence up to the first record with an empty word.
void words(int dir, const ejmtdic_dbrec *rec, sentence &s)
{
    if (!rec->recs || !rec->path)
        return;
    for (int k = 0; k < PATHMAX; ++k) {
        int idx = rec->path[k];
        if (idx >= NODEMAX)
            break;
        const marec &m = rec->recs[idx];
        if (!m.word[0])
            break;
        std::string text = field(m.text, sizeof m.text);
        s.raw.push_back(text);
        if (dir == 1) {
            // Twice the field, since a half-width kana grows from one byte to two in EUC-JP.
            char euc[sizeof m.text * 2];
            cdb_sjis2euc(text.c_str(), euc, sizeof euc);
            s.t.emplace_back(euc);
            s.c.push_back(field(m.pos2, sizeof m.pos2));
        } else {
            s.t.push_back(text);
            s.c.push_back(field(m.pos, sizeof m.pos));
        }
    }
}

// The counts one sentence adds.  A word or prefixed compound counts once a
// sentence (its weighted count at every sighting); two adjacent nouns count
// as a compound at every sighting; a distant pair is counted once and
// weighted by how often the sentence repeats it, when the sentence is done.
struct sentcounts {
    std::set<std::string> seen;
    std::map<std::string, int> pairs;

    void once(const std::string &k)
    {
        // A noun sighted three times in a sentence adds 1 to its count and 3.0 to its weight.
        if (seen.insert(k).second)
            cntinc(k);
        wcntinc(k);
    }
    void compound(const std::string &a, const std::string &b, const std::string &k)
    {
        // The "==" key gets a weight and no count, so it reaches the commit through the weight map
        // alone.
        pairinc(a, b);
        cntinc(k);
        wcntinc(k);
    }
    void distant(const std::string &a, const std::string &b)
    {
        // Only the first sighting touches the shared maps; repeats raise the local number, which
        // done() turns into a weight.
        auto [it, fresh] = pairs.emplace(a + "--" + b, 1);
        if (fresh)
            adjinc(a, b);
        else
            ++it->second;
    }
    void done()
    {
        // Has to run after the last distant() call: a pair sighted twice adds 1.2 in one go, not
        // 1.0 per sighting. Without it the co-occurrence keys would have counts but no weight.
        for (const auto &[k, cnt] : pairs)
            wcntadd(k, pairweight(cnt));
    }
};

void learn_e(const sentence &s)
{
    sentcounts sc;
    int n = static_cast<int>(s.t.size());
    for (int i = n - 1; i >= 0; --i) {
        // The postword test comes first because "fix", "rdig" and "dig" are in both sets. With
        // codes n, dig, n the digit joins the noun before it here, and the noun after it takes it
        // as a preword on its own turn.
        if (i >= 1 && crl_ispost(s.c[i])) {
            if (crl_isnoun(0, s.c[i - 1]))
                sc.once(s.t[i - 1] + " " + s.t[i]);
            continue;
        }
        if (!crl_isnoun(0, s.c[i]))
            continue;
        sc.once(s.t[i]);
        if (i >= 1) {
            if (crl_isnoun(0, s.c[i - 1]))
                sc.compound(s.t[i - 1], s.t[i], s.t[i - 1] + " " + s.t[i]);
            else if (crl_ispre(s.c[i - 1]))
                sc.once(s.t[i - 1] + " " + s.t[i]);
        }
        // Starts two back, as the direct neighbour was handled above. The earlier word goes first
        // in the key, so both directions build pairs in text order.
        for (int j = i - 2; j >= 0; --j)
            if (crl_isnoun(0, s.c[j]) && s.t[j] != s.t[i])
                sc.distant(s.t[j], s.t[i]);
    }
    sc.done();
}

void learn_j(const sentence &s)
{
    sentcounts sc;
    int n = static_cast<int>(s.t.size());
    for (int i = 0; i < n; ++i) {
        if (!crl_isnoun(1, s.c[i]))
            continue;
        sc.once(s.t[i]);
        if (i + 1 < n && crl_isnoun(1, s.c[i + 1]))
            sc.compound(s.t[i], s.t[i + 1], s.t[i] + s.t[i + 1]);
        // The mirror of learn_e, running forwards; sameness is judged on the records' own bytes,
        // not on the converted text.
        for (int j = i + 2; j < n; ++j)
            if (crl_isnoun(1, s.c[j]) && s.raw[j] != s.raw[i])
                sc.distant(s.t[i], s.t[j]);
    }
    sc.done();
}

// ---- renewal ----

struct side {
    bool jp;
    size_t minlen, maxlen;  // bytes of a key taken into the length list
    // Japanese keys are measured at two bytes a character.
    size_t len(const std::string &k) const { return jp ? k.size() / 2 : k.size(); }
    bool contains(const std::string &x, const std::string &y) const
    {
        if (jp)
            return y.find(x) != std::string::npos;
        // The added spaces force whole-word matches: "art" is found in "pop art" but not in "smart
        // card".
        return (" " + y + " ").find(" " + x + " ") != std::string::npos;
    }
    std::string compound(const std::string &x, const std::string &y) const { return jp ? x + y : x + " " + y; }
};

bool taken(const side &sd, const std::string &k)
{
    // Refusing both separators keeps pair keys out of the merging, where they would pass for nouns
    // or compounds.
    return k.size() >= sd.minlen && k.size() <= sd.maxlen && k.find("--") == std::string::npos &&
           k.find("==") == std::string::npos;
}

// The candidates x that y may contain: its whole-word pieces (English) or
// its substrings of at least the side's minimum length (Japanese).
void pieces(const side &sd, const std::string &y, std::set<std::string_view> &out)
{
    if (sd.jp) {
        // Steps by single bytes; the caller drops any piece that is not itself a counted key. The
        // views point into y, which must outlive them.
        for (size_t i = 0; i < y.size(); ++i)
            for (size_t j = i + sd.minlen; j <= y.size(); ++j)
                out.insert(std::string_view(y).substr(i, j - i));
        return;
    }
    // The -1 stands for a space before the first word, and adding 1 wraps it to 0. For "new york
    // city" the list is -1, 3, 8, 13, and the pair -1 and 8 gives "new york".
    std::vector<size_t> sp{static_cast<size_t>(-1)};
    for (size_t i = 0; i < y.size(); ++i)
        if (y[i] == ' ')
            sp.push_back(i);
    sp.push_back(y.size());
    for (size_t a = 0; a < sp.size(); ++a)
        for (size_t b = a + 1; b < sp.size(); ++b)
            out.insert(std::string_view(y).substr(sp[a] + 1, sp[b] - sp[a] - 1));
}

} // namespace

bool crl_isnoun(int dir, const std::string &code)
{
    return dir == 1 ? crl_jnouns.count(code) > 0 : enouns.count(code) > 0;
}
bool crl_ispre(const std::string &code) { return prewords.count(code) > 0; }
bool crl_ispost(const std::string &code) { return postwords.count(code) > 0; }

void crl_clear()
{
    crl_cntmap.clear();
    crl_wcntmap.clear();
    crl_adjmap.clear();
    crl_pending = 0;
    // The log holds iterators into crl_adjmap, so it cannot outlive that map's entries.
    undolog.clear();
}

int crl_make(int dir, const ejmtdic_dbrec *record)
{
    if (!cdb_opened() || !record)
        return 1;
    undolog.clear();
    if (crl_pending < UINT32_MAX)
        ++crl_pending;
    sentence s;
    words(dir, record, s);
    if (dir == 1)
        learn_j(s);
    else
        learn_e(s);
    // Tested after the sentence is counted, so key 5,001 sets off the renewal with this sentence
    // included.
    if (crl_cntmap.size() > CRL_THRESHOLD) {
        int r = crl_renew(dir);
        if (r != 0) {
            // The log still fits, since a failed renewal has not touched the live maps.
            takeback();
            return r;
        }
    }
    undolog.clear();
    return 0;
}

int crl_renew(int dir)
{
    if (!cdb_opened())
        return 1;
    if (crl_cntmap.empty())
        return 0;
    // These byte limits decide only which keys take part in merging; keys outside them are still
    // committed.
    const side sd = dir == 1 ? side{true, 4, 36} : side{false, 3, 20};
    const auto &cnt0 = crl_cntmap;
    const auto &wcnt0 = crl_wcntmap;
    auto w0 = [&](const std::string &k) {
        auto it = wcnt0.find(k);
        return it == wcnt0.end() ? 0.0 : it->second;
    };
    std::map<std::string, int32_t> cnt2 = cnt0;
    std::map<std::string, double> wcnt2 = wcnt0;
    uint64_t pend2 = crl_pending;

    std::vector<const std::string *> keys;
    // Views and pointers into the keys of crl_cntmap, valid because that map stays unchanged until
    // the final clear.
    std::unordered_set<std::string_view> lset;
    for (const auto &[k, c] : cnt0)
        if (taken(sd, k)) {
            keys.push_back(&k);
            lset.insert(k);
        }
    // Containment: x absorbs every longer key y that holds it.
    std::map<std::string, std::vector<std::string>> contained;
    for (const std::string *y : keys) {
        // A set, so a piece occurring twice in y absorbs y's count once.
        std::set<std::string_view> cand;
        pieces(sd, *y, cand);
        for (std::string_view xv : cand) {
            if (xv.size() == y->size() || !lset.count(xv))
                continue;
            std::string x(xv);
            // Adds y's original count, not its merged one. With "york" 2, "new york" 3 and "new
            // york city" 1, "york" becomes 2 + 3 + 1 = 6 and "new york" becomes 4, whatever the
            // order.
            cnt2[x] = addsat(cnt2[x], cnt0.at(*y));
            wcnt2[x] += w0(*y);
            ++pend2;
            contained[x].push_back(*y);
        }
    }
    // Pairs: x and a key y at least as long that form a counted compound.
    for (const std::string *x : keys) {
        std::string pre = sd.compound(*x, "");
        // Keys sharing a prefix lie together in the bytewise order, so the walk starts at the
        // first and stops at the first mismatch.
        for (auto it = cnt0.lower_bound(pre); it != cnt0.end() && it->first.compare(0, pre.size(), pre) == 0; ++it) {
            std::string y = it->first.substr(pre.size());
            // The rest must be a key in its own right. "car park" gives "car" and "park", adding
            // 1.0 to "car==park"; in Japanese, a "--" key sharing the prefix leaves a rest that
            // lset does not hold.
            if (y == *x || !lset.count(y) || sd.len(y) < sd.len(*x) || sd.contains(*x, y))
                continue;
            wcnt2[*x + "==" + y] += 1.0;
            ++pend2;
        }
    }
    // Chaining: co-occurrence keys gain the counts of the co-occurrence
    // keys of the longer keys containing their words.
    auto absorb = [&](const std::string &a, const std::string &b) {
        auto ib = cnt0.find(b);
        // Both keys must have been counted, so chaining raises existing keys and creates none.
        if (!cnt0.count(a) || ib == cnt0.end())
            return;
        cnt2[a] = addsat(cnt2[a], ib->second);
        wcnt2[a] += w0(b);
        ++pend2;
    };
    for (const std::string *s : keys) {
        auto [lo, hi] = crl_adjmap.equal_range(*s);
        for (auto it = lo; it != hi; ++it) {
            const std::string &t = it->second;
            if (t.size() <= 2)
                continue;
            std::string a = *s + "--" + t;
            auto cs = contained.find(*s), ct = contained.find(t);
            // When both words have longer keys, only pairs with both sides lengthened are
            // absorbed: "york--art" takes "new york--pop art" but not "new york--art".
            if (cs != contained.end() && ct != contained.end()) {
                for (const std::string &l1 : cs->second)
                    for (const std::string &l2 : ct->second)
                        absorb(a, l1 + "--" + l2);
            } else if (ct != contained.end()) {
                for (const std::string &l2 : ct->second)
                    absorb(a, *s + "--" + l2);
            } else if (cs != contained.end()) {
                for (const std::string &l1 : cs->second)
                    absorb(a, l1 + "--" + t);
            }
        }
    }
    std::vector<cdb_item> items;
    items.reserve(cnt2.size() + wcnt2.size());
    for (const auto &[k, c] : cnt2) {
        auto w = wcnt2.find(k);
        items.push_back({k, c, w == wcnt2.end() ? 0.0 : w->second});
    }
    // Picks up the weight-only keys, chiefly the "==" pairs, with a count of 0.
    for (const auto &[k, w] : wcnt2)
        if (!cnt2.count(k))
            items.push_back({k, 0, w});
    // Summed in 64 bits because every merge adds one; clamped to fit the commit's argument.
    uint32_t sentences = pend2 > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(pend2);
    int r = cdb_commit(items, sentences);
    if (r == 0) {
        crl_cntmap.clear();
        crl_wcntmap.clear();
        crl_adjmap.clear();
        crl_pending = 0;
    }
    return r;
}
