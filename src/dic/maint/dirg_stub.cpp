// Neutral irregular merge: nothing to merge.
#include "dic/maint/dirg.h"

int merge_usrirgdic(const char *) { return 0; }
