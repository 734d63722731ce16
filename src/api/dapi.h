// Interface-layer state shared by the files of src/api: the engine's
// start-up state, the loaded text and the shared output buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "env/dtext.h"

// --- start-up state ---
extern uint32_t dinitdone;    // 1 once start-up completed
extern uint32_t dfixedenv;    // 1: fixed dictionary set
extern uint32_t dmorphsw;     // 1 after ejmtdic_enable_morphana
extern char dctlname[32];     // control file name ("custom.ctl")
extern char dctlpath[4096];   // where it was found
extern int64_t dctlmtime;     // its modification time when last loaded
extern char ddicttech[256], ddictuser[256];
extern char dtechname[300], dusername[300], dcomname[300];
extern char dtechpath[4096], duserpath[4096], dcompath[4096];
extern char dtemname[300], dpriname[300];

int dapi_init(int fixed);
int dapi_envload();
int dapi_initdic();
int dapi_term();
int dapi_setctl(const char *name);
int dapi_chgctl(const char *name);
void dapi_dicnames();
int dapi_dicopen(int16_t *rulever);
int dapi_dicreopen();
int dapi_tempri(const char *tem, const char *pri);
int dapi_irgload(const char *path);
int dapi_usrreload();
int64_t dapi_mtime(const char *path);

// --- analysis driver ---
struct marec;
int dapi_morphana(int *count, marec **recs, uint8_t **path, char **marked);
// The sentence loop of the driver: empties the property-list store, reads
// one sentence under the read lock, and starts afresh after a paragraph
// end.  0 a sentence was read; 1 the loaded text is exhausted; -1 the
// reader refused the sentence; -2 a lock or fault failure (recorded).
int dapi_readsent();
void dapi_fmttag(char *classtag, int node, char *infltag);
int dapi_resgrow(int n);
int dapi_mtxgrow(size_t n);
void dapi_resfree();

// --- part-of-speech queries ---
// Each leaves its text in doutbuf (*out), in the caller's code.
// Base forms of a headword: 0; -1 when the word fails the check (400).
int dapi_genkei(const char *word, char **out);
// The parts of speech a headword may be registered with: 0; -1 when a
// non-empty word fails the check (400).
int dapi_mpos(const char *word, char **out);
// The target classes of a translation under a part of speech: 0; 1 (400)
// for a part of speech of 100 bytes or more; -1 (400) when a non-empty
// translation fails the check.
int dapi_ypos(const char *pos, const char *target, char **out);

// --- messages ---
const char *derr_msgtext(int code);
