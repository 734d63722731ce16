// Wildcard matchers wcmatch and wcmatchcap; see wcmatch.h for the pattern
// language.  Both are pure and recursive only at '*' runs (wcmatch) or runs
// followed by another run (wcmatchcap), so the depth is bounded by the
// number of runs in the pattern.
#include "env/wcmatch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using u8 = uint8_t;

// Step over one character of wcmatch's text (a lead byte and its trail).
inline const u8 *wc_next(const u8 *s) { return s + ((s[0] >= 0x80 && s[1]) ? 2 : 1); }

int wc_match(const u8 *t, const u8 *p)
{
    // Head: elements up to the first '*'.
    for (;;) {
        u8 c = *p;
        if (c == '*')
            break;
        if (c == '?') {
            if (!*t)
                return 1;
            if (*t >= 0x80) {
                if (!t[1])
                    return 1;
                t += 2;
            } else {
                ++t;
            }
            ++p;
            continue;
        }
        if (c == '@')
            c = *++p;
        if (*t != c)
            return 1;
        if (c == 0)
            return 0;
        ++t;
        ++p;
    }
    while (*p == '*')
        ++p;
    if (!*p)
        return 0;

    // A rest without another '*' is laid against the end of the text.
    size_t k = 0;
    bool star = false;
    for (const u8 *q = p; *q;) {
        if (*q == '*') {
            star = true;
            break;
        }
        if (*q == '@' && q[1])
            ++q;
        ++q;
        ++k;
    }
    if (!star) {
        size_t tl = std::strlen(reinterpret_cast<const char *>(t));
        if (tl < k)
            return 1;
        const u8 *s = t + (tl - k);
        for (const u8 *q = p; *q;) {
            if (*q == '?') {
                if (!*s)
                    return 1;
                if (*s >= 0x80) {
                    if (!s[1])
                        return 1;
                    s += 2;
                } else {
                    ++s;
                }
                ++q;
                continue;
            }
            u8 c = *q;
            if (c == '@' && !(c = *++q))
                return 1;
            if (*s != c)
                return 1;
            ++s;
            ++q;
        }
        return 0;
    }

    // Otherwise try every position where the next element can start.
    if (*p == '?') {
        for (const u8 *s = t; *s; s = wc_next(s))
            if (!wc_match(s, p))
                return 0;
        return 1;
    }
    if (*p == '@') {
        u8 x = p[1];
        if (!x)
            return 1;
        for (const u8 *s = t; *s; s = wc_next(s))
            if (*s == x && !wc_match(s + 1, p + 2))
                return 0;
        return 1;
    }
    for (const u8 *s = t; *s; s = wc_next(s))
        if (*s == *p && !wc_match(s, p))
            return 0;
    return 1;
}

inline bool wc_ismeta(u8 c) { return c == '*' || c == '#' || c == '^'; }

inline bool wc_inrun(u8 m, u8 c)
{
    if (m == '^')
        return (c >= 'A' && c <= 'Z') || c == '.';
    if (m == '#')
        return c && std::strchr(",-.:0123456789", c) != nullptr;
    return true;
}

void wc_capture(char *capture, const u8 *from, size_t n)
{
    std::memmove(capture, from, n);
    capture[n] = '\0';
}

// base is the start of the whole text, so that the end test of '#' never
// looks before it.  The capture is written only on success.
int wc_matchcap(const u8 *base, const u8 *t, const u8 *p, char *capture)
{
    while (*p && !wc_ismeta(*p)) {
        if (!*t || (*p != '?' && *p != *t))
            return 1;
        ++p;
        ++t;
    }
    if (!*p) {
        if (*t)
            return 1;
        capture[0] = '\0';
        return 0;
    }
    u8 m = *p;
    while (*p == m)
        ++p;

    if (!*p) {
        size_t n = std::strlen(reinterpret_cast<const char *>(t));
        for (size_t i = 0; i < n; ++i)
            if (!wc_inrun(m, t[i]))
                return 1;
        if (m == '#') {
            const u8 *last = n ? t + n - 1 : (t > base ? t - 1 : nullptr);
            if (last && (*last == '-' || *last == ',' || *last == '.'))
                return 1;
        }
        wc_capture(capture, t, n);
        return 0;
    }

    bool more = false;
    for (const u8 *q = p; *q; ++q)
        if (wc_ismeta(*q)) {
            more = true;
            break;
        }
    if (more) {
        if (!wc_matchcap(base, t, p, capture))
            return 0;
        for (const u8 *s = t; *s; ++s) {
            if (!wc_inrun(m, *s))
                return 1;
            if (!wc_matchcap(base, s + 1, p, capture))
                return 0;
        }
        return 1;
    }

    size_t tail = std::strlen(reinterpret_cast<const char *>(p));
    size_t n = std::strlen(reinterpret_cast<const char *>(t));
    if (n < tail)
        return 1;
    size_t run = n - tail;
    for (size_t i = 0; i < tail; ++i)
        if (p[i] != '?' && p[i] != t[run + i])
            return 1;
    for (size_t i = 0; i < run; ++i)
        if (!wc_inrun(m, t[i]))
            return 1;
    wc_capture(capture, t, run);
    return 0;
}

} // namespace

int wcmatch(const char *text, const char *pattern)
{
    return wc_match(reinterpret_cast<const u8 *>(text), reinterpret_cast<const u8 *>(pattern));
}

int wcmatchcap(const char *text, const char *pattern, char *capture)
{
    const u8 *t = reinterpret_cast<const u8 *>(text);
    return wc_matchcap(t, t, reinterpret_cast<const u8 *>(pattern), capture);
}

int wchasmeta(const char *pattern)
{
    return std::strpbrk(pattern, "*?@") != nullptr;
}

// A pattern without '?' and '@' whose '*'s all stand at its ends: the
// text between them is compared byte for byte, as wc_match does (its head
// loop compares bytes, and a tail after the last '*' is laid against the
// text's last bytes).
void wcprep_init(wcprep *w, const char *pattern)
{
    size_t n = std::strlen(pattern);
    w->pat = pattern;
    w->len = 0;
    w->kind = WCP_GLOB;
    if (std::strpbrk(pattern, "?@") || n > UINT32_MAX)
        return;
    size_t lead = 0, trail = 0;
    while (lead < n && pattern[lead] == '*')
        ++lead;
    while (trail < n - lead && pattern[n - 1 - trail] == '*')
        ++trail;
    size_t litn = n - lead - trail;
    if (std::memchr(pattern + lead, '*', litn) || (lead && trail && litn))
        return;
    w->pat = pattern + lead;
    w->len = static_cast<uint32_t>(litn);
    w->kind = !lead && !trail ? WCP_EXACT : !litn ? WCP_ANY : !lead ? WCP_PREFIX : WCP_SUFFIX;
}
