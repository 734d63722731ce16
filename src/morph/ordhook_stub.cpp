// Empty hooks of the ordering rules: they take their arguments and
// answer 0 until the sentence stages give them a body.
#include "morph/ordrule.h"

int hk_nop_a(int, int, int, void *) { return 0; }
int hk_nop_b(int, int, int, int *, int, int, int) { return 0; }
int hk_nop_c(int, int, int, void *) { return 0; }
int hk_nop_d(int, int, int, void *) { return 0; }
