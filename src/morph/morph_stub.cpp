// Neutral morphology: nothing to load.  The series driver takes every word
// whole: word i gets one position and one "x" node; the empty end word adds
// the end node and links the nodes in a chain, so that a sentence of n
// words is the lattice start, n "x" nodes, end.
#include <cstring>

#include "mcon/sntw.h"
#include "morph/morph.h"
#include "morph/mswlist.h"

namespace {

uint8_t mstart[SNTW_MAX + 1];  // first node of each word
int mnext = 0;                 // next word number expected
int mfirst = 0, mcount = 0;

void mnode(int n, const char *word, const char *pos, int position, uint16_t flags)
{
    swrec &s = swlist[n];
    std::memset(&s, 0, sizeof s);
    std::strncpy(s.word, word, sizeof s.word - 1);
    std::strcpy(s.pos, pos);
    s.position = static_cast<uint8_t>(position);
    s.span = 1;
    s.flags = static_cast<uint16_t>(flags & 0xDF7F);
    s.pclist = 65535;
    for (int32_t &x : s.sect)
        x = -1;
    std::memset(s.next, SWEND, sizeof s.next);
    std::memset(s.prev, SWEND, sizeof s.prev);
    s.longoff = -1;
}

} // namespace

int minit_morph() { return 0; }
void mfree_morph() {}
int mana_series(int word, int)
{
    mcount = 0;
    if (word < 0 || word >= SNTW_MAX || word > mnext)
        return -1;
    if (word == 0) {
        mnode(0, "", "", 0, 0);
        mstart[0] = 1;
    }
    int n = mstart[word];
    if (n >= SWMAX - 1)
        return -1;
    const sntword &w = sntwtbl[word];
    mnode(n, w.text, w.text[0] ? "x" : "", word + 1, w.text[0] ? w.flags : 0);
    swnum = static_cast<uint8_t>(n + 1);
    if (!w.text[0])
        for (int k = 0; k + 1 < swnum; ++k) {
            swlist[k].next[0] = static_cast<uint8_t>(k + 1);
            swlist[k + 1].prev[0] = static_cast<uint8_t>(k);
        }
    mnext = word + 1;
    mstart[word + 1] = swnum;
    mfirst = n;
    mcount = 1;
    return 0;
}
int mres_first() { return mfirst; }
int mres_count() { return mcount; }
int mana_word(const char *) { return -1; }
int mana_text(const char *, int) { return 0; }
void mkey_srch(const char *, drec *, int) {}
int mcut_get(const char *) { return 0; }
int mwflag_get(int) { return 0; }
int mpwl_pos(int position, int word)
{
    return position <= 1 || word <= 0 ? 0 : (position - 1 < word ? position - 1 : word);
}
int mis_morphword(const char *) { return 0; }
int mis_name0(const char *) { return 0; }
int mis_name4(const char *) { return 0; }
int mis_numstr(const char *word)
{
    if (!*word)
        return -1;
    return std::strspn(word, ",-.:0123456789") == std::strlen(word) ? 0 : -1;
}
int mpos_renum() { return 0; }
int mdic_look1(const char *) { return 0; }
int mdic_look2(const char *, const char *) { return 0; }
drec mdic_recs[DREC_MAX];

const uint8_t *mirg_rec = nullptr;
const char *mirg_txt = nullptr;
uint32_t mirg_num = 0;
uint32_t mirg_txtsize = 0;
const uint8_t *mirg_sysrec = nullptr;
const char *mirg_systxt = nullptr;
uint32_t mirg_sysnum = 0;
uint32_t mirg_syspool = 0;
