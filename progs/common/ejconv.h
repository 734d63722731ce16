// The command-line programs' one text converter: UTF-8 (their input and
// output) to and from the engine's EUC-JP and the Shift_JIS callers use.
// Every conversion reports the byte offset of the first sequence it could
// not convert, and tells an input that is not valid in its own code apart
// from a character that the other code has no form for.  Linked into ejmt,
// ejdata and mconseg as a small static library; not part of the engine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum ejconv_code {
    EJCONV_UTF8,
    EJCONV_EUCJP,
    EJCONV_SJIS,  // the Windows form (CP932), as the engine's callers send it
};

enum {
    EJCONV_OK = 0,
    EJCONV_INVALID = 1,   // the input is not valid in its own code
    EJCONV_NOFORM = 2,    // a valid character without a form in the target code
    EJCONV_NOCODE = 3,    // the system cannot convert between the two codes
};

struct ejconv_fault {
    int what = EJCONV_OK;  // one of the codes above
    size_t offset = 0;     // byte offset of the first unconverted sequence in the input
    size_t length = 0;     // its length in bytes (at least 1 when there is a fault)
};

// Converts `in` from one code to another into *out.  EJCONV_OK, or the
// fault with *fault filled (when given); *out then holds the text converted
// before the fault.
int ejconv(ejconv_code from, ejconv_code to, std::string_view in, std::string *out,
           ejconv_fault *fault = nullptr);

// As ejconv, but every unconvertible sequence becomes `sub` and the
// conversion goes on.  Returns the number of sequences replaced; *first
// (when given) describes the first one.  A pair of codes the system cannot
// convert leaves the text unchanged.
size_t ejconv_subst(ejconv_code from, ejconv_code to, std::string_view in, std::string *out,
                    char sub = '?', ejconv_fault *first = nullptr);

// The nearest form of a character without one in the target code (`seq`
// is its bytes in the source code), in bytes valid in every target code;
// an empty view with a null data() when there is none.
using ejconv_nearfn = std::string_view (*)(std::string_view seq);

// As ejconv_subst, but a replacement of any length (`sub`, in the target
// code), and a character without a target form becomes what `nearest`
// gives for it, when it gives one (an invalid sequence always becomes
// `sub`).  Returns the number of sequences replaced; *first (when given)
// describes the first one.  From UTF-8 to another code, a C1 control
// character (U+0080-U+009F) becomes a blank and is not counted.
size_t ejconv_replace(ejconv_code from, ejconv_code to, std::string_view in, std::string *out,
                      std::string_view sub, ejconv_nearfn nearest = nullptr, ejconv_fault *first = nullptr);

// The nearest ASCII form of a UTF-8 character of typeset English text
// that EUC-JP lacks: the dashes (figure, en, em, non-breaking hyphen) as
// '-', every Unicode blank it lacks (the no-break, typographic and
// mathematical spaces, the ogham space mark, the line and paragraph
// separators) as ' '.  Null data() for any other.
std::string_view ejconv_nearest_ascii(std::string_view seq);

// Byte offset of the first sequence that is not well-formed UTF-8
// (overlong forms, surrogates and values above U+10FFFF included), or
// std::string_view::npos when the whole text is; *len gets its length.
size_t ejconv_utf8_check(std::string_view s, size_t *len = nullptr);

// The text with every byte that is not part of well-formed UTF-8, and every
// control character but TAB, written as \xNN, so a message never prints raw
// bytes of an input.
std::string ejconv_escape(std::string_view s);

// The character at the start of `s` in a message: 'X' (U+XXXX) for UTF-8
// text, its escaped bytes otherwise.
std::string ejconv_describe(std::string_view s, size_t len);
