// The last-error code shared by the whole engine.
#include "env/derr.h"

static int derrcode = 0;

void derr_clear() { derrcode = 0; }

int derr_set(int code)
{
    if (derrcode == 0)
        derrcode = code;
    return code;
}

int derr_get() { return derrcode; }
