// Neutral lattice: no node is ever added, so every sentence is empty.
#include "morph/mswlist.h"

swrec swlist[SWMAX];
uint8_t swnum = 0;

const char *morgsw_get(int node) { return swlist[node].word; }
int morgsw_add(const char *) { return -1; }
const char *morgsw_ptr(int) { return ""; }
