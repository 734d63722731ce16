// Wildcard matching of words, part-of-speech codes and property values.
//
// wcmatch is a glob matcher aware of two-byte EUC-JP characters:
//   '*'   any run of characters        '?'   any one character
//   '@x'  the byte x itself (so '@*', '@?' and '@@' match '*', '?', '@')
// A byte of 0x80 or above starts a two-byte character: '?' and the scans of
// '*' step over it as a whole, but a pattern tail after the last '*' is laid
// against the last bytes of the text, so "*?" does not match a text ending in
// a two-byte character.
//
// wcmatchcap matches English word shapes byte by byte and hands back the text
// of the pattern's last run:
//   '*' any text   '#' a run of ",-.:0123456789"   '^' a run of 'A'-'Z' and '.'
//   '?' any one byte; a repeated metacharacter ("##") is one run.
// A '#' run that ends the pattern refuses a text ending in '-', ',' or '.'.
#pragma once

#include <cstdint>
#include <cstring>

// 0 when the whole text matches the pattern, 1 when it does not.
int wcmatch(const char *text, const char *pattern);

// 0 on a match, with the text of the last run written to capture (the caller
// provides room for the whole text; a pattern without a run captures the
// empty text); 1 when it does not match (capture untouched).
int wcmatchcap(const char *text, const char *pattern, char *capture);

// 1 when the pattern holds '*', '?' or '@', else 0.
int wchasmeta(const char *pattern);

// A wcmatch pattern read once for many matches: wcprep_init finds its
// shape (a whole text, a prefix or a suffix without metacharacters, any
// text, or another pattern) and wcprep_match then answers exactly as
// wcmatch(text, pattern) does.  The pattern must outlive the wcprep.
enum : uint8_t { WCP_EXACT, WCP_PREFIX, WCP_SUFFIX, WCP_ANY, WCP_GLOB };
struct wcprep {
    const char *pat;   // the literal part (the whole pattern for WCP_GLOB)
    uint32_t len;      // bytes of the literal part
    uint8_t kind;
};
void wcprep_init(wcprep *w, const char *pattern);

inline int wcprep_match(const wcprep *w, const char *text)
{
    switch (w->kind) {
    case WCP_EXACT:
        return std::strcmp(text, w->pat) != 0;
    case WCP_PREFIX:
        return std::strncmp(text, w->pat, w->len) != 0;
    case WCP_SUFFIX: {
        size_t tl = std::strlen(text);
        return tl < w->len || std::memcmp(text + tl - w->len, w->pat, w->len) != 0;
    }
    case WCP_ANY:
        return 0;
    default:
        return wcmatch(text, w->pat);
    }
}
