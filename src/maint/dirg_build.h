// The builder and dumper of the user irregular-inflection file (.irg,
// layout in dic/irg_layout.h); the source language is in docs/userdata.md:
//
//   irregular form | base form(s) | POS pattern | kind [| index=N] [| deleted]
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dic/dicfile_build.h"

// Builds the file image from `src`: records sorted by their irregular form
// (stably), deleted ones last.  `conv` turns non-ASCII UTF-8 fields into
// EUC-JP (nullptr: ASCII only).  0; 1 with *err "name:line: reason" (a
// missing field, a bad kind or option, a record whose texts would lie past
// 255 bytes from its key once merged, a repeated record).
int ejd_build_irg(std::string_view src, const std::string &srcname, ejd_conv_fn conv, std::vector<uint8_t> *out,
                  std::string *err);
// Writes the records of a file image, as the engine's reader takes them,
// in source form (a deleted record's form reads "(deleted)").  0; 1 with
// *err when the reader refuses the image.
int ejd_dump_irg(const uint8_t *img, size_t size, ejd_conv_fn conv, std::string *out, std::string *err);
