// Loading of morph.dic and morph_rd.dic, and the look-ups over their word
// list, key table, name lists, cut words, irregular table and proper-noun
// blocks.
//
// Both files are mapped whole and used in place.  Before anything is
// published the loader checks the whole file: header, section order and
// extents, every offset of every row against its pool, counts against
// section sizes, sort orders that the binary searches rely on, tree and
// condition links that must point above themselves (so every walk ends)
// and their nesting, and for morph_rd.dic every block's key directory.  A
// file that fails any check is unmapped and the start-up reports 220.
// The checks of morph.dic (chk_*) go table by table in the order the
// builder writes them, each filling in the counts it establishes.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dic/dicset.h"
#include "dic/dmemo.h"
#include "env/cpath.h"
#include "env/dsw.h"
#include "env/fmap.h"
#include "env/memocheck.h"
#include "env/rval.h"
#include "morph/ichiod.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/mreader.h"
#include "morph/mswlist.h"
#include "morph/mtxtidx.h"
#include "morph/mword.h"

mdic_tabs mdic;
mrd_tabs mrd;
uint8_t mhook_arg[2];

namespace {

// The irregular tables behind morph.h's read-only names.
struct irgtab {
    const uint8_t *rec;
    const char *txt;
    uint32_t num, txtsize;
};
irgtab irg_use = {nullptr, nullptr, 0, 0}, irg_sys = {nullptr, nullptr, 0, 0};

} // namespace

const uint8_t *const &mirg_rec = irg_use.rec;
const char *const &mirg_txt = irg_use.txt;
const uint32_t &mirg_num = irg_use.num;
const uint32_t &mirg_txtsize = irg_use.txtsize;
const uint8_t *const &mirg_sysrec = irg_sys.rec;
const char *const &mirg_systxt = irg_sys.txt;
const uint32_t &mirg_sysnum = irg_sys.num;
const uint32_t &mirg_syspool = irg_sys.txtsize;
const uint32_t &mirg_gen = ep_values[EP_USERIRG];

void mirg_install(const uint8_t *rec, const char *txt, uint32_t num, uint32_t txtsize)
{
    irg_use = {rec, txt, num, txtsize};
    ep_move(EP_USERIRG);
}

void mirg_restore()
{
    irg_use = irg_sys;
    ep_move(EP_USERIRG);
}

void mirg_setsys(const uint8_t *rec, const char *txt, uint32_t num, uint32_t pool)
{
    irg_sys = {rec, txt, num, pool};
    mirg_restore();
}

namespace {

fmaprec mfmap, mrdmap;

// Checking helpers over one image.
struct chk {
    const mdic_tabs &t;
    bool in(int s, uint32_t off) const { return off < t.len[s]; }
    // A relative text: base + rel inside the pool.
    bool rel(int s, uint32_t base, uint8_t r) const { return in(s, base + r); }
    const char *txt(int s, uint32_t off) const
    {
        return reinterpret_cast<const char *>(t.sec[s]) + off;
    }
    // The text of row i of section s, rows of `size` bytes that open with
    // an s16 offset into pool p (checked already).
    const char *rowtxt(int s, int size, int p, int i) const
    {
        return txt(p, static_cast<uint32_t>(rd_les16(t.sec[s] + i * size)));
    }
    // Whether rows i - 1 and i of such a section are in order: strictly
    // ascending, or with `strict` false not descending.
    bool inorder(int s, int size, int p, int i, bool strict) const
    {
        int k = std::strcmp(rowtxt(s, size, p, i - 1), rowtxt(s, size, p, i));
        return strict ? k < 0 : k <= 0;
    }
    // Whether rows [0, n) of such a section are all in order.
    bool sorted(int s, int size, int p, int n, bool strict) const
    {
        for (int i = 1; i < n; ++i)
            if (!inorder(s, size, p, i, strict))
                return false;
        return true;
    }
    // Whether rows [0, n) of section s (`size` bytes, an s16 text base into
    // pool p first) keep the relative texts at bytes `fields` inside p.
    bool rels(int s, int size, int p, int n, std::initializer_list<int> fields) const
    {
        for (int i = 0; i < n; ++i) {
            const uint8_t *r = t.sec[s] + i * size;
            auto b = static_cast<uint32_t>(rd_les16(r));
            for (int k : fields)
                if (!rel(p, b, r[k]))
                    return false;
        }
        return true;
    }
};

bool pool_ok(const uint8_t *p, uint32_t n) { return n >= 1 && p[0] == 0 && p[n - 1] == 0; }

// Rows of 4 or 8 bytes ended by a negative s16: their count, or -1 when
// no end marker lies inside the section or an offset leaves the pool.
int rows_upto_end(const mdic_tabs &t, int s, int size, int pool)
{
    int n = 0;
    for (uint32_t o = 0; o + 2 <= t.len[s]; o += static_cast<uint32_t>(size), ++n) {
        int16_t v = rd_les16(t.sec[s] + o);
        if (v < 0)
            return o + static_cast<uint32_t>(size) <= t.len[s] ? n : -1;
        if (static_cast<uint32_t>(v) >= t.len[pool] || o + static_cast<uint32_t>(size) > t.len[s])
            return -1;
    }
    return -1;
}

// Nesting of the rule tree from node i (siblings loop, children nest).
bool tree_nest(const mdic_tabs &t, std::vector<int> &depth)
{
    // Indices rise along every link, so one pass from the top computes the
    // deepest chain below each node.
    std::vector<int> chain(static_cast<size_t>(t.treecnt), 0);
    for (int i = t.treecnt - 1; i >= 0; --i) {
        const uint8_t *n = t.sec[MS_TREE] + i * MF_TREENODE;
        auto child = rd_le16(n + 2);
        int16_t sib = rd_les16(n + 6);
        int own = 1;
        if (child & MT_CHILD)
            own = 1 + chain[child & 0x7FFF];
        depth[static_cast<size_t>(i)] = own;
        chain[static_cast<size_t>(i)] = sib >= 0 ? std::max(own, chain[static_cast<size_t>(sib)]) : own;
        if (chain[static_cast<size_t>(i)] > MF_NESTMAX)
            return false;
    }
    return true;
}

// ---- morph.dic, table by table in the builder's order ----------------------

// The section table: offsets 4-aligned, ascending, inside the file; every
// pool framed by NULs.  Fills t.sec and t.len.
bool chk_sections(const uint8_t *p, uint32_t n, mdic_tabs &t)
{
    uint32_t prev = MF_HEADER;
    for (int s = 0; s < MS_COUNT; ++s) {
        uint32_t off = rd_le32(p + MF_SECT[s]);
        if (off % 4 || off < prev || off > n)
            return false;
        t.sec[s] = p + off;
        prev = off;
    }
    for (int s = 0; s < MS_COUNT; ++s) {
        uint32_t end = s + 1 < MS_COUNT ? static_cast<uint32_t>(t.sec[s + 1] - p) : n;
        t.len[s] = end - static_cast<uint32_t>(t.sec[s] - p);
        if (mf_ispool(s) && !pool_ok(t.sec[s], t.len[s]))
            return false;
    }
    return true;
}

// The header's counts: the reserved words 0, every count within its
// section and its field's range.  Fills the counts of t.
bool chk_counts(const uint8_t *p, mdic_tabs &t)
{
    for (int w : {192, 208, 240})
        if (rd_le32(p + w))
            return false;
    t.cutcnt = p[MF_CUTCNT];
    t.irgcnt = static_cast<int>(rd_le32(p + MF_IRGCNT));
    t.irgpool = rd_le32(p + MF_IRGPOOL);
    t.numcnt = static_cast<int>(rd_le32(p + MF_NUMCNT));
    t.rulecnt = static_cast<int>(rd_le32(p + MF_RULECNT));
    t.treecnt = static_cast<int>(rd_le32(p + MF_TREECNT));
    t.condcnt = static_cast<int>(rd_le32(p + MF_CONDCNT));
    t.letcnt = static_cast<int>(rd_le32(p + MF_LETCNT));
    t.keycnt = static_cast<int>(rd_le32(p + MF_KEYCNT));
    auto fits = [&](int s, int64_t cnt, int size) {
        return cnt >= 0 && cnt * size <= static_cast<int64_t>(t.len[s]);
    };
    return fits(MS_CUT, t.cutcnt, MF_CUTROW) && fits(MS_IRG, t.irgcnt, MF_RECSIZE) &&
           fits(MS_RULE, t.rulecnt, MF_RECSIZE) && fits(MS_TREE, t.treecnt, MF_TREENODE) &&
           t.treecnt >= 1 && t.treecnt <= 0x7FFF && fits(MS_COND, t.condcnt, 2) &&
           t.condcnt <= MC_LOW && fits(MS_LET, t.letcnt, MF_LETROW) && fits(MS_KEY, t.keycnt, 2) &&
           t.irgpool <= t.len[MS_IRGTXT] && t.irgpool >= 1 && t.rulecnt <= 0x7FFF &&
           t.sec[MS_IRGTXT][t.irgpool - 1] == 0;
}

// Cut words: sorted, alternatives at most 4, first-position length below
// the word's.
bool chk_cuts(const mdic_tabs &t)
{
    chk c{t};
    for (int i = 0; i < t.cutcnt; ++i) {
        const uint8_t *r = t.sec[MS_CUT] + i * MF_CUTROW;
        int16_t w = rd_les16(r);
        if (w < 0 || !c.in(MS_CUTTXT, static_cast<uint32_t>(w)))
            return false;
        auto base = static_cast<uint32_t>(w);
        int nalt = r[2] & 0x0F, mark = r[2] >> 4;
        size_t wl = std::strlen(c.txt(MS_CUTTXT, base));
        if (nalt > MF_CUTALT || (nalt && (mark < 1 || static_cast<size_t>(mark) >= wl)))
            return false;
        for (int k = 3; k < MF_CUTROW; ++k)
            if (!c.rel(MS_CUTTXT, base, r[k]))
                return false;
        if (i && !c.inorder(MS_CUT, MF_CUTROW, MS_CUTTXT, i, true))
            return false;
    }
    return true;
}

// Irregular records: offsets inside their pool, sorted by headword.
bool chk_irregular(const mdic_tabs &t)
{
    chk c{t};
    for (int i = 0; i < t.irgcnt; ++i) {
        const uint8_t *r = t.sec[MS_IRG] + i * MF_RECSIZE;
        uint32_t h = rd_le32(r);
        if (h >= t.irgpool)
            return false;
        for (int k : {MR_HEAD, MR_HPOS, MR_FLAGS, MR_WORD, MR_POS, MR_SECOND, MR_PROP})
            if (h + r[k] >= t.irgpool)
                return false;
        if (i && std::strcmp(c.txt(MS_IRGTXT, rd_le32(r - MF_RECSIZE)), c.txt(MS_IRGTXT, h)) > 0)
            return false;
    }
    return true;
}

// Inflection rows inside their pool; reversed-ending rows naming a row;
// letter rows ascending, each over a sorted run of endings that begin with
// its letter.  Fills t.inflcnt and t.revcnt.
bool chk_inflection(mdic_tabs &t)
{
    chk c{t};
    t.inflcnt = rows_upto_end(t, MS_INFL, MF_ROW4, MS_INFLTXT);
    if (t.inflcnt < 0 || t.inflcnt > MF_INFLMAX)
        return false;
    if (!c.rels(MS_INFL, MF_ROW4, MS_INFLTXT, t.inflcnt, {2, 3}))
        return false;
    t.revcnt = static_cast<int>(t.len[MS_REV] / MF_ROW4);
    for (int i = 0; i < t.revcnt; ++i) {
        const uint8_t *r = t.sec[MS_REV] + i * MF_ROW4;
        int16_t o = rd_les16(r);
        if (o < 0 || !c.in(MS_REVTXT, static_cast<uint32_t>(o)) || r[2] >= t.inflcnt)
            return false;
    }
    for (int i = 0; i < t.letcnt; ++i) {
        const uint8_t *r = t.sec[MS_LET] + i * MF_LETROW;
        int16_t f = rd_les16(r + 2), l = rd_les16(r + 4);
        if (f < 0 || l < f || l >= t.revcnt)
            return false;
        if (i && r[0] <= r[-MF_LETROW])
            return false;
        for (int k = f; k <= l; ++k) {
            if (static_cast<uint8_t>(c.rowtxt(MS_REV, MF_ROW4, MS_REVTXT, k)[0]) != r[0])
                return false;
            if (k > f && !c.inorder(MS_REV, MF_ROW4, MS_REVTXT, k, false))
                return false;
        }
    }
    return true;
}

// Rule records: text base and offsets inside the rule texts.
bool chk_rules(const mdic_tabs &t)
{
    chk c{t};
    for (int i = 0; i < t.rulecnt; ++i) {
        const uint8_t *r = t.sec[MS_RULE] + i * MF_RECSIZE;
        int16_t b = rd_les16(r + MR_TEXTS);
        if (b < 0 || !c.in(MS_RULETXT, static_cast<uint32_t>(b)))
            return false;
        for (int k : {MR_HEAD, MR_HPOS, MR_FLAGS, MR_WORD, MR_POS, MR_SECOND, MR_PROP})
            if (!c.rel(MS_RULETXT, static_cast<uint32_t>(b), r[k]))
                return false;
    }
    return true;
}

// Number words: inside their pool, sorted by cardinal word.  The rows
// found (at least the header's count) into t.numcnt.
bool chk_numbers(mdic_tabs &t)
{
    chk c{t};
    int nn = rows_upto_end(t, MS_NUM, MF_ROW4, MS_NUMTXT);
    if (nn < 0 || nn < t.numcnt)
        return false;
    t.numcnt = nn;
    if (!c.rels(MS_NUM, MF_ROW4, MS_NUMTXT, nn, {2, 3}))
        return false;
    for (int i = 1; i < nn; ++i) {
        const uint8_t *r = t.sec[MS_NUM] + i * MF_ROW4, *q = r - MF_ROW4;
        if (std::strcmp(c.txt(MS_NUMTXT, static_cast<uint32_t>(rd_les16(q)) + q[2]),
                        c.txt(MS_NUMTXT, static_cast<uint32_t>(rd_les16(r)) + r[2])) >= 0)
            return false;
    }
    return true;
}

// The word list: strictly ascending.  Fills t.wordcnt.
bool chk_words(mdic_tabs &t)
{
    chk c{t};
    t.wordcnt = rows_upto_end(t, MS_WORD, MF_ROW4, MS_WORDTXT);
    return t.wordcnt >= 0 && c.sorted(MS_WORD, MF_ROW4, MS_WORDTXT, t.wordcnt, true);
}

// Prefixes: inside their pool, ascending.  Fills t.pfxcnt.
bool chk_prefixes(mdic_tabs &t)
{
    chk c{t};
    t.pfxcnt = rows_upto_end(t, MS_PFX, MF_ROW4, MS_PFXTXT);
    return t.pfxcnt >= 0 && c.rels(MS_PFX, MF_ROW4, MS_PFXTXT, t.pfxcnt, {2}) &&
           c.sorted(MS_PFX, MF_ROW4, MS_PFXTXT, t.pfxcnt, false);
}

// Suffixation rows: their texts inside the pool.  Fills t.sfxcnt.
bool chk_suffixes(mdic_tabs &t)
{
    chk c{t};
    t.sfxcnt = rows_upto_end(t, MS_SFX, MF_SFXROW, MS_SFXTXT);
    return t.sfxcnt >= 0 && c.rels(MS_SFX, MF_SFXROW, MS_SFXTXT, t.sfxcnt, {2, 3, 5, 6});
}

// Tree: conditions known, rules in range, links above the node, nesting
// within MF_NESTMAX.
bool chk_tree(const mdic_tabs &t)
{
    for (int i = 0; i < t.treecnt; ++i) {
        const uint8_t *nd = t.sec[MS_TREE] + i * MF_TREENODE;
        int16_t cn = rd_les16(nd), first = rd_les16(nd + 2), last = rd_les16(nd + 4),
                sib = rd_les16(nd + 6);
        auto child = rd_le16(nd + 2);
        if (cn < -1 || cn >= t.condcnt)
            return false;
        if (sib != -1 && (sib <= i || sib >= t.treecnt))
            return false;
        if (child & MT_CHILD) {
            int ch = child & 0x7FFF;
            if (ch <= i || ch >= t.treecnt)
                return false;
        } else if (!(first == 0 && last == -1) &&
                   (first < 0 || last < first || last >= t.rulecnt)) {
            return false;
        }
    }
    std::vector<int> depth(static_cast<size_t>(t.treecnt));
    return tree_nest(t, depth);
}

// Conditions: operands above, nesting within MF_NESTMAX, tests inside the
// texts with a known selector.
bool chk_conds(const mdic_tabs &t)
{
    chk c{t};
    std::vector<int> cdepth(static_cast<size_t>(t.condcnt), 1);
    for (int i = t.condcnt - 1; i >= 0; --i) {
        auto v = rd_le16(t.sec[MS_COND] + 2 * i);
        uint16_t type = v & MC_TYPE, low = v & MC_LOW;
        if (type == MC_TYPE)
            return false;
        if (type) {
            if (low <= i || low + 1 >= t.condcnt)
                return false;
            cdepth[static_cast<size_t>(i)] =
                1 + std::max(cdepth[low], cdepth[static_cast<size_t>(low) + 1]);
            if (cdepth[static_cast<size_t>(i)] > MF_NESTMAX)
                return false;
        } else {
            if (!c.in(MS_CONDTXT, low))
                return false;
            auto sel = static_cast<uint8_t>(*c.txt(MS_CONDTXT, low));
            if ((sel & 0xF0) != MC_SEL && (sel & 0xF0) != MC_NOT)
                return false;
            if ((sel & 0x0F) > 2)
                return false;
        }
    }
    return true;
}

// Name lists: counts fit, offsets inside, keys ascending.  Fills
// t.namecnt and t.namefirst.
bool chk_names(mdic_tabs &t)
{
    chk c{t};
    if (t.len[MS_NAMECNT] < 4 * MF_NAMELISTS)
        return false;
    uint64_t total = 0;
    for (int l = 0; l < MF_NAMELISTS; ++l) {
        t.namecnt[l] = rd_le32(t.sec[MS_NAMECNT] + 4 * l);
        t.namefirst[l] = static_cast<uint32_t>(total);
        total += t.namecnt[l];
    }
    if (total * 4 > t.len[MS_NAME])
        return false;
    for (int l = 0; l < MF_NAMELISTS; ++l)
        for (uint32_t i = 0; i < t.namecnt[l]; ++i) {
            const uint8_t *e = t.sec[MS_NAME] + 4 * (t.namefirst[l] + i);
            if (!c.in(MS_NAMETXT, rd_le16(e)) || !c.in(MS_NAMETXT, rd_le16(e + 2)))
                return false;
            if (i && std::strcmp(c.txt(MS_NAMETXT, rd_le16(e - 4)), c.txt(MS_NAMETXT, rd_le16(e))) >= 0)
                return false;
        }
    return true;
}

// Key table: key and value inside, keys strictly ascending.
bool chk_keys(const mdic_tabs &t)
{
    chk c{t};
    for (int i = 0; i < t.keycnt; ++i) {
        int16_t o = rd_les16(t.sec[MS_KEY] + 2 * i);
        if (o < 0 || !c.in(MS_KEYTXT, static_cast<uint32_t>(o)))
            return false;
        uint32_t v = static_cast<uint32_t>(o) + static_cast<uint32_t>(std::strlen(c.rowtxt(MS_KEY, 2, MS_KEYTXT, i))) + 1;
        if (!c.in(MS_KEYTXT, v))
            return false;
        if (i && !c.inorder(MS_KEY, 2, MS_KEYTXT, i, true))
            return false;
    }
    return true;
}

} // namespace

int mchk_morph(const uint8_t *p, uint32_t n, mdic_tabs *out)
{
    if (!p || n < MF_HEADER)
        return -1;
    if (!std::memchr(p, 0, 32) || std::strcmp(reinterpret_cast<const char *>(p), MF_VERSION))
        return -1;
    mdic_tabs t{};
    if (!chk_sections(p, n, t) || !chk_counts(p, t) || !chk_cuts(t) || !chk_irregular(t) ||
        !chk_inflection(t) || !chk_rules(t) || !chk_numbers(t) || !chk_words(t) ||
        !chk_prefixes(t) || !chk_suffixes(t) || !chk_tree(t) || !chk_conds(t) || !chk_names(t) ||
        !chk_keys(t))
        return -1;
    *out = t;
    return 0;
}

int mchk_morph_rd(const uint8_t *p, uint32_t n, mrd_tabs *out)
{
    if (!p || n < MRD_HEADER)
        return -1;
    if (!std::memchr(p, 0, 16) || std::strcmp(reinterpret_cast<const char *>(p), MRD_VERSION))
        return -1;
    if (rd_le32(p + MRD_ORDER) != 1 || rd_le32(p + MRD_NSECT) != MRD_SECTS)
        return -1;
    mrd_tabs t{};
    for (int s = 0; s < MRD_SECTS; ++s) {
        uint32_t off = rd_le32(p + MRD_SECT + 8 * s), w = rd_le32(p + MRD_SECT + 8 * s + 4);
        uint64_t len = s == MRS_INDEX ? uint64_t{w} * 4 : w;
        if (s == MRS_INDEX)
            t.nblocks = w;
        if (off < MRD_HEADER || off > n || len > n - off)
            return -1;
        t.sec[s] = p + off;
        t.len[s] = static_cast<uint32_t>(len);
    }
    if (t.len[MRS_CLASS] < 8 * MRD_CLASSES || t.len[MRS_BITMAP] < MRD_BITMAP ||
        uint64_t{t.nblocks} * MRD_BLOCK != t.len[MRS_BLOCK] ||
        !pool_ok(t.sec[MRS_ENDTXT], t.len[MRS_ENDTXT]) ||
        !pool_ok(t.sec[MRS_INDEXTXT], t.len[MRS_INDEXTXT]))
        return -1;
    uint32_t npair = t.len[MRS_PAIR] / 4;
    for (int k = 0; k < MRD_CLASSES; ++k) {
        uint64_t f = rd_le32(t.sec[MRS_CLASS] + 8 * k), c = rd_le32(t.sec[MRS_CLASS] + 8 * k + 4);
        if (f + c > npair)
            return -1;
    }
    for (uint32_t i = 0; i < npair; ++i)
        if (rd_le16(t.sec[MRS_PAIR] + 4 * i) >= t.len[MRS_ENDTXT] ||
            rd_le16(t.sec[MRS_PAIR] + 4 * i + 2) >= t.len[MRS_ENDTXT])
            return -1;
    const char *prevkey = nullptr;
    uint8_t blk[MRD_BLOCK];
    for (uint32_t b = 0; b < t.nblocks; ++b) {
        uint32_t io = rd_le32(t.sec[MRS_INDEX] + 4 * b);
        if (io >= t.len[MRS_INDEXTXT])
            return -1;
        const char *ik = reinterpret_cast<const char *>(t.sec[MRS_INDEXTXT]) + io;
        if (prevkey && std::strcmp(prevkey, ik) >= 0)
            return -1;
        prevkey = ik;
        std::memcpy(blk, t.sec[MRS_BLOCK] + uint64_t{b} * MRD_BLOCK, MRD_BLOCK);
        for (int k = 0; k < MRD_BLOCK; k += 4)
            blk[k] = static_cast<uint8_t>(blk[k] - MRD_KB);
        int nk = blk[MRD_BLOCK - 1];
        uint32_t dir = static_cast<uint32_t>(MRD_BLOCK - 1 - 2 * nk);
        const char *last = nullptr;
        for (int k = 0; k < nk; ++k) {
            uint32_t ko = rd_be16(blk + dir + 2 * k);
            if (ko >= dir)
                return -1;
            const void *z = std::memchr(blk + ko, 0, dir - ko);
            if (!z)
                return -1;
            uint32_t vo = static_cast<uint32_t>(static_cast<const uint8_t *>(z) - blk) + 1;
            if (vo >= dir || !std::memchr(blk + vo, 0, dir - vo))
                return -1;
            const char *key = reinterpret_cast<const char *>(blk + ko);
            if (last && std::strcmp(last, key) >= 0)
                return -1;
            if (k == 0 && std::strcmp(key, ik) != 0)
                return -1;
            last = key;
        }
    }
    *out = t;
    return 0;
}

namespace {

// Finds name on the dictionary path and loads it with load; -1 after
// tracing the open error under label when it is not found.
int mload_found(const char *name, const char *label, int (*load)(const char *))
{
    char path[1024];
    if (!cfindfile(name, path)) {
        dtrace("***** %s (%s) open error\n", label, path);
        return -1;
    }
    return load(path);
}

// Maps the file at path, checks the image with check and, when it is sound,
// publishes it in place of the mapping held and its tables tabs.  -1 leaves
// both as they were: after tracing the open error under label, or after
// reject has said why the image was refused; either way the file is named
// in the failure log with the reason.  announce traces the opening.
template <class Tabs>
int mload_file(const char *path, const char *label, bool announce, fmaprec *held, Tabs *tabs,
               int (*check)(const uint8_t *, uint32_t, Tabs *),
               const char *(*reject)(const uint8_t *, uint32_t))
{
    fmaprec rec{};
    const auto *p = static_cast<const uint8_t *>(fmap_open(&rec, path));
    if (!p) {
        dtrace("***** %s (%s) open error\n", label, path);
        clogfail_why(path, "cannot be mapped (missing, empty or not a regular file)");
        return -1;
    }
    if (announce)
        dtrace("Opened %s\n", path);
    Tabs t;
    if (check(p, rec.size, &t)) {
        clogfail_why(path, reject(p, rec.size));
        fmap_close(&rec);
        return -1;
    }
    fmap_close(held);
    *held = rec;
    *tabs = t;
    return 0;
}

} // namespace

int mload_morph()
{
    return mload_found("morph.dic", "morph file", mload_morph_path);
}

int mload_morph_path(const char *path)
{
    if (mload_file(path, "morph file", true, &mfmap, &mdic, mchk_morph,
                   [](const uint8_t *, uint32_t) {
                       dtrace("***** morph.dic version error\n");
                       return "damaged or of another version (failed its checks)";
                   }))
        return -1;
    mirg_setsys(mdic.sec[MS_IRG], reinterpret_cast<const char *>(mdic.sec[MS_IRGTXT]),
                static_cast<uint32_t>(mdic.irgcnt), mdic.irgpool);
    mhook_arg[0] = mhook_arg[1] = 0;
    ep_move(EP_MORPHTBL);
    return 0;
}

int mload_morph_rd()
{
    return mload_found("morph_rd.dic", "morph rd file", mload_morph_rd_path);
}

int mload_morph_rd_path(const char *path)
{
    return mload_file(path, "morph rd file", false, &mrdmap, &mrd, mchk_morph_rd,
                      [](const uint8_t *p, uint32_t n) {
                          // Another byte order only where the version text is
                          // ours and the order word reads 1 the other way round.
                          if (n >= MRD_HEADER && std::memchr(p, 0, 16) &&
                              !std::strcmp(reinterpret_cast<const char *>(p), MRD_VERSION) &&
                              rd_le32(p + MRD_ORDER) == 0x01000000u) {
                              dtrace("***** morph_rd.dic endian error\n");
                              return "of another byte order";
                          }
                          dtrace("***** morph_rd.dic version error\n");
                          return "damaged or of another version (failed its checks)";
                      });
}

int minit_morph()
{
    dlookup_setsrc(morgsw_ptr);
    mreader_bind();
    if (mload_morph())
        return -1;
    // EMORPH_MEMO "N..." runs the analysis without the look-up memo (every
    // look-up reads the dictionaries), the rule memo (every rule-tree
    // walk evaluates the conditions) and the node tests' kept answers (every
    // test runs on every node): the output must not change, which is
    // how the memos are checked against a real-size text; "Y..." turns them
    // on.
    const char *m = rgetval("EMORPH_MEMO");
    if (m && (m[0] == 'N' || m[0] == 'n')) {
        dmemo_set(0);
        mrule_memo(0);
        ich_nt_memo(0);
    } else if (m && (m[0] == 'Y' || m[0] == 'y')) {
        dmemo_set(1);
        mrule_memo(1);
        ich_nt_memo(1);
    }
    const char *v = rgetval("EMORPH_PROPN");
    if (v && (v[0] == 'N' || v[0] == 'n'))
        return 0;
    return mload_morph_rd();
}

void mdic_install(const mdic_tabs &t, const mrd_tabs &rt)
{
    mdic = t;
    mrd = rt;
    mirg_setsys(mdic.sec[MS_IRG], reinterpret_cast<const char *>(mdic.sec[MS_IRGTXT]),
                static_cast<uint32_t>(mdic.irgcnt), mdic.irgpool);
    ep_move(EP_MORPHTBL);
}

void mfree_morph_files()
{
    fmap_close(&mfmap);
    fmap_close(&mrdmap);
    mdic_install({}, {});
}

// ---- look-ups ---------------------------------------------------------------

namespace {

int word_find(const char *w)
{
    int lo = 0, hi = mdic.wordcnt - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(mtxt(MS_WORDTXT, static_cast<uint32_t>(rd_les16(mrow(MS_WORD, mid, MF_ROW4)))), w);
        if (!c)
            return 1;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

void copy_out(char *dst, int size, const char *src)
{
    if (!dst || size <= 0)
        return;
    std::snprintf(dst, static_cast<size_t>(size), "%s", src);
}

} // namespace

// The word list is sorted, so a binary search gives the answer of the
// ordered scan that stops at the first greater word.
int mis_morphword(const char *word)
{
    if (!word || !mdic.wordcnt)
        return 0;
    if (word_find(word))
        return 1;
    char low[40];
    size_t i = 0;
    bool changed = false;
    for (; i < 39 && word[i]; ++i) {
        char ch = word[i];
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
            changed = true;
        }
        low[i] = ch;
    }
    low[i] = '\0';
    return changed ? word_find(low) : 0;
}

int msrch_keytbl(const char *key, char *val, int valsize)
{
    auto key_off = [](int i) { return static_cast<uint32_t>(rd_les16(mdic.sec[MS_KEY] + 2 * i)); };
    auto key_text = [&](int i) { return mtxt(MS_KEYTXT, key_off(i)); };
    int i = mtxt_bsearch(mdic.keycnt, key_text, key);
    if (i >= 0)
        copy_out(val, valsize, mtxt(MS_KEYTXT, key_off(i) + static_cast<uint32_t>(std::strlen(key_text(i))) + 1));
    return i;
}

int mname_srch(int list, const char *word, char *val, int valsize)
{
    if (list < 0 || list >= MF_NAMELISTS || !word || std::strlen(word) > 131 || !mdic.sec[MS_NAME])
        return 0;
    char t[132];
    mt_text(word, t, sizeof t, false);
    int lo = 0, hi = static_cast<int>(mdic.namecnt[list]) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const uint8_t *e = mdic.sec[MS_NAME] + 4 * (mdic.namefirst[list] + static_cast<uint32_t>(mid));
        int c = std::strcmp(mtxt(MS_NAMETXT, rd_le16(e)), t);
        if (!c) {
            if (val && valsize > 0) {
                uint16_t vo = rd_le16(e + 2);
                const char *v = vo ? mtxt(MS_NAMETXT, vo) : "";
                char buf[512];
                mt_text(v, buf, sizeof buf, true);
                copy_out(val, valsize, buf);
            }
            return 1;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

int mis_name0(const char *word) { return mname_srch(0, word, nullptr, 0); }
int mis_name4(const char *word) { return mname_srch(4, word, nullptr, 0); }

int msrch_rd_db(const char *word, char *out, int size)
{
    if (!mrd.sec[MRS_BLOCK] || !mrd.nblocks || !word || !*word)
        return 0;
    char t[40];
    mt_text(word, t, sizeof t, false);
    uint32_t h = mrd_hash(t);
    if (!(mrd.sec[MRS_BITMAP][h / 8] & (1u << (h % 8))))
        return 0;
    uint32_t b = 0;
    if (mrd.nblocks >= 2) {
        int lo = 0, hi = static_cast<int>(mrd.nblocks) - 1, best = 0;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            const char *k = reinterpret_cast<const char *>(mrd.sec[MRS_INDEXTXT]) +
                            rd_le32(mrd.sec[MRS_INDEX] + 4 * mid);
            if (std::strcmp(k, t) <= 0) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        b = static_cast<uint32_t>(best);
    }
    static uint8_t blk[MRD_BLOCK];
    std::memcpy(blk, mrd.sec[MRS_BLOCK] + uint64_t{b} * MRD_BLOCK, MRD_BLOCK);
    for (int k = 0; k < MRD_BLOCK; k += 4)
        blk[k] = static_cast<uint8_t>(blk[k] - MRD_KB);
    int nk = blk[MRD_BLOCK - 1];
    const uint8_t *dir = blk + MRD_BLOCK - 1 - 2 * nk;
    int lo = 0, hi = nk - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const char *k = reinterpret_cast<const char *>(blk + rd_be16(dir + 2 * mid));
        int c = std::strcmp(k, t);
        if (!c) {
            const char *v = k + std::strlen(k) + 1;
            if (static_cast<int>(std::strlen(v)) < size) {
                std::memcpy(out, v, std::strlen(v) + 1);
                return 1;
            }
            dtrace("** msrch_rd_db: obuf overflow\n");
            return 0;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

int mrd_class(int cls, uint32_t *first, uint32_t *count)
{
    if (cls < 0 || cls >= MRD_CLASSES || !mrd.sec[MRS_CLASS])
        return -1;
    *first = rd_le32(mrd.sec[MRS_CLASS] + 8 * cls);
    *count = rd_le32(mrd.sec[MRS_CLASS] + 8 * cls + 4);
    return 0;
}

int mrd_pair(uint32_t i, char *ending, char *repl, int size)
{
    if (!mrd.sec[MRS_PAIR] || i >= mrd.len[MRS_PAIR] / 4 || size <= 0)
        return -1;
    const char *base = reinterpret_cast<const char *>(mrd.sec[MRS_ENDTXT]);
    mt_text(base + rd_le16(mrd.sec[MRS_PAIR] + 4 * i), ending, size, true);
    mt_text(base + rd_le16(mrd.sec[MRS_PAIR] + 4 * i + 2), repl, size, true);
    return 0;
}

namespace {

mtxtidx cutidx, irgidx;

const char *cut_text(int i)
{
    return mtxt(MS_CUTTXT, static_cast<uint32_t>(rd_les16(mrow(MS_CUT, i, MF_CUTROW))));
}

const char *irg_head(int i) { return mirg_text(rd_le32(mirg_rec + i * MF_RECSIZE)); }

} // namespace

int msplit_find(const char *text, uint8_t row[MF_CUTROW])
{
    mtxtidx::ident id{mdic_gen, reinterpret_cast<uintptr_t>(mdic.sec[MS_CUT]),
                      reinterpret_cast<uintptr_t>(mdic.sec[MS_CUTTXT]), mdic.len[MS_CUTTXT],
                      static_cast<uint64_t>(mdic.cutcnt), 0};
    int i = mtxt_lookup(cutidx, id, mdic.cutcnt, cut_text, text, "cut-word index");
    if (i < 0)
        return 0;
    std::memcpy(row, mrow(MS_CUT, i, MF_CUTROW), MF_CUTROW);
    return 1;
}

const char *mirg_text(uint32_t off)
{
    return mirg_txt && off < mirg_txtsize ? mirg_txt + off : "";
}

int mirg_find(const char *head)
{
    mtxtidx::ident id{uint64_t{mdic_gen} << 32 | mirg_gen, reinterpret_cast<uintptr_t>(mirg_rec),
                      reinterpret_cast<uintptr_t>(mirg_txt), mirg_num, mirg_txtsize, 0};
    int fast = -2;
    if (mtxtidx_ready(irgidx, id, static_cast<int>(mirg_num), irg_head, MTO_ASCENDING)) {
        fast = mtxtidx_find(irgidx, irg_head, head);
        if constexpr (!memo_check)
            return fast;
    }
    int lo = 0, hi = static_cast<int>(mirg_num) - 1, hit = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(mirg_text(rd_le32(mirg_rec + mid * MF_RECSIZE)), head);
        if (!c)
            hit = mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if constexpr (memo_check)
        if (fast != -2 && fast != hit)
            memocheck_fail("irregular-form index", std::to_string(fast) + " for " + head, std::to_string(hit));
    return hit;
}

int mirg_has(const char *head) { return mirg_find(head) >= 0; }
