// The four-key wildcard table: key readers, matching and hashing.
//
// Matching a record against k1..k4:
//   1. k1 equals key 1;
//   2. k2 equals key 2, or key 2 is "v" and k2 begins with "v";
//   3. key 3 is "*" (any k3, of one byte too, "*" itself included) and
//      then k4 equals key 4 or key 4 is "*";
//   4. otherwise k3 equals key 3 and k4 equals key 4 exactly.
#include "dic/fk4.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Key n (1-4) or the value (5) as a view; false when the ends contradict
// the record's length.
bool part(const fk4rec *r, int n, std::string_view *out)
{
    if (!r || !r->text || n < 1 || n > 5)
        return false;
    size_t from = n == 1 ? 0 : r->end[n - 2];
    size_t to = n == 5 ? r->length : r->end[n - 1];
    for (int i = 1; i < 4; ++i)
        if (r->end[i] < r->end[i - 1])
            return false;
    if (r->end[3] > r->length || from > to)
        return false;
    *out = std::string_view(r->text + from, to - from);
    return true;
}

int copyout(const fk4rec *r, int n, char *out, size_t outsz)
{
    std::string_view v;
    if (!part(r, n, &v) || v.size() >= outsz) {
        if (outsz > 0)
            out[0] = '\0';
        return -1;
    }
    std::memcpy(out, v.data(), v.size());
    out[v.size()] = '\0';
    return static_cast<int>(v.size());
}

std::string_view sv(const char *s) { return s ? std::string_view(s) : std::string_view(); }

// Steps 1 and 2.
bool match12(const fk4rec *r, const char *k1, const char *k2)
{
    std::string_view a, b;
    if (!part(r, 1, &a) || !part(r, 2, &b))
        return false;
    if (sv(k1) != a)
        return false;
    std::string_view q = sv(k2);
    return q == b || (b == "v" && !q.empty() && q[0] == 'v');
}

// The bodies of a target-word list, one blank between them.
std::string bodies(std::string_view s)
{
    std::string out;
    size_t i = 0, n = s.size();
    auto stop = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\x02'; };
    while (i < n) {
        if (s[i] == '-') {
            size_t e = s.find('-', i + 1);
            i = e == std::string_view::npos ? n : e + 1;
        }
        if (i < n && s[i] == '*')
            i = std::min(n, i + 3);
        if (i < n && s[i] == '+') {
            size_t e = s.find('+', i + 1);
            i = e == std::string_view::npos ? n : e + 1;
        }
        if (i < n && s[i] == '/')
            i = std::min(n, i + 4);
        size_t b = i;
        while (i < n && !stop(s[i]))
            ++i;
        if (!out.empty())
            out += ' ';
        out.append(s.substr(b, i - b));
        // The source label after TAB or 0x02 runs to the next blank or LF.
        while (i < n && s[i] != ' ' && s[i] != '\n')
            ++i;
        if (i < n)
            ++i;
    }
    return out;
}

} // namespace

int fk4_key(const fk4rec *r, int n, char *out, size_t outsz)
{
    if (n < 1 || n > 4) {
        if (outsz > 0)
            out[0] = '\0';
        return -1;
    }
    return copyout(r, n, out, outsz);
}

int fk4_val(const fk4rec *r, char *out, size_t outsz) { return copyout(r, 5, out, outsz); }

int fk4_match2(const fk4rec *r, const char *k1, const char *k2) { return match12(r, k1, k2) ? 1 : 0; }

int fk4_match4(const fk4rec *r, const char *k1, const char *k2, const char *k3, const char *k4)
{
    std::string_view c, d;
    if (!match12(r, k1, k2) || !part(r, 3, &c) || !part(r, 4, &d))
        return 0;
    if (c == "*")
        return sv(k4) == d || d == "*" ? 1 : 0;
    return sv(k3) == c && sv(k4) == d ? 1 : 0;
}

int fk4_valmatch(const fk4rec *r, const char *text)
{
    std::string_view v;
    if (!part(r, 5, &v))
        return 0;
    std::string_view t = sv(text);
    if (v.empty() || t.empty())
        return v.empty() && t.empty() ? 1 : 0;
    return bodies(v) == bodies(t) ? 1 : 0;
}

int fk4_flag2(const fk4rec *r) { return r && (r->flags & 0x04) ? 1 : 0; }
int fk4_flag3(const fk4rec *r) { return r && (r->flags & 0x08) ? 1 : 0; }
int fk4_flag4(const fk4rec *r) { return r && (r->flags & 0x10) ? 1 : 0; }

unsigned fk4_hash(const char *a, const char *b)
{
    uint32_t h = 0;
    for (const char *p = b ? b : ""; *p; ++p)
        h = h * 3u + static_cast<unsigned char>(*p);
    for (const char *p = a ? a : ""; *p; ++p)
        h = h * 5u + static_cast<unsigned char>(*p);
    return static_cast<unsigned>((h * 0x9E3779B9u) >> 19);
}

int fldstub_c() { return 0; }
