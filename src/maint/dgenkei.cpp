// Base-form candidates.  The word is tried as written, with its inner
// capitals lowered and wholly lowered; every suffix rule whose pattern
// matches the part-of-speech code and whose suffix ends the form gives one
// candidate (the form cut before the suffix, plus the replacement).  The
// rules are one table, searched in order, so the candidates come in table
// order: "stopping" as a verb gives stopping, stopp, stoppe, stop.
#include "maint/dgenkei.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "env/wcmatch.h"

// Leads an inflected English word back to the base forms that suffix rules allow for its part of
// speech. dgenkei_pos finds the part of speech in this table and hands its code to dgenkei_gen,
// which writes the word and its candidates as rows closed by an empty row; dgenkei_pos then joins
// them into one text. The rules sit in a table built at compile time. Rows follow its order, so
// when space runs out it is the later candidates that are lost. dgenkei_pos works in the shared
// dgk_rows and overwrites it for each word it generates.
const dregpos regpos_ej[DREGPOS_ROWS] = {
    {"n", "\xcc\xbe\xbb\xec", 0},                                  // 名詞
    {"nam", "\xb8\xc7\xcd\xad\xcc\xbe\xbb\xec", 0},                // 固有名詞
    {"nu", "\xc3\xb1\xb0\xcc\xcc\xbe\xbb\xec", 0},                 // 単位名詞
    {"vt", "\xc2\xbe\xc6\xb0\xbb\xec", 5},                         // 他動詞
    {"vi", "\xbc\xab\xc6\xb0\xbb\xec", 5},                         // 自動詞
    {"adj", "\xb7\xc1\xcd\xc6\xbb\xec", 1},                        // 形容詞
    {"adv", "\xc9\xfb\xbb\xec", 0},                                // 副詞
    {"pre", "\xc1\xb0\xc3\xd6\xbb\xec", 0},                        // 前置詞
    {"cjsp", "\xbd\xbe\xc2\xb0\xc9\xfb\xbb\xec\xc0\xe1", 0},       // 従属副詞節
    {"vpti", "\xcc\xdc\xc5\xaa\xb8\xec\xa4\xf2\xc9\xac\xcd\xd7\xa4\xc8\xa4\xb9\xa4\xeb\xc6\xb0\xbb\xec\xb6\xe7", 5},
    {"vpi", "\xcc\xdc\xc5\xaa\xb8\xec\xa4\xf2\xc9\xac\xcd\xd7\xa4\xc8\xa4\xb7\xa4\xca\xa4\xa4\xc6\xb0\xbb\xec\xb6\xe7", 5},
    {"prep", "\xc1\xb0\xc3\xd6\xbb\xec\xb6\xe7", 0},               // 前置詞句
    {"advp", "\xc9\xfb\xbb\xec\xb6\xe7", 0},                       // 副詞句
    {"s", "\xca\xb8", 0},                                          // 文
    {"v", "\xc6\xb0\xbb\xec", 5},                                  // 動詞
    {"v*", "\xc2\xbe\xc6\xb0\xbb\xec", 5},                         // 他動詞
};

char dgk_rows[DGK_ROWS][DGK_ROWLEN];

namespace {


// The consonants whose doubling before an ending is undone.
constexpr std::string_view DOUBLED = "bcdfghjklmnpqrstvwxyz";
// The letters before "ing" that may stand for a dropped "e".
constexpr std::string_view BEFORE_ING = "abcdfghjklmnpqrstuvwxyz";

// Suffixes and replacements are copied in because make_table builds many of them in loop-local
// arrays that a stored pointer would outlive. The patterns are string literals, so a pointer is
// enough for them.
struct gktable {
    std::array<const char *, DGK_RULES> pat{};  // matched against the code
    std::array<std::array<char, 8>, DGK_RULES> suf{};
    std::array<std::array<char, 4>, DGK_RULES> rep{};
    std::array<unsigned char, DGK_RULES> sufn{}, repn{};
    int n = 0;

    constexpr void add(const char *pat, std::string_view s, std::string_view r)
    {
        for (size_t i = 0; i < s.size(); ++i)
            suf[n][i] = s[i];
        for (size_t i = 0; i < r.size(); ++i)
            rep[n][i] = r[i];
        sufn[n] = static_cast<unsigned char>(s.size());
        repn[n] = static_cast<unsigned char>(r.size());
        this->pat[n] = pat;
        ++n;
    }
};

constexpr gktable make_table()
{
    gktable t;
    t.add("n*", "'s", "");
    t.add("n*", "s", "");
    t.add("n*", "es", "");
    t.add("n*", "ies", "y");
    t.add("n*", "ves", "fe");
    t.add("n*", "ves", "f");
    t.add("v*", "s", "");
    t.add("v*", "es", "");
    t.add("v*", "ies", "y");
    t.add("v*", "ves", "fe");
    t.add("v*", "ves", "f");
    t.add("v*", "d", "");
    t.add("v*", "ed", "");
    t.add("v*", "ied", "y");
    t.add("v*", "ing", "");
    // Puts back an e dropped before "ing": "taking" ends in "king" and gives "take". Two letters
    // differ: "aing" becomes a bare "e", and "ying" becomes "ie", so "dying" gives "die".
    for (char x : BEFORE_ING) {
        char s[5] = {x, 'i', 'n', 'g', 0};
        char r[3] = {x, 'e', 0};
        if (x == 'a')
            t.add("v*", s, "e");
        else if (x == 'y')
            t.add("v*", s, "ie");
        else
            t.add("v*", s, r);
    }
    for (char x : DOUBLED) {
        char s[6] = {x, x, 'i', 'n', 'g', 0};
        char r[2] = {x, 0};
        // A final c is doubled as "ck", so "panicking" loses "cking" and gets "c" back: "panic".
        if (x == 'c')
            s[1] = 'k';
        t.add("v*", s, r);
    }
    // The pattern takes in both adj and adv. "bigger" gives "bigg", "bigge" and, by the
    // doubled-consonant rule below, "big".
    t.add("ad*", "er", "");
    t.add("ad*", "er", "e");
    t.add("ad*", "ier", "y");
    for (char x : DOUBLED) {
        char s[5] = {x, x, 'e', 'r', 0};
        char r[2] = {x, 0};
        t.add("ad*", s, r);
    }
    t.add("ad*", "est", "");
    t.add("ad*", "est", "e");
    t.add("ad*", "iest", "y");
    for (char x : DOUBLED) {
        char s[6] = {x, x, 'e', 's', 't', 0};
        char r[2] = {x, 0};
        t.add("ad*", s, r);
    }
    return t;
}

constexpr gktable gkrules = make_table();
// Catches a DGK_RULES set too high, which would leave slots with a null pattern for dgenkei_gen to
// walk into. Set too low, it already fails to compile, since constant evaluation may not index
// past the arrays.
static_assert(gkrules.n == DGK_RULES, "the suffix table holds every rule");

// Adds cand as a new row unless an earlier row holds it: false when the
// limit is reached and the generation ends.
bool addrow(char (*rows)[DGK_ROWLEN], int &count, int maxrows,
            std::string_view cand)
{
    for (int i = 0; i < count; ++i)
        if (cand == rows[i])
            return true;
    // One row stays free for the empty row that ends the list: with maxrows 40, count stops at 39.
    if (count + 1 >= maxrows)
        return false;
    size_t n = cand.size() < DGK_ROWLEN - 1 ? cand.size() : DGK_ROWLEN - 1;
    std::memcpy(rows[count], cand.data(), n);
    rows[count][n] = '\0';
    ++count;
    return true;
}

} // namespace

int dregpos_find(const char *pos)
{
    // The first match wins. Two rows share one Japanese name, so that name finds "vt", and the
    // last row is reached only by its code "v*".
    for (int i = 0; i < DREGPOS_ROWS; ++i)
        if (std::strcmp(pos, regpos_ej[i].jname) == 0 ||
            std::strcmp(pos, regpos_ej[i].code) == 0)
            return i;
    return -1;
}

int dgenkei_gen(const char *code, const char *word, char (*rows)[DGK_ROWLEN],
                int maxrows)
{
    if (maxrows < 1)
        return 1;
    // Emptied before the length checks, so a refused word leaves an empty list and not the rows of
    // the previous word.
    rows[0][0] = '\0';
    std::string_view w(word);
    if (w.size() >= DGK_ROWLEN)
        return 1;
    size_t part = 0;
    // Counts bytes since the last blank; a part of 39 bytes passes and one of 40 is refused.
    for (char c : w) {
        part = c == ' ' ? 0 : part + 1;
        if (part >= DGK_PARTMAX)
            return 1;
    }
    std::memcpy(rows[0], w.data(), w.size());
    rows[0][w.size()] = '\0';
    int count = 1;
    // With two rows or fewer there is no room for a candidate: the word takes row 0 and the end
    // mark row 1, if there is one.
    if (maxrows <= 2) {
        if (maxrows > 1)
            rows[1][0] = '\0';
        return 0;
    }
    // For "McDonalds" the three forms are "McDonalds", "Mcdonalds" and "mcdonalds". The lowered
    // forms only feed the suffix rules; they are not added as rows themselves.
    std::string forms[3] = {std::string(w), std::string(w), std::string(w)};
    for (size_t i = 0; i < w.size(); ++i) {
        char c = w[i];
        if (c < 'A' || c > 'Z')
            continue;
        forms[2][i] = static_cast<char>(c - 'A' + 'a');
        if (i > 0 && w[i - 1] != ' ')
            forms[1][i] = forms[2][i];
    }
    bool more = true;
    for (int f = 0; f < 3 && more; ++f) {
        bool again = false;
        // A form equal to an earlier one would only repeat the same candidates, so it is skipped.
        for (int e = 0; e < f; ++e)
            again = again || forms[e] == forms[f];
        if (again)
            continue;
        std::string_view form(forms[f]);
        for (int r = 0; r < DGK_RULES && more; ++r) {
            if (wcmatch(code, gkrules.pat[r]) != 0)
                continue;
            std::string_view suf(gkrules.suf[r].data(), gkrules.sufn[r]);
            // The form must be longer than the suffix, which keeps substr in range and every
            // candidate non-empty; an empty one would end the list early. "sing" as a verb gives
            // "s" through "ing", but the rule for "sing" is passed over.
            if (form.size() <= suf.size() ||
                form.substr(form.size() - suf.size()) != suf)
                continue;
            std::string cand(form.substr(0, form.size() - suf.size()));
            cand.append(gkrules.rep[r].data(), gkrules.repn[r]);
            more = addrow(rows, count, maxrows, cand);
        }
    }
    rows[count][0] = '\0';
    return 0;
}

int dgenkei_pos(const char *word, const char *pos, char *out, size_t size)
{
    if (size > 0)
        out[0] = '\0';
    int row = dregpos_find(pos && pos[0] ? pos : "\xcc\xbe\xbb\xec");
    if (row < 0)
        return -1;
    // The result is not checked: a refused word leaves row 0 empty, so out stays "" and the return
    // is still 0.
    dgenkei_gen(regpos_ej[row].code, word ? word : "", dgk_rows, DGK_ROWS);
    size_t used = 0;
    for (int i = 0; i < DGK_ROWS && dgk_rows[i][0]; ++i) {
        size_t n = std::strlen(dgk_rows[i]);
        // Room is needed for the form, its 0x11 and the NUL. The first form that does not fit ends
        // the copy, even if a later one is shorter: with size 10, "taking" uses 7 bytes and "tak"
        // would need 5 more, so only "taking" goes out.
        if (used + n + 2 > size)
            break;
        std::memcpy(out + used, dgk_rows[i], n);
        used += n;
        out[used++] = '\x11';
        out[used] = '\0';
    }
    return 0;
}
