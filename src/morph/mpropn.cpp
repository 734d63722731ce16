// Proper nouns: the name memory kept across sentences, the context table
// of lower-case entries, and the end-of-sentence stage that turns runs of
// capitalised words into person or company names, marks name parts and
// recognises names remembered from earlier sentences.  Both tables are
// process-wide and live until the process ends.
//
// One run of the stage over a sentence:
//
//   context marks (lowered capitals of entries seen in lower case)
//   leading list-mark words skipped
//   title line, or a heading (capitals, closed-class words, an ending
//   abbreviation)?  -> short form: remembered names only, lattice names
//                      noted, context table updated; done
//   snapshot of the name memory (what the sentence itself notes does not
//   count for it)
//   scan end: past sentence-initial capitals that are ordinary words
//   runs of capitalised words from the scan end, joined over "," / "&"
//   before a company word; position flags and title nouns of the lattice
//   each run: company (list 0 with a value), head of a name (list 1),
//   person (its neighbours allow one); name nodes added or "nud" readings
//   turned into "namu", names noted
//   "X et al.", remembered names, context table updated
//
// The position flags are taken once from the lattice and kept current as
// the stage adds name readings, so that a word is never given two.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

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

void kind_props(int n, int kind, int marks)
{
    if (marks & 1)
        mnode_setprop(n, "ichcats", "nampart", PC_APPEND);
    if (marks & 2)
        mnode_setprop(n, "ichcats", "contextPN", PC_APPEND);
    if (kind == 1)
        mnode_setprop(n, "sem", "oh", PC_APPEND);
    else if (kind == 2)
        mnode_setprop(n, "ssem", "company", PC_APPEND);
}

// A name kind: the code begins with "nam" (the pattern "nam*").
bool is_name(const char *pos) { return pos[0] == 'n' && pos[1] == 'a' && pos[2] == 'm'; }

// Working tables of one run of the stage, indexed by lattice position (a
// byte, so every position has its row).
constexpr int PN_POS = 256;
static_assert(PN_POS > UINT8_MAX, "every node position has its row");
uint16_t pflag[PN_POS];   // position flags, PF_* below
uint8_t pspanmax[PN_POS]; // longest name reading starting there
uint8_t ptitle[PN_POS];   // first span-1 title noun there, 0 none

// Whether a user-dictionary reading covers a position is read from the
// nodes' source marks ("frd.fr" holding 'u') only where the person test asks:
// the nodes with properties at the marking, with their positions and spans of
// then, and a position's answer kept once read.  The stage's own writes
// after the marking add groups other than frd, so the answer is the one
// the marking would have given.
struct pu_node {
    uint8_t node, position, span;
};
pu_node pu_list[SWMAX];
int pu_count = 0;
uint8_t pu_state[PN_POS];  // 0 not read yet, 1 no user reading, 2 one

constexpr uint16_t PF_OTHER = 0x0001;   // another part of speech than the name kinds
constexpr uint16_t PF_NAME = 0x0002;    // a name
constexpr uint16_t PF_NUD = 0x0004;     // a word in no dictionary
constexpr uint16_t PF_MR = 0x0008;      // a title before a name
constexpr uint16_t PF_FIXS = 0x0010;    // a fixed-sequence reading covers it
constexpr uint16_t PF_PERSON = 0x0020;  // a short person name
constexpr uint16_t PF_TIME = 0x0040;    // a time or month word
constexpr uint16_t PF_NAME1 = 0x0080;   // a span-1 name
constexpr uint16_t PF_NAMEN = 0x0100;   // a longer name covers it
constexpr uint16_t PF_DIGIT = 0x0200;   // a digit reading
constexpr uint16_t PF_CAPENT = 0x0800;  // a capitalised entry of another kind
constexpr uint16_t PF_LONG = 0x1000;    // a reading of two positions or more covers it
constexpr uint16_t PF_TITLE = 0x2000;   // a title noun covers it

// The node's code is pos: its bytes and the NUL compared in place.
template <size_t N>
bool is_pos(const swrec &s, const char (&pos)[N])
{
    static_assert(N <= sizeof s.pos, "a code fits the node's field");
    return std::memcmp(s.pos, pos, N) == 0;
}

// Position flags and title nodes from every live node.
void mark_positions()
{
    std::memset(pflag, 0, sizeof pflag);
    std::memset(pspanmax, 0, sizeof pspanmax);
    std::memset(ptitle, 0, sizeof ptitle);
    std::memset(pu_state, 0, sizeof pu_state);
    pu_count = 0;
    for (int n = 1; n < swnum; ++n) {
        const swrec &s = swlist[n];
        if (!s.span)
            continue;
        int p = s.position;
        uint16_t &f = pflag[p];
        bool name = is_name(s.pos);
        if (!name && !is_pos(s, "nud") && !is_pos(s, "mr") && !is_pos(s, "fixs"))
            f |= PF_OTHER;
        if (name) {
            f |= PF_NAME;
            if (s.span == 1)
                f |= PF_NAME1;
            if (s.span > pspanmax[p])
                pspanmax[p] = s.span;
        }
        if (is_pos(s, "nud"))
            f |= PF_NUD;
        if (is_pos(s, "mr"))
            f |= PF_MR;
        if (is_pos(s, "nam") && s.span <= 2 && pm(n, "sem", "oh") == 0)
            f |= PF_PERSON;
        if (is_pos(s, "ntw") || is_pos(s, "ntm"))
            f |= PF_TIME | PF_OTHER;
        if (s.pos[0] == 'd' && s.pos[1] == 'i' && s.pos[2] == 'g')   // "dig*"
            f |= PF_DIGIT;
        if (s.dref && cap(s.word) && !name && !is_pos(s, "nud"))
            f |= PF_CAPENT;
        if (s.pclist != PC_EMPTY && pu_count < SWMAX)
            pu_list[pu_count++] = {static_cast<uint8_t>(n), s.position, s.span};
        bool title = is_pos(s, "n") && pm(n, "ssem", "title") == 0;
        if (title && s.span == 1 && !ptitle[p])
            ptitle[p] = static_cast<uint8_t>(n);
        for (int q = p; q < p + s.span && q < PN_POS; ++q) {
            if (name && s.span > 1)
                pflag[q] |= PF_NAMEN;
            if (is_pos(s, "fixs"))
                pflag[q] |= PF_FIXS;
            if (s.span > 1)
                pflag[q] |= PF_LONG;
            if (title)
                pflag[q] |= PF_TITLE;
        }
    }
}

// 1 when a node marked by mark_positions covering the word's position has
// a user-dictionary source.
bool user_at(int w)
{
    int p = mwordpos[w].first;
    if (p < 0 || p >= PN_POS)
        return false;
    if (!pu_state[p]) {
        pu_state[p] = 1;
        for (int i = 0; i < pu_count; ++i) {
            const pu_node &u = pu_list[i];
            if (p < u.position || p >= u.position + u.span)
                continue;
            char fr[PC_TEXTMAX];
            pclist h = swlist[u.node].pclist;
            if (h != PC_EMPTY && pcstring(&h, "frd.fr", fr) == 0 && std::strchr(fr, 'u')) {
                pu_state[p] = 2;
                break;
            }
        }
    }
    return pu_state[p] == 2;
}

const char *wtext(int w) { return sntwtbl[w].text; }
bool wis(int w, const char *t) { return !std::strcmp(sntwtbl[w].text, t); }
int wpos(int w) { return mwordpos[w].first; }
uint16_t pf(int w)
{
    int p = wpos(w);
    return p >= 0 && p < PN_POS ? pflag[p] : 0;
}
bool ends_s(const char *t)
{
    size_t l = std::strlen(t);
    return l > 2 && !std::strcmp(t + l - 2, "'s");
}
// The word with its first letter lowered, cut to the word field.
void lower_first(const char *t, char out[40])
{
    std::strncpy(out, t, 39);
    out[39] = '\0';
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
}
// The word lower-cased, cut to the word field.
void lower_all(const char *t, char out[40])
{
    size_t i = 0;
    for (; i < 39 && t[i]; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
    out[i] = '\0';
}

// 1 when any live node at position p satisfies the test.
template <class F> bool any_at(int p, F test)
{
    for (int k = 1; k < swnum; ++k)
        if (swlist[k].span && swlist[k].position == p && test(swlist[k]))
            return true;
    return false;
}

// A run's word as a name part.  How: company and list heads ("," and "&"
// left alone, a new node only outside fixed sequences and capitalised
// entries), or a person (a new node only without a title or capitalised entry).  The new
// node takes target; poss makes it the word without its "'s", a possessive.
// 0, or -1 when the lattice is full.
enum { MW_COMPANY, MW_PERSON };
int mark_word(int w, int kind, int how, const char *target, bool poss)
{
    if (how == MW_COMPANY && (wis(w, ",") || wis(w, "&")))
        return 0;  // the joiners of a company name stay what they are
    int p = wpos(w);
    uint16_t f = pf(w);
    if (f & PF_NAME) {
        if (f & PF_OTHER)
            mpn_mark_nam(p, kind);
        return 0;
    }
    if (f & PF_NUD) {
        mpn_mark_nud(p, kind, 1);
        return 0;
    }
    if (how == MW_COMPANY && (f & (PF_FIXS | PF_CAPENT)))
        return 0;
    if (how == MW_PERSON && (f & (PF_MR | PF_CAPENT)))
        return 0;
    int before = swnum;
    if (mpn_addnode(w, p, kind, 1, target) < 0)
        return -1;
    if (poss && swnum > before) {
        swrec &s = swlist[swnum - 1];
        size_t l = std::strlen(s.word);
        if (l > 2 && !std::strcmp(s.word + l - 2, "'s"))
            s.word[l - 2] = '\0';
        mnode_setprop(swnum - 1, "frm", "pos", PC_MODIFY);
        mnode_setprop(swnum - 1, "psn", "3", PC_MODIFY);
    }
    return 0;
}

bool in_list0(const char *word)
{
    if (mis_name0(word))
        return true;
    if (std::strlen(word) == 3 && word[0] == 'C' && cap(word + 1) && word[2] == 'O')
        return true;
    if (cap(word)) {
        char l[40];
        lower_first(word, l);
        return mis_name0(l) != 0;
    }
    return false;
}

bool is_article(const char *w) { return !std::strcmp(w, "the") || !std::strcmp(w, "a") || !std::strcmp(w, "an"); }

// Reporting verbs, sorted.
constexpr const char *mpn_verbs[] = {"admit", "ask", "charge", "say", "tell", "vow"};
bool verb_listed(const char *w)
{
    return std::binary_search(std::begin(mpn_verbs), std::end(mpn_verbs), w,
                              [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
}
// 1 when sentence word w is a reporting verb: the word itself, or a verb
// reading of its position whose base form is listed ("said": say).
bool reporting(int w)
{
    char l[40];
    lower_all(wtext(w), l);
    if (verb_listed(l))
        return true;
    return any_at(wpos(w), [](const swrec &s) { return s.pos[0] == 'v' && verb_listed(s.word); });
}

// Runs of capitalised words of one stage run.
struct mpn_run {
    int16_t first, last, joined;
};
mpn_run mpn_runs[PN_POS];
int mpn_nruns;

// Step 7: runs from the scan end to the sentence end.
void find_runs(int from, int n)
{
    mpn_nruns = 0;
    auto capw = [](int w) { return cap(wtext(w)) && !(sntwtbl[w].flags & SNTW_WHOLE); };
    for (int w = from; w < n; ++w) {
        if (!capw(w))
            continue;
        int last = w;
        bool joined = false;
        for (;;) {
            if (last + 1 < n && capw(last + 1)) {
                ++last;
            } else if (last + 2 < n && (wis(last + 1, ",") || wis(last + 1, "&")) && capw(last + 2) &&
                       mis_name0(wtext(last + 2))) {
                last += 2;
                joined = true;
            } else {
                break;
            }
        }
        int first = w;
        w = last;
        if (last == first)
            continue;
        int p = wpos(first);
        bool crossed = false;
        for (int k = 1; k < swnum; ++k)
            if (swlist[k].span && swlist[k].position < p && swlist[k].position + swlist[k].span > p)
                crossed = true;
        if (crossed || p < 0 || p >= PN_POS || mpn_nruns >= PN_POS)
            continue;
        mpn_runs[mpn_nruns++] = {static_cast<int16_t>(first), static_cast<int16_t>(last),
                                 static_cast<int16_t>(joined)};
    }
}

// Step 9's gate: 1 when the run is to be classified.
bool run_ok(const mpn_run &r)
{
    int p = wpos(r.first);
    if (r.last - r.first + 1 <= pspanmax[p])
        return false;
    bool mr = (pf(r.first) & PF_MR) != 0;
    for (int x = r.first; x <= r.last; ++x) {
        const char *t = wtext(x);
        if (pf(x) & (PF_TIME | PF_NAMEN))
            return false;
        if (ends_s(t) && !(mr && x == r.last))
            return false;
        if (cap(t)) {
            char lw[40];
            lower_first(t, lw);
            if (mis_morphword(lw))
                return false;
        }
    }
    return true;
}

// Step 9: one run classified.  0, or -1 when the lattice is full.
int classify_run(const mpn_run &r, int n)
{
    int first = r.first, last = r.last;
    bool mr = (pf(first) & PF_MR) != 0;
    char val[PC_TEXTMAX];
    if (!mr && mname_srch(0, wtext(last), val, sizeof val) && val[0]) {
        for (int x = first; x <= last; ++x)
            if (mark_word(x, 2, MW_COMPANY, x == last ? val : nullptr, false) < 0)
                return -1;
        mname_note(wtext(first), 0);
        return 0;
    }
    if (!mr) {
        if (r.joined)
            return 0;
        if (last - first + 1 <= 3 && !(pf(first) & PF_DIGIT) && mname_srch(1, wtext(last), val, sizeof val) &&
            val[0]) {
            for (int x = first; x < last; ++x)
                if (mark_word(x, 0, MW_COMPANY, nullptr, false) < 0)
                    return -1;
            mname_note(wtext(first), 0);
            return 0;
        }
    }
    if (!mpn_personctx(first, last, n))
        return 0;
    int noted = -1;
    for (int x = first; x <= last; ++x) {
        const char *t = wtext(x);
        if ((pf(x) & PF_MR) || mis_name4(t) || mname_srch(2, t, nullptr, 0))
            continue;
        if (mark_word(x, 1, MW_PERSON, nullptr, mr && x == last && ends_s(t)) < 0)
            return -1;
        if (noted < 0) {
            mname_note(t, 1);
            noted = x;
        }
    }
    if (noted >= 0 && noted != last)
        mname_note(wtext(last), 1);
    return 0;
}

// Steps 1 and 12: lower-case entries marked from and added to the context
// table.
bool ctx_node(const swrec &s)
{
    // The codes "n*", "v*" and "ad*".
    return s.span == 1 && s.dref && low(s.word) &&
           (s.pos[0] == 'n' || s.pos[0] == 'v' || (s.pos[0] == 'a' && s.pos[1] == 'd'));
}
void ctx_marks()
{
    for (int k = 1; k < swnum; ++k)
        if (ctx_node(swlist[k]) && (swlist[k].flags & SNTW_LOWFIRST) && mpn_ctx_find(swlist[k].dref))
            mnode_setprop(k, "ichcats", "contextLW", PC_APPEND);
}
void ctx_update()
{
    for (int k = 1; k < swnum; ++k)
        if (ctx_node(swlist[k]) && !(swlist[k].flags & SNTW_LOWFIRST))
            mpn_ctx_add(swlist[k].dref);
}

// Every name node of two positions or more through mpn_company.
void companies()
{
    int end = swnum;
    for (int k = 1; k < end; ++k)
        if (swlist[k].span >= 2 && is_pos(swlist[k], "nam"))
            mpn_company(k);
}

// Step 3's short form: names remembered, then the companies.  0, or -1
// when the lattice is full.
int short_form(int w0, int n)
{
    for (int w = w0; w < n; ++w) {
        int v = 0;
        if (!cap(wtext(w)) || !mname_find(wtext(w), &v))
            continue;
        int p = wpos(w);
        bool named = false;
        for (int k = 1; k < swnum; ++k)
            if (swlist[k].span == 1 && swlist[k].position == p && is_name(swlist[k].pos)) {
                mnode_setprop(k, "ichcats", "contextPN", PC_APPEND);
                named = true;
            }
        if (!named && !(pf(w) & PF_LONG) && mpn_addnode(w, p, v, 2, nullptr) < 0)
            return -1;
    }
    companies();
    return 0;
}

// Step 6: the word from which runs are taken, or -1 when the sentence has
// no alphabetic word.
int scan_end(int w0, int n)
{
    int first_alpha = -1, first_cap = -1, stop = n;
    for (int w = w0; w < n; ++w) {
        const char *t = wtext(w);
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
        return -1;
    int end = stop;
    if (first_cap >= 0) {
        for (int w = first_cap; w < stop; ++w)
            if (any_at(wpos(w), [](const swrec &s) { return is_name(s.pos) || is_pos(s, "nud") || is_pos(s, "mr"); })) {
                end = w;
                break;
            }
        if (first_alpha + 3 < n && cap(wtext(first_alpha)) && cap(wtext(first_alpha + 1)) &&
            any_at(wpos(first_alpha), [](const swrec &s) { return is_pos(s, "n"); }) && first_alpha < end)
            end = first_alpha;
    }
    return end;
}

// Step 10: "Name et al." makes the name a person.  0, or -1 lattice full.
int et_al(int from, int n)
{
    for (int w = from; w + 2 < n; ++w) {
        if (!cap(wtext(w)) || (w > from && cap(wtext(w - 1))) || !wis(w + 1, "et") || !wis(w + 2, "al."))
            continue;
        uint16_t f = pf(w);
        int p = wpos(w);
        if (f & PF_NUD) {
            mpn_mark_nud(p, 1, 0);
        } else if (f & PF_NAME) {
            // Already a name: it becomes a person's, no second name node.
            for (int k = 1; k < swnum; ++k)
                if (swlist[k].span == 1 && swlist[k].position == p && is_name(swlist[k].pos))
                    kind_props(k, 1, 0);
        } else if (!(f & (PF_CAPENT | PF_MR)) && mpn_addnode(w, p, 1, 0, nullptr) < 0) {
            return -1;
        }
    }
    return 0;
}

// Step 11: names remembered from earlier sentences.  0, or -1.
int remembered(int w0, int n)
{
    for (int w = w0; w < n; ++w) {
        int v = 0;
        const char *t = wtext(w);
        if (!cap(t) || !mname_find0(t, &v))
            continue;
        int p = wpos(w);
        uint16_t f = pf(w);
        if (f & PF_NAME) {
            for (int k = 1; k < swnum; ++k)
                if (swlist[k].span == 1 && swlist[k].position == p && is_name(swlist[k].pos))
                    mnode_setprop(k, "ichcats", "contextPN", PC_APPEND);
        } else if (f & PF_NUD) {
            mpn_mark_nud(p, v, 2);
            mname_note(t, v);
        } else if (!(f & PF_MR)) {
            int r = mpn_addnode(w, p, v, 2, nullptr);
            if (r < 0)
                return -1;
            if (r == 0)
                mname_note(t, v);
        }
    }
    return 0;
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
    if (mname_cnt && !std::strcmp(mname_mem[mname_cnt - 1].name, name))
        return 1;  // already the most recent: kept as it is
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


void mpn_mark_nam(int p, int kind)
{
    if (p < 0 || p >= PN_POS || (pflag[p] & PF_LONG))
        return;
    for (int n = 1; n < swnum; ++n)
        if (swlist[n].span == 1 && swlist[n].position == p && is_name(swlist[n].pos))
            kind_props(n, kind, 1);
}

void mpn_mark_nud(int p, int kind, int marks)
{
    bool left = false, turned = false;
    for (int n = 1; n < swnum; ++n) {
        if (swlist[n].position != p || !swlist[n].span || std::strcmp(swlist[n].pos, "nud"))
            continue;
        if (swlist[n].span != 1) {
            left = true;
            continue;
        }
        std::strcpy(swlist[n].pos, "namu");
        kind_props(n, kind, marks);
        turned = true;
    }
    if (turned && p >= 0 && p < PN_POS) {
        pflag[p] |= PF_NAME | PF_NAME1;
        if (!left)
            pflag[p] &= static_cast<uint16_t>(~PF_NUD);
    }
}

int mpn_addnode(int w, int p, int kind, int marks, const char *target)
{
    const char *word = sntwtbl[w].text;
    if (!std::strcmp(word, "The") || p < 0 || p > UINT8_MAX)
        return 1;  // a word without a position gets no node
    if (mswadd(word, "namu", p, sntwtbl[w].flags) < 0)
        return -1;
    int n = swnum - 1;
    swlist[n].span = 1;
    if (marks & 1)
        mnode_setprop(n, "ichcats", "nampart", PC_APPEND);
    if (marks & 2)
        mnode_setprop(n, "ichcats", "contextPN", PC_APPEND);
    if (kind == 1) {
        mnode_setprop(n, "sem", "oh", PC_MODIFY);
    } else if (kind == 2) {
        mnode_setprop(n, "sem", "of", PC_MODIFY);
        mnode_setprop(n, "ssem", "company", PC_MODIFY);
    }
    char found[sizeof swlist[n].target];
    if (!target && p >= 0 && p < PN_POS && ptitle[p] && mpn_target(ptitle[p], found, sizeof found))
        target = found;
    if (target) {
        size_t l = std::min(std::strlen(target), sizeof swlist[n].target - 1);
        std::memcpy(swlist[n].target, target, l);
        swlist[n].target[l] = '\0';
    }
    if (p >= 0 && p < PN_POS)
        pflag[p] |= PF_NAME | PF_NAME1;
    return 0;
}

void mpn_company(int node)
{
    const swrec &s = swlist[node];
    char v[PC_TEXTMAX];
    pclist h = s.pclist;
    if (h != PC_EMPTY && pcstring(&h, "hdwd", v) == 0) {
        for (char *t = std::strtok(v, " "); t; t = std::strtok(nullptr, " "))
            if (!std::strchr(t, '_'))
                mname_note(t, 1);
    }
    char fr[PC_TEXTMAX];
    if (pm(node, "ssem", "company") == 0) {
        mname_note(s.word, 0);
    } else if (s.span < 4 && pm(node, "sem", "oh") == 0 && pm(node, "sem", "of") != 0 && h != PC_EMPTY &&
               pcstring(&h, "frd.fr", fr) == 0 && std::strchr(fr, 't')) {
        mname_note(s.word, 1);
        for (const char *b = std::strchr(s.word, ' '); b; b = std::strchr(b + 1, ' '))
            mname_note(b + 1, 1);
    }
}

int mpn_target(int node, char *out, int size)
{
    if (size <= 0)
        return 0;
    out[0] = '\0';
    const swrec &s = swlist[node];
    const char *sw = s.word;
    for (int w = 0; w < mcon_count && w < SNTW_MAX; ++w)
        if (mwordpos[w].first <= s.position && s.position < mwordpos[w].first + std::max<int>(1, mwordpos[w].npos)) {
            sw = sntwtbl[w].text;
            break;
        }
    char lw[40], lnode[40];
    lower_all(sw, lw);
    if (msrch_rd_db(lw, out, size))
        return 1;
    bool verb = s.pos[0] == 'v';
    if (s.pos[0] != 'n' && !verb && wcmatch(s.pos, "pp*") && wcmatch(s.pos, "ps*"))
        return 0;
    if (mirg_has(lw))
        return 0;
    lower_all(s.word, lnode);
    if (!msrch_rd_db(lnode, out, size))
        return 0;
    int cls = 0;
    if (wcmatch(s.pos, "ps*") == 0)
        cls = 2;
    else if (wcmatch(s.pos, "pp*") == 0 || (verb && pm(node, "tns", "pst") == 0))
        cls = 1;
    uint32_t first = 0, count = 0;
    if (mrd_class(cls, &first, &count) < 0)
        return 1;
    size_t ll = std::strlen(lw);
    for (uint32_t i = first; i < first + count; ++i) {
        char ending[64], repl[64];
        if (mrd_pair(i, ending, repl, sizeof ending) < 0)
            break;
        size_t el = std::strlen(ending);
        if (el > ll || std::strcmp(lw + ll - el, ending))
            continue;
        size_t ol = std::strlen(out), rl = std::strlen(repl);
        if (ol + rl < static_cast<size_t>(size))
            std::memcpy(out + ol, repl, rl + 1);
        else
            dtrace("** mpn_target: target too long [%s]\n", lw);
        break;
    }
    return 1;
}

int mpn_personctx(int first, int last, int n)
{
    int len = last - first + 1;
    if (len > 3)
        return 0;
    for (int w = first; w <= last; ++w)
        if (user_at(w) || wis(w, "I") || wis(w, "Will") || wis(w, "Best"))
            return 0;
    if (first > 0 && is_article(wtext(first - 1)))
        return 0;
    // A word of name list 4 heads a person's name unless the lexicon reads it
    // as a name of its own that is not a person's (Mt. Everest, Ft. Worth).
    bool place = (pf(first) & (PF_NAME1 | PF_PERSON)) == PF_NAME1;
    if ((pf(first) & PF_MR) || (mis_name4(wtext(first)) && !place) || mis_name0(wtext(first)))
        return 1;
    if (wis(last, "Jr.") || wis(last, "Sr."))
        return 1;
    if (last + 1 < n && in_list0(wtext(last + 1)))
        return 0;
    if (first > 0 && in_list0(wtext(first - 1)))
        return 1;
    if (last + 3 < n && wis(last + 1, ",")) {
        const char *a = wtext(last + 2);
        if (!std::strcmp(a, "who") || !std::strcmp(a, "whose") || (pf(last + 2) & PF_TITLE) || in_list0(a))
            return 1;
        if (is_article(a) && last + 4 < n && in_list0(wtext(last + 3)))
            return 1;
    }
    uint16_t f = pf(first);
    if ((f & PF_PERSON) && (f & 0x001F) == PF_NAME) {
        const char *mid = wtext(first + 1);
        if (len == 3 && std::strlen(mid) == 2 && cap(mid) && mid[1] == '.')
            return 1;
        if ((first > 0 && reporting(first - 1)) || (last + 1 < n && reporting(last + 1)))
            return 1;
    }
    return 0;
}

int mpropn_stage(int n)
{
    if (n <= 0 || n > SNTW_MAX)
        return 0;
    ctx_marks();
    int w0 = 0;
    while (w0 < n && (sntwtbl[w0].flags & SNTW_LISTMARK))
        ++w0;
    if (w0 >= n)
        return 0;
    mark_positions();
    bool shortf = (sntwtbl[w0].flags & SNTW_TITLE) != 0;
    if (!shortf) {
        // A sentence ending in an abbreviation whose words are all
        // capitalised or closed-class reads as a heading.
        const char *lastw = wtext(n - 1);
        size_t l = std::strlen(lastw);
        if (l > 1 && lastw[l - 1] == '.') {
            int w = w0;
            while (w < n && (!low(wtext(w)) || mis_morphword(wtext(w))))
                ++w;
            shortf = w >= n;
        }
    }
    if (shortf) {
        if (short_form(w0, n) < 0)
            return -1;
        ctx_update();
        return 0;
    }
    mname_snapshot();
    int from = scan_end(w0, n);
    if (from < 0)
        return 0;
    find_runs(from, n);
    companies();
    for (int i = 0; i < mpn_nruns; ++i)
        if (run_ok(mpn_runs[i]) && classify_run(mpn_runs[i], n) < 0)
            return -1;
    if (et_al(w0, n) < 0 || remembered(w0, n) < 0)
        return -1;
    ctx_update();
    return 0;
}
