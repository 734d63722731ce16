// Numbers and amounts: the rewriters that turn written amounts (half-
// million, seven-and-a-half, $2.25M, "3 bn") into digit strings before the
// per-word analysis enters them as "dig" pieces, the digit-shape classes
// the end-of-sentence number stage writes as digstr, and the test for
// "30-second".  Piece texts are 40-byte fields: a rewrite that would not
// fit leaves the text as it was.
#include <cstdio>
#include <cstring>

#include "env/dsw.h"
#include "mcon/sntw.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"

namespace {

// Longest text a piece can hold, leaving the fortieth byte for the terminating zero.
constexpr size_t PIECE_MAX = 39;

bool isdig(char c) { return c >= '0' && c <= '9'; }

bool ends_with(const char *s, const char *tail)
{
    size_t a = std::strlen(s), b = std::strlen(tail);
    // The length test comes first because s + a - b would point before the string when the tail is
    // the longer one.
    return a >= b && !std::strcmp(s + a - b, tail);
}

// Zeros of a money multiplier, 0 when the text is none.
int multiplier(const char *m)
{
    // The comparison takes the whole rest of the text and is case-sensitive, so "Mln" or "M."
    // gives 0.
    static const char *const six[] = {"M", "m", "MLN", "mln"};
    static const char *const nine[] = {"BN", "bn", "BLN", "bln"};
    for (const char *s : six)
        if (!std::strcmp(m, s))
            return 6;
    for (const char *s : nine)
        if (!std::strcmp(m, s))
            return 9;
    return 0;
}

} // namespace

// Rewrites text in place and returns 1, or returns 0 with text untouched. A non-empty code rules
// the rewrite out, as it does in the other two rewriters.
int mhalf_amount(const char *code, char *text)
{
    if (code[0])
        return 0;
    if (!std::strncmp(text, "half-", 5)) {
        static const struct {
            const char *word, *value;
        } halves[] = {{"million", "500000"}, {"billion", "500000000"}, {"trillion", "500000000000"}};
        for (const auto &h : halves)
            if (!std::strcmp(text + 5, h.word)) {
                // Needs no length check, since each value is shorter than the text it replaces:
                // "half-trillion" has 13 characters, its value 12.
                std::strcpy(text, h.value);
                return 1;
            }
        return 0;
    }
    static const char tail[] = "-and-a-half";
    size_t l = std::strlen(text);
    if (l <= 11 || !ends_with(text, tail))
        return 0;
    static const char *const ones[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    size_t head = l - (sizeof tail - 1);
    // The lengths must agree as well, or a shorter head such as "t" would match "two".
    // "seven-and-a-half" has a head of 5 and becomes "7.5".
    for (int k = 0; k < 9; ++k)
        if (std::strlen(ones[k]) == head && !std::strncmp(text, ones[k], head)) {
            std::snprintf(text, PIECE_MAX + 1, "%d.5", k + 1);
            return 1;
        }
    return 0;
}

int mmoney_amount(int w, const char *code, char *text)
{
    // w must be above 0 because the sentence word before it is read next, to find the "$".
    if (code[0] || !isdig(text[0]) || w <= 0 || w >= SNTW_MAX)
        return 0;
    if (!(sntwtbl[w].flags & SNTW_ATTACHED) || std::strcmp(sntwtbl[w - 1].text, "$"))
        return 0;
    size_t run = 0, dots = 0, dot = 0;
    for (; isdig(text[run]) || text[run] == '.'; ++run)
        if (text[run] == '.') {
            ++dots;
            dot = run;
        }
    int zeros = multiplier(text + run);
    if (dots > 1 || !zeros)
        return 0;
    // Roomy enough to build the result before its length is tested: a 39-character piece gains at
    // most nine digits.
    char out[64];
    size_t o = 0;
    if (!dots) {
        std::memcpy(out, text, run);
        o = run;
        for (int i = 0; i < zeros; ++i)
            out[o++] = '0';
    } else {
        std::memcpy(out, text, dot);
        o = dot;
        size_t frac = run - dot - 1;
        const char *f = text + dot + 1;
        // The decimal point moves right by `zeros` places. "2.25M" takes both decimals and adds
        // four zeros, giving "2250000"; "1.2345678M" takes six and keeps the rest after a new
        // point, giving "1234567.8".
        size_t take = frac < size_t(zeros) ? frac : size_t(zeros);
        std::memcpy(out + o, f, take);
        o += take;
        for (size_t i = take; i < size_t(zeros); ++i)
            out[o++] = '0';
        if (frac > take) {
            out[o++] = '.';
            std::memcpy(out + o, f + take, frac - take);
            o += frac - take;
        }
    }
    out[o] = '\0';
    if (o > PIECE_MAX) {
        dtrace("*** amount too long [%s]\n", text);
        return 0;
    }
    std::memcpy(text, out, o + 1);
    return 1;
}

// Handles a multiplier standing as its own word, as in "3 bn". Unlike multiplier(), it does not
// accept a bare "M" or "m".
int mmult_word(int w, const char *code, char *text, int position)
{
    if (code[0] || w <= 0)
        return 0;
    const char *value = nullptr;
    if (!std::strcmp(text, "mln") || !std::strcmp(text, "MLN"))
        value = "1000000";
    else if (!std::strcmp(text, "bn") || !std::strcmp(text, "BN") || !std::strcmp(text, "bln") ||
             !std::strcmp(text, "BLN"))
        value = "1000000000";
    if (!value)
        return 0;
    // The multiplier becomes digits only if a live "dig" piece already sits at the position just
    // before it, so earlier words must have been entered first.
    for (int n = 1; n < swnum; ++n)
        if (swlist[n].span && swlist[n].word[0] && swlist[n].position == position - 1 &&
            !std::strcmp(swlist[n].pos, "dig")) {
            std::strcpy(text, value);
            return 1;
        }
    return 0;
}

int mis_secondnum(int w)
{
    if (w < 0 || w >= SNTW_MAX)
        return 0;
    const char *s = sntwtbl[w].text;
    if (!isdig(*s))
        return 0;
    while (isdig(*s))
        ++s;
    // Nothing may follow, so "30-seconds" gives 0.
    return !std::strcmp(s, "-second") ? 1 : 0;
}

const char *mdigit_class(const char *text)
{
    const char *s = text;
    if (*s == '-')
        ++s;
    // A leading zero is settled before the general dot and comma tests: "0" is int, "0.5" dec,
    // "007" fxfgs.
    if (*s == '0') {
        if (!s[1])
            return "int";
        if (s[1] == '.' && !std::strchr(s + 2, '.'))
            return "dec";
        return "fxfgs";
    }
    const char *dot = std::strchr(s, '.');
    if (!dot) {
        const char *p = s;
        if (!isdig(*p))
            return "other";
        while (isdig(*p))
            ++p;
        while (*p == ',') {
            // Each comma needs three digits after it: "1,234" is int, "1,23" and "1,2345" are
            // other. The tests stop at the first non-digit, so they never read past the
            // terminating zero.
            if (!isdig(p[1]) || !isdig(p[2]) || !isdig(p[3]))
                return "other";
            p += 4;
        }
        return *p ? "other" : "int";
    }
    return std::strchr(dot + 1, '.') ? "decps" : "dec";
}

int mnum_stage()
{
    for (int n = 1; n < swnum; ++n) {
        swrec &s = swlist[n];
        if (!s.span || !s.word[0] || (std::strcmp(s.pos, "dig") && std::strcmp(s.pos, "ndig")))
            continue;
        pclist h = s.pclist;
        if (h == PC_EMPTY || pcmatch(&h, "dig", "num") != 0)
            continue;
        int r = pcupdate(&h, "digstr", mdigit_class(s.word), PC_APPEND);
        if (r < 0)
            dtrace("*** property update error %d\n", r);
        // The handle is stored back even after an update error, which is only traced; the stage
        // still returns 0.
        s.pclist = h;
    }
    return 0;
}
