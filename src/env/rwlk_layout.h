// Layout of a named-lock file: one small file per guarded path in the lock
// folder, shared by every process that guards that path.
//
// Data:
//   OFFSET  SIZE  DESCRIPTION
//   0       16    version: decimal text ("1", "2", ...) ended by NUL and
//                 padded with NUL; written "1" when the file is new, raised
//                 by exactly 1 by every writer release, never lowered
//
// Lock ranges (held with byte-range locks only; they carry no data and may
// lie past the end of the file):
//   OFFSET  SIZE  DESCRIPTION
//   0       16    RWLK_DATA: exclusive around a version write, shared around
//                 a version read, so that no read sees half a write
//   64      1     RWLK_PEND: the writers' turnstile; a writer holds it
//                 exclusively from its arrival until its release, a reader
//                 holds it shared only for the instant of its entry
//   65      1     RWLK_RES: the resource; readers hold it shared, the
//                 writer exclusively
//   66      1     RWLK_HOLD: a short exclusive hold around each
//                 read-modify-write of the lock-file tags beside the guarded
//                 file (lock mode 1)
//   67      1     RWLK_EDIT: the edit lock; held exclusively for the whole
//                 of one change of the guarded file (an edit of the main
//                 user dictionary, or the repairs written while a
//                 dictionary is opened), in every lock mode
//   68      1     RWLK_LIVE: presence; every open description of the file
//                 holds it shared for as long as it stays open.  Whoever
//                 gets [0, 69) exclusively is the file's only user and may
//                 remove it (see rwlk.cpp)
//
// File name (in the lock folder): 16 lower-case hex digits of the 64-bit
// FNV-1a hash of the guarded file's canonical path, "-", the file's last
// path step with anything but letters, digits, "." and "_" turned into "_"
// (at most 40 bytes), and ".lk".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

constexpr size_t RWLK_VEROFF = 0;
constexpr size_t RWLK_VERSIZE = 16;
constexpr long RWLK_DATA = 0;
constexpr long RWLK_DATALEN = 16;
constexpr long RWLK_PEND = 64;
constexpr long RWLK_RES = 65;
constexpr long RWLK_HOLD = 66;
constexpr long RWLK_EDIT = 67;
constexpr long RWLK_LIVE = 68;
constexpr long RWLK_ALL = RWLK_LIVE + 1;   // every range above: [0, RWLK_ALL)
constexpr size_t RWLK_NAMETAIL = 40;

static_assert(RWLK_VEROFF + RWLK_VERSIZE <= static_cast<size_t>(RWLK_PEND), "lock bytes overlap the data");
static_assert(RWLK_DATA + RWLK_DATALEN <= RWLK_PEND, "lock ranges overlap");

// The version held in the 16 bytes at `p`: 0 to INT32_MAX, or -1 when the
// field is not a NUL-ended decimal number.
inline int32_t rwlk_getvertext(const unsigned char *p)
{
    int64_t v = 0;
    size_t i = 0;
    for (; i < RWLK_VERSIZE && p[i] != 0; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
        if (v > INT32_MAX)
            return -1;
    }
    if (i == 0 || i == RWLK_VERSIZE)
        return -1;
    return static_cast<int32_t>(v);
}

// Writes version `v` (0 or more) as the 16-byte field at `p`.
inline void rwlk_putvertext(unsigned char *p, int32_t v)
{
    char text[RWLK_VERSIZE];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v < 0 ? 0 : v));
    std::memset(p, 0, RWLK_VERSIZE);
    std::memcpy(p, text, std::strlen(text));
}

// 64-bit FNV-1a hash of a text.
inline uint64_t rwlk_hash(const char *s)
{
    uint64_t h = 14695981039346656037ull;
    for (; *s; ++s) {
        h ^= static_cast<unsigned char>(*s);
        h *= 1099511628211ull;
    }
    return h;
}

// True when `name` has the form of a lock-file name above.
inline bool rwlk_isname(const char *name)
{
    size_t n = std::strlen(name);
    if (n < 16 + 1 + 3 || n > 16 + 1 + RWLK_NAMETAIL + 3 || std::strcmp(name + n - 3, ".lk") != 0 || name[16] != '-')
        return false;
    for (size_t i = 0; i < 16; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    for (size_t i = 17; i + 3 < n; ++i) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
            return false;
    }
    return true;
}
