// Neutral morphology: nothing to load, no word analysed.
#include "morph/morph.h"

int minit_morph() { return 0; }
void mfree_morph() {}
int mana_series(int, int) { return -1; }
int mres_first() { return 0; }
int mres_count() { return 0; }
int mana_word(const char *) { return -1; }
int mana_text(const char *, int) { return 0; }
void mkey_srch(const char *, drec *, int) {}
int mcut_get(const char *) { return 0; }
int mwflag_get(int) { return 0; }
int mpwl_pos(int, int word) { return word; }
int mis_morphword(const char *) { return 0; }
int mis_name0(const char *) { return 0; }
int mis_name4(const char *) { return 0; }
int mis_numstr(const char *) { return -1; }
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
