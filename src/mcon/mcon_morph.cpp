// The reader's morphology table: the bound morphology's, or until one is
// bound a table that answers as if there were none.
#include "mcon/mcon_morph.h"

namespace {

// Keeps two pointers, the bound table and the one in use, both starting at a stub table whose
// series, node, link and numstr entries give -1 and whose counts and other tests give 0, so
// callers can use the table before any binding without a null check.
int none_series(int, int) { return -1; }
int none_zero() { return 0; }
int none_word(int) { return 0; }
int none_pwlpos(int, int) { return 0; }
int none_test(const char *) { return 0; }
int none_numstr(const char *) { return -1; }
void none_setnodes(int) {}
int none_node(int, mcon_node *) { return -1; }
int none_link(int, int, int) { return -1; }
void none_flags(int, uint16_t, uint16_t) {}
void none_pos(int, const char *) {}
void none_prop(int, const char *, const char *, int) {}

const mcon_morph mcon_none = {none_series, none_zero,     none_zero,  none_word,     none_word,
                              none_pwlpos, none_test,     none_test,  none_numstr,   none_test,
                              none_zero,   none_setnodes, none_node,  none_link,     none_flags,
                              none_pos,    none_prop};

const mcon_morph *mcon_bound = &mcon_none;

} // namespace

const mcon_morph *mcon_mtab = &mcon_none;

void mcon_setmorph(const mcon_morph *table) { mcon_mtab = table ? table : mcon_bound; }

void mcon_bindmorph(const mcon_morph *table)
{
    // Compared before mcon_bound changes: the table in use follows the new binding only if it was
    // the bound one, so a separately installed table stays.
    bool inuse = mcon_mtab == mcon_bound;
    mcon_bound = table ? table : &mcon_none;
    if (inuse)
        mcon_mtab = mcon_bound;
}
