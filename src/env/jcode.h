// Japanese code conversions.
//
// Character and string conversions between the codes that meet in the
// engine: Shift_JIS (the caller's alternative code and the message table),
// EUC-JP (the engine's own code), JIS X 0208 row/cell codes, half-width
// katakana (JIS X 0201), full-width and ASCII forms of letters, digits and
// symbols, and the packed one-byte form of generated Japanese strings.
//
// Every function is pure and works on caller buffers.  Two-byte codes are
// passed as two bytes, lead byte first.  String functions that take an output
// size never write more than size bytes and always terminate the output when
// size > 0.
//
// A Shift_JIS character without a JIS X 0208 equivalent (the user-defined
// rows 0xF0-0xF9, bytes that cannot start a character, a lead byte followed by
// a byte that cannot end one) becomes the geta mark in engine text, never a
// byte the rest of the engine would misread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint8_t JC_GETA_EUC1 = 0xA2, JC_GETA_EUC2 = 0xAE;  // geta mark in EUC-JP
constexpr uint8_t JC_GETA_SJ1 = 0x81, JC_GETA_SJ2 = 0xAC;    // and in Shift_JIS

// Byte classes of Shift_JIS.
constexpr bool jc_issjlead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool jc_issjtrail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
constexpr bool jc_ishankana(uint8_t c) { return c >= 0xA1 && c <= 0xDF; }

// Remap tables generated from the code page 932 mapping (jcode_ibmtbl.cpp).
// Rows are indexed by jc_trailidx(trail byte).
extern const uint16_t jc_ibm2nec_tbl[3][188];
extern const uint16_t jc_nec2ibm_tbl[2][188];
// Half-width katakana 0xA1-0xDF: full-width Shift_JIS {plain, voiced,
// semi-voiced} (0 where the form does not exist), ended by a row of zeros.
extern const uint16_t jc_hktbl[64][3];
constexpr int jc_trailidx(uint8_t t) { return t < 0x7F ? t - 0x40 : t - 0x41; }

// ---- EUC-JP character length ----
// Every walk over EUC-JP text steps by these, so that all agree on where a
// character ends.  The first byte alone decides: below 0x80 one byte; 0x8F,
// the JIS X 0212 prefix, three; any other byte of 0x80 or more two (a JIS X
// 0208 pair, a half-width katakana after 0x8E, or a byte that cannot start a
// character, taken with the byte after it).
constexpr int jc_euclead(uint8_t b) { return b < 0x80 ? 1 : b == 0x8F ? 3 : 2; }

// Bytes of the character at p in NUL-terminated text: 0 at the NUL; a
// character that the NUL cuts short counts the bytes before it, so a walk
// never steps past the end.
constexpr int jc_euclen(const char *p)
{
    if (!p[0])
        return 0;
    int n = jc_euclead(static_cast<uint8_t>(p[0]));
    for (int k = 1; k < n; ++k)
        if (!p[k])
            return k;
    return n;
}
inline int jc_euclen(const uint8_t *p) { return jc_euclen(reinterpret_cast<const char *>(p)); }

// Bytes of the character at s[i] (i < s.size()); one that the end of s cuts
// short counts the bytes it has there.
constexpr size_t jc_euclen(std::string_view s, size_t i)
{
    size_t n = static_cast<size_t>(jc_euclead(static_cast<uint8_t>(s[i])));
    return n < s.size() - i ? n : s.size() - i;
}

// Bytes of the well-formed multibyte character at p, else 0 (ASCII too): a
// JIS X 0208 pair (two bytes 0xA1-0xFE), a half-width katakana (0x8E, then
// 0xA1-0xDF) or a JIS X 0212 character (0x8F and a pair).  No byte after a
// NUL is read.
constexpr int jc_eucmblen(const char *p)
{
    auto b = [p](int k) { return static_cast<uint8_t>(p[k]); };
    auto pair = [](uint8_t c) { return c >= 0xA1 && c <= 0xFE; };
    if (pair(b(0)))
        return pair(b(1)) ? 2 : 0;
    if (b(0) == 0x8E)
        return jc_ishankana(b(1)) ? 2 : 0;
    if (b(0) == 0x8F)
        return pair(b(1)) && pair(b(2)) ? 3 : 0;
    return 0;
}

// ---- per character ----

// Shift_JIS sj[0..1] to JIS X 0208 jis[0..1]; IBM extension codes are first
// remapped with kcibm2nec.  1 when both JIS bytes are 0x21-0x7E, else 0 (jis
// then holds the computed, invalid code).
int kcsj2jis(const uint8_t *sj, uint8_t *jis);

// The NEC-selected (lead 0xED/0xEE) or NEC row 13 code of the IBM extension
// code lead/trail (lead 0xFA-0xFC), written to out[0..1] and returned as a
// 16-bit code; 0 (out untouched) for a bad trail byte or a code without a twin.
uint16_t kcibm2nec(uint8_t trail, uint8_t *out, uint8_t lead);

// Rewrites sj[0..1] with lead 0xED/0xEE into its IBM extension code when it
// has one; 1 when rewritten, 0 when left unchanged.
int kcnec2ibm(uint8_t *sj);

// Half-width katakana hw[0] (with a voicing mark in hw[1]) to full-width
// Shift_JIS sj[0..1].  0 when hw[0] is not 0xA1-0xDF; 2 when hw[1] is a
// voicing or semi-voicing mark and the combined character exists; else 1.
int kchan2jis(const uint8_t *hw, uint8_t *sj);

// Shift_JIS character or half-width katakana to EUC-JP euc[0..1].  The number
// of input bytes consumed (1 or 2), or -1 when it has no JIS X 0208 form.
int kcsj2euc(const uint8_t *sj, uint8_t *euc);

// EUC-JP euc[0..1] to Shift_JIS sj[0..1]; NEC-selected results are given
// their IBM extension code.  1, or 0 when the JIS code is not valid.
int kceuc2sj(const uint8_t *euc, uint8_t *sj);

// One ASCII byte to full-width EUC-JP out[0..1] (row 3 for letters and
// digits, the symbol table for symbols, the full-width blank otherwise).
void jcasc2zen(uint8_t c, uint8_t *out);
// One full-width EUC-JP character to ASCII: row 3 by its second byte, row 1
// by the symbol table; 0 when it has no ASCII form.
int jczen2asc(const uint8_t *euc);
// Row-1/row-8 look-alikes (brackets, quotes, box hyphens) to ASCII; 0 if none.
int jcrow2asc(const uint8_t *euc);
// A 16-bit code as two bytes, high byte first.
inline void jcsplit(uint16_t code, uint8_t *out)
{
    out[0] = static_cast<uint8_t>(code >> 8);
    out[1] = static_cast<uint8_t>(code);
}
// Half-width katakana c to its full-width EUC-JP form (the full-width blank
// for bytes outside 0xA1-0xDF).
void jchan2zen(uint8_t c, uint8_t *out);

// ---- strings (NUL-terminated) ----

// Decodes one Shift_JIS unit at p into EUC-JP out[0..1] (half-width katakana
// joined with a following mark, unconvertible units as the geta mark).
// Returns the bytes consumed (0 at the end of the text or a lead byte that
// ends it) and sets *outlen to 1 (ASCII) or 2; *bad is set when the geta
// mark stands for an unconvertible unit.
int jc_sjunit(const uint8_t *p, uint8_t *out, int *outlen, bool *bad);
// Decodes one EUC-JP unit at p into Shift_JIS out[0..1]: ASCII, a two-byte
// character, 0x8E half-width katakana (one byte), 0x8F three-byte codes and
// invalid codes as the geta mark.  Returns bytes consumed (0 at the end or a
// lead byte that ends the text) and sets *outlen (1 or 2) and *bad.
int jc_eucunit(const uint8_t *p, uint8_t *out, int *outlen, bool *bad);

// Shift_JIS to EUC-JP.  0; -2 when the output would not fit size; -1 at a
// unit that cannot be converted (the output holds the text before it).
int kcsjstr2euc(const char *in, char *out, size_t size);
// EUC-JP to Shift_JIS (invalid codes become the geta mark).  0, or -2 when
// the output would not fit size (it is cut at a character boundary).
int kceucstr2sj(const char *in, char *out, size_t size);
// ASCII text to full width.  0, or -2 when cut.
int jcstr2zen(const char *in, char *out, size_t size);
// Like jcstr2zen for single bytes; two-byte characters copied, a lead byte at
// the very end copied alone.  0, or -2 when cut.
int jcstr2zenm(const char *in, char *out, size_t size);
// Full-width characters with an ASCII form (row 3, symbol table, row-1/row-8
// table) to that byte; the rest copied.  0, or -2 when cut.
int jcstr2asc(const char *in, char *out, size_t size);

// Decodes a packed one-byte string of length bytes (it also ends at a NUL)
// into EUC-JP.  0; -1 on an invalid byte or an unterminated 0x02 part; -2 when
// the text does not fit outsize.
int jcunpack(char *out, size_t outsize, const uint8_t *packed, size_t length);
// The bytes between the leading 0x02 bytes of a packed string (empty when it
// does not start with 0x02).  0; -1 when the closing 0x02 is missing; -2 when
// the part does not fit outsize.
int jcreadpart(char *out, size_t outsize, const uint8_t *packed, size_t length);

// In place: removes blanks at the start of the text and blanks next to any
// byte of chars, and shortens every other run of blanks to one blank.
void jcsqueeze(char *text, const char *chars);
