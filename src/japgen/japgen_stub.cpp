// Neutral generation: no rules loaded.
#include "japgen/japgen.h"

int jm_load() { return 0; }
void jm_free() {}
