// Neutral sentence reader: consumes one sentence's worth of characters and
// produces no lattice, so the driver ends with count 0 at the text's end.
#include <cstring>

#include "env/dtext.h"
#include "mcon/mcon.h"

int mconread(int, int)
{
    for (;;) {
        int c = dapi_getc();
        if (c <= 0)
            return 1;
    }
}
int mconstr(const char *, char *out)
{
    out[0] = '\0';
    return 0;
}
int mcon_isrd(const char *) { return 0; }
int mendsdot(const char *) { return 0; }
int mcon_inmorph() { return 0; }
