// The phrase-index questions of the open set (see dphx.h).
#include "dic/dphx.h"

#include <cstring>

#include "dic/dicfile.h"
#include "plat/plat_reg.h"

namespace {

// -1 not yet read, 0 off, 1 on.
int phx_switch = -1;

bool switch_on()
{
    if (phx_switch < 0) {
        const char *v = plat_getenv("EJMORPH_PHRASEIDX");
        phx_switch = v && std::strcmp(v, "0") == 0 ? 0 : 1;
    }
    return phx_switch == 1;
}

} // namespace

bool dphx_ready()
{
    if (!switch_on())
        return false;
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < dkindcnt[kind]; ++i)
            if (!dicfiles[dkindidx[kind][i]].phx)
                return false;
    return true;
}

bool dphx_may(uint32_t h)
{
    uint32_t v = dic_phx_value(h);
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < dkindcnt[kind]; ++i) {
            const dicfile &d = dicfiles[dkindidx[kind][i]];
            if (!d.phx || dic_phx_has(d.phx + DPHX_TABLE, d.phxslots, v))
                return true;
        }
    return false;
}
