// The name stages at the end of a sentence: a name or unknown word takes
// in a possessive apostrophe that follows it, capitalised unknown words of
// a sentence not written in title case become names, and plural-looking
// names of the "ts" class get the number letter 's'.
#include <cstring>
#include <vector>

#include "env/dsw.h"
#include "env/wcmatch.h"
#include "mcon/sntw.h"
#include "morph/morph.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"

namespace {

bool attached(int w) { return (sntwtbl[w].flags & SNTW_ATTACHED) != 0; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }

int pmatch(int n, const char *name, const char *pattern)
{
    pclist h = swlist[n].pclist;
    return h == PC_EMPTY ? 1 : pcmatch(&h, name, pattern);
}

// The possessive test of an attached "'" at word w: the nodes ending right
// before it with a qualifying part of speech take it in.
void possessive(int w, std::vector<int> &seen)
{
    const char *prev = sntwtbl[w - 1].text;
    size_t l = std::strlen(prev);
    if (!l || (prev[l - 1] != '.' && prev[l - 1] != 's'))
        return;
    bool dot = prev[l - 1] == '.';
    int at = mwordpos[w].first;
    for (int n = 1; n < swnum; ++n) {
        swrec &s = swlist[n];
        if (!s.span || !s.word[0] || s.position + s.span != at)
            continue;
        bool ok = dot ? (!std::strcmp(s.pos, "nam") || !std::strcmp(s.pos, "fixs"))
                      : (!std::strcmp(s.pos, "nud") || wcmatch(s.pos, "nam*") == 0);
        if (!ok)
            continue;
        ++s.span;
        pclist h = s.pclist;
        int r = pcupdate(&h, "frm", "pos", PC_APPEND);
        if (r < 0)
            dtrace("*** property update error %d\n", r);
        s.pclist = h;
    }
    seen.push_back(at);
}

// Scans the sentence words from w by step: 1 when a lower-case word not in
// the morphology word list comes before any capitalised word.
bool plain_before_capital(int w, int step, int last)
{
    for (; step < 0 ? w >= 1 : w <= last; w += step) {
        char c = sntwtbl[w].text[0];
        if (upper(c))
            return false;
        if (lower(c) && !mis_morphword(sntwtbl[w].text))
            return true;
    }
    return false;
}

} // namespace

int mquote_stage(int n)
{
    bool open = false;
    std::vector<int> seen;
    for (int w = 0; w < n && w < SNTW_MAX; ++w) {
        const char *t = sntwtbl[w].text;
        bool next = w + 1 < n && sntwtbl[w + 1].text[0] && attached(w + 1);
        if (!std::strcmp(t, "`")) {
            if (next)
                open = true;
        } else if (!std::strcmp(t, "'")) {
            if (!attached(w)) {
                if (next)
                    open = true;
            } else if (open) {
                open = false;
            } else if (w > 0) {
                possessive(w, seen);
            }
        }
    }
    for (int at : seen) {
        bool still = false;
        for (int m = 1; m < swnum; ++m)
            if (swlist[m].span && swlist[m].position + swlist[m].span == at)
                still = true;
        if (still)
            continue;
        for (int m = 1; m < swnum; ++m)
            if (swlist[m].position == at)
                swlist[m].span = 0;
    }
    return 0;
}

int mtitle_stage(int n)
{
    for (int k = 1; k < swnum; ++k) {
        swrec &s = swlist[k];
        if (!s.span || !s.word[0] || s.position <= 1 || !upper(s.word[0]) || std::strcmp(s.pos, "nud"))
            continue;
        int w = swspan[k][0];
        bool name = w >= 0 && w < SNTW_MAX &&
                    (plain_before_capital(w - 1, -1, n - 1) || plain_before_capital(w + 1, 1, n - 1));
        for (int m = 1; m < swnum && !name; ++m)
            if (swlist[m].span && swlist[m].word[0] && swlist[m].position + 1 == s.position &&
                swlist[m].pos[0] == 'n' && pmatch(m, "ssem", "title") == 0)
                name = true;
        if (name)
            std::strcpy(s.pos, "namu");
    }
    return 0;
}

int mnamsem_stage()
{
    for (int k = 1; k < swnum; ++k) {
        swrec &s = swlist[k];
        size_t l = std::strlen(s.word);
        if (!s.span || !l || s.number != 'd' || wcmatch(s.pos, "nam*") != 0 || s.word[l - 1] != 's' ||
            pmatch(k, "sem", "ts") != 0)
            continue;
        char fr[PC_TEXTMAX];
        pclist h = s.pclist;
        if (pcstring(&h, "frd.fr", fr) != 0 || std::strchr(fr, 't'))
            s.number = 's';
    }
    return 0;
}
