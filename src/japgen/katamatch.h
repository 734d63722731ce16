// The English-katakana matcher: whether a katakana word is a plausible
// transcription of an English word.  Both words are cut into units that
// carry their possible renderings in a common capital-letter sound code
// (A, EI, KS, SH ...); the English units are then laid greedily, in order,
// against one, two or three katakana units.  Table-driven, no state.
#pragma once

constexpr int KAT_MAXUNITS = 20;
constexpr int KAT_MAXREN = 6;

struct katunit {
    char text[10];                  // the unit's letters or katakana (cut to 9 bytes)
    char cons[KAT_MAXREN][5];       // consonant renderings; an empty slot ends the list
    char vow[KAT_MAXREN][5];        // vowel renderings (a katakana unit's renderings)
};

// 0 when the katakana word (EUC-JP) matches the English word, else 1.
int katamatch(const char *kana, const char *eng);
// Cuts an English word into at most max (<= KAT_MAXUNITS) units: their number.
int kat_engunits(const char *eng, katunit *units, int max);
// Cuts a katakana word (EUC-JP) into at most max units: their number.
int kat_kanaunits(const char *kana, katunit *units, int max);
// Lays the ne English units against the nk katakana units: 0 on a match, 1 otherwise.
int kat_align(const katunit *e, int ne, const katunit *k, int nk);
