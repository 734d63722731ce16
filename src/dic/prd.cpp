// The priority and mask dictionaries: two recency tables (rctbl.h) with
// their operation numbers, lock kinds, error codes and file names.
#include "dic/prd.h"

#include <cstring>

#include "dic/rctbl.h"
#include "env/cpath.h"
#include "env/derr.h"
#include "env/rwlk.h"

namespace {

// The table outlives each call: the functions below act on this one object, so open, change,
// look-up and close work on the same entries.
rctbl prdtbl = {&rc_prddesc, nullptr, 0, false, {}, nullptr, nullptr, 0};
rctbl masktbl = {&rc_maskdesc, nullptr, 0, false, {}, nullptr, nullptr, 0};
int maskready = 0;

rckey keys(const char *a, const char *b, const char *c)
{
    // strlen needs a real string, so the null test has to come before the lengths are taken.
    a = a ? a : "";
    b = b ? b : "";
    c = c ? c : "";
    // The result only borrows the caller's strings and must not outlive them.
    return rckey{{a, b, c}, {std::strlen(a), std::strlen(b), std::strlen(c)}};
}

} // namespace

int prd_op(int mode, const char *key1, const char *key2)
{
    // The null third key becomes "" with length 0, which rc_keysfit requires of a priority key.
    rckey k = keys(key1, key2, nullptr);
    switch (mode) {
    case 1:
        return rct_change(&prdtbl, &k, true);
    case 2:
        return rct_change(&prdtbl, &k, false);
    case 3:
        return rct_look(&prdtbl, &k, true);
    case 4:
        return rct_sync(&prdtbl);
    default:
        return -1;
    }
}

int prd_open(const char *name) { return rct_load(&prdtbl, name); }

void prd_close() { rct_close(&prdtbl); }

int prd_count() { return rct_count(&prdtbl); }

int maskdic_op(const char *key1, const char *key2, const char *key3, int mode)
{
    rckey k = keys(key1, key2, key3);
    switch (mode) {
    // Numbers differ from prd_op: 2 adds here but deletes there, and 1 is refused.
    case 2:
        return rct_change(&masktbl, &k, true);
    case 3:
        return rct_change(&masktbl, &k, false);
    case 4:
        return rct_look(&masktbl, &k, false);
    case 5:
        return rct_look(&masktbl, &k, true);
    case 6:
        return rct_sync(&masktbl);
    default:
        return -1;
    }
}

int maskdic_open()
{
    char path[4096];
    int found = cfindfile_k("ejmask.dic", path, CPATH_USER);
    // Loading runs even when nothing was found, so a load failure (-1) takes precedence over -6.
    if (rct_load(&masktbl, path) != 0)
        return -1;
    return found ? 0 : -6;
}

void maskdic_close()
{
    rct_close(&masktbl);
    // maskdic_open does not set this again; a reopening needs its own maskdic_setready.
    maskready = 0;
}

void maskdic_setready(int v) { maskready = v; }

int maskdic_ready() { return maskready; }

int maskdic_count() { return rct_count(&masktbl); }

const char *maskdic_path() { return masktbl.path ? masktbl.path : ""; }
