// The fixed answers of the left-out features (see dstub.h).
#include "env/dstub.h"

int dstub_neg1() { return -1; }
void dstub_void() {}
int dstub_zero1() { return 0; }
int dstub_zero2() { return 0; }
void mstub_nop1() {}
void mstub_nop2() {}
