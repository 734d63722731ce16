// Text conversion at the edge of the command-line programs: their input and
// output are UTF-8, the engine is driven in EUC-JP.
#pragma once

#include <string>

// Converts between two iconv codes; a byte that does not convert becomes
// '?'.  The text is returned unchanged when the conversion is unknown.
std::string ejmt_conv(const std::string &in, const char *to, const char *from);
