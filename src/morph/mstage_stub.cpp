// Neutral stages: nothing changed, no division recorded, no retry made.
#include "morph/mstage.h"

int mpropn_stage(int) { return 0; }
int mname_find(const char *, int *) { return 0; }
