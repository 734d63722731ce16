// Text conversion at the edge of the command-line programs: their input and
// output are UTF-8, the engine is driven in EUC-JP.
#pragma once

#include <string>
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
