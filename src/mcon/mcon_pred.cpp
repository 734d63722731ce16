// Character and word predicates of the sentence reader: punctuation,
// bracket and mark classes, number and list-number shapes, and the tests of
// a word's readings.  The shape tests are pure; the reading tests place the
// word as the next sentence word, have the morphology analyse it through
// the memoised look-up, scan the nodes made for it and then give the
// lattice back its node count.
#include <cctype>
#include <cstring>
#include <utility>

#include "env/dsw.h"
#include "env/wcmatch.h"
#include "mcon/mcon.h"
#include "mcon/mcon_int.h"
#include "mcon/mcon_morph.h"
#include "env/jcode.h"

// Sorts bytes and words into classes and builds the larger shape tests from small ones: the
// list-number forms share listhead, and mnumlike and mclause_start combine several shapes. The
// part-of-speech tests go through mclass to mposdig_opt, which on a yes leaves the range of the
// tested nodes in mcon_testbase and mcon_testkept. mclass scans that range at once, because the
// nodes are already dropped from the count and a later analysis may overwrite them. A few answers
// also depend on reader state, namely dqmode, mcr.brdepth and mcon_captext.
int mcon_testbase = 1;
int mcon_testkept = 1;
extern int mcon_rfirst, mcon_rcount;

namespace {

using uc = unsigned char;

// Zero is kept out because strchr would find the set's own terminator; bytes from 128 up never
// match, so parts of multi-byte characters are in no set.
bool in(int c, const char *set) { return c > 0 && c < 128 && std::strchr(set, c) != nullptr; }

// Bytes of `w` are all in `set` (true for the empty word).
bool allin(const char *w, const char *set)
{
    for (; *w; ++w)
        if (!in(uc(*w), set))
            return false;
    return true;
}

// Roman, one byte, or letters and digits with exactly one letter: the part
// of a list number before its closing byte.
bool listhead(const char *p, size_t n, bool shortok)
{
    // With shortok an empty head or any single byte passes, so ")" and "*)" count; without it a
    // single byte still passes but an empty head does not.
    if (shortok && n < 2)
        return true;
    if (!shortok && n == 1)
        return true;
    if (n == 0)
        return false;
    bool digits = true, roman = true;
    int letters = 0;
    for (size_t i = 0; i < n; ++i) {
        int c = uc(p[i]);
        if (!misdigit(c))
            digits = false;
        if (!in(c, "IVXivx"))
            roman = false;
        if (misalpha(c))
            ++letters;
        else if (!misdigit(c))
            return false;
    }
    // Plain digits of two or more bytes pass only with shortok: "12)" is a list number and "12."
    // is not. "iv" passes as roman and "1a" by its single letter, while "ab" fails with two.
    return (shortok && digits) || roman || letters == 1;
}

} // namespace

bool mislower(int c) { return c >= 'a' && c <= 'z'; }
bool misupper(int c) { return c >= 'A' && c <= 'Z'; }
bool misalpha(int c) { return mislower(c) || misupper(c); }
bool misdigit(int c) { return c >= '0' && c <= '9'; }

int mchwidth(int b) { return b < 0 ? 1 : jc_euclead(static_cast<uint8_t>(b)); }

size_t mchbound(const char *w, size_t n)
{
    // one-byte characters first: most words have no other
    size_t i = 0;
    while (i < n && uc(w[i]) < 0x80)
        ++i;
    while (i < n) {
        size_t k = static_cast<size_t>(mchwidth(uc(w[i])));
        // A character that would run past n is left out whole: two letters followed by a two-byte
        // character give 2 for n = 3, since 2 + 2 > 3.
        if (i + k > n)
            return i;
        i += k;
    }
    return n;
}

bool mhasmb(const char *w, size_t n)
{
    for (size_t i = 0; i < n;) {
        size_t k = static_cast<size_t>(mchwidth(uc(w[i])));
        // A lead byte whose character is cut off by n does not count.
        if (k > 1 && i + k <= n)
            return true;
        i += k;
    }
    return false;
}
bool mispunct(int c) { return in(c, ".!?:;"); }
bool misopenbr(int c) { return in(c, "(<[{"); }
bool misclosebr(int c) { return in(c, ")>]}"); }
bool mistechsym(int c) { return in(c, "\"%+-/:=\\_|"); }

bool misopenmark(const char *w)
{
    int c = uc(w[0]);
    // The codes 1, 3 and 5 standing alone are opening marks in either quote mode. Below, only the
    // first byte decides, so a longer word that begins with a mark also passes.
    if ((c == 1 || c == 3 || c == 5) && w[1] == 0)
        return true;
    return dqmode == 0 ? (c == 0xA2 || c == 0xEF || c == 0xF4) : (c == 1 || c == 3 || c == 5);
}

bool misclosemark(const char *w)
{
    int c = uc(w[0]);
    if ((c == 2 || c == 4 || c == 6) && w[1] == 0)
        return true;
    return dqmode == 0 ? (c == 0xA3 || c == 0xEE || c == 0xF6) : (c == 2 || c == 4 || c == 6);
}

bool mismarkword(const char *w) { return w[0] >= 1 && w[0] <= 6 && w[1] == 0; }

void mlower1(char *dst, const char *src)
{
    // dst must hold 40 bytes: strncpy fills 39 of them, and a longer word is cut there.
    std::strncpy(dst, src, 39);
    dst[39] = 0;
    if (misupper(uc(dst[0])))
        dst[0] = static_cast<char>(dst[0] - 'A' + 'a');
}

// True for the empty word too, which is why mlistnum tests w[0] first.
bool misdigits(const char *w) { return allin(w, "0123456789"); }

bool misdecimal(const char *w)
{
    size_t n = std::strlen(w);
    if (n < 3 || w[0] == '.' || w[n - 1] == '.' || !allin(w, "0123456789."))
        return false;
    const char *dot = std::strchr(w, '.');
    // The first and last dot must be the same one: "3.5" passes, "1.2.3" does not.
    return dot && dot == std::strrchr(w, '.');
}

int mendsdot(const char *word)
{
    size_t n = std::strlen(word);
    return n > 0 && word[n - 1] == '.';
}

bool mendsdash(const char *w)
{
    size_t n = std::strlen(w);
    return n > 0 && w[n - 1] == '-';
}

bool mendsth(const char *w)
{
    size_t n = std::strlen(w);
    // Something must precede the ending, so "5-th" passes and a bare "-th" does not; what precedes
    // it is not examined.
    return n > 3 && std::strcmp(w + n - 3, "-th") == 0;
}

bool misinitials(const char *w)
{
    size_t n = std::strlen(w);
    // At least two pairs of capital and dot are needed: "U.S." passes, "A." is too short. The even
    // length keeps w[i + 1] inside the word.
    if (n <= 3 || n % 2)
        return false;
    for (size_t i = 0; i < n; i += 2)
        if (!misupper(uc(w[i])) || w[i + 1] != '.')
            return false;
    return true;
}

bool mallpunct(const char *w) { return allin(w, ".!?:;"); }

bool malnum(const char *w)
{
    // A leading digit demands digits throughout, so "a3" passes and "3a" does not.
    if (misdigit(uc(w[0])))
        return misdigits(w);
    for (; *w; ++w)
        if (!misalpha(uc(*w)) && !misdigit(uc(*w)))
            return false;
    return true;
}

bool malnum_us(const char *w)
{
    if (misdigit(uc(w[0])))
        return misdigits(w);
    // Underscores and blanks are allowed only in a word that starts with a letter.
    bool letter = misalpha(uc(w[0]));
    for (; *w; ++w) {
        int c = uc(*w);
        if (!misalpha(c) && !misdigit(c) && !(letter && (c == '_' || c == ' ')))
            return false;
    }
    return true;
}

bool mone_alpha(const char *w) { return misalpha(uc(w[0])) && w[1] == 0; }
bool misroman(const char *w) { return w[0] && allin(w, "IVXivx"); }

bool mthousands_comma(const char *w, size_t k)
{
    // The tests run left to right and stop at the first failure, so the terminator ends the
    // reading of a short word. The last test refuses a fourth digit: "1,000" passes at k = 1,
    // "1,0000" does not.
    return k > 0 && misdigit(uc(w[k - 1])) && misdigit(uc(w[k + 1])) && misdigit(uc(w[k + 2])) &&
           misdigit(uc(w[k + 3])) && !misdigit(uc(w[k + 4]));
}

bool mthousands(const char *w)
{
    size_t i = 0;
    while (misdigit(uc(w[i])))
        ++i;
    if (i == 0 || w[i] != ',')
        return false;
    while (w[i] == ',') {
        for (int k = 1; k <= 3; ++k)
            if (!misdigit(uc(w[i + k])))
                return false;
        // Steps over a comma and its three digits, to the next comma or the end: in "1,234,567" i
        // goes 1, 5, 9. The digits before the first comma have no length limit.
        i += 4;
    }
    return w[i] == 0;
}

// The dash may stand anywhere, so "-" alone also passes.
bool mdigdash(const char *w) { return allin(w, "0123456789-") && std::strchr(w, '-'); }

bool mdigsep(const char *w)
{
    if (!w[0] || !allin(w, "0123456789.-") || !std::strpbrk(w, ".-") || !std::strpbrk(w, "0123456789"))
        return false;
    int run = 0;
    bool aftersep = false;
    for (; *w; ++w) {
        if (misdigit(uc(*w))) {
            ++run;
            // Up to four digits may precede the first separator and two may follow each one:
            // "2004.12.31" passes, "12.345" fails at its third digit after the dot. A leading
            // separator sets the limit of two from the start.
            if (run > (aftersep ? 2 : 4))
                return false;
        } else {
            run = 0;
            aftersep = true;
        }
    }
    return true;
}

bool malnumsep(const char *w)
{
    bool sep = false, dig = false, let = false;
    int run = 0;
    if (!w[0])
        return false;
    for (; *w; ++w) {
        int c = uc(*w);
        if (c == '.' || c == '-') {
            sep = true;
            run = 0;
        } else if (misalpha(c) || misdigit(c)) {
            (misalpha(c) ? let : dig) = true;
            // Letters and digits share one run of at most two between separators, and all three
            // kinds must occur: "A-1" passes, "A-123" and "1-2" do not.
            if (++run > 2)
                return false;
        } else {
            return false;
        }
    }
    return sep && dig && let;
}

bool mdigslash(const char *w)
{
    size_t n = std::strlen(w);
    if (!n || !allin(w, "0123456789.:/") || !std::strpbrk(w, ".:/") || !std::strpbrk(w, "0123456789"))
        return false;
    if (mispunct(uc(w[n - 1])))
        return false;
    int slashes = 0;
    bool other = false;
    for (const char *p = w; *p; ++p) {
        if (*p == '/')
            ++slashes;
        else if (*p == '.' || *p == ':')
            other = true;
    }
    // A single slash with no dot or colon is refused, so "1/2" fails while "1/2/99" and "10:30"
    // pass.
    return !(slashes == 1 && !other);
}

bool mlistnum_dot(const char *w, bool anybyte)
{
    size_t n = std::strlen(w);
    if (n < 2 || (w[n - 1] != '.' && w[n - 1] != ':'))
        return false;
    // Must come before the compass-letter test: with anybyte even "N." is accepted. Without it
    // "N." is refused, though "N:" and "A." pass.
    if (n == 2 && anybyte)
        return true;
    if (n == 2 && in(uc(w[0]), "NESW") && w[1] == '.')
        return false;
    return listhead(w, n - 1, false);
}

bool mlistnum_br(const char *w)
{
    size_t n = std::strlen(w);
    if (n < 2 || !misclosebr(uc(w[n - 1])))
        return false;
    return listhead(w, n - 1, true);
}

bool mlistnum_par(const char *w)
{
    size_t n = std::strlen(w);
    // The two brackets need not be of the same kind: "(1]" passes. At least one byte must lie
    // between them.
    if (n < 3 || !misopenbr(uc(w[0])) || !misclosebr(uc(w[n - 1])))
        return false;
    return listhead(w + 1, n - 2, true);
}

// The form without an opening bracket counts only while mcr.brdepth is 0, so the answer depends on
// the reader's state as well as on the word.
bool mlistnum_brk(const char *w) { return mlistnum_par(w) || (mcr.brdepth == 0 && mlistnum_br(w)); }

bool mnumlike(const char *w)
{
    if (w[0] && !w[1] && in(uc(w[0]), "*+-^o"))
        return true;
    // The fully bracketed form is not covered: for "(1)" mlistnum_br hands "(1" to listhead, which
    // refuses the bracket.
    return mlistnum_br(w) || mdigsep(w) || mlistnum_dot(w) || malnumsep(w);
}

bool mlistnum(const char *w)
{
    if (misdecimal(w))
        return true;
    // At most three digits: "999" passes, "1000" does not.
    if (w[0] && misdigits(w) && std::strlen(w) < 4)
        return true;
    return w[0] == '-' && misalpha(uc(w[1])) && w[2] == 0;
}

bool mnumshape(const char *w)
{
    if (mthousands(w) || mdigslash(w) || mdigdash(w))
        return true;
    if (!misalpha(uc(w[0])))
        return false;
    char low[40];
    mlower1(low, w);
    // Here 0 from numstr means yes, unlike the table's other word tests; the stub's -1 therefore
    // reads as no. The first letter is lowered, so "Two" and "two" ask the same question.
    return mcon_mtab->numstr(low) == 0;
}

bool misdq(const char *w)
{
    return (w[0] == '"' && !w[1]) || (w[0] == '\'' && w[1] == '\'' && !w[2]) ||
           (w[0] == '`' && w[1] == '`' && !w[2]);
}

bool missq(const char *w) { return (w[0] == '\'' || w[0] == '`') && !w[1]; }
bool mispunct1(const char *w) { return mispunct(uc(w[0])) && !w[1]; }

bool mquoted_end(char *w)
{
    size_t n = std::strlen(w);
    if (n < 4)
        return false;
    int q = uc(w[0]), e = uc(w[n - 1]);
    if (!in(q, "\"'`"))
        return false;
    // The closing quote must equal the opening one, except that a backquote may be closed by an
    // apostrophe.
    if (!(e == q || (q == '`' && e == '\'')))
        return false;
    for (size_t i = 1; i + 1 < n; ++i)
        if (in(uc(w[i]), "\"'`") && w[i + 1] == w[i])
            return false;
    if (!mispunct(uc(w[n - 2])))
        return false;
    char inner[40];
    size_t k = n - 2 > 39 ? 39 : n - 2;
    // Copies what lies between the opening quote and the end punctuation: a quoted "Stop." of
    // seven bytes gives k = 5 and the four bytes of Stop.
    std::memcpy(inner, w + 1, k - 1);
    inner[k - 1] = 0;
    if (mposdig(mcon_count, inner, 0) != 1 && !misinitials(inner)) {
        // This refusal changes the caller's word: the final quote moves before the punctuation.
        // The word must therefore be writable, and a false result does not mean it is untouched.
        std::swap(w[n - 2], w[n - 1]);
        return false;
    }
    return true;
}

bool mclause_start(char *w)
{
    int c = uc(w[0]);
    if (mislower(c))
        return false;
    if (misupper(c) || misopenmark(w) || misclosemark(w))
        return true;
    // mquoted_end stands last because it may run an analysis and rewrite w; the cheaper shape
    // tests spare both when they succeed.
    return mnumlike(w) || misdigits(w) || mquoted_end(w);
}

bool mmorphword(const char *w) { return mcon_mtab->morphword(w) != 0; }

bool misalnumhd(const char *w)
{
    int c = uc(w[0]);
    return misupper(c) || mispunct(c) || misdigit(c) || mistechsym(c) || mmorphword(w);
}

bool mnumword(const char *w)
{
    static const char *const words[] = {"MILLION", "Million", "million", "TRILLION", "Trillion",
                                        "trillion", "BILLION", "Billion", "billion", "HUNDRED",
                                        "hundred", "Hundred", "THOUSAND", "thousand", "Thousand"};
    for (const char *x : words)
        if (!std::strcmp(w, x))
            return true;
    return false;
}

bool mplural_s(const char *w)
{
    size_t n = std::strlen(w);
    // The (s) must sit just before the final punctuation byte, after two or more letters:
    // "book(s)." passes, with n = 8 and the bracket at index 4.
    if (n <= 5 || !in(uc(w[n - 1]), ":;,.?") || std::strncmp(w + n - 4, "(s)", 3) != 0)
        return false;
    for (size_t i = 0; i + 4 < n; ++i)
        if (!misalpha(uc(w[i])))
            return false;
    return true;
}

int mposdig(int index, const char *word, int keep) { return mposdig_opt(index, word, keep, false); }

// Gives 1 for a usable reading, 0 when no node qualifies, and -1 for an index out of range or a
// failed look-up. The word borrows the table entry at index for the look-up only.
int mposdig_opt(int index, const char *word, int keep, bool alt)
{
    if (index < 0 || index >= SNTW_MAX - 1)
        return -1;
    if (alt) {
        size_t n = std::strlen(word);
        const char *dot = std::strchr(word, '.');
        // This early yes, like the one for "-th", leaves mcon_testbase and mcon_testkept as they
        // were, so no node scan may follow it. "3.14" passes here; "5." and "1.2.3" go on to the
        // look-up.
        if (n && allin(word, "0123456789.") && std::strpbrk(word, "0123456789") && (!dot || (dot == std::strrchr(word, '.') && dot != word + n - 1)))
            return 1;
        if (mendsth(word))
            return 1;
    }
    sntword &e = sntwtbl[index];
    sntword old = e;
    const mcon_morph *mt = mcon_mtab;
    // For the first word the count goes back to 1, which keeps just the start node; otherwise it
    // goes back to its value before the trial.
    int base = index == 0 ? 1 : mt->nodes();
    std::strncpy(e.text, word, 39);
    e.text[39] = 0;
    e.flags = 0;
    // Under settings 2 and 3 keep has no effect; otherwise a keep of 0 asks for the first letter
    // to be lowered.
    if (mcon_captext == 2 || mcon_captext == 3)
        e.flags |= SNTW_CAPFOLD;
    else if (!keep)
        e.flags |= SNTW_LOWFIRST;
    int r = mcon_lookup(index, 1);
    // Put back before the result is tested, so the failure path restores the entry too.
    e = old;
    if (r != 0) {
        mt->setnodes(base);
        return -1;
    }
    int first = mcon_rfirst, cnt = mcon_rcount;
    int res = 0;
    size_t n = std::strlen(word);
    int last = n ? uc(word[n - 1]) : 0;
    mcon_node s;
    for (int k = first; k < first + cnt && !res && mt->node(k, &s) == 0; ++k) {
        // One reading that comes from an entry is enough, and the loop then stops. Readings
        // without an entry count only under the digit codes below.
        if (s.dref != 0) {
            res = 1;
        } else if (wcmatch(s.pos, "*dig*") == 0) {
            if (misdecimal(word) || mendsth(word))
                res = 1;
            else if (!std::strcmp(s.pos, "digy"))
                res = misdigit(last);
            else if (!std::strcmp(s.pos, "digt"))
                res = last != '.' || (n > 2 && !misdigit(uc(word[n - 2])));
            else if (alt)
                res = 0;
            else if (!std::strcmp(s.pos, "digc") || !std::strcmp(s.pos, "digf") ||
                     !std::strcmp(s.pos, "ndig") || !std::strcmp(s.pos, "dig"))
                res = misdigits(s.word) || (misdigit(uc(s.word[0])) && !std::strcmp(s.word + 1, ".5"));
        }
    }
    // Lowers the count only; the dropped nodes can still be read until something overwrites them,
    // which mclass relies on.
    mt->setnodes(base);
    // A failed test keeps the previous range, so the two values belong to this word only after a
    // 1.
    if (res) {
        mcon_testbase = first;
        mcon_testkept = first + cnt;
    }
    return res;
}

// The shape tests let through pieces that have no reading, such as "1,000".
bool mpiece_ok(const char *w) { return mposdig(mcon_count, w, 0) == 1 || misinitials(w) || mnumshape(w); }

namespace {

// One node of the last successful test matches one of the patterns.
bool mclass(const char *w, const char *const *pats, int npats)
{
    // keep is 1, so a capitalised word is not lowered here unless mcon_captext is 2 or 3. No other
    // analysis may come between this call and the scan.
    if (mposdig(mcon_count, w, 1) != 1)
        return false;
    mcon_node s;
    for (int k = mcon_testbase; k < mcon_testkept && mcon_mtab->node(k, &s) == 0; ++k)
        for (int p = 0; p < npats; ++p)
            if (wcmatch(s.pos, pats[p]) == 0)
                return true;
    return false;
}

} // namespace

bool mpos_fw(const char *w)
{
    static const char *const p[] = {"cjw*", "adv", "paa", "cjs", "w", "pa"};
    return mclass(w, p, 6);
}
bool mpos_det(const char *w)
{
    static const char *const p[] = {"de*"};
    return mclass(w, p, 1);
}
// The single pattern's address serves as an array of one.
bool mpos_is(const char *w, const char *pattern) { return mclass(w, &pattern, 1); }
bool mpos_num(const char *w)
{
    static const char *const p[] = {"nu", "digk", "n*u"};
    return mclass(w, p, 3);
}
bool mpos_verb(const char *w)
{
    static const char *const p[] = {"v*"};
    return mclass(w, p, 1);
}
bool mpos_pron(const char *w)
{
    // These two words are answered without a look-up, and only in lower case.
    if (!std::strcmp(w, "please") || !std::strcmp(w, "let"))
        return true;
    static const char *const p[] = {"np*", "pr*", "int", "aux", "w", "cjs"};
    return mclass(w, p, 6);
}
bool mpos_fixp(const char *w)
{
    static const char *const p[] = {"fixp"};
    return mclass(w, p, 1);
}

// Any nonzero answer becomes 1, and the stub table gives 0.
int mcon_inmorph(const char *word) { return mcon_mtab->morphword(word) != 0; }
int mcon_isrd(const char *word) { return mcon_mtab->name4(word) != 0; }
