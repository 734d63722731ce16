// Neutral stages: nothing changed, no division recorded, no retry made.
#include "morph/mstage.h"

uint32_t mretry_cnt = 0;

int mdef_pos() { return 0; }
int mquote_stage(int) { return 0; }
int mpropn_stage(int) { return 0; }
int mtitle_stage(int) { return 0; }
int minfhd_stage() { return 0; }
int mhyph_stage() { return 0; }
int mconn_stage() { return 0; }
int mabbr_stage() { return 0; }
int mprune_stage() { return 0; }
int mnum_stage() { return 0; }
int mnamsem_stage() { return 0; }
int mparen_stage(int) { return 0; }
int ddefexpand() { return 0; }
int mretry_clr() { return 0; }
int mundef_retry(int) { return 0; }
int mpatch_contract_be(int) { return 0; }
int mname_find(const char *, int *) { return 0; }
int mhalf_amount(const char *, char *) { return 0; }
int mmoney_amount(int, const char *, char *) { return 0; }
int mmult_word(int, const char *, char *, int) { return 0; }
int mis_secondnum(int) { return 0; }
int mdiv_ispart(int) { return 0; }
int mdiv_iswhole(int) { return 0; }
