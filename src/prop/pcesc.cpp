// Quoted property values.
//
// The text form of a property list forbids blanks, parentheses, "." and "*"
// in words.  A value that must carry such characters is written quoted:
// "seg"/"seg"... where inside the quotes every character of the table below
// is a backslash and its code, "_" stands for a blank and "/" separates the
// segments.  Digits and letters are never escaped.
//
//   blank B   !  C   DQ D   #  E   $  F   %  G   &  H   '  I   (  J   )  K
//   *     L   +  M   ,  N   -  O   .  P   /  Q   :  0   ;  1   <  2   =  3
//   >     4   ?  5   @  A   [  S   \  T   ]  U   ^  V   _  W   `  R   {  6
//   |     7   }  8   ~  9
#include <cstring>

#include "prop/pclist.h"

namespace {

struct pc_code {
    char ch;
    char code;
};

constexpr pc_code pc_codes[] = {
    {' ', 'B'}, {'!', 'C'}, {'"', 'D'}, {'#', 'E'}, {'$', 'F'}, {'%', 'G'},
    {'&', 'H'}, {'\'', 'I'}, {'(', 'J'}, {')', 'K'}, {'*', 'L'}, {'+', 'M'},
    {',', 'N'}, {'-', 'O'}, {'.', 'P'}, {'/', 'Q'}, {':', '0'}, {';', '1'},
    {'<', '2'}, {'=', '3'}, {'>', '4'}, {'?', '5'}, {'@', 'A'}, {'[', 'S'},
    {'\\', 'T'}, {']', 'U'}, {'^', 'V'}, {'_', 'W'}, {'`', 'R'}, {'{', '6'},
    {'|', '7'}, {'}', '8'}, {'~', '9'},
};

char pc_codeof(char c)
{
    for (const auto &e : pc_codes)
        if (e.ch == c)
            return e.code;
    return 0;
}

// The character of a code, or 0 for a byte that is no code.
char pc_charof(char code)
{
    for (const auto &e : pc_codes)
        if (e.code == code)
            return e.ch;
    return 0;
}

// Bounded output: false once the destination (NUL included) is full.
struct pc_out {
    char *dst;
    int size;
    int n;
    bool put(char c)
    {
        if (n + 1 >= size)
            return false;
        dst[n++] = c;
        return true;
    }
    bool put2(char a, char b) { return put(a) && put(b); }
    void end() { dst[n < size ? n : size - 1] = '\0'; }
};

} // namespace

int pcesc(const char *src, char *dst, int n, int dstsize)
{
    if (!src || !dst || dstsize <= 0 || n < 0)
        return -1;
    pc_out o{dst, dstsize, 0};
    size_t srclen = std::strlen(src);
    if (static_cast<size_t>(n) > srclen) {
        o.end();
        return -1;
    }
    bool inside = false, closed = false, escaped = false;
    int quotes_in_row = 0;
    for (int i = 0; i < n; i++) {
        char c = src[i];
        bool ok = true;
        if (c == '"') {
            if (++quotes_in_row > 2) {
                ok = false;
            } else {
                inside = !inside;
                closed = !inside;
                ok = o.put(c);
            }
        } else {
            quotes_in_row = 0;
            if (c == '/') {
                if (inside) {
                    ok = o.put2('\\', 'Q');
                    escaped = true;
                } else if (closed) {
                    closed = false;
                    ok = o.put(c);
                } else {
                    ok = false;
                }
            } else if (c == ' ' || c == '(' || c == ')' || c == ',' || c == '.' || c == '*') {
                ok = false;
            } else if (c == '_') {
                ok = o.put2('\\', 'B');
                escaped = true;
            } else if (c == '\\') {
                char d = i + 1 < n ? src[i + 1] : '\0';
                if (d != '\\' && d != '_') {
                    ok = false;
                } else {
                    ok = o.put2('\\', pc_codeof(d));
                    escaped = true;
                    i++;
                }
            } else if (char code = pc_codeof(c)) {
                ok = o.put2('\\', code);
                escaped = true;
            } else {
                ok = o.put(c);
            }
            if (c != '/')
                closed = false;
        }
        if (!ok) {
            o.end();
            return -1;
        }
    }
    if (n > 0 && (inside || src[n - 1] != '"')) {
        o.end();
        return -1;
    }
    for (size_t i = static_cast<size_t>(n); i < srclen; i++)
        if (!o.put(src[i])) {
            o.end();
            return -1;
        }
    o.end();
    return escaped ? 1 : 0;
}

int pcunesc(const char *src, char *dst, int dstsize)
{
    if (!dst || dstsize <= 0)
        return 0;
    pc_out o{dst, dstsize, 0};
    for (const char *p = src ? src : ""; *p; p++) {
        char c = *p;
        if (c == '"')
            continue;
        if (c == '/') {
            c = '\t';
        } else if (c == '\\') {
            if (!p[1])
                break;
            p++;
            char d = pc_charof(*p);
            c = d ? d : *p;
        }
        if (!o.put(c))
            break;
    }
    o.end();
    return o.n;
}

int pcunesc_u(const char *src, char *dst, int dstsize, int *flag)
{
    if (flag)
        *flag = 0;
    if (!dst || dstsize <= 0)
        return 0;
    pc_out o{dst, dstsize, 0};
    for (const char *p = src ? src : ""; *p; p++) {
        bool ok;
        if (*p == '\\' && p[1]) {
            p++;
            char d = pc_charof(*p);
            if (!d) {
                ok = o.put(*p);
            } else {
                if (flag)
                    *flag = 1;
                if (d == ' ')
                    ok = o.put('_');
                else if (d == '\\' || d == '_')
                    ok = o.put2('\\', d);
                else
                    ok = o.put(d);
            }
        } else if (*p == '\\') {
            break;
        } else {
            ok = o.put(*p);
        }
        if (!ok)
            break;
    }
    o.end();
    return o.n;
}

int pcstring_unq(const pclist *h, const char *name, char *out)
{
    char text[PC_TEXTMAX];
    int r = pcstring(h, name, text);
    if (!out)
        return r;
    if (text[0] == '"')
        pcunesc(text, out, PC_TEXTMAX);
    else
        std::memcpy(out, text, std::strlen(text) + 1);
    return r;
}
