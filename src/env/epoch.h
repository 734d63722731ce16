// Named epochs: one change counter for each kind of state a cache is
// derived from.  Each belongs to the state's owner and is moved only by the
// owner's function that changes the state (ep_move), never by a caller.
// Every memo and derived table declares itself once, as an ep_memo: its
// name, the epochs it depends on (a mask of ep_bit) and its off switch.
// Before it answers it asks ep_memo_use, which compares the epochs it last
// saw once and, when one has moved, takes the new values and says so, so
// that the table is cleared once; a memo whose entries carry a tag instead
// stamps them with ep_memo_tag.  The one hash of these tables is
// env/ephash.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "env/ephash.h"

enum ep_kind : unsigned {
    EP_DICSET,     // the dictionary set and its files, the page cache, the patch (src/dic/dmemo.cpp)
    EP_MORPHTBL,   // morph.dic's tables (src/morph/mload.cpp)
    EP_USERIRG,    // the user irregular tables (src/morph/mload.cpp)
    EP_RULES,      // the rule files (src/morph)
    EP_SETTINGS,   // the settings (src/env/custom.cpp)
    EP_KINDS
};

constexpr unsigned ep_bit(ep_kind k) { return 1u << k; }

// The current values; read them through ep_now.  They start at 1, so that
// a stamp of 0 can mean "never taken".
inline uint32_t ep_values[EP_KINDS] = {1, 1, 1, 1, 1};
static_assert(EP_KINDS == 5, "every epoch starts at 1");

inline uint32_t ep_now(ep_kind k) { return ep_values[k]; }

// Moves epoch k: every cache depending on it is stale.  Called only by the
// function of k's owner that changes the state.
inline void ep_move(ep_kind k) { ++ep_values[k]; }

// The epochs a cache last saw (none yet: stale at the first question).
struct ep_seen {
    bool taken = false;
    uint32_t v[EP_KINDS] = {};
};

// True when the cache that keeps s, depending on the epochs of deps, is
// stale (never checked, or one of them moved); s then takes their values.
inline bool ep_stale(ep_seen &s, unsigned deps)
{
    bool stale = !s.taken;
    for (unsigned d = deps & ((1u << EP_KINDS) - 1); d; d &= d - 1) {
        unsigned k = static_cast<unsigned>(__builtin_ctz(d));
        if (s.v[k] != ep_values[k]) {
            s.v[k] = ep_values[k];
            stale = true;
        }
    }
    s.taken = true;
    return stale;
}

// A memo's declaration: what it is called (the check build's reports name
// it so), the epochs its answers are derived from, and its off switch.
// Every memo of the engine is one, defined beside its table, so what a
// memo depends on is written once, where it lives:
//
//   ep_memo rule_memo{"rule memo", ep_bit(EP_MORPHTBL)};
//
// Whatever else an answer depends on is part of the memo's key.
struct ep_memo {
    const char *name;
    unsigned deps;
    bool on = true;
    ep_seen seen{};
};

// What a memo's caller does before it answers or keeps: EP_USE the entries
// as they are; EP_CLEAR them first (one of the epochs moved, or the memo
// was switched: it has taken the new values, so it is cleared once); or
// EP_SKIP the memo, which is off (ask the slow path, keep nothing).
enum ep_use { EP_SKIP, EP_CLEAR, EP_USE };

inline ep_use ep_memo_use(ep_memo &m)
{
    if (!m.on)
        return EP_SKIP;
    return ep_stale(m.seen, m.deps) ? EP_CLEAR : EP_USE;
}

// Switches m on or off; either way its next ep_memo_use answers EP_CLEAR
// or EP_SKIP.  A memo that tags its entries keeps its tag: where its
// entries must not outlive the switch, its owner moves an epoch too (as
// dmemo_set does).
inline void ep_memo_switch(ep_memo &m, bool on)
{
    m.on = on;
    m.seen.taken = false;
}

// For a memo whose entries carry a tag instead of being cleared: the tag
// entries kept now carry, and only entries with it answer.  It is the sum
// of the memo's epochs, which grows whenever one of them moves, and 0
// (matching no entry, since an unused entry's tag is 0 and the epochs start
// at 1) while the memo is off.
inline uint32_t ep_memo_tag(const ep_memo &m)
{
    if (!m.on)
        return 0;
    uint32_t t = 0;
    for (unsigned d = m.deps & ((1u << EP_KINDS) - 1); d; d &= d - 1)
        t += ep_values[__builtin_ctz(d)];
    return t;
}
