// Per-word analysis: the combination walk that looks pieces of this and the
// earlier positions up as phrases, the readings an entry gives through the
// rule tree or the irregular table, and the retries of a position without
// a reading (spelling variants, numbers, unknown pieces).
//
// The combination walk for position p chooses an alternative for every
// position p, p-1, ..., 1 (depth k is position p-k), then a piece per key
// slot, depth first, and looks each complete key up:
//
//   alternatives  p:a0 ─► p-1:a0 ─► ... ─► 1:a0   (pieces: slot 0 .. slot k)
//                          └► p-1:a1 ─► ...         min = 2 from here on
//
// A key that matched r words cannot reach slot r or beyond, so the other
// pieces (and alternatives) of a deeper slot are not tried.
//
// Reading of the minimum match in mode 1: it starts at 1; once the whole
// subtree of one alternative at depth k has been walked, the minimum
// becomes k + 1 for the rest of that walk, so the later alternatives of
// position p-k only accept phrases that reach their own position: every
// shorter phrase was already found through the first alternative, and
// accepting it again would add the same reading twice.  A key reaching
// back to position 1 can hide a shorter entry (the scan stops at a longer
// headword sorting after the key), so after the pieces of slot d have been
// tried, while the minimum is not above d, the key cut to its first d
// slots is looked up too, unless the keys of that slot already found a
// phrase of d words or fewer (that phrase is the cut key's answer).
//
// Keys stop early where the dictionaries' phrase indexes allow (dphx.h):
// once the index shows that no headword ends with the key's slots 0 .. d
// (d >= 1), no look-up of any key beginning with them reads a slot beyond
// d (a headword comparison reads the next key word only while all earlier
// ones matched), so the walk looks the key of slots 0 .. d up at once in
// place of filling the deeper slots.  The deeper walk it spares would have
// tried just the first piece of each deeper slot (every answer reaches d +
// 1 words or fewer) and looked up keys that answer exactly as this one,
// with no cut key: the same hits, reaches, memo entries and order.  When no
// headword at all ends with slot 0's word, every dictionary's look-up stops
// at its first comparison with no record and no word matched (reach 1), so
// that answer is taken without asking; and when slots 0 and 1 end no
// headword but every dictionary that has slot 0's word as a last word has
// a longer headword ending with it that sorts after the key (dphx_stop1),
// each look-up stops there with no record and one word matched (reach 2).
// When instead every such dictionary's longer headwords ending with slot
// 0's word have second words sorting below slot 1's (DPHX_PAIR_PAST1),
// every look-up passes them all and answers alike for every such slot 1:
// the key is looked up with DPHX_PAST in slot 1 and nothing after it, so
// that one memo entry answers them all.
// The look-ups spared leave nothing behind but cache entries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dic/dicfile_layout.h"
#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "dic/dphx.h"
#include "env/dsw.h"
#include "env/memocheck.h"
#include "env/wcmatch.h"
#include "mcon/sntw.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/mstage.h"
#include "morph/mword.h"

int mretry_sw = 1;
int mkeytbl_sw = 0;
uint64_t mlookup_calls = 0;
drec mdic_recs[DREC_MAX];
char mreg_star = 0;  // the first matched entry's star byte, for registration


namespace {

bool isup(char c) { return c >= 'A' && c <= 'Z'; }
bool islow(char c) { return c >= 'a' && c <= 'z'; }

void copyn(char *dst, const char *src, size_t n)
{
    if (n == 0)
        return;
    size_t len = strnlen(src, n - 1);
    std::memmove(dst, src, len);
    dst[len] = '\0';
}

mlookup_t mlookup = dlookup_all;

int lookup(const dwords *key, drec *recs, uint8_t *matched, int min)
{
    ++mlookup_calls;
    return mlookup(key, recs, matched, min);
}

// The resolved texts of a record's bytes 12-17 and matching bytes 4-8.
void rec_texts(const uint8_t *r, const char *(*txt)(uint32_t), uint32_t base, mrule6 *rule,
               mmatch6 *m)
{
    m->head = txt(base + r[MR_HEAD]);
    m->pos = txt(base + r[MR_HPOS]);
    m->flags = txt(base + r[MR_FLAGS]);
    m->l1 = static_cast<char>(r[MR_L1]);
    m->l2 = static_cast<char>(r[MR_L2]);
    rule->word = txt(base + r[MR_WORD]);
    rule->pos = txt(base + r[MR_POS]);
    rule->second = txt(base + r[MR_SECOND]);
    rule->prop = txt(base + r[MR_PROP]);
    rule->number = static_cast<char>(r[MR_NUMBER]);
    rule->gender = static_cast<char>(r[MR_GENDER]);
}

const char *ruletxt(uint32_t off) { return mtxt(MS_RULETXT, off); }

} // namespace

void mset_lookup(mlookup_t fn) { mlookup = fn ? fn : dlookup_all; }

// ---- rule tree --------------------------------------------------------------

namespace {

// The conditions of the loaded tree, compiled once per load of morph.dic:
// every test's field, negation and prepared pattern (wcprep); every chain
// of ANDs (or of ORs) flattened into one list of operands in the order the
// stored pairs evaluate them; and ORs of one-byte prefix tests on one field
// ("head=A*|head=B*|...") folded into a set of first bytes.  Tests have no
// side effects, so the compiled form answers exactly what the stored
// conditions answer.
enum : uint8_t { RC_FALSE, RC_OR, RC_AND, RC_TEST, RC_SET };

struct rcond {
    uint8_t op;
    uint8_t field;   // tests and sets: 0 piece code, 1 POS, 2 headword
    bool neg;        // tests
    int32_t first;   // OR, AND: operands rlist[first .. first + count); sets: rsets[first]
    int32_t count;
    wcprep pat;      // tests
};
struct rset {
    uint64_t bits[4];
};

std::vector<rcond> rconds;
std::vector<int32_t> rlist;
std::vector<rset> rsets;

void rc_compile_test(rcond &rc, const char *t)
{
    auto sel = static_cast<uint8_t>(t[0]);
    if (!sel || (sel & 0x0F) > 2)
        return;  // RC_FALSE
    rc.op = RC_TEST;
    rc.field = sel & 0x0F;
    rc.neg = (sel & 0xF0) == MC_NOT;
    wcprep_init(&rc.pat, t + 1);
}

// The field of a condition that stands for a set of first bytes (a
// one-byte prefix test, never negated, or a set), else -1.
int rc_setfield(const rcond &rc)
{
    if (rc.op == RC_SET)
        return rc.field;
    if (rc.op == RC_TEST && !rc.neg && rc.pat.kind == WCP_PREFIX && rc.pat.len == 1)
        return rc.field;
    return -1;
}
void rc_setbits(const rcond &rc, rset &s)
{
    if (rc.op == RC_SET) {
        for (int i = 0; i < 4; ++i)
            s.bits[i] |= rsets[static_cast<size_t>(rc.first)].bits[i];
    } else {
        auto b = static_cast<uint8_t>(rc.pat.pat[0]);
        s.bits[b >> 6] |= uint64_t{1} << (b & 63);
    }
}

// Appends operand x of an op node to rlist: its own operands when it is
// a node of the same op, else itself.
void rc_operand(uint8_t op, int x)
{
    const rcond &o = rconds[static_cast<size_t>(x)];
    if (o.op != op) {
        rlist.push_back(x);
        return;
    }
    for (int32_t k = 0; k < o.count; ++k)
        rlist.push_back(rlist[static_cast<size_t>(o.first + k)]);
}

void rc_compile()
{
    rconds.assign(static_cast<size_t>(mdic.condcnt), rcond{});
    rlist.clear();
    rsets.clear();
    // Operands lie above their condition (the loader checked it), so one
    // pass from the top sees every operand compiled before its user.  A
    // list is at most MF_NESTMAX + 1 long, as deep chains are refused.
    for (int i = mdic.condcnt - 1; i >= 0; --i) {
        rcond &rc = rconds[static_cast<size_t>(i)];
        auto v = rd_le16(mdic.sec[MS_COND] + 2 * i);
        int c = v & MC_LOW;
        switch (v & MC_TYPE) {
        case MC_OR:
        case MC_AND: {
            if (c <= i || c + 1 >= mdic.condcnt)
                break;  // RC_FALSE (the loader refuses such a file)
            uint8_t op = (v & MC_TYPE) == MC_OR ? RC_OR : RC_AND;
            auto first = static_cast<int32_t>(rlist.size());
            rc_operand(op, c);
            rc_operand(op, c + 1);
            rc.op = op;
            rc.first = first;
            rc.count = static_cast<int32_t>(rlist.size()) - first;
            if (op != RC_OR)
                break;
            int f = rc_setfield(rconds[static_cast<size_t>(rlist[static_cast<size_t>(first)])]);
            for (int32_t k = 1; k < rc.count && f >= 0; ++k)
                if (rc_setfield(rconds[static_cast<size_t>(rlist[static_cast<size_t>(first + k)])]) != f)
                    f = -1;
            if (f < 0)
                break;
            rset s{};
            for (int32_t k = 0; k < rc.count; ++k)
                rc_setbits(rconds[static_cast<size_t>(rlist[static_cast<size_t>(first + k)])], s);
            rlist.resize(static_cast<size_t>(first));
            rc.op = RC_SET;
            rc.field = static_cast<uint8_t>(f);
            rc.first = static_cast<int32_t>(rsets.size());
            rc.count = 0;
            rsets.push_back(s);
            break;
        }
        case 0:
            rc_compile_test(rc, mtxt(MS_CONDTXT, static_cast<uint32_t>(c)));
            break;
        default:
            break;
        }
    }
}

inline bool rc_inset(const rset &s, const char *text)
{
    auto b = static_cast<uint8_t>(text[0]);
    return b && (s.bits[b >> 6] >> (b & 63) & 1);
}

inline bool rc_match(const rcond &rc, const char *text) { return wcprep_match(&rc.pat, text) == 0; }

// The fields the tests and sets evaluated since it was cleared read (bit
// 1 << field), so that the rule memo knows whether a walk read the
// headword.
unsigned rc_reads = 0;

// A test or a set: 1 or 0; any other condition: -1.
inline int rc_leaf(const rcond &rc, const char *word, const char *lower, const drec *rec)
{
    if (rc.op == RC_TEST || rc.op == RC_SET)
        rc_reads |= 1u << rc.field;
    if (rc.op == RC_TEST) {
        const char *t = rc.field == 0 ? word : rc.field == 1 ? rec->pos : rec->head;
        bool hit = rc_match(rc, t) || (rc.field == 0 && lower && rc_match(rc, lower));
        return hit != rc.neg;
    }
    if (rc.op == RC_SET) {
        const rset &s = rsets[static_cast<size_t>(rc.first)];
        const char *t = rc.field == 0 ? word : rc.field == 1 ? rec->pos : rec->head;
        return rc_inset(s, t) || (rc.field == 0 && lower && rc_inset(s, lower));
    }
    return rc.op == RC_FALSE ? 0 : -1;
}

bool rc_eval(const rcond &rc, const char *word, const char *lower, const drec *rec, int depth)
{
    int r = rc_leaf(rc, word, lower, rec);
    if (r >= 0)
        return r;
    if (depth > MF_NESTMAX)
        return false;
    bool want = rc.op == RC_OR;
    const int32_t *x = rlist.data() + rc.first;
    for (int32_t k = 0; k < rc.count; ++k) {
        const rcond &o = rconds[static_cast<size_t>(x[k])];
        int v = rc_leaf(o, word, lower, rec);
        if ((v < 0 ? rc_eval(o, word, lower, rec, depth + 1) : v != 0) == want)
            return want;
    }
    return !want;
}

// Compiles the conditions when morph.dic changed since the last time.
inline void rc_ready()
{
    static ep_memo memo{"compiled conditions", ep_bit(EP_MORPHTBL)};
    if (ep_memo_use(memo) != EP_USE || rconds.size() != static_cast<size_t>(mdic.condcnt))
        rc_compile();
}

} // namespace

int mrule_test(int cond, const char *word, const char *lower, const drec *rec, int depth)
{
    rc_ready();
    if (cond < 0 || cond >= mdic.condcnt || depth > MF_NESTMAX)
        return 0;
    return rc_eval(rconds[static_cast<size_t>(cond)], word, lower, rec, depth);
}

namespace {

// One rule of a leaf the walk reached: 0 go on, 1 a stop rule ends the
// walk, -1 lattice full.
// The resolved texts of every rule, found once per load of morph.dic (the
// rule rows and their pool do not change while it is loaded).
struct rtexts {
    mrule6 rule;
    mmatch6 m;
    const char *pat;
};
std::vector<rtexts> rtxt;
ep_memo rtxt_memo{"rule texts", ep_bit(EP_MORPHTBL)};

const rtexts &rule_texts(int k)
{
    if (ep_memo_use(rtxt_memo) != EP_USE || rtxt.size() != static_cast<size_t>(mdic.rulecnt)) {
        rtxt.assign(static_cast<size_t>(mdic.rulecnt), rtexts{});
        for (int i = 0; i < mdic.rulecnt; ++i) {
            const uint8_t *rr = mrow(MS_RULE, i, MF_RECSIZE);
            auto base = static_cast<uint32_t>(rd_les16(rr + MR_TEXTS));
            rtexts &t = rtxt[static_cast<size_t>(i)];
            rec_texts(rr, ruletxt, base, &t.rule, &t.m);
            t.pat = ruletxt(base);
        }
    }
    return rtxt[static_cast<size_t>(k)];
}

int rule_apply(int k, const char *word, const drec *rec, const mcand *cand, int *added, int reg,
               const char *source)
{
    const uint8_t *rr = mrow(MS_RULE, k, MF_RECSIZE);
    const rtexts &t = rule_texts(k);
    const mrule6 &rule = t.rule;
    const mmatch6 &m = t.m;
    mcapt cap;
    if (!mcand_match(word, rec, t.pat, &m, -1, &cap, rec->head))
        return 0;
    if (!mreg_star)
        mreg_star = static_cast<char>(rec->star ? rec->star : ' ');
    if (rr[MR_KIND] == MR_STOP)
        return 1;
    int a = mswadd_cand(cand, &rule, &cap, rec, rec->digit, rec->level, reg, source);
    if (a < 0)
        return -1;
    if (a == 0) {
        swside_t &s = swside[swnum - 1];
        s.irg = -1;
        copyn(s.text, word, sizeof s.text);
        ++*added;
    }
    return rr[MR_KIND] == MR_ADDSTOP ? 1 : 0;
}

// One node of the rule tree, read, with whether its condition passes for
// the piece: child is the first child node's index, or -1 when the node is
// a leaf holding the rules first..last.
struct tnode {
    bool pass;
    int child;
    int16_t first, last, sib;
};

tnode tree_node(int i, const char *word, const char *lower, const drec *rec)
{
    const uint8_t *nd = mrow(MS_TREE, i, MF_TREENODE);
    int16_t cond = rd_les16(nd);
    auto child = rd_le16(nd + 2);
    tnode t;
    t.first = rd_les16(nd + 2);
    t.last = rd_les16(nd + 4);
    t.sib = rd_les16(nd + 6);
    t.child = (child & MT_CHILD) ? child & 0x7FFF : -1;
    t.pass = cond == -1 || (cond >= 0 && cond < mdic.condcnt &&
                            rc_eval(rconds[static_cast<size_t>(cond)], word, lower, rec, 0));
    return t;
}

// The rules of the leaves a walk of the tree reaches, in the order it
// meets them: the first RW_RULES in `small`, all of them in `more` once
// there are more.
constexpr int RW_RULES = 30;
struct rulelist {
    int n = 0;
    int16_t small[RW_RULES];
    std::vector<int16_t> more;
    void add(int k)
    {
        if (n == RW_RULES)
            more.assign(small, small + RW_RULES);
        if (n < RW_RULES)
            small[n] = static_cast<int16_t>(k);
        else
            more.push_back(static_cast<int16_t>(k));
        ++n;
    }
    const int16_t *rules() const { return n <= RW_RULES ? small : more.data(); }
};

// The walk of the tree's conditions from node: the rules of every leaf
// whose conditions (and its ancestors') pass, into out.  The conditions
// read only the piece and the record, never what applying a rule adds, so
// applying the list in order afterwards is the walk that applies each
// rule as it meets it, stopping at the first that ends the walk.
void rule_collect(int node, const char *word, const char *lower, const drec *rec, rulelist *out,
                  int depth)
{
    if (depth > MF_NESTMAX)
        return;
    for (int nd_i = node; nd_i >= 0 && nd_i < mdic.treecnt;) {
        tnode t = tree_node(nd_i, word, lower, rec);
        if (t.pass) {
            if (t.child >= 0)
                rule_collect(t.child, word, lower, rec, out, depth + 1);
            else
                for (int k = t.first; k <= t.last && k < mdic.rulecnt; ++k)
                    out->add(k);
        }
        if (t.sib < 0)
            break;
        nd_i = t.sib;
    }
}

// The rule memo: the rules the tree reaches from its root for a piece code,
// its lowered form, a part of speech and a headword: the conditions read
// nothing else, so the list found once holds until morph.dic is loaded
// again.  A direct-mapped table; keys or lists too long for an entry are
// collected each time, and so is every key while the memo is off
// (mrule_memo).  A walk that evaluated no test of the
// headword is kept under the key without it (first byte | 2): the walk of
// any other headword evaluates the same tests in the same order, with the
// same answers, and reaches the same rules.
constexpr int RW_SLOTS = 4096;
constexpr int RW_KEY = 160;
struct rwent {
    bool used;
    uint16_t klen;
    int16_t n;
    int16_t rules[RW_RULES];
    char key[RW_KEY];  // lowered or not (| 2 headword left out), code, NUL, lowered code, NUL,
                       // part of speech, NUL, headword
};
std::vector<rwent> rwtab;
// Its declaration: cleared when morph.dic's tables move; off with
// EMORPH_MEMO=N.
ep_memo rule_memo{"rule memo", ep_bit(EP_MORPHTBL)};

// Key bytes of (code, lowered code, pos, head) into key; 0 when they do
// not fit.
size_t rw_key(const char *code, const char *lower, const drec *rec, char *key)
{
    size_t c = strnlen(code, RW_KEY), l = lower ? strnlen(lower, RW_KEY) : 0,
           p = strnlen(rec->pos, sizeof rec->pos), h = strnlen(rec->head, sizeof rec->head);
    if (p == sizeof rec->pos || h == sizeof rec->head || c + l + p + h + 4 > RW_KEY)
        return 0;
    size_t at = 0;
    key[at++] = lower ? 1 : 0;
    std::memcpy(key + at, code, c);
    at += c;
    key[at++] = 0;
    std::memcpy(key + at, lower ? lower : "", l);
    at += l;
    key[at++] = 0;
    std::memcpy(key + at, rec->pos, p);
    at += p;
    key[at++] = 0;
    std::memcpy(key + at, rec->head, h);
    return at + h;
}

// The hash of a key whose first byte is first and whose other bytes are
// k[1 .. n).
uint32_t rw_hash(char first, const char *k, size_t n)
{
    return ep_hash_end(ep_hash_add(ep_hash_num(EP_HASH_SEED, static_cast<unsigned char>(first)), k + 1, n - 1));
}

} // namespace

namespace {

// A rule list as text, for the check build's report.
[[maybe_unused]] std::string rule_names(const int16_t *rules, int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + std::to_string(rules[i]);
    return s + "]";
}

} // namespace

void mrule_memo(int on) { ep_memo_switch(rule_memo, on != 0); }

int mrule_walk(const char *word, const char *lower, const drec *rec, const mcand *cand, int *added,
               int reg, const char *source)
{
    rc_ready();
    char key[RW_KEY];
    ep_use use = ep_memo_use(rule_memo);
    if (use == EP_CLEAR) {
        rwtab.assign(RW_SLOTS, rwent{});
        use = EP_USE;
    }
    size_t kl = use == EP_USE ? rw_key(word, lower, rec, key) : 0;
    rwent *e = nullptr;
    if (kl) {
        // Key bytes key[1 .. n) under the first byte `first`.
        auto hit = [&](const rwent &x, char first, size_t n) {
            return x.used && x.klen == n && x.key[0] == first &&
                   std::memcmp(x.key + 1, key + 1, n - 1) == 0;
        };
        size_t hl = kl - strnlen(rec->head, sizeof rec->head);
        auto hfirst = static_cast<char>(key[0] | 2);
        e = &rwtab[rw_hash(hfirst, key, hl) % RW_SLOTS];
        if (!hit(*e, hfirst, hl)) {
            e = &rwtab[rw_hash(key[0], key, kl) % RW_SLOTS];
            if (!hit(*e, key[0], kl))
                e = nullptr;
        }
    }
    rulelist found;
    const int16_t *rules;
    int n;
    if (e) {
        rules = e->rules;
        n = e->n;
        if constexpr (memo_check) {
            rule_collect(0, word, lower, rec, &found, 0);
            if (found.n != n || std::memcmp(found.rules(), rules, sizeof rules[0] * static_cast<size_t>(n)))
                memocheck_fail(rule_memo.name, rule_names(rules, n), rule_names(found.rules(), found.n));
        }
    } else {
        rc_reads = 0;
        rule_collect(0, word, lower, rec, &found, 0);
        rules = found.rules();
        n = found.n;
        if (kl && n <= RW_RULES) {
            char first = key[0];
            if (!(rc_reads & 4)) {
                kl -= strnlen(rec->head, sizeof rec->head);
                first = static_cast<char>(key[0] | 2);
            }
            rwent &w = rwtab[rw_hash(first, key, kl) % RW_SLOTS];
            w.used = true;
            w.klen = static_cast<uint16_t>(kl);
            w.n = static_cast<int16_t>(n);
            std::memcpy(w.rules, rules, sizeof rules[0] * static_cast<size_t>(n));
            std::memcpy(w.key, key, kl);
            w.key[0] = first;
        }
    }
    for (int i = 0; i < n; ++i) {
        int r = rule_apply(rules[i], word, rec, cand, added, reg, source);
        if (r)
            return r;
    }
    return 0;
}

// ---- readings of one entry --------------------------------------------------

int mswadd_word(const drec *rec, int32_t entry, const char *code, int w, int reg,
                const char *source)
{
    static mcand cand;
    cand.dref = rec->ref;
    cand.flags = static_cast<uint16_t>(sntwtbl[w].flags & SW_FLAGMASK);
    copyn(cand.word, rec->head, sizeof cand.word);
    copyn(cand.pos, rec->pos, sizeof cand.pos);
    copyn(cand.second, rec->second, sizeof cand.second);
    copyn(cand.target, rec->target, sizeof cand.target);
    cand.number = rec->numl;
    cand.gender = rec->genl;
    cand.pc = PC_EMPTY;
    if (rec->prop[0]) {
        int r = pcparse_shared(&cand.pc, rec->prop);
        if (r)
            dtrace("*** property update error %d [%s]\n", r, rec->prop);
    }
    int first = swnum, added = 0, rc = 0;
    if (entry >= 0 && static_cast<uint32_t>(entry) < mirg_num) {
        const uint8_t *r = mirg_rec + entry * MF_RECSIZE;
        uint32_t base = rd_le32(r);
        mrule6 rule;
        mmatch6 m;
        rec_texts(r, mirg_text, base, &rule, &m);
        mcapt cap;
        if (mcand_match(code, rec, nullptr, &m, entry, &cap, rec->head)) {
            int a = mswadd_cand(&cand, &rule, &cap, rec, rec->digit, rec->level, reg, source);
            if (a < 0) {
                rc = -1;
            } else if (a == 0) {
                swside[swnum - 1].irg = entry;
                copyn(swside[swnum - 1].text, mirg_text(base), sizeof swside[0].text);
                if (mkeytbl_sw && msrch_keytbl(mirg_text(base), swlist[swnum - 1].target,
                                               sizeof swlist[0].target) >= 0)
                    swside[swnum - 1].flags |= 0x100;
                added = 1;
            }
        }
    } else if (entry < 0) {
        char low[8];
        bool cap = false;
        size_t i = 0;
        for (; i < sizeof low - 1 && code[i]; ++i) {
            cap = cap || isup(code[i]);
            low[i] = isup(code[i]) ? static_cast<char>(code[i] - 'A' + 'a') : code[i];
        }
        low[i] = '\0';
        if (mrule_walk(code, cap ? low : nullptr, rec, &cand, &added, reg, source) < 0)
            rc = -1;
    }
    int r = pcclear(&cand.pc);
    if (r && r != 1)
        dtrace("*** property remove error %d\n", r);
    if (source && std::strlen(source) >= 40 && added) {
        int off = morgsw_add(source);
        if (off > 0)
            for (int k = first; k < swnum; ++k)
                swlist[k].longoff = static_cast<int16_t>(off);
    }
    return rc < 0 ? -1 : added;
}

// ---- the combination walk ---------------------------------------------------

namespace {

constexpr int MKEY_MAX = DWORDS_MAX;  // slots a key can hold before its end slot
constexpr int INFTABLEMAX = 67;

struct walkstate {
    int w;           // sentence word
    int p;           // position
    int mode;
    int min;         // minimum match handed to the look-up
    int maxd;        // slots of a complete key (positions p .. 1, at most MKEY_MAX)
    int alt[MKEY_MAX];
    int piece[MKEY_MAX];
    int multi[MKEY_MAX];     // the depths with two alternatives or more, ascending
    int nmulti;
    bool fixfull;            // every depth of one alternative has a piece
    dwords key[MKEY_MAX + 1];
    size_t keylen[MKEY_MAX]; // the bytes of key[d].word
    int fail;
    bool phx;                // keys stop where the phrase indexes allow
    bool full;               // every slot's alternative has a piece
    bool none;               // no headword ends with slot 0's word (while phx)
    bool stop1;              // a key of slots 0, 1 and more stops after one word (while phx)
    bool past1;              // such a key answers as slot 0 with DPHX_PAST (while phx)
    bool pairw_set;          // pairw holds the dictionaries' answer for slot 0's word
    dphx_pairw pairw;
    uint32_t ph[MKEY_MAX];   // the index value of slots 0 .. d (while phx)
};

drec wrecs[DREC_MAX];

// Value of a parenthesised property item "(name value)" of a text: the
// first "(" followed by the name and a blank (name: a short literal).
bool prop_item(const char *prop, const char *name, char *out, size_t n)
{
    char pat[24];
    size_t nl = strnlen(name, sizeof pat - 3);
    pat[0] = '(';
    std::memcpy(pat + 1, name, nl);
    pat[1 + nl] = ' ';
    pat[2 + nl] = '\0';
    const char *s = std::strstr(prop, pat);
    if (!s)
        return false;
    const char *v = s + 2 + nl;
    size_t k = 0;
    while (v[k] && v[k] != ')' && k + 1 < n) {
        out[k] = v[k];
        ++k;
    }
    out[k] = '\0';
    return true;
}

// True when a phrase key of m + 1 words matched a word only by lowering
// its capital inside a sentence ("the Public Domain" is no "public
// domain"): a phrase matches in its own case, except the sentence's first
// word, words of a title line and words written in capitals.
bool phrase_case_off(const walkstate &st, int m)
{
    if (m < 1)
        return false;
    for (int s = 0; s <= m; ++s) {
        const mpiece &pc = pwl[st.piece[s]];
        if ((pc.flags & 3) != 1)
            continue;
        int wi = mpwl_pos(st.p - s, st.w);
        if (wi > 0 && !(sntwtbl[wi].flags & SNTW_TITLE))
            return true;
    }
    return false;
}

// Adds the readings of the hits of one key; m = words matched - 1.
int add_hits(walkstate &st, int nrec, int m)
{
    if (phrase_case_off(st, m))
        return 0;
    for (int e = 0; e < nrec; ++e) {
        drec &rec = wrecs[e];
        char v[64];
        bool infl[INFTABLEMAX + 2] = {};
        // Both items begin "(inf": a text without it has neither.
        bool inf = std::strstr(rec.prop, "(inf") != nullptr;
        bool hasinfwd = inf && prop_item(rec.prop, "infwd", v, sizeof v);
        if (hasinfwd) {
            if (std::strchr(v, 'x')) {
                for (bool &b : infl)
                    b = true;
            } else {
                for (const char *s = v; *s;) {
                    if (*s == ' ') {
                        ++s;
                    } else if (*s == 'e') {
                        if (m + 1 <= INFTABLEMAX)
                            infl[m + 1] = true;
                        ++s;
                    } else if (*s >= '0' && *s <= '9') {
                        int k = 0;
                        while (*s >= '0' && *s <= '9' && k < 10000)
                            k = k * 10 + (*s++ - '0');
                        if (k > INFTABLEMAX)
                            dtrace("**** ERROR: infwd no. is larger than INFTABLEMAX !!\n");
                        else
                            infl[k] = true;
                    } else {
                        break;
                    }
                }
            }
        }
        int slot = 0;
        if (inf && prop_item(rec.prop, "infhd", v, sizeof v)) {
            int k = v[0] == 'e' ? m + 1 : std::atoi(v);
            if (k < 1 || k > m + 1) {
                dtrace("*** morph.c: infhd が正しくない (sw=%s,infhd=%d)!!\n", sntwtbl[st.w].text, k);
                k = m + 1;
            }
            slot = m + 1 - k;
        } else if (((rec.ref >> DREF_KINDSHIFT) & 3) == 3) {
            for (int s = 0; s <= m; ++s)
                if (std::strcmp(pwl[st.piece[s]].code, "UPC")) {
                    slot = s;
                    break;
                }
        } else {
            bool ok = true;
            for (int s = 1; s <= m && ok; ++s) {
                const char *c = pwl[st.piece[s]].code;
                if (*c && std::strcmp(c, "UPC") && !infl[m + 1 - s])
                    ok = false;
            }
            if (!ok)
                continue;
            if (!std::strcmp(pwl[st.piece[0]].code, "gen")) {
                if (rec.pos[0] != 'n')
                    continue;
                if (std::strlen(rec.prop) + 9 < sizeof rec.prop - 1 && std::strlen(rec.prop) + 9 < 200)
                    std::strcat(rec.prop, "(frm pos)");
            }
        }
        const mpiece &pc = pwl[st.piece[slot]];
        int first = swnum;
        int a = mswadd_word(&rec, pc.entry, pc.code, st.w, 1, sntwtbl[st.w].text);
        if (a < 0)
            return -1;
        for (int k = first; k < swnum; ++k) {
            swside[k].count = static_cast<uint16_t>(m + 1);
            swlist[k].position = static_cast<uint8_t>(st.p - m);
            swlist[k].span = static_cast<uint8_t>(m + 1);
            if (pc.flags & 1)
                swlist[k].flags |= SNTW_LOWFIRST;
            if (pc.flags & 2)
                swlist[k].flags |= SNTW_CAPFOLD;
        }
        if (m > 0 && swnum > first) {
            int sw = mpwl_pos(st.p - m, st.w);
            mwflag[sw] |= 1;
        }
    }
    return 0;
}

// The check build's text of a look-up answer: its result, words matched
// and records.
std::string look_text(int r, int matched, const drec *recs)
{
    std::string s = std::to_string(r) + " matched " + std::to_string(matched);
    auto field = [](const char *f, size_t n) { return std::string(f, strnlen(f, n)); };
    for (int e = 0; e < r && e < DREC_MAX; ++e) {
        const drec &d = recs[e];
        s += " {" + std::to_string(d.ref) + " " + field(d.head, sizeof d.head) + " " + field(d.pos, sizeof d.pos) +
             " " + field(d.second, sizeof d.second) + " " + field(d.prop, sizeof d.prop) + " " +
             field(d.target, sizeof d.target) + "}";
    }
    return s;
}

// The answer of the last key_look, before its hits were added (check
// build only).
std::string phx_kept;

// The check build's twin of a key answered with the phrase indexes' help:
// the look-up of key past the memo (ended by an empty word), which must
// give the answer text fast.  The look-up's side outputs are put back.
void phx_check(const char *what, const dwords *key, int min, const std::string &fast)
{
    static drec slow[DREC_MAX];
    int kr = mgkr_enable;
    uint8_t sm = 0;
    int sr = dlookup_all_slow(key, slow, &sm, min);
    mgkr_enable = kr;
    std::string b = look_text(sr, sm, slow);
    if (fast != b)
        memocheck_fail(what, fast, b);
}

// Looks the key of slots 0 .. n-1 up and adds its hits: the words the key
// reached (>= 1), *hit the words of a phrase found (0 none), or -1.
int key_look(walkstate &st, int n, int *hit)
{
    st.key[n].word[0] = '\0';
    st.key[n].src = 0;
    *hit = 0;
    if (st.phx && st.none) {
        if constexpr (memo_check) {
            phx_kept = look_text(0, 0, wrecs);
            phx_check("phrase index (no headword ends with the first word)", st.key, st.min, phx_kept);
        }
        return 1;
    }
    if (st.phx && n >= 2 && st.stop1) {
        if constexpr (memo_check) {
            phx_kept = look_text(0, 1, wrecs);
            phx_check("phrase index (the key stops after its first word)", st.key, st.min, phx_kept);
        }
        return 2;
    }
    uint8_t matched = 0;
    int r;
    if (st.phx && n >= 2 && st.past1) {
        // The key's second word stands in for its class (dphx_pair), so
        // that one memo entry answers every key of it; its source word,
        // which the placeholders read, stays.
        dwords &k1 = st.key[1];
        char w1[sizeof k1.word];
        std::memcpy(w1, k1.word, sizeof w1);
        char c2 = st.key[2].word[0];
        std::memcpy(k1.word, DPHX_PAST.data(), DPHX_PAST.size());
        k1.word[DPHX_PAST.size()] = '\0';
        st.key[2].word[0] = '\0';
        r = lookup(st.key, wrecs, &matched, st.min);
        std::memcpy(k1.word, w1, sizeof w1);
        st.key[2].word[0] = c2;
        if constexpr (memo_check) {
            phx_kept = look_text(r, matched, wrecs);
            phx_check("phrase index (the second word stands for its class)", st.key, st.min, phx_kept);
        }
    } else {
        r = lookup(st.key, wrecs, &matched, st.min);
        if constexpr (memo_check)
            phx_kept = look_text(r, matched, wrecs);
    }
    if (r > 0) {
        *hit = matched + 1;
        if (add_hits(st, r, matched) < 0)
            return -1;
    }
    return matched + 1;
}

// The check build's twin of a key of n slots cut short by the phrase
// indexes (n below the complete key's slots, every slot with a piece): the
// key the deeper walk would have looked up first, its later slots the first
// piece of their alternatives, answers as the cut key did.
[[maybe_unused]] void spared_check(const walkstate &st, int n)
{
    dwords key[MKEY_MAX + 1];
    std::memcpy(key, st.key, sizeof(dwords) * static_cast<size_t>(n));
    for (int d = n; d < st.maxd; ++d) {
        const mgroup_t &g = mgroup[st.p - d];
        int i = g.bound[st.alt[d]];
        if (i >= g.bound[st.alt[d] + 1])
            return;
        size_t wl = strnlen(pwl[i].text, sizeof key[d].word - 1);
        std::memcpy(key[d].word, pwl[i].text, wl);
        key[d].word[wl] = '\0';
        key[d].src = pwl[i].tag;
    }
    key[st.maxd].word[0] = '\0';
    key[st.maxd].src = 0;
    phx_check("phrase index (a key cut where no headword ends with its words)", key, st.min, phx_kept);
}

// Pieces of slot d onwards: the deepest reach of the keys tried (or -1);
// *shortest receives the fewest words of a phrase found (0 none).
int piece_walk(walkstate &st, int d, int *shortest)
{
    int pos = st.p - d;
    const mgroup_t &g = mgroup[pos];
    int a = st.alt[d];
    int best = 0;
    *shortest = 0;
    for (int i = g.bound[a]; i < g.bound[a + 1]; ++i) {
        st.piece[d] = i;
        size_t wl = strnlen(pwl[i].text, sizeof st.key[d].word - 1);
        std::memcpy(st.key[d].word, pwl[i].text, wl);
        st.key[d].word[wl] = '\0';
        st.keylen[d] = wl;
        st.key[d].src = pwl[i].tag;
        bool last = d + 1 >= st.maxd;
        if (st.phx && (d <= 1 || (!last && st.full))) {
            std::string_view w(st.key[d].word, wl);
            st.ph[d] = dic_phx_step(d ? st.ph[d - 1] : DPHX_SEED, w);
            if (d == 0) {
                st.none = !dphx_may(st.ph[0]);
                st.pairw_set = false;
                last = last || (st.none && st.full);
            } else {
                bool absent = !dphx_may(st.ph[d]);
                if (d == 1) {
                    int a = DPHX_PAIR_UNSURE;
                    if (absent && !st.none) {
                        if (!st.pairw_set)
                            dphx_pair_prep(st.ph[0], std::string_view(st.key[0].word, st.keylen[0]),
                                           &st.pairw);
                        st.pairw_set = true;
                        a = dphx_pair_of(st.pairw, w);
                    }
                    st.stop1 = a == DPHX_PAIR_STOP1;
                    st.past1 = a == DPHX_PAIR_PAST1;
                }
                if (!last && st.full)
                    last = absent;
            }
        }
        int r, sh;
        if (last) {
            r = key_look(st, d + 1, &sh);
            if constexpr (memo_check) {
                if (r >= 0 && d + 1 < st.maxd)
                    spared_check(st, d + 1);
            }
        } else {
            r = piece_walk(st, d + 1, &sh);
        }
        if (r < 0)
            return -1;
        if (sh && (!*shortest || sh < *shortest))
            *shortest = sh;
        if (r > best)
            best = r;
        if (r < d + 1)
            break;
    }
    if (d > 0 && st.min != 0 && st.min <= d && best > d && (!*shortest || *shortest > d)) {
        int sh;
        int r = key_look(st, d, &sh);
        if (r < 0)
            return -1;
        if (sh && (!*shortest || sh < *shortest))
            *shortest = sh;
    }
    return best;
}

// Alternatives of the depths multi[i] onwards (depth k: position p-k).
// Only depths with two alternatives or more are walked: at a depth of one
// alternative the loop would run once and hand the deeper answer up, and
// the minimum it sets is set again by a shallower depth before the next
// key is looked up, so leaving it out changes no key, minimum or order.
int alt_walk(walkstate &st, int i)
{
    if (i >= st.nmulti) {
        // A slot without pieces ends the deeper walk with no look-up,
        // which an early key must not replace.
        st.full = st.phx && st.fixfull;
        for (int j = 0; j < st.nmulti && st.full; ++j) {
            int d = st.multi[j];
            const mgroup_t &g = mgroup[st.p - d];
            st.full = g.bound[st.alt[d]] < g.bound[st.alt[d] + 1];
        }
        int sh;
        return piece_walk(st, 0, &sh);
    }
    int k = st.multi[i];
    int n = mgroup[st.p - k].nalt;
    int best = 0;
    for (int a = 0; a < n; ++a) {
        st.alt[k] = a;
        int r = alt_walk(st, i + 1);
        if (r < 0)
            return -1;
        if (r > best)
            best = r;
        if (st.mode == 1)
            st.min = k + 1;
        if (r < k + 1)
            break;
    }
    return best;
}

int mcomb_walk(int w, int p, int mode)
{
    static walkstate st;
    st.w = w;
    st.p = p;
    st.mode = mode;
    st.min = mode == 1 ? 1 : 0;
    st.maxd = p < MKEY_MAX ? p : MKEY_MAX;
    st.nmulti = 0;
    st.fixfull = true;
    for (int k = 0; k < st.maxd; ++k) {
        const mgroup_t &g = mgroup[p - k];
        st.alt[k] = 0;
        if (!g.nalt) {
            st.maxd = k;
            break;
        }
        if (g.nalt > 1)
            st.multi[st.nmulti++] = k;
        else
            st.fixfull = st.fixfull && g.bound[0] < g.bound[1];
    }
    if (st.maxd < 1)
        return 0;
    st.phx = mlookup == dlookup_all && dphx_ready();
    return alt_walk(st, 0) < 0 ? -1 : 0;
}

bool span1_at(int from, int p, bool withref)
{
    for (int k = from; k < swnum; ++k)
        if (swlist[k].position == p && swlist[k].span == 1 && (!withref || swlist[k].dref))
            return true;
    return false;
}

} // namespace

int mnumw_chk(int first, int end, int *isone, int *found)
{
    *isone = *found = 0;
    for (int i = first; i < end; ++i)
        if (!pwl[i].code[0] && mnumw_is(pwl[i].text)) {
            *found = 1;
            *isone = !std::strcmp(pwl[i].text, "one");
            return 1;
        }
    return 0;
}

int munk_add(int first, int end, int w, int position, const char *pos)
{
    if (first >= end || pwl[first].tag)
        return 0;
    static drec rec;
    int added = 0;
    for (int i = first; i < end; ++i) {
        const mpiece &p = pwl[i];
        if (p.tag)
            continue;
        bool dup = false;
        for (int j = first; j < i && !dup; ++j)
            dup = !std::strcmp(pwl[j].text, p.text) && !std::strcmp(pwl[j].code, p.code) &&
                  pwl[j].entry == p.entry;
        if (dup)
            continue;
        rec.ref = 0;
        copyn(rec.head, p.text, sizeof rec.head);
        copyn(rec.pos, pos, sizeof rec.pos);
        rec.second[0] = rec.target[0] = rec.prop[0] = '\0';
        rec.numl = rec.genl = 0;
        rec.star = 0;
        rec.digit = 0;
        rec.level = 0;
        rec.bin[0] = 0xFF;
        int k0 = swnum;
        int a = mswadd_word(&rec, p.entry, p.code, w, 0, sntwtbl[w].text);
        if (a < 0)
            return -1;
        for (int k = k0; k < swnum; ++k) {
            swlist[k].position = static_cast<uint8_t>(position);
            swlist[k].span = 1;
            for (int32_t &s : swlist[k].sect)
                s = -1;
            swside[k].count = 1;
            swmark[k] = 0;
            swlevel[k] = swdpos[k] = 0;
            if (p.flags & 1)
                swlist[k].flags |= SNTW_LOWFIRST;
            if (p.flags & 2)
                swlist[k].flags |= SNTW_CAPFOLD;
            int val;
            if (mpropn_on() && !std::strcmp(swlist[k].pos, "nud") && isup(swlist[k].word[0]) &&
                mname_find(swlist[k].word, &val))
                std::strcpy(swlist[k].pos, "namu");
        }
        added += swnum - k0;
    }
    return added;
}

int mdic_look1(const char *word)
{
    static dwords key[2];
    copyn(key[0].word, word, sizeof key[0].word);
    key[0].src = 0;
    key[1].word[0] = '\0';
    key[1].src = 0;
    uint8_t m;
    int r = lookup(key, mdic_recs, &m, 1);
    return r > 0 ? r : 0;
}

int mdic_look2(const char *first, const char *second)
{
    static dwords key[3];
    copyn(key[0].word, second, sizeof key[0].word);
    copyn(key[1].word, first, sizeof key[1].word);
    key[0].src = key[1].src = 0;
    key[2].word[0] = '\0';
    key[2].src = 0;
    uint8_t m;
    int r = lookup(key, mdic_recs, &m, 2);
    return r > 0 ? r : 0;
}

void mkey_srch(const char *phrase, drec *recs, int nwords)
{
    static dwords key[MKEY_MAX + 1];
    char words[MKEY_MAX][40];
    int n = 0;
    for (const char *s = phrase; *s && n < MKEY_MAX;) {
        while (*s == ' ')
            ++s;
        if (!*s)
            break;
        int k = 0;
        while (*s && *s != ' ') {
            if (k < 39)
                words[n][k++] = *s;
            ++s;
        }
        words[n][k] = '\0';
        ++n;
    }
    if (nwords > 0 && nwords < n)
        n = nwords;
    for (int i = 0; i < n; ++i) {
        copyn(key[i].word, words[n - 1 - i], sizeof key[i].word);
        key[i].src = 0;
    }
    key[n].word[0] = '\0';
    key[n].src = 0;
    uint8_t m;
    lookup(key, recs, &m, -1);
}

int mspell_var(int w, int position)
{
    struct row {
        bool all;
        const char *br, *am;
    };
    static const row rows[] = {{true, "ise", "ize"}, {false, "iser", "izer"}, {false, "isation", "ization"}};
    const mgroup_t &g = mgroup[position];
    int found = 0;
    for (int i = g.bound[0]; i < g.bound[1]; ++i) {
        const mpiece p = pwl[i];
        size_t len = std::strlen(p.text);
        for (const row &r : rows) {
            bool codeok = !p.code[0] || !std::strcmp(p.code, "pl") ||
                          (r.all && (!std::strcmp(p.code, "#pte") || !std::strcmp(p.code, "prge")));
            if (!codeok)
                continue;
            const char *from = nullptr, *to = nullptr;
            size_t bl = std::strlen(r.br), al = std::strlen(r.am);
            if (len > bl && !std::strcmp(p.text + len - bl, r.br)) {
                from = r.br;
                to = r.am;
            } else if (len > al && !std::strcmp(p.text + len - al, r.am)) {
                from = r.am;
                to = r.br;
            }
            if (!from)
                continue;
            char var[64];
            std::snprintf(var, sizeof var, "%.*s%s", static_cast<int>(len - std::strlen(from)), p.text, to);
            if (std::strlen(var) > 39)
                break;
            int n = mdic_look1(var);
            for (int e = 0; e < n; ++e) {
                int k0 = swnum;
                int a = mswadd_word(&mdic_recs[e], p.entry, p.code, w, 1, sntwtbl[w].text);
                if (a < 0)
                    return found;
                for (int k = k0; k < swnum; ++k) {
                    swlist[k].position = static_cast<uint8_t>(position);
                    swlist[k].span = 1;
                    swside[k].count = 1;
                    if (p.flags & 1)
                        swlist[k].flags |= SNTW_LOWFIRST;
                    if (p.flags & 2)
                        swlist[k].flags |= SNTW_CAPFOLD;
                }
                if (swnum > k0)
                    found = 1;
            }
            break;
        }
    }
    return found;
}

int mnum_ana(int first, int end, int w, int position)
{
    const char *word = sntwtbl[w].text;
    bool skip = false;
    for (int i = first; i < end; ++i)
        if (std::strstr(pwl[i].text, "-2") && !std::strcmp(pwl[i].code, "ccar") && mis_secondnum(w))
            skip = true;
    int k0 = swnum;
    if (!skip) {
        struct saved {
            int idx;
            char text[40], code[8];
        };
        static saved sv[PWL_MAX];
        int nsv = 0;
        for (int i = first; i < end; ++i) {
            mpiece &p = pwl[i];
            if (std::strchr(p.text, '-') && !std::strcmp(p.code, "frac"))
                continue;
            char t[40];
            copyn(t, p.text, sizeof t);
            bool conv = mnumw_digits(t, p.code) == 0 || mhalf_amount(p.code, t) ||
                        mmoney_amount(w, p.code, t) || mmult_word(w, p.code, t, position);
            if (!conv)
                continue;
            saved &s = sv[nsv++];
            s.idx = i;
            copyn(s.text, p.text, sizeof s.text);
            copyn(s.code, p.code, sizeof s.code);
            copyn(p.text, t, sizeof p.text);
            if (!s.code[0] || !std::strcmp(s.code, "UPC"))
                std::strcpy(p.code, "conv");
            else
                std::snprintf(p.code, sizeof p.code, "c%.3s", s.code);
        }
        // Every piece of the alternative is offered as a number; the rule
        // tree of morph.dic decides which become readings (converted pieces
        // and digit strings) and refuses the others.  Separators without a
        // digit (a lone ":") are punctuation and are not offered.
        bool digit = nsv > 0;
        for (int i = first; i < end && !digit; ++i)
            digit = std::strpbrk(pwl[i].text, "0123456789") != nullptr;
        int r = !digit ? 0 : munk_add(first, end, w, position, "dig") < 0 ? -1 : 0;
        for (int k = 0; k < nsv; ++k) {
            copyn(pwl[sv[k].idx].text, sv[k].text, sizeof pwl[0].text);
            copyn(pwl[sv[k].idx].code, sv[k].code, sizeof pwl[0].code);
        }
        if (r < 0)
            return -1;
        if (swnum > k0)
            return 0;
    }
    int rend = mpwl_mark ? mpwl_mark : end;
    if (rend > end || rend < first)
        rend = end;
    if (!mpwl_mark && isup(word[0])) {
        int a = munk_add(first, rend, w, position, "namu");
        if (a < 0)
            return -1;
        if (a > 0)
            return 0;
    }
    if (mcon_captext == 1 && !(sntwtbl[w].flags & SNTW_TITLE)) {
        bool allcap = word[0] != '\0';
        for (const char *s = word; *s; ++s)
            allcap = allcap && isup(*s);
        if (allcap) {
            int a = munk_add(first, first + 1, w, position, "namu");
            if (a < 0)
                return -1;
            if (a > 0)
                return 0;
        }
    }
    const char *ft = pwl[first].text;
    bool ntd = ft[0] >= '0' && ft[0] <= '9';
    for (const char *s = ft; *s && ntd; ++s) {
        if (*s >= '0' && *s <= '9')
            continue;
        if (*s == '/' && s > ft && s[-1] >= '0' && s[-1] <= '9' && s[1] >= '0' && s[1] <= '9')
            continue;
        ntd = false;
    }
    if (ntd) {
        int slashes = 0;
        for (const char *s = ft; *s; ++s)
            slashes += *s == '/';
        ntd = slashes <= 2;
    }
    int a = munk_add(first, rend, w, position, ntd ? "ntd" : "nud");
    if (a < 0)
        return -1;
    if (a == 0)
        return mswadd(word, "nud", position, sntwtbl[w].flags) < 0 ? -1 : 0;
    if (a > 1) {
        const char *nw = swlist[k0].word;
        bool mixed = std::strlen(nw) >= 4 && isup(nw[0]) && islow(nw[1]);
        bool up = false, low = false;
        for (const char *s = nw + 2; *s && mixed; ++s) {
            up = up || isup(*s);
            low = low || islow(*s);
        }
        if (mixed && up && low)
            for (int k = k0; k < swnum; ++k)
                if (std::strcmp(swlist[k].pos, "nud"))
                    swlist[k].span = 0;
    } else {
        char d[132];
        if (mnumw_hyph(swlist[k0].word, d) && std::strlen(d) < 40) {
            copyn(swlist[k0].word, d, sizeof swlist[0].word);
            std::strcpy(swlist[k0].pos, "dig");
        }
    }
    return 0;
}

int mseg_ana(int w, int position, int mode)
{
    int k0 = swnum;
    if (mcomb_walk(w, position, mode) < 0)
        return -1;
    if (mode == 0)
        return 0;
    const mgroup_t &g = mgroup[position];
    if (span1_at(k0, position, false)) {
        // A number word or a digit string that a dictionary also lists
        // (WordNet has "3" and "100" as nouns) keeps its number reading.
        bool number = false;
        for (int a = 0; a < g.nalt; ++a) {
            int one, found;
            if (mnumw_chk(g.bound[a], g.bound[a + 1], &one, &found) && !one)
                number = true;
            for (int i = g.bound[a]; i < g.bound[a + 1] && !number; ++i)
                number = !pwl[i].code[0] && pwl[i].text[0] >= '0' && pwl[i].text[0] <= '9' &&
                         mis_numstr(pwl[i].text) == 0;
        }
        if (!number)
            return 0;
    }
    int found = 0;
    if (mretry_sw) {
        found = mspell_var(w, position);
        if (!found)
            for (int a = 0; a < g.nalt; ++a) {
                int r = mnum_ana(g.bound[a], g.bound[a + 1], w, position);
                mpwl_mark = 0;
                if (r < 0)
                    return -1;
            }
    }
    if (!span1_at(k0, position, true))
        mgrpflag[position] = 1;
    return 0;
}

int mword_ana(int w, int mode)
{
    if (mpwl_setup(w) < 0) {
        dtrace("***** pwl overflow\n");
        return -1;
    }
    if (mode == 2 || mode == 3)
        return 0;
    int g = mwordpos[w].first;
    mgrpflag[g] = 0;
    if (mseg_ana(w, g, mode) < 0)
        return -1;
    if (mwordpos[w].npos == 2) {
        mgrpflag[g + 1] = 0;
        if (mseg_ana(w, g + 1, mode) < 0)
            return -1;
    }
    return 0;
}
