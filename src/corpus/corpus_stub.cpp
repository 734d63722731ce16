// Neutral corpus database: nothing learnt, nothing written.
#include "corpus/corpus.h"

int cdb_init_create(int, const char *, const char *, int) { return 0; }
int cdb_term(int) { return 0; }
int crl_make(int, const void *) { return 0; }
int crl_renew(int) { return 0; }
