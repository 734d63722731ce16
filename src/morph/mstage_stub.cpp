// Neutral stages: nothing changed, no division recorded, no retry made.
#include "morph/mstage.h"

uint32_t mretry_cnt = 0;

int mpropn_stage(int) { return 0; }
int mretry_clr() { return 0; }
int mundef_retry(int) { return 0; }
int mpatch_contract_be(int) { return 0; }
int mname_find(const char *, int *) { return 0; }
int mdiv_ispart(int) { return 0; }
int mdiv_iswhole(int) { return 0; }
