// Sentence-end and line-structure checks: asked by the character machine at
// every word end and line end whether, and where, the sentence ends.  They
// read the table's current line segment (the words from mcr.pend on), the
// words before it, the line counters and the open bracket and quotation
// counts, and look words up for their parts of speech.  A check never keeps
// state of its own; some mark words (heading and list bits) or split an
// initial.
#include <cstring>
#include <initializer_list>

#include "env/wcmatch.h"
#include "mcon/mcon.h"
#include "mcon/mcon_int.h"
#include "mcon/mcon_morph.h"

namespace {

using uc = unsigned char;

bool mopen() { return mcr.brdepth > 0 || mcr.qdepth > 0; }
const char *W(int i) { return sntwtbl[i].text; }
uint16_t F(int i) { return sntwtbl[i].flags; }
bool seg_empty() { return mcr.pend >= mcon_count; }
bool firstline() { return mcr.pend == 0; }
// True only until the next line end is counted in lineends; mheadline, mletter and mshortline then
// refuse the segment.
bool after_midend() { return mcr.midend && mcr.lineends == 0; }
bool misXdot(const char *w) { return misupper(uc(w[0])) && w[1] == '.' && !w[2]; }

// A copy of w with its first letter lowered.
struct low {
    char t[40];
    explicit low(const char *w) { mlower1(t, w); }
};

// Integer division puts the limit at 23 characters: 23 gives 230 / 78 = 2 and passes, 24 gives 240
// / 78 = 3 and fails.
bool mshort_line() { return mcr.linechars * 10 / 78 < 3; }

// Only one-byte words are counted, and the kinds of bracket are not matched to each other. A
// closing bracket that comes before its opener fails at once, and an empty range is balanced.
bool mbracket_bal(int from, int to)
{
    int depth = 0;
    for (int i = from; i < to; ++i) {
        const char *w = W(i);
        if (w[1])
            continue;
        if (misopenbr(uc(w[0])))
            ++depth;
        else if (misclosebr(uc(w[0])) && --depth < 0)
            return false;
    }
    return depth == 0;
}

// Quotation marks count here as well as brackets, and a closer with nothing open is ignored. So ")
// (" is still open here, while mbracket_bal turns it down at the first word.
bool mbracket_open(int from)
{
    int depth = 0;
    for (int i = from; i < mcon_count; ++i) {
        const char *w = W(i);
        if ((!w[1] && (w[0] == '[' || w[0] == '(' || w[0] == '{')) || misopenmark(w))
            ++depth;
        else if (((!w[1] && (w[0] == ']' || w[0] == '}' || w[0] == ')')) || misclosemark(w)) && depth > 0)
            --depth;
    }
    return depth > 0;
}

// The result is true when w is none of the listed words. The comparison is exact, so "Figs" and
// "fig" give true.
bool mfig_abbr(const char *w)
{
    static const char *const x[] = {"No", "no", "Fig", "FIG", "FIGS"};
    for (const char *s : x)
        if (!std::strcmp(w, s))
            return false;
    return true;
}

bool mfig_multi(int i) { return mcon_mtab->wflag(i) != 0 && mfig_abbr(W(i)); }

bool mfunclike(const char *w) { return mmorphword(w) || mpos_fw(w) || mpos_pron(w) || mpos_det(w); }

// Counted word of a heading or label: not one byte, not a morph.dic word,
// not after a hyphen-joined word, without 0x0800.
bool mlabel_scan(int from)
{
    // The first ":" is sought at most eight words after the start. It must stand free: a colon
    // flagged as attached makes no label.
    int colon = -1;
    for (int i = from; i < mcon_count && i <= from + 8; ++i)
        if (!std::strcmp(W(i), ":")) {
            colon = i;
            break;
        }
    if (colon < 0 || (F(colon) & SNTW_ATTACHED))
        return false;
    // Stays true when no word before the colon is counted, so a line that opens with a
    // free-standing ":" passes too.
    bool caps = true;
    for (int i = from; i < colon; ++i) {
        const char *w = W(i);
        if (mmorphword(w) || (i > 0 && (F(i - 1) & SNTW_HYPHEN)) || !w[1] || (F(i) & SNTW_WHOLE))
            continue;
        if (!misalnumhd(w))
            caps = false;
    }
    if (caps)
        return true;
    // A label with an uncapitalised counted word still passes if it is at most two words long and
    // the text before it ended in punctuation.
    return from > 0 && mispunct1(W(from - 1)) && colon - from <= 2;
}

// The sentence's last word with its place in the text, taken off the table
// while a step works on the words before it.
struct heldword {
    // Holds a copy, not a pointer, because the table slot may be overwritten while the word is off
    // the table.
    sntword w;
    uint32_t pos;
    uint8_t ind, bl;
};

// The table must hold at least one word. The caller has to pair this with mput_back, or the word
// is lost.
heldword mhold_last()
{
    int n = mcon_count;
    heldword h{sntwtbl[n - 1], mcon_wpos[n - 1], mcon_windent[n - 1], mcon_wblank[n - 1]};
    mcon_count = n - 1;
    return h;
}

// Puts the held word back after the words the table holds now, when there
// is room for it.
void mput_back(const heldword &h)
{
    // The slot is taken from the present count, which may have grown since mhold_last.
    // mcon_addword is handed only text and flags, so the position, indent and blank values are
    // stored separately at the same index.
    int m = mcon_count;
    if (m < SNTW_MAX - 1) {
        mcon_wpos[m] = h.pos;
        mcon_windent[m] = h.ind;
        mcon_wblank[m] = h.bl;
        mcon_addword(h.w.text, h.w.flags);
    }
}

// Splits the word before the last ("X.") into "X" and "." and keeps the
// last word after them.
void msplit_before_last()
{
    heldword last = mhold_last();
    minitial_split();
    mput_back(last);
}

// Judges only and marks nothing; mheadline_mark does the marking. Cheap refusals come first, then
// a short cut for numbered headings, and last the word-by-word look at capitals.
bool mheadline()
{
    if (mcon_captext == 3 || after_midend() || mopen() || seg_empty())
        return false;
    int p = mcr.pend, n = mcon_count, m = n - p;
    if (m >= 25)
        return false;
    const char *last = W(n - 1);
    // A later line must also look detached from the text before it. These tests have no meaning on
    // the first line, where W(p - 1) does not exist.
    if (!firstline()) {
        const char *before = W(p - 1);
        if (mmorphword(before) || !std::strcmp(before, ","))
            return false;
        if (mislower(uc(W(p)[0])))
            return false;
        if (mispunct1(last) || (n - 2 >= p && mismarkword(last) && mispunct1(W(n - 2))))
            return false;
    }
    if (!std::strcmp(last, ","))
        return false;
    size_t ll = std::strlen(last);
    // A closing full stop is tolerated only after "Co", as in a company name used as a heading.
    if (!std::strcmp(last, ".")) {
        if (n < 2 || std::strcmp(W(n - 2), "Co"))
            return false;
    } else if (ll > 1 && (last[ll - 1] == '.' || last[ll - 1] == '-')) {
        return false;
    }
    if (!mbracket_bal(p, n))
        return false;
    if (mfunclike(last) || (p > 0 && mfunclike(W(p - 1))))
        return false;
    if (m == 1 && !misupper(uc(W(p)[0])))
        return false;
    // A short line led by a list mark or list number is accepted here, without the capital and
    // comma tests below.
    if ((m < 7 && (F(p) & SNTW_LISTMARK)) || (m < 5 && mlistnum(W(p))))
        return true;
    int commas = 0;
    for (int i = p; i < n; ++i) {
        const char *w = W(i);
        if (!std::strcmp(w, ","))
            ++commas;
        // These words may be lower case without spoiling the heading. In "History of Rome", "of"
        // does no harm as long as mmorphword knows it.
        if (!w[1] || mmorphword(w) || misdigit(uc(w[0])) || (F(i) & SNTW_ATTACHED) ||
            (i > 0 && (F(i - 1) & SNTW_HYPHEN)))
            continue;
        int c = uc(w[0]);
        if (!(misupper(c) || mispunct(c) || misdigit(c) || mistechsym(c) || mismarkword(w)))
            return false;
    }
    return commas <= 3 && !mislower(uc(last[0]));
}

} // namespace

// Counts characters, not words, and commas go with the letters and digits. "* * *" gives 3 against
// 0 and passes; one letter needs at least six other characters, since 5 > 5 fails.
bool msymline()
{
    if (mopen() || seg_empty())
        return false;
    int other = 0, an = 0;
    for (int i = mcr.pend; i < mcon_count; ++i)
        for (const char *p = W(i); *p; ++p) {
            int c = uc(*p);
            if (misalpha(c) || misdigit(c) || c == ',')
                ++an;
            else
                ++other;
        }
    return (an == 0 && other > 0) || other > 5 * an;
}

bool mpara_gap()
{
    if (mopen() || mcr.pend == 0 || seg_empty() || mcr.emptyrun == 0)
        return false;
    // The split adds a word to the table, so pend must move with it. With "by", "J.", "Next" and
    // pend at 2, the table becomes "by", "J", ".", "Next" and pend 3 still points at "Next".
    if (mcon_count >= 2 && misXdot(W(mcon_count - 2))) {
        msplit_before_last();
        ++mcr.pend;
    }
    return true;
}

bool mheadline_mark()
{
    if (!mheadline())
        return false;
    int p = mcr.pend, n = mcon_count;
    const char *w0 = W(p);
    if (mlistnum(w0)) {
        // A number that belongs to what follows, as in "5 % Growth", is not a list number and is
        // marked as title text with the rest.
        bool follow = p + 1 < n && ((F(p + 1) & SNTW_ATTACHED) || !std::strcmp(W(p + 1), "/") ||
                                    !std::strcmp(W(p + 1), "%") || !std::strcmp(W(p + 1), "&") || mnumword(W(p + 1)));
        if (!follow)
            sntwtbl[p].flags |= SNTW_LISTMARK | SNTW_WHOLE;
    }
    // Words with a list mark are left out, so the number set apart above does not become part of
    // the title.
    for (int i = p; i < n; ++i)
        if (!(F(i) & SNTW_LISTMARK))
            sntwtbl[i].flags |= SNTW_TITLE | SNTW_SENTMARK;
    if (p == 0)
        mcon_restore(0);
    return true;
}

bool mletter()
{
    if (mopen() || seg_empty() || after_midend())
        return false;
    int p = mcr.pend, m = mcon_count - p;
    if (m > 24)
        return false;
    const char *a = W(p);
    // Missing words become empty strings, so the comparisons below need no length tests.
    const char *b = m > 1 ? W(p + 1) : "";
    const char *c = m > 2 ? W(p + 2) : "";
    auto is = [](const char *x, std::initializer_list<const char *> set) {
        for (const char *s : set)
            if (!std::strcmp(x, s))
                return true;
        return false;
    };
    if (!std::strcmp(a, "Dear"))
        return m < 8;
    if (!std::strcmp(a, "Yours"))
        return !b[0] || is(b, {",", ";", "sincerely", "faithfully", "truely", "truly"}) ||
               (!std::strcmp(b, "very") && is(c, {"sincerely", "faithfully", "truely", "truly"}));
    // Without "yours" the adverb must be alone or have one word after it, such as a comma. A
    // sentence that merely begins with "Sincerely" is thus turned down.
    if (is(a, {"Sincerely", "Affectionately", "Faithfully", "Truely", "Truly"}))
        return !std::strcmp(b, "yours") || m < 3;
    return false;
}

// Asks whether the sentence ends before the last word L, judging by the word W in front of it. The
// numbered cases run in order and several return either way, so moving one changes the results of
// those after it. A true result from the single-initial case also means the table has grown by one
// word, so indexes taken earlier are stale.
bool mabbrev_end()
{
    int n = mcon_count;
    if (n < 2 || mopen() || mcr.single)
        return false;
    if (mcr.dq && mcr.sq && !misdq(W(n - 1)))
        return false;
    int wi = n - 2, li = n - 1;
    char Wt[40], Lt[40];
    std::strcpy(Wt, W(wi));
    std::strcpy(Lt, W(li));
    int l0 = uc(Lt[0]);
    size_t wl = std::strlen(Wt);
    // 1. "." then a free-standing word
    if (n >= 3 && !(F(li) & SNTW_ATTACHED) && !std::strcmp(Wt, ".")) {
        // "Smith . The" ends at the full stop, but "No . 5" does not, because mfig_abbr is false
        // for "No". If L begins with a digit, the word before the stop must also have a nonzero
        // wflag.
        const char *pw = W(n - 3);
        if (!misdigit(l0) && !mislower(l0) && mfig_abbr(pw))
            return true;
        if (!mislower(l0) && mfig_multi(n - 3))
            return true;
        return false;
    }
    // 2. a.m. before initials
    if (wl >= 4 && Wt[1] == '.' && Wt[3] == '.' && std::strchr("aApP", Wt[0]) && std::strchr("mM", Wt[2]) &&
        std::strlen(Lt) == 6 && misinitials(Lt))
        return false;
    // 3. an abbreviation with its full stop
    if (wl > 1 && Wt[wl - 1] == '.' && !(F(wi) & SNTW_LISTMARK) &&
        (misupper(l0) || mnumlike(Lt) || mlistnum_brk(Lt))) {
        if (mcon_isrd(Wt))
            return false;
        low ll(Lt);
        // Two initials in a row, as in "J. R.", never end the sentence. After one initial, L must
        // look like an ordinary opening word or a number; a surname would leave "J." as part of a
        // name. On success the stop is split off so that it can stand as the sentence's end.
        if (misXdot(Wt)) {
            if (misXdot(Lt))
                return false;
            if (!(mmorphword(ll.t) || mpos_fw(ll.t) || mpos_pron(ll.t) || wcmatch(ll.t, "*ing") == 0 ||
                  mlistnum_brk(Lt) || mnumlike(Lt)))
                return false;
            msplit_before_last();
            return true;
        }
        // Longer initials end the sentence only before a word that the lowered lookup knows,
        // because a capitalised name may simply continue the phrase.
        if (misinitials(Wt))
            return mmorphword(ll.t) || mpos_fw(ll.t);
        return !std::strcmp(Lt, "A") || mposdig(mcon_count, Lt, 1) != 1;
    }
    // 4. L opens the line with a capital
    if (li == mcr.pend && misupper(l0) && mcon_captext != 3) {
        // Here the line break is the evidence. A function word or joining sign at the end of the
        // previous line means the sentence runs on; if no test below decides, the later cases
        // still get their turn.
        low lw(Wt), ll(Lt);
        if (mfunclike(lw.t) || !std::strcmp(Wt, "-") || !std::strcmp(Wt, "=") || !std::strcmp(Wt, ","))
            return false;
        if (mfunclike(ll.t))
            return true;
        if (!mpos_verb(Lt) && mallpunct(Wt) && Wt[0])
            return true;
        if (misclosebr(uc(Wt[0])))
            return true;
        if (wi >= 1 && !Wt[1] && misclosebr(uc(Wt[0])) && mispunct1(W(wi - 1)))
            return true;
    }
    // 5. "etc." then a quotation mark
    if (wl > 1 && Wt[wl - 1] == '.' && !std::strcmp(Lt, "\""))
        return true;
    // 6.
    if (mispunct1(Wt) && misopenmark(Lt))
        return true;
    // Covers end punctuation inside a bracket, as in ". ) The", where W is the bracket and the
    // stop is one word further back.
    if (!Wt[1] && misclosebr(uc(Wt[0])) && wi >= 1 && mispunct1(W(wi - 1)) && misupper(l0))
        return true;
    // 7. a closing bracket or span mark before a capital
    if (((!Wt[1] && misclosebr(uc(Wt[0]))) || !std::strcmp(Wt, "\x06")) && misupper(l0) && mcon_captext != 3) {
        // A capital alone is too weak after a bracket, as a name may follow, so L must also be a
        // known word when lowered.
        low ll(Lt);
        return mmorphword(ll.t) || mpos_fw(ll.t) || mpos_pron(ll.t);
    }
    // 8. a closing single quote after end punctuation
    if (missq(Wt) && wi >= 1 && mispunct1(W(wi - 1))) {
        low ll(Lt);
        return mfunclike(ll.t);
    }
    return false;
}

// Asks the mabbrev_end question one word earlier, for the boundary before the second-last word,
// now that the word after it is known. Needs three words so that two remain once the last is taken
// off.
bool mquote_end()
{
    int n = mcon_count;
    if (n < 3)
        return false;
    if (std::strcmp(W(n - 1), ",") && !misdq(W(n - 2)))
        return false;
    uint8_t dq = mcr.dq, sq = mcr.sq;
    // The last word's own quotation mark must not count as open while the earlier boundary is
    // judged. Both values are put back afterwards, whatever the answer.
    if (misdq(W(n - 1)))
        mcr.dq = 0;
    else if (missq(W(n - 1)))
        mcr.sq = 0;
    heldword last = mhold_last();
    bool r = mabbrev_end();
    mcr.dq = dq;
    mcr.sq = sq;
    // mabbrev_end may have split an initial, so the word goes after the current end of the table
    // and not back to its old index.
    mput_back(last);
    return r;
}

bool mlistitem()
{
    if (firstline() || mopen())
        return false;
    int p = mcr.pend, n = mcon_count;
    // Brackets are checked from the start of the table, so a bracket opened on an earlier line
    // also blocks a new item. Three words guarantee that W(p + 1) exists.
    if (n - p < 3 || (F(p) & SNTW_HYPHEN) || mbracket_open(0))
        return false;
    const char *w = W(p);
    char next[40];
    std::strcpy(next, W(p + 1));
    if ((F(p) & SNTW_LISTMARK) && mclause_start(next))
        return true;
    // A bullet sign is enough by itself; numbers and list marks also need a following word that
    // can start a clause.
    if (!std::strcmp(w, "o") || !std::strcmp(w, "-") || !std::strcmp(w, "*"))
        return true;
    return mlistnum(w) && mclause_start(next);
}

bool msentend()
{
    int n = mcon_count;
    if (n == 0 || mopen() || mcr.single)
        return false;
    int i = n - 1;
    // Closing marks after the punctuation belong to the sentence, so the test is made on the last
    // word before them.
    while (i >= 0 && misclosemark(W(i)))
        --i;
    if (i < 0)
        return false;
    const char *w = W(i);
    if (w[0] && mallpunct(w)) {
        // A full stop attached to a word with a nonzero wflag is taken as part of that word and
        // not as the end.
        if (!std::strcmp(w, ".") && (F(i) & SNTW_ATTACHED) && i > 0 && mcon_mtab->wflag(i - 1))
            return false;
        // a free-standing full stop after "No" or "Fig": the next word decides
        if (!std::strcmp(w, ".") && !(F(i) & SNTW_ATTACHED) && i == n - 1 && i > 0 && !mfig_abbr(W(i - 1)))
            return false;
        return true;
    }
    if (misdq(w) || missq(w)) {
        // Looks behind a quotation mark that the first loop did not skip, and past closing marks,
        // for the punctuation it encloses.
        int j = i - 1;
        while (j >= 0 && misclosemark(W(j)))
            --j;
        if (j >= 0 && W(j)[0] && mallpunct(W(j)))
            return true;
    }
    return n >= 3 && mispunct1(W(n - 3)) && missq(W(n - 2)) && missq(W(n - 1));
}

bool mlist_same()
{
    if (firstline() || seg_empty())
        return false;
    // Compares the segment's first word with the first word of the table. Both must be numbers of
    // the same style, and their second words must agree on being attached, before the two lines
    // count as items of one list.
    int p = mcr.pend;
    const char *a = W(0), *b = W(p);
    bool nl = mnumlike(a) && mnumlike(b), bl = mlistnum_brk(a) && mlistnum_brk(b);
    if (!nl && !bl)
        return false;
    if (mlistnum(a) != mlistnum(b) || mlistnum_dot(a) != mlistnum_dot(b))
        return false;
    if (p + 1 >= mcon_count || mcon_count < 2)
        return false;
    if ((F(1) & SNTW_ATTACHED) != (F(p + 1) & SNTW_ATTACHED))
        return false;
    sntwtbl[0].flags |= SNTW_LISTMARK | SNTW_WHOLE;
    sntwtbl[p].flags |= SNTW_LISTMARK | SNTW_WHOLE;
    for (int i = p; i < mcon_count; ++i)
        if (!(F(i) & SNTW_LISTMARK))
            sntwtbl[i].flags |= SNTW_TITLE | SNTW_SENTMARK;
    // The count is cut to p for the call, so mcon_restore works with the earlier line only, and is
    // then set back so the new segment is kept.
    int keep = mcon_count;
    mcon_count = p;
    mcon_restore(0);
    mcon_count = keep;
    return true;
}

bool mnumitem()
{
    int p = mcr.pend, n = mcon_count;
    if (firstline() || n - p < 2)
        return false;
    const char *before = W(p - 1);
    if (!std::strcmp(before, ",") || !mmorphword(before) || !mpos_det(before))
        return false;
    const char *w = W(p);
    if (!mnumlike(w) && !mlistnum_brk(w))
        return false;
    if (F(p + 1) & SNTW_ATTACHED)
        return false;
    char second[40];
    std::strcpy(second, W(p + 1));
    // A plain number before a number word, as in "5 million", is a quantity and gets no list mark.
    if ((misdigits(w) || misdecimal(w)) && (mpos_num(second) || mnumword(second)))
        return false;
    if (misdigits(w) && mpos_is(second, "ntm"))
        return false;
    sntwtbl[p].flags |= SNTW_LISTMARK | SNTW_WHOLE;
    return true;
}

// mlabel_scan finds the label; the tests here then refuse a line whose end shows that the sentence
// goes on, namely a comma, also one behind a mark word, or a determiner.
bool mlabelline()
{
    if (firstline() || seg_empty())
        return false;
    if (!mlabel_scan(mcr.pend))
        return false;
    int n = mcon_count;
    const char *last = W(n - 1);
    if (!std::strcmp(last, ",") || (mismarkword(last) && n >= 2 && !std::strcmp(W(n - 2), ",")))
        return false;
    return !mpos_det(last);
}

// Unlike mheadline this asks nothing about capitals. It relies on the line being short, on
// complete brackets, and on neither the previous word nor the last one leaving the phrase
// unfinished.
bool mshortline()
{
    if (after_midend() || seg_empty() || mopen())
        return false;
    int p = mcr.pend, n = mcon_count;
    if (n - p >= 25 || !mshort_line())
        return false;
    if (!firstline() && (mmorphword(W(p - 1)) || !std::strcmp(W(p - 1), ",")))
        return false;
    const char *last = W(n - 1);
    auto endish = [](const char *w) { return (w[0] && mallpunct(w)) || !std::strcmp(w, ","); };
    if (endish(last) || (mismarkword(last) && n - 2 >= p && endish(W(n - 2))))
        return false;
    // Both tests are needed: the first catches a stray closing bracket, the second a quotation
    // mark left open.
    if (!mbracket_bal(p, n) || mbracket_open(p))
        return false;
    if (mfunclike(last) || (p > 0 && mfunclike(W(p - 1))))
        return false;
    return true;
}
