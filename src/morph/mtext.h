// The sentence's marked-text tables: the sentence's characters and one flag
// byte per character byte, built after the path search for the analysis
// driver's marked text.
#pragma once

#include <cstdint>

// Builds the tables; returns the number of characters stored.
int mtext_build(int *code);
const char *mtext_chars();
// Bit 0 of a byte: the byte belongs to a marked word.
const uint8_t *mtext_flags();
