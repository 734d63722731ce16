// Target-word syntax: reading the items of a dictionary entry's target-word
// list and labelling a Japanese word by the kinds of its characters.
//
// A list holds items separated by a blank or a line feed.  One item:
//
//   [-semantic-] [*mk] [+case+] [/cod] body [TAB 0x02 label]
//
// the semantic marker, a two-character mark, a case particle, a three-byte
// inflection code, the target word itself, and the source label the look-up
// appends.  All text is EUC-JP.  Item buffers hold TW_ITEMSZ bytes; every
// copy is cut to its buffer and no scan passes the end of its text.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TW_ITEMSZ = 600;   // item and body buffers, NUL included
constexpr int TW_CODESZ = 4;     // code buffers: three bytes and a NUL

// Character kinds of twcharkind.
enum { TWK_OTHER = 0, TWK_KANJI = 1, TWK_KATA = 2, TWK_HIRA = 3, TWK_DIGIT = 4, TWK_ALPHA = 5, TWK_MARK = 6 };

// Takes the next item of `list` at *pos: its body (TW_ITEMSZ bytes) and code
// (TW_CODESZ bytes, "" when it has none); *pos moves past the item and one
// separator.  A position outside the text gives an empty body and code.
void tgettwbody(const char *list, int16_t *pos, char *body, char *code);
// The item's property: the text after its 0x02 byte up to LF or end, into
// prop (TW_ITEMSZ bytes): 1; "c" and 0 when the item has no 0x02.
int twprop(const char *item, char *prop);
// Copies the n-th item (0-based; an LF ending it is kept) into item: n, or
// -1 (item "") when n < 0 or the list has no such item.
int twnth(const char *list, int16_t n, char *item);
// The first item whose property holds 'c' or 't', copied into item: its
// index; 0 with the first item when none; -1 for an empty list.
int twfind_ct(const char *list, char *item);
// The first item whose body and code equal those of `word`: its raw text
// (with the separator after it) into item and its index; -1 when none.
int twindex(const char *list, const char *word, char *item);
// Labels a Japanese word by the kind of its first character and the kinds of
// the others ("KN1", "KNJ", "KN_h", "ka-", ...); "" when the first character
// is of kind 0 or 6.  label has room for at least 5 bytes.
void twkindpair(const char *word, char *label);
// The kind (TWK_*) of the character at p; a byte below 0x80, or a lead byte
// that ends the text, is a one-byte character of kind 0.
int twcharkind(const char *p);
// The length in bytes (0 at the end, 1 or 2) of the character at p, as
// twcharkind steps over it.
int twcharlen(const char *p);
// Copies at most n bytes of src, then at most size-1 in all, into dst
// (size bytes), never splitting a two-byte character; NUL-terminated.
void twcopy(char *dst, size_t size, const char *src, size_t n);

// The document-field hook of the tagged-text reader: 0 sets DOCU_FIELD to
// "Unknown" (the setter's result); any other value is returned less 1.
int tsetdocufld(int v);
// The syntax check of target words typed into a user entry (at most 499
// bytes; no byte at or past `length` is read): 0 good, 1 doubtful, -1
// refused.  tchktw is the same check without marks and case markers.
int tchktwx(const char *text, int length);
int tchktw(const char *text, int length);
