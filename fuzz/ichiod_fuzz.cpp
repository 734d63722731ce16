// libFuzzer target over the ordering rule evaluator: the input is taken as
// a rule program and, when its structure passes the check, run on every
// node of a fixed lattice; it is also read as a search, test and action
// text by the compiler's checker.  Every outcome but a crash, a hang or a
// sanitizer report is fine.
#include <cstdint>
#include <cstring>

#include "env/trbuf.h"
#include "morph/ichie_layout.h"
#include "morph/ichiod.h"
#include "morph/ichiod_int.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"
#include "support/handlattice.h"

namespace {

void node(int n, const char *word, const char *pos, int position, int span)
{
    ejt::swnode(swlist[n], word, pos, position, span);
}

void link(int a, int b)
{
    int k = 0;
    while (swlist[a].next[k] != SWEND)
        ++k;
    swlist[a].next[k] = uint8_t(b);
    swlist[a].prio[k] = 0;
    k = 0;
    while (swlist[b].prev[k] != SWEND)
        ++k;
    swlist[b].prev[k] = uint8_t(a);
}

// 0 -> The -> can/aux|can/n -> is -> red -> end, with a markup node.
void lattice()
{
    pcreset();
    node(0, "", "", 0, 1);
    node(1, "The", "det", 1, 1);
    node(2, "can", "aux", 2, 1);
    node(3, "can", "n", 2, 1);
    node(4, "\x01", "x", 3, 1);
    node(5, "is", "vb", 4, 1);
    node(6, "red", "adj", 5, 1);
    node(7, "", "", 6, 1);
    swnum = 8;
    link(0, 1);
    link(1, 2);
    link(1, 3);
    link(2, 4);
    link(3, 4);
    link(4, 5);
    link(5, 6);
    link(6, 7);
    pcupdate(&swlist[3].pclist, "", "(sem cn)", PC_PARSE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > ICH_PROGMAX)
        return 0;
    lattice();
    if (ichiod_check(data, uint32_t(size)) == 0) {
        ichiod_begin();
        for (int c = 0; c < ich.nchain; ++c) {
            ichiod_start(ich.chain[c]);
            ichiod_run(data, uint32_t(size));
        }
        ichiod_end();
    }
    if (size <= 255) {
        char why[200];
        ichiod_syntax(ICH_FIND, data, int(size), why, sizeof why);
        ichiod_syntax(ICH_TEST, data, int(size), why, sizeof why);
        ichiod_syntax(ICH_DO, data, int(size), why, sizeof why);
    }
    return 0;
}
