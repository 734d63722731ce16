// Builders of the three rule files from their readable sources (the
// languages are described in docs/rules.md), and the dumps that turn a
// built file back into a source that rebuilds the same bytes.
//
// Every builder returns 0 and the file image, or 1 with *err in the form
// "file:line: message".  Japanese text goes through the converter given
// (UTF-8 to EUC-JP for the builders, back for the dumps); without one the
// text must be ASCII.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dic/dicfile_build.h"

// ejlextbl.dic from `version N`, `name N PROPERTY`, `field CODE | NAME0 | NAME1`.
int lxt_build(std::string_view src, const std::string &srcname, ejd_conv_fn conv,
              std::vector<uint8_t> *out, std::string *err);
int lxt_dump(const std::vector<uint8_t> &img, ejd_conv_fn back, std::string *out, std::string *err);

// efilrule.dic from `budget LOW HIGH V1 [V2 V3]` lines.
int frl_build(std::string_view src, const std::string &srcname, std::vector<uint8_t> *out, std::string *err);
int frl_dump(const std::vector<uint8_t> &img, std::string *out, std::string *err);

// The node-test property names (slots 0-22) of a lexical table image.
struct ichc_names {
    std::string name[23];
};
int ichc_names_of(const std::vector<uint8_t> &lextbl, ichc_names *names, std::string *err);

// A compiled rule source: the common and final programs in source order
// and the lexical programs by name (program bytes, without the length).
struct ichc_rules {
    std::vector<std::string> common, final;
    std::map<std::string, std::string> lexical;
};
int ichc_compile(std::string_view src, const std::string &srcname, const ichc_names &names, ejd_conv_fn conv,
                 ichc_rules *out, std::string *err);
// ichie.dic from the common and final programs.
void ichc_image(const ichc_rules &rules, std::vector<uint8_t> *out);
// A source for a built ichie.dic (its rules named common1..., final1...).
int ichc_dump(const std::vector<uint8_t> &img, const ichc_names &names, ejd_conv_fn back, std::string *out,
              std::string *err);
// The source form of one program (an EXPR), or "" with *err when the
// program is not sound.
std::string ichc_decompile(std::string_view prog, const ichc_names &names, ejd_conv_fn back, std::string *err);
