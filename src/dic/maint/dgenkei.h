// Base-form candidates of a word: the forms English inflection rules lead
// back to under one part of speech.
#pragma once

#include <cstddef>

// The candidate base forms of `word` under the part of speech `pos`
// (Japanese name or code; "" the noun), each followed by 0x11, in out (size
// bytes): 0, or -1 when the part of speech is not one a word is registered
// with.
int dgenkei_pos(const char *word, const char *pos, char *out, size_t size);
