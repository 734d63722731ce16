// Neutral stages: nothing changed, no division recorded.
#include "morph/mstage.h"

int mretry_clr() { return 0; }
int mundef_retry() { return 0; }
int mdiv_ispart(int) { return 0; }
int mdiv_iswhole(int) { return 0; }
