// Registration and deletion of words of the main user dictionary, and the
// deletion candidates of a headword.
//
// A registration turns the caller's words into what the dictionary stores:
// the part-of-speech code, a conjugation code in front of the translation
// ("/vs." + stem), a particle ("+に+") or counter ("*本") mark, the
// noun-number class in bits 13-15 of the entry's flag word, and the verb
// field taken over from the headword's existing verb entries.  The edit
// itself is the committed, locked edit of dfile.h.
//
// The deletion list gives, per user entry a headword reaches, the stored
// form of each translation and a readable form: "（〜に）" or "（〜を）" in
// front, the generated Japanese form, "（本）" behind.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int DADD_FIELDMAX = 64;   // bytes of one inflection field, NUL excluded
constexpr int DADD_TRMAX = 600;     // a translation with its marks, NUL included
constexpr uint32_t DADD_FLAGSTART = 0x3C;  // level 15
constexpr uint32_t DADD_NUMBITS = 0xE000;  // noun-number class bits of the flag word

// Conjugation classes by their Japanese names.
struct djclass {
    uint8_t cls;       // 1 五段 ... 8 名詞
    const char *name;  // EUC-JP
};
constexpr int DJCLASS_ROWS = 12;
extern const djclass jclass_tbl[DJCLASS_ROWS];

// Noun-number classes: the value is the high byte of the flag word.
struct dnumclass {
    const char *name;  // EUC-JP
    uint8_t value;
};
constexpr int DNUMCLASS_ROWS = 5;
extern const dnumclass dnum_tbl[DNUMCLASS_ROWS];

// Process-wide registration state, rewritten by every registration.
extern uint32_t dadd_flagword;  // low 16 bits become the entry's flag word
extern char dadd_regpos[5];     // part of speech the entry is registered with
extern char dadd_verb[5];       // verb field, "" none
extern int dadd_posrow;         // row of regpos_ej found last
extern uint32_t ddel_flag;      // 1 while a deletion or candidate listing runs

// Checks and builds an entry; mode 1 registers it, mode 0 only copies the
// final translation to `work` (DADD_TRMAX bytes).  flag 2 makes a class a
// plain "/" + class prefix.  0 done (also when the entry already stands);
// -1 refused input (error 400) or a failure; -7 the write lock is not
// available; 1 no room; 3 or 4 refused by the editor (error 410 with them).
int dadd_check(int mode, const char *headword, const char *pos, const char *target,
               const char *tclass, const char *fields, char *work, int flag);
// The conjugation code and stem of a translation given with bit 7 clear on
// every byte, into out (at least DADD_TRMAX bytes): 0, or -1 when the class
// or the ending does not fit.
int djconj_class(int cls, const char *tr7, char *out);
// Sets dadd_regpos and dadd_verb from the headword's existing verb entries
// for a registration under the verb code `pos`.  Always 0.
int dadd_vmark(const char *headword, const char *pos);
// Normalises the headword and inserts the entry through the locked edit:
// 0, 1, 3, 4, -1 (error 410 with each but 0 and -7), -7 lock refused.
int dadd_locked(const char *headword, const char *target, const char *pos, const char *verb,
                uint32_t flags);

// Deletion candidates of a headword into *buf (grown; *size its size):
// 0; -3 nothing found; -7 the read lock is not available; -8 the text
// cannot grow (error 101).  mode 1: every user dictionary, else the main one.
int dkouho_get(const char *word, char **buf, int *size, int mode);
// The record builder of dkouho_get: the same results.
int dkouho_list(const char *word, char **buf, int *size, int mode);
// The Japanese form of one stored item (bit 7 set again) into out
// (at least 200 bytes): 0, or -1 with an empty form.
int dkouho_form(const char *item, char *out);
// Removes one translation: 0 removed or not there; 3 refused entry (error
// 411); -1 the lock is not available or an I/O failure (error 412).
int ddel_word(const char *headword, const char *pos, const char *target);
// The removal under the write lock: 0, 2 not found, 3 refused, -1.
int ddel_locked(const char *headword, const char *target, const char *pos);
