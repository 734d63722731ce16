// Inflection-class fields of a word being registered: the seven named
// fields an inflection text fills, the class menus their labels are chosen
// from, the class numbers by part of speech, and the orthographic class of
// a word that default classes are proposed from.
#pragma once

constexpr int DINFL_FIELDS = 7;
constexpr int DINFL_LABEL = 64;   // bytes of a label, NUL included

struct dinflfield {
    const char *name;            // EUC-JP field name
    char label[DINFL_LABEL];     // the current label
};

extern dinflfield dinfl_fields[DINFL_FIELDS];

// One row of a class menu; a row of number -1 ends the menu.
struct dinflrow {
    const char *code;
    const char *label;  // EUC-JP; "__dummy__" a placeholder
    int number;
};

enum { DMENU_PRON, DMENU_POSS, DMENU_PLURAL, DMENU_THIRD, DMENU_PRESP, DMENU_PAST, DMENU_COMP };

// The menu that field `field` (0-6) chooses from.
const dinflrow *dinfl_menu(int field);

// Splits an inflection text into name/value fields (ended by 0x11, 0x12 or
// 0x13; each at most 63 bytes) and sets the label of every inflection field
// whose name occurs: the number of fields, or -1 for an odd count.
int dinfl_fill(const char *text);
// The class numbers of the current labels for a part-of-speech code into
// nums (up to 3; the row's position + 1, 0 when not found): their count.
int dinfl_classes(const char *pos, int *nums);
// The orthographic class of a word: out[0] 1 vowel-initial, 2 otherwise;
// out[1] the ending class 1 to 11.
void dspell_class(const char *word, int out[2]);
