// The headword display of the dictionary exports.
#pragma once

// Builds the display text of a headword in *buf (grown as needed): 0 or 1.
int dshow_list(const char *word, char **buf, int *size);
