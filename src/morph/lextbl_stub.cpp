// Neutral lexical table: no field has a priority.
#include "morph/lextbl.h"

void lxfld_setprio(const char *) {}
int lxfld_prio(const char *) { return 0; }
