// The part-of-speech tables of the dictionary queries: the parts of speech
// a headword may be registered with (Japanese name, code, whether the
// target class is fixed, the fixed class), and the Japanese conjugation
// classes a translation may take with the endings that admit them.  Texts
// are EUC-JP.
#pragma once

constexpr int DPOS_ENDINGS = 10;  // endings of one class at most

struct dposrow {
    const char *jname;   // Japanese name; "" ends the table
    const char *code;    // part-of-speech code
    int flag;            // 0: the target class is fixed; 1: it follows the ending
    const char *tclass;  // the fixed target class
};

struct dtposrow {
    const char *tclass;                    // "" ends the table
    const char *endings[DPOS_ENDINGS + 1];  // nullptr after the last
};

extern const dposrow postbl_ej[];
extern const dtposrow tposend_ej[];
