// Named epochs: one change counter for each kind of state a cache is
// derived from.  Each belongs to the state's owner and is moved only by the
// owner's function that changes the state (ep_move), never by a caller.  A
// cache names the epochs it depends on (a mask of ep_bit) and keeps the
// values it last saw (ep_seen); ep_stale compares them once and, when one
// has moved, takes the new values and says so, so that the cache is reset
// once.
#pragma once

#include <cstddef>
#include <cstdint>

enum ep_kind : unsigned {
    EP_DICSET,     // the dictionary set and its files, the page cache, the patch (src/dic/dmemo.cpp)
    EP_MORPHTBL,   // morph.dic's tables (src/morph/mload.cpp)
    EP_USERIRG,    // the user irregular tables (src/morph/mload.cpp)
    EP_RULES,      // the rule files (src/morph)
    EP_SETTINGS,   // the settings (src/env/custom.cpp)
    EP_PROPSTORE,  // the property store (src/prop)
    EP_KINDS
};

constexpr unsigned ep_bit(ep_kind k) { return 1u << k; }

// The current values; read them through ep_now.  They start at 1, so that
// a stamp of 0 can mean "never taken".
inline uint32_t ep_values[EP_KINDS] = {1, 1, 1, 1, 1, 1};
static_assert(EP_KINDS == 6, "every epoch starts at 1");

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
    for (unsigned k = 0; k < EP_KINDS; ++k)
        if ((deps >> k & 1u) && s.v[k] != ep_values[k]) {
            s.v[k] = ep_values[k];
            stale = true;
        }
    s.taken = true;
    return stale;
}

// The hash of the in-memory tables' keys: FNV-1a over the bytes, with the
// high bits folded in; ep_hash_text the same over a text up to its NUL.
inline uint32_t ep_hash(const void *p, size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 16777619u;
    return h ^ (h >> 15);
}

inline uint32_t ep_hash_text(const char *s)
{
    uint32_t h = 2166136261u;
    for (; *s; ++s)
        h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h ^ (h >> 15);
}
