// Storage of the sentence word table.
#include "mcon/sntw.h"

sntword sntwtbl[SNTW_MAX];
int mcon_count = 0;
int mcon_captext = 1;
int mcon_captitle = 2;
