// Technical-field scoring of the headword display: the field codes a
// translation carries ("tfld=a+b" after a TAB or 0x01), the score from the
// dictionary it came from and the fields' standing in the user's list, the
// order of the display rows, and the field-name suffix of a row.
#pragma once

#include <cstdint>

constexpr int DTFLD_CODES = 5;
constexpr int DTFLD_NAME = 51;   // a longer field name is unknown
constexpr int DTFLD_NAMES = 100; // bytes of a field-name suffix

extern int dtfld_filter;  // 1 when TECH_FIELD names fields
extern int dtfld_only;    // 1 when TECH_FIELD_PRIORITY is "Only"

// Reads TECH_FIELD and TECH_FIELD_PRIORITY, sets the flags and the field
// priority list.
void dtfld_setup();
// The field record numbers of an item (at most max) into codes, their count
// into *count; *xflag set when a name before the first found one begins
// with 'X'.
void dtfld_parse(const char *item, uint16_t *codes, int max, int *count, int *xflag);
// The score of an item from its marks and codes (the codes reordered best
// first when there are two or more and no X code).
int dtfld_score(uint16_t *codes, int count, const char *marks, int xflag);
// Order of two display rows: true when row a goes before row b.
bool dshow_cmp(int a, int b);
// "[name]" per code into out (DTFLD_NAMES bytes); a name that would bring
// the text to 100 bytes or more ends the list.
void dtfld_names(const uint16_t *codes, int count, char *out);
