// Builder of the no-learn list from its readable source: UTF-8 words, one
// per line, "<text>" for a pattern, '#' starting a comment line.
#pragma once

#include <string>
#include <string_view>

using nld_conv_fn = bool (*)(std::string_view utf8, std::string *euc);

// Compiles `src` into a fresh list file `out`, each word added through the
// list's own add.  0 done; 1 refused with "file:line: reason" in *err (a
// word of 256 bytes or more, a duplicate, the 1,025th word, a character
// without an EUC-JP form, an unreadable source or an unwritable output).
int nld_build(const char *src, const char *out, nld_conv_fn conv, std::string *err);
// As nld_build, from the source text already read (`src` names it in
// messages).  A list that is refused or cannot be made leaves `out` as it
// was: the new one replaces it only whole.  Too little room for the list's
// 4 MB view is said as such ("...: No space left on device: a no-learn
// list is 4 MB long while it is open").
int nld_build_text(std::string_view text, const std::string &src, const char *out, nld_conv_fn conv,
                   std::string *err);
// The checks of nld_build_text alone, touching no file: 0 when the list
// would be made, else 1 with "file:line: reason" in *err.
int nld_check_text(std::string_view text, const std::string &src, nld_conv_fn conv, std::string *err);
