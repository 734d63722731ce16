// The word lattice: adding nodes, the long-word buffer, source spans and
// the links that the path search walks.
//
// Linking, once per sentence, on the linking ranges [from, to) the series
// driver computed:
//
//   node u ──next──► every node w with from(w) == to(u), longest first
//   node v ──prev──► every node w with to(w) == from(v), in node order
//
// Dropped nodes (span 0) and the part nodes of a division are left out of
// both directions.  Nodes with the same end share one successor list, and
// nodes with the same start one predecessor list.
#include "morph/mswlist.h"

#include <cstdio>
#include <cstring>

#include "dic/dicset.h"
#include "env/dsw.h"
#include "mcon/sntw.h"
#include "morph/mstage.h"
#include "plat/plat.h"

swrec swlist[SWMAX];
uint8_t swnum = 0;
char swmark[SWMAX];
uint8_t swlevel[SWMAX];
uint8_t swdpos[SWMAX];
uint8_t swabbr[SWMAX];
int32_t swrange[SWMAX][2];
int32_t swspan[SWMAX][4];
swside_t swside[SWMAX];

namespace {

char *orgbuf = nullptr;   // long-word texts; offset 0 never handed out
int32_t orgcap = 0;
int16_t orglen = 1;
constexpr int32_t ORG_STEP = 4096;
constexpr int32_t ORG_MAX = 32767;

void copy39(char *dst, const char *src, size_t n)
{
    size_t i = 0;
    for (; i < n - 1 && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
}

// copy39 for the long fields (the target words): one length scan and one
// block copy instead of a byte loop.
void copy_long(char *dst, const char *src, size_t n)
{
    size_t len = strnlen(src, n - 1);
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

// Replaces the first run of '*' in pattern by sub, cut to n - 1 bytes.
void subst(char *dst, size_t n, const char *pattern, const char *sub)
{
    size_t k = 0;
    const char *p = pattern;
    for (; *p && *p != '*' && k + 1 < n; ++p)
        dst[k++] = *p;
    if (*p == '*') {
        while (*p == '*')
            ++p;
        for (const char *s = sub; *s && k + 1 < n; ++s)
            dst[k++] = *s;
        for (; *p && k + 1 < n; ++p)
            dst[k++] = *p;
    }
    dst[k] = '\0';
}

void node_blank(swrec &n)
{
    n.dref = 0;
    n.position = 0;
    n.span = 1;
    n.flags = 0;
    n.word[0] = n.pos[0] = n.second[0] = n.target[0] = n.revkey[0] = '\0';
    n.pclist = PC_EMPTY;
    n.number = n.gender = 0;
    for (int32_t &s : n.sect)
        s = -1;
    n.next[0] = n.prev[0] = SWEND;
    n.prio[0] = 0;
    n.longoff = -1;
}

} // namespace

void mside_clear(int node)
{
    swside_t &s = swside[node];
    s.irg = -1;
    s.text[0] = '\0';
    s.savepos = 0;
    s.count = 1;
    s.flags = 0;
}

void mswinit_node(int k)
{
    node_blank(swlist[k]);
    swmark[k] = 0;
    swlevel[k] = swdpos[k] = swabbr[k] = 0;
    mside_clear(k);
}

void mswinit()
{
    mswinit_node(0);
    swnum = 1;
}

int mswadd(const char *word, const char *pos, int position, uint16_t flags)
{
    if (swnum >= SWMAX - 1) {
        dtrace("***** swlist overflow\n");
        return -1;
    }
    int k = swnum;
    swrec &n = swlist[k];
    node_blank(n);
    copy39(n.word, word, sizeof n.word);
    copy39(n.pos, pos, sizeof n.pos);
    n.position = static_cast<uint8_t>(position);
    n.flags = flags & SW_FLAGMASK;
    swmark[k] = 0;
    swlevel[k] = swdpos[k] = swabbr[k] = 0;
    mside_clear(k);
    ++swnum;
    return 0;
}

int mswadd_cand(const mcand *cand, const mrule6 *rule, const mcapt *src, const drec *rec,
                char mark, uint8_t level, int reg, const char *source)
{
    // Only the texts a rule replaces are copied; the rest is read from cand.
    const char *word = cand->word, *pos = cand->pos, *second = cand->second;
    char wbuf[sizeof cand->word], pbuf[sizeof cand->pos], sbuf[sizeof cand->second];
    if (rule->word && *rule->word) {
        subst(wbuf, sizeof wbuf, rule->word, src ? src->text : "");
        word = wbuf;
    }
    if (rule->pos && *rule->pos) {
        char p[64];
        subst(p, sizeof p, rule->pos, src ? src->code : "");
        if (std::strlen(p) > 4)
            return 1;
        copy39(pbuf, p, sizeof pbuf);
        pos = pbuf;
    }
    if (rule->second && *rule->second) {
        copy39(sbuf, rule->second, sizeof sbuf);
        second = sbuf;
    }
    char number = rule->number ? rule->number : cand->number;
    char gender = rule->gender ? rule->gender : cand->gender;
    if (swnum >= SWMAX - 1) {
        dtrace("***** swlist overflow\n");
        return -1;
    }
    int k = swnum;
    swrec &n = swlist[k];
    n.pclist = PC_EMPTY;
    int r = pccopy(&n.pclist, &cand->pc);
    if (r)
        dtrace("*** property copy error %d\n", r);
    if (rule->prop && *rule->prop) {
        r = pcupdate(&n.pclist, "", rule->prop, PC_PARSE);
        if (r)
            dtrace("*** property update error %d, not added [%s]\n", r, rule->prop);
    }
    copy39(n.word, word, sizeof n.word);
    copy39(n.pos, pos, sizeof n.pos);
    copy39(n.second, second, sizeof n.second);
    n.revkey[0] = '\0';
    copy_long(n.target, cand->target, sizeof n.target);
    for (int32_t &s : n.sect)
        s = -1;
    if (reg && rec) {
        const int32_t *shared = nullptr;
        if (cand->dref)
            for (int j = 1; j < k; ++j)
                if (swlist[j].dref == cand->dref) {
                    shared = swlist[j].sect;
                    break;
                }
        dtrbuf_regist(rec->bin, cand->dref, n.target, source ? source : word, 0, shared, n.sect);
        n.sect[6] = n.sect[7] = -1;
    }
    n.dref = cand->dref;
    n.flags = cand->flags;
    n.number = number;
    n.gender = gender;
    n.longoff = -1;
    n.position = 0;
    n.span = 1;
    n.next[0] = n.prev[0] = SWEND;
    swmark[k] = mark;
    swlevel[k] = level;
    swdpos[k] = swabbr[k] = 0;
    mside_clear(k);
    ++swnum;
    return 0;
}

void mnode_reinit(int node, int position, int span)
{
    swlist[node].position = static_cast<uint8_t>(position);
    swlist[node].span = static_cast<uint8_t>(span);
    swmark[node] = 0;
    swlevel[node] = swdpos[node] = 0;
    for (int32_t &s : swlist[node].sect)
        s = -1;
    mside_clear(node);
    swside[node].count = static_cast<uint16_t>(span);
}

void mnode_copymarks(int to, int from)
{
    swmark[to] = swmark[from];
    swlevel[to] = swlevel[from];
}

void mnode_setprop(int n, const char *name, const char *value, int mode)
{
    pclist h = swlist[n].pclist;
    int r = pcupdate(&h, name, value, mode);
    if (r < 0)
        dtrace("*** property update error %d [%s]\n", r, name);
    swlist[n].pclist = h;
}

void msw_setcount(int n) { swnum = static_cast<uint8_t>(n); }

void msw_clearcodes(int n)
{
    for (int i = 0; i < n && i < SWMAX; ++i) {
        swlist[i].pos[0] = '\0';
        swlist[i].second[0] = '\0';
    }
}

// ---- orgswbuf ---------------------------------------------------------------

int morgsw_add(const char *text)
{
    auto need = static_cast<int32_t>(std::strlen(text)) + 1;
    if (orglen + need > ORG_MAX) {
        dtrace("orgswbuf: Memory alloc error\n");
        return -1;
    }
    if (orglen + need > orgcap) {
        int32_t cap = orglen + need + ORG_STEP;
        auto *p = static_cast<char *>(plat_realloc(orgbuf, static_cast<size_t>(cap)));
        if (!p) {
            dtrace("orgswbuf: Memory alloc error\n");
            return -1;
        }
        if (!orgbuf)
            p[0] = '\0';
        orgbuf = p;
        orgcap = cap;
    }
    int off = orglen;
    std::memcpy(orgbuf + off, text, static_cast<size_t>(need));
    orglen = static_cast<int16_t>(orglen + need);
    return off;
}

const char *morgsw_ptr(int offset)
{
    if (!orgbuf || offset < 1 || offset >= orglen)
        return "";
    return orgbuf + offset;
}

int16_t morgsw_len() { return orglen; }
void morgsw_setlen(int16_t n)
{
    if (n >= 1 && n <= orglen)
        orglen = n;
}
void morgsw_free()
{
    plat_free(orgbuf);
    orgbuf = nullptr;
    orgcap = 0;
    orglen = 1;
}

const char *morgsw_get(int node)
{
    if (node < 0 || node >= SWMAX)
        return "";
    const swrec &n = swlist[node];
    if (n.longoff > 0 && std::strlen(n.word) >= 39) {
        const char *t = morgsw_ptr(n.longoff);
        if (*t)
            return t;
    }
    return n.word;
}

// ---- source spans -----------------------------------------------------------

void mspan_set(int node, int32_t w0, int32_t o0, int32_t w1, int32_t o1)
{
    swspan[node][0] = w0;
    swspan[node][1] = o0;
    swspan[node][2] = w1;
    swspan[node][3] = o1;
}

void mspan_text(int node, char *out, int size)
{
    int n = 0;
    out[0] = '\0';
    int w0 = swspan[node][0], w1 = swspan[node][2];
    if (w0 < 0 || w1 < w0 || w1 >= SNTW_MAX || size < 1)
        return;
    for (int w = w0; w <= w1; ++w) {
        const char *t = sntwtbl[w].text;
        int len = static_cast<int>(strnlen(t, sizeof sntwtbl[w].text));
        int from = w == w0 ? swspan[node][1] : 0;
        int to = w == w1 && swspan[node][3] >= 0 ? swspan[node][3] + 1 : len;
        if (from < 0)
            from = 0;
        if (to > len)
            to = len;
        if (w > w0 && !(sntwtbl[w].flags & SNTW_ATTACHED) && n < size - 1)
            out[n++] = ' ';
        for (int i = from; i < to && n < size - 1; ++i)
            out[n++] = t[i];
    }
    out[n] = '\0';
}

int mspan_match(int node)
{
    // The source text as mspan_text writes it (at most 199 bytes), laid
    // against the word while it is produced: the count stops at the first
    // difference or at the end of either.
    const char *word = morgsw_get(node);
    int w0 = swspan[node][0], w1 = swspan[node][2];
    if (w0 < 0 || w1 < w0 || w1 >= SNTW_MAX)
        return 0;
    bool fold = (sntwtbl[w0].flags & (SNTW_CAPFOLD | SNTW_LOWFIRST)) != 0;
    constexpr int SRCMAX = 199;
    int n = 0;
    auto same = [&](char b) {
        char a = word[n];
        if (!a)
            return false;
        if (fold) {
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
        }
        return a == b;
    };
    for (int w = w0; w <= w1; ++w) {
        const char *t = sntwtbl[w].text;
        constexpr int cap = static_cast<int>(sizeof sntwtbl[w].text);
        int from = w == w0 ? swspan[node][1] : 0;
        int to = w == w1 && swspan[node][3] >= 0 ? swspan[node][3] + 1 : cap;
        if (from < 0)
            from = 0;
        if (from > 0 && from > static_cast<int>(strnlen(t, sizeof sntwtbl[w].text)))
            from = cap;   // the offset is past the word's end: none of it
        if (w > w0 && !(sntwtbl[w].flags & SNTW_ATTACHED) && n < SRCMAX) {
            if (!same(' '))
                return n;
            ++n;
        }
        for (int i = from; i < to && i < cap && t[i] && n < SRCMAX; ++i) {
            if (!same(t[i]))
                return n;
            ++n;
        }
    }
    return n;
}

// ---- links ------------------------------------------------------------------

namespace {

bool left_out(int n) { return swlist[n].span == 0 || mdiv_ispart(n); }

// The linked nodes (neither dropped nor division parts) in node order,
// stably sorted by one end of their linking range, so that the nodes with a
// given start (or end) are one run of the table, in node order.  The runs
// of the keys below KEYS (positions and the connection points numbered just
// above them) are also noted by key, so that most look-ups need no search;
// a stamp tells the runs of this build from those of earlier ones.
struct rangeindex {
    static constexpr int KEYS = 1024;
    uint8_t node[SWMAX];
    int n;
    int side;   // 0 start, 1 end
    uint32_t gen = 0;
    uint32_t stamp[KEYS] = {};
    int16_t first[KEYS], last[KEYS];

    void build(const bool *out, int count, int which)
    {
        side = which;
        n = 0;
        for (int i = 0; i < count; ++i)
            if (!out[i])
                node[n++] = static_cast<uint8_t>(i);
        // insertion sort: stable, and n is at most a few hundred
        for (int i = 1; i < n; ++i) {
            uint8_t x = node[i];
            int32_t key = swrange[x][side];
            int j = i;
            for (; j > 0 && swrange[node[j - 1]][side] > key; --j)
                node[j] = node[j - 1];
            node[j] = x;
        }
        if (++gen == 0) {
            for (uint32_t &t : stamp)
                t = 0;
            gen = 1;
        }
        for (int i = 0; i < n; ++i) {
            int32_t key = swrange[node[i]][side];
            if (key < 0 || key >= KEYS)
                continue;
            if (stamp[key] != gen) {
                stamp[key] = gen;
                first[key] = static_cast<int16_t>(i);
            }
            last[key] = static_cast<int16_t>(i + 1);
        }
    }
    // The run of table indices whose nodes' range (this side) equals key;
    // an empty run when no node has it.
    void run(int32_t key, int *from, int *to) const
    {
        if (key >= 0 && key < KEYS) {
            bool found = stamp[key] == gen;
            *from = found ? first[key] : 0;
            *to = found ? last[key] : 0;
            return;
        }
        int lo = 0, hi = n;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (swrange[node[mid]][side] < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        int e = lo;
        while (e < n && swrange[node[e]][side] == key)
            ++e;
        *from = lo;
        *to = e;
    }
    // The first table index of key's run (key is one a node has).
    int lower(int32_t key) const
    {
        int from, to;
        run(key, &from, &to);
        return from;
    }
};

} // namespace

int mswlink()
{
    int n = swnum;
    static int match[SWMAX];
    static bool out[SWMAX];
    static rangeindex bystart, byend;
    for (int i = 0; i < n; ++i) {
        match[i] = -1;
        out[i] = left_out(i);
    }
    bystart.build(out, n, 0);
    byend.build(out, n, 1);
    int rc = 0;
    for (int u = 0; u < n; ++u) {
        swrec &nu = swlist[u];
        nu.next[0] = SWEND;
        nu.prio[0] = 0;
        if (out[u] || (u != 0 && nu.word[0] == '\0'))
            continue;
        // The first node with this end that has a list of its own: the run
        // of byend for the end is in node order and holds u.
        int t = byend.lower(swrange[u][1]);
        int v = byend.node[t];
        while (v != u && v != 0 && swlist[v].word[0] == '\0')
            v = byend.node[++t];
        if (v != u) {
            std::memcpy(nu.next, swlist[v].next, sizeof nu.next);
            std::memcpy(nu.prio, swlist[v].prio, sizeof nu.prio);
            continue;
        }
        uint8_t list[SWLINKS];
        int cnt = 0;
        bool overflow = false;
        int from, to;
        bystart.run(swrange[u][1], &from, &to);
        for (int t = from; t < to; ++t) {
            int w = bystart.node[t];
            if (cnt >= SWLINKS - 1) {
                overflow = true;
                break;
            }
            int key = swabbr[w] ? 0 : swlist[w].span;
            int at = cnt;
            for (int e = 0; e < cnt; ++e) {
                int x = list[e];
                int kx = swabbr[x] ? 0 : swlist[x].span;
                if (kx > key)
                    continue;
                if (kx < key) {
                    at = e;
                    break;
                }
                if (key == 1 && mdiv_iswhole(w)) {
                    at = e;
                    break;
                }
                if (swrange[w][1] != swrange[x][1])
                    continue;
                if (match[x] < 0)
                    match[x] = mspan_match(x);
                if (match[w] < 0)
                    match[w] = mspan_match(w);
                if (match[x] < match[w]) {
                    at = e;
                    break;
                }
            }
            std::memmove(list + at + 1, list + at, static_cast<size_t>(cnt - at));
            list[at] = static_cast<uint8_t>(w);
            ++cnt;
        }
        if (overflow) {
            dtrace("***** swlist pointer overflow\n");
            rc = -1;
            break;
        }
        if (!cnt) {
            dtrace("***** swlist pointer not exist\n");
            rc = -1;
            break;
        }
        bool abbr = false;
        for (int e = 0; e < cnt; ++e)
            abbr = abbr || swabbr[list[e]];
        for (int e = 0; e < cnt; ++e) {
            int w = list[e];
            int p = swlevel[w];
            if (abbr && !swabbr[w])
                p = p / 2 + 8;
            p &= 0x3F;
            if (swmark[w])
                p |= 0x40;
            if (swdpos[w])
                p |= 0x80;
            nu.next[e] = static_cast<uint8_t>(w);
            nu.prio[e] = static_cast<uint8_t>(p);
        }
        nu.next[cnt] = SWEND;
        nu.prio[cnt] = 0;
    }
    if (rc)
        return rc;
    swlist[0].prev[0] = SWEND;
    for (int v = 1; v < n; ++v) {
        swrec &nv = swlist[v];
        nv.prev[0] = SWEND;
        if (out[v])
            continue;
        // The first node but the start node with this start: the run of
        // bystart for the start is in node order and holds v.
        int t = bystart.lower(swrange[v][0]);
        int s = bystart.node[t];
        if (s == 0)
            s = bystart.node[t + 1];
        if (s != v) {
            std::memcpy(nv.prev, swlist[s].prev, sizeof nv.prev);
            continue;
        }
        int cnt = 0;
        int from, to;
        byend.run(swrange[v][0], &from, &to);
        for (int t = from; t < to; ++t) {
            int w = byend.node[t];
            if (cnt >= SWLINKS - 1) {
                dtrace("***** swlist rev pointer overflow\n");
                return -1;
            }
            nv.prev[cnt++] = static_cast<uint8_t>(w);
        }
        if (!cnt) {
            dtrace("***** swlist rev pointer not exist\n");
            return -1;
        }
        nv.prev[cnt] = SWEND;
    }
    return 0;
}
