// The series driver: builds the lattice of one sentence word by word and,
// on the sentence's empty end word, runs the end-of-sentence stages and
// links the lattice.  Also the single-word and short-text analyses of the
// dictionary operations.
//
// Marks per word let the reader go back to any word up to the next one
// expected:
//
//   word i:  swstart[i] ── nodes of word i ── swstart[i+1]
//            trmark[i], orgmark[i]: trbuf and orgswbuf lengths at its start
//
// Analysing word i again rewinds the lattice, trbuf and orgswbuf to word
// i's marks.  When the end word first arrives every node's position and
// span are saved; going back after the stages changed them restores them.
#include <cstdint>
#include <cstring>

#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "env/custom.h"
#include "env/dsw.h"
#include "env/epoch.h"
#include "env/rval.h"
#include "env/trbuf.h"
#include "mcon/sntw.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"

int msrch_mode = 1;  // 0: Merge_All, 1: the first dictionary of a kind wins

namespace {

uint8_t swstart[SNTW_MAX + 1];
uint32_t trmark[SNTW_MAX + 1];
int16_t orgmark[SNTW_MAX + 1];
int nextword = 0;      // next word number expected
int prevcount = 0;     // node count at the end of the previous call
bool endstage = false; // the lattice holds a completed sentence
uint8_t snappos[SWMAX], snapspan[SWMAX];
int snapcount = 0;
int propn = -1;        // proper-noun stage: -1 undecided, 1 on, 0 off
int resfirst = 0, rescount = 0;
int32_t mposmap[MPOS_MAX][4];

// The end node at the first free slot (the last slot is always kept for it).
void add_end(int position)
{
    int k = swnum;
    mswinit_node(k);
    swlist[k].position = static_cast<uint8_t>(position);
    ++swnum;
}

int end_position(int i) { return i == 0 ? 1 : mwordpos[i - 1].first + mwordpos[i - 1].npos; }

// A word taken whole: one position, one blank piece, one "x" node.
int take_whole(int i)
{
    int g = end_position(i);
    if (g + 1 >= MPOS_MAX)
        return -1;
    int first = g == 1 ? 0 : mgroup[g - 1].bound[mgroup[g - 1].nalt];
    if (first >= PWL_MAX)
        return -1;
    mwordpos[i].npos = 1;
    mwordpos[i].first = static_cast<int16_t>(g);
    mpiece &p = pwl[first];
    std::strcpy(p.text, " ");
    p.code[0] = '\0';
    p.entry = -1;
    p.flags = 0;
    p.tag = 0;
    pwlnum = first + 1;
    mgroup[g].nalt = 1;
    mgroup[g].bound[0] = static_cast<int16_t>(first);
    mgroup[g].bound[1] = static_cast<int16_t>(first + 1);
    mcutmark[i] = 0;
    return mswadd(sntwtbl[i].text, "x", g, sntwtbl[i].flags);
}

int end_of_sentence(int i)
{
    int endpos = end_position(i);
    int endnode = swnum;  // stages may append readings after it
    add_end(endpos);
    if (i)
        mretry_cnt = static_cast<uint32_t>(endpos);
    mdef_pos();
    mquote_stage(i);
    if (mpropn_on() && mpropn_stage(i) < 0)
        return -1;
    for (int n = 0; n < swnum; ++n) {
        swrange[n][0] = swlist[n].position;
        swrange[n][1] = swlist[n].position + swlist[n].span;
    }
    swrange[endnode][1] = -1;
    // Position maps and source spans.
    for (int w = 0; w < i; ++w) {
        int g = mwordpos[w].first;
        if (g < 0 || g + 1 >= MPOS_MAX)
            continue;
        if (mwordpos[w].npos == 1) {
            int32_t m[4] = {w, 0, w, -1};
            std::memcpy(mposmap[g], m, sizeof m);
            mcutmark[w] = 0;
        } else {
            int L = mcutmark[w];
            int32_t a[4] = {w, 0, w, L - 1}, b[4] = {w, L, w, -1};
            std::memcpy(mposmap[g], a, sizeof a);
            std::memcpy(mposmap[g + 1], b, sizeof b);
        }
    }
    if (endpos < MPOS_MAX) {
        int32_t e[4] = {i, 0, i, -1};
        std::memcpy(mposmap[endpos], e, sizeof e);
    }
    for (int n = 1; n < swnum; ++n) {
        int p = swlist[n].position, q = p + (swlist[n].span ? swlist[n].span : 1) - 1;
        if (p >= MPOS_MAX || q >= MPOS_MAX) {
            mspan_set(n, -1, 0, -1, -1);
            continue;
        }
        mspan_set(n, mposmap[p][0], mposmap[p][1], mposmap[q][2], mposmap[q][3]);
    }
    if (mcon_captext == 1)
        mtitle_stage(i);
    minfhd_stage();
    mhyph_stage();
    mconn_stage();
    mabbr_stage();
    mprune_stage();
    mnum_stage();
    mnamsem_stage();
    for (int n = 1; n < swnum; ++n)
        if (swlist[n].span >= 2 && swspan[n][0] >= 0 && swspan[n][0] < SNTW_MAX)
            swlist[n].flags = static_cast<uint16_t>((swlist[n].flags & ~SNTW_ATTACHED) |
                                                    (sntwtbl[swspan[n][0]].flags & SNTW_ATTACHED));
    mparen_stage(i);
    bool added = false;
    mretry_clr();
    if (i && mretry_sw) {
        bool a = mundef_retry(i) > 0;
        bool b = mpatch_contract_be(i) != 0;
        added = a || b;
    }
    for (int n = 1; n < swnum; ++n)
        swside[n].savepos = swlist[n].position;
    if (added)
        mpos_renum();
    ddefexpand();
    if (mswlink() < 0)
        return -1;
    return 0;
}

// One word in one mode: 0, or -1.
int mana_step(int i, int mode)
{
    if (i < 0 || i >= SNTW_MAX || i > nextword) {
        dtrace("***** not called in continuing series\n");
        return -1;
    }
    nextword = i + 1;
    mwflag[i] = 0;
    bool empty = sntwtbl[i].text[0] == '\0';
    if (i == 0) {
        mswinit();
        trbuf_init();
        swstart[0] = 1;
        trmark[0] = trbuf_getlen();
        orgmark[0] = 1;
        endstage = false;
    } else {
        for (int k = swstart[i]; k < prevcount; ++k) {
            pcclear(&swlist[k].pclist);
            swlist[k].pclist = PC_EMPTY;
        }
        if (!endstage && empty) {
            endstage = true;
            snapcount = prevcount;
            for (int k = 0; k < prevcount; ++k) {
                snappos[k] = swlist[k].position;
                snapspan[k] = swlist[k].span;
            }
        } else if (endstage) {
            for (int k = 0; k < snapcount; ++k) {
                swlist[k].position = snappos[k];
                swlist[k].span = snapspan[k];
            }
            if (!empty)
                endstage = false;
        }
    }
    swnum = swstart[i];
    trbuf_setlen(trmark[i]);
    morgsw_setlen(orgmark[i]);
    if (!empty) {
        uint16_t &f = sntwtbl[i].flags;
        if (mode == 1 && i == 0 && !(f & SNTW_WHOLE) && !std::strcmp(sntwtbl[i].text, "*"))
            f |= SNTW_WHOLE | SNTW_LISTMARK;
        if (!(f & SNTW_WHOLE))
            for (const char *s = sntwtbl[i].text; *s; ++s)
                if (static_cast<uint8_t>(*s) >= 0x80) {
                    f |= SNTW_WHOLE;
                    break;
                }
        if (!(f & SNTW_WHOLE)) {
            if (mword_ana(i, mode) < 0)
                return -1;
        } else if (take_whole(i) < 0) {
            return -1;
        }
    } else if (end_of_sentence(i) < 0) {
        return -1;
    }
    prevcount = swnum;
    swstart[i + 1] = swnum;
    orgmark[i + 1] = morgsw_len();
    trmark[i + 1] = trbuf_getlen();
    return 0;
}

// Takes the search mode from the control file: 0 (merge the same item of every
// dictionary of a kind) when MULTIDIC_SRCH_MODE is "Merge_All", else 1.  The
// name is looked up again only when the settings have changed since the last
// look-up (the mode is still set every time: others may have set dmerge_sw.srchmode).
void set_srchmode()
{
    static ep_memo memo{"search mode setting", ep_bit(EP_SETTINGS)};
    if (ep_memo_use(memo) != EP_USE) {
        char v[256];
        int merge = cget_env("MULTIDIC_SRCH_MODE", v) != 0 && !std::strcmp(v, "Merge_All");
        msrch_mode = merge ? 0 : 1;
    }
    dmerge_sw.srchmode = static_cast<uint8_t>(msrch_mode);
}

} // namespace


int mpropn_on()
{
    if (propn < 0) {
        const char *v = rgetval("EMORPH_PROPN");
        propn = v && (v[0] == 'N' || v[0] == 'n') ? 0 : 1;
    }
    return propn;
}

void mpropn_forget() { propn = -1; }

int mana_series(int word, int cont)
{
    set_srchmode();
    rescount = 0;
    if (word < 0 || word >= SNTW_MAX)
        return -1;
    if (cont) {
        if (mana_step(word, 1) < 0)
            return -1;
    } else {
        for (int k = 0; k < word; ++k)
            if (mana_step(k, 3) < 0)
                return -1;
        if (mana_step(word, 0) < 0)
            return -1;
    }
    resfirst = swstart[word];
    rescount = swnum - swstart[word];
    return 0;
}

int mres_first() { return resfirst; }
int mres_count() { return rescount; }

int mana_word(const char *word)
{
    if (!word || std::strlen(word) > 39)
        return -1;
    std::strcpy(sntwtbl[0].text, word);
    sntwtbl[0].flags = 0;
    pcreset();
    set_srchmode();
    rescount = 0;
    if (mana_step(0, 1) < 0)
        return -1;
    resfirst = swstart[0];
    rescount = swnum - swstart[0];
    return 0;
}

int mana_text(const char *text, int hyphens)
{
    int n = 0;
    const char *s = text ? text : "";
    for (;;) {
        while (*s == ' ' || (hyphens && *s == '-'))
            ++s;
        if (!*s)
            break;
        const char *e = s;
        while (*e && *e != ' ' && !(hyphens && *e == '-'))
            ++e;
        if (e - s >= 40 || n >= SNTW_MAX - 1) {
            swnum = 1;
            return 0;
        }
        std::memcpy(sntwtbl[n].text, s, static_cast<size_t>(e - s));
        sntwtbl[n].text[e - s] = '\0';
        sntwtbl[n].flags = SNTW_LOWFIRST | SNTW_CAPFOLD;
        ++n;
        s = e;
    }
    if (!n)
        return 0;
    pcreset();
    mana_series(n - 1, 0);
    return 0;
}

int mpos_renum()
{
    // Connection points are numbered above every position; a node whose
    // range holds positions only and agrees with its span keeps agreeing
    // after the renumbering, so the whole word of a division, which reaches
    // over the position its parts put in, covers that position too and the
    // path never skips one.
    int32_t cpmin = INT32_MAX;
    for (int r = 0; r < swnum; ++r)
        if (swrange[r][1] > 0 && swrange[r][1] < swrange[r][0] && swrange[r][0] < cpmin)
            cpmin = swrange[r][0];
    static bool keep[SWMAX];
    for (int n = 0; n < swnum; ++n) {
        int32_t a = swrange[n][0], b = swrange[n][1];
        keep[n] = n && swlist[n].span && b > a && b < cpmin && b - a == swlist[n].span;
    }
    for (int r = 0; r < swnum; ++r) {
        int32_t from = swrange[r][0], to = swrange[r][1];
        if (!(to > 0 && to < from))
            continue;
        for (int n = 0; n < swnum; ++n) {
            for (int k = 0; k < 2; ++k) {
                int32_t &v = swrange[n][k];
                if (k == 1 && v <= 0)
                    continue;
                if (v == from)
                    v = to;
                else if (v >= to)
                    v = v + 1;
            }
        }
    }
    for (int n = 0; n < swnum; ++n) {
        swlist[n].position = static_cast<uint8_t>(swrange[n][0]);
        int32_t span = swrange[n][1] - swrange[n][0];
        if (keep[n] && span != swlist[n].span && span < 256) {
            swlist[n].span = static_cast<uint8_t>(span);
            swside[n].count = static_cast<uint16_t>(span);
        }
    }
    return 0;
}

void mfree_morph()
{
    mfree_morph_files();
    morgsw_free();
}
