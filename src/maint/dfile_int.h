// What the two halves of the user-dictionary code share: the page-image
// editor (dfile.cpp) and the commit and edit of the open main user
// dictionary (dfile_commit.cpp) read translations and the verb-and-flags
// forms the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "maint/dfile.h"

// The items of a translation text, split at blanks and newlines.
std::vector<std::string> dfile_split_targets(std::string_view t);
// Whether stored item `s` is translation `t`: the same text, or `t`
// carrying a leading counter ("*" and one character) or particle mark
// ("+...+") that `s` holds after a TAB at its end.
bool dfile_trans_equal(std::string_view s, std::string_view t);
// The fields of the verb-and-flags forms: the verb, and for flags >= 0 the
// flag word with the attribute, level and flag masks set.
dfile_fields dfile_verb_fields(std::string_view verb, int32_t flags);
