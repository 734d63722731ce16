// The morphology's table for the sentence reader (see mreader.h).
#include "morph/mreader.h"

#include <cstring>

#include "morph/morph.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"

// Gives the sentence reader access to the swlist lattice through a table of function pointers that
// mreader_bind hands over. The reader then reads nodes, follows links and changes flags, part of
// speech or properties by node index. The entries are positional, so they must keep the member
// order of mcon_morph.
const mcon_morph mreader_table = {mana_series, mres_first,    mres_count, mcut_word,  mwflag_get,
                                  mpwl_pos,    mis_morphword, mis_name4,  mis_numstr, mis_name0,
                                  mlat_nodes,  mlat_setnodes, mlat_node,  mlat_link,  mlat_flags,
                                  mlat_pos,    mlat_prop};

void mreader_bind() { mcon_bindmorph(&mreader_table); }

int mlat_nodes() { return msw_count(); }

void mlat_setnodes(int n) { msw_setcount(n); }

int mlat_node(int k, mcon_node *out)
{
    if (k < 0 || k >= SWMAX)
        return -1;
    const swrec &s = swlist[k];
    out->word = s.word;
    out->pos = s.pos;
    out->dref = s.dref;
    out->position = s.position;
    out->span = s.span;
    return 0;
}

int mlat_link(int k, int i, int back)
{
    if (k < 0 || k >= SWMAX || i < 0 || i >= SWLINKS)
        return -1;
    int m = back ? swlist[k].prev[i] : swlist[k].next[i];
    return m < SWMAX ? m : -1;
}

void mlat_flags(int k, uint16_t set, uint16_t clear)
{
    if (k < 0 || k >= SWMAX)
        return;
    // Clear is applied after set, so a bit given in both ends up cleared: flags 1, set 6, clear 2
    // gives 5.
    swlist[k].flags = static_cast<uint16_t>((swlist[k].flags | set) & ~clear);
}

void mlat_pos(int k, const char *pos)
{
    if (k < 0 || k >= SWMAX)
        return;
    char *to = swlist[k].pos;
    // Leaves room for the terminator, so a longer name is cut to fit.
    size_t n = strnlen(pos, sizeof swlist[k].pos - 1);
    std::memcpy(to, pos, n);
    to[n] = 0;
}

void mlat_prop(int k, const char *name, const char *value, int mode)
{
    if (k < 0 || k >= SWMAX)
        return;
    pcreplace(&swlist[k].pclist, name, value, mode);
}
