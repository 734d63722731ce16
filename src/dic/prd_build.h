// The builder and dumper of the priority (.pri) and mask (ejmask.dic)
// files: a readable source (docs/userdata.md) to the file of
// prd_layout.h, and back through the table's own record reader.
//
//   priority source:  word | pos                one line per entry,
//   mask source:      headword | pos [| key3]   most recent first
//
// Blank lines and lines beginning with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dic/dicfile_build.h"

// Builds the file image of `nkeys` 2 (priority) or 3 (mask) from `src`.
// `conv` turns non-ASCII UTF-8 fields into EUC-JP (nullptr: ASCII only).
// 0; 1 with *err "name:line: reason" (a missing or empty field, a key too
// long for its field, a repeated entry, more than 1,000 entries).
int ejd_build_rc(int nkeys, std::string_view src, const std::string &srcname, ejd_conv_fn conv,
                 std::vector<uint8_t> *out, std::string *err);
// Writes the entries a file image holds, as the engine reads them, in
// source form into *out (`conv` turns EUC-JP back into UTF-8; nullptr:
// bytes as they are).  0; 1 with *err when the image holds bytes the
// reader does not take or its trailer's count differs (*out still holds
// what was read).
int ejd_dump_rc(int nkeys, const uint8_t *img, size_t size, ejd_conv_fn conv, std::string *out, std::string *err);
