// Neutral morphology: nothing to load, no word analysed.
#include "morph/morph.h"

int minit_morph() { return 0; }
void mfree_morph() {}
int mana_series(int, int) { return -1; }
int mres_first() { return 0; }
int mres_count() { return 0; }
int mana_word(const char *) { return -1; }
int mana_text(const char *, int) { return 0; }
int mcut_get(const char *) { return 0; }
int mwflag_get(int) { return 0; }
int mpwl_pos(int, int word) { return word; }
int mis_morphword(const char *) { return 0; }
int mis_name0(const char *) { return 0; }
int mis_name4(const char *) { return 0; }
int mis_numstr(const char *) { return 0; }
int mpos_renum() { return 0; }
