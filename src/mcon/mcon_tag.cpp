// The tagged-text reader: a second sentence reader for text that carries
// inline tags (0xFD tag 0xFE: headings, page and section starts) besides the
// mark bytes.  It reads the input as a queue of tokens, splits each token in
// place in the queue, stores the pieces as sentence words (analysed at once
// through the memoised look-up) and decides sentence ends on the queue.
//
//   call ─► queued tokens from the last call stored again
//     └─► read token ─┬ tag: handled (a heading tag ends the sentence before it)
//                     ├ mark inside a span: dropped
//                     └ queued, split, stored; full-stop decision ─► break?
//   break ─► title line, end word, marks, mconcode; the rest stays queued
//
// The reader is selected by dtagreadsw, which nothing in the engine sets.
#include <cstdio>
#include <cstring>

#include "env/custom.h"
#include "env/dsw.h"
#include "env/dtext.h"
#include "env/wcmatch.h"
#include "mcon/mcon.h"
#include "mcon/mcon_int.h"
#include "mcon/mcon_morph.h"
#include "prop/pclist.h"

// The code cuts tagged text into sentences and hands each one on as a word table, a lattice and
// mconcode. mconread_alt drives it: mread_tok takes characters with a one-character pushback,
// msplit_tok cuts the token inside the queue, mqstate marks quotes and brackets, mstore_tok looks
// the pieces up, and mfinish closes the sentence. Queue index and word index are the same number,
// so a change at token i means storing again from i on. All working state sits in mt and outlives
// a call, since words after a break wait in the queue for the next sentence; the first call must
// therefore pass a nonzero first. The hook declared here is optional and is tested for null before
// use.
int (*mcon_docufld)(int) = nullptr;

namespace {

using uc = unsigned char;

// Room in the queue, counted in pieces after splitting. Code that would grow the queue past this
// marks the token TK_BREAK, or holds the token back, and the sentence ends there.
constexpr int MQMAX = 100;

// Queue-side flags, kept apart from the SNTW_ word flags. TK_DONE stops further splitting.
// TK_BREAK means the token could not be split for lack of room and must open the next sentence.
// TK_SQ and TK_DQ mark a token that is itself a quotation mark, while TK_INSQ and TK_INDQ mark
// tokens lying between such marks.
enum : uint16_t {
    TK_EOL = 0x0001,
    TK_DONE = 0x0002,
    TK_BREAK = 0x0004,
    TK_MARK = 0x0008,
    TK_DROP = 0x0010,
    TK_SQ = 0x0020,
    TK_DQ = 0x0040,
    TK_INSQ = 0x0080,
    TK_INDQ = 0x0100,
    TK_PAREN = 0x0200,
    TK_TAG = 0x0400,
};

// One queued token, at most 39 bytes and a NUL. Pieces cut from one token keep its raw, line and
// serial, so equal raw values mean the pieces stood together in the input. A line of 0 means the
// token began a line.
struct mtok {
    char text[40];
    uint16_t len;
    uint16_t wflags;
    uint16_t tflags;
    int16_t raw;
    int16_t line;
    int32_t serial;
};

// A tag waiting to be written back. Its serial is the value the next queued token will get, which
// ties the tag to the word that follows it; back is set once mtagback has reached it.
struct mtagent {
    char text[40];
    uint32_t serial;
    uint16_t back;
};

// Everything that must survive between calls. rawser is renumbered at each call, whereas inser
// keeps running so that tags and words of different sentences stay comparable.
struct mtstate {
    mtok q[MQMAX];
    int qn;
    mtok held;
    int heldst;           // 1 held, -1 the input ended, 0 none
    int push;             // pushed-back character, -2 none
    uint16_t pushflags;   // word flags pending for the next token
    mtagent tags[20];
    int ntags;
    // 1 or 2 while inside an H1 or H2 heading, otherwise 0.
    int title;
    bool titlesent;
    int paren;
    int sq, dq;
    bool span;
    int16_t rawser;
    int16_t lineser;
    int32_t inser;
    // words is the number of words stored so far; wordsx adds one more for each stored word that
    // the morphology cut, and is what the length limit of 97 is tested against.
    int words, wordsx;
    int single;
    bool listchecked;
    bool refused;
    int eolrun;           // line ends read in a row where a token would start
};

mtstate mt;

bool isblank_(int c) { return c == ' ' || c == '\t'; }

// The mark code of a byte, or 0.
int mcode(int c)
{
    if (c == 0xFD)
        return 7;
    // With dqmode 0 the marks arrive as high bytes and are mapped to 1 to 6; in the other modes
    // the bytes 1 to 6 are themselves the marks. Either way 5 opens a span and 6 closes it.
    if (dqmode == 0) {
        switch (c) {
        case 0xEF: return 5;
        case 0xEE: return 6;
        case 0xA2: return 1;
        case 0xA3: return 2;
        case 0xF4: return 3;
        case 0xF6: return 4;
        default: return 0;
        }
    }
    return c >= 1 && c <= 6 ? c : 0;
}

// Next input character: 0 a line end, -1 the end of the input.
int mgetc()
{
    // The empty slot is -2 because 0 and -1 are real results, a line end and the end of input, and
    // either can be the character in hand.
    if (mt.push != -2) {
        int c = mt.push;
        mt.push = -2;
        return c;
    }
    for (;;) {
        int c = dapi_getc();
        if (c == -1 || c == 255)
            return -1;
        // Carriage returns are dropped here, so no caller has to tell one from a line end.
        if (c == 13)
            continue;
        return c;
    }
}

// Holds one character only; a second push before the next mgetc would overwrite the first. The
// flags go to the next token, so passing 0 also cancels what was pending.
void mpushback(int c, uint16_t flags)
{
    mt.push = c;
    mt.pushflags = flags;
}

// Reads one token: 1 read, 0 the sentence ends here (an empty line or the
// end of the input).
int mread_tok(mtok *t)
{
    // A token held back by the previous call comes out before any new character is read, which
    // keeps the input order.
    if (mt.heldst == 1) {
        *t = mt.held;
        mt.heldst = 0;
        return 1;
    }
    if (mt.heldst == -1)
        return 0;
    int c;
    for (;;) {
        c = mgetc();
        if (c == -1) {
            mt.heldst = -1;
            return 0;
        }
        if (isblank_(c))
            continue;
        if (c == 0) {
            // The line end straight after a word is taken with that word, so one met here stands
            // for an empty line or for the end of a line without tokens. Two in a row make the
            // next token count as a line start.
            if (++mt.eolrun >= 2)
                mt.lineser = 0;
            // With words waiting, the empty line ends their sentence, and open quotes and brackets
            // are closed so they cannot leak into the next one. With an empty queue the line is
            // just skipped.
            if (mt.qn > 0) {
                mt.sq = mt.dq = 0;
                mt.paren = 0;
                mt.pushflags = 0;
                return 0;
            }
            mt.pushflags = 0;
            continue;
        }
        break;
    }
    mt.eolrun = 0;
    std::memset(t, 0, sizeof *t);
    // Tokens inside a span are marked whole, which makes msplit_tok leave them uncut.
    t->wflags = static_cast<uint16_t>(mt.pushflags | (mt.span ? SNTW_WHOLE : 0));
    mt.pushflags = 0;
    t->raw = mt.rawser++;
    int code = mcode(c);
    if (code) {
        t->tflags |= TK_MARK;
        t->wflags |= SNTW_WHOLE;
        t->text[0] = static_cast<char>(code);
        int n = 1;
        // A tag is gathered up to 0xFE, with the code 7 kept as its first byte. Bytes past the
        // 39th are read but not stored.
        if (code == 7) {
            t->tflags = TK_TAG;
            for (;;) {
                int d = mgetc();
                if (d == 0xFE)
                    break;
                if (d == -1) {
                    mt.heldst = -1;
                    break;
                }
                // An unclosed tag stops at the line end, which is pushed back so that it still
                // counts as one.
                if (d == 0) {
                    mpushback(0, 0);
                    break;
                }
                if (n < 39)
                    t->text[n++] = static_cast<char>(d);
            }
            t->text[n] = 0;
            t->len = static_cast<uint16_t>(n);
            if (mt.heldst == -1)
                t->tflags |= TK_EOL;
            return 1;
        }
        if (mt.span && code != 5 && code != 6)
            t->tflags |= TK_DROP;
        t->text[1] = 0;
        t->len = 1;
        // One blank after a mark is swallowed; other characters go back and make the next token
        // attached. If that character is a line end, the flag is cleared again when it is read.
        int d = mgetc();
        if (d == -1)
            mt.heldst = -1;
        else if (!isblank_(d))
            mpushback(d, SNTW_ATTACHED);
        return 1;
    }
    int n = 0;
    for (;;) {
        t->text[n++] = static_cast<char>(c);
        t->text[n] = 0;
        // cut by length only between characters: at 39 bytes, at 37 or more
        // holding a complete multi-byte character, or before a character
        // whose bytes would not all fit (so 39 bytes always end one)
        bool closed = mchbound(t->text, static_cast<size_t>(n)) == static_cast<size_t>(n);
        if (n >= 39 || (closed && n >= 37 && mhasmb(t->text, static_cast<size_t>(n)))) {
            t->wflags |= SNTW_WHOLE;
            // No character has been read ahead here, so only the flags are set. Both halves are
            // marked whole, since a word cut by length must not be split by shape.
            mt.pushflags = SNTW_ATTACHED | SNTW_WHOLE;
            t->len = static_cast<uint16_t>(n);
            return 1;
        }
        c = mgetc();
        // With 38 bytes stored and a character of width 2 coming, 38 + 2 is over 39, so the token
        // closes at 38 and the character starts the next one.
        if (closed && c > 0 && !isblank_(c) && !mcode(c) && n + mchwidth(c) > 39) {
            t->wflags |= SNTW_WHOLE;
            mpushback(c, SNTW_ATTACHED | SNTW_WHOLE);
            t->len = static_cast<uint16_t>(n);
            return 1;
        }
        if (c == -1) {
            t->tflags |= TK_EOL;
            mt.heldst = -1;
            break;
        }
        if (c == 0) {
            t->tflags |= TK_EOL;
            break;
        }
        // Blanks are skipped at once to see whether the line ends behind them; otherwise a
        // trailing space would hide TK_EOL, which the title test and the line numbering rely on.
        if (isblank_(c)) {
            do
                c = mgetc();
            while (isblank_(c));
            if (c == 0)
                t->tflags |= TK_EOL;
            else if (c == -1) {
                t->tflags |= TK_EOL;
                mt.heldst = -1;
            } else
                mpushback(c, 0);
            break;
        }
        // a byte that completes a multi-byte character is no mark
        if (closed && mcode(c)) {
            // The mark becomes a token of its own, flagged as attached to the word just read.
            mpushback(c, SNTW_ATTACHED);
            break;
        }
    }
    t->len = static_cast<uint16_t>(n);
    return 1;
}

// Records the tag for mtagback, then acts on it. Once 20 tags are waiting, further ones still take
// effect but are not recorded.
void mtag_handle(const mtok &t)
{
    const char *tag = t.text + 1;
    if (mt.ntags < 20) {
        std::strncpy(mt.tags[mt.ntags].text, tag, 39);
        mt.tags[mt.ntags].text[39] = 0;
        mt.tags[mt.ntags].serial = static_cast<uint32_t>(mt.inser);
        mt.tags[mt.ntags].back = 0;
        ++mt.ntags;
    }
    bool closing = tag[0] == '/';
    // The slash is skipped after recording, so the written tag keeps it while the tests below see
    // the bare name.
    if (closing)
        ++tag;
    if (tag[0] == '$') {
        int v = !std::strcmp(tag + 1, "pgbgn") ? 0 : !std::strcmp(tag + 1, "sctbgn") ? 1 : -1;
        if (v >= 0) {
            // Without a hook, a page start resets DOCU_FIELD and a section start does nothing. The
            // closing form of these tags acts like the opening one.
            if (mcon_docufld)
                mcon_docufld(v);
            else if (v == 0)
                cset_env("DOCU_FIELD", "Unknown");
        }
    } else if (tag[0] == 'H' || tag[0] == 'h') {
        if (closing)
            mt.title = 0;
        else
            mt.title = (tag[1] == '1' || tag[1] == '2') && !tag[2] ? tag[1] - '0' : 0;
    }
}

// Two single quotes in a row count as a double quotation mark. The flag is written only when the
// result is true.
bool misquote_tok(const char *w, uint16_t *flag)
{
    if ((w[0] == '\'' || w[0] == '`') && !w[1]) {
        *flag = TK_SQ;
        return true;
    }
    if ((w[0] == '"' && !w[1]) || ((w[0] == '\'' || w[0] == '`') && w[1] == w[0] && !w[2])) {
        *flag = TK_DQ;
        return true;
    }
    return false;
}

// Quotation, bracket and span state from token k on.
void mqstate(int k)
{
    // The quote, bracket and span state runs on from the last call, so a token must pass here
    // once; going over it twice would toggle its quote back and count its bracket again.
    for (int i = k; i < mt.qn; ++i) {
        mtok &t = mt.q[i];
        // An unsplit token and those behind it are left for the next call, which splits them
        // first.
        if (t.tflags & TK_BREAK)
            break;
        t.len = static_cast<uint16_t>(std::strlen(t.text));
        t.tflags &= static_cast<uint16_t>(~(TK_INSQ | TK_INDQ | TK_PAREN));
        uint16_t qf;
        // True when another piece of the same input token follows, other than a closing bracket. A
        // quotation mark needs this to open.
        bool next_same = i + 1 < mt.qn && mt.q[i + 1].raw == t.raw && std::strcmp(mt.q[i + 1].text, ")");
        if (misquote_tok(t.text, &qf)) {
            t.tflags |= qf;
            int &tog = qf == TK_SQ ? mt.sq : mt.dq;
            // The quoted word \"Hello\" arrives as three pieces: the first mark has a piece after
            // it and opens, the last toggles back to closed. A mark standing alone, with nothing
            // closed by it, does not open.
            tog ^= 1;
            if (tog && !next_same)
                tog = 0;
        } else {
            // An unmatched closing bracket is ignored, so the depth stays at 0 or above.
            if (!std::strcmp(t.text, "("))
                ++mt.paren;
            else if (!std::strcmp(t.text, ")") && mt.paren > 0)
                --mt.paren;
            if ((t.tflags & TK_MARK) && t.text[0] == 5)
                mt.span = true;
            else if ((t.tflags & TK_MARK) && t.text[0] == 6) {
                if (!mt.span) {
                    int j = i - 1;
                    while (j >= 0 && !((mt.q[j].tflags & TK_MARK) && mt.q[j].text[0] == 5))
                        --j;
                    if (j >= 0)
                        for (int m = j + 1; m < i; ++m)
                            if (mt.q[m].tflags & TK_MARK)
                                mt.q[m].tflags |= TK_DROP;
                }
                mt.span = false;
            }
        }
        if (mt.sq && !(t.tflags & TK_SQ))
            t.tflags |= TK_INSQ;
        if (mt.dq && !(t.tflags & TK_DQ))
            t.tflags |= TK_INDQ;
        // The outermost brackets are not inside themselves. In \"(a (b) c)\" the depth at the
        // first and last bracket gives no flag, while the inner pair and the three words get
        // TK_PAREN, which holds off the full-stop decision.
        if (mt.paren > 1 || (mt.paren == 1 && std::strcmp(t.text, "(")))
            t.tflags |= TK_PAREN;
    }
}

bool mreads(const char *w) { return mposdig_opt(mt.words, w, 0, true) == 1; }

// Tells whether a fresh piece needs no more cutting.
bool mpiece_done(const char *w)
{
    if (!w[0] || !w[1])
        return true;
    size_t n = std::strlen(w);
    // A piece ending in a quote is left open even if it would read as a word, so that mstep_quote
    // can take the quote off.
    if (w[n - 1] == '\'' || w[n - 1] == '`')
        return false;
    return mreads(w) || misinitials(w) || mnumshape(w);
}

bool mlistmark_tok(const char *w)
{
    // The empty word has to be ruled out first, because strchr finds the terminating NUL in any
    // set.
    if (w[0] && !w[1] && std::strchr("*o-+^", w[0]))
        return true;
    return mlistnum_br(w) || mlistnum_dot(w, true) || mlistnum_par(w) || mlistnum(w);
}

bool misXdot_(const char *w) { return misupper(uc(w[0])) && w[1] == '.' && !w[2]; }

// Cuts token i into [0,a), [a,b), [b,end): the pieces made (1 to 3), or 0
// when the queue has no room for them (the token then breaks the sentence).
int mcut(int i, size_t a, size_t b, bool middone)
{
    mtok &t = mt.q[i];
    size_t n = std::strlen(t.text);
    if (b > n)
        b = n;
    // Counts the non-empty pieces less one. With a equal to b there is no middle piece: \"dog.\"
    // cut at 3, 3 gives 1 + 0 + 1 - 1 = 1 extra, that is \"dog\" and \".\".
    int extra = (a > 0 ? 1 : 0) + (b > a ? 1 : 0) + (b < n ? 1 : 0) - 1;
    if (extra <= 0) {
        // nothing to cut: a token that is the middle piece as a whole is done
        if (middone && a == 0 && b == n)
            t.tflags |= TK_DONE;
        return 1;
    }
    // The token stays intact and is split by the next call, when the queue has been shortened.
    if (mt.qn + extra > MQMAX) {
        t.tflags |= TK_BREAK;
        return 0;
    }
    // A copy is needed because t refers to the slot that the first piece overwrites.
    mtok base = t;
    std::memmove(&mt.q[i + 1 + extra], &mt.q[i + 1], sizeof(mtok) * static_cast<size_t>(mt.qn - i - 1));
    mt.qn += extra;
    struct part {
        size_t from, to;
        bool done;
    } parts[3];
    int np = 0;
    if (a > 0)
        parts[np++] = {0, a, false};
    if (b > a)
        parts[np++] = {a, b, middone};
    if (b < n)
        parts[np++] = {b, n, false};
    for (int k = 0; k < np; ++k) {
        mtok &p = mt.q[i + k];
        p = base;
        std::memcpy(p.text, base.text + parts[k].from, parts[k].to - parts[k].from);
        p.text[parts[k].to - parts[k].from] = 0;
        p.len = static_cast<uint16_t>(std::strlen(p.text));
        // The line end belongs to the last piece alone, and so does a hyphen joining the token to
        // its follower. Later pieces are attached to the one before, while the first keeps the
        // attachment the token came with.
        p.tflags &= static_cast<uint16_t>(~(TK_DONE | TK_EOL));
        if (k > 0)
            p.wflags |= SNTW_ATTACHED;
        if (k < np - 1)
            p.wflags &= static_cast<uint16_t>(~SNTW_HYPHEN);
        else
            p.tflags |= base.tflags & TK_EOL;
        if (parts[k].done || mpiece_done(p.text))
            p.tflags |= TK_DONE;
    }
    return np;
}

bool mskip(const mtok &t) { return (t.tflags & TK_DONE) || !t.text[1]; }

// The steps over tokens [i, end): each returns true when it cut.
bool mstep_brackets(int i)
{
    const char *w = mt.q[i].text;
    for (size_t k = 0; w[k]; ++k)
        if (std::strchr("(<[{)>]}", w[k])) {
            // One bracket is cut per call; the driver runs the step again, so \"(see)\" becomes
            // \"(\", \"see)\" and then \"(\", \"see\", \")\".
            mcut(i, k, k + 1, true);
            return true;
        }
    return false;
}

// Separates a short year from a closing run of one repeated punctuation character: \"'90,\" is cut
// at 3 and \"'90s,\" at 4. The apostrophe stays with the digits in this step.
bool mstep_decade(int i)
{
    const char *w = mt.q[i].text;
    if (w[0] != '\'' || !misdigit(uc(w[1])))
        return false;
    auto run = [](const char *p) {
        char c = p[0];
        if (!(mispunct(uc(c)) || c == ','))
            return false;
        while (*p == c)
            ++p;
        return *p == 0;
    };
    if (misdigit(uc(w[2])) && run(w + 3)) {
        mcut(i, 3, 3, false);
        return true;
    }
    if (w[2] == '0' && w[3] == 's' && run(w + 4)) {
        mcut(i, 4, 4, false);
        return true;
    }
    return false;
}

// Cuts out the first comma that mthousands_comma does not claim as part of a number, so \"a,b\"
// becomes three pieces.
bool mstep_comma(int i)
{
    const char *w = mt.q[i].text;
    for (size_t k = 0; w[k]; ++k) {
        if (w[k] != ',')
            continue;
        if (mthousands_comma(w, k))
            continue;
        mcut(i, k, k + 1, true);
        return true;
    }
    return false;
}

bool mstep_quote(int i)
{
    const char *w = mt.q[i].text;
    for (size_t k = 0; w[k]; ++k) {
        int c = uc(w[k]);
        if (c != '"' && c != '\'' && c != '`')
            continue;
        // An apostrophe inside a word and before a letter or digit stays, so \"don't\" is not cut,
        // while \"dogs'\" gives \"dogs\" and \"'\".
        if ((c == '\'' || c == '`') && k > 0 && w[k + 1] != c &&
            (misalpha(uc(w[k + 1])) || misdigit(uc(w[k + 1]))))
            continue;
        size_t j = k + 1;
        // A run of equal single quotes is one piece, which misquote_tok can then read as a double
        // mark. The character \" is taken singly.
        if (c != '"')
            while (uc(w[j]) == c)
                ++j;
        mcut(i, k, j, true);
        return true;
    }
    return false;
}

bool mstep_lead(int i)
{
    mtok &t = mt.q[i];
    const char *w = t.text;
    if (w[0] != '-')
        return false;
    size_t j = 0;
    while (w[j] == '-')
        ++j;
    if (!w[j]) {
        t.tflags |= TK_DONE;
        return false;
    }
    // \"--x\" and \"-x\" lose their hyphens, while \"-5\" keeps its own as a sign.
    if (j >= 2 || !misdigit(uc(w[1]))) {
        mcut(i, 0, j, true);
        return true;
    }
    // "-" before a number: the final dots go
    size_t n = std::strlen(w);
    if (std::strspn(w + 1, "0123456789,.-") == n - 1 && w[n - 1] == '.') {
        size_t e = n;
        while (e > 1 && w[e - 1] == '.')
            --e;
        // \"-5..\" has length 4 and e stops at 2, giving \"-5\" and \"..\".
        mcut(i, e, n, false);
        return true;
    }
    return false;
}

bool mstep_hyphen(int i)
{
    mtok &t = mt.q[i];
    const char *w = t.text;
    size_t n = std::strlen(w);
    if (!std::strchr(w, '-') || mendsth(w) || (w[0] == '-' && n == 2))
        return false;
    if (std::strspn(w, "-") == n) {
        t.tflags |= TK_DONE;
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        if (w[k] != '-')
            continue;
        size_t j = k;
        while (w[j] == '-')
            ++j;
        if (j - k == 1 && k > 0 && j < n) {
            // a single inner hyphen is removed: the part before joins the next
            if (mt.qn + 1 > MQMAX) {
                // Tested before the text is altered: if mcut refused afterwards, the word would
                // wait for the next call with its hyphen already gone.
                t.tflags |= TK_BREAK;
                return false;
            }
            char before[40];
            std::memcpy(before, w, k);
            before[k] = 0;
            // For \"well-known\", k is 4: closing the gap gives \"wellknown\", and the cut at 4
            // gives \"well\" and \"known\". SNTW_HYPHEN on the first is then the record that a
            // hyphen stood there.
            std::memmove(t.text + k, t.text + k + 1, n - k);
            if (mcut(i, k, k, false) < 2)
                return false;
            std::strcpy(mt.q[i].text, before);
            mt.q[i].wflags |= SNTW_HYPHEN;
            return true;
        }
        // Longer runs and hyphens at either end stay as a piece: \"a--b\" gives \"a\", \"--\",
        // \"b\".
        mcut(i, k, j, true);
        return true;
    }
    return false;
}

bool mstep_endp(int i)
{
    mtok &t = mt.q[i];
    if (i > 0 && !std::strcmp(t.text, ".") && mt.q[i - 1].raw == t.raw)
        return false;
    const char *w = t.text;
    size_t n = std::strlen(w);
    // \"No.5\" becomes \"No.\" and \"5\"; the first piece is marked done so that its dot is not
    // cut off in the next round.
    if ((!std::strncmp(w, "No.", 3) || !std::strncmp(w, "no.", 3)) && w[3] && misdigits(w + 3)) {
        mcut(i, 3, 3, false);
        mt.q[i].tflags |= TK_DONE;
        return true;
    }
    // Searches from the right, so outer punctuation goes first: \"what?!\" loses \"!\" and, when
    // the step runs again, \"?\".
    for (size_t kk = n; kk-- > 0;) {
        int c = uc(w[kk]);
        if (!mispunct(c))
            continue;
        if (kk > 0 && uc(w[kk - 1]) == c)
            continue;
        auto wordish = [](int x) { return misalpha(x) || misdigit(x) || x == '"' || x == '\'' || x == '`'; };
        // A colon between letters, digits or quotes stays, as in \"10:30\".
        if (c == ':' && kk > 0 && kk + 1 < n && wordish(uc(w[kk - 1])) && wordish(uc(w[kk + 1])))
            continue;
        if (kk == 0) {
            size_t j = 0;
            while (uc(w[j]) == c)
                ++j;
            if (!w[j])
                return false;
            // Over-long runs of dots or exclamation and question marks are not marked done, nor
            // are colons and semicolons, so the later steps may still look at them.
            bool longrun = (c == '.' && j > 4) || ((c == '!' || c == '?') && j > 3) || c == ':' || c == ';';
            mcut(i, 0, j, !longrun);
            return true;
        }
        if (c != '.') {
            mcut(i, kk, kk, false);
            return true;
        }
        size_t j = kk;
        while (w[j] == '.')
            ++j;
        if (w[j])
            continue;
        // The word is tried with one dot. If \"etc.\" reads as a word, initials or a number, the
        // dot belongs to it and nothing is cut; otherwise the dots come off as a piece.
        char head[40];
        std::memcpy(head, w, kk + 1);
        head[kk + 1] = 0;
        bool keep = mreads(head) || misinitials(head) || mnumshape(head);
        // Initials after an inner dot also keep the final dot.
        for (size_t d = 0; !keep && d < kk; ++d)
            if (w[d] == '.' && misinitials(head + d + 1))
                keep = true;
        if (keep)
            return false;
        mcut(i, kk, kk, false);
        return true;
    }
    return false;
}

bool mstep_set(int i, const char *set)
{
    const char *w = mt.q[i].text;
    size_t n = std::strlen(w);
    for (size_t k = 0; k < n; ++k) {
        int c = uc(w[k]);
        if (!std::strchr(set, c))
            continue;
        // A leading slash or percent sign stays with the word, and so does a dollar sign directly
        // behind it.
        if ((c == '/' || c == '%') && k == 0)
            continue;
        if (c == '$' && k > 0 && (w[k - 1] == '/' || w[k - 1] == '%') && k == 1)
            continue;
        mcut(i, k, k + 1, true);
        return true;
    }
    return false;
}

// Parts a leading number from what follows when mpos_num accepts the rest. A word joined by a
// hyphen to the next one is left alone.
bool mstep_amount(int i)
{
    mtok &t = mt.q[i];
    const char *w = t.text;
    if (!misdigit(uc(w[0])) || (t.wflags & SNTW_HYPHEN))
        return false;
    size_t k = 0;
    while (misdigit(uc(w[k])) || w[k] == '.' || w[k] == ',')
        ++k;
    if (!w[k] || !mpos_num(w + k))
        return false;
    mcut(i, k, k, false);
    return true;
}

// Cuts a star only when the word has exactly one and it stands at an edge or just before a final
// dot, colon or semicolon. Stars within a word stay.
bool mstep_star(int i)
{
    const char *w = mt.q[i].text;
    size_t n = std::strlen(w);
    const char *st = std::strchr(w, '*');
    if (!st || std::strrchr(w, '*') != st || n < 2)
        return false;
    bool edge = w[0] == '*' || w[n - 1] == '*';
    bool second = n >= 3 && w[n - 2] == '*' && std::strchr(".:;", w[n - 1]);
    return (edge || second) && mstep_set(i, "*");
}

// Splits token i and the pieces made of it.
void msplit_tok(int i)
{
    mtok &t = mt.q[i];
    if (i == 0 && t.line == 0 && mlistmark_tok(t.text)) {
        // A capital with a dot may be a list mark or an initial, so it is not marked whole yet;
        // mfinish settles it once the lattice shows whether a longer reading starts there.
        t.wflags |= SNTW_LISTMARK | (misXdot_(t.text) ? 0 : SNTW_WHOLE);
        t.tflags |= TK_DONE;
        return;
    }
    const char *w = t.text;
    bool whole = !w[1] || (t.wflags & SNTW_WHOLE) || malnum(w) || misXdot_(w) ||
                 (mlistnum_br(w) && (misopenbr(uc(w[0])) || i == 0)) || mnumshape(w) || misinitials(w);
    if (!whole) {
        size_t n = std::strlen(w);
        int quotes = 0;
        for (int k = 0; k < i; ++k)
            if ((mt.q[k].text[0] == '\'' || mt.q[k].text[0] == '`') && !mt.q[k].text[1])
                ++quotes;
        // An odd number of single quotes before this word suggests an open quotation, so the last
        // apostrophe may close it. The look-up is then skipped, lest \"dogs'\" be accepted as one
        // word and the closing quote be lost.
        bool skip = n && w[n - 1] == '\'' && (w[0] == '\'' || w[0] == '`' || quotes % 2);
        whole = !skip && mreads(w);
    }
    if (whole) {
        t.tflags |= TK_DONE;
        return;
    }
    int end = i + 1;
    // The order matters, since each step works on the pieces the earlier ones left. The two null
    // places are 7 and 8, which take a character set and are called through mstep_set below.
    bool (*steps[])(int) = {mstep_brackets, mstep_decade, mstep_comma, mstep_quote, mstep_lead,
                            mstep_hyphen, mstep_endp, nullptr, nullptr, mstep_amount, mstep_star};
    for (int s = 0; s < 11; ++s) {
        for (int k = i; k < end; ++k) {
            if (mt.qn >= MQMAX) {
                mt.q[k].tflags |= TK_BREAK;
                return;
            }
            if (mskip(mt.q[k]))
                continue;
            int before = mt.qn;
            bool cut = s == 7   ? mstep_set(k, "@$\\")
                       : s == 8 ? mstep_set(k, "/|=%+")
                                : steps[s](k);
            if (mt.q[k].tflags & TK_BREAK)
                return;
            // Fresh pieces extend the range, so the remaining steps, and the rest of this one,
            // reach them too.
            end += mt.qn - before;
            // Needed above all for mstep_endp, whose cuts leave the unfinished part on the left.
            // The growth test prevents an endless loop when a step reports a cut but made no new
            // piece.
            if (cut && mt.qn > before && (s == 0 || s == 2 || s == 3 || s == 6))
                --k;   // the rest is looked at again
        }
    }
    // Splitting may have uncovered a list mark: \"*note\" at a line start leaves \"*\" as token 0.
    if (mt.q[0].line == 0 && mlistmark_tok(mt.q[0].text) && !(mt.q[0].wflags & SNTW_LISTMARK))
        mt.q[0].wflags |= SNTW_LISTMARK | SNTW_WHOLE;
}

// Stores queued token i as sentence word i: false on a refusal.
bool mstore_tok(int i)
{
    // The last slot of the table is kept for the empty end word that mfinish adds.
    if (i >= SNTW_MAX - 1) {
        mt.refused = true;
        return false;
    }
    mtok &t = mt.q[i];
    if (i == 0) {
        if (mcr.sentmode)
            pcreset();
        if (mt.title) {
            char v[16];
            std::snprintf(v, sizeof v, "title%d", mt.title);
            pcgupdate("skind", v, PC_MODIFY);
        }
    }
    sntword &e = sntwtbl[i];
    std::memcpy(e.text, t.text, sizeof e.text);
    e.text[39] = 0;
    uint16_t f = t.wflags;
    if (i == 0) {
        // The first word may be capitalised by position alone. The same holds after a list mark,
        // punctuation, an opening bracket or an opening quote, and a mark word that has the flag
        // passes it on.
        f |= SNTW_LOWFIRST;
    } else {
        const sntword &p = sntwtbl[i - 1];
        const mtok &pt = mt.q[i - 1];
        if ((p.flags & SNTW_LISTMARK) || mispunct1(p.text) || (mismarkword(p.text) && (p.flags & SNTW_LOWFIRST)) ||
            !std::strcmp(pt.text, "(") || ((pt.tflags & TK_DQ) && (t.tflags & TK_INDQ)) ||
            ((pt.tflags & TK_SQ) && (t.tflags & TK_INSQ)))
            f |= SNTW_LOWFIRST;
    }
    if (t.tflags & (TK_SQ | TK_DQ | TK_INSQ | TK_INDQ))
        f |= SNTW_QUOTE;
    if (mt.title && !(f & SNTW_LISTMARK))
        f |= SNTW_TITLE | SNTW_SENTMARK;
    if (!mt.title && (!std::strcmp(e.text, "MUST") || !std::strcmp(e.text, "NOT")))
        f |= SNTW_CAPFOLD;
    e.flags = f;
    mcon_count = i + 1;
    mt.words = i + 1;
    // mcon_casebits may change the flags for the look-up; when it asks for that, the earlier flags
    // are put back afterwards.
    uint16_t saved = e.flags;
    bool put_back = mcon_casebits(&e.flags, mt.titlesent);
    mcon_testbase = i == 0 ? 1 : mcon_mtab->nodes();
    int r = mcon_lookup(i, 1);
    if (put_back)
        e.flags = saved;
    if (r != 0) {
        mt.refused = true;
        return false;
    }
    mcon_suw(i);
    // Counted over the whole sentence again, because a word cut by the morphology takes two
    // places.
    int x = 0;
    for (int k = 0; k <= i; ++k)
        if (mcon_mtab->cut(k))
            ++x;
    mt.wordsx = i + 1 + x;
    return true;
}

// Storing again has to run to the end of the queue, since a word's flags depend on the word before
// it and indexes may have moved.
bool mrestore_from(int from)
{
    for (int i = from; i < mt.qn; ++i)
        if (!mstore_tok(i))
            return false;
    return true;
}

bool mclause_tok(const char *w)
{
    int c = uc(w[0]);
    return misupper(c) || mcode(c) || (c >= 1 && c <= 7) || mlistmark_tok(w) || misdigits(w) || c == '"' ||
           c == '\'' || c == '`';
}

// The list mark of word 0 checked again: true when it stays.
bool mlist_keeps()
{
    const char *w0 = sntwtbl[0].text, *w1 = sntwtbl[1].text;
    size_t n0 = std::strlen(w0);
    // A symbol or a mark ending in a dot needs no support from the next word. Other marks do: what
    // follows must look like the start of a clause.
    if (std::strchr("-o*+^", w0[0]) || (n0 && w0[n0 - 1] == '.'))
        return true;
    char l[40];
    std::strcpy(l, w1);
    if (!mclause_tok(l) && !mpos_det(l) && !mpos_is(l, "psti"))
        return false;
    if (!misdigits(w0) && !misdecimal(w0))
        return true;
    // A bare number before a lower-case word or a number word is taken as a quantity, so the list
    // mark is withdrawn.
    if (mislower(uc(l[0])) || mnumword(l) || mpos_num(l))
        return false;
    return !(misdigits(w0) && mpos_is(l, "ntm"));
}

// The word is lowered first, as the callers pass words that may be capitalised for standing after
// a stop.
bool mfunc0(const char *w)
{
    char low[40];
    mlower1(low, w);
    return mcon_inmorph(low) || mpos_fw(low);
}

// The full-stop decision for the token at k: the index to break at, or -1.
int mfullstop(int k)
{
    int li = k;
    // For a run of marks, the decision looks at the word before the whole run. L is then the first
    // mark, W the token before it and V the one before that.
    if (mt.q[k].tflags & TK_MARK)
        while (li > 0 && (mt.q[li - 1].tflags & TK_MARK))
            --li;
    if (li < 1)
        return -1;
    int wi = li - 1, vi = wi - 1;
    char L[40], W[40], V[40];
    std::strcpy(L, mt.q[li].text);
    std::strcpy(W, mt.q[wi].text);
    std::strcpy(V, vi >= 0 ? mt.q[vi].text : "");
    const mtok &Wt = mt.q[wi];
    int l0 = uc(L[0]);
    // 1.
    if (mispunct1(W) && (l0 == 5 || l0 == 1 || l0 == 3 || l0 == 7))
        return k;
    // 2.
    if (vi >= 0 && mispunct1(V) && (Wt.wflags & SNTW_ATTACHED) && (Wt.tflags & (TK_SQ | TK_DQ)))
        return k;
    // 3.
    if (W[0] && mallpunct(W)) {
        // A colon does not end the sentence. Other punctuation does, apart from the abbreviations
        // below whose dot was split off.
        if (W[0] == ':')
            return -1;
        if (vi < 0)
            return k;
        // \"No\" and \".\" before digits is a number reference and goes on; before anything else
        // the dot is a full stop.
        if (!std::strcmp(W, ".") && (!std::strcmp(V, "No") || !std::strcmp(V, "no")))
            return misdigits(L) && L[0] ? -1 : k;
        if (!std::strcmp(W, ".") && !std::strcmp(V, "Ms")) {
            if (!misupper(l0))
                return k;
            // After \"Ms.\" a capitalised word is taken as a name unless it is a function word,
            // which starts a new sentence instead.
            return mfunc0(L) ? k : -1;
        }
        if (!std::strcmp(W, ".") && !std::strcmp(V, "Co"))
            return !std::strcmp(L, "Ltd.") || !std::strcmp(L, "Limited") || !std::strcmp(L, "Inc.") ? -1 : k;
        return k;
    }
    size_t wl = std::strlen(W);
    // 4.
    if (wl > 1 && W[wl - 1] == '.' && !(Wt.wflags & SNTW_LISTMARK) && (misupper(l0) || mlistmark_tok(L))) {
        // From here W still carries its dot, so the dot may belong to an abbreviation, and the
        // next word decides.
        if (mpos_is(W, "mr"))
            return -1;
        if (misinitials(W))
            return mfunc0(L) ? k : -1;
        if (misXdot_(W)) {
            if (misXdot_(L))
                return -1;
            char low[40];
            mlower1(low, L);
            if (mfunc0(L) || wcmatch(low, "*ing") == 0 || mpos_pron(low) || mlistmark_tok(L)) {
                // The dot after a single capital turns out to be a full stop, so it is cut off and
                // the words from there are stored again. With wi 4 and k 5, \"I.\" becomes tokens
                // 4 and 5, and the break moves to 6.
                if (mcut(wi, 1, 1, true) < 2)
                    return -1;
                mrestore_from(wi);
                return wi + 1 + (k - wi);   // after the "."
            }
            return -1;
        }
        if (!std::strcmp(L, "A"))
            return k;
        if (mreads(L))
            return -1;
        size_t ll = std::strlen(L);
        // A time such as \"a.m.\" followed by two to four capitals ending in T, like \"EST\",
        // stays in one sentence.
        if (wl >= 4 && std::strchr("aApP", W[wl - 4]) && W[wl - 3] == '.' && std::strchr("mM", W[wl - 2]) &&
            ll >= 2 && ll <= 4 && L[ll - 1] == 'T') {
            bool caps = true;
            for (size_t q = 0; q < ll; ++q)
                caps = caps && misupper(uc(L[q]));
            if (caps)
                return -1;
        }
        if (!mcon_mtab->name0(L))
            return k;
        if (!std::strcmp(L, "Chairman") || !std::strcmp(L, "Vice") || !std::strcmp(L, "Chief"))
            return -1;
        return k;
    }
    // 5.
    size_t vl = std::strlen(V);
    // The stop may stand before a closing quote or bracket, so V is tested for it and W for the
    // closer.
    if (vl > 1 && (V[vl - 1] == '.' || mallpunct(V)) && (Wt.tflags & TK_DQ))
        return k;
    if (mispunct1(V) && !W[1] && misclosebr(uc(W[0])) && misupper(l0))
        return k;
    // With no stop before the closing bracket or span end, a capital is not enough: the next word
    // must also be a function word, a pronoun or known to mcon_inmorph.
    if (((!W[1] && misclosebr(uc(W[0]))) || (W[0] == 6 && !W[1])) && misupper(l0)) {
        char low[40];
        mlower1(low, L);
        if (mcon_inmorph(low) || mpos_fw(low) || mpos_pron(low))
            return k;
    }
    if (mispunct1(V) && (Wt.tflags & TK_SQ) && (mcon_inmorph(L) || mpos_fw(L) || mpos_pron(L) || mpos_det(L)))
        return k;
    return -1;
}

bool mshortnum(const char *w)
{
    return (w[0] && misdigits(w) && std::strlen(w) < 4) || mdigsep(w) || (w[0] == '-' && misalpha(uc(w[1])) && !w[2]);
}

// Judges from the stored words whether a line is a heading; n is the number of words. Lines over
// 24 words, or ending in a comma, dot, hyphen or inside brackets, are refused.
bool mtitle_line(int n)
{
    if (mcon_captext == 3 || n > 24 || n < 1)
        return false;
    const char *w0 = sntwtbl[0].text;
    if (n == 1 && !misupper(uc(w0[0])))
        return false;
    if (mt.q[n - 1].tflags & TK_PAREN)
        return false;
    const char *last = sntwtbl[n - 1].text;
    size_t ll = std::strlen(last);
    if (!std::strcmp(last, ",") || (ll && (last[ll - 1] == '.' || last[ll - 1] == '-')))
        return false;
    if (n >= 2 && (mt.q[n - 1].tflags & TK_MARK) && sntwtbl[n - 2].text[0] && mallpunct(sntwtbl[n - 2].text))
        return false;
    bool listy = mshortnum(w0) || (sntwtbl[0].flags & SNTW_LISTMARK);
    // A number followed by a known lower-case word reads as running text.
    if (listy && n >= 2 && mislower(uc(sntwtbl[1].text[0])) && mcon_inmorph(sntwtbl[1].text))
        return false;
    // A short line behind a list mark counts as a title without looking at its other words.
    if ((sntwtbl[0].flags & SNTW_LISTMARK) && n >= 2 && n <= 6)
        return true;
    if ((mshortnum(w0) || mlistmark_tok(w0) || mlistnum_br(w0)) && n >= 2 && n <= 4)
        return true;
    if (mislower(uc(last[0])))
        return false;
    int commas = 0;
    // Otherwise each word must be known, follow a hyphen, be one character long, be marked whole
    // or pass misalnumhd; one failure refuses the line, as do more than three commas.
    for (int i = 0; i < n; ++i) {
        const char *w = sntwtbl[i].text;
        if (!std::strcmp(w, ","))
            ++commas;
        if (mcon_inmorph(w) || (i > 0 && (sntwtbl[i - 1].flags & SNTW_HYPHEN)) || !w[1] ||
            (sntwtbl[i].flags & SNTW_WHOLE) || misalnumhd(w))
            continue;
        return false;
    }
    return commas <= 3;
}

// Tells whether the number opening a title line is its list number. It reads word 1, so the caller
// must make sure there are at least two words.
bool mtitle_listnum()
{
    const char *w0 = sntwtbl[0].text;
    if (!(mshortnum(w0) || mlistmark_tok(w0) || (misopenbr(uc(w0[0])) && mlistnum_br(w0))))
        return false;
    char w1[40];
    std::strcpy(w1, sntwtbl[1].text);
    if (misdigits(w0) && (mpos_is(w0, "ntm") || mnumword(w1)))
        return false;
    return !(w1[0] == '/' || w1[0] == '%' || w1[0] == '&');
}

// Rewrites mconcode with the waiting tags put back before their words. It reads the queue by word
// index, so it must run before mfinish shifts the queue.
void mtagback(int n)
{
    if (!dtagbacksw)
        return;
    char out[MCON_CODESZ];
    size_t o = 0, i = 0;
    int word = 0, tag = 0, parts = 0;
    while (i < sizeof mconcode && uc(mconcode[i]) != 0xFF && o + 2 < sizeof out) {
        // a word's entry (position byte, text, NUL), then the second entry
        // of a word the morphology cut: the tags go before the first only
        if (parts == 0) {
            // A tag read after tokens 0 and 1 has serial 2 and goes before the word with serial 2.
            // Pieces share a serial, so the tag lands before the first of them. Tags behind the
            // last word wait for the next sentence.
            if (word < n)
                while (tag < mt.ntags && mt.tags[tag].serial <= static_cast<uint32_t>(mt.q[word].serial)) {
                    int k = std::snprintf(out + o, sizeof out - o - 2, "%c[%s%c]", 0xFD, mt.tags[tag].text, 0xFE);
                    if (k > 0)
                        o += static_cast<size_t>(k) < sizeof out - o - 2 ? static_cast<size_t>(k) : 0;
                    mt.tags[tag].back = 1;
                    ++tag;
                }
            int c = word < n ? mcon_mtab->cut(word) : 0;
            parts = c > 0 && static_cast<size_t>(c) < std::strlen(sntwtbl[word].text) ? 2 : 1;
            ++word;
        }
        --parts;
        // The position byte is copied untested, so its value cannot be mistaken for the end of the
        // entry.
        out[o++] = mconcode[i++];
        while (i < sizeof mconcode && mconcode[i] && o + 2 < sizeof out)
            out[o++] = mconcode[i++];
        out[o++] = 0;
        ++i;
    }
    out[o++] = static_cast<char>(0xFF);
    out[o] = 0;
    std::memcpy(mconcode, out, o + 1);
}

// Closes the sentence at n words: 0 when one was built, 1 when no input is left, -1 on a refused
// word. In single mode an empty sentence is still built.
int mfinish(int n, bool limit)
{
    if (!mt.single && mt.qn == 0)
        return 1;
    // A sentence cut by length breaks better at a comma. With 95 words and a comma at index 84,
    // words 0 to 83 form the sentence and the comma opens the next one.
    if (limit && n > 80)
        for (int i = 80; i < n; ++i)
            if (!std::strcmp(mt.q[i].text, ",")) {
                n = i;
                break;
            }
    if (n > mcon_count)
        n = mcon_count;
    if (n > SNTW_MAX - 1)
        n = SNTW_MAX - 1;
    mcon_count = n;
    // Settles the open case of a capital with a dot. If a lattice entry at position 1 spans
    // several words, the initial may belong to it and is left; otherwise it is fixed as a list
    // mark with the class \"x\".
    if (n > 0 && (sntwtbl[0].flags & SNTW_LISTMARK) && !(sntwtbl[0].flags & SNTW_WHOLE)) {
        bool multi = false;
        int first = -1;
        mcon_node v;
        for (int k = 1, nn = mcon_mtab->nodes(); k < nn && mcon_mtab->node(k, &v) == 0; ++k)
            if (v.position == 1) {
                if (v.span > 1)
                    multi = true;
                else if (first < 0 && v.span == 1)
                    first = k;
            }
        if (!multi) {
            sntwtbl[0].flags |= SNTW_WHOLE;
            if (first >= 0) {
                mcon_mtab->nodeflags(first, SNTW_WHOLE, 0);
                mcon_mtab->nodepos(first, "x");
            }
        }
    }
    // Only a sentence that starts a line and ends with one can be an untagged title.
    if (n > 0 && (mt.q[n - 1].tflags & TK_EOL) && mt.q[0].line == 0 && !mt.title && mtitle_line(n)) {
        if (n >= 2 && !(sntwtbl[0].flags & SNTW_LISTMARK) && !(sntwtbl[1].flags & SNTW_ATTACHED) &&
            mtitle_listnum()) {
            sntwtbl[0].flags |= SNTW_LISTMARK | SNTW_WHOLE;
            mt.q[0].wflags |= SNTW_LISTMARK | SNTW_WHOLE;
        }
        bool lower = false;
        for (int i = 0; i < n && !lower; ++i)
            for (const char *p = sntwtbl[i].text; *p; ++p)
                lower = lower || mislower(uc(*p));
        // Set only for a title without lower-case letters, and passed to mcon_casebits when the
        // words are stored again.
        mt.titlesent = mcon_captitle == 2 && !lower;
        // The flags go into the queue first, because mstore_tok builds the word flags from there.
        for (int i = 0; i < n; ++i)
            if (!(sntwtbl[i].flags & SNTW_LISTMARK))
                mt.q[i].wflags |= SNTW_TITLE | SNTW_SENTMARK;
        int keep = mt.title;
        mt.title = 0;
        for (int i = 0; i < n; ++i) {
            if (!mstore_tok(i))
                return -1;
            if (!(sntwtbl[i].flags & SNTW_LISTMARK))
                sntwtbl[i].flags |= SNTW_TITLE | SNTW_SENTMARK;
        }
        mt.title = keep;
        mcon_count = n;
    }
    // The empty word after the last one marks the end and is looked up like the others, so the
    // lattice reaches past the final word.
    sntwtbl[n].text[0] = 0;
    sntwtbl[n].flags = 0;
    mcon_testbase = n == 0 ? 1 : mcon_mtab->nodes();
    if (mcon_lookup(n, 1) != 0)
        return -1;
    const char *last = n > 0 ? sntwtbl[n - 1].text : "";
    // A list item, or a sentence ending in a semicolon or colon, has SNTW_SENTMARK set on its
    // words and on the lattice entries that hold a word.
    if ((n > 1 && (sntwtbl[0].flags & SNTW_LISTMARK) && !(sntwtbl[1].flags & SNTW_LISTMARK)) || last[0] == ';' ||
        last[0] == ':') {
        mcon_node v;
        for (int k = 0, nn = mcon_mtab->nodes(); k < nn && mcon_mtab->node(k, &v) == 0; ++k)
            if (v.word[0])
                mcon_mtab->nodeflags(k, SNTW_SENTMARK, 0);
        for (int i = 0; i < n; ++i)
            sntwtbl[i].flags |= SNTW_SENTMARK;
    }
    mcon_endmark();
    msentattr = 0;
    mconcode_build();
    mtagback(n);
    // What lies behind the break moves to the front and is stored by the next call. n cannot
    // exceed qn here, so the size does not go negative.
    std::memmove(&mt.q[0], &mt.q[n], sizeof(mtok) * static_cast<size_t>(mt.qn - n));
    mt.qn -= n;
    int drop = 0;
    while (drop < mt.ntags && mt.tags[drop].back)
        ++drop;
    if (drop) {
        std::memmove(&mt.tags[0], &mt.tags[drop], sizeof(mtagent) * static_cast<size_t>(mt.ntags - drop));
        mt.ntags -= drop;
    }
    return 0;
}

} // namespace

// Reads one sentence and returns what mfinish returns, or -1 when a word is refused. With single
// set, neither full stops nor heading tags end the sentence, but an empty line still does.
int mconread_alt(int first, int single)
{
    mt.single = single;
    mt.refused = false;
    mcon_memo_clear();
    if (first) {
        mt = mtstate{};
        mt.single = single;
        // The zeroed state would read as a pushed-back line end, so the slot has to be marked
        // empty.
        mt.push = -2;
    }
    for (sntword &w : sntwtbl) {
        w.text[0] = 0;
        w.flags = 0;
    }
    mcon_count = 0;
    mt.titlesent = false;
    mt.listchecked = false;
    mt.words = mt.wordsx = 0;
    if (mt.qn > 0) {
        // Renumbered from 0 so that tokens read now continue the count and cannot share a raw
        // value with a waiting one.
        int16_t base = mt.q[0].raw;
        for (int i = 0; i < mt.qn; ++i)
            mt.q[i].raw = static_cast<int16_t>(mt.q[i].raw - base);
        mt.rawser = static_cast<int16_t>(mt.q[mt.qn - 1].raw + 1);
    } else {
        mt.rawser = 0;
    }
    for (int i = 0; i < mt.qn; ++i)
        if (mt.q[i].tflags & TK_BREAK) {
            // The token that found no room is split now, with those behind it. k skips over the
            // new pieces, and mqstate then sees these tokens for the first time.
            mt.q[i].tflags &= static_cast<uint16_t>(~TK_BREAK);
            int end = mt.qn;
            for (int k = i; k < end && mt.qn < MQMAX; ++k) {
                int before = mt.qn;
                msplit_tok(k);
                k += mt.qn - before;
                end = mt.qn;
            }
            mqstate(i);
            break;
        }
    int brk = -1;
    bool limit = false;
    for (int i = 0; i < mt.qn; ++i) {
        // Stops before the sentence grows beyond the limit; the remaining tokens stay queued.
        if ((mt.q[i].tflags & TK_BREAK) || mt.wordsx > 97) {
            brk = i;
            limit = true;
            break;
        }
        if (!mstore_tok(i))
            return -1;
    }
    while (brk < 0) {
        mtok t;
        if (!mread_tok(&t))
            break;
        if (t.tflags & TK_TAG) {
            const char *tag = t.text + 1;
            if (mt.single) {
                mtag_handle(t);
                continue;
            }
            // An opening heading tag must not affect the words before it, so it is held until
            // their sentence is closed and handled in the next call.
            if (mt.qn > 0 && (tag[0] == 'H' || tag[0] == 'h')) {
                mt.held = t;
                mt.heldst = 1;
                break;
            }
            // A closing heading tag can be handled first, as its words were already stored with
            // the title flags.
            mtag_handle(t);
            if (mt.qn > 0 && tag[0] == '/' && (tag[1] == 'H' || tag[1] == 'h'))
                break;
            continue;
        }
        if (t.tflags & TK_DROP)
            continue;
        // There is no slot for this token, so it is held and the sentence ends with what is
        // queued.
        if (mt.qn >= MQMAX) {
            brk = mt.qn;
            mt.held = t;
            mt.heldst = 1;
            limit = true;
            break;
        }
        t.line = mt.lineser;
        t.serial = mt.inser++;
        // Restarts at 0 after a line end, and stops at 32767 so that a very long line cannot wrap
        // round to look like a line start.
        mt.lineser = (t.tflags & TK_EOL) ? 0 : (mt.lineser < 32767 ? static_cast<int16_t>(mt.lineser + 1) : mt.lineser);
        int k = mt.qn;
        mt.q[mt.qn++] = t;
        msplit_tok(k);
        mqstate(k);
        for (int i = k; i < mt.qn; ++i) {
            if ((mt.q[i].tflags & TK_BREAK) || mt.wordsx > 97) {
                brk = i;
                limit = true;
                break;
            }
            // Two span openings in a row break the sentence before the first, leaving both to the
            // next one.
            if (i >= 2 && (mt.q[i].tflags & TK_MARK) && mt.q[i].text[0] == 5 && (mt.q[i - 1].tflags & TK_MARK) &&
                mt.q[i - 1].text[0] == 5) {
                brk = i - 1;
                break;
            }
            if (!mstore_tok(i))
                return -1;
        }
        if (brk >= 0)
            break;
        // The list mark is checked once per call, as soon as a second word is there to judge it
        // by. If it falls, the words are stored again without the flag.
        if (!mt.listchecked && mcon_count >= 2 && (sntwtbl[0].flags & SNTW_LISTMARK)) {
            mt.listchecked = true;
            if (!mlist_keeps()) {
                mt.q[0].wflags &= static_cast<uint16_t>(~(SNTW_WHOLE | SNTW_LISTMARK));
                if (!mrestore_from(0))
                    return -1;
            }
        }
        // Inside brackets a stop does not end the outer sentence, and a lone closing bracket still
        // belongs to the sentence it closes.
        if (!mt.single && !(mt.q[k].tflags & TK_PAREN) && !(misclosebr(uc(mt.q[k].text[0])) && !mt.q[k].text[1])) {
            int b = mfullstop(k);
            if (b >= 0) {
                brk = b;
                break;
            }
        }
    }
    int n = brk >= 0 ? brk : mt.qn;
    int r = mfinish(n, limit);
    return r;
}
