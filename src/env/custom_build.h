// Builder of the settings dictionary ejcustom.dic from its readable
// source (format: docs/ejcustom-source.md), used by `ejdata custom`.
#pragma once

#include <string>

// Compiles `srcpath` into `outpath` (written beside and renamed into place).
// 0 done; 1 the source is refused or cannot be read or written, with the
// reason in *err ("file:line: what").
int cbuild_dic(const char *srcpath, const char *outpath, std::string *err);
