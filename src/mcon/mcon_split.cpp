// Token splitting: one raw word of the character machine cut into at most
// 30 pieces by a fixed series of steps (annotations, geta marks, doubled punctuation,
// dash runs, decade forms, brackets, commas, quotation marks, leading
// dashes, end punctuation, symbols, hyphens, amounts, reference stars).
//
// The pieces are a linked list in 30 records: record 0 holds the raw word,
// record 1 is the empty end record, new records are taken from 2 on.  A
// piece that already reads as a word or number is marked `whole` and later
// steps leave it alone.  A step that needs a 31st record fails the split.
// Whether a piece reads whole is asked of the morphology only when a step
// would cut it otherwise: a piece the steps pass by, or cut again before,
// costs no analysis.  The answer is the same whenever it is asked, as the
// split leaves the sentence words, their count and the lattice as they were.
#include <cstring>

#include "env/dsw.h"
#include "env/jcode.h"
#include "mcon/mcon_int.h"
#include "mcon/mcon_morph.h"

namespace {

using uc = unsigned char;

// The whole mark of a piece not yet asked.
constexpr uint8_t MCT_ASK = 2;

// The piece reads as a word or number: asked on the first read, then kept.
bool whole(mctok &t)
{
    if (t.whole == MCT_ASK)
        t.whole = mpiece_ok(t.text) ? 1 : 0;
    return t.whole != 0;
}

struct splitter {
    mctok *r;
    int *cnt;
    bool failed = false;

    // The size guard: room left for more pieces in the sentence.
    bool room(int limit = 97) const { return *cnt + mcon_count + mcr.extra <= limit; }

    // Inserts text[0..len) after piece `after`: the new index or -1.
    int add(const char *text, size_t len, int after, uint16_t flags = SNTW_ATTACHED)
    {
        if (*cnt > MCON_PIECES - 1) {
            failed = true;
            return -1;
        }
        int k = (*cnt)++;
        mctok &t = r[k];
        if (len > 39)
            len = 39;
        std::memcpy(t.text, text, len);
        t.text[len] = 0;
        t.flags = flags;
        t.pos = r[after].pos;
        t.indent = 0;
        t.blank = 0;
        t.prev = static_cast<int16_t>(after);
        t.next = r[after].next;
        r[t.next].prev = static_cast<int16_t>(k);
        r[after].next = static_cast<int16_t>(k);
        t.whole = MCT_ASK;
        return k;
    }

    // Cuts piece i into [0,a), [a,b), [b,end); empty parts are not made.
    // The first part keeps record i (its whole mark taken again).  Returns
    // the index of the last part made, or -1 on failure.
    int cut(int i, size_t a, size_t b, uint16_t midflags = SNTW_ATTACHED, uint16_t restflags = SNTW_ATTACHED,
            bool dropmid = false)
    {
        char buf[40];
        std::strcpy(buf, r[i].text);
        size_t n = std::strlen(buf);
        if (b > n)
            b = n;
        int at = i;
        if (a == 0) {
            // no left part: the middle takes record i
            std::memcpy(r[i].text, buf, b);
            r[i].text[b] = 0;
            r[i].whole = MCT_ASK;
            if (b < n && add(buf + b, n - b, i, restflags) < 0)
                return -1;
            return r[i].next;
        }
        r[i].text[a] = 0;
        r[i].whole = MCT_ASK;
        if (b > a && !dropmid) {
            at = add(buf + a, b - a, at, midflags);
            if (at < 0)
                return -1;
        }
        if (b < n) {
            at = add(buf + b, n - b, at, restflags);
            if (at < 0)
                return -1;
        }
        return at;
    }

    int first() const { return 0; }
    bool onepiece() const { return r[r[0].next].text[0] == 0; }
    bool end(int i) const { return i < 0 || r[i].text[0] == 0; }
    // A step over every piece goes on to piece i: it is not the end, there
    // is room left and no cut has failed.
    bool more(int i) const { return !end(i) && room() && !failed; }
};

bool segstart() { return mcon_count == mcr.pend; }
bool isprint_(int c) { return c > 32 && c < 127; }

// 1. Annotations: "word#(<-v)" and "word(<-v)rest".
void msplit_arrow(splitter &s)
{
    if (!s.room(96))
        return;
    char *w = s.r[0].text;
    if (!misalpha(uc(w[0])) || !w[1])
        return;
    size_t i = 0;
    while (misalpha(uc(w[i])))
        ++i;
    if (w[i] == '#' && !std::strncmp(w + i + 1, "(<-", 3)) {
        char buf[40];
        std::strcpy(buf, w);
        w[i] = 0;
        s.r[0].whole = MCT_ASK;
        int k = s.add("(", 1, 0, SNTW_ATTACHED | SNTW_HASH);
        if (k >= 0)
            k = s.add(buf + i + 2, std::strlen(buf + i + 2), k);
        if (k >= 0)
            s.r[k].whole = s.r[s.r[k].prev].whole = 1;
    } else if (w[i] == '(' && !std::strncmp(w + i + 1, "<-", 2)) {
        const char *close = std::strchr(w + i + 3, ')');
        if (!close)
            return;
        char buf[40];
        std::strcpy(buf, w);
        size_t c = static_cast<size_t>(close - w);
        w[i] = 0;
        s.r[0].whole = MCT_ASK;
        int k = s.add("(", 1, 0, SNTW_ATTACHED | SNTW_DEFPOS);
        if (k >= 0)
            k = s.add(buf + i + 1, c - i - 1, k, SNTW_ATTACHED | SNTW_DEFPOS);
        if (k >= 0) {
            s.r[k].whole = s.r[s.r[k].prev].whole = 1;
            s.add(buf + c, std::strlen(buf + c), k);
        }
    }
}

// Cuts the single piece at its first inner run of one character doubled,
// a character that mark accepts, when the piece is over three bytes long and
// both its end bytes pass edge.
void msplit_run(splitter &s, bool (*edge)(int), bool (*mark)(int))
{
    if (!s.room() || !s.onepiece())
        return;
    const char *w = s.r[0].text;
    size_t n = std::strlen(w);
    if (n <= 3 || !edge(uc(w[0])) || !edge(uc(w[n - 1])))
        return;
    for (size_t i = 1; i + 1 < n; ++i)
        if (mark(uc(w[i])) && w[i + 1] == w[i]) {
            size_t j = i;
            while (w[j] == w[i])
                ++j;
            s.cut(0, i, j);
            return;
        }
}

bool mendpunct(int c) { return c == '.' || c == '!' || c == '?'; }

// 2. Doubled punctuation inside a word: "wait..what".
void msplit_punct(splitter &s)
{
    msplit_run(s, [](int c) { return !mendpunct(c); }, mendpunct);
}

// 3. Dash runs inside a word: "well--known".
void msplit_dash(splitter &s)
{
    msplit_run(s, [](int c) { return misalpha(c) || misdigit(c); }, [](int c) { return c == '-'; });
}

// 4. Decade forms: "'90." and "'90s." lose their end punctuation.
void msplit_apos(splitter &s)
{
    if (!s.room() || !s.onepiece())
        return;
    const char *w = s.r[0].text;
    if (w[0] != '\'' || !misdigit(uc(w[1])) || !misdigit(uc(w[2])))
        return;
    if (mispunct(uc(w[3])))
        s.cut(0, 3, 3);
    else if (w[3] == 's' && mispunct(uc(w[4])))
        s.cut(0, 4, 4);
}

// The piece up to its first closing bracket is a list number.
bool mclose_split(const char *w, size_t *len)
{
    for (size_t i = 0; i < 41 && w[i]; ++i)
        if (misclosebr(uc(w[i]))) {
            char head[42];
            std::memcpy(head, w, i + 1);
            head[i + 1] = 0;
            if (mnumlike(head) || mlistnum_par(head) || (mcr.brdepth == 0 && mlistnum_br(head))) {
                *len = i + 1;
                return true;
            }
            return false;
        }
    return false;
}

// 5. Brackets.
void msplit_brk(splitter &s)
{
    for (int i = s.first(); s.more(i); i = s.r[i].next) {
        mctok &t = s.r[i];
        // a bracket alone after the first piece is never cut
        if (mplural_s(t.text) || (i != 0 && (!t.text[1] || !std::strpbrk(t.text, "(<[{)>]}"))) || whole(t))
            continue;
        size_t n = std::strlen(t.text);
        for (size_t k = 0; k < n; ++k) {
            int c = uc(t.text[k]);
            if ((k == 0 || misopenbr(c)) && i == 0 && (mcon_count == 0 || segstart()) && mcr.brdepth == 0) {
                size_t len;
                if (mclose_split(t.text, &len)) {
                    char head[42];
                    std::memcpy(head, t.text, len);
                    head[len] = 0;
                    uint16_t f = SNTW_LISTMARK;
                    if ((mnumlike(head) || mlistnum_par(head)) && mcon_count == 0)
                        f = SNTW_LISTMARK | SNTW_WHOLE;
                    t.flags |= f;
                    if (len < n)
                        s.cut(i, len, len, SNTW_ATTACHED, SNTW_ATTACHED | SNTW_LOWFIRST);
                    t.whole = 1;
                    break;
                }
            }
            if (!misopenbr(c) && !misclosebr(c))
                continue;
            if (k == 0 && n == 1)
                break;
            if (k > 0 && t.text[k - 1] == ':')
                continue;
            if (t.text[k + 1] == ':' && t.text[k + 2])
                continue;
            s.cut(i, k, k + 1);
            break;
        }
    }
}

// 6. Commas, unless a thousands separator.
void msplit_comma(splitter &s)
{
    for (int i = s.first(); s.more(i); i = s.r[i].next) {
        mctok &t = s.r[i];
        const char *w = t.text;
        if (!w[1])
            continue;   // a comma alone stays
        // the first comma that is no thousands separator
        size_t k = 0;
        while (w[k] && (w[k] != ',' || mthousands_comma(w, k)))
            ++k;
        if (!w[k] || whole(t))
            continue;
        s.cut(i, k, k + 1);
    }
}

bool mcurrency(const char *w, size_t k)
{
    if (k == 1 && (w[0] == 'A' || w[0] == 'C'))
        return true;
    if (k != 2)
        return false;
    static const char *const p[] = {"HK", "NT", "NZ", "SG", "US"};
    for (const char *x : p)
        if (!std::strncmp(w, x, 2))
            return true;
    return false;
}

bool mquotebyte(int c) { return c == '"' || c == '\'' || c == '`'; }

// Cuts the bytes of `set` out of every piece not marked whole.
void msplit_quote(splitter &s, const char *set)
{
    for (int i = s.first(); s.more(i); i = s.r[i].next) {
        mctok &t = s.r[i];
        const char *w = t.text;
        size_t n = std::strlen(w);
        if (n < 2 || !std::strpbrk(w, set) || whole(t))
            continue;
        for (size_t k = 0; k < n; ++k) {
            int c = uc(w[k]);
            if (!std::strchr(set, c))
                continue;
            auto word = [](int x) { return misalpha(x) || misdigit(x) || mquotebyte(x); };
            if ((c == '\'' || c == '`') && k > 0 && k + 1 < n && word(uc(w[k - 1])) && word(uc(w[k + 1])) &&
                !(w[k + 1] == c))
                continue;
            if (c == '/' && !std::strncmp(w, "http://", 7))
                continue;
            if ((c == '/' || c == '%') && k == 0)
                continue;
            if (c == '$' && mcurrency(w, k) && misdigit(uc(w[k + 1])))
                continue;
            if ((c == ':' || c == '/') && k > 0 && misdigit(uc(w[k - 1])) && misdigit(uc(w[k + 1])))
                continue;
            size_t j = k + 1;
            if ((c == '\'' || c == '`') && w[j] == c)
                ++j;
            while (j < n && mquotebyte(uc(w[j])))
                ++j;
            if (n - j >= 51) {
                dtrace("MCONUTL: TOO LONG QUOTE SEQUENCE!! ignore this\n");
                j = k + 1;
            }
            if (k == 0 && j == n)
                break;
            s.cut(i, k, j);
            break;
        }
    }
}

// 8. Leading dashes of the first piece.
void msplit_lead(splitter &s)
{
    if (!s.room())
        return;
    mctok &t = s.r[0];
    const char *w = t.text;
    if (w[0] != '-' || (w[1] && !w[2]) || whole(t))
        return;
    if (mcon_mtab->numstr(w) == 0) {
        t.whole = 1;
        return;
    }
    if (misdigit(uc(w[1])))
        return;
    size_t j = 1;
    while (w[j] == '-')
        ++j;
    if (j > 1 && !misalpha(uc(w[j])))
        return;
    if (!w[j])
        return;
    uint16_t low = t.flags & SNTW_LOWFIRST;
    if (segstart())
        t.flags |= SNTW_LISTMARK | SNTW_LOWFIRST;
    s.cut(0, j, j, SNTW_ATTACHED | low, SNTW_ATTACHED | low);
}

// 9. End punctuation.
void msplit_endp(splitter &s)
{
    for (int i = s.first(); s.more(i); i = s.r[i].next) {
        mctok &t = s.r[i];
        // one mark alone is never cut
        if ((t.flags & SNTW_LISTMARK) || !t.text[1] || !std::strpbrk(t.text, ".!?:;") || whole(t))
            continue;
        size_t n = std::strlen(t.text);
        for (size_t kk = n; kk-- > 0;) {
            const char *w = t.text;
            int c = uc(w[kk]);
            if (!mispunct(c))
                continue;
            bool run = (kk > 0 && w[kk - 1] == c) || w[kk + 1] == c;
            bool lead = i == 0 && w[0] == '.';
            if (run || lead) {
                // A run of dots that ends a word is cut off it whole ("Wait..."
                // is "Wait" and "..."); other doubled marks stay on it.
                size_t j = kk;
                while (j > 0 && w[j - 1] == '.')
                    --j;
                if (c == '.' && run && !lead && kk + 1 == n && j > 0) {
                    if (s.cut(i, j, n) < 0)
                        return;
                    n = j;
                    kk = j;
                }
                continue;
            }
            if (c == ':' && kk + 1 < n) {
                if (kk == 0 && w[1] != ':')
                    s.cut(i, 1, 1);
                if (kk == 0)
                    break;
                continue;
            }
            char head[40];
            std::memcpy(head, w, kk + 1);
            head[kk + 1] = 0;
            int nx = uc(w[kk + 1]), pv = kk > 0 ? uc(w[kk - 1]) : 0;
            bool shortdec = c == '.' && kk >= 1 && kk <= 3 && nx && !misdigit(nx);
            for (size_t q = 0; shortdec && q < kk; ++q)
                shortdec = misdigit(uc(w[q]));
            bool reads = (mposdig(mcon_count, head, 0) == 1 || misinitials(head) || mnumshape(head)) &&
                         (!misupper(nx) || !misupper(pv));
            if (reads || shortdec) {
                if (kk + 1 < n) {
                    if (shortdec && mcon_count == 0) {
                        t.flags |= SNTW_LISTMARK;
                        s.cut(i, kk + 1, kk + 1, SNTW_ATTACHED, SNTW_ATTACHED | SNTW_LOWFIRST);
                    } else {
                        s.cut(i, kk + 1, kk + 1);
                    }
                }
                break;
            }
            if ((misalpha(nx) || misdigit(nx)) && c != ':' && c != ';')
                continue;
            if (kk == 0) {
                if (n > 1)
                    s.cut(i, 1, 1);
                break;
            }
            if (s.cut(i, kk, kk + 1) < 0)
                return;
            n = kk;
        }
    }
}

// 12. Hyphens: compounds are cut into pieces joined by 0x8000.
void msplit_th(splitter &s)
{
    for (int i = s.first(); s.more(i); i = s.r[i].next) {
        mctok &t = s.r[i];
        const char *w = t.text;
        size_t n = std::strlen(w);
        if (!std::strchr(w, '-') || (w[0] == '-' && n == 2) || mendsth(w) || whole(t))
            continue;
        uint16_t low = t.flags & SNTW_LOWFIRST;
        if (w[0] == '-') {
            if (mcon_mtab->numstr(w) == 0) {
                t.whole = 1;
                continue;
            }
            int pv = t.prev;
            if (pv < 0) {
                if (!misdigit(uc(w[1])) && w[1] != '-' && w[1]) {
                    if (segstart())
                        t.flags |= SNTW_LISTMARK | SNTW_LOWFIRST;
                    s.cut(i, 1, 1, SNTW_ATTACHED | low, SNTW_ATTACHED | low);
                }
            } else if (!w[1] || !isprint_(uc(w[1]))) {
                if (w[1])
                    s.cut(i, 1, 1);
            } else if (w[1] != '-' && std::strcmp(s.r[pv].text, "(") && std::strcmp(s.r[pv].text, ")")) {
                std::memmove(t.text, t.text + 1, n);
                s.r[pv].flags |= SNTW_HYPHEN;
                t.flags |= SNTW_ATTACHED;
                t.whole = MCT_ASK;
            }
            continue;
        }
        for (size_t k = 1; k < n; ++k) {
            if (w[k] != '-')
                continue;
            if (k + 1 < n && w[k + 1] != '-' && w[k - 1] != '-' && isprint_(uc(w[k - 1])) && isprint_(uc(w[k + 1]))) {
                t.flags |= SNTW_HYPHEN;
                s.cut(i, k, k + 1, SNTW_ATTACHED, SNTW_ATTACHED, true);
                break;
            }
            if (k + 1 >= n)
                break;
            size_t j = k;
            while (w[j] == '-')
                ++j;
            if (j >= n)
                break;
            s.cut(i, j, j, SNTW_ATTACHED | low, SNTW_ATTACHED | low);
            break;
        }
    }
}

// The geta mark, which stands in the text for a character that could not be
// given to the reader (one without an EUC-JP form): a piece of its own
// wherever it stands, so it neither joins the words beside it nor, being no
// end mark, ends the sentence.
void msplit_geta(splitter &s)
{
    for (int i = s.first(); s.more(i); i = s.r[i].next) {
        const char *w = s.r[i].text;
        for (size_t k = 0; w[k]; k += static_cast<size_t>(jc_euclen(w + k))) {
            if (uc(w[k]) != 0xA2 || uc(w[k + 1]) != 0xAE)
                continue;
            // A mark alone stays; else it is cut out, and the rest after it
            // is the next piece of the walk.
            if (!(k == 0 && !w[2]) && s.cut(i, k, k + 2) < 0)
                return;
            break;
        }
    }
}

// 13. Amounts: "20kg" is the number and its unit.
void msplit_money(splitter &s)
{
    for (int i = s.first(); s.more(i); i = s.r[i].next) {
        mctok &t = s.r[i];
        const char *w = t.text;
        if (!misdigit(uc(w[0])) || whole(t))
            continue;
        size_t k = 0;
        while (misdigit(uc(w[k])) || w[k] == '.' || w[k] == ',')
            ++k;
        if (!w[k])
            continue;
        if (t.prev >= 0 && !std::strcmp(s.r[t.prev].text, "$") && !std::strcmp(w + k, "m")) {
            t.whole = 1;
            continue;
        }
        if (!mpos_num(w + k))
            continue;
        uint16_t h = t.flags & SNTW_HYPHEN;
        t.flags &= static_cast<uint16_t>(~SNTW_HYPHEN);
        s.cut(i, k, k, SNTW_ATTACHED, static_cast<uint16_t>(SNTW_ATTACHED | h));
    }
}

// 14. Reference stars: "*note", "note*", "note*.".
void msplit_star(splitter &s, const char *raw)
{
    size_t n = std::strlen(raw);
    const char *st = std::strchr(raw, '*');
    if (!st || std::strrchr(raw, '*') != st || n < 2)
        return;
    bool edge = raw[0] == '*' || raw[n - 1] == '*';
    bool second = n >= 3 && raw[n - 2] == '*' && (raw[n - 1] == '.' || raw[n - 1] == ':' || raw[n - 1] == ';');
    if (edge || second)
        msplit_quote(s, "*");
}

} // namespace

int mconsplit(const char *raw, mctok *recs, int *counter)
{
    char copy[40];
    std::strncpy(copy, raw, 39);
    copy[39] = 0;
    for (int i = 0; i < MCON_PIECES; ++i)
        recs[i].flags = 0;
    std::strcpy(recs[0].text, copy);
    recs[0].prev = -1;
    recs[0].next = 1;
    recs[0].whole = 0;
    recs[1].text[0] = 0;
    recs[1].whole = 1;
    recs[1].prev = 0;
    recs[1].next = -1;
    recs[1].pos = recs[0].pos;
    *counter = 2;
    splitter s{recs, counter};
    msplit_arrow(s);
    if (!s.failed)
        msplit_geta(s);
    if (!s.failed)
        msplit_punct(s);
    if (!s.failed)
        msplit_dash(s);
    if (!s.failed)
        msplit_apos(s);
    if (!s.failed)
        msplit_brk(s);
    if (!s.failed)
        msplit_comma(s);
    if (!s.failed)
        msplit_quote(s, "\"'`");
    if (!s.failed)
        msplit_lead(s);
    if (!s.failed)
        msplit_endp(s);
    if (!s.failed)
        msplit_quote(s, "@$\\");
    if (!s.failed)
        msplit_quote(s, "/\"|=%+'`:");
    if (!s.failed)
        msplit_th(s);
    if (!s.failed)
        msplit_money(s);
    if (!s.failed)
        msplit_star(s, copy);
    if (s.failed)
        return -1;
    int n = 0;
    for (int i = 0; !s.end(i); i = recs[i].next)
        ++n;
    return n;
}
