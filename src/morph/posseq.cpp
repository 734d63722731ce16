// The part-of-speech path search: after the ordering rules have set the
// link priority codes, turn them into ranks and choose the path from the
// start node to the end node that the host receives as posseq.
//
// Search protocol.  posseq_search(n, d) walks depth-first from node 0,
// taking at depth d the link pslink[d] of the current node.  Its result is
// a depth r to resume at: a caller at depth d with r >= d tries its next
// link (only links whose priority reaches the current level), a caller
// with r < d returns r at once, so the walk unwinds to depth r and changes
// the choice made there.  Negative results unwind to the top:
//
//     -1  the path hook chose the path just built: stop with it
//     -2  give up normally (call budget spent, or the path is final)
//     -3  give up at once (the path budget is spent)
//
//   level loop:  pslevel[0] > pslevel[1] > ... > 0
//      for each level: clear pslink, search from node 0
//        a complete path is "new" for the level when its first step at
//        the level's priority (level 0: first link or top priority) exists;
//        a new path is accepted unless the hook rejects it, and its prefix
//        up to that step is recorded so later levels do not walk it again.
//
// The first accepted path is the answer unless the hook chose one; with
// none accepted the search fails (-1).
#include <cstring>

#include "dic/prd.h"
#include "env/dsw.h"
#include "env/dtext.h"
#include "morph/filrule_layout.h"
#include "morph/ichiod.h"
#include "morph/mswlist.h"
#include "morph/ordrule.h"
#include "morph/posseq.h"

uint8_t posseq[128];
ps_hookfn ps_hook = hk_nop_b;

namespace {

constexpr int PS_DEPTH = 100;
constexpr int PS_CALLS = 2000;
constexpr int PS_PATHS = 200;
constexpr int PS_TAIL = 1600;
constexpr int PS_COVER = 250;

uint8_t pslink[PS_DEPTH + 1];
uint8_t pslevel[260];
int pslevidx;
uint8_t pscover[PS_COVER];
uint8_t pstail[PS_TAIL];
int16_t pstailidx[PS_DEPTH + 1];
uint8_t psfirst[PS_DEPTH + 1];
bool psfirstset;
int pspathlen;                 // steps of the path posseq_search built last
int pscalls, pspaths;
uint8_t psflags;
int16_t pshookarg;
int psbudget = 1;

bool node_ok(int n) { return n >= 0 && n < swnum && n != SWEND; }
bool is_end(int n) { return swlist[n].word[0] == 0; }

int nlinks(const swrec &s)
{
    int k = 0;
    while (k < SWLINKS - 1 && s.next[k] != SWEND)
        ++k;
    return k;
}

// Copies a path of node numbers ended by the end node; its length.
int pathcopy(uint8_t *to, const uint8_t *from)
{
    int i = 0;
    for (; i < PS_DEPTH; ++i) {
        to[i] = from[i];
        if (!node_ok(from[i]) || is_end(from[i]))
            return i + 1;
    }
    return i;
}

void posseq_digit(const char *) {}

// Turns the priority codes (value, mode, marks) into absolute values and
// sorts every node's links by them.
void posseq_levels_abs()
{
    int base = 0;
    uint8_t lastflags = 0;
    for (int n = 0; n < swnum; ++n) {
        const swrec &s = swlist[n];
        for (int k = 0, m = nlinks(s); k < m; ++k) {
            uint8_t p = s.prio[k];
            if ((p & 0x30) == 0 && (p & 0x0F) && (p & 0x0F) > base)
                base = p & 0x0F;
            if (p & 0xC0)
                lastflags = p & 0xC0;
        }
    }
    if (base < 8)
        base = 8;
    for (int n = 0; n < swnum; ++n) {
        swrec &s = swlist[n];
        int m = nlinks(s);
        bool high = false, marked = false;
        for (int k = 0; k < m; ++k) {
            uint8_t p = s.prio[k];
            if ((p & 0x30) == 0 && (p & 0x0F) > 8)
                high = true;
            if (p & 0xC0)
                marked = true;
        }
        for (int k = 0; k < m; ++k) {
            uint8_t p = s.prio[k];
            int v = p & 0x0F, mode = (p >> 4) & 3, abs;
            int d = (high ? 8 : base) + 15;
            if (mode == 0 && v)
                abs = v + 15;
            else if (mode == 1)
                abs = d - v;
            else if (mode == 2)
                abs = d + v;
            else
                abs = d;
            s.prio[k] = uint8_t((p & 0xC0) | (abs & 0x3F));
            if (!marked)
                s.prio[k] |= lastflags;
        }
    }
}

} // namespace

// Stable selection sort of a node's links by descending priority byte;
// equal bytes put the link into the longer target first.
void posseq_linksort(uint8_t *next, uint8_t *prio)
{
    int m = 0;
    while (m < SWLINKS - 1 && next[m] != SWEND)
        ++m;
    for (int i = 0; i < m; ++i) {
        int best = i;
        for (int j = i + 1; j < m; ++j) {
            if (prio[j] > prio[best])
                best = j;
            else if (prio[j] == prio[best] && node_ok(next[j]) && node_ok(next[best]) &&
                     swlist[next[j]].span > swlist[next[best]].span)
                best = j;
        }
        uint8_t nb = next[best], pb = prio[best];
        for (int j = best; j > i; --j) {
            next[j] = next[j - 1];
            prio[j] = prio[j - 1];
        }
        next[i] = nb;
        prio[i] = pb;
    }
}

// Replaces every link's absolute value (bits 0-5) by its rank 1-15.
void posseq_rank()
{
    bool used[46] = {};
    int count = 0;
    for (int n = 0; n < swnum; ++n) {
        const swrec &s = swlist[n];
        if (!s.span)
            continue;
        for (int k = 0, m = nlinks(s); k < m; ++k) {
            int v = s.prio[k] & 0x3F;
            if (v >= 1 && v <= 45 && !used[v]) {
                used[v] = true;
                ++count;
            }
        }
    }
    uint8_t rank[64] = {};
    if (count < 15) {
        for (int v = 16; v <= 30; ++v)
            if (used[v])
                rank[v] = uint8_t(v - 15);
        int r = 15;
        for (int v = 45; v >= 1; --v) {
            if (!used[v])
                continue;
            if (r > v - 15)
                break;
            rank[v] = uint8_t(r--);
        }
        r = 1;
        for (int v = 1; v <= 45; ++v) {
            if (!used[v])
                continue;
            if (v > 15 && r < v - 15)
                break;
            rank[v] = uint8_t(r++);
        }
    } else {
        int r = 15;
        for (int v = 45; v >= 1; --v)
            if (used[v]) {
                rank[v] = uint8_t(r);
                if (r > 1)
                    --r;
            }
    }
    for (int n = 0; n < swnum; ++n) {
        swrec &s = swlist[n];
        for (int k = 0, m = nlinks(s); k < m; ++k)
            s.prio[k] = uint8_t((s.prio[k] & 0xC0) | rank[s.prio[k] & 0x3F]);
    }
}

// Absolute values, link order, ranks and the level list of the search.
void posseq_levels()
{
    posseq_levels_abs();
    for (int n = 0; n < swnum; ++n)
        posseq_linksort(swlist[n].next, swlist[n].prio);
    posseq_rank();
    int nl = 0;
    pslevel[0] = 0;
    for (int n = 0; n < swnum; ++n) {
        const swrec &s = swlist[n];
        if (s.span && nlinks(s) && s.prio[0] > pslevel[0])
            pslevel[0] = s.prio[0];
    }
    if (pslevel[0])
        nl = 1;
    for (int n = 0; n < swnum; ++n) {
        const swrec &s = swlist[n];
        if (!s.span)
            continue;
        for (int k = 1, m = nlinks(s); k < m; ++k) {
            uint8_t p = s.prio[k];
            if (!p)
                continue;
            int at = 0;
            while (at < nl && pslevel[at] > p)
                ++at;
            if (at < nl && pslevel[at] == p)
                continue;
            for (int j = nl; j > at; --j)
                pslevel[j] = pslevel[j - 1];
            pslevel[at] = p;
            ++nl;
        }
    }
    pslevel[nl] = 0;
    pslevidx = 0;
}

// Counts the nodes covering each position (positions below 250 only).
void posseq_cover()
{
    std::memset(pscover, 0, sizeof pscover);
    for (int n = 1; n < swnum; ++n) {
        const swrec &s = swlist[n];
        if (!s.span || !s.word[0])
            continue;
        for (int p = s.position; p < s.position + s.span && p < PS_COVER; ++p)
            ++pscover[p];
    }
}

void posseq_budget()
{
    int p = 0;
    for (int n = 0; n < swnum; ++n)
        if (swlist[n].position > p)
            p = swlist[n].position;
    psbudget = 1;
    uint32_t size;
    const uint8_t *s = frl_budgets(&size);
    for (uint32_t o = 0; s && o + FRL_RECSIZE <= size && s[o]; o += FRL_RECSIZE) {
        frl_budget b = frl_rdbudget(s + o);
        if (b.low <= p - 1 && p - 1 <= b.high)
            psbudget = int(b.v1);
    }
}

namespace {

// Records posseq[start..u] as a tried prefix, dropping the oldest entries
// when the table or its bytes run out.
void tail_add(int start, int u)
{
    int len = u - start + 2;
    if (len > PS_TAIL || len < 2)
        return;
    int used = 0, cnt = 0;
    while (cnt < PS_DEPTH && pstailidx[cnt] >= 0)
        ++cnt;
    if (cnt)
        used = pstailidx[cnt - 1] + [&] {
            int e = pstailidx[cnt - 1];
            while (e < PS_TAIL && pstail[e] != SWEND)
                ++e;
            return e - pstailidx[cnt - 1] + 1;
        }();
    auto drop_oldest = [&] {
        int shift = cnt > 1 ? pstailidx[1] : used;
        std::memmove(pstail, pstail + shift, size_t(used - shift));
        for (int i = 1; i < cnt; ++i)
            pstailidx[i - 1] = int16_t(pstailidx[i] - shift);
        --cnt;
        pstailidx[cnt] = -1;
        used -= shift;
    };
    if (cnt == PS_DEPTH)
        drop_oldest();
    while (cnt && used + len > PS_TAIL)
        drop_oldest();
    pstailidx[cnt] = int16_t(used);
    std::memcpy(pstail + used, posseq + start, size_t(len - 1));
    pstail[used + len - 1] = SWEND;
    if (cnt + 1 <= PS_DEPTH)
        pstailidx[cnt + 1] = -1;
}

// A complete path at depth d: the test of steps 6-14 of the protocol.
int path_done(int d, int *start)
{
    // Build posseq from the chosen links.
    int cur = 0, len = 0;
    for (int i = 0; i < d && i < PS_DEPTH; ++i) {
        int nx = swlist[cur].next[pslink[i]];
        if (!node_ok(nx))
            return d;
        posseq[len++] = uint8_t(nx);
        cur = nx;
        if (is_end(cur))
            break;
    }
    pspathlen = len;
    if (psflags == 0) {
        for (int t = 0; t < PS_DEPTH && pstailidx[t] >= 0; ++t) {
            const uint8_t *pre = pstail + pstailidx[t];
            int j = 0;
            while (j < len && posseq[j] != pre[0])
                ++j;
            if (j == len)
                continue;
            int m = 0;
            while (pre[m] != SWEND && j + m < len && posseq[j + m] == pre[m])
                ++m;
            if (pre[m] == SWEND && j + m < len)
                return j + m - 1;
        }
    }
    // Level test.
    int u = -1;
    cur = 0;
    for (int i = 0; i < len; ++i) {
        uint8_t pr = swlist[cur].prio[pslink[i]];
        if (pslevidx == 0) {
            if (pslink[i] == 0 || pr == pslevel[0]) {
                u = i;
                break;
            }
        } else if (pslink[i] != 0 && pr == pslevel[pslevidx]) {
            u = i;
            break;
        }
        cur = posseq[i];
    }
    if (++pspaths >= PS_PATHS)
        return -3;
    if (u < 0)
        return d;
    int step = u;
    int h = ps_hook(1, 0, 0, &step, *start, 0, pshookarg);
    if (h < 0)
        return d;   // rejected: not accepted
    pshookarg = 0;
    psflags |= 1;
    pscalls = 0;
    if (!psfirstset) {
        std::memcpy(psfirst, posseq, size_t(len));
        psfirstset = true;
    }
    if (h > 0)
        return -1;
    bool ambiguous = false;
    for (int i = *start; i <= u && !ambiguous; ++i) {
        const swrec &s = swlist[posseq[i]];
        for (int p = s.position; p < s.position + s.span && p < PS_COVER; ++p)
            if (pscover[p] > 1)
                ambiguous = true;
    }
    if (!ambiguous)
        return -2;
    tail_add(*start, u);
    psflags &= uint8_t(~0x10);
    return u;
}

int posseq_search(int n, int d, int *start)
{
    if (is_end(n) && !(n == 0 && d == 0))
        return path_done(d, start);
    if (++pscalls > PS_CALLS)
        return -2;
    if (d >= PS_DEPTH)
        return d;
    const swrec &s = swlist[n];
    int m = nlinks(s);
    int r = d + 1;
    if (pslink[d] < m && node_ok(s.next[pslink[d]]))
        r = posseq_search(s.next[pslink[d]], d + 1, start);
    if (r >= d) {
        while (*start <= d) {
            int idx = pslink[d] + 1;
            if (idx >= m || s.prio[idx] < pslevel[pslevidx])
                break;
            std::memset(pslink + d + 1, 0, size_t(PS_DEPTH - d));
            pslink[d] = uint8_t(idx);
            if (!node_ok(s.next[idx]))
                continue;
            r = posseq_search(s.next[idx], d + 1, start);
            if (r < d)
                break;
        }
    }
    return r;
}

int posseq_finish(int normal)
{
    if (!psfirstset)
        return -1;
    pathcopy(posseq, psfirst);
    if (!normal) {
        posseq_budget();
        int step = 0, start = 0;
        ps_hook(1, 1, 0, &step, start, 0, pshookarg);
    }
    return 0;
}

} // namespace

int posseq_extract(int reentry, int)
{
    if (reentry)
        return -1;
    dapi_yield(1);
    if (sysmode == 0 && swnum == 3 && !std::strcmp(swlist[1].pos, "dig") && swlist[1].word[0] &&
        std::strspn(swlist[1].word, "0123456789") == std::strlen(swlist[1].word)) {
        posseq_digit(swlist[1].word);
        posseq[0] = 1;
        posseq[1] = 2;
        return 1;
    }
    pshookarg = -1;
    psfirstset = false;
    pspaths = 0;
    pscalls = 0;
    for (int n = 1; n < swnum; ++n) {
        const swrec &s = swlist[n];
        if (!s.word[0] || !s.pos[0] || prd_op(3, s.word, s.pos) != 1)
            continue;
        for (int k = 0; k < SWLINKS - 1 && s.prev[k] != SWEND; ++k) {
            if (!node_ok(s.prev[k]))
                continue;
            swrec &p = swlist[s.prev[k]];
            for (int j = 0; j < SWLINKS - 1 && p.next[j] != SWEND; ++j)
                if (p.next[j] == n)
                    p.prio[j] |= 0x80;
        }
    }
    ichiji_exec();
    posseq_levels();
    posseq_cover();
    posseq_budget();
    psflags = 0x11;
    pstailidx[0] = -1;
    int start = 0;
    while (pslevel[pslevidx] != 0) {
        std::memset(pslink, 0, sizeof pslink);
        int r = posseq_search(0, 0, &start);
        if (r == -1)
            return 1;
        if (r == -3)
            return posseq_finish(0);
        if (r == -2)
            break;
        ++pslevidx;
        psflags &= uint8_t(~1);
    }
    return posseq_finish(1);
}

int posseq_budgetval() { return psbudget; }
const uint8_t *posseq_levellist() { return pslevel; }
int posseq_pathcount() { return pspaths; }
int posseq_callcount() { return pscalls; }
