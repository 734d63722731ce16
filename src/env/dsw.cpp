// Engine-wide switches: storage, setters and the trace printer.
#include "env/dsw.h"

#include <cstdarg>
#include <cstdio>

#include "env/derr.h"
#include "plat/plat.h"

uint8_t sysmode = 0;
uint32_t dcharcode = 0;
uint32_t dlockmode = 0;
uint32_t dqmode = 0;
uint32_t dqmodeval = 1;
uint32_t djstylesw = 0;
uint32_t dtracesw = 0;
uint32_t dtagreadsw = 0;
uint32_t dtagbacksw = 0;
uint32_t dmsglang = 1;

int dset_charcode(int v)
{
    // The test runs on the signed value before the cast, and a refused value leaves through
    // derr_set with dcharcode untouched.
    if (v < 0 || v > 1)
        return derr_set(DERR_CHARCODE);
    dcharcode = static_cast<uint32_t>(v);
    return 0;
}

// Range checks come before the cast, so -1 falls back to 0 instead of becoming 4294967295.
void dset_lockmode(int v) { dlockmode = (v >= 0 && v <= 2) ? static_cast<uint32_t>(v) : 0; }
void dset_qmode(int v) { dqmode = (v == 0 || v == 1) ? static_cast<uint32_t>(v) : 0; }
void dset_jstyle(int v) { djstylesw = (v == 0 || v == 1) ? static_cast<uint32_t>(v) : 0; }

int dapi_setqmode(int v)
{
    // Inverted on purpose of the option's sense: 1 stores 0, while 0, 2 or -1 store 1; dqmode
    // itself does not change here.
    dqmodeval = (v == 1) ? 0 : 1;
    return 0;
}

void dtrace(const char *fmt, ...)
{
    if (!dtracesw)
        return;
    va_list ap;
    va_start(ap, fmt);
    plat_vprintf(stdout, fmt, ap);
    va_end(ap);
}
