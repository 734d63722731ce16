// The ordering pass (ICHIJI): runs the common rules, each node's lexical
// rule and the final rules over the lattice and so sets the priority
// codes of its links before the path search.
//
// A rule is a small program (ichie_layout.h) evaluated from one node:
// searches walk a frontier of paths through the lattice level by level,
// tests look at the nodes the paths hold, actions change the priorities of
// the links the paths take (or of links into a named node) and features
// of nodes.
//
// Frontier.  The current generation holds up to 64 paths; every path
// holds nodes at consecutive levels, the same window lo..hi for all of
// them (they are extended together), and `rec`, the level the last
// successful search reached.  A search at a level outside the window
// extends every path by one node at a time: forward one new path per
// following node of its last node, backward one per preceding node of its
// first node.  Control nodes save the frontier on a fixed stack and put it
// back as the rule language says:
//
//     if A B [C]   save; A; B if A held, else restore and C; restore
//     and A B      A; B if A held             (no restore)
//     or A B       save; A; if A failed restore and B
//     both A B     A; B                       (3 and 4 end at once)
//
// Limits: a program runs at most 20,000 nodes and nests 64 deep per node
// it is applied to (more: rule error 4); the save stack holds 32 copies
// (more: result 3).
#include "morph/ichiod.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "env/custom.h"
#include "env/memocheck.h"
#include "env/dsw.h"
#include "env/epoch.h"
#include "env/trbuf.h"
#include "morph/ichie_layout.h"
#include "morph/ichiod_int.h"
#include "morph/ordrule.h"
#include "prop/pclist.h"

// The ordering pass's invariant: what it keeps is a function of what it
// was keyed by.  A search or action reading kept beyond the pass depends on
// the rule file's program area alone (its place and size, and the rule
// files' epoch: kept_check drops them all when one moves); the per-pass
// search slots are emptied when a pass begins; a node test's answer is
// kept by part-of-speech number only when the test read nothing but the
// part of speech (ich_nt_run), and a node's number is dropped when an
// action changes its field (posgen counts those drops).  The check build
// holds every kept reading and answer to a fresh one; EMORPH_MEMO=N keeps
// no node-test answer.
ichstate ich;

namespace {

constexpr int ICH_SAVES = 32;
constexpr int ICH_EVALMAX = 20000;
constexpr int ICH_DEPTHMAX = 64;

ichgen gens[2];
ichgen savestack[ICH_SAVES];
int nsaved;
int evals;
uint8_t chkseen[(ICH_PROGMAX + 7) / 8 + 1];   // nodes already checked

const uint8_t *prog;    // the program being run
uint32_t progsz;

bool valid_node(int n) { return n >= 0 && n < swnum; }
bool is_end(int n) { return n != 0 && swlist[n].word[0] == 0; }

int nlinks(int n)
{
    int k = 0;
    while (k < SWLINKS - 1 && swlist[n].next[k] != SWEND)
        ++k;
    return k;
}

ichgen *other_gen() { return ich.gen == &gens[0] ? &gens[1] : &gens[0]; }

// Copies the first n bytes of a path's node or link array into another
// (to may start one byte in): a path of up to 16 nodes, the common case,
// as one fixed-size move, which stays inside the arrays' ICTR_NODES bytes.
void path_copy(uint8_t *to, const uint8_t *from, int n)
{
    static_assert(ICTR_NODES >= 17);
    if (n <= 16)
        std::memcpy(to, from, 16);
    else
        std::memcpy(to, from, size_t(n));
}

void copy_gen(ichgen *to, const ichgen *from)
{
    to->count = from->count;
    to->lo = from->lo;
    to->hi = from->hi;
    to->rec = from->rec;
    for (int p = 0; p < from->count; ++p) {
        const ichpath &s = from->path[p];
        ichpath &d = to->path[p];
        d.n = s.n;
        d.base = s.base;
        path_copy(d.node, s.node, s.n);
        path_copy(d.link, s.link, s.n);
    }
}

// A saved frontier: a single one-node path by its node alone, else a
// slot of the save stack.
struct saved {
    bool small;
    int slot;
    uint8_t node;
    int16_t base, lo, hi, rec;
};

bool save(saved *s)
{
    const ichgen *g = ich.gen;
    if (g->count == 1 && g->path[0].n == 1) {
        *s = {true, -1, g->path[0].node[0], g->path[0].base, g->lo, g->hi, g->rec};
        return true;
    }
    if (nsaved >= ICH_SAVES) {
        dtrace("*** [ichiod] alloca error ***\n");
        return false;
    }
    s->small = false;
    s->slot = nsaved++;
    copy_gen(&savestack[s->slot], g);
    return true;
}

void restore(const saved &s)
{
    ichgen *g = ich.gen;
    if (s.small) {
        g->count = 1;
        g->path[0].n = 1;
        g->path[0].base = s.base;
        g->path[0].node[0] = s.node;
        g->path[0].link[0] = 0;
        g->lo = s.lo;
        g->hi = s.hi;
        g->rec = s.rec;
        return;
    }
    copy_gen(g, &savestack[s.slot]);
}

void release(const saved &s)
{
    if (!s.small)
        nsaved = s.slot;
}

// ---- levels, pre-passes -----------------------------------------------------

void levels_visit(int n, int depth)
{
    for (int k = 0; k < SWLINKS - 1 && swlist[n].next[k] != SWEND; ++k) {
        int m = swlist[n].next[k];
        if (!valid_node(m))
            continue;
        if (is_end(m)) {
            if (depth > ich.maxlevel)
                ich.maxlevel = depth;
            if (ich.lastnode < 0)
                ich.lastnode = n;
            continue;
        }
        if (ich.level[m] >= 0)
            continue;
        ich.level[m] = int16_t(depth + 1);
        ich.chain[ich.nchain++] = uint8_t(m);
        levels_visit(m, depth + 1);
    }
}

void compute_levels()
{
    for (int i = 0; i < SWMAX; ++i)
        ich.level[i] = -1;
    ich.nchain = 0;
    ich.ntested = 0;
    ich.maxlevel = 0;
    ich.lastnode = -1;
    if (swnum == 0)
        return;
    ich.level[0] = 0;
    ich.chain[ich.nchain++] = 0;
    levels_visit(0, 0);
    for (int c = 0; c < ich.nchain; ++c) {
        int lv = ich.level[ich.chain[c]];
        if (lv >= 1 && lv <= ich.maxlevel)
            ich.tested[ich.ntested++] = ich.chain[c];
    }
}

bool skip_word(const char *w)
{
    static const char *const skip[] = {"\"", "'", "``", "(", "\x03", "\x01", "\x05"};
    for (const char *s : skip)
        if (!std::strcmp(w, s))
            return true;
    return false;
}

void head_visit(int n, bool *seen)
{
    for (int k = 0; k < SWLINKS - 1 && swlist[n].next[k] != SWEND; ++k) {
        int m = swlist[n].next[k];
        if (!valid_node(m) || seen[m] || is_end(m))
            continue;
        seen[m] = true;
        if (skip_word(swlist[m].word) || (sysmode == 0 && !std::strcmp(swlist[m].pos, "x")))
            head_visit(m, seen);
        else
            pcupdate(&swlist[m].pclist, "istpos", "head", PC_SET);
    }
}

void capital_pass()
{
    for (int n = 1; n < swnum; ++n) {
        swrec &s = swlist[n];
        if (!s.word[0] || !s.span)
            continue;
        const char *t = morgsw_get(n);
        if (!t || !*t || std::islower(static_cast<unsigned char>(t[0])))
            continue;
        const char *e = std::strchr(t, ' ');
        size_t wl = e ? size_t(e - t) : std::strlen(t);
        bool cap = false, small = false;
        for (size_t i = 0; i < wl; ++i) {
            unsigned char c = static_cast<unsigned char>(t[i]);
            cap |= std::isupper(c) != 0;
            if (i > 0)
                small |= std::islower(c) != 0;
        }
        if (!cap)
            continue;
        bool later_small = false;
        for (const char *p = e; p && *p; p = std::strchr(p + 1, ' '))
            if (std::islower(static_cast<unsigned char>(p[1])))
                later_small = true;
        char v[8];
        std::snprintf(v, sizeof v, "%s%s", small ? "hcap" : "acap", later_small ? "_p" : "");
        pcupdate(&s.pclist, "capinf", v, PC_SET);
    }
}

void docu_field()
{
    char v[CENV_VALSZ];
    if (!cget_env("DOCU_FIELD", v) || !v[0] || !std::strcmp(v, "Unknown"))
        return;
    for (char *p = v; *p; ++p)
        if (*p == '/')
            *p = ' ';
    char text[CENV_VALSZ + 16];
    std::snprintf(text, sizeof text, "(fld %s)", v);
    if (pcgupdate("", text, PC_APPEND) != 0)
        pcgupdate("fld", v, PC_APPEND);
}

bool metaskip_on()
{
    if (ich.metaskip < 0) {
        char v[CENV_VALSZ];
        ich.metaskip = cget_env("META_SKIP", v) && std::strcmp(v, "off") != 0 ? 1 : 0;
    }
    return ich.metaskip == 1;
}

bool meta_node(int n)
{
    const char *w = swlist[n].word;
    return (w[0] >= 0x01 && w[0] <= 0x05) || !std::strcmp(w, "\x06");
}

// ---- searches -------------------------------------------------------------------

struct srchp {
    char one;            // one-letter test, 0 none
    bool var;
    int reg;             // register prefix 0-3, -1 none
    int dir;             // 1 '>', -1 '<', 0 undirected
    int anchor, dist;
    bool curonly;        // a test of the current node alone: no register, direction or distance
    const uint8_t *nt;   // node test bytes
    int ntlen;
    ich_nt test;         // unpacked
};

// Reads a search or test text: 0, or ICH_ERROR.
int parse_srch(const uint8_t *t, int n, srchp *s)
{
    // Field by field: the unpacked test is large and filled by its parse.
    s->one = 0;
    s->var = false;
    s->reg = -1;
    s->dir = 0;
    s->anchor = s->dist = 0;
    s->curonly = false;
    s->nt = nullptr;
    s->ntlen = 0;
    s->test.count = 0;
    s->test.data = nullptr;
    s->test.datasz = 0;
    if (n == 1 && std::strchr("EFOWS", t[0]) && t[0]) {
        s->one = char(t[0]);
        return 0;
    }
    if (n >= 1 && t[0] == '$') {
        s->var = true;
        return 0;
    }
    int i = 0;
    if (n >= 2 && t[0] == 'r' && t[1] == ':') {
        s->reg = 0;
        i = 2;
    } else if (n >= 3 && t[0] == 'r' && t[1] >= '1' && t[1] <= '3' && t[2] == ':') {
        s->reg = t[1] - '0';
        i = 3;
    }
    if (i < n && (t[i] == '>' || t[i] == '<')) {
        s->dir = t[i] == '>' ? 1 : -1;
        ++i;
    }
    const uint8_t *pc = static_cast<const uint8_t *>(std::memchr(t + i, '%', size_t(n - i)));
    if (!pc || pc - t > 60)
        return ICH_ERROR;
    char buf[64];
    std::memcpy(buf, t + i, size_t(pc - t - i + 1));
    buf[pc - t - i + 1] = 0;
    if (std::memchr(buf, 0, size_t(pc - t - i)))
        return ICH_ERROR;
    int len;
    char feat[32];
    if (igetfn(0, buf, &len, &s->anchor, &s->dist, feat) != 1)
        return ICH_ERROR;
    s->nt = pc + 1;
    s->ntlen = int(n - (pc + 1 - t));
    s->curonly = s->reg < 0 && s->dir == 0 && s->anchor == ICH_A_CUR && s->dist == 0;
    return ich_nt_parse(s->nt, s->ntlen, &s->test);
}

// Search texts read during a pass, by their place in the program: a rule
// runs on every node, so each text is read once per pass.  Cleared when a
// pass begins (programs in trbuf change between sentences).  A text of the
// rule file's program area that reads well is also kept beyond the pass,
// until the file in use changes (the rule files' epoch): a slot that misses
// on such a text points at the kept reading instead of reading it again.
// Texts that do not read well are read on every miss, so their trace is
// written as often as before.
struct srchcache {
    const uint8_t *t;
    int n;
    int result;
    const srchp *s;   // &own, or a kept reading
    srchp own;
};
srchcache scache[128];

srchcache &scache_slot(const uint8_t *t)
{
    return scache[ep_hash_word(reinterpret_cast<uintptr_t>(t)) % 128];
}

constexpr uint32_t ICH_KEPT = 512;   // open-addressed; filled to 3/4 at most
struct keptsrch {
    const uint8_t *t;   // nullptr: free
    int n;
    srchp s;
};
keptsrch kept[ICH_KEPT];
uint32_t nkept;
const uint8_t *keptarea;
uint32_t keptsize;
// The kept readings' declaration: cleared when the rule files' epoch
// moves (and when the program area moves, kept_check); no off switch, the
// check build holds each to a fresh reading.
ep_memo kept_memo{"kept readings", ep_bit(EP_RULES)};

// Forgets the kept readings when the rule file in use has changed.
void keptacts_clear();

void kept_check()
{
    uint32_t size, gen;
    const uint8_t *area = ich_area(&size, &gen);
    if (ep_memo_use(kept_memo) == EP_USE && area == keptarea && size == keptsize)
        return;
    for (keptsrch &k : kept)
        k.t = nullptr;
    nkept = 0;
    keptacts_clear();
    keptarea = area;
    keptsize = size;
}

// The entry of a kept table (open-addressed by the text's place in the
// program area, filled to 3/4 at most, `used` entries taken) for text t
// (n bytes): its reading (*found), or the free entry it would take;
// nullptr when t lies outside the program area or the table is full.
template <class E, uint32_t N>
E *kept_entry(E (&tab)[N], uint32_t used, const uint8_t *t, int n, bool *found)
{
    *found = false;
    if (!keptarea || t < keptarea || uint32_t(t - keptarea) >= keptsize)
        return nullptr;
    uint32_t h = ep_hash_word(uint32_t(t - keptarea)) % N;
    for (uint32_t probe = 0; probe < N; ++probe, h = (h + 1) % N) {
        E &k = tab[h];
        if (!k.t)
            return used < N / 4 * 3 ? &k : nullptr;
        if (k.t == t && k.n == n) {
            *found = true;
            return &k;
        }
    }
    return nullptr;
}

// The kept search text t (n bytes), as kept_entry.
keptsrch *kept_slot(const uint8_t *t, int n, bool *found) { return kept_entry(kept, nkept, t, n, found); }

// The check build's text of a search reading (its fields, the unpacked
// test by its count and bytes).
[[maybe_unused]] std::string srch_text(const srchp &s)
{
    char b[160];
    std::snprintf(b, sizeof b, "one %d var %d reg %d dir %d anchor %d dist %d cur %d nt %p/%d test %d %p/%d",
                  s.one, s.var, s.reg, s.dir, s.anchor, s.dist, s.curonly, static_cast<const void *>(s.nt),
                  s.ntlen, s.test.count, static_cast<const void *>(s.test.data), s.test.datasz);
    return b;
}

int parse_srch_cached(const uint8_t *t, int n, const srchp **out)
{
    static srchp local;
    if (ich.mode != 'O') {
        int r = parse_srch(t, n, &local);
        *out = &local;
        return r;
    }
    srchcache &c = scache_slot(t);
    if (c.t != t || c.n != n) {
        c.t = t;
        c.n = n;
        bool found;
        keptsrch *k = kept_slot(t, n, &found);
        if (found) {
            c.result = 0;
            c.s = &k->s;
        } else {
            c.result = parse_srch(t, n, &c.own);
            c.s = &c.own;
            if (k && c.result == 0) {
                k->t = t;
                k->n = n;
                k->s = c.own;
                ++nkept;
                c.s = &k->s;
            }
        }
    }
    *out = c.s;
    if constexpr (memo_check) {
        // A reading that read well (one that did not traces again).
        if (c.result == 0) {
            static srchp slow;
            int r = parse_srch(t, n, &slow);
            if (r != 0 || srch_text(slow) != srch_text(*c.s))
                memocheck_fail(kept_memo.name, "search " + srch_text(*c.s),
                               r ? std::string("unreadable") : "search " + srch_text(slow));
        }
    }
    return c.result;
}

// The level of node a as the frontier counts it.
int anchor_level(int a)
{
    const ichgen *g = ich.gen;
    if (g->count > 0) {
        const ichpath &p = g->path[0];
        for (int i = 0; i < p.n; ++i)
            if (p.node[i] == a)
                return p.base + i;
    }
    return ich.level[a];
}

int target_level(int a, int dist)
{
    int base = anchor_level(a);
    if (dist == 0 || !metaskip_on())
        return base + dist;
    int sign = dist > 0 ? 1 : -1, want = dist * sign, counted = 0, steps = 0, cur = a;
    while (counted < want) {
        int nx = sign > 0 ? swlist[cur].next[0] : swlist[cur].prev[0];
        if (!valid_node(nx) || is_end(nx))
            return base + sign * (steps + want - counted);
        cur = nx;
        ++steps;
        if (!meta_node(cur))
            ++counted;
    }
    return base + sign * steps;
}

// Extends every current path by one node forward (dir 1) or backward.
// false when no path remains (the frontier is then unchanged).
bool extend(int dir)
{
    ichgen *g = ich.gen, *ng = other_gen();
    ng->count = 0;
    bool full = false;
    for (int p = 0; p < g->count && !full; ++p) {
        const ichpath &s = g->path[p];
        if (s.n >= ICTR_NODES)
            continue;   // a path of 100 nodes is dropped
        int end = dir > 0 ? s.node[s.n - 1] : s.node[0];
        const uint8_t *list = dir > 0 ? swlist[end].next : swlist[end].prev;
        for (int k = 0; k < SWLINKS - 1 && list[k] != SWEND; ++k) {
            int m = list[k];
            if (!valid_node(m))
                continue;
            if (ng->count >= ICTR_PATHS) {
                dtrace("*** [ichiod]  ictr overflow > %d ***\n", ICTR_PATHS);
                full = true;
                break;
            }
            ichpath &d = ng->path[ng->count++];
            if (dir > 0) {
                d.n = int16_t(s.n + 1);
                d.base = s.base;
                path_copy(d.node, s.node, s.n);
                path_copy(d.link, s.link, s.n);
                d.node[s.n] = uint8_t(m);
                d.link[s.n] = uint8_t(k);
            } else {
                int li = 0;
                while (li < SWLINKS - 1 && swlist[m].next[li] != SWEND && swlist[m].next[li] != end)
                    ++li;
                d.n = int16_t(s.n + 1);
                d.base = int16_t(s.base - 1);
                d.node[0] = uint8_t(m);
                d.link[0] = 0;
                path_copy(d.node + 1, s.node, s.n);
                path_copy(d.link + 1, s.link, s.n);
                d.link[1] = uint8_t(li);
            }
        }
    }
    if (ng->count == 0)
        return false;
    ng->lo = int16_t(g->lo - (dir < 0 ? 1 : 0));
    ng->hi = int16_t(g->hi + (dir > 0 ? 1 : 0));
    ng->rec = g->rec;
    ich.gen = ng;
    return true;
}

void capture(int reg, const ichgen *g, int level)
{
    if (reg < 0)
        return;
    ich.nreg[reg] = 0;
    ich.regcur[reg] = 0;
    for (int p = 0; p < g->count && ich.nreg[reg] < ICH_CAPS; ++p) {
        int idx = level - g->path[p].base;
        if (idx < 0 || idx >= g->path[p].n)
            continue;
        uint8_t n = g->path[p].node[idx];
        bool dup = false;
        for (int i = 0; i < ich.nreg[reg] && !dup; ++i)
            dup = ich.reg[reg][i] == n;
        if (!dup)
            ich.reg[reg][ich.nreg[reg]++] = n;
    }
}

int ichiod_var(const char *text);

int ichiod_srch(const uint8_t *t, int n)
{
    if (ich.mode != 'O' && !(n == 1 && std::strchr("FOW", t[0])))
        return ICH_FAIL;
    const srchp *sp;
    if (parse_srch_cached(t, n, &sp))
        return ICH_ERROR;
    const srchp &s = *sp;
    if (s.one) {
        switch (s.one) {
        case 'E': {
            int nx = swlist[ich.cur].next[0];
            return valid_node(nx) && is_end(nx) ? ICH_OK : ICH_FAIL;
        }
        case 'S':
            return ich.level[ich.cur] == 1 ? ICH_OK : ICH_FAIL;
        default:
            return ich.mode == s.one ? ICH_OK : ICH_FAIL;
        }
    }
    if (s.var) {
        char buf[256];
        std::memcpy(buf, t, size_t(n));
        buf[n] = 0;
        return ichiod_var(buf);
    }
    int a = ich_anchor_node(s.anchor);
    if (a < 0 || ich.level[a] < 0)
        return ICH_ERROR;
    int tl = target_level(a, s.dist);
    if (tl < 1 || tl > ich.maxlevel)
        return ICH_FAIL;
    ichgen *g = ich.gen;
    int l;
    if (s.dir == 0) {
        l = tl;
    } else {
        if (s.dir > 0 ? g->rec >= tl : g->rec <= tl)
            return ICH_FAIL;
        l = g->rec + s.dir;
    }
    // When A lies on a path, levels count from its place there.
    for (;;) {
        while (l > ich.gen->hi)
            if (!extend(1))
                return ICH_FAIL;
        while (l < ich.gen->lo)
            if (!extend(-1))
                return ICH_FAIL;
        g = ich.gen;
        ichgen *ng = other_gen();
        ng->count = 0;
        // Common case first: every path passes and the generation stays.
        // Otherwise the paths before the first failing one are known to
        // pass and that one to fail (a node test changes nothing), so the
        // second pass tests only the paths after it.
        bool all = g->count > 0;
        int failed = g->count;
        for (int p = 0; p < g->count && all; ++p) {
            int idx = l - g->path[p].base;
            all = idx >= 0 && idx < g->path[p].n && ich_nt_run(s.test, g->path[p].node[idx]) == 1;
            if (!all)
                failed = p;
        }
        if (all) {
            g->rec = int16_t(l);
            capture(s.reg, g, l);
            return ICH_OK;
        }
        for (int p = 0; p < g->count; ++p) {
            const ichpath &ph = g->path[p];
            int idx = l - ph.base;
            if (idx < 0 || idx >= ph.n) {
                dtrace("ichiod: ictr\xa4\xcb\xa5\xbb\xa5\xc3\xa5\xc8\xa4\xb5\xa4\xec\xa4\xc6\xa4\xa4\xa4\xca\xa4\xa4"
                       "\xc3\xca\xa4\xf2\xc9\xbe\xb2\xc1\xa4\xb7\xa4\xe8\xa4\xa6\xa4\xc8\xa4\xb7\xa4\xde\xa4\xb7\xa4"
                       "\xbf\xa1\xa3(\xa5\xd0\xa5\xb0\xa4\xce\xb2\xc4\xc7\xbd\xc0\xad\xc2\xe7!)\n");
                dtrace("\t\xc3\xca(chkd)=%d,  \xc3\xca\xba\xb9(chkp)=%d\n", l, l - ph.base);
                continue;
            }
            int node = ph.node[idx];
            if (!valid_node(node)) {
                dtrace("ichiod: \xc2\xb8\xba\xdf\xa4\xb7\xa4\xca\xa4\xa4\xb8\xec" "swlist[%d]\xa4\xce\xc9\xbe\xb2\xc1"
                       "\xa4\xf2\xa4\xb7\xa4\xe8\xa4\xa6\xa4\xc8\xa4\xb7\xa4\xde\xa4\xb7\xa4\xbf\xa1\xa3(\xa5\xd0\xa5"
                       "\xb0\xa4\xce\xb2\xc4\xc7\xbd\xc0\xad\xc2\xe7!)\n",
                       node);
                continue;
            }
            if (p < failed || (p > failed && ich_nt_run(s.test, node) == 1)) {
                ichpath &d = ng->path[ng->count++];
                d.n = ph.n;
                d.base = ph.base;
                path_copy(d.node, ph.node, ph.n);
                path_copy(d.link, ph.link, ph.n);
            }
        }
        if (ng->count > 0) {
            ng->lo = ng->path[0].base;
            ng->hi = int16_t(ng->path[0].base + ng->path[0].n - 1);
            ng->rec = int16_t(l);
            ich.gen = ng;
            capture(s.reg, ng, l);
            return ICH_OK;
        }
        if (s.dir == 0 || l == tl)
            return ICH_FAIL;
        l += s.dir;
    }
}

int ichiod_var(const char *text)
{
    const char *p = text + 1;
    char name[32];
    size_t nl = 0;
    while (*p && !std::strchr("!<=>?^", *p)) {
        if (*p != ' ') {
            if (nl >= 28) {
                dtrace("ICHIOD(ICHIJI): Too long feature name(%s)\n", text);
                return ICH_FAIL;
            }
            name[nl++] = *p;
        }
        ++p;
    }
    name[nl] = 0;
    char have[ICH_VALSZ];
    if (nl && std::isupper(static_cast<unsigned char>(name[0]))) {
        char v[CENV_VALSZ];
        if (!cget_env(name, v)) {
            dtrace("ICHIOD: Unknown Environmental Variable(%s)\n", name);
            return ICH_FAIL;
        }
        std::strcpy(have, v);
    } else if (nl && std::islower(static_cast<unsigned char>(name[0]))) {
        char v[PC_TEXTMAX];
        if (pcgstring(name, v) != 0) {
            if (std::strcmp(name, "fld"))
                dtrace("ICHIOD: Unknown Blackboard Variable(%s)\n", name);
            return ICH_FAIL;
        }
        std::snprintf(have, sizeof have, "%s", v);
    } else {
        dtrace("ICHIOD: Illegal Global Variable(%s)\n", name);
        return ICH_FAIL;
    }
    char op[3];
    int ol = ich_operator(p, op);
    if (!ol)
        return ICH_ERROR;
    char want[ICH_VALSZ];
    int vl;
    int r = ichiod_value(0, want, p + ol, &vl);
    if (r == ICH_ERROR)
        return ICH_ERROR;
    if (r)
        return ICH_FAIL;
    return ichiod_cmp(op, have, want) == 0 ? ICH_OK : ICH_FAIL;
}

// ---- actions ----------------------------------------------------------------------

struct actp {
    enum { NUL, PRIO, FEAT } kind;
    char sel;            // '-', '+', '^', '_' or 0
    bool at;             // '@': links from nodes on the paths
    bool target;
    int anchor, dist;
    uint8_t code;
    char feat[32];
    char op[3];
    const char *value;   // feature action's value text
};

const char *const score_error = "\xa5\xb9\xa5\xb3\xa5\xa2\xa4\xcb\xbf\xf4\xbb\xfa\xb0\xca\xb3\xb0\xa4\xce\xa5\xc7\xa1\xbc"
                                "\xa5\xbf\xa4\xac\xc6\xfe\xa4\xc3\xa4\xc6\xa4\xa4\xa4\xde\xa4\xb9\xa1\xa3";

// Reads an action text (NUL-terminated): 0, or ICH_ERROR.
int parse_act(const char *text, actp *a)
{
    std::memset(a, 0, sizeof *a);
    if (!std::strcmp(text, "NUL")) {
        a->kind = actp::NUL;
        return 0;
    }
    const char *p = text;
    if (std::strchr("-+^_", *p) && *p) {
        a->sel = *p;
        ++p;
    }
    static const struct {
        const char *name;
        uint8_t code;
    } verbs[] = {{"set(", 0x30}, {"inc(", 0x20}, {"dec(", 0x10}, {"clr(", 0xF0}};
    for (const auto &v : verbs) {
        if (std::strncmp(p, v.name, 4))
            continue;
        a->kind = actp::PRIO;
        p += 4;
        if (*p == '@') {
            a->at = true;
            ++p;
        }
        const char *close = std::strchr(p, ')');
        if (!close || close[1])
            return ICH_ERROR;
        const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(close - p)));
        if (comma) {
            char buf[64];
            if (comma - p >= 60)
                return ICH_ERROR;
            std::memcpy(buf, p, size_t(comma - p));
            buf[comma - p] = 0;
            int len;
            char feat[32];
            if (igetfn(0, buf, &len, &a->anchor, &a->dist, feat) != 1 || buf[len])
                return ICH_ERROR;
            a->target = true;
            p = comma + 1;
        }
        while (*p == ' ')
            ++p;
        if (*p == '^' && p + 1 == close) {
            a->code = v.code == 0x30 ? 0x70 : v.code == 0xF0 ? 0xB0 : 0;
            if (!a->code)
                return ICH_ERROR;
            return 0;
        }
        int val = 0;
        if (p == close)
            return ICH_ERROR;
        for (const char *q = p; q < close; ++q) {
            if (!std::isdigit(static_cast<unsigned char>(*q))) {
                dtrace("%s", score_error);
                return ICH_ERROR;
            }
            val = val * 10 + (*q - '0');
            if (val > 15)
                return ICH_ERROR;   // a priority value above 15
        }
        a->code = v.code == 0xF0 ? 0xF0 : uint8_t(v.code | val);
        return 0;
    }
    // Feature action: operand, operator, value.
    a->kind = actp::FEAT;
    int len;
    if (igetfn(0, p, &len, &a->anchor, &a->dist, a->feat) != 0)
        return ICH_ERROR;
    int ol = ich_operator(p + len, a->op);
    if (!ol || std::strcmp(a->op, "="))
        return ICH_ERROR;
    a->value = p + len + ol;
    a->target = true;
    if (std::strcmp(a->feat, "lev")) {
        // The value is a value operand: a quoted or back-quoted text, a
        // variable, or an operand naming a node's feature.
        const char *q = a->value;
        while (*q == ' ')
            ++q;
        if (*q != '"' && *q != '`' && *q != '$') {
            int vl, van, vd;
            char vf[32];
            if (igetfn(0, q, &vl, &van, &vd, vf) != 0 || q[vl])
                return ICH_ERROR;
        }
    } else {
        const char *q = a->value;
        while (*q == ' ')
            ++q;
        if (*q == '+' || *q == '-')
            ++q;
        if (!*q)
            return ICH_ERROR;
        for (; *q; ++q)
            if (!std::isdigit(static_cast<unsigned char>(*q))) {
                dtrace("%s", score_error);
                return ICH_ERROR;
            }
    }
    return 0;
}

uint32_t applied[SWMAX];   // links already changed by the current action

void apply_once(int node, int k, uint8_t code)
{
    if (applied[node] & (1u << k))
        return;
    applied[node] |= 1u << k;
    swlist[node].prio[k] = uint8_t(ichiod_apply(swlist[node].prio[k], code));
}

bool sel_admits(char sel, int target, int other)
{
    switch (sel) {
    case '-':
        return true;
    case '+':
        return !std::strcmp(swlist[other].word, swlist[target].word);
    case '^':
        return std::strcmp(swlist[other].word, swlist[target].word) != 0;
    case '_':
        return swlist[other].span == swlist[target].span;
    default:
        return false;
    }
}

// Applies code to the link node->next[k], or with a selector to the
// node's other links that the selector admits relative to next[k].
void apply_sel(int node, int k, char sel, uint8_t code)
{
    if (!sel) {
        apply_once(node, k, code);
        return;
    }
    int target = swlist[node].next[k];
    for (int j = 0, m = nlinks(node); j < m; ++j)
        if (j != k && valid_node(swlist[node].next[j]) && sel_admits(sel, target, swlist[node].next[j]))
            apply_once(node, j, code);
}

bool on_paths(int n)
{
    const ichgen *g = ich.gen;
    for (int p = 0; p < g->count; ++p)
        for (int i = 0; i < g->path[p].n; ++i)
            if (g->path[p].node[i] == n)
                return true;
    return false;
}

// Applies code to the links into node t: 0, or ICH_ERROR when none leads there.
int apply_into(int t, bool at, char sel, uint8_t code)
{
    int done = 0;
    for (int pass = 0; pass < 2 && !done; ++pass) {
        bool only_paths = at && pass == 0;
        for (int k = 0; k < SWLINKS - 1 && swlist[t].prev[k] != SWEND; ++k) {
            int p = swlist[t].prev[k];
            if (!valid_node(p) || (only_paths && !on_paths(p)))
                continue;
            for (int j = 0, m = nlinks(p); j < m; ++j)
                if (swlist[p].next[j] == t) {
                    apply_sel(p, j, sel, code);
                    ++done;
                }
        }
        if (!at)
            break;
    }
    return done ? 0 : ICH_ERROR;
}

int act_run(const actp &a)
{
    if (a.kind == actp::NUL)
        return ICH_OK;
    std::memset(applied, 0, sizeof(uint32_t) * swnum);
    if (a.kind == actp::PRIO && !a.target) {
        const ichgen *g = ich.gen;
        for (int p = 0; p < g->count; ++p) {
            const ichpath &ph = g->path[p];
            for (int i = 1; i < ph.n; ++i)
                apply_sel(ph.node[i - 1], ph.link[i], a.sel, a.code);
        }
        return ICH_OK;
    }
    int an = ich_anchor_node(a.anchor);
    int t = an < 0 ? -1 : ich_node_at(an, a.dist);
    if (t < 0)
        return ICH_ERROR;
    if (a.kind == actp::PRIO)
        return apply_into(t, a.at, a.sel, a.code);
    if (!std::strcmp(a.feat, "lev")) {
        int v = std::atoi(a.value);
        return apply_into(t, false, a.sel, uint8_t(v & 0xFF));
    }
    char value[ICH_VALSZ];
    int vl;
    int r = ichiod_value(0, value, a.value, &vl);
    if (r)
        return r == ICH_ERROR ? ICH_ERROR : ICH_FAIL;
    return ichiod_setfeat(t, a.feat, value) ? ICH_FAIL : ICH_OK;
}

// Priority actions of the rule file's program area that read well, kept
// as read until the file in use changes (cleared with the kept searches):
// a rule's action runs on many nodes, and reads the same every time.  A
// feature action (its value points into the text) and a text that does
// not read well, whose trace is written on every reading, are read each
// time they run.
constexpr uint32_t ICH_KEPTACTS = 256;   // open-addressed; filled to 3/4 at most
struct keptact {
    const uint8_t *t;   // nullptr: free
    int n;
    actp a;
};
keptact keptacts[ICH_KEPTACTS];
uint32_t nkeptacts;

void keptacts_clear()
{
    for (keptact &k : keptacts)
        k.t = nullptr;
    nkeptacts = 0;
}

// The kept action text t (n bytes), as kept_entry.
keptact *keptact_slot(const uint8_t *t, int n, bool *found)
{
    return kept_entry(keptacts, nkeptacts, t, n, found);
}

// The check build's text of an action reading.
[[maybe_unused]] std::string act_text(const actp &a)
{
    char b[160];
    std::snprintf(b, sizeof b, "kind %d sel %d at %d target %d anchor %d dist %d code %d feat %.31s op %.2s value %p",
                  int(a.kind), a.sel, a.at, a.target, a.anchor, a.dist, a.code, a.feat, a.op,
                  static_cast<const void *>(a.value));
    return b;
}

// An action node's text (n bytes at t) run as ichiod_act runs it.
int act_node(const uint8_t *t, int n)
{
    bool found;
    keptact *k = ich.mode == 'O' ? keptact_slot(t, n, &found) : nullptr;
    if (k && found && !memo_check)
        return act_run(k->a);
    char buf[256];
    std::memcpy(buf, t, size_t(n));
    buf[n] = 0;
    if (std::strlen(buf) != size_t(n))
        return ICH_ERROR;
    actp a;
    if (parse_act(buf, &a))
        return ICH_ERROR;
    if constexpr (memo_check) {
        if (k && found) {
            if (act_text(k->a) != act_text(a))
                memocheck_fail(kept_memo.name, "action " + act_text(k->a), "action " + act_text(a));
            return act_run(k->a);
        }
    }
    if (k && a.kind != actp::FEAT) {
        k->t = t;
        k->n = n;
        k->a = a;
        ++nkeptacts;
    }
    return act_run(a);
}

// ---- programs -------------------------------------------------------------------------

// The leaf whose answer run_rule found before the program ran (see the
// gate below): its first evaluation returns ICH_OK without a search.
uint32_t known_off;
bool known_ok;

int eval(uint32_t off, int depth)
{
    if (++evals > ICH_EVALMAX || depth > ICH_DEPTHMAX || off >= progsz)
        return ICH_ERROR;
    int k = prog[off];
    auto opnd = [&](int i) { return rd_be16(prog + off + 1 + 2 * i); };
    switch (k) {
    case ICH_IFELSE:
    case ICH_IF: {
        saved s;
        if (!save(&s))
            return ICH_NOROOM;
        int r = eval(opnd(0), depth + 1);
        if (r == ICH_OK) {
            r = eval(opnd(1), depth + 1);
        } else if (r == ICH_FAIL && k == ICH_IFELSE && opnd(2)) {
            restore(s);
            r = eval(opnd(2), depth + 1);
        }
        restore(s);
        release(s);
        return r;
    }
    case ICH_AND: {
        int r = eval(opnd(0), depth + 1);
        return r == ICH_OK ? eval(opnd(1), depth + 1) : r;
    }
    case ICH_OR: {
        saved s;
        if (!save(&s))
            return ICH_NOROOM;
        int r = eval(opnd(0), depth + 1);
        if (r != ICH_FAIL) {
            release(s);
            return r;
        }
        restore(s);
        release(s);
        return eval(opnd(1), depth + 1);
    }
    case ICH_BOTH: {
        int r = eval(opnd(0), depth + 1);
        if (r == ICH_NOROOM || r == ICH_ERROR)
            return r;
        r = eval(opnd(1), depth + 1);
        if (r == ICH_NOROOM || r == ICH_ERROR)
            return r;
        return ICH_OK;
    }
    case ICH_FIND: {
        if (known_ok && off == known_off) {
            known_ok = false;
            return ICH_OK;
        }
        // Works on the text without one pair of enclosing parentheses when
        // it holds no '&' or '|'.
        int n = prog[off + 1];
        const uint8_t *t = prog + off + 2;
        if (n >= 2 && t[0] == '(' && t[n - 1] == ')' && !std::memchr(t, '&', size_t(n)) &&
            !std::memchr(t, '|', size_t(n)))
            return ichiod_srch(t + 1, n - 2);
        return ichiod_srch(t, n);
    }
    case ICH_TEST:
        if (known_ok && off == known_off) {
            known_ok = false;
            return ICH_OK;
        }
        return ichiod_srch(prog + off + 2, prog[off + 1]);
    case ICH_DO:
        return act_node(prog + off + 2, prog[off + 1]);
    default:
        return ICH_FAIL;
    }
}

// ---- the gate of a rule ------------------------------------------------------------
//
// Nearly every common and final rule opens with a test of the node it is
// applied to, (and (test "*%pos=det") ...): the leaf reached from the root
// through the first operands of and, if, and if-else without an else.
// Where that leaf fails, the program fails and has changed nothing (an if
// saves and restores a one-node frontier), so run_rule answers the leaf
// for each node itself, without starting the frontier or walking the
// tree, and runs the program only on the nodes where it holds:
//
//     node:  lookup leaf text --> current-node test? --no--> run the program
//                                    | yes
//                                  holds? --no--> next node (result: fail)
//                                    | yes
//                                  run the program; the leaf's own turn
//                                  returns "holds" at once
//
// A passing test of the start node changes nothing either (the level it
// records is the start level, it captures no register), so the program
// goes on from the same state.  Each node test runs once per node, in the
// same order, with the same trace, and the search cache sees the same
// lookups as without the gate.

// The gate leaf of a checked program: its offset and the text its search
// reads (FIND without one pair of parentheses, as eval passes it), or false.
bool find_gate(const uint8_t *p, uint32_t n, uint32_t *goff, const uint8_t **gt, int *gn)
{
    uint32_t off = 0;
    for (int depth = 0; depth <= ICH_DEPTHMAX && off < n; ++depth) {
        int k = p[off];
        if (k == ICH_AND || k == ICH_IF || k == ICH_IFELSE) {
            if (off + 1 + 2 * uint32_t(ich_kind_operands(k)) > n || (k == ICH_IFELSE && rd_be16(p + off + 5) != 0))
                return false;   // an else runs where the first operand fails
            off = rd_be16(p + off + 1);
            continue;
        }
        if ((k != ICH_TEST && k != ICH_FIND) || off + 2 > n || off + 2 + p[off + 1] > n)
            return false;
        const uint8_t *t = p + off + 2;
        int tn = p[off + 1];
        if (k == ICH_FIND && tn >= 2 && t[0] == '(' && t[tn - 1] == ')' && !std::memchr(t, '&', size_t(tn)) &&
            !std::memchr(t, '|', size_t(tn))) {
            ++t;
            tn -= 2;
        }
        *goff = off;
        *gt = t;
        *gn = tn;
        return true;
    }
    return false;
}

// The gate's answer on a node as ichiod_srch would give it from the start
// frontier: ICH_OK, ICH_FAIL, or -1 when the text is not a test of the
// current node alone (the program then runs as it is).
int gate_run(const srchp &s, int node)
{
    if (s.one) {
        switch (s.one) {
        case 'E': {
            int nx = swlist[node].next[0];
            return valid_node(nx) && is_end(nx) ? ICH_OK : ICH_FAIL;
        }
        case 'S':
            return ich.level[node] == 1 ? ICH_OK : ICH_FAIL;
        default:
            return ich.mode == s.one ? ICH_OK : ICH_FAIL;
        }
    }
    int lv = ich.level[node];
    if (!s.curonly || lv < 0)
        return -1;
    if (lv < 1 || lv > ich.maxlevel)
        return ICH_FAIL;
    int k = ich_nt_kept(s.test, node);
    if (k < 0)
        k = ich_nt_run(s.test, node);
    return k == 1 ? ICH_OK : ICH_FAIL;
}

// Runs the program on one node with the gate's answer g (ICH_OK: the
// leaf's first turn holds at once; -1 none): true when it returned
// ICH_ERROR (traced as `what`).
bool run_node(const uint8_t *p, uint32_t n, int node, uint32_t goff, int g, const char *what)
{
    known_off = goff;
    known_ok = g == ICH_OK;
    ichiod_start(node);
    int r = ichiod_run(p, n);
    known_ok = false;
    if (r != ICH_ERROR)
        return false;
    dtrace("** ICHIJI(%s ordering) illegal return on sw=%s\n", what, swlist[node].word);
    return true;
}

// Runs the program (n bytes, checked) on every node of the chain: the
// number of nodes where it returned ICH_ERROR (each traced as `what`).
//
// The gate's reading is looked up as the first node's turn would look it
// up.  When it is a kept reading of a test of the current node alone (the
// common case), the later nodes take it directly: a kept reading stays in
// place for the pass, so a lookup of the gate's text always finds it.
// Only the nodes at levels 1..maxlevel are visited (the test fails on the
// others for their level alone), and the answer kept by part of speech is
// read in line.  Where a program has taken the gate's slot of the search
// cache over, the slot is put back as the next node's lookup would put it
// back: before the next program runs, or when the rule ends with nodes
// after the last one it ran on.
void gate_slot_back(srchcache &slot, const uint8_t *gt, int gn, const srchp *ks)
{
    if (slot.t == gt && slot.n == gn)
        return;
    slot.t = gt;
    slot.n = gn;
    slot.result = 0;
    slot.s = ks;
}

// The nodes of ich.tested by their part-of-speech code number, as the
// numbers stood at ich.posgen == gen: a rule passes over every group whose
// number its gate's answers already fail.
constexpr int ICH_MASKW = (SWMAX + 63) / 64;
struct posgroups {
    uint32_t gen;
    bool built;
    int n;
    uint8_t id[SWMAX];
    uint64_t mask[SWMAX][ICH_MASKW];   // bit i: ich.tested[i]
};
posgroups groups;

void groups_build()
{
    int16_t at[ICH_POSIDS];
    for (int16_t &a : at)
        a = -1;
    groups.n = 0;
    for (int i = 0; i < ich.ntested; ++i) {
        int id = ich.posid[ich.tested[i]];
        if (at[id] < 0) {
            at[id] = int16_t(groups.n);
            groups.id[groups.n] = uint8_t(id);
            for (uint64_t &w : groups.mask[groups.n])
                w = 0;
            ++groups.n;
        }
        groups.mask[at[id]][i / 64] |= uint64_t(1) << (i % 64);
    }
    groups.gen = ich.posgen;
    groups.built = true;
}

int run_rule(const uint8_t *p, uint32_t n, const char *what)
{
    uint32_t goff = 0;
    const uint8_t *gt = nullptr;
    int gn = 0, errors = 0;
    bool gated = ich.mode == 'O' && find_gate(p, n, &goff, &gt, &gn);
    srchcache &gslot = scache_slot(gt);
    const srchp *ks = nullptr;
    if (gated && ich.nchain > 0) {
        const srchp *sp;
        if (parse_srch_cached(gt, gn, &sp) == 0 && sp != &gslot.own && !sp->one && sp->curonly)
            ks = sp;
    }
    if (ks) {
        const ich_nt &t = ks->test;
        int last = -1;   // the node the program ran on last
        // The nodes to visit: those of the groups whose number the answers
        // do not fail (a failing answer, once kept, stays).  Where a number
        // changes on the way, the remaining nodes are all visited.
        if (!groups.built || groups.gen != ich.posgen)
            groups_build();
        uint64_t visit[ICH_MASKW] = {};
        for (int g = 0; g < groups.n; ++g)
            if (t.bypos[groups.id[g]] != 1 || memo_check)   // the check build visits all
                for (int w = 0; w < ICH_MASKW; ++w)
                    visit[w] |= groups.mask[g][w];
        uint32_t gen = ich.posgen;
        for (int i = 0; i < ich.ntested; ++i) {
            if (gen == ich.posgen) {
                uint64_t rest = visit[i / 64] >> (i % 64);
                if (!rest) {
                    i = (i / 64 + 1) * 64 - 1;
                    continue;
                }
                i += __builtin_ctzll(rest);
                if (i >= ich.ntested)
                    break;
            }
            int node = ich.tested[i];
            uint8_t v = t.bypos[ich.posid[node]];   // bypos[0] stays 0
            if constexpr (memo_check) {
                if (v)
                    ich_nt_check(t, node, v);
            }
            if (v == 1 || (v == 0 && ich_nt_run(t, node) != 1))
                continue;
            if (last >= 0)
                gate_slot_back(gslot, gt, gn, ks);
            errors += run_node(p, n, node, goff, ICH_OK, what);
            last = node;
        }
        if (last >= 0 && last != ich.chain[ich.nchain - 1])
            gate_slot_back(gslot, gt, gn, ks);
        return errors;
    }
    for (int c = 0; c < ich.nchain; ++c) {
        int node = ich.chain[c];
        int g = -1;
        if (gated) {
            // A lookup that would hit changes nothing: take the slot's reading.
            const srchp *sp = gslot.s;
            int pr = gslot.result;
            if (gslot.t != gt || gslot.n != gn)
                pr = parse_srch_cached(gt, gn, &sp);
            g = pr ? -1 : gate_run(*sp, node);
            if (g == ICH_FAIL)
                continue;
        }
        errors += run_node(p, n, node, goff, g, what);
    }
    return errors;
}

} // namespace

int ichiod_rule(const uint8_t *p, uint32_t n) { return run_rule(p, n, "common"); }

int ichiod_check(const uint8_t *p, uint32_t n)
{
    if (n == 0 || n > ICH_PROGMAX)
        return ICH_ERROR;
    std::memset(chkseen, 0, (n + 7) / 8);
    // Nodes are checked in offset order: every child lies after its parent,
    // so a single forward sweep over the reached nodes sees each once.
    chkseen[0] = 1;
    for (uint32_t o = 0; o < n; ++o) {
        if (!(chkseen[o / 8] & (1u << (o % 8))))
            continue;
        int k = p[o];
        int ops = ich_kind_operands(k);
        if (ops) {
            if (o + 1 + 2 * uint32_t(ops) > n)
                return ICH_ERROR;
            for (int i = 0; i < ops; ++i) {
                uint32_t c = rd_be16(p + o + 1 + 2 * i);
                if (k == ICH_IFELSE && i == 2 && c == 0)
                    continue;
                if (c <= o || c >= n)
                    return ICH_ERROR;
                chkseen[c / 8] |= uint8_t(1u << (c % 8));
            }
        } else if (ich_kind_text(k)) {
            if (o + 2 > n || p[o + 1] == 0 || o + 2 + p[o + 1] > n)
                return ICH_ERROR;
        }
    }
    return 0;
}

int ichiod_syntax(int kind, const uint8_t *text, int n, char *why, int whysz)
{
    char saved_mode = ich.mode;
    ich.mode = 'O';
    int r = 0;
    const char *reason = "";
    if (kind == ICH_FIND || kind == ICH_TEST) {
        srchp s;
        const uint8_t *t = text;
        int len = n;
        if (kind == ICH_FIND && n >= 2 && t[0] == '(' && t[n - 1] == ')' && !std::memchr(t, '&', size_t(n)) &&
            !std::memchr(t, '|', size_t(n))) {
            ++t;
            len -= 2;
        }
        r = parse_srch(t, len, &s);
        if (r)
            reason = "expected [r:|r1:|r2:|r3:][>|<]ANCHOR[+-N]%NODETEST, a one-letter test or $NAME OP VALUE";
        if (!r && s.var) {
            char buf[256];
            std::memcpy(buf, t, size_t(len));
            buf[len] = 0;
            const char *p = buf + 1;
            while (*p && !std::strchr("!<=>?^", *p))
                ++p;
            char op[3];
            int ol = ich_operator(p, op);
            const char *q = p + ol;
            while (*q == ' ')
                ++q;
            int vl, van, vd;
            char vf[32];
            if (!ol || p == buf + 1 ||
                (*q != '"' && *q != '`' && *q != '$' && (igetfn(0, q, &vl, &van, &vd, vf) != 0 || q[vl]))) {
                r = ICH_ERROR;
                reason = "a variable test is $NAME OP VALUE, VALUE a quoted text, a variable or an operand";
            }
        }
    } else if (kind == ICH_DO) {
        char buf[256];
        std::memcpy(buf, text, size_t(n));
        buf[n] = 0;
        actp a;
        r = std::strlen(buf) != size_t(n) ? ICH_ERROR : parse_act(buf, &a);
        if (r)
            reason = "expected set/inc/dec/clr([@][TARGET%,]0-15|^), NUL or OPERAND=VALUE";
    }
    ich.mode = saved_mode;
    if (whysz > 0)
        std::snprintf(why, size_t(whysz), "%s", r ? reason : "");
    return r ? ICH_ERROR : 0;
}

int ichiod_apply(int prio, int code)
{
    int flags = prio & 0xC0;
    int p = prio & 0x3F;
    int mode = (p >> 4) & 3, a = p & 0x0F, v = code & 0x0F;
    switch (code & 0x30) {
    case 0x10:   // dec
        if (mode == 1)
            p = 0x10 | (a + v > 15 ? 15 : a + v);
        else if (mode == 2)
            p = a > v ? 0x20 | (a - v) : 0x10 | (v - a);
        else
            p = a == 0 ? 0x10 | v : a > v ? a - v : 1;
        break;
    case 0x20:   // inc
        if (mode == 1)
            p = a > v ? 0x10 | (a - v) : 0x20 | (v - a);
        else if (mode == 2)
            p = 0x20 | (a + v > 15 ? 15 : a + v);
        else
            p = a == 0 ? 0x20 | v : a + v < 16 ? a + v : 15;
        break;
    case 0x30:   // set, clr
        if ((code & 0xC0) == 0xC0)
            p = 0;
        else if (v)
            p = v;
        break;
    default:
        break;
    }
    int r = flags | p;
    if ((code & 0xC0) == 0x40)
        r |= 0x40;
    else if ((code & 0xC0) == 0x80)
        r &= ~0x40;
    return r;
}

void ichiod_start(int node)
{
    ich.gen = &gens[0];
    ichgen *g = ich.gen;
    g->count = 1;
    g->path[0].n = 1;
    int16_t lv = ich.level[node] >= 0 ? ich.level[node] : 0;
    g->path[0].base = lv;
    g->path[0].node[0] = uint8_t(node);
    g->path[0].link[0] = 0;
    g->lo = g->hi = g->rec = lv;
    ich.cur = node;
    std::memset(ich.nreg, 0, sizeof ich.nreg);
    std::memset(ich.regcur, 0, sizeof ich.regcur);
}

int ichiod_run(const uint8_t *p, uint32_t n)
{
    prog = p;
    progsz = n;
    evals = 0;
    nsaved = 0;
    return eval(0, 0);
}

void ichiod_begin()
{
    for (srchcache &c : scache)
        c.t = nullptr;
    kept_check();
    ich_nt_begin();
    ich_names_reload();
    std::memset(ich.merge, 0, sizeof ich.merge);
    std::memset(ich.altbuilt, 0, sizeof ich.altbuilt);
    ich.metaskip = -1;
    ich.mode = 'O';
    compute_levels();
    ich_pos_ids(ich.tested, ich.ntested);
    groups.built = false;
}

void ichiod_end() { ich.mode = 0; }

int ichiji_exec()
{
    bool seen[SWMAX] = {};
    if (swnum > 0)
        head_visit(0, seen);
    ich_names_reload();
    std::memset(ich.altbuilt, 0, sizeof ich.altbuilt);
    ich.metaskip = -1;
    if (sysmode == 0) {
        capital_pass();
        docu_field();
    }
    ichiod_begin();
    for (int32_t i = 0; i < ich_word(1); ++i)
        if (const uint8_t *r = ich_rule(ich_word(0) + i))
            run_rule(r + 2, rd_be16(r) - 2u, "common");
    for (int c = 0; c < ich.nchain; ++c) {
        int node = ich.chain[c];
        int32_t off = swlist[node].sect[3];
        if (off < 2)
            continue;
        uint32_t len;
        const uint8_t *item = trbuf_item(off, &len);
        if (!item || len < 3 || ichiod_check(item + 2, len - 2)) {
            dtrace("** ICHIJI(lex ordering) illegal return on sw=%s\n", swlist[node].word);
            continue;
        }
        ichiod_start(node);
        if (ichiod_run(item + 2, len - 2) == ICH_ERROR)
            dtrace("** ICHIJI(lex ordering) illegal return on sw=%s\n", swlist[node].word);
    }
    for (int32_t i = 0; i < ich_word(4); ++i)
        if (const uint8_t *r = ich_rule(ich_word(3) + i))
            run_rule(r + 2, rd_be16(r) - 2u, "final");
    hk_nop_c(0, 0, 0, nullptr);
    ichiod_end();
    return 0;
}
