// Target-word choice and the target-word checker.
//
// The choice parses the working target-word list into jm_twtbl and settles
// the row the generation renders, in this order: the caller's index; a first
// word from a dictionary labelled 'k'; a word picked by technical field,
// document field, abbreviation setting or character kind; else the first
// word from a common or technical dictionary.  The learning dictionary's
// reference answers nothing in this engine, so it never decides.
//
// The checker reads target words typed into a user entry and answers 0
// good, 1 doubtful, -1 refused; it reads no byte at or past the length.
#include <cstdio>
#include <cstring>

#include "env/custom.h"
#include "env/dsw.h"
#include "dic/dhooks.h"
#include "env/wcmatch.h"
#include "japgen/japgen.h"
#include "japgen/katamatch.h"
#include "japgen/jmwork.h"
#include "morph/lextbl.h"

namespace {

// Copies [s, e) into a fixed field of size bytes, cut on a character boundary.
void setfield(char *dst, size_t size, const char *s, const char *e)
{
    twcopy(dst, size, s, static_cast<size_t>(e - s));
}

bool issep(char c) { return c == ' ' || c == '\n'; }

// ---------------------------------------------------------------- parsing

int jm_twmark_do()
{
    // Reads each word in a fixed order of optional parts: -marker-, * with two bytes, +case+, /
    // with three bytes, the body, a tab with attributes, and byte 2 with the label. The order
    // matters because each part is tested once, where the previous one stopped; a prefix out of
    // order becomes body text. Words past JM_TWROWS are dropped.
    const char *list = jm_work.target;
    const char *p = list;
    int n = 0;
    while (*p && n < JM_TWROWS) {
        jm_twrow &r = jm_twtbl[n];
        std::memset(&r, 0, sizeof r);
        if (*p == '-') {
            const char *e = std::strchr(p + 1, '-');
            if (!e) {
                dtrace(dmsglang ? "\xb0\xd5\xcc\xa3\xa5\xde\xa1\xbc\xa5\xab[%s]\xa4\xce\xbd\xaa\xa4\xef\xa4\xea\xa4\xcb - "
                                  "\xa4\xac\xa4\xca\xa4\xa4: %s\n"
                                : "semantic marker [%s] has no closing -: %s\n",
                       p + 1, list);
                // With no closing hyphen the marker takes the whole rest of the list, so this row
                // gets an empty body and is the last one parsed.
                e = p + std::strlen(p);
            }
            setfield(r.sem, sizeof r.sem, p + 1, e);
            p = *e ? e + 1 : e;
        }
        if (*p == '*') {
            const char *s = ++p;
            for (int k = 0; k < 2 && *p; ++k)
                ++p;
            setfield(r.mark, sizeof r.mark, s, p);
        }
        if (*p == '+') {
            const char *s = ++p;
            while (*p && *p != '+' && !issep(*p)) {
                // Steps over a two-byte character whole, so its second byte is not tested as a
                // plus or a separator. The p[1] test keeps the step from passing the final NUL.
                if (static_cast<uint8_t>(*p) >= 0x80 && p[1])
                    ++p;
                ++p;
            }
            // Unlike the semantic marker, an unclosed case marker stops at the next space or
            // newline, so only this word loses its body and the words after it still parse.
            if (*p != '+')
                dtrace(dmsglang ? "\xb3\xca\xbd\xf5\xbb\xec[%s]\xa4\xce\xbd\xaa\xa4\xef\xa4\xea\xa4\xcb + "
                                  "\xa4\xac\xa4\xca\xa4\xa4: %s\n"
                                : "case marker [%s] has no closing +: %s\n",
                       s, list);
            setfield(r.casemk, sizeof r.casemk, s, p);
            if (*p == '+')
                ++p;
        }
        if (*p == '/') {
            const char *s = ++p;
            for (int k = 0; k < 3 && *p; ++k)
                ++p;
            setfield(r.code, sizeof r.code, s, p);
        }
        const char *b = p;
        while (*p && !issep(*p) && *p != '\t' && *p != '\x02')
            ++p;
        setfield(r.body, sizeof r.body, b, p);
        if (*p == '\t') {
            ++p;
            size_t o = 0;
            while (*p && *p != '\n' && *p != '\x02' && *p != ' ') {
                const char *t = p;
                while (*p && *p != '\n' && *p != '\x02' && *p != ' ' && *p != '\x01')
                    ++p;
                size_t len = static_cast<size_t>(p - t);
                // Items starting with *, + or - are left out, and so is an item that does not fit
                // whole; a shorter one after it may still be kept. The bound leaves room for the
                // joining byte 1 and the NUL.
                if (len && *t != '*' && *t != '+' && *t != '-' && o + len + 1 < sizeof r.attr) {
                    if (o)
                        r.attr[o++] = '\x01';
                    std::memcpy(r.attr + o, t, len);
                    o += len;
                    r.attr[o] = '\0';
                }
                if (*p == '\x01')
                    ++p;
            }
        }
        if (*p == '\x02') {
            const char *s = ++p;
            while (*p && !issep(*p))
                ++p;
            setfield(r.label, sizeof r.label, s, p);
        }
        // Just one separator is consumed, so two in a row yield an empty row that still counts in
        // the index, while a single trailing separator adds none.
        if (issep(*p))
            ++p;
        ++n;
    }
    // Ranks the rows downwards in the bits from 27 up: with three rows they get 3, 2 and 1, above
    // the reference shared by the whole word.
    for (int i = 0; i < n; ++i)
        jm_twtbl[i].ref = (static_cast<uint32_t>(n - i) << 27) | jm_work.ref;
    jm_twcnt = n;
    return n;
}

// ---------------------------------------------------------------- choosers

bool setting(const char *name, char *out) { return cget_env(name, out) == 1; }

// Weighs only the leading run of rows whose label has the same number after 't' as the first row.
// It declines with -1 when the first label has no 't' or has a 'u', or when TECH_FIELD is unset or
// "Unknown".
int jm_techfld(int n)
{
    const char *l0 = jm_twtbl[0].label;
    const char *t = std::strchr(l0, 't');
    if (!t || std::strchr(l0, 'u'))
        return -1;
    char digits[9];
    size_t dl = std::strspn(t + 1, "0123456789");
    setfield(digits, sizeof digits, t + 1, t + 1 + dl);
    char v[CENV_VALSZ];
    if (!setting("TECH_FIELD", v) || !std::strcmp(v, "Unknown"))
        return -1;
    // Must come before the loop, since the lxfld_prio scores below depend on the setting given
    // here.
    lxfld_setprio(v);
    int best = -1, bestscore = 0, other = -1;
    for (int i = 0; i < n; ++i) {
        const char *lab = jm_twtbl[i].label;
        const char *ti = std::strchr(lab, 't');
        if (!ti)
            break;
        size_t il = std::strspn(ti + 1, "0123456789");
        // The first row with another 't' number ends the run and is remembered as the fallback; a
        // row with no 't' ends it without leaving one.
        if (il != dl || std::strncmp(ti + 1, digits, dl)) {
            other = i;
            break;
        }
        char f[TW_ITEMSZ];
        // A row without a tfld attribute scores 1. A row with one scores its highest field
        // priority, starting from 0, so it needs at least 2 to beat an earlier general row, and at
        // 0 it can't be picked.
        int score = 1;
        if (jm_twattr(jm_twtbl[i], "tfld", f)) {
            score = 0;
            for (char *s = f;;) {
                char *e = std::strchr(s, '+');
                if (e)
                    *e = '\0';
                int pr = lxfld_prio(s);
                if (pr > score)
                    score = pr;
                if (!e)
                    break;
                s = e + 1;
            }
        }
        // The strict comparison keeps the earliest row on a tie, and bestscore starting at 0 shuts
        // out rows that score 0.
        if (score > bestscore) {
            bestscore = score;
            best = i;
        }
    }
    if (best >= 0)
        return best;
    // Reached when no row of the run scored above 0. The row that ended the run is used only if
    // TECH_FIELD_PRIORITY is set; its value does not matter, and other may still be -1.
    return setting("TECH_FIELD_PRIORITY", v) ? other : -1;
}

// The fields in DOCU_FIELD are tried in the order written, each against all rows, so the setting's
// order outweighs row order. With "ab/cd", a row 1 marked "a" wins over a row 0 marked "cd",
// because "ab" is tried first.
int jm_docfld(int n)
{
    char v[CENV_VALSZ];
    if (!setting("DOCU_FIELD", v) || !std::strcmp(v, "Unknown"))
        return -1;
    for (char *s = v;;) {
        char *e = std::strchr(s, '/');
        if (e)
            *e = '\0';
        char field[6];
        setfield(field, sizeof field, s, s + std::strlen(s));
        for (int i = 0; i < n && field[0]; ++i) {
            char f[TW_ITEMSZ];
            if (!jm_twattr(jm_twtbl[i], "fld", f))
                continue;
            for (char *a = f;;) {
                char *ae = std::strchr(a, '+');
                if (ae)
                    *ae = '\0';
                // The row's field is cut to five bytes, so adding the star and the NUL fits in
                // eight. The star makes it a prefix: "a" accepts the setting "ab", but "ab" does
                // not accept "a".
                char pat[8];
                setfield(pat, 6, a, a + std::strlen(a));
                std::strcat(pat, "*");
                // An empty field would leave just "*", which matches everything, so patterns of
                // one character are passed over.
                if (pat[1] && wcmatch(field, pat) == 0)
                    return i;
                if (!ae)
                    break;
                a = ae + 1;
            }
        }
        if (!e)
            break;
        s = e + 1;
    }
    return -1;
}

// The body is the English word in full-width characters.
bool jm_fwcmp(const char *body, const char *eng)
{
    // Compares two body bytes for each English character: "PC" needs A3D0 A3C3. Characters other
    // than digits, letters, full stop and space have no counterpart here and make the comparison
    // fail.
    const unsigned char *b = reinterpret_cast<const unsigned char *>(body);
    for (const char *e = eng; *e; ++e, b += 2) {
        // Catches a body shorter than the word before the pointer steps past its NUL.
        if (!b[0] || !b[1])
            return false;
        char c = *e;
        unsigned w = b[0] << 8 | b[1];
        bool ok = (c >= '0' && c <= '9' && w == 0xA3B0u + (c - '0')) ||
                  (c >= 'A' && c <= 'Z' && w == 0xA3C1u + (c - 'A')) ||
                  (c >= 'a' && c <= 'z' && w == 0xA3E1u + (c - 'a')) || (c == '.' && w == 0xA1A5) ||
                  (c == ' ' && w == 0xA1A1);
        if (!ok)
            return false;
    }
    // The body must end together with the word; a longer one that merely begins with it does not
    // count.
    return !b[0];
}

// Applies only to words made up entirely of ASCII letters. "initial" picks the first row that
// repeats the word in full-width letters; "Japanese" picks the first row that does not.
int jm_abbrv(int n)
{
    const char *w = jm_work.word;
    if (!*w)
        return -1;
    for (const char *p = w; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
            return -1;
    char v[CENV_VALSZ];
    if (!setting("JAPM_ABBRV", v))
        return -1;
    bool initial = !std::strcmp(v, "initial");
    if (!initial && std::strcmp(v, "Japanese"))
        return -1;
    int first_fw = -1, first_other = -1;
    for (int i = 0; i < n; ++i) {
        bool fw = jm_fwcmp(jm_twtbl[i].body, w);
        if (fw && first_fw < 0)
            first_fw = i;
        if (!fw && first_other < 0)
            first_other = i;
    }
    if (initial)
        return first_fw;
    // "Japanese" takes effect only if some row does repeat the letters. If every row does,
    // first_other is still -1 and the next chooser is asked.
    return first_fw >= 0 ? first_other : -1;
}

// Picks the first row whose plain body is classed "kat" and matches the English word by katamatch.
// The tests before the loop are all grounds to decline: the setting, missing capital information,
// a title or similar flag, the part of speech, a one-letter word, or a "Jpl" attribute on the
// first row.
int jm_charkind(int n)
{
    if (cenv_cmp("JAPM_CHAR_KIND", "Katakana"))
        return -1;
    const jm_workrec &w = jm_work;
    if (!(pcmatch(&w.pc, "capinf", "hcap") == 0 || (w.flags & 0x2000)))
        return -1;
    if (pcmatch(&w.pc, "wdflag", "title") == 0 || (w.flags & 0x4000) || pcmatch(&w.pc, "bnto", "y") == 0)
        return -1;
    if (!std::strcmp(w.pos, "ntm") || !std::strcmp(w.pos, "ntw") || std::strlen(w.word) < 2)
        return -1;
    char a[TW_ITEMSZ];
    if (jm_twattr(jm_twtbl[0], "Jpl", a))
        return -1;
    for (int i = 0; i < n; ++i) {
        char plain[TW_ITEMSZ], label[8];
        jm_twbody(jm_twtbl[i], 0, 10, plain);
        twkindpair(plain, label);
        if (!std::strcmp(label, "kat") && katamatch(plain, w.word) == 0)
            return i;
    }
    return -1;
}

// 0 with *idx when one of the four choosers picked a row, else 1.
int jm_fldfeat(int n, int *idx)
{
    // Array order is precedence: the first chooser to return 0 or more ends the search and the
    // later ones are not run. *idx is left unset when all decline, so the caller may read it only
    // after a 0.
    int (*const choosers[])(int) = {jm_techfld, jm_docfld, jm_abbrv, jm_charkind};
    for (auto f : choosers) {
        int r = f(n);
        if (r >= 0) {
            *idx = r;
            return 0;
        }
    }
    return 1;
}

// The default word: its index (body and code out), or -1.
int tgetdeftw(const char *list, char *body, char *code)
{
    // The body and code are emptied before the failure return, so a caller that gets -1 still
    // holds valid empty strings.
    char item[TW_ITEMSZ];
    int idx = twfind_ct(list, item);
    body[0] = code[0] = '\0';
    if (idx < 0)
        return -1;
    int16_t pos = 0;
    tgettwbody(item, &pos, body, code);
    return idx;
}

// 1 default chosen, 2 none possible, 3 first word labelled 'k'.
int tseltwtem(char *item, int *index, const char *list, const char *word, const char *, const char *ppos)
{
    // The index -2 goes with result 2, for an empty list as well as for one where no default is
    // found; item is then an empty string.
    item[0] = '\0';
    if (!*list) {
        *index = -2;
        return 2;
    }
    char first[TW_ITEMSZ], prop[TW_ITEMSZ];
    twnth(list, 0, first);
    // A first word labelled 'k' returns before the default is looked up, and tseltw then skips the
    // field and setting choosers too.
    if (twprop(first, prop) && prop[0] == 'k') {
        std::strcpy(item, first);
        *index = 0;
        return 3;
    }
    char body[TW_ITEMSZ], code[TW_CODESZ];
    int idx = tgetdeftw(list, body, code);
    if (idx < 0) {
        *index = -2;
        return 2;
    }
    // The learning dictionary is asked with the word and the default body,
    // then with the ppos value; in this engine it never answers, and a
    // learned choice is not built.
    char learned[TW_ITEMSZ];
    tdstub_ref(word, body, learned, sizeof learned);
    tdstub_ref(word, ppos, learned, sizeof learned);
    twnth(list, static_cast<int16_t>(idx), item);
    *index = idx;
    return 1;
}

// 0 when a field or setting chose (status 2), 1 otherwise.
int tseltw(const char *list, const char *word, const char *pos, const char *ppos, int n, char *item, int *index,
           int *status)
{
    // The choosers can only replace a default that exists. Result 2 ends here with status 0, so a
    // field match is not tried for a list without a default word.
    int r = tseltwtem(item, index, list, word, pos, ppos);
    if (r == 3) {
        *status = 1;
        return 1;
    }
    if (r == 2) {
        *status = 0;
        return 1;
    }
    int idx;
    // When a chooser succeeds, its row overwrites the default's item and index; otherwise those
    // from tseltwtem stand, with status 1.
    if (jm_fldfeat(n, &idx) == 0) {
        twnth(list, static_cast<int16_t>(idx), item);
        *index = idx;
        *status = 2;
        return 0;
    }
    *status = 1;
    return 1;
}

// ---------------------------------------------------------------- checker

bool printable7(uint8_t b) { return (b & 0x7F) >= 0x21 && (b & 0x7F) <= 0x7E; }

// Walks the text word by word. Form errors return -1 at once, while doubt is only noted and
// carried to the end, so a later word can still turn a doubtful text into a refused one. Lengths
// from 0 to 499 are accepted, and empty text is good. Mode 1 also allows the * and + prefixes.
int tchktwsyn(const char *text, int length, int mode)
{
    if (!text || length < 0 || length >= 500)
        return -1;
    const uint8_t *t = reinterpret_cast<const uint8_t *>(text);
    int len = length;
    bool doubt = false;
    int i = 0;
    // Reads the two-byte code at i: false when it is cut short or holds a
    // blank; a byte outside printable ASCII makes the text doubtful.
    auto code2 = [&] {
        for (int k = 0; k < 2; ++k, ++i) {
            if (i >= len || t[i] == ' ')
                return false;
            if (!printable7(t[i]))
                doubt = true;
        }
        return true;
    };
    while (i < len) {
        bool before = false;
        if (mode == 1 && t[i] == '*') {
            ++i;
            if (!code2())
                return -1;
            before = true;
        }
        if (mode == 1 && i < len && t[i] == '+') {
            ++i;
            // The text between the plus signs is read in pairs, so the closing plus is recognised
            // only on a pair boundary; an empty "++" passes.
            for (;;) {
                if (i >= len)
                    return -1;
                if (t[i] == '+') {
                    ++i;
                    break;
                }
                if (!code2())
                    return -1;
            }
            before = true;
        }
        // The code is a slash and exactly three characters: a letter, then two that may each be a
        // letter, digit or full stop. "/a1." passes and "/1ab" is refused.
        if (i < len && t[i] == '/') {
            if (i + 3 >= len)
                return -1;
            for (int k = 1; k <= 3; ++k)
                if (t[i + k] == ' ')
                    return -1;
            auto letter = [](uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
            if (!letter(t[i + 1]))
                return -1;
            for (int k = 2; k <= 3; ++k)
                if (!letter(t[i + k]) && !(t[i + k] >= '0' && t[i + k] <= '9') && t[i + k] != '.')
                    return -1;
            i += 4;
            before = true;
        }
        // Refuses a prefix that is repeated or out of order, a hyphen, and, in mode 0, any * or +
        // at the start of a word.
        if (i < len && (t[i] == '/' || t[i] == '*' || t[i] == '+' || t[i] == '-'))
            return -1;
        int b = i;
        while (i < len && t[i] != ' ' && t[i] != '\t' && t[i] != '\n')
            ++i;
        int e = i;
        // An empty word, as between two spaces, is doubtful, but a prefix with no body after it is
        // not.
        if (b == e && !before)
            doubt = true;
        // Bodies are expected in two-byte characters. Paired quotes and paired angle brackets add
        // two bytes each, so they keep the length even.
        if ((e - b) % 2)
            doubt = true;
        // Quotes must be even in number, not adjacent, and outside angle brackets; brackets must
        // not nest, be empty or stay open. Breaking any of these gives doubt, not refusal.
        int quotes = 0;
        bool inalt = false;
        int altstart = -1;
        for (int k = b; k < e;) {
            uint8_t c = t[k];
            if (c == '\'') {
                ++quotes;
                if (k + 1 < e && t[k + 1] == '\'')
                    doubt = true;
                if (inalt)
                    doubt = true;
                ++k;
            } else if (c == '<') {
                if (inalt)
                    doubt = true;
                inalt = true;
                altstart = k;
                ++k;
            } else if (c == '>') {
                if (!inalt || altstart == k - 1)
                    doubt = true;
                inalt = false;
                ++k;
            } else if (c >= 0x80 && k + 1 < e && t[k + 1] >= 0x80 && printable7(c) && printable7(t[k + 1])) {
                k += 2;
            } else {
                doubt = true;
                ++k;
            }
        }
        if (quotes % 2 || inalt)
            doubt = true;
        // The attribute text after the tab is skipped without being checked; only a second tab in
        // the same word is refused.
        if (i < len && t[i] == '\t') {
            ++i;
            while (i < len && t[i] != ' ' && t[i] != '\t' && t[i] != '\n')
                ++i;
            if (i < len && t[i] == '\t')
                return -1;
        }
        if (i < len) {
            if (t[i] != ' ' && t[i] != '\n')
                return -1;
            ++i;
        }
    }
    return doubt ? 1 : 0;
}

} // namespace

int jm_twmark() { return jm_twmark_do(); }

// An *index of -1 asks for a choice; any other value must name a parsed row, or the result is -1.
// Otherwise the row count is returned, and with 0 rows *index is left as it was.
int jm_twchoose(const jm_cand *cand, int16_t *index, int *row, int *status)
{
    // The list has to be parsed first, because the choosers read the rows from jm_twtbl rather
    // than from the list text.
    int n = jm_twmark();
    *row = 0;
    *status = 0;
    if (n == 0)
        return 0;
    char ppos[PC_TEXTMAX];
    if (pcstring(&jm_work.pc, "ppos", ppos) != 0)
        ppos[0] = '\0';
    if (*index != -1) {
        if (*index < 0 || *index >= n)
            return -1;
        *row = *index;
        *status = 2;
        return n;
    }
    char item[TW_ITEMSZ];
    int idx = -2, st = 0;
    // With status 0 the caller gets *index -2 but *row 0, so the first row is still the one to
    // render. An index beyond the parsed rows, possible when the list is longer than the table,
    // also falls back to row 0.
    tseltw(jm_work.target, cand->word, cand->pos, ppos, n, item, &idx, &st);
    *status = st;
    *row = (idx >= 0 && idx < n) ? idx : 0;
    *index = static_cast<int16_t>(st == 0 ? -2 : *row);
    return n;
}

// Zero stores "Unknown", the value on which jm_docfld declines. Any other number changes no
// setting and just comes back less one.
int tsetdocufld(int v)
{
    if (v == 0)
        return cset_env("DOCU_FIELD", "Unknown");
    return v - 1;
}

// The two entry points differ only in mode: tchktwx accepts the * and + prefixes, tchktw refuses
// them.
int tchktwx(const char *text, int length) { return tchktwsyn(text, length, 1); }
int tchktw(const char *text, int length) { return tchktwsyn(text, length, 0); }

void tnop_a() {}
void tnop_b() {}
