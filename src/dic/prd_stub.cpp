// Neutral priority and mask dictionaries: nothing preferred, nothing hidden.
#include "dic/prd.h"

// Answers every dictionary call with a constant, ignoring arguments and keeping no state, so call
// order does not matter; the names returned are static empty strings, never null.
const char *dpri_fname(const char *) { return ""; }
int prd_open(const char *) { return 0; }
int dpri_close(const char *, int) { return 0; }
int dpri_reload(const char *) { return 0; }
const char *dtem_fname(const char *) { return ""; }
int dtem_close(const char *) { return 0; }
int dtem_inuse(const char *) { return 0; }
int maskdic_open() { return -6; }
void maskdic_close() {}
// The value is dropped: maskdic_ready still returns 0 after maskdic_setready(1).
void maskdic_setready(int) {}
int maskdic_ready() { return 0; }
// The writable buffer is left untouched, even though 0 is returned.
int maskdic_op(const char *, const char *, char *, int) { return 0; }
int prd_op(int, const char *, const char *) { return 0; }
