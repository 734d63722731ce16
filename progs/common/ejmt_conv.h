// Text conversion at the edge of the command-line programs: their input and
// output are UTF-8, the engine is driven in EUC-JP.  Every program (ejmt,
// ejdata, mconseg) converts through these and the converter below them
// (ejconv.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Converts between two of the codes UTF-8, EUC-JP and CP932 (Shift_JIS),
// named as iconv names them; each sequence that does not convert becomes
// '?'.  The text is returned unchanged for another code.
std::string ejmt_conv(const std::string &in, const char *to, const char *from);
// UTF-8 argument text to EUC-JP as a whole: false, with *why naming the
// first sequence that does not convert (an invalid byte, or a character
// without an EUC-JP form), when it does not all convert.
bool ejmt_arg_euc(const std::string &in, std::string *out, std::string *why);
// The pieces of S between the separator bytes SEP (one piece, S itself,
// when there is none; empty pieces kept).
std::vector<std::string> ejmt_split(const std::string &s, char sep);

// Strict UTF-8 <-> EUC-JP, for the data sources and the corpus: false when
// the text does not convert, its first bad character kept for
// ejmt_conv_fault().
bool ejmt_utf8_to_euc(std::string_view in, std::string *out);
bool ejmt_euc_to_utf8(std::string_view in, std::string *out);
// The last failed strict conversion's first bad character, e.g. "'☃'
// (U+2603)"; empty when none failed.
const std::string &ejmt_conv_fault();
