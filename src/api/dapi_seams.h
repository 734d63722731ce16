// Calls from the interface layer into subsystems that are filled in
// module by module.  Each group names the module that owns it; until a
// module provides its functions, dapi_seams.cpp answers for it with the
// neutral result (nothing loaded, nothing found, no sentence).
#pragma once

#include <cstddef>
#include <cstdint>

// --- dictionaries (dic) ---
int dicopen_all(const char *com, const char *tech, const char *user, int16_t *rulever);
void dicclose_all();
int dicreload_user();
int merge_usrirgdic(const char *userpath);
const char *dtem_fname(const char *user);
int dtem_close(const char *name);
int dtem_inuse(const char *name);
const char *dpri_fname(const char *user);
int prd_open(const char *name);
int dpri_close(const char *name, int flag);
int dpri_reload(const char *name);
int maskdic_open();
void maskdic_close();
void maskdic_setready(int v);
int maskdic_op(const char *key1, const char *key2, char *key3, int mode);
int dshow_list(const char *word, char **buf, int *size);
int dadd_check(int mode, const char *headword, const char *pos, const char *target,
               const char *tclass, const char *fields, char *work, int flag);
int dkouho_get(const char *word, char **buf, int *size, int mode);
int ddel_word(const char *headword, const char *pos, const char *target);
int dapi_genkei(const char *word, char **out);
int dapi_mpos(const char *word, char **out);
int dapi_ypos(const char *pos, const char *target, char **out);

// --- Japanese generation (japgen) ---
int jm_load();
void jm_free();

// --- morphology, lattice and path search (morph) ---
int minit_morph();
int filrule_load(int rulever);
void filrule_free();

// One lattice node as the result builder reads it.
struct swrec {
    uint32_t dref;           // source entry reference
    uint8_t position;        // first word position covered
    uint8_t span;            // positions covered
    char word[40];           // the node's word
    char pos[5];             // part-of-speech code
    char number;             // number letter of the source entry ('p' plural)
    uint16_t pclist;         // property-list handle
    uint8_t next[20];        // following nodes, 255 ends
    uint8_t prev[20];        // preceding nodes, 255 ends
};
constexpr int SWMAX = 200;
extern swrec swlist[SWMAX];
extern uint8_t swnum;
extern uint8_t posseq[128];
// The node's whole text as written (also when longer than the word field).
const char *morgsw_get(int node);
int posseq_extract(int a, int b);                // 0, negative on failure
// Builds the sentence's marked-text tables; returns the number of characters
// stored.  mtext_chars is the character text, mtext_flags one flag byte per
// character byte (bit 0: the byte belongs to a marked word).
int mtext_build(int *code);
const char *mtext_chars();
const uint8_t *mtext_flags();

// --- sentence reader (mcon) ---
int mconread(int first, int mode);               // 0 sentence, > 0 none, < 0 failure

// --- corpus learning (corpus) ---
int cdb_init_create(int dir, const char *name, const char *directory, int create);
int cdb_term(int flag);
int crl_make(int dir, const void *record);
int crl_renew(int dir);
