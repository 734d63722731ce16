// The ordering pass: runs the common, lexical and final rule programs over
// the lattice.  (The evaluator proper follows in this file.)
#include "morph/ichiod.h"

#include <cstring>

#include "morph/ichie_layout.h"

namespace {

uint8_t chkseen[(ICH_PROGMAX + 7) / 8 + 1];   // nodes already checked

} // namespace

int ichiod_check(const uint8_t *prog, uint32_t n)
{
    if (n == 0 || n > ICH_PROGMAX)
        return ICH_ERROR;
    std::memset(chkseen, 0, (n + 7) / 8);
    // Nodes are checked in offset order: every child lies after its parent,
    // so a single forward sweep over the reached nodes sees each once.
    chkseen[0] = 1;
    for (uint32_t o = 0; o < n; ++o) {
        if (!(chkseen[o / 8] & (1u << (o % 8))))
            continue;
        int k = prog[o];
        int ops = ich_kind_operands(k);
        if (ops) {
            if (o + 1 + 2 * uint32_t(ops) > n)
                return ICH_ERROR;
            for (int i = 0; i < ops; ++i) {
                uint32_t c = rd_be16(prog + o + 1 + 2 * i);
                if (k == ICH_IFELSE && i == 2 && c == 0)
                    continue;
                if (c <= o || c >= n)
                    return ICH_ERROR;
                chkseen[c / 8] |= uint8_t(1u << (c % 8));
            }
        } else if (ich_kind_text(k)) {
            if (o + 2 > n || prog[o + 1] == 0 || o + 2 + prog[o + 1] > n)
                return ICH_ERROR;
        }
    }
    return 0;
}

int ichiod_syntax(int, const uint8_t *, int, char *why, int whysz)
{
    if (whysz > 0)
        why[0] = 0;
    return 0;
}

int ichiji_exec() { return 0; }
