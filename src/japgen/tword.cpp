// Target-word syntax of the English-to-Japanese direction: item reading,
// item selection and the character-kind label.  The Japanese-to-English
// forms, the list-format converters and the compound joiner have no caller
// in this engine and are not built.
#include "japgen/tword.h"

#include <cstring>

#include "env/dsw.h"
#include "env/jcode.h"

namespace {

// Reads items out of a target-word list and labels a Japanese word by its character kinds.
// tgettwbody is the parser: it moves a position through the list and peels the optional parts off
// each item, and twindex calls it repeatedly to compare items. twnth and twfind_ct work on raw
// items cut out by tw_copyitem, with twprop supplying the label text. twkindpair stands apart and
// builds on twcharkind and twcharlen.
inline uint8_t ub(const char *p) { return static_cast<uint8_t>(*p); }

// Reports a missing closing marker in the message language.
void tw_trace_unclosed(const char *list, bool semantic)
{
    if (!dtracesw)
        return;
    if (semantic)
        dtrace(dmsglang ? "<tgettwbody> \xb0\xd5\xcc\xa3\xa5\xde\xa1\xbc\xa5\xab\xbd\xaa\xce\xbb\xa4\xce '-' "
                          "\xa4\xac\xa4\xca\xa4\xa4: %s\n"
                        : "<tgettwbody> '-' terminating sementic marker is missing: %s\n",
               list);
    else
        dtrace(dmsglang ? "<tgettwbody> \xb3\xca\xbd\xf5\xbb\xec\xbd\xaa\xce\xbb\xa4\xce '+' "
                          "\xa4\xac\xa4\xca\xa4\xa4: %s\n"
                        : "<tgettwbody> '+' terminating case marker is missing: %s\n",
               list);
}

// Copies one raw item starting at p (up to a blank, up to and including an
// LF, or the end) into item; returns the bytes it spans in the list.
size_t tw_copyitem(const char *p, char *item)
{
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\n')
        ++n;
    if (p[n] == '\n')
        ++n;
    twcopy(item, TW_ITEMSZ, p, n);
    return n;
}

// An item without a 0x02 label passes too, since twprop then supplies "c".
bool tw_has_ct(const char *item)
{
    char prop[TW_ITEMSZ];
    twprop(item, prop);
    return std::strchr(prop, 'c') || std::strchr(prop, 't');
}

} // namespace

int twcharlen(const char *p)
{
    return jc_euclen(p);
}

void twcopy(char *dst, size_t size, const char *src, size_t n)
{
    if (!size)
        return;
    std::string_view s(src, strnlen(src, n));
    size_t i = 0;
    while (i < s.size()) {
        size_t l = jc_euclen(s, i);
        // Stops before a character that would not fit together with the NUL: with size 6 and three
        // two-byte characters, 4 + 2 > 5 ends the copy at 4 bytes.
        if (i + l > size - 1)
            break;
        i += l;
    }
    std::memcpy(dst, src, i);
    dst[i] = '\0';
}

void tgettwbody(const char *list, int16_t *pos, char *body, char *code)
{
    body[0] = '\0';
    code[0] = '\0';
    size_t len = std::strlen(list);
    // A negative position is moved to 0 and reading goes on from there if the list has text; one
    // past the end is pulled back to the length and returns with both buffers empty.
    if (*pos < 0 || static_cast<size_t>(*pos) >= len) {
        if (*pos < 0)
            *pos = 0;
        if (static_cast<size_t>(*pos) > len)
            *pos = static_cast<int16_t>(len);
        if (*pos < 0 || static_cast<size_t>(*pos) >= len)
            return;
    }
    const char *p = list + *pos;
    // The optional parts are tested once each in this order, so a '*' that follows a case marker
    // stays in the body. For "+P+/vk1AB", TAB, 0x02, "c CD" the code is "vk1", the body "AB", and
    // *pos ends at 13, on the C of the next item.
    if (*p == '-') {
        const char *e = std::strchr(p + 1, '-');
        if (!e) {
            // Moving to the end leaves the body empty and makes a loop over the list stop after
            // this item.
            tw_trace_unclosed(list, true);
            *pos = static_cast<int16_t>(len);
            return;
        }
        p = e + 1;
    }
    if (*p == '*') {
        ++p;
        for (int k = 0; k < 2 && *p; ++k)
            ++p;
    }
    if (*p == '+') {
        const char *e = std::strchr(p + 1, '+');
        if (!e) {
            tw_trace_unclosed(list, false);
            *pos = static_cast<int16_t>(len);
            return;
        }
        p = e + 1;
    }
    if (*p == '/') {
        ++p;
        int k = 0;
        while (k < 3 && *p)
            code[k++] = *p++;
        code[k] = '\0';
    }
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\n')
        ++n;
    twcopy(body, TW_ITEMSZ, p, n);
    p += n;
    if (*p == '\t')
        while (*p && *p != ' ' && *p != '\n')
            ++p;
    if (*p == ' ' || *p == '\n')
        ++p;
    *pos = static_cast<int16_t>(p - list);
}

int twprop(const char *item, char *prop)
{
    const char *s = std::strchr(item, '\x02');
    if (!s) {
        std::strcpy(prop, "c");
        return 0;
    }
    ++s;
    size_t n = 0;
    while (s[n] && s[n] != '\n')
        ++n;
    twcopy(prop, TW_ITEMSZ, s, n);
    return 1;
}

int twnth(const char *list, int16_t n, char *item)
{
    item[0] = '\0';
    if (n < 0)
        return -1;
    int seen = 0, i = 0;
    // Each blank counts as a separator, but an LF that closes the list does not. The search gives
    // up once i reaches TW_ITEMSZ, so an item that begins beyond offset 600 is reported as absent.
    while (seen < n && i < TW_ITEMSZ && list[i]) {
        if (list[i] == ' ' || (list[i] == '\n' && list[i + 1]))
            ++seen;
        ++i;
    }
    if (seen == n && list[i]) {
        tw_copyitem(list + i, item);
        return n;
    }
    dtrace("The number(index=%d)-specified TW not exist.\n", n);
    return -1;
}

int twfind_ct(const char *list, char *item)
{
    item[0] = '\0';
    tw_copyitem(list, item);
    // Also taken when the list begins with a blank, as its first item is then empty.
    if (!item[0])
        return -1;
    const char *p = list;
    for (int idx = 0; *p; ++idx) {
        char cand[TW_ITEMSZ];
        p += tw_copyitem(p, cand);
        if (cand[0] && tw_has_ct(cand)) {
            std::strcpy(item, cand);
            return idx;
        }
        if (*p == ' ')
            ++p;
    }
    tw_copyitem(list, item);
    return 0;
}

int twindex(const char *list, const char *word, char *item)
{
    item[0] = '\0';
    char wbody[TW_ITEMSZ], wcode[TW_CODESZ];
    int16_t wp = 0;
    tgettwbody(word, &wp, wbody, wcode);
    size_t len = std::strlen(list);
    int16_t pos = 0;
    for (int idx = 0; static_cast<size_t>(pos) < len; ++idx) {
        int16_t start = pos;
        char body[TW_ITEMSZ], code[TW_CODESZ];
        tgettwbody(list, &pos, body, code);
        if (pos <= start)
            break;
        // Semantic, case and label parts play no role here, but the same body under another code
        // is no match.
        if (!std::strcmp(body, wbody) && !std::strcmp(code, wcode)) {
            twcopy(item, TW_ITEMSZ, list + start, static_cast<size_t>(pos - start));
            return idx;
        }
    }
    return -1;
}

int twcharkind(const char *p)
{
    if (twcharlen(p) != 2)
        return TWK_OTHER;
    // Relies on the length test above, because it reads the second byte. A5 AB gives 0xA5AB, in
    // the katakana range.
    unsigned c = (ub(p) << 8) | ub(p + 1);
    if (c >= 0xB0A1)
        return TWK_KANJI;
    if (c >= 0xA5A1 && c <= 0xA5F6)
        return TWK_KATA;
    if (c >= 0xA4A1 && c <= 0xA4F3)
        return TWK_HIRA;
    if (c >= 0xA3B0 && c <= 0xA3B9)
        return TWK_DIGIT;
    if ((c >= 0xA3C1 && c <= 0xA3DA) || (c >= 0xA3E1 && c <= 0xA3FA))
        return TWK_ALPHA;
    if (c == 0xA1A6 || c == 0xA1BC)
        return TWK_MARK;
    return TWK_OTHER;
}

void twkindpair(const char *word, char *label)
{
    label[0] = '\0';
    int k0 = twcharkind(word);
    if (k0 == TWK_OTHER || k0 == TWK_MARK)
        return;
    const char *p = word + twcharlen(word);
    if (k0 == TWK_KANJI && !*p) {
        std::strcpy(label, "KN1");
        return;
    }
    // Indexed by kind. Kinds 0 and 6 have no bit, so the long-vowel mark in カー leaves the label at
    // "kat".
    static const unsigned bit[] = {0, 0x10, 8, 4, 2, 1, 0};
    unsigned bits = 0;
    for (; *p; p += twcharlen(p)) {
        int k = twcharkind(p);
        if (k != k0)
            bits |= bit[k];
    }
    static const char *const prefix[] = {"", "KN", "ka", "hi", "nu", "al"};
    static const char *const alone[] = {"", "KNJ", "kat", "hir", "num", "alp"};
    if (!bits) {
        std::strcpy(label, alone[k0]);
        return;
    }
    std::strcpy(label, prefix[k0]);
    // True when more than one bit is set. Kanji followed by hiragana gives 4 and "KN_h"; with
    // digits as well it is 4 | 2 = 6, 6 & 5 = 4, and the label is "KN-".
    if (bits & (bits - 1)) {
        std::strcat(label, "-");
        return;
    }
    const char *letter = bits == 0x10 ? "_K" : bits == 8 ? "_k" : bits == 4 ? "_h" : bits == 2 ? "_n" : "_a";
    std::strcat(label, letter);
}
