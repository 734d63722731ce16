// Proper nouns: the name memory kept across sentences, the context table
// of lower-case entries, and the end-of-sentence stage that turns runs of
// capitalised words into person or company names, marks name parts and
// recognises names remembered from earlier sentences.  Both tables are
// process-wide and live until the process ends.
#include <cctype>
#include <cstring>

#include "env/dsw.h"
#include "env/wcmatch.h"
#include "mcon/sntw.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"

namespace {

struct mname_ent {
    char name[40];
    int16_t value;
};
mname_ent mname_mem[MNAME_MAX], mname_snap[MNAME_MAX];
int mname_cnt = 0, msnap_cnt = 0;

struct mctx_rec {
    uint32_t dref;
    int16_t prev, next, bucket;
};
mctx_rec mctx_tbl[MCTX_MAX];
int16_t mctx_head[MCTX_BUCKETS];
int16_t mctx_old = -1, mctx_new = -1;
int mctx_cnt = 0;
bool mctx_ready = false;

void ctx_init()
{
    if (mctx_ready)
        return;
    for (int16_t &h : mctx_head)
        h = -1;
    mctx_ready = true;
}

void ctx_unlink(int i)
{
    mctx_rec &r = mctx_tbl[i];
    if (r.prev >= 0)
        mctx_tbl[r.prev].next = r.next;
    else
        mctx_old = r.next;
    if (r.next >= 0)
        mctx_tbl[r.next].prev = r.prev;
    else
        mctx_new = r.prev;
}

void ctx_append(int i)
{
    mctx_rec &r = mctx_tbl[i];
    r.prev = mctx_new;
    r.next = -1;
    if (mctx_new >= 0)
        mctx_tbl[mctx_new].next = static_cast<int16_t>(i);
    else
        mctx_old = static_cast<int16_t>(i);
    mctx_new = static_cast<int16_t>(i);
}

void bucket_remove(int i)
{
    int16_t *p = &mctx_head[mctx_tbl[i].dref % MCTX_BUCKETS];
    while (*p >= 0 && *p != i)
        p = &mctx_tbl[*p].bucket;
    if (*p == i)
        *p = mctx_tbl[i].bucket;
}

int find_in(const mname_ent *tab, int cnt, const char *word, int *value)
{
    for (int i = cnt - 1; i >= 0; --i)
        if (!std::strcmp(tab[i].name, word)) {
            if (value)
                *value = tab[i].value;
            return 1;
        }
    return 0;
}

bool cap(const char *s) { return s[0] >= 'A' && s[0] <= 'Z'; }
bool low(const char *s) { return s[0] >= 'a' && s[0] <= 'z'; }

int pm(int n, const char *name, const char *pattern)
{
    pclist h = swlist[n].pclist;
    return h == PC_EMPTY ? 1 : pcmatch(&h, name, pattern);
}

void padd(int n, const char *name, const char *value, int mode)
{
    pclist h = swlist[n].pclist;
    if (pcupdate(&h, name, value, mode) < 0)
        dtrace("*** property update error [%s]\n", name);
    swlist[n].pclist = h;
}

void kind_props(int n, int kind, int marks)
{
    if (marks & 1)
        padd(n, "ichcats", "nampart", PC_APPEND);
    if (marks & 2)
        padd(n, "ichcats", "contextPN", PC_APPEND);
    if (kind == 1)
        padd(n, "sem", "oh", PC_APPEND);
    else if (kind == 2)
        padd(n, "ssem", "company", PC_APPEND);
}

bool is_name(const char *pos) { return wcmatch(pos, "nam*") == 0; }

// Position flags of one run of the stage.
constexpr int PN_POS = 256;
static_assert(PN_POS > UINT8_MAX, "every node position has its row");
uint16_t pflag[PN_POS];
uint8_t pspanmax[PN_POS];

void mark_positions()
{
    std::memset(pflag, 0, sizeof pflag);
    std::memset(pspanmax, 0, sizeof pspanmax);
    for (int n = 1; n < swnum; ++n) {
        const swrec &s = swlist[n];
        if (!s.span)
            continue;
        int p = s.position;
        uint16_t &f = pflag[p];
        bool name = is_name(s.pos);
        if (!name && std::strcmp(s.pos, "nud") && std::strcmp(s.pos, "mr") && std::strcmp(s.pos, "fixs"))
            f |= 0x0001;
        if (name) {
            f |= 0x0002;
            if (s.span == 1)
                f |= 0x0080;
            if (s.span > pspanmax[p])
                pspanmax[p] = s.span;
        }
        if (!std::strcmp(s.pos, "nud"))
            f |= 0x0004;
        if (!std::strcmp(s.pos, "mr"))
            f |= 0x0008;
        if (!std::strcmp(s.pos, "nam") && s.span <= 2 && pm(n, "sem", "oh") == 0)
            f |= 0x0020;
        if (!std::strcmp(s.pos, "ntw") || !std::strcmp(s.pos, "ntm"))
            f |= 0x0041;
        if (wcmatch(s.pos, "dig*") == 0)
            f |= 0x0200;
        if (s.dref && cap(s.word) && !name && std::strcmp(s.pos, "nud"))
            f |= 0x0800;
        char fr[PC_TEXTMAX];
        pclist h = s.pclist;
        bool user = h != PC_EMPTY && pcstring(&h, "frd.fr", fr) == 0 && std::strchr(fr, 'u');
        bool title = !std::strcmp(s.pos, "n") && pm(n, "ssem", "title") == 0;
        for (int q = p; q < p + s.span && q < PN_POS; ++q) {
            if (name && s.span > 1)
                pflag[q] |= 0x0100;
            if (!std::strcmp(s.pos, "fixs"))
                pflag[q] |= 0x0010;
            if (user)
                pflag[q] |= 0x0400;
            if (s.span > 1)
                pflag[q] |= 0x1000;
            if (title)
                pflag[q] |= 0x2000;
        }
    }
}

int wpos(int w) { return mwordpos[w].first; }
uint16_t pf(int w)
{
    int p = wpos(w);
    return p >= 0 && p < PN_POS ? pflag[p] : 0;
}

// Marks word w's position as part of a name: 0, or -1 lattice full.
int mark_word(int w, int kind, int marks, bool add)
{
    int p = wpos(w);
    uint16_t f = pf(w);
    if (f & 0x0002) {
        for (int n = 1; n < swnum; ++n)
            if (swlist[n].span == 1 && swlist[n].position == p && is_name(swlist[n].pos))
                kind_props(n, kind, marks);
        return 0;
    }
    if (f & 0x0004) {
        mpn_mark_nud(p, kind, marks);
        return 0;
    }
    if (!add || (f & (0x0008 | 0x0800 | 0x0010)) || !std::strcmp(sntwtbl[w].text, ",") ||
        !std::strcmp(sntwtbl[w].text, "&"))
        return 0;
    return mpn_addnode(w, p, kind, marks, nullptr) < 0 ? -1 : 0;
}

bool in_list0(const char *word)
{
    if (mis_name0(word))
        return true;
    if (std::strlen(word) == 3 && word[0] == 'C' && cap(word + 1) && word[2] == 'O')
        return true;
    if (cap(word)) {
        char l[40];
        std::strncpy(l, word, sizeof l - 1);
        l[sizeof l - 1] = '\0';
        l[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(l[0])));
        return mis_name0(l) != 0;
    }
    return false;
}

bool is_article(const char *w) { return !std::strcmp(w, "the") || !std::strcmp(w, "a") || !std::strcmp(w, "an"); }

bool reporting(const char *w)
{
    static const char *const verbs[] = {"admit", "ask", "charge", "say", "tell", "vow"};
    for (const char *v : verbs) {
        size_t l = std::strlen(v);
        if (!std::strncmp(w, v, l) && (!w[l] || !std::strcmp(w + l, "s") || !std::strcmp(w + l, "ed")))
            return true;
    }
    return !std::strcmp(w, "said") || !std::strcmp(w, "told") || !std::strcmp(w, "asked");
}

} // namespace

int mname_note(const char *word, int value)
{
    if (!word || !cap(word) || std::strchr(word, '.'))
        return 0;
    char name[40];
    size_t l = 0;
    while (word[l] && word[l] != ' ' && l < sizeof name - 1) {
        name[l] = word[l];
        ++l;
    }
    name[l] = '\0';
    if (l > 2 && !std::strcmp(name + l - 2, "'s"))
        name[l - 2] = '\0';
    if (!std::strcmp(name, "The") || !std::strcmp(name, "A") || !std::strcmp(name, "An"))
        return 0;
    for (int i = 0; i < mname_cnt; ++i)
        if (!std::strcmp(mname_mem[i].name, name)) {
            mname_ent e = mname_mem[i];
            e.value = static_cast<int16_t>(value);
            std::memmove(&mname_mem[i], &mname_mem[i + 1], sizeof(mname_ent) * size_t(mname_cnt - i - 1));
            mname_mem[mname_cnt - 1] = e;
            return 1;
        }
    if (mname_cnt == MNAME_MAX) {
        std::memmove(&mname_mem[0], &mname_mem[1], sizeof(mname_ent) * (MNAME_MAX - 1));
        --mname_cnt;
    }
    std::strcpy(mname_mem[mname_cnt].name, name);
    mname_mem[mname_cnt].value = static_cast<int16_t>(value);
    ++mname_cnt;
    return 1;
}

int mname_find(const char *word, int *value) { return find_in(mname_mem, mname_cnt, word, value); }
int mname_find0(const char *word, int *value) { return find_in(mname_snap, msnap_cnt, word, value); }

void mname_snapshot()
{
    std::memcpy(mname_snap, mname_mem, sizeof mname_snap);
    msnap_cnt = mname_cnt;
}

int mname_count() { return mname_cnt; }
const char *mname_at(int i) { return i >= 0 && i < mname_cnt ? mname_mem[i].name : ""; }

void mname_clear()
{
    mname_cnt = msnap_cnt = 0;
    mctx_ready = false;
    mctx_cnt = 0;
    mctx_old = mctx_new = -1;
}

int mpn_ctx_find(uint32_t dref)
{
    ctx_init();
    for (int16_t i = mctx_head[dref % MCTX_BUCKETS]; i >= 0; i = mctx_tbl[i].bucket)
        if (mctx_tbl[i].dref == dref)
            return 1;
    return 0;
}

void mpn_ctx_add(uint32_t dref)
{
    ctx_init();
    for (int16_t i = mctx_head[dref % MCTX_BUCKETS]; i >= 0; i = mctx_tbl[i].bucket)
        if (mctx_tbl[i].dref == dref) {
            if (i != mctx_new) {
                ctx_unlink(i);
                ctx_append(i);
            }
            return;
        }
    int i;
    if (mctx_cnt < MCTX_MAX) {
        i = mctx_cnt++;
    } else {
        i = mctx_old;
        ctx_unlink(i);
        bucket_remove(i);
    }
    mctx_tbl[i].dref = dref;
    int b = static_cast<int>(dref % MCTX_BUCKETS);
    mctx_tbl[i].bucket = mctx_head[b];
    mctx_head[b] = static_cast<int16_t>(i);
    ctx_append(i);
}

uint32_t mpn_ctx_oldest() { return mctx_old >= 0 ? mctx_tbl[mctx_old].dref : 0; }

void mpn_mark_nud(int p, int kind, int marks)
{
    for (int n = 1; n < swnum; ++n)
        if (swlist[n].span == 1 && swlist[n].position == p && !std::strcmp(swlist[n].pos, "nud")) {
            std::strcpy(swlist[n].pos, "namu");
            kind_props(n, kind, marks);
        }
}

int mpn_addnode(int w, int p, int kind, int marks, const char *target)
{
    const char *word = sntwtbl[w].text;
    if (!std::strcmp(word, "The"))
        return 1;
    if (mswadd(word, "namu", p, sntwtbl[w].flags) < 0)
        return -1;
    int n = swnum - 1;
    swlist[n].span = 1;
    if (marks & 1)
        padd(n, "ichcats", "nampart", PC_APPEND);
    if (marks & 2)
        padd(n, "ichcats", "contextPN", PC_APPEND);
    if (kind == 1) {
        padd(n, "sem", "oh", PC_MODIFY);
    } else if (kind == 2) {
        padd(n, "sem", "of", PC_MODIFY);
        padd(n, "ssem", "company", PC_MODIFY);
    }
    if (target) {
        std::strncpy(swlist[n].target, target, sizeof swlist[n].target - 1);
        swlist[n].target[sizeof swlist[n].target - 1] = '\0';
    }
    return 0;
}

int mpn_personctx(int first, int last, int n)
{
    int len = last - first + 1;
    if (len > 3)
        return 0;
    for (int w = first; w <= last; ++w) {
        const char *t = sntwtbl[w].text;
        if ((pf(w) & 0x0400) || !std::strcmp(t, "I") || !std::strcmp(t, "Will") || !std::strcmp(t, "Best"))
            return 0;
    }
    if (first > 0 && is_article(sntwtbl[first - 1].text))
        return 0;
    if ((pf(first) & 0x0008) || mis_name4(sntwtbl[first].text) || mis_name0(sntwtbl[first].text))
        return 1;
    if (!std::strcmp(sntwtbl[last].text, "Jr.") || !std::strcmp(sntwtbl[last].text, "Sr."))
        return 1;
    if (last + 1 < n && in_list0(sntwtbl[last + 1].text))
        return 0;
    if (first > 0 && in_list0(sntwtbl[first - 1].text))
        return 1;
    if (last + 3 < n + 1 && last + 2 < n && !std::strcmp(sntwtbl[last + 1].text, ",")) {
        const char *a = sntwtbl[last + 2].text;
        if (!std::strcmp(a, "who") || !std::strcmp(a, "whose") || (pf(last + 2) & 0x2000) || in_list0(a))
            return 1;
        if (is_article(a) && last + 3 < n && in_list0(sntwtbl[last + 3].text))
            return 1;
    }
    if ((pf(first) & 0x001F) == 0x0002) {
        if (len == 3 && std::strlen(sntwtbl[first + 1].text) == 2 && cap(sntwtbl[first + 1].text) &&
            sntwtbl[first + 1].text[1] == '.')
            return 1;
        if ((first > 0 && reporting(sntwtbl[first - 1].text)) || (last + 1 < n && reporting(sntwtbl[last + 1].text)))
            return 1;
    }
    return 0;
}

int mpropn_stage(int n)
{
    // 1. Lower-case words known from context.
    for (int k = 1; k < swnum; ++k) {
        const swrec &s = swlist[k];
        if (s.span == 1 && s.dref && low(s.word) && (s.flags & SNTW_LOWFIRST) &&
            (s.pos[0] == 'n' || s.pos[0] == 'v' || wcmatch(s.pos, "ad*") == 0) && mpn_ctx_find(s.dref))
            padd(k, "ichcats", "contextLW", PC_APPEND);
    }
    int w0 = 0;
    while (w0 < n && (sntwtbl[w0].flags & SNTW_LISTMARK))
        ++w0;
    if (w0 >= n)
        return 0;
    mname_snapshot();
    mark_positions();
    int rc = 0;
    bool short_form = (sntwtbl[w0].flags & SNTW_TITLE) != 0;
    int scan_end = -1;
    if (!short_form) {
        // 6. The scan end.
        int first_alpha = -1, first_cap = -1, stop = n;
        for (int w = w0; w < n; ++w) {
            const char *t = sntwtbl[w].text;
            if (!std::isalpha(static_cast<unsigned char>(t[0])) || (sntwtbl[w].flags & SNTW_WHOLE))
                continue;
            if (first_alpha < 0)
                first_alpha = w;
            if (mname_find0(t, nullptr)) {
                stop = w;
                break;
            }
            if (cap(t) && first_cap < 0)
                first_cap = w;
            if (low(t)) {
                stop = w + 1;
                break;
            }
        }
        if (first_alpha < 0)
            return 0;
        scan_end = stop;
        if (first_cap >= 0) {
            for (int w = first_cap; w < n; ++w) {
                int p = wpos(w);
                bool hit = false;
                for (int k = 1; k < swnum && !hit; ++k)
                    if (swlist[k].span && swlist[k].position == p &&
                        (is_name(swlist[k].pos) || !std::strcmp(swlist[k].pos, "nud") || !std::strcmp(swlist[k].pos, "mr")))
                        hit = true;
                if (hit) {
                    scan_end = w;
                    break;
                }
            }
        }
        // 7.-9. Runs of capitalised words.
        for (int w = scan_end; w < n; ++w) {
            if (!cap(sntwtbl[w].text) || (sntwtbl[w].flags & SNTW_WHOLE))
                continue;
            int last = w;
            while (last + 1 < n && cap(sntwtbl[last + 1].text) && !(sntwtbl[last + 1].flags & SNTW_WHOLE))
                ++last;
            int first = w;
            w = last;
            if (last == first)
                continue;
            int p = wpos(first);
            bool crossed = false;
            for (int k = 1; k < swnum; ++k)
                if (swlist[k].span && swlist[k].position < p && swlist[k].position + swlist[k].span > p)
                    crossed = true;
            if (crossed || p < 0 || p >= PN_POS || last - first + 1 <= pspanmax[p])
                continue;
            bool ok = true;
            bool mr = (pf(first) & 0x0008) != 0;
            for (int x = first; x <= last && ok; ++x) {
                const char *t = sntwtbl[x].text;
                size_t l = std::strlen(t);
                if (pf(x) & (0x0040 | 0x0100))
                    ok = false;
                if (l > 2 && !std::strcmp(t + l - 2, "'s") && !(mr && x == last))
                    ok = false;
                char lw[40];
                std::strncpy(lw, t, sizeof lw - 1);
                lw[sizeof lw - 1] = '\0';
                lw[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lw[0])));
                if (mis_morphword(lw))
                    ok = false;
            }
            if (!ok)
                continue;
            char val[PC_TEXTMAX];
            if (!mr && mname_srch(0, sntwtbl[last].text, val, sizeof val) && val[0]) {
                for (int x = first; x <= last && rc >= 0; ++x)
                    rc = mark_word(x, 2, 1, true);
                mname_note(sntwtbl[first].text, 0);
            } else if (!mr && last - first + 1 <= 3 && !(pf(first) & 0x0200) &&
                       mname_srch(1, sntwtbl[last].text, val, sizeof val) && val[0]) {
                for (int x = first; x < last && rc >= 0; ++x)
                    rc = mark_word(x, 0, 1, true);
                mname_note(sntwtbl[first].text, 0);
            } else if (mr || mpn_personctx(first, last, n)) {
                int noted = -1;
                for (int x = first; x <= last && rc >= 0; ++x) {
                    const char *t = sntwtbl[x].text;
                    if ((pf(x) & 0x0008) || mis_name4(t) || mname_srch(2, t, nullptr, 0))
                        continue;
                    rc = mark_word(x, 1, 1, true);
                    if (noted < 0) {
                        mname_note(t, 1);
                        noted = x;
                    }
                }
                if (noted >= 0 && noted != last)
                    mname_note(sntwtbl[last].text, 1);
            }
            if (rc < 0)
                return -1;
        }
    }
    // 11. Names remembered from earlier sentences.
    for (int w = w0; w < n; ++w) {
        int v = 0;
        const char *t = sntwtbl[w].text;
        if (!cap(t) || !mname_find0(t, &v))
            continue;
        int p = wpos(w);
        uint16_t f = pf(w);
        if (f & 0x0002) {
            for (int k = 1; k < swnum; ++k)
                if (swlist[k].span == 1 && swlist[k].position == p && is_name(swlist[k].pos))
                    padd(k, "ichcats", "contextPN", PC_APPEND);
        } else if (f & 0x0004) {
            mpn_mark_nud(p, v, 2);
            mname_note(t, v);
        } else if (!(f & 0x0008) && !(f & 0x1000)) {
            int r = mpn_addnode(w, p, v, 2, nullptr);
            if (r < 0)
                return -1;
            if (r == 0)
                mname_note(t, v);
        }
    }
    // 12. Context table update.
    for (int k = 1; k < swnum; ++k) {
        const swrec &s = swlist[k];
        if (s.span == 1 && s.dref && low(s.word) && !(s.flags & SNTW_LOWFIRST) &&
            (s.pos[0] == 'n' || s.pos[0] == 'v' || wcmatch(s.pos, "ad*") == 0))
            mpn_ctx_add(s.dref);
    }
    return 0;
}
