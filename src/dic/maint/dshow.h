// The headword display and the base-form and part-of-speech queries of the
// dictionary exports.
#pragma once

// Builds the display text of a headword in *buf (grown as needed): 0 or 1.
int dshow_list(const char *word, char **buf, int *size);
// Base forms, parts of speech of a word, and parts of speech a target word
// may take; each leaves its text in doutbuf: 0, or the failure code.
int dapi_genkei(const char *word, char **out);
int dapi_mpos(const char *word, char **out);
int dapi_ypos(const char *pos, const char *target, char **out);
