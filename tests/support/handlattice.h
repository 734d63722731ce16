// Hand-built lattices standing in for the analysis, for the rule tests,
// the rule benchmark and the rule fuzz target: one node as the analysis
// starts it, and the links by position as the analysis orders them.
#pragma once

#include <cstring>
#include <vector>

#include "morph/mswlist.h"
#include "prop/pclist.h"

namespace ejt {

// Clears s to a node of the word and part of speech (cut to their fields)
// at the position and span: no properties, no sections, no links.
inline void swnode(swrec &s, const char *word, const char *pos, int position, int span)
{
    std::memset(&s, 0, sizeof s);
    std::strncpy(s.word, word, sizeof s.word - 1);
    std::strncpy(s.pos, pos, sizeof s.pos - 1);
    s.position = uint8_t(position);
    s.span = uint8_t(span);
    s.pclist = PC_EMPTY;
    s.longoff = -1;
    for (int i = 0; i < SWSECT; ++i)
        s.sect[i] = -1;
    std::memset(s.next, SWEND, sizeof s.next);
    std::memset(s.prev, SWEND, sizeof s.prev);
}

// Links nodes 0..end (end the end node) by position: a node's links run to
// the nodes that start where it ends, the longer span first, then in table
// order, each with the priority into[w] of the node w it reaches; a node's
// back links run to the nodes that end where it starts, in table order.
inline void swlink(swrec *n, int end, const uint8_t *into)
{
    auto to = [&](int u) { return n[u].position + n[u].span; };
    for (int u = 0; u < end; ++u) {
        std::vector<int> succ;
        for (int w = 1; w <= end; ++w) {
            if (n[w].position != to(u))
                continue;
            size_t at = succ.size();
            while (at > 0 && n[succ[at - 1]].span < n[w].span)
                --at;
            succ.insert(succ.begin() + long(at), w);
        }
        for (size_t k = 0; k < succ.size() && k < SWLINKS - 1; ++k) {
            n[u].next[k] = uint8_t(succ[k]);
            n[u].prio[k] = into[succ[k]];
        }
    }
    for (int v = 1; v <= end; ++v) {
        int k = 0;
        for (int w = 0; w < end && k < SWLINKS - 1; ++w)
            if (to(w) == n[v].position)
                n[v].prev[k++] = uint8_t(w);
    }
}

} // namespace ejt
