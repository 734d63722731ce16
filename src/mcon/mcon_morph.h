// The one way the sentence reader reaches the morphological analysis: a
// table of functions, by default the morphology's own, which tests replace
// with a fake.
#pragma once

struct mcon_morph {
    int (*series)(int word, int cont);       // mana_series
    int (*first)();                          // mres_first
    int (*count)();                          // mres_count
    int (*cut)(int word);                    // mcut_get
    int (*wflag)(int word);                  // mwflag_get
    int (*pwlpos)(int position, int word);   // mpwl_pos
    int (*morphword)(const char *word);      // mis_morphword
    int (*name4)(const char *word);          // mis_name4
    int (*numstr)(const char *word);         // mis_numstr
    int (*name0)(const char *word);          // mis_name0
};

// The table in use; mcon_setmorph(nullptr) restores the morphology's own.
extern const mcon_morph *mcon_mtab;
void mcon_setmorph(const mcon_morph *table);
