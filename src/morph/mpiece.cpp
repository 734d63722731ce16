// Pieces of a sentence word: its written forms, the base forms the
// inflection rules and the irregular table give back, possessive and
// reflexive substitutes and number placeholders; the candidate matcher of
// dictionary entries against morphology rules; and the number words.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "env/dsw.h"
#include "env/memocheck.h"
#include "env/wcmatch.h"
#include "mcon/sntw.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/mtxtidx.h"
#include "morph/mword.h"

// Builds the list of pieces for one sentence word at a time in the shared array pwl. mpwl_setup
// picks the word's position, and mseg_word writes the spellings first, then feeds them through the
// irregular, inflection, substitute and number helpers. Those helpers add to the same run of pwl
// and read mpwl_curflags, which mseg_word must set beforehand. Words have to be set up in rising
// order, since a word's position and first piece follow from its predecessor. mcand_match and the
// number-word functions leave the piece list alone and can be called on their own.
mpiece pwl[PWL_MAX];
// Pieces in use in pwl. mseg_word sets it back to the start of the word it works on, so setting up
// an earlier word again drops the pieces of all later ones.
int pwlnum = 0;
// First position and number of positions of a word, by word number. Positions count from 1.
mwpos_t mwordpos[100];
// Piece ranges by position: alternative k of a position owns pwl[bound[k]] up to, but not
// including, pwl[bound[k + 1]], and bound[nalt] is where the next position starts.
mgroup_t mgroup[MPOS_MAX];
uint8_t mgrpflag[MPOS_MAX];
// For a cut word, the number of its characters that fall in the first position; 0 for other words.
uint8_t mcutmark[100];
uint8_t mwflag[100];
int16_t mpwl_mark = 0;
// Flags that the derived pieces inherit from the spelling they are made from. It is a hidden
// argument of the helpers below.
uint8_t mpwl_curflags = 0;

namespace {

bool isup(char c) { return c >= 'A' && c <= 'Z'; }
bool islow(char c) { return c >= 'a' && c <= 'z'; }
bool isdig(char c) { return c >= '0' && c <= '9'; }
char tolow(char c) { return isup(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char toup(char c) { return islow(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Cuts the text at n - 1 characters and ends it with a NUL, so n must be at least 1.
void copyn(char *dst, const char *src, size_t n)
{
    size_t i = 0;
    for (; src[i] && i + 1 < n; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
}

void lower(char *dst, const char *src, size_t n)
{
    size_t i = 0;
    for (; src[i] && i + 1 < n; ++i)
        dst[i] = tolow(src[i]);
    dst[i] = '\0';
}

// Both lists must stay in strcmp order, because mrefl_piece stops at the first entry greater than
// the text.
const char *const possessives[] = {"her", "his", "my", "our", "their", "your"};
const char *const reflexives[] = {"herself",  "himself",    "myself",    "ourselves",
                                  "themselves", "yourself", "yourselves"};

// Flags of a form against the sentence word.
uint8_t form_flags(const char *form, const char *word)
{
    // Bit 0 says the first letter differs, bit 1 that the second letter was lowered. Against the
    // word PARIS, the form Paris gets 2, paris gets 3 and pARIS gets 1.
    uint8_t f = 0;
    if (form[0] != word[0])
        f |= 1;
    if (form[0] && word[0] && islow(form[1]) && isup(word[1]))
        f |= 2;
    return f;
}

// Inflection row i: ending, replacement and code.
void infl_row(int i, const char **end, const char **repl, const char **code)
{
    const uint8_t *r = mrow(MS_INFL, i, MF_ROW4);
    // The three texts share one base: the ending lies at the base itself, the other two at
    // one-byte distances from it.
    auto b = static_cast<uint32_t>(rd_les16(r));
    *end = mtxt(MS_INFLTXT, b);
    *repl = mtxt(MS_INFLTXT, b + r[2]);
    *code = mtxt(MS_INFLTXT, b + r[3]);
}

} // namespace

// Inserts a piece into pwl[first..*count) so that the range stays sorted by text. Returns 0 when
// the piece was added or was there already, -1 when the list is full. The full test comes first,
// so on a full list even a duplicate gives -1.
int mpwl_add(int first, int *count, const char *text, const char *code, int32_t entry,
             uint8_t flags, uint32_t tag)
{
    if (*count >= PWL_MAX)
        return -1;
    int at = *count;
    // A piece counts as a duplicate when text and code agree; the earlier one stays with its own
    // entry, flags and tag. Plain spellings are added before derived ones and therefore win.
    for (int i = first; i < *count; ++i)
        if (!std::strcmp(pwl[i].text, text) && !std::strcmp(pwl[i].code, code))
            return 0;
    // Stopping at the first greater text puts a new piece behind those with an equal text, so
    // equal texts keep their order of arrival.
    for (int i = first; i < *count; ++i)
        if (std::strcmp(pwl[i].text, text) > 0) {
            at = i;
            break;
        }
    std::memmove(&pwl[at + 1], &pwl[at], sizeof(mpiece) * static_cast<size_t>(*count - at));
    mpiece &p = pwl[at];
    copyn(p.text, text, sizeof p.text);
    copyn(p.code, code, sizeof p.code);
    p.entry = entry;
    p.flags = flags;
    p.tag = tag;
    ++*count;
    return 0;
}

// Adds the base form of each irregular record whose headword is the text. Returns 0 also when
// there is none, -1 when the list is full.
int mirg_pieces(const char *text, int *count, int first)
{
    int r = mirg_find(text);
    if (r < 0)
        return 0;
    // Records of one headword lie next to each other, so the walk ends at the first different
    // headword.
    for (; r < static_cast<int>(mirg_num); ++r) {
        const uint8_t *rec = mirg_rec + r * MF_RECSIZE;
        uint32_t h = rd_le32(rec);
        if (std::strcmp(mirg_text(h), text))
            break;
        if (*count >= PWL_MAX)
            return -1;
        const char *base = mirg_text(h + rec[MR_HEAD]);
        // The insertion is repeated here instead of calling mpwl_add, whose duplicate test would
        // drop a second record with the same base form. Such records must both stay, as they
        // differ in entry.
        int at = *count;
        for (int i = first; i < *count; ++i)
            if (std::strcmp(pwl[i].text, base) > 0) {
                at = i;
                break;
            }
        std::memmove(&pwl[at + 1], &pwl[at], sizeof(mpiece) * static_cast<size_t>(*count - at));
        mpiece &p = pwl[at];
        copyn(p.text, base, sizeof p.text);
        p.code[0] = '\0';
        // A record number of 0 or more marks the piece as irregular; the other pieces in this file
        // carry -1.
        p.entry = r;
        p.flags = mpwl_curflags;
        p.tag = 0;
        ++*count;
    }
    return 0;
}

// Undoes one inflection row: takes the row's ending off the text and puts the replacement on.
// Returns 1 with out and code filled, or 0 when the row does not fit. A row with ending ies and
// replacement y turns studies into study, and with caps set also STUDIES into STUDY.
int minfl_gen(const char *text, int rule, char out[40], char code[8], int caps)
{
    const char *end, *repl, *rcode;
    infl_row(rule, &end, &repl, &rcode);
    int len = static_cast<int>(std::strlen(text)), el = static_cast<int>(std::strlen(end));
    int L = len - el;
    // The text must be at least as long as the ending, and the result must not be empty.
    if (L < 0 || (L == 0 && !*repl))
        return 0;
    const char *tail = text + L;
    bool upper = false;
    if (!caps) {
        for (const char *t = tail; *t; ++t)
            if (isup(*t))
                return 0;
    } else {
        // With caps, the letters of the ending must be all capitals or all small; the first letter
        // decides and a mixed tail such as iES is refused. Characters that are not letters are
        // passed over.
        bool first = true;
        for (const char *t = tail; *t; ++t) {
            if (!isup(*t) && !islow(*t))
                continue;
            if (first) {
                upper = isup(*t);
                first = false;
            } else if (isup(*t) != upper) {
                return 0;
            }
        }
    }
    // The row's ending is compared with the lowered tail. A tail that is not in capitals must also
    // agree exactly.
    for (int i = 0; i < el; ++i)
        if (tolow(tail[i]) != end[i] || (!upper && tail[i] != end[i]))
            return 0;
    // A capital ending needs a capital in the stem too. This also refuses a word that consists of
    // nothing but the ending, since its stem is empty.
    if (upper) {
        bool cap = false;
        for (int i = 0; i < L; ++i)
            cap = cap || isup(text[i]);
        if (!cap)
            return 0;
    }
    // out holds 39 characters and the NUL; a longer result is traced and dropped, not cut.
    if (L + static_cast<int>(std::strlen(repl)) >= 40) {
        dtrace("*** word inflection causes too long string\n");
        dtrace("*** %s, %s\n", text, repl);
        return 0;
    }
    std::memcpy(out, text, static_cast<size_t>(L));
    int n = L;
    for (const char *r = repl; *r; ++r)
        out[n++] = upper ? toup(*r) : *r;
    out[n] = '\0';
    int k = 0;
    for (; k < 7 && rcode[k]; ++k)
        code[k] = upper ? toup(rcode[k]) : rcode[k];
    code[k] = '\0';
    return 1;
}

// Finds the inflection rows whose ending closes the text and adds the base forms they give. The
// endings are stored backwards and sorted, so rows for one last letter form one block. Returns -1
// only when the piece list is full, 0 otherwise.
int mbase_cand(const char *text, int *count, int first, int caps)
{
    size_t len = std::strlen(text);
    if (!len || !mdic.letcnt)
        return 0;
    // Without caps, minfl_gen refuses a capital in the ending, so a capital last letter rules out
    // the search at once.
    if (!caps && isup(text[len - 1]))
        return 0;
    auto last = static_cast<uint8_t>(tolow(text[len - 1]));
    const uint8_t *row = nullptr;
    for (int i = 0; i < mdic.letcnt; ++i) {
        const uint8_t *r = mrow(MS_LET, i, MF_LETROW);
        // The letter rows are sorted, so a greater letter means that no ending closes with this
        // one.
        if (r[0] > last)
            return 0;
        if (r[0] == last) {
            row = r;
            break;
        }
    }
    if (!row)
        return 0;
    char rev[40];
    // 39 characters from the end are enough to compare; minfl_gen still gets the whole text.
    size_t n = len < 39 ? len : 39;
    for (size_t i = 0; i < n; ++i)
        rev[i] = tolow(text[len - 1 - i]);
    rev[n] = '\0';
    // Both row numbers are inclusive. For studies the reversed text is seiduts, and the ending
    // ies, stored as sei, matches its beginning.
    for (int k = rd_les16(row + 2); k <= rd_les16(row + 4); ++k) {
        const uint8_t *r = mrow(MS_REV, k, MF_ROW4);
        const char *e = mtxt(MS_REVTXT, static_cast<uint32_t>(rd_les16(r)));
        // strncmp(e, rev, strlen(e)), by its sign.
        int c = 0;
        for (size_t i = 0; e[i]; ++i)
            if (e[i] != rev[i]) {
                c = static_cast<unsigned char>(e[i]) - static_cast<unsigned char>(rev[i]);
                break;
            }
        // Sorted order means that the rows after a greater ending are greater as well. A smaller
        // ending is just skipped, as a match may still follow.
        if (c > 0)
            break;
        if (c)
            continue;
        char out[40], code[8];
        // The reversed text was lowered, so this match ignores case; minfl_gen makes the final
        // check of capitals on the original text.
        if (minfl_gen(text, r[2], out, code, caps) &&
            mpwl_add(first, count, out, code, -1, mpwl_curflags, 0))
            return -1;
    }
    return 0;
}

// Adds ONE'S for a possessive and ONESELF for a reflexive pronoun. The comparison is exact, so a
// capitalised pronoun is found through its lowered spelling, which mseg_word passes separately.
int mrefl_piece(const char *text, int *count, int first)
{
    // Every word of both lists begins with one of these letters.
    if (!text[0] || !std::strchr("hmoty", text[0]))
        return 0;
    for (const char *p : possessives) {
        int c = std::strcmp(p, text);
        if (c > 0)
            break;
        if (!c)
            return mpwl_add(first, count, "ONE'S", "", -1, mpwl_curflags, 0);
    }
    for (const char *p : reflexives) {
        int c = std::strcmp(p, text);
        if (c > 0)
            break;
        if (!c)
            return mpwl_add(first, count, "ONESELF", "", -1, mpwl_curflags, 0);
    }
    return 0;
}

// Replaces each run of digits by __N__ and keeps the digits aside, joined by tabs: 3-4 becomes
// __N__-__N__ with the digits 3, tab, 4. Returns 1 when the piece was handled, 0 when there is no
// digit, the pattern is too long or the digits could not be stored, and -1 when the piece list is
// full.
int mnum_piece(const char *text, int *count, int first)
{
    char P[40], D[132];
    int pn = 0, dn = 0;
    bool digit = false, done = true;
    const char *s = text;
    while (*s) {
        if (pn >= 39) {
            done = false;
            break;
        }
        if (!isdig(*s)) {
            P[pn++] = *s++;
            continue;
        }
        // The placeholder takes five characters, so it must start at 34 or lower to fit into the
        // 39 that P can hold.
        if (pn > 34) {
            done = false;
            break;
        }
        digit = true;
        std::memcpy(P + pn, "__N__", 5);
        pn += 5;
        if (dn && dn < static_cast<int>(sizeof D) - 1)
            D[dn++] = '\t';
        while (*s) {
            // A point or comma belongs to the number only between two digits: 1,000.5 is one run,
            // while the point in 12. stays in the pattern. The run starts on a digit, so s[-1] is
            // not read before the text.
            bool take = isdig(*s) || ((*s == '.' || *s == ',') && isdig(s[-1]) && isdig(s[1]));
            if (!take)
                break;
            if (dn < static_cast<int>(sizeof D) - 1)
                D[dn++] = *s;
            ++s;
        }
    }
    P[pn] = '\0';
    D[dn] = '\0';
    if (!digit || !done)
        return 0;
    int off = morgsw_add(D);
    if (off < 0)
        return 0;
    // The tag carries the place of the stored digits, so the original numbers can be found again
    // from the piece.
    if (mpwl_add(first, count, P, "", -1, mpwl_curflags, static_cast<uint32_t>(off)))
        return -1;
    return 1;
}

// Turns digits followed by exactly th, st, nd or rd into __Nth__, with the digits stored apart:
// 21st stores 21. The suffix is not checked against the number, so 2th passes as well. Results are
// as in mnum_piece.
int mord_piece(const char *text, int *count, int first)
{
    if (!isdig(text[0]))
        return 0;
    size_t n = 0;
    while (isdig(text[n]))
        ++n;
    const char *suf = text + n;
    if (std::strlen(suf) != 2 || (std::strcmp(suf, "th") && std::strcmp(suf, "st") &&
                                  std::strcmp(suf, "nd") && std::strcmp(suf, "rd")))
        return 0;
    char D[40];
    copyn(D, text, n + 1 < sizeof D ? n + 1 : sizeof D);
    int off = morgsw_add(D);
    if (off < 0)
        return 0;
    if (mpwl_add(first, count, "__Nth__", "", -1, mpwl_curflags, static_cast<uint32_t>(off)))
        return -1;
    return 1;
}

// Fills position g, and g + 1 for a cut word, with the pieces of word w. Returns the number of
// positions used, or -1 when the piece list is full.
int mseg_word(int w, int g)
{
    const char *word = sntwtbl[w].text;
    uint16_t wf = sntwtbl[w].flags;
    // Position 1 starts the list; a later one starts where the last alternative of the position
    // before it ends, so that position must be complete.
    int first = g == 1 ? 0 : mgroup[g - 1].bound[mgroup[g - 1].nalt];
    pwlnum = first;
    mgroup_t &grp = mgroup[g];
    grp.bound[0] = static_cast<int16_t>(first);
    char forms[4][40];
    int nf = 1;
    copyn(forms[0], word, 40);
    int caps = 0;
    bool hasup = false;
    for (const char *s = word; *s; ++s)
        hasup = hasup || isup(*s);
    if ((wf & SNTW_CAPFOLD) && hasup) {
        bool lowered = false;
        // The spellings go from the word as written to the most lowered one. PARIS gives PARIS,
        // Paris and paris, with pARIS before the last one if SNTW_LOWFIRST is set too; Paris gives
        // only Paris and paris.
        copyn(forms[1], word, 40);
        for (int i = 1; forms[1][i]; ++i)
            if (isup(forms[1][i])) {
                forms[1][i] = tolow(forms[1][i]);
                lowered = true;
            }
        nf = 2;
        if (isup(forms[1][0])) {
            if (!lowered) {
                lower(forms[1], word, 40);
            } else if (wf & SNTW_LOWFIRST) {
                copyn(forms[2], word, 40);
                forms[2][0] = tolow(forms[2][0]);
                lower(forms[3], word, 40);
                nf = 4;
            } else {
                lower(forms[2], word, 40);
                nf = 3;
            }
        }
        // A single character that is not a capital, such as a point or a digit, is enough to clear
        // caps.
        bool allcap = word[0] != '\0';
        for (const char *s = word; *s; ++s)
            allcap = allcap && isup(*s);
        caps = allcap;
    } else if ((wf & SNTW_LOWFIRST) && isup(word[0])) {
        copyn(forms[1], word, 40);
        forms[1][0] = tolow(forms[1][0]);
        // A hyphenated word in title case is lowered after its hyphen too, so Well-Known gives
        // well-known. This happens at the first such hyphen only.
        if (islow(forms[1][1]))
            for (int i = 1; forms[1][i] && forms[1][i + 1]; ++i)
                if (forms[1][i] == '-' && isup(forms[1][i + 1]) && islow(forms[1][i + 2])) {
                    forms[1][i + 1] = tolow(forms[1][i + 1]);
                    break;
                }
        nf = 2;
    }
    // Cut words.
    uint8_t cut[MF_CUTROW] = {};
    bool iscut = false;
    // The first spelling found as a cut word replaces all the others: forms[0] becomes the text of
    // the first position and the remaining spellings are dropped.
    for (int f = 0; f < nf; ++f)
        if (msplit_find(forms[f], cut)) {
            auto base = static_cast<uint32_t>(rd_les16(cut));
            copyn(forms[0], mtxt(MS_CUTTXT, base + cut[3]), 40);
            nf = 1;
            iscut = true;
            break;
        }
    mcutmark[w] = iscut ? static_cast<uint8_t>(cut[2] >> 4) : 0;
    // Plain pieces.
    uint8_t ff[4];
    for (int f = 0; f < nf; ++f) {
        ff[f] = form_flags(forms[f], word);
        const char *code = "";
        if (caps) {
            bool low = false, up = false;
            for (const char *s = forms[f]; *s; ++s) {
                low = low || islow(*s);
                up = up || isup(*s);
            }
            // Only a spelling that kept its capitals gets the code UPC; the lowered ones of the
            // same word have none.
            if (!low && up)
                code = "UPC";
        }
        if (mpwl_add(first, &pwlnum, forms[f], code, -1, ff[f], 0))
            return -1;
    }
    // Derived pieces.
    mpwl_mark = 0;
    // Runs after all plain spellings are in, so that a derived piece equal to one of them is
    // dropped as a duplicate.
    for (int f = 0; f < nf; ++f) {
        mpwl_curflags = ff[f];
        // The irregular table is asked for the last, most lowered spelling only.
        if (f == nf - 1 && mirg_pieces(forms[f], &pwlnum, first))
            return -1;
        if (mbase_cand(forms[f], &pwlnum, first, caps) || mrefl_piece(forms[f], &pwlnum, first))
            return -1;
        // Numbers are looked for only in spellings that keep the word's first letter. The ordinal
        // reading goes first, as mnum_piece would also accept 21st and turn it into __N__st.
        if (ff[f] == 0 || ff[f] == 2) {
            bool dig = false;
            for (const char *s = forms[f]; *s; ++s)
                dig = dig || isdig(*s);
            if (dig) {
                int r = mord_piece(forms[f], &pwlnum, first);
                if (r == 0)
                    r = mnum_piece(forms[f], &pwlnum, first);
                if (r < 0)
                    return -1;
            }
        }
        // Counts the pieces once the first spelling is done, less the nf - 1 other plain
        // spellings. With first 0, three spellings and two derived pieces this is 5 - 2 = 3.
        if (f == 0 && nf > 1)
            mpwl_mark = static_cast<int16_t>(pwlnum - (nf - 1));
    }
    grp.bound[1] = static_cast<int16_t>(pwlnum);
    grp.nalt = 1;
    int nalt = iscut ? cut[2] & 0x0F : 0;
    if (!nalt)
        return 1;
    // The second position of a cut word: one alternative per part.
    auto base = static_cast<uint32_t>(rd_les16(cut));
    mgroup_t &g2 = mgroup[g + 1];
    g2.nalt = static_cast<uint8_t>(nalt);
    for (int k = 0; k < nalt; ++k) {
        // Each part starts its own range, so sorting and the duplicate test stay within one
        // alternative and two alternatives may hold the same piece.
        int start = pwlnum;
        g2.bound[k] = static_cast<int16_t>(start);
        char part[40];
        copyn(part, mtxt(MS_CUTTXT, base + cut[4 + k]), 40);
        if (mpwl_add(start, &pwlnum, part, "", -1, 0, 0))
            return -1;
        mpwl_curflags = 0;
        if (mirg_pieces(part, &pwlnum, start) || mbase_cand(part, &pwlnum, start, 0) ||
            mrefl_piece(part, &pwlnum, start))
            return -1;
    }
    g2.bound[nalt] = static_cast<int16_t>(pwlnum);
    return 2;
}

// Gives word w the position after those of word w - 1 and builds its pieces; 0, or -1 when
// positions or pieces run out.
int mpwl_setup(int w)
{
    int g = w == 0 ? 1 : mwordpos[w - 1].first + mwordpos[w - 1].npos;
    // Leaves room for g + 1 as well, because it is not known yet whether the word is a cut word.
    if (g + 2 >= MPOS_MAX)
        return -1;
    mwordpos[w].npos = 1;
    mwordpos[w].first = static_cast<int16_t>(g);
    int r = mseg_word(w, g);
    if (r < 0)
        return -1;
    if (r == 2)
        mwordpos[w].npos = 2;
    return 0;
}

// Finds the word that holds a position, searching down from the given word to the first one that
// starts at or before it. If word 2 has positions 3 and 4, position 4 gives 2. Word 0 is the
// answer when nothing else fits.
int mpwl_pos(int position, int word)
{
    if (position <= 1 || word <= 0)
        return 0;
    if (word > 99)
        word = 99;
    for (int w = word; w > 0; --w)
        if (mwordpos[w].first <= position)
            return w;
    return 0;
}

int mcut_get(const char *word)
{
    uint8_t row[MF_CUTROW];
    return word && msplit_find(word, row) ? row[2] >> 4 : 0;
}

int mcut_word(int word) { return word >= 0 && word < 100 ? mcutmark[word] : 0; }

int mwflag_get(int word) { return word >= 0 && word < 100 ? mwflag[word] & 1 : 0; }

// ---- candidate matcher ------------------------------------------------------

int mcand_match(const char *text, const drec *rec, const char *wordpat, const mmatch6 *m,
                int entry, mcapt *out, const char *capsrc)
{
    // A piece from the irregular table goes with starred entries only. Other pieces take both
    // kinds, except that a text beginning with # refuses starred ones.
    if (entry >= 0) {
        if (rec->star != '*')
            return 0;
    } else if (text[0] == '#' && rec->star == '*') {
        return 0;
    }
    // wcmatch gives 0 for a match. A text with capitals gets a second try in small letters, so a
    // pattern in small letters also accepts a capitalised word.
    if (wordpat && *wordpat && wcmatch(text, wordpat)) {
        char low[64];
        bool cap = false;
        for (const char *s = text; *s; ++s)
            cap = cap || isup(*s);
        if (!cap)
            return 0;
        lower(low, text, sizeof low);
        if (wcmatch(low, wordpat))
            return 0;
    }
    out->code[0] = '\0';
    if (m->pos && *m->pos) {
        char cap[sizeof rec->pos + 1];
        if (!rec->pos[0] || wcmatchcap(rec->pos, m->pos, cap))
            return 0;
        copyn(out->code, cap, sizeof out->code);
    }
    // Each flag byte lists bits that the entry's byte at the same place must all have: 0x41 is met
    // by 0x43 but not by 0x40. A zero byte in the entry fails.
    if (m->flags)
        for (size_t i = 0; m->flags[i]; ++i) {
            auto b = static_cast<uint8_t>(m->flags[i]);
            if (i >= sizeof rec->second)
                return 0;
            auto s = static_cast<uint8_t>(rec->second[i]);
            if (!s || (s & b) != b)
                return 0;
        }
    // A rule letter of * accepts any letter, but the entry must have one; a rule letter of 0 asks
    // nothing.
    if (m->l1 && (!rec->numl || (m->l1 != '*' && m->l1 != rec->numl)))
        return 0;
    if (m->l2 && (!rec->genl || (m->l2 != '*' && m->l2 != rec->genl)))
        return 0;
    out->text[0] = '\0';
    if (!m->head || !*m->head)
        return 1;
    // The entry must have a headword, yet the pattern is matched against capsrc, which the caller
    // chooses. The captured part becomes out->text.
    if (!rec->head[0])
        return 0;
    char cap[DREC_HEAD + 1];
    if (wcmatchcap(capsrc, m->head, cap))
        return 0;
    copyn(out->text, cap, sizeof out->text);
    return 1;
}

// ---- number words -----------------------------------------------------------

namespace {

void num_row(int i, const char **digits, const char **card, const char **ord)
{
    const uint8_t *r = mrow(MS_NUM, i, MF_ROW4);
    auto b = static_cast<uint32_t>(rd_les16(r));
    *digits = mtxt(MS_NUMTXT, b);
    *card = mtxt(MS_NUMTXT, b + r[2]);
    *ord = mtxt(MS_NUMTXT, b + r[3]);
}

// Hash indexes of the number rows' cardinal and ordinal words.
mtxtidx cardidx, ordidx;

const char *card_text(int i)
{
    const uint8_t *r = mrow(MS_NUM, i, MF_ROW4);
    return mtxt(MS_NUMTXT, static_cast<uint32_t>(rd_les16(r)) + r[2]);
}
const char *ord_text(int i)
{
    const uint8_t *r = mrow(MS_NUM, i, MF_ROW4);
    return mtxt(MS_NUMTXT, static_cast<uint32_t>(rd_les16(r)) + r[3]);
}
mtxtidx::ident num_ident()
{
    // Ties an index to one load of the dictionary by its generation, the table addresses and the
    // sizes, so an index built for another table can be told apart.
    return {mdic_gen, reinterpret_cast<uintptr_t>(mdic.sec[MS_NUM]),
            reinterpret_cast<uintptr_t>(mdic.sec[MS_NUMTXT]), mdic.len[MS_NUMTXT],
            static_cast<uint64_t>(mdic.numcnt), 0};
}

// Reads text as number words joined by '-' into A: 0 with *flags, -1 when
// a part is no number word, an ordinal stands before the end, or A would
// pass 39 characters.
int num_read(const char *text, const char *type, char A[40], int *flags, bool *ordinal)
{
    A[0] = '\0';
    *flags = 0;
    *ordinal = false;
    size_t al = 0;
    const char *s = text;
    for (;;) {
        const char *e = std::strchr(s, '-');
        size_t pl = e ? static_cast<size_t>(e - s) : std::strlen(s);
        // Cardinal words are unique and sorted: a binary search finds the
        // row the ordered scan would; ordinals are scanned at the end only.
        const char *dg = nullptr;
        char part[40];
        // An empty part is refused, which rules out empty text and a leading, doubled or trailing
        // hyphen.
        if (pl < 1 || pl > 39)
            return -1;
        std::memcpy(part, s, pl);
        part[pl] = '\0';
        char digits[40];
        if (mnumw_card(part, digits)) {
            dg = digits;
        } else if (!e && mtxtidx_ready(ordidx, num_ident(), mdic.numcnt, ord_text, MTO_ANY)) {
            int i = mtxtidx_find(ordidx, ord_text, part);
            if (i >= 0) {
                const char *c, *o;
                num_row(i, &dg, &c, &o);
                *ordinal = true;
            }
            if constexpr (memo_check) {
                // The scan's first row with the word: the same digits.
                const char *sd = nullptr;
                for (int k = 0; k < mdic.numcnt && !sd; ++k) {
                    const char *d, *c, *o;
                    num_row(k, &d, &c, &o);
                    if (!std::strcmp(o, part))
                        sd = d;
                }
                if ((sd == nullptr) != (dg == nullptr) || (sd && std::strcmp(sd, dg)))
                    memocheck_fail("ordinal-word index", std::string(dg ? dg : "none") + " for " + part,
                                   sd ? sd : "none");
            }
        } else if (!e) {
            // Without a usable index the rows are scanned in order, and the first one with the
            // word gives the digits.
            for (int i = 0; i < mdic.numcnt && !dg; ++i) {
                const char *d, *c, *o;
                num_row(i, &d, &c, &o);
                if (!std::strcmp(o, part)) {
                    dg = d;
                    *ordinal = true;
                }
            }
        }
        if (!dg)
            return -1;
        size_t dl = std::strlen(dg);
        // When the digits so far end in as many zeros as the new part is long, and are longer than
        // it, the part replaces those zeros: 20 and 1 give 21. Otherwise it is appended: 19 and 90
        // give 1990, and a further 5 gives 1995.
        bool zeros = al > dl;
        for (size_t k = 0; zeros && k < dl; ++k)
            zeros = A[al - dl + k] == '0';
        if (zeros) {
            std::memcpy(A + al - dl, dg, dl);
        } else {
            if (al + dl > 39)
                return -1;
            // MNUM_D records that parts were appended side by side, MNUM_E that an appended part
            // had more than two digits: 2 and 100 give 2100 with both flags.
            if (al) {
                *flags |= MNUM_D;
                if (dl > 2)
                    *flags |= MNUM_E;
            }
            std::memcpy(A + al, dg, dl);
            al += dl;
        }
        A[al] = '\0';
        if (!e)
            break;
        s = e + 1;
    }
    // An ordinal at the end is accepted only for the types card and frac.
    if (*ordinal && std::strcmp(type, "card") && std::strcmp(type, "frac"))
        return -1;
    return 0;
}

} // namespace

// Looks up one cardinal word; digits needs room for 40 bytes and becomes empty when the word is
// not found.
int mnumw_card(const char *word, char *digits)
{
    int i = mtxt_lookup(cardidx, num_ident(), mdic.numcnt, card_text, word, "cardinal-word index");
    if (i < 0) {
        digits[0] = '\0';
        return 0;
    }
    const char *d, *c, *o;
    num_row(i, &d, &c, &o);
    copyn(digits, d, 40);
    return 1;
}

int mnumw_is(const char *word)
{
    char d[40];
    return mnumw_card(word, d);
}

// Translates the parts one by one and keeps the hyphens, without merging as num_read does:
// twenty-one gives 20-1. Returns 0 with out empty when there is no hyphen or a part is not a
// cardinal word.
int mnumw_hyph(const char *word, char *out)
{
    out[0] = '\0';
    if (!std::strchr(word, '-'))
        return 0;
    size_t n = 0;
    const char *s = word;
    for (;;) {
        const char *e = std::strchr(s, '-');
        size_t pl = e ? static_cast<size_t>(e - s) : std::strlen(s);
        if (!pl && !e)
            break;  // a trailing hyphen stays
        char part[40], d[40];
        if (!pl || pl > 39)
            return out[0] = '\0', 0;
        std::memcpy(part, s, pl);
        part[pl] = '\0';
        // The bound counts the hyphen that may follow, so out needs 131 bytes with its NUL.
        if (!mnumw_card(part, d) || n + std::strlen(d) + 1 >= 131)
            return out[0] = '\0', 0;
        std::memcpy(out + n, d, std::strlen(d));
        n += std::strlen(d);
        if (e)
            out[n++] = '-';
        out[n] = '\0';
        if (!e)
            break;
        s = e + 1;
    }
    return n ? 1 : 0;
}

// Overwrites text with its digits, so the buffer needs 40 bytes whatever the length of the word.
// On -1 the text is unchanged. The mode selects the result: 0 gives the MNUM_E flag, a mode with
// high bits the MNUM_D flag, and any other mode is returned itself.
int mnumw_conv(char *text, const char *type, int mode)
{
    char A[40];
    int flags;
    bool ord;
    if (num_read(text, type, A, &flags, &ord))
        return -1;
    std::strcpy(text, A);
    if (mode == 0)
        return flags & MNUM_E;
    if (mode & 0xF0)
        return flags & MNUM_D;
    return mode;
}

int mnumw_digits(char *text, const char *type)
{
    char A[40];
    int flags;
    bool ord;
    if (num_read(text, type, A, &flags, &ord))
        return -1;
    // Parts that were merely set side by side are reported with 1 and the text keeps its words; it
    // is replaced only on 0.
    if (flags & MNUM_D)
        return 1;
    std::strcpy(text, A);
    return 0;
}

namespace {

// Which inflection rows carry a code mis_numstr reads (pl, frac, card),
// found once per load of morph.dic.
const std::vector<bool> &num_infl_rows()
{
    static std::vector<bool> rows;
    static ep_memo memo{"number inflection rows", ep_bit(EP_MORPHTBL)};
    // The size is compared as well, so that the vector can be indexed by any current row number.
    if (ep_memo_use(memo) != EP_USE || rows.size() != static_cast<size_t>(mdic.inflcnt)) {
        rows.assign(static_cast<size_t>(mdic.inflcnt), false);
        for (int i = 0; i < mdic.inflcnt; ++i) {
            const char *end, *repl, *code;
            infl_row(i, &end, &repl, &code);
            rows[static_cast<size_t>(i)] =
                !std::strcmp(code, "pl") || !std::strcmp(code, "frac") || !std::strcmp(code, "card");
        }
    }
    return rows;
}

} // namespace

// Tells whether a word is a number, in digits or words, plain or inflected. Any result of 0 or
// more means yes, and its value depends on the branch that matched; -1 means no.
int mis_numstr(const char *word)
{
    if (!word || !*word)
        return -1;
    if (std::strspn(word, ",-.:0123456789") == std::strlen(word))
        return 0;
    if (std::strlen(word) > 39)
        return -1;
    char copy[40];
    copyn(copy, word, sizeof copy);
    // The empty type makes num_read refuse ordinals, so these are left to the inflection rows
    // below.
    int r = mnumw_conv(copy, "", 0);
    if (r >= 0)
        return r;
    // The rows of other codes give no answer; they are tried only for the
    // trace minfl_gen may write.
    const std::vector<bool> &numrows = num_infl_rows();
    char last = word[std::strlen(word) - 1];
    // Rows are tried in table order, and the first that leads to a number decides the result.
    for (int i = 0; i < mdic.inflcnt; ++i) {
        if (!dtracesw && !numrows[static_cast<size_t>(i)])
            continue;
        const char *end, *repl, *code;
        infl_row(i, &end, &repl, &code);
        // Without capitals a row's ending has to end the word byte for byte,
        // so a different last byte fails before anything is generated.
        size_t el = std::strlen(end);
        if (el && end[el - 1] != last)
            continue;
        char base[40], oc[8];
        if (!minfl_gen(word, i, base, oc, 0))
            continue;
        if (!std::strcmp(code, "pl")) {
            // Covers plurals of digits: 1990s with the ending s leaves 1990, which is all digits.
            // Plurals of number words, such as twenties, go on to mnumw_conv with their base form.
            if (!std::strncmp(word, base, std::strlen(base)) && *base &&
                std::strspn(base, ",-.:0123456789") == std::strlen(base) && !std::strcmp(end, "s"))
                return 0;
            r = mnumw_conv(base, "pl", 0);
        } else if (!std::strcmp(code, "frac")) {
            // Mode 1 makes a recognised fraction return 1, while mode 16 below returns the MNUM_D
            // flag.
            r = mnumw_conv(base, "frac", 1);
        } else if (!std::strcmp(code, "card")) {
            r = mnumw_conv(base, "card", 16);
        } else {
            continue;
        }
        if (r >= 0)
            return r;
    }
    return -1;
}
