// The tokenizer's character machine: one input byte at a time into the raw
// word, words ended at blanks, line ends and marks, each raw word split and
// stored, the line counters kept, and at every word end and line end the
// ordered checks that decide where the sentence ends.
//
//   byte ──► raw word ──(blank)──► split, store ─► paragraph, quote,
//     │                                            abbreviation, sentence end
//     ├──(line end)─► split, store ─► symbols, paragraph, heading/letter,
//     │                                abbreviation, quote, list item, end,
//     │                                same list, numbered item, label, short
//     └──(mark 1..6)─► mark word (5 and 6 open and close the span taken whole)
//
// The verdict is the state code in mcr.state; the reader acts on it after
// the byte.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "env/dsw.h"
#include "mcon/mcon_int.h"
#include "mcon/mcon_morph.h"

namespace {

using uc = unsigned char;

inline uint8_t sat(uint8_t v) { return v == 255 ? v : static_cast<uint8_t>(v + 1); }

// The raw word up to the start of a character not yet complete.
int mrawbound() { return static_cast<int>(mchbound(mcr.raw, mcr.rawlen)); }

// The raw word is full before byte c is added: at the limit; when c starts
// a two- or three-byte character that would not fit; at 37 or 38 bytes when
// it holds a complete multi-byte character.  A byte that completes a
// character is never kept from it, so a cut always falls between characters.
bool mrawfull(int c)
{
    int lim = mcr.notrans ? MCON_RAWMAX - 1 : MCON_RAWMAX;
    // short of 37 bytes with room for a character of three: not full,
    // whatever the character and the bound
    if (mcr.rawlen < 37 && mcr.rawlen + 3 <= lim)
        return false;
    if (mrawbound() < mcr.rawlen)
        return mcr.rawlen >= lim;
    if (mcr.rawlen >= lim || mcr.rawlen + mchwidth(c) > lim)
        return true;
    return mcr.rawlen >= 37 && mhasmb(mcr.raw, mcr.rawlen);
}

uint16_t mquote_flags(const char *w)
{
    int n = mcon_count;
    uint16_t f = 0;
    const sntword *L = n > 0 ? &sntwtbl[n - 1] : nullptr;
    auto dq2 = [](const char *x) { return misdq(x) && x[0] != '"'; };
    if (!L) {
        f |= SNTW_LOWFIRST;
    } else {
        if ((L->flags & SNTW_LISTMARK) || mispunct1(L->text) ||
            (mismarkword(L->text) && (L->flags & SNTW_LOWFIRST)))
            f |= SNTW_LOWFIRST;
        if (mcr.dq && (dq2(w) || !std::strcmp(L->text, "\"") || mispunct1(L->text)))
            f |= SNTW_LOWFIRST;
        if (mcr.sq && (missq(L->text) || mispunct1(L->text)))
            f |= SNTW_LOWFIRST;
        if (dq2(L->text) && mcr.dq)
            f |= SNTW_LOWFIRST;
    }
    if ((!std::strcmp(w, "\"") && mcr.dq) || (missq(w) && mcr.sq))
        f |= SNTW_LOWFIRST;
    if (misdq(w) || missq(w) || mcr.dq || mcr.sq)
        f |= SNTW_QUOTE;
    return f;
}

// Stores one finished word with its position and line data; false when the
// morphology refused it (the reader's state is then 11).
bool mstore(const char *text, uint16_t flags, uint32_t pos, bool firstpiece)
{
    if (misdq(text))
        mcr.dq ^= 1;
    else if (missq(text))
        mcr.sq ^= 1;
    mcon_depth(text);
    flags |= mquote_flags(text);
    int n = mcon_count;
    if (n == mcr.pend && n >= 2 && !std::strcmp(sntwtbl[n - 1].text, "-") &&
        (sntwtbl[n - 1].flags & SNTW_ATTACHED)) {
        // a word hyphenated over a line end
        char joined[80];
        std::snprintf(joined, sizeof joined, "%s-%s", sntwtbl[n - 2].text, text);
        const char *before = sntwtbl[n - 2].text;
        if (std::strlen(joined) < 40 && mposdig(n - 2, joined, 0) == 1) {
            uint16_t f0 = static_cast<uint16_t>(sntwtbl[n - 2].flags & ~SNTW_HYPHEN);
            mcon_count = n - 2;
            mcr.pend = static_cast<int16_t>(mcon_count);
            return mcon_addword(joined, f0) == 0;
        }
        if (std::strcmp(before, "(") && std::strcmp(before, ")")) {
            sntwtbl[n - 2].flags |= SNTW_HYPHEN;
            mcon_count = n - 1;
            mcr.pend = static_cast<int16_t>(mcon_count);
            flags |= SNTW_ATTACHED;
        }
        // The test analysed the joined text as word n - 2: the lattice
        // holds its readings from there on, and the morphology continues
        // from that word.  The words kept before this one are analysed
        // again, so they keep their own readings and this word follows.
        mcon_restore(n - 2);
    }
    if (firstpiece && mcr.markafter)
        flags |= SNTW_ATTACHED;
    mcr.markafter = 0;
    if (mcr.attachnext) {
        flags |= SNTW_ATTACHED;
        mcr.attachnext = 0;
    }
    n = mcon_count;
    if (n < SNTW_MAX) {
        mcon_wpos[n] = pos;
        mcon_windent[n] = n == mcr.pend ? mcr.lineblank : 0;
        mcon_wblank[n] = mcr.emptysent;
    }
    mcr.wordline = 1;
    mcr.wordblank = 1;
    return mcon_addword(text, flags) == 0;
}

// Keeps the pieces that were not stored after a refusal for the next call.
void mleftover(const char *text, uint16_t flags)
{
    if (mcr.leftn >= MCON_PIECES)
        return;
    size_t n = strnlen(text, 39);
    std::memcpy(mcr.lefttext[mcr.leftn], text, n);
    mcr.lefttext[mcr.leftn][n] = 0;
    mcr.leftflags[mcr.leftn] = flags;
    ++mcr.leftn;
}

bool misXdot(const char *w) { return misupper(uc(w[0])) && w[1] == '.' && !w[2]; }

// A one-letter or one-digit word with a punctuation mark stuck to it
// ("I," "5%" "\"I" "x)"): two words, not a symbol of two bytes.  An option
// "-x" and a contraction's piece ("'s", "'d") are left whole.
bool mglued_one(const char *w)
{
    int a = uc(w[0]), b = a ? uc(w[1]) : 0;
    if (!a || !b || w[2])
        return false;
    bool an = misalpha(a) || misdigit(a), bn = misalpha(b) || misdigit(b);
    if (an == bn)
        return false;
    int p = an ? b : a;
    if (p >= 0x80 || !std::ispunct(p) || (a == '-' && bn) || (a == '\'' && mislower(b)))
        return false;
    return true;
}

// The raw word is stored as one word (flags to give it in *f).
bool mkeepwhole(const char *raw, uint16_t *f)
{
    size_t n = std::strlen(raw);
    *f = 0;
    if (malnum(raw) && n > 1)
        return true;
    // Two bytes that are no word of one character and its mark: a pair of
    // marks ("--" ".." "?!" "''"), one double-byte character, "-x".
    if (n == 2 && !mnumlike(raw) && !mlistnum_brk(raw) && !mglued_one(raw))
        return true;
    bool seg = mcon_count == mcr.pend;
    if (mnumlike(raw) && seg && !mcr.midend) {
        *f = SNTW_LISTMARK | SNTW_WHOLE;
        return true;
    }
    if (misXdot(raw) && mcon_count < 3 && seg && mcr.midend && mcr.lineends == 1) {
        *f = SNTW_LISTMARK | SNTW_WHOLE;
        return true;
    }
    // A bracketed list number is a list mark where a line segment starts;
    // inside a line, "(1)" and "a)" are a number or letter in brackets.
    if (seg && (mlistnum_brk(raw) || (mnumlike(raw) && mcon_count > 0 && (sntwtbl[0].flags & SNTW_LISTMARK)))) {
        *f = SNTW_LISTMARK | SNTW_WHOLE;
        return true;
    }
    if (!misXdot(raw)) {
        bool sqclose = n > 0 && raw[n - 1] == '\'' && mcr.sq;
        if (!sqclose && mposdig(mcon_count, raw, 0) == 1)
            return true;
        if (!misalpha(uc(raw[0])) && mnumshape(raw))
            return true;
        return misinitials(raw);
    }
    if (mcon_count == 0 || !std::strcmp(raw, "I."))
        return true;
    const char *prev = sntwtbl[mcon_count - 1].text;
    return std::strcmp(prev, "am") && std::strcmp(prev, "do");
}

// Store every piece of a split; false once the morphology refused one.
bool mstore_pieces(mctok *recs, int stopbefore_last, uint32_t pos)
{
    bool first = true;
    for (int i = 0; recs[i].text[0]; i = recs[i].next) {
        if (stopbefore_last && !recs[recs[i].next].text[0])
            break;
        if (mcr.state == MST_REFUSED) {
            mleftover(recs[i].text, recs[i].flags);
            continue;
        }
        if (!mstore(recs[i].text, recs[i].flags, pos, first)) {
            mleftover(sntwtbl[mcon_count < SNTW_MAX ? mcon_count : SNTW_MAX - 1].text, recs[i].flags);
            continue;
        }
        first = false;
        if (recs[recs[i].next].text[0])
            mlistmark_fix();
    }
    return mcr.state != MST_REFUSED;
}

// Cut the raw word: the split's pieces but the last are stored, or the
// word up to its last blank; the rest stays as the raw word.
void mcutraw()
{
    mctok recs[MCON_PIECES];
    int counter;
    recs[0].pos = static_cast<int32_t>(mcr.charpos);
    int n = mcr.notrans ? -1 : mconsplit(mcr.raw, recs, &counter);
    if (n >= 2) {
        int last = 0;
        for (int i = 0; recs[i].text[0]; i = recs[i].next)
            last = i;
        char keep[40];
        std::strcpy(keep, recs[last].text);
        mstore_pieces(recs, 1, mcr.charpos);
        std::strcpy(mcr.raw, keep);
        mcr.rawlen = static_cast<uint8_t>(std::strlen(keep));
        mcr.attachnext = 1;   // the kept piece follows the stored ones directly
        return;
    }
    const char *b = std::strrchr(mcr.raw, ' ');
    size_t len = mcr.rawlen;
    size_t k = b ? static_cast<size_t>(b - mcr.raw) + 1 : len;
    char word[48];
    std::memcpy(word, mcr.raw, k);
    word[k] = 0;
    uint16_t f = mcr.notrans ? SNTW_WHOLE : 0;
    if (mcr.state == MST_REFUSED)
        mleftover(word, f);
    else if (!mstore(word, f, mcr.charpos, true))
        mleftover(word, f);
    std::memmove(mcr.raw, mcr.raw + k, len - k + 1);
    mcr.rawlen = static_cast<uint8_t>(len - k);
    mcr.attachnext = 1;
}

// Cut a full raw word now (mcutraw); the bytes of a character that has not
// all come yet are held aside and start the new raw word again.
void mcutfull()
{
    int b = mrawbound();
    if (b == 0)
        return;
    char tail[4];
    int tn = mcr.rawlen - b;
    std::memcpy(tail, mcr.raw + b, static_cast<size_t>(tn));
    mcr.rawlen = static_cast<uint8_t>(b);
    mcr.raw[mcr.rawlen] = 0;
    mcutraw();
    std::memcpy(mcr.raw + mcr.rawlen, tail, static_cast<size_t>(tn));
    mcr.rawlen = static_cast<uint8_t>(mcr.rawlen + tn);
    mcr.raw[mcr.rawlen] = 0;
}

void mstore_mark(int cls, bool attached)
{
    char w[2] = {static_cast<char>(cls), 0};
    uint16_t f = SNTW_WHOLE | (attached ? SNTW_ATTACHED : 0);
    if (mcr.state == MST_REFUSED)
        mleftover(w, f);
    else if (!mstore(w, f, mcr.charpos, false))
        mleftover(w, f);
}

void mstore_raw_span()
{
    if (!mcr.rawlen)
        return;
    mcr.raw[mcr.rawlen] = 0;
    if (mcr.state == MST_REFUSED)
        mleftover(mcr.raw, SNTW_WHOLE);
    else if (!mstore(mcr.raw, SNTW_WHOLE, mcr.charpos > 0 ? mcr.charpos - 1 : 0, true))
        mleftover(mcr.raw, SNTW_WHOLE);
    mcr.rawlen = 0;
    mcr.raw[0] = 0;
}

void mset(uint8_t st)
{
    if (mcr.state == MST_READ)
        mcr.state = st;
}

// Checks at a blank after a word.
void mblank_word()
{
    mwordend();
    if (mcr.state != MST_READ || !mcr.wordblank || mcon_count == 0)
        return;
    mcr.wordblank = 0;
    if (mpara_gap()) {
        sntwtbl[mcon_count - 1].flags |= SNTW_LOWFIRST;
        mset(MST_PARA);
    } else if (mquote_end()) {
        mset(MST_QUOTE);
    } else if (mabbrev_end()) {
        mset(MST_ABBR);
    } else if (msentend()) {
        mset(mlistitem() ? MST_LISTEND : MST_END);
    }
    if (mcr.state == MST_END || mcr.state == MST_ABBR || mcr.state == MST_QUOTE || mcr.state == MST_LISTEND)
        mcr.midend = 1;
    mlistmark_fix();
}

void mlineend(int c, bool skipline)
{
    bool hadwords = mcr.wordline || mcr.rawlen > 0;
    // the word at the line end
    if (mcr.single && mcr.rawlen >= 2 && mcr.raw[mcr.rawlen - 1] == '-') {
        mcr.raw[mcr.rawlen] = 0;
        if (!mstore(mcr.raw, 0, mcr.charpos, true))
            mleftover(mcr.raw, 0);
        mcr.rawlen = 0;
    } else {
        mwordend();
        mlistmark_fix();
    }
    if (mcon_count > 2 && misclosebr(uc(sntwtbl[mcon_count - 1].text[0])))
        mcr.midend = 0;
    (void)c;
    if (mcr.state == MST_READ && mcon_count > 0) {
        bool first = mcr.pend == 0;
        uint8_t st = 0;
        if (msymline()) {
            st = first ? MST_LINE : MST_BEFORE;
        } else if (mpara_gap()) {
            if (mcr.pend < mcon_count)
                sntwtbl[mcr.pend].flags |= SNTW_LOWFIRST;
            st = MST_PARA;
        } else if (mheadline_mark() || (mcr.pend < mcon_count && mletter())) {
            st = mcr.pend == 0 ? MST_LINE : MST_HEAD;
        } else if (mabbrev_end()) {
            st = MST_ABBR;
            mcr.midend = 0;
        } else if (mquote_end()) {
            st = MST_QUOTE;
            mcr.midend = 0;
        } else if (mlistitem()) {
            st = MST_ITEM;
            mcr.midend = 0;
        } else if (msentend()) {
            st = MST_END;
            mcr.midend = 0;
        } else if (mlist_same()) {
            st = MST_SAMELIST;
        } else if (mnumitem()) {
            st = MST_NUMITEM;
        } else if (mlabelline()) {
            st = MST_LABEL;
        } else if (mshortline()) {
            st = mcr.pend == 0 ? MST_LINE : MST_BEFORE;
        }
        if (st) {
            mset(st);
            mcr.prevdecision = 1;
            mcr.lineenddec = 1;
        } else {
            mcr.pend = static_cast<int16_t>(mcon_count);
            mcr.prevdecision = 0;
        }
    } else if (mcr.state == MST_READ) {
        mcr.pend = static_cast<int16_t>(mcon_count);
    }
    if (skipline)
        return;
    if (!hadwords) {
        mcr.emptyrun = sat(mcr.emptyrun);
        mcr.emptysent = sat(mcr.emptysent);
    } else {
        mcr.emptyaside = mcr.emptyrun;
        mcr.emptyrun = 0;
        mcr.emptysent = 0;
        mcr.lineends = sat(mcr.lineends);
    }
    mcr.prevblank = mcr.lineblank;
    mcr.lineblank = 0;
    mcr.linechars = 0;
    mcr.inlead = 1;
    mcr.wordline = 0;
    mcr.midend = 0;
}

} // namespace

int mcon_class(int c)
{
    if (dqmode == 0) {
        switch (c) {
        case 0xA2: return 1;
        case 0xA3: return 2;
        case 0xF4: return 3;
        case 0xF6: return 4;
        case 0xEF: return 5;
        case 0xEE: return 6;
        default: break;
        }
    }
    return c;
}

void mwordend()
{
    if (!mcr.rawlen)
        return;
    mcr.raw[mcr.rawlen] = 0;
    char raw[48];
    std::strcpy(raw, mcr.raw);
    mcr.rawlen = 0;
    mcr.raw[0] = 0;
    uint32_t pos = mcr.charpos;
    uint16_t f;
    if (mcr.state == MST_REFUSED) {
        mleftover(raw, 0);
        return;
    }
    if (mkeepwhole(raw, &f)) {
        if (!mstore(raw, f, pos, true))
            mleftover(raw, f);
        return;
    }
    mctok recs[MCON_PIECES];
    int counter;
    recs[0].pos = static_cast<int32_t>(pos);
    if (mconsplit(raw, recs, &counter) < 0) {
        if (!mstore(raw, 0, pos, true))
            mleftover(raw, 0);
        return;
    }
    mstore_pieces(recs, 0, pos);
}

void minitial_split()
{
    int n = mcon_count;
    if (n < 1 || !misXdot(sntwtbl[n - 1].text))
        return;
    char x[2] = {sntwtbl[n - 1].text[0], 0};
    uint16_t f = sntwtbl[n - 1].flags;
    uint32_t pos = mcon_wpos[n - 1];
    mcon_count = n - 1;
    mcon_wpos[n - 1] = pos > 0 ? pos - 1 : 0;
    if (mcon_addword(x, f) != 0)
        return;
    mcon_wpos[n] = pos;
    mcon_windent[n] = 0;
    mcon_wblank[n] = mcon_wblank[n - 1];
    mcon_addword(".", SNTW_ATTACHED);
}

// The word at i, a bracketed list number whose list mark was taken back
// ("(1)" "a)"), is a number or letter in brackets: it is stored again as
// its brackets and what they hold, and the word after it follows them.
// False (nothing changed) for any other word, or without room.
static bool munbracket(int i)
{
    int n = mcon_count;
    if (i < 0 || i != n - 2 || mcr.state == MST_REFUSED)
        return false;
    const char *w = sntwtbl[i].text;
    size_t len = std::strlen(w);
    if (len < 2 || !(mlistnum_par(w) || mlistnum_br(w)))
        return false;
    char part[3][40];
    int np = 0;
    size_t a = misopenbr(uc(w[0])) ? 1 : 0;
    if (a) {
        part[np][0] = w[0];
        part[np++][1] = 0;
    }
    if (len - 1 > a) {
        std::memcpy(part[np], w + a, len - 1 - a);
        part[np++][len - 1 - a] = 0;
    }
    part[np][0] = w[len - 1];
    part[np++][1] = 0;
    if (np < 2 || i + np + 1 >= SNTW_MAX - 1)
        return false;
    char last[40];
    std::strcpy(last, sntwtbl[n - 1].text);
    uint16_t ff = sntwtbl[i].flags, lf = sntwtbl[n - 1].flags;
    uint32_t fpos = mcon_wpos[i], lpos = mcon_wpos[n - 1];
    uint8_t find = mcon_windent[i], fblank = mcon_wblank[i], lblank = mcon_wblank[n - 1];
    mcon_count = i;
    // Once a piece is kept for the next call, so is every one after it: the
    // words stay in their order.
    bool over = false;
    for (int k = 0; k <= np; ++k) {
        const char *text = k < np ? part[k] : last;
        uint16_t flags = k == np ? lf : k ? SNTW_ATTACHED : ff;
        if (over || mcr.state == MST_REFUSED) {
            mleftover(text, flags); // kept for the next call, as a split's pieces are
            over = true;
            continue;
        }
        int at = mcon_count;
        mcon_wpos[at] = k < np ? fpos : lpos;
        mcon_windent[at] = k ? 0 : find;
        mcon_wblank[at] = k < np ? fblank : lblank;
        if (mcon_addword(text, flags) != 0) {
            mleftover(text, flags);
            over = true;
        }
    }
    return true;
}

void mlistmark_fix()
{
    int n = mcon_count;
    if (n < 2)
        return;
    sntword &F = sntwtbl[n - 2], &L = sntwtbl[n - 1];
    auto again = [&] {
        char f[40], l[40];
        std::strcpy(f, F.text);
        std::strcpy(l, L.text);
        uint16_t ff = F.flags, lf = L.flags;
        mcon_count = n - 2;
        if (mcon_addword(f, ff) == 0)
            mcon_addword(l, lf);
    };
    size_t fl = std::strlen(F.text);
    if ((F.flags & SNTW_LISTMARK) && std::strcmp(F.text, "-") && std::strcmp(F.text, "o") &&
        std::strcmp(F.text, "*") && !(fl && F.text[fl - 1] == '.')) {
        char l[40];
        std::strcpy(l, L.text);
        bool plain = misdigits(F.text) || misdecimal(F.text);
        bool back = (!mclause_start(l) && !mpos_det(l) && !mpos_is(l, "psti")) ||
                    (plain && (mislower(uc(l[0])) || mpos_num(l) || mnumword(l))) ||
                    (misdigits(F.text) && mpos_is(l, "ntm"));
        if (back) {
            L.flags &= static_cast<uint16_t>(~SNTW_LOWFIRST);
            F.flags &= static_cast<uint16_t>(~(SNTW_WHOLE | SNTW_LISTMARK | SNTW_LOWFIRST));
            if (!munbracket(n - 2))
                again();
            return;
        }
    }
    if (n == 2 && !(L.flags & SNTW_ATTACHED) && mlistnum(F.text) && !(F.flags & SNTW_LISTMARK)) {
        char l[40];
        std::strcpy(l, L.text);
        bool mark;
        if (mcon_captext != 3)
            mark = mclause_start(l) && !mpos_is(l, "ntm");
        else
            mark = (misdigits(F.text) || misdecimal(F.text)) && !mpos_num(l) && !mnumword(l) &&
                   !mpos_is(l, "ntm");
        if (mark) {
            F.flags |= SNTW_LISTMARK | SNTW_LOWFIRST;
            L.flags |= SNTW_LOWFIRST;
            again();
            return;
        }
    }
    if (!std::strcmp(F.text, "(") && !(L.flags & SNTW_LOWFIRST)) {
        L.flags |= SNTW_LOWFIRST;
        again();
    }
}

void mcon_linereset()
{
    mcr.pend = 0;
    mcr.midend = 0;
    mcr.wordblank = 0;
}

void mconchar(int c)
{
    // a byte that completes a multi-byte character of the raw word is part
    // of that character, whatever mark its value would be on its own
    int cls = mrawbound() < mcr.rawlen ? c : mcon_class(c);
    // 1. a second opening mark right after the first opens a double span
    if (mcr.lastopen && cls == 5 && mcr.notrans)
        mcr.dblstage = 1;
    mcr.lastopen = 0;
    // 2. counters
    bool skipline = false;
    if (mcr.state == MST_AGAIN) {
        mcr.state = MST_READ;
        skipline = true;
    } else {
        mcr.linechars = sat(mcr.linechars);
        if (!mcr.single && c != 27 && c != 255)
            ++mcr.charpos;
    }
    // 3. a full raw word is cut now
    if (cls != 6) {
        bool special = cls <= 5 || cls == 9 || cls == 13 || cls == 32 || cls == 255;
        // a cut that left no room for c is made again; each cut shortens
        // the raw word, and one that does not ends the loop
        int before = 256;
        while ((!special || mcr.notrans) && mcr.rawlen < before && mrawfull(c)) {
            before = mcr.rawlen;
            mcutfull();
        }
    }
    // 4. inside a no-translation span
    if (mcr.notrans) {
        if (cls == 6) {
            if (mcr.dblstage == 1) {
                mcr.dblstage = 2;
            } else if (mcr.dblstage == 2) {
                if (!mcr.single)
                    mset(MST_END);
            }
            mstore_raw_span();
            if (mcon_count > 0)
                mstore_mark(6, true);
            if (mcr.dblstage != 2 || mcr.state == MST_END) {
                mcr.notrans = 0;
                mcr.dblstage = 0;
            }
            return;
        }
        if (cls == 0 || cls == 13 || cls == 9 || cls == 255) {
            bool plain = false;
            if (c == 0 && !mcr.single)
                for (int i = mcr.pend; i < mcon_count; ++i)
                    if (!(sntwtbl[i].flags & SNTW_WHOLE))
                        plain = true;
            if (plain) {
                mcr.pend = static_cast<int16_t>(mcon_count);
            } else {
                mstore_raw_span();
                if (mcon_count > 0 && !misclosemark(sntwtbl[mcon_count - 1].text)) {
                    sntwtbl[mcon_count - 1].flags |= SNTW_ATTACHED;
                    mstore_mark(6, false);
                }
                if (mcon_count > 0 || mcr.rawlen || mcr.pend)
                    mset(MST_NOTRANS);
            }
            if (cls != 9)
                mlineend(c, skipline);
            return;
        }
        if (c == 27)
            return;
        if (mcon_count == 0 && mcr.rawlen == 0 && cls != 5)
            mstore_mark(5, false);
        if (cls == 5 && mcr.dblstage == 1 && mcr.rawlen == 0) {
            mstore_mark(5, false);
            if (mcon_count >= 3 && !mcr.single)
                mset(MST_QUOTE);
            return;
        }
        mcr.raw[mcr.rawlen++] = static_cast<char>(c);
        mcr.raw[mcr.rawlen] = 0;
        return;
    }
    // 5. outside a span
    if (cls == 0 || cls == 13 || cls == 255) {
        mlineend(c, skipline);
        return;
    }
    if (cls == 32 || cls == 9) {
        if (mcr.inlead && mcr.rawlen == 0 && !mcr.wordline)
            mcr.lineblank = sat(mcr.lineblank);
        mblank_word();
        mcr.markafter = 0;
        return;
    }
    if (cls >= 1 && cls <= 6) {
        bool attached = mcr.rawlen > 0;
        mwordend();
        bool closing = cls == 2 || cls == 4 || cls == 6;
        if (!(closing && mcon_count == 0)) {
            mstore_mark(cls, attached || (closing && mcr.markafter == 0 && mcon_count > 0 && mcr.wordblank));
            mcr.markafter = 1;
        }
        if (cls == 6)
            mcr.notrans = 0;
        if (cls == 5) {
            mcr.notrans = 1;
            mcr.dblstage = 0;
            mcr.lastopen = 1;
        }
        return;
    }
    if (c == 27)
        return;
    if (mcr.inlead) {
        mcr.inlead = 0;
        if (mcr.lineblank != mcr.prevblank && !mcr.midend && mcr.lineends == 0 && !mcr.newblock)
            mcr.newblock = 1;
    }
    if (mcr.rawlen < sizeof mcr.raw - 1) {
        mcr.raw[mcr.rawlen++] = static_cast<char>(c);
        mcr.raw[mcr.rawlen] = 0;
    }
}
