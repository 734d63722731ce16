// The rule compiler: turns the readable source of the generation rules
// (language in docs/japmrl-source.md) into a japmrl.dic image in the layout
// of japmrl_layout.h.  Whatever it writes, the engine's loader accepts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dic/dicfile_build.h"

// Compiles `src` (UTF-8, converted with conv; nullptr: ASCII only).  0 with
// the image in *out; 1 with *err = "NAME:LINE: reason".
int ejd_build_japmrl(std::string_view src, ejd_conv_fn conv, const std::string &srcname,
                     std::vector<uint8_t> *out, std::string *err);
