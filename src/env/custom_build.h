// Builder of the settings dictionary ejcustom.dic from its readable
// source (format: docs/ejcustom-source.md), used by `ejdata custom`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Compiles the source text into the file image.  0 done; 1 refused with
// "name:line: what" in *err (a setting given twice names both lines).
int cbuild_image(std::string_view text, const std::string &srcname, std::vector<uint8_t> *image, std::string *err);

// Compiles `srcpath` into `outpath` (written beside and renamed into place).
// 0 done; 1 the source is refused or cannot be read or written, with the
// reason in *err ("file:line: what").
int cbuild_dic(const char *srcpath, const char *outpath, std::string *err);
