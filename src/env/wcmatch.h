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

// 0 when the whole text matches the pattern, 1 when it does not.
int wcmatch(const char *text, const char *pattern);

// 0 on a match, with the text of the last run written to capture (the caller
// provides room for the whole text; a pattern without a run captures the
// empty text); 1 when it does not match (capture untouched).
int wcmatchcap(const char *text, const char *pattern, char *capture);

// 1 when the pattern holds '*', '?' or '@', else 0.
int wchasmeta(const char *pattern);
