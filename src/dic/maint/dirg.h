// The user irregular-inflection dictionary (<user dictionary>.irg), merged
// into the morphology's irregular table.
#pragma once

// Merges the .irg file beside the user dictionary: 0, or the failure code.
int merge_usrirgdic(const char *userpath);
