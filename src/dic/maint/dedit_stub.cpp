// Neutral editing: nothing registered, no candidate.
#include "dic/maint/dedit.h"

int dadd_check(int, const char *, const char *, const char *, const char *, const char *, char *, int)
{
    return 0;
}
int dkouho_get(const char *, char **, int *, int) { return -3; }
int ddel_word(const char *, const char *, const char *) { return 0; }
