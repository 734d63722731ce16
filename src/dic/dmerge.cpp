// Merging two look-up records of the same item: their binary parts section
// by section (a target-word section taken from one record gets the other
// record's words numbered into its list and its word actions rewritten),
// their target texts item by item with the source labels joined, their
// levels, properties and labels; and the record-level helpers of the
// multi-dictionary look-up (copy by used bytes, IDW test, placeholders).
//
// Every merge stays within its limit (16,384 bytes of binary part, 600 of
// target text, 200 of property text, the label fields); what does not fit
// is dropped and the rest stays valid.
#include "dic/dmerge.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dic/dicfile.h"
#include "dic/drecdec.h"
#include "dic/dicset.h"
#include "env/dsw.h"
#include "env/jcode.h"

// Shared switches that the code below reads as it runs: jointag in merge_text and srchmode in
// dmerge_same. Changing one affects the next merge, with nothing to reset here.
dmerge_switches dmerge_sw;
// State handed sideways to mgkrflag: dmerge_same clears it and dmerge_kinds sets it afresh before
// each dmerge_rules call. It keeps its last value after they return, so a direct call of
// dmerge_rules runs with whatever the merge before it left.
int mgkr_enable = 0;

namespace {

using sv = std::string_view;

bool itemend(char c) { return c == ' ' || c == '\n' || c == 0; }

// Items of a list, ending at a blank or line feed (empty ones skipped).
template <class F>
void each_item(sv list, F f)
{
    // The view must hold no NUL: the first inner loop does not skip one and the second stops on
    // it, so i would never advance. Callers keep to this by cutting their buffers with cstr.
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\n'))
            ++i;
        size_t s = i;
        while (i < list.size() && !itemend(list[i]))
            ++i;
        if (i > s)
            f(list.substr(s, i - s));
    }
}

// The word of an item: up to TAB, blank or line feed.
sv item_word(sv item)
{
    size_t e = 0;
    while (e < item.size() && item[e] != '\t' && !itemend(item[e]))
        ++e;
    return item.substr(0, e);
}

sv cstr(const char *p, size_t cap) { return sv(p, strnlen(p, cap)); }

// Cuts s to cap - 1 bytes and always terminates, so cap must be at least 1. The copy is a memcpy,
// so s must not lie in dst.
void store(char *dst, size_t cap, sv s)
{
    size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

// ---- target-word helpers ------------------------------------------------------

// The field after a word's text ('/' or TAB), empty when none.
sv mgnextfld(sv word)
{
    // The field runs to the end of the item and keeps any later TAB part: "run/v\tkr=n" gives
    // "v\tkr=n". The comparisons therefore look only at how the field starts.
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (itemend(c))
            return {};
        if (c == '/' || c == '\t') {
            size_t e = i + 1;
            while (e < word.size() && !itemend(word[e]))
                ++e;
            return word.substr(i + 1, e - i - 1);
        }
    }
    return {};
}

// Only the first byte counts: 0 for 'v', 1 for 'a', -1 for anything else, an empty field included.
int fldclass(sv f)
{
    if (!f.empty() && f[0] == 'v')
        return 0;
    if (!f.empty() && f[0] == 'a')
        return 1;
    return -1;
}

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// 1 when two fields are alike.
int mgposcmp(sv a, sv b)
{
    int ca = fldclass(a), cb = fldclass(b);
    if (ca < 0 && cb < 0) {
        // Outside the v and a classes only the leading letters and digits are compared, so
        // "n1\tkr=n" and "n1" are alike. Two empty fields are alike too, while an empty one and
        // "n" are not.
        size_t i = 0, j = 0;
        while (i < a.size() && alnum(a[i]))
            ++i;
        while (j < b.size() && alnum(b[j]))
            ++j;
        return a.substr(0, i) == b.substr(0, j);
    }
    if (ca < 0 || cb < 0)
        return 0;
    // v is compatible with a and a with v.
    return 1;
}

// The value of a property "name=" in the part of an item after its TAB.
char propval(sv item, sv name)
{
    size_t t = item.find('\t');
    if (t == sv::npos)
        return 0;
    // The search starts after the TAB, so the word's own text cannot match. Only one character of
    // the value is returned: "go/v\tkr=n" asked for "kr=" gives 'n', and a name with nothing after
    // it gives 0 like a missing one.
    size_t p = item.find(name, t + 1);
    if (p == sv::npos || p + name.size() >= item.size())
        return 0;
    return item[p + name.size()];
}

// 0 for kr=n, 1 for kr=v, and -1 for no opinion, which is also the answer for every word while
// mgkr_enable is off. mgmergeidx treats -1 as matching either value.
int mgkrflag(sv word)
{
    if (!mgkr_enable)
        return -1;
    char v = propval(word, "kr=");
    return v == 'n' ? 0 : v == 'v' ? 1 : -1;
}

// The numbered words of a section's list.
struct wordlist {
    // Views, not copies: they point into the section's bytes or into merge_sect's buffer of added
    // words, and hold only as long as those stay in place.
    sv w[DMERGE_MAXWORDS];
    int n = 0;
};

// The first word carrying mrg=n or mrg=r decides for the whole action: 1 keeps the action's own
// words only, 2 puts them ahead of the added ones, 0 leaves the order to the caller. Numbers past
// the list are passed over.
int mgmrgflag(const wordlist &wl, const uint8_t *nums, int count)
{
    for (int i = 0; i < count; ++i) {
        if (nums[i] >= wl.n)
            continue;
        char v = propval(wl.w[nums[i]], "mrg=");
        if (v == 'n')
            return 1;
        if (v == 'r')
            return 2;
    }
    return 0;
}

// An ordered list of word numbers without repeats when built through add. total is the length the
// words would take joined, one separator byte each, and is what the DMERGE_CAP limit is checked
// against.
struct numlist {
    uint8_t v[256];
    int n = 0;
    int total = 0;
    bool has(uint8_t k) const
    {
        for (int i = 0; i < n; ++i)
            if (v[i] == k)
                return true;
        return false;
    }
    // Adds word k unless present, while the lengths (each + 1) stay below 601.
    void add(const wordlist &wl, uint8_t k)
    {
        if (has(k) || n >= 255)
            return;
        // A number outside the list is still kept and counts as one byte. A word that is too long
        // is dropped alone, so a shorter one offered later may still get in.
        int len = (k < wl.n ? static_cast<int>(wl.w[k].size()) : 0) + 1;
        if (total + len >= DMERGE_CAP)
            return;
        total += len;
        v[n++] = k;
    }
};

// Takes the action's own numbers in order and stops at the first that would pass the limit, unlike
// numlist::add, which goes on to later words. Repeats are kept. It does not check n, so count has
// to fit v; sect_words passes fewer than 63.
void mgcaplen(const wordlist &wl, const uint8_t *nums, int count, numlist *out)
{
    for (int i = 0; i < count; ++i) {
        int len = (nums[i] < wl.n ? static_cast<int>(wl.w[nums[i]].size()) : 0) + 1;
        if (out->total + len >= DMERGE_CAP)
            break;
        out->total += len;
        out->v[out->n++] = nums[i];
    }
}

// Joins an action's own numbers with the other record's words, the winner's first, since whatever
// comes later is the first to be lost at the length limit. With own {0, 1} and a fitting mapped
// word 2, basewins gives {0, 1, 2} and otherwise {2, 0, 1}.
void mgmergeidx(const wordlist &wl, const uint8_t *own, int count, const int *mapped, int nmapped,
                bool basewins, numlist *out)
{
    if (basewins)
        for (int i = 0; i < count; ++i)
            out->add(wl, own[i]);
    // The action's first word stands for all of them: added words must have a field like its field
    // and a kr= flag that does not contradict it. With no own words the field is empty and the
    // flag is -1.
    sv first = count > 0 && own[0] < wl.n ? wl.w[own[0]] : sv();
    sv ffld = mgnextfld(first);
    int fkr = count > 0 ? mgkrflag(first) : -1;
    for (int i = 0; i < nmapped; ++i) {
        // -1 marks an item that found no room in the section's list, so there is no word to refer
        // to.
        if (mapped[i] < 0)
            continue;
        sv w = wl.w[mapped[i]];
        int kr = mgkrflag(w);
        if (mgposcmp(mgnextfld(w), ffld) && (kr == fkr || kr < 0 || fkr < 0))
            out->add(wl, static_cast<uint8_t>(mapped[i]));
    }
    if (!basewins)
        for (int i = 0; i < count; ++i)
            out->add(wl, own[i]);
}

// What merge_sect hands to sect_words through the walker's void pointer: the numbered words, the
// number given to each item of the other list, and whether any action's numbers really changed.
struct sectmerge {
    wordlist wl;
    int mapped[DMERGE_TWLIMIT];
    int nmapped = 0;
    bool basewins;
    bool changed = false;
};

// Called by drw_walk for a word action; writes the new numbers to newnums and returns their count,
// or -1 when it offers none. Only actions of code 1 with the low seven bits of a0 clear and fewer
// than 63 words are rewritten, and a result of 63 or more is refused as well.
int sect_words(void *ctx, const drw_words &w, uint8_t *newnums)
{
    sectmerge &m = *static_cast<sectmerge *>(ctx);
    if (w.code != 1 || (w.a0 & 0x7F) != 0 || w.count >= 63)
        return -1;
    numlist nl;
    int flag = mgmrgflag(m.wl, w.nums, w.count);
    if (flag == 1)
        mgcaplen(m.wl, w.nums, w.count, &nl);
    else
        mgmergeidx(m.wl, w.nums, w.count, m.mapped, m.nmapped, m.basewins || flag == 2, &nl);
    if (nl.n >= 63) {
        dtrace("*** new target word too long\n");
        return -1;
    }
    // Set only when the numbers differ in count or order. merge_sect relies on it to give back the
    // original section when no action picked up a new word.
    if (nl.n != w.count || std::memcmp(nl.v, w.nums, static_cast<size_t>(nl.n)) != 0)
        m.changed = true;
    std::memcpy(newnums, nl.v, static_cast<size_t>(nl.n));
    return nl.n;
}

// Merges the list `other` into target-word section `sec` (len bytes) into
// out: the new length, or 0 when the section stays as it was.
int merge_sect(const uint8_t *sec, int len, sv other, bool basewins, uint8_t *out)
{
    // A target-word section is two length bytes, the word list separated by line feeds, a NUL, and
    // then the actions that name words by their position in the list. Without the NUL the two
    // parts cannot be told apart, so the section is left alone.
    const char *data = reinterpret_cast<const char *>(sec + 2);
    size_t dlen = static_cast<size_t>(len - 2);
    const void *z = std::memchr(data, 0, dlen);
    if (!z)
        return 0;
    size_t nl = static_cast<size_t>(static_cast<const char *>(z) - data);
    static sectmerge m;
    // The statics keep large buffers off the stack, so they must be reset on each call and the
    // function cannot be entered twice at once.
    m = sectmerge{};
    m.basewins = basewins;
    static std::string list;
    list.assign(data, nl);
    // Number the section's words, then the other list's items.
    for (size_t st = 0; nl > 0 && m.wl.n < DMERGE_MAXWORDS;) {
        // The actions count positions, so an empty word takes a number too: "a\n\nb" gives a 0,
        // the empty word 1 and b 2. The views point into data and not into list, because list
        // grows below and may move.
        size_t e = list.find('\n', st);
        if (e == std::string::npos)
            e = nl;
        m.wl.w[m.wl.n++] = sv(data + st, e - st);
        if (e >= nl)
            break;
        st = e + 1;
    }
    static std::string added;  // the words appended, kept alive for the views
    added.clear();
    // The word views point into this string, so it must never reallocate. The length check below
    // keeps the added bytes under DMERGE_LIMIT, which makes this one reservation enough.
    added.reserve(DMERGE_LIMIT);
    size_t rest = dlen - nl - 1;
    each_item(other, [&](sv item) {
        if (m.nmapped >= DMERGE_TWLIMIT)
            return;
        int k = -1;
        // The whole item is compared, properties included, so "go/v" and "go/v\tkr=n" get separate
        // numbers. An item already present reuses its number and adds no bytes.
        for (int i = 0; i < m.wl.n; ++i)
            if (m.wl.w[i] == item) {
                k = i;
                break;
            }
        if (k < 0) {
            if (m.wl.n >= DMERGE_MAXWORDS) {
                dtrace("*** target word count overflow\n");
            } else if (2 + list.size() + 1 + item.size() + 1 + rest > DMERGE_LIMIT) {
                dtrace("*** target word length overflow\n");
            } else {
                if (!list.empty())
                    list.push_back('\n');
                list.append(item);
                size_t at = added.size();
                added.append(item);
                k = m.wl.n;
                m.wl.w[m.wl.n++] = sv(added.data() + at, item.size());
            }
        }
        m.mapped[m.nmapped++] = k;
    });
    static uint8_t area[DMERGE_LIMIT];
    size_t alen = 0;
    drw_ops ops{sect_words, nullptr, &m};
    // The actions are rewritten into area while sec stays untouched, so a failed walk can still
    // fall back on the original. If no action changed, the words appended to list would be
    // referred to by nothing and are given up too.
    if (drw_walk(sec + 2 + nl + 1, rest, ops, area, sizeof area, &alen) != 0 || !m.changed)
        return 0;
    size_t total = 2 + list.size() + 1 + alen;
    // Checked again because the rewritten actions may be longer than the old ones; the total must
    // also fit the two-byte length field.
    if (total > DMERGE_LIMIT || total > 0xFFFF) {
        dtrace("*** transfer rule length overflow\n");
        return 0;
    }
    wr_be16(out, static_cast<uint16_t>(total));
    std::memcpy(out + 2, list.data(), list.size());
    out[2 + list.size()] = 0;
    std::memcpy(out + 3 + list.size(), area, alen);
    return static_cast<int>(total);
}

// Two forms of a binary part without rules: a first byte of 0xFF, or the bytes 0x80 0x00.
bool binempty(const uint8_t *b) { return b[0] == 0xFF || (b[0] == 0x80 && b[1] == 0x00); }

// ---- target-text merge ----------------------------------------------------------

struct itemparts {
    sv word, props, label;
    bool tab = false, tagged = false;
};

// Splits word, TAB, properties, 0x02, label: "run\tkr=n\x02c1" gives "run", "kr=n" and "c1".
// Without the 0x02 everything after the TAB is properties; without a TAB the item counts as
// untagged. The parts are views into item.
itemparts split_item(sv item)
{
    itemparts p;
    p.word = item_word(item);
    if (p.word.size() < item.size() && item[p.word.size()] == '\t') {
        p.tab = true;
        sv f = item.substr(p.word.size() + 1);
        size_t x = f.find('\x02');
        if (x == sv::npos) {
            p.props = f;
        } else {
            p.tagged = true;
            p.props = f.substr(0, x);
            p.label = f.substr(x + 1);
        }
    }
    return p;
}

// The "tfld=" property of a field (after its start or a 0x01), at most 49
// characters; empty when none.
sv tfld_of(sv props)
{
    size_t p = 0;
    for (;;) {
        // Tested only at the start of a property, so "tfld=" inside another value is not taken.
        // The name stays in the result: "a=1\x01tfld=x\x01b" gives "tfld=x".
        if (props.substr(p, 5) == "tfld=") {
            size_t e = props.find('\x01', p);
            sv v = props.substr(p, e == sv::npos ? sv::npos : e - p);
            return v.size() <= 49 ? v : v.substr(0, 49);
        }
        size_t n = props.find('\x01', p);
        if (n == sv::npos)
            return {};
        p = n + 1;
    }
}

// Adds the items of s to d without repeating a word: d's items keep their place and properties,
// and new words go to the end. s must not view d, which is edited while s is still being read.
void merge_text(std::string &d, sv s)
{
    each_item(s, [&](sv si) {
        itemparts sp = split_item(si);
        // The item of d with the same word.
        size_t i = 0, ds = sv::npos, de = 0;
        while (i < d.size()) {
            while (i < d.size() && (d[i] == ' ' || d[i] == '\n'))
                ++i;
            size_t st = i;
            while (i < d.size() && !itemend(d[i]))
                ++i;
            if (i > st && item_word(sv(d).substr(st, i - st)) == sp.word) {
                ds = st;
                de = i;
                break;
            }
        }
        if (ds == sv::npos) {
            bool lf = !d.empty() && d.back() != ' ' && d.back() != '\n';
            // An item that would reach the limit is left out whole, never cut, and shorter ones
            // after it may still be added.
            if (d.size() + (lf ? 1 : 0) + si.size() < DMERGE_TWLIMIT) {
                if (lf)
                    d.push_back('\n');
                d.append(si);
            }
            return;
        }
        // The word is already in d: without a label to join, or with joining switched off, d's
        // item stands and this one is dropped.
        if (!sp.tagged || !dmerge_sw.jointag)
            return;
        // A copy, because the parts in dp must outlive the replacement in d.
        std::string old = d.substr(ds, de - ds);
        itemparts dp = split_item(old);
        std::string props(dp.props);
        // A tfld= property is carried over only from a 't' label to an item whose label starts
        // with 'c'. Then "run\tp\x02c1" and "run\ttfld=x\x02t2" join to
        // "run\tp\x01tfld=x\x02c1t2"; otherwise only the labels are joined.
        if (!dp.label.empty() && dp.label[0] == 'c' && !sp.label.empty() && sp.label[0] == 't') {
            sv t = tfld_of(sp.props);
            if (!t.empty()) {
                if (!props.empty())
                    props.push_back('\x01');
                props.append(t);
            }
        }
        std::string item(dp.word);
        item.push_back('\t');
        item.append(props);
        item.push_back('\x02');
        item.append(dp.label);
        item.append(sp.label);
        if (d.size() - old.size() + item.size() < DMERGE_TWLIMIT)
            d.replace(ds, de - ds, item);
    });
}

// Items of list alike (or not) to the field of `word`.
void mgsplit(sv list, sv word, std::string *alike, std::string *other)
{
    // An empty word gives an empty field, so then the items whose field has no leading letter or
    // digit and is not of the v or a class count as alike. Both lists keep the order of the input.
    sv f = mgnextfld(word);
    each_item(list, [&](sv it) {
        std::string &to = mgposcmp(mgnextfld(it), f) ? *alike : *other;
        if (!to.empty())
            to.push_back('\n');
        to.append(it);
    });
}

// each_item cannot be stopped early, so got guards the first result. An empty list gives an empty
// view.
sv first_item(sv list)
{
    sv r;
    bool got = false;
    each_item(list, [&](sv it) {
        if (!got)
            r = it;
        got = true;
    });
    return r;
}

// ---- properties and labels ------------------------------------------------------

template <class F>
void each_top(sv prop, F f)
{
    // Calls f with each outermost bracket group and its name: "(a 1)(g (h 2))" gives a and g, not
    // h. Text between groups is skipped, and a group that is never closed runs to the end of the
    // string.
    size_t i = 0;
    while (i < prop.size()) {
        if (prop[i] != '(') {
            ++i;
            continue;
        }
        size_t s = i;
        int depth = 0;
        for (; i < prop.size(); ++i) {
            if (prop[i] == '(')
                ++depth;
            else if (prop[i] == ')' && --depth == 0)
                break;
        }
        if (i < prop.size())
            ++i;
        sv item = prop.substr(s, i - s);
        size_t ne = 1;
        while (ne < item.size() && item[ne] != ' ' && item[ne] != ')' && item[ne] != '(')
            ++ne;
        f(item, item.substr(1, ne - 1));
    }
}

// o's properties come first and win: d "(a 1)(b 2)" with o "(a 9)" becomes "(a 9)(b 2)". An item
// of d that would not fit is left out whole, so brackets stay balanced.
void merge_props(drec *d, const drec *o)
{
    sv op = cstr(o->prop, DREC_PROP);
    std::string res(op);
    std::string names[DREC_PROP];
    int nn = 0;
    each_top(op, [&](sv, sv name) {
        if (nn < DREC_PROP)
            names[nn++] = std::string(name);
    });
    each_top(cstr(d->prop, DREC_PROP), [&](sv item, sv name) {
        for (int i = 0; i < nn; ++i)
            if (names[i] == name)
                return;
        if (res.size() + item.size() < DREC_PROP)
            res.append(item);
    });
    store(d->prop, DREC_PROP, res);
}

// Compares only as far as the shorter text reaches, so "n" agrees with "n2" and an empty pos
// agrees with everything. The relation is not transitive, which makes the order of the records
// matter to the merges.
bool posagree(const drec *a, const drec *b)
{
    size_t la = strnlen(a->pos, sizeof a->pos), lb = strnlen(b->pos, sizeof b->pos);
    return std::memcmp(a->pos, b->pos, la < lb ? la : lb) == 0;
}

// The fr and orl labels of both records are collected, but mn has a single owner: it is replaced
// only when from belongs to the winning record.
void join_labels(dsrc *to, const dsrc *from, bool winner)
{
    dsrc_join(to->fr, sizeof to->fr, from->fr, true);
    dsrc_join(to->orl, sizeof to->orl, from->orl, false);
    if (winner)
        store(to->mn, sizeof to->mn, cstr(from->mn, sizeof from->mn));
}

} // namespace

// ---- exported helpers -------------------------------------------------------------

int dlevel_rank(int level)
{
    // The top bit is a flag and not part of the level. The order is 1 to 7, then 0, then 8
    // upwards: level 3 ranks 2, level 0 ranks 7 and level 9 ranks 9.
    level &= 0x7F;
    if (level >= 1 && level <= 7)
        return level - 1;
    return level == 0 ? 7 : level;
}

void dsrc_join(char *to, size_t cap, const char *add, bool blank)
{
    // Terminates to within cap first, so the append position is valid even if the field came in
    // full and unterminated.
    size_t n = strnlen(to, cap - 1);
    to[n] = 0;
    sv a(add, strnlen(add, 72));
    size_t i = 0;
    while (i < a.size()) {
        size_t s = i, e;
        // Blank-separated labels each get a blank in front, even the first in an empty field: ""
        // plus "B C" gives " B C". The other form needs no separator, as the next label begins
        // after the digits.
        if (blank) {
            while (i < a.size() && a[i] == ' ')
                ++i;
            s = i;
            while (i < a.size() && a[i] != ' ')
                ++i;
            e = i;
        } else {
            // A label is a letter and its digits.
            ++i;
            while (i < a.size() && a[i] >= '0' && a[i] <= '9')
                ++i;
            e = i;
        }
        if (e == s)
            continue;
        size_t need = (blank ? 1 : 0) + (e - s);
        // Stops at the first label that does not fit, so no label is cut: with cap 5, "c1" plus
        // "t2t3" gives "c1t2".
        if (n + need >= cap)
            break;
        if (blank)
            to[n++] = ' ';
        std::memcpy(to + n, a.data() + s, e - s);
        n += e - s;
        to[n] = 0;
    }
}

// Copies the strings and the binary part only as far as they are used, which leaves old bytes
// behind them in dst. Two equal records can therefore differ when compared as raw memory.
void drec_copy(drec *dst, const drec *src)
{
    if (dst == src)
        return;
    dst->ref = src->ref;
    store(dst->head, sizeof dst->head, cstr(src->head, sizeof src->head));
    std::memcpy(dst->pos, src->pos, sizeof dst->pos);
    std::memcpy(dst->second, src->second, sizeof dst->second);
    dst->numl = src->numl;
    dst->genl = src->genl;
    dst->star = src->star;
    dst->digit = src->digit;
    dst->level = src->level;
    store(dst->target, sizeof dst->target, cstr(src->target, sizeof src->target));
    store(dst->prop, sizeof dst->prop, cstr(src->prop, sizeof src->prop));
    int n = binempty(src->bin) ? 2 : dbin_len(src->bin, DREC_BIN);
    // A length below 2 cannot be a real binary part, so the whole buffer is copied rather than
    // trusting it.
    if (n < 2)
        n = DREC_BIN;
    std::memmove(dst->bin, src->bin, static_cast<size_t>(n));
}

// Looks for "(IDW " at the outermost level only: "(x (IDW 1))" does not count, nor does "(IDW)"
// without the blank. A stray closing bracket is ignored so that the depth cannot go negative.
int drec_isidw(const drec *rec)
{
    sv p = cstr(rec->prop, DREC_PROP);
    int depth = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '(') {
            if (++depth == 1 && p.substr(i + 1, 4) == "IDW ")
                return 1;
        } else if (p[i] == ')' && depth > 0) {
            --depth;
        }
    }
    return 0;
}

void drec_addsrc(char *prop, const dsrc &l)
{
    const char *parts[] = {"(frd (fr ", l.fr, ")(or ", l.orl, ")(mn ", l.mn, "))"};
    // The limits match the parts one by one: the lengths of the fixed texts and the sizes of the
    // label fields, which are thus read within bounds even when full. Changing a text means
    // changing its number.
    const size_t caps[] = {9, sizeof l.fr, 5, sizeof l.orl, 5, sizeof l.mn, 2};
    char item[DREC_PROP];
    size_t n = 0;
    for (int k = 0; k < 7; ++k) {
        size_t len = strnlen(parts[k], caps[k]);
        if (n + len >= sizeof item)
            return;
        std::memcpy(item + n, parts[k], len);
        n += len;
    }
    // The item goes in whole or not at all, since a partial one would leave brackets open.
    size_t have = strnlen(prop, DREC_PROP);
    if (have + n < DREC_PROP) {
        std::memcpy(prop + have, item, n);
        prop[have + n] = 0;
    }
}

int dtw_haskr(const char *list)
{
    // Items here end at a line feed only, and kr= counts only after the item's TAB, so the same
    // letters in the word itself do not match.
    sv l(list, strnlen(list, DMERGE_LIMIT));
    size_t s = 0;
    while (s <= l.size()) {
        size_t e = l.find('\n', s);
        sv item = l.substr(s, e == sv::npos ? sv::npos : e - s);
        size_t t = item.find('\t');
        if (t != sv::npos && item.find("kr=", t + 1) != sv::npos)
            return 1;
        if (e == sv::npos)
            break;
        s = e + 1;
    }
    return 0;
}

void dtw_merge(char *d, const char *s)
{
    std::string r(cstr(d, DREC_TARGET));
    merge_text(r, cstr(s, DREC_TARGET));
    store(d, DREC_TARGET, r);
}

// Merges b into a and tb into ta. basewins says whether a's side wins: it chooses the section when
// both have one and whose words and items come first. Both texts are copied first because the
// lists may be emptied below and ta is rewritten at the end.
void dmerge_rules(uint8_t *a, const uint8_t *b, char *ta, const char *tb, int basewins)
{
    std::string tas(cstr(ta, DREC_TARGET)), tbs(cstr(tb, DREC_TARGET));
    bool ae = binempty(a), be = binempty(b);
    // With neither rules nor text on a's side, b is taken over whole. If b's length is unusable, a
    // and ta stay as they were.
    if (ae && !be && tas.empty()) {
        int n = dbin_len(b, DREC_BIN);
        if (n >= 2 && n <= DMERGE_LIMIT) {
            std::memcpy(a, b, static_cast<size_t>(n));
            store(ta, DREC_TARGET, tbs);
        }
        return;
    }
    // The binary part is rebuilt unless both are empty, or b brings neither rules nor text. One
    // side's text may still have to be worked into the other side's sections even when only one
    // has rules.
    if (!(ae && be) && (!be || !tbs.empty())) {
        dbsect sa[DBIN_MAXSEC], sb[DBIN_MAXSEC];
        dbin_sections(a, sa);
        dbin_sections(b, sb);
        static uint8_t nb[DMERGE_LIMIT];
        static uint8_t ms[DMERGE_LIMIT];
        // The part opens with one two-byte offset per section; 0 means the section is absent. The
        // result is built in nb, so a stays readable until the copy at the end.
        size_t o = 2 * DBIN_MAXSEC;
        std::memset(nb, 0, o);
        bool over = false;
        for (int i = 0; i < DBIN_MAXSEC && !over; ++i) {
            const dbsect *pick = nullptr;
            bool froma = false;
            // Where both have the section the winner's is used; a section only one side has is
            // used whoever wins.
            if (sa[i].p && sb[i].p) {
                froma = basewins != 0;
                pick = froma ? &sa[i] : &sb[i];
            } else if (sa[i].p) {
                froma = true;
                pick = &sa[i];
            } else if (sb[i].p) {
                pick = &sb[i];
            }
            if (!pick)
                continue;
            const uint8_t *bytes = pick->p;
            int len = pick->len;
            // Sections 0, 2 and 4 are the ones holding target words, so only they can take in the
            // other side's text.
            bool tw = i == 0 || i == 2 || i == 4;
            if (tw && froma && !tbs.empty()) {
                // The flag tells merge_sect whether the section's own side is the winner, so here
                // and in the branch below the winning record's words come first, even if the
                // section came from the loser.
                if (int m = merge_sect(pick->p, pick->len, tbs, basewins != 0, ms)) {
                    bytes = ms;
                    len = m;
                }
                // This side has rules but no text of its own. Emptying the other text keeps it out
                // of the text merge at the end, so ta stays empty, and later sections no longer
                // receive it either.
                if (tas.empty())
                    tbs.clear();
            } else if (tw && !froma && !tas.empty()) {
                if (int m = merge_sect(pick->p, pick->len, tas, basewins == 0, ms)) {
                    bytes = ms;
                    len = m;
                }
                if (tbs.empty())
                    tas.clear();
            }
            // The sections already written stay and the remaining ones keep offset 0, so the
            // result is shorter but still well formed.
            if (o + static_cast<size_t>(len) > DMERGE_LIMIT) {
                dtrace("*** merge rules overflow\n");
                over = true;
                break;
            }
            std::memmove(nb + o, bytes, static_cast<size_t>(len));
            wr_be16(nb + 2 * i, static_cast<uint16_t>(o));
            o += static_cast<size_t>(len);
        }
        // Marks the last table entry. Offsets stay below DMERGE_LIMIT, so the top bit is never
        // part of one.
        nb[2 * (DBIN_MAXSEC - 1)] |= 0x80;
        std::memcpy(a, nb, o);
    }
    if (basewins) {
        merge_text(tas, tbs);
    } else {
        std::string al, other;
        // When b wins, its items unlike a's first item come first, then a's, then b's alike ones.
        // With ta "run/v" and tb "dog/n go/v" the result is dog/n, run/v, go/v.
        mgsplit(tbs, first_item(tas), &al, &other);
        merge_text(other, tas);
        merge_text(other, al);
        tas = other;
    }
    store(ta, DREC_TARGET, tas);
}

// Folds the m records of src, which share one label srclab, into the n of dest and returns the new
// count. Records appended on the way are candidates for the later ones, so src is also merged
// within itself.
int dmerge_same(drec *dest, const drec *src, int n, int m, int /*kind*/, dsrc *destlab,
                const dsrc *srclab)
{
    for (int j = 0; j < m; ++j) {
        const drec *s = &src[j];
        int d = -1;
        for (int i = 0; i < n; ++i)
            if (posagree(&dest[i], s)) {
                d = i;
                break;
            }
        if (d >= 0) {
            // In this search mode the record found first stands, and later ones that agree with it
            // are dropped along with their labels.
            if (dmerge_sw.srchmode == 1)
                continue;
            mgkr_enable = 0;
            // Only a strictly higher rank takes over, so a tie keeps the record already there. The
            // old one is saved first because its place is reused as the base; its rules, text and
            // labels are then merged in as the losing side.
            if (dlevel_rank(s->level) > dlevel_rank(dest[d].level)) {
                static drec old;
                dsrc oldlab = destlab[d];
                drec_copy(&old, &dest[d]);
                drec_copy(&dest[d], s);
                dmerge_rules(dest[d].bin, old.bin, dest[d].target, old.target, 1);
                destlab[d] = *srclab;
                join_labels(&destlab[d], &oldlab, false);
            } else {
                dmerge_rules(dest[d].bin, s->bin, dest[d].target, s->target, 1);
                join_labels(&destlab[d], srclab, false);
            }
            continue;
        }
        if (n < DREC_MAX) {
            drec_copy(&dest[n], s);
            destlab[n] = *srclab;
            ++n;
        } else {
            dtrace("*** same item merge overflow\n");
        }
    }
    return n;
}

// Merges the n records of others into the count records of dest and returns the new count. Records
// with a top-level IDW property are never merged on either side, only appended; when dest is full,
// records that found no partner are dropped.
int dmerge_kinds(int n, drec *dest, const drec *others, dsrc *destlab, const dsrc *othlab,
                 int count, int kind)
{
    for (int j = 0; j < n; ++j) {
        const drec *o = &others[j];
        int d = -1;
        if (!drec_isidw(o))
            for (int i = 0; i < count; ++i)
                if (!drec_isidw(&dest[i]) && posagree(&dest[i], o)) {
                    d = i;
                    break;
                }
        if (d < 0) {
            if (count < DREC_MAX) {
                drec_copy(&dest[count], o);
                destlab[count] = othlab[j];
                ++count;
            }
            continue;
        }
        drec *dr = &dest[d];
        // The longer head is kept, and the fields after it are filled from o only where dr has
        // none. None of this depends on which record wins by level.
        if (strnlen(o->head, DREC_HEAD) > strnlen(dr->head, DREC_HEAD))
            store(dr->head, sizeof dr->head, cstr(o->head, DREC_HEAD));
        if (!dr->second[0])
            std::memcpy(dr->second, o->second, sizeof dr->second);
        if (!dr->numl)
            dr->numl = o->numl;
        if (!dr->genl)
            dr->genl = o->genl;
        if (!dr->star)
            dr->star = o->star;
        if (!dr->digit)
            dr->digit = o->digit;
        merge_props(dr, o);
        // Follows the order of dlevel_rank, with o winning a tie. Levels 3 (dr) and 0 (o) give 0
        // and o wins; 0 and 3 give 0 and dr wins; 9 and 0 give 9 and dr wins; 0 and 9 give 9 and o
        // wins. The flag bit is kept if either had it.
        int dl = dr->level & 0x7F, ol = o->level & 0x7F;
        uint8_t hi = static_cast<uint8_t>((dr->level | o->level) & 0x80);
        bool dwins;
        if (dl == 0) {
            if (ol >= 1 && ol <= 7) {
                dwins = true;
            } else {
                dwins = false;
                if (ol >= 8)
                    dl = ol;
            }
        } else if (ol == 0) {
            if (dl <= 7) {
                dl = 0;
                dwins = false;
            } else {
                dwins = true;
            }
        } else if (dl != ol) {
            dwins = dl > ol;
            if (!dwins)
                dl = ol;
        } else {
            dwins = false;
        }
        dr->level = static_cast<uint8_t>(dl | hi);
        // Must be set before dmerge_rules, whose word matching reads it. It is assigned on every
        // merge, so one record's setting does not leak into the next.
        mgkr_enable = kind == DKIND_USER && std::strncmp(o->pos, "pre", 3) == 0 && dtw_haskr(o->target);
        dmerge_rules(dr->bin, o->bin, dr->target, o->target, dwins ? 1 : 0);
        join_labels(&destlab[d], &othlab[j], !dwins);
    }
    return count;
}

// ---- placeholders -----------------------------------------------------------------

namespace {
const char *(*dsrcfn)(int) = nullptr;
}

// Sets the function that turns a key's src offset into text; with null, drec_subst leaves the
// records untouched.
void dlookup_setsrc(const char *(*srctext)(int offset)) { dsrcfn = srctext; }

void drec_subst(int n, const dwords *key, drec *recs, int count)
{
    if (!dsrcfn || n < 1)
        return;
    // The source words, the phrase's first word first.
    static std::string words[DWORDS_MAX];
    // The key holds the last word first, so it is walked backwards. Slots with src 0 take no
    // number: with n = 3 and key[1].src 0, placeholder 1 is key[2] and placeholder 2 is key[0]. A
    // word whose text is null does take its number, but its placeholder stays as written.
    int nw = 0;
    for (int i = (n < DWORDS_MAX ? n : DWORDS_MAX) - 1; i >= 0; --i) {
        if (!key[i].src)
            continue;
        const char *t = dsrcfn(static_cast<int>(key[i].src));
        words[nw++] = t ? std::string(t, strnlen(t, 4096)) : std::string();
    }
    if (nw == 0)
        return;
    static const sv open("\xA1\xD4"), close("\xA1\xD5");
    for (int r = 0; r < count; ++r) {
        sv t = cstr(recs[r].target, DREC_TARGET);
        std::string out;
        bool stop = false, infield = false;
        auto emit = [&](sv s) {
            if (stop)
                return;
            // The first piece that does not fit ends the output for good, so the result is a
            // prefix made of whole characters and whole words.
            if (out.size() + s.size() > DIC_TARGETMAX) {
                stop = true;
                return;
            }
            out.append(s);
        };
        size_t i = 0;
        while (i < t.size() && !stop) {
            unsigned char c = static_cast<unsigned char>(t[i]);
            if (c == '\n') {
                infield = false;
                emit(t.substr(i++, 1));
                continue;
            }
            // From a TAB to the next line feed come an item's properties, where placeholders are
            // copied unchanged.
            if (c == '\t')
                infield = true;
            if (!infield && t.substr(i, 2) == open) {
                size_t j = i + 2;
                int k = 0, digits = 0;
                // A digit is two bytes, 0xA3 and 0xB0 plus its value, so A3B1 A3B2 reads as 12.
                // Four digits at most are taken; a fifth makes the closing mark fail to match and
                // the text is kept.
                while (j + 1 < t.size() && static_cast<unsigned char>(t[j]) == 0xA3 &&
                       static_cast<unsigned char>(t[j + 1]) >= 0xB0 &&
                       static_cast<unsigned char>(t[j + 1]) <= 0xB9 && digits < 4) {
                    k = k * 10 + (static_cast<unsigned char>(t[j + 1]) - 0xB0);
                    j += 2;
                    ++digits;
                }
                if (digits && t.substr(j, 2) == close && k >= 1 && k <= nw && !words[k - 1].empty()) {
                    char z[DREC_TARGET * 2];
                    // If the conversion fails, the placeholder falls through and is copied as
                    // ordinary text.
                    if (jcstr2zen(words[k - 1].c_str(), z, sizeof z) == 0) {
                        emit(sv(z));
                        i = j + 2;
                        continue;
                    }
                }
            }
            // One whole character.
            size_t cl = jc_euclen(t, i);
            // Stepping by whole characters keeps the second byte of one and the first byte of the
            // next from being read as an opening mark.
            emit(t.substr(i, cl));
            i += cl;
        }
        store(recs[r].target, DREC_TARGET, out);
    }
}
