// The reader's morphology table, pointing at the morphology by default.
#include "mcon/mcon_morph.h"
#include "morph/morph.h"

namespace {
const mcon_morph mcon_default = {mana_series, mres_first,    mres_count, mcut_word,    mwflag_get,
                                 mpwl_pos,    mis_morphword, mis_name4,  mis_numstr,
                                 mis_name0};
} // namespace

const mcon_morph *mcon_mtab = &mcon_default;
void mcon_setmorph(const mcon_morph *table) { mcon_mtab = table ? table : &mcon_default; }
