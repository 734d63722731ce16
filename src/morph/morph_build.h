// Builder of the morphology dictionaries morph.dic and morph_rd.dic from
// their readable sources (docs/morph-source.md), used by `ejdata morph` and
// `ejdata morphrd`.  The layouts are those of morphfile_layout.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Converts UTF-8 text to EUC-JP; false when some character has no EUC-JP form.
using mb_conv_fn = bool (*)(std::string_view utf8, std::string *euc);

struct mb_opts {
    mb_conv_fn conv = nullptr;      // without one, texts must be ASCII
    std::string srcname = "morph";  // file name used in messages
};

// Builds a morph.dic image: 0, or 1 with *err "file:line: what".
int mbuild_morph(std::string_view src, const mb_opts &o, std::vector<uint8_t> *out,
                 std::string *err);
// Builds a morph_rd.dic image: 0, or 1 with *err.
int mbuild_morphrd(std::string_view src, const mb_opts &o, std::vector<uint8_t> *out,
                   std::string *err);
