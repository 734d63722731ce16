#include "ejmtdic.h"
extern "C" int ejmtdic_done_init(void) { return 1; }
