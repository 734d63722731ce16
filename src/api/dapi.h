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

// Start-up (fixed: the fixed dictionary set): buffers, the EJPATH and
// EJTMPDIR checks, the control file, then dapi_envload.  0 (also when
// already started); else the code recorded: DERR_NOMEM for the buffers,
// DERR_NODICDIR / DERR_NOTMPDIR for a missing setting, DERR_DIRSEMICOLON,
// DERR_NOTADIR, or dapi_envload's code.
int dapi_init(int fixed);
// Loads, checks and repairs the settings (denv_load, denv_repair), builds
// the dictionary list and names, runs dapi_initdic, and only then writes a
// repair to the control file (denv_commit; its 104 leaves the engine not
// started): 0, or the code recorded by the first step that fails.
int dapi_envload();
// Loads the morphology (DERR_OPENEJMORPH) and the generation rules
// (DERR_OPENEJGEN), opens the dictionaries (dapi_dicopen's code), the
// filter and ordering rules (DERR_OPENORDER), the priority dictionary
// (prd_open's code) and the mask dictionary (DERR_OPENMASKDIC), then marks
// the engine started: 0, or the code recorded.
int dapi_initdic();
// Shuts everything down and clears the started flag: 0 (also when not
// started), or 1 when the learning or the priority dictionary did not close.
int dapi_term();
// Sets the control-file name to name + ".ctl": 0, or DERR_CTLNAMELONG
// (recorded; the name is kept) for a name of 20 bytes or more or one that
// reaches outside its folder.
int dapi_setctl(const char *name);
// Changes the control file (a non-empty name) or rereads it when it changed
// on disk, reopening the dictionaries when their settings changed: 0;
// DERR_NOTINIT before start-up; else the code recorded by dapi_setctl,
// denv_load (the old name comes back), denv_repair, dapi_dicreopen or
// denv_commit (a repair is written only after the reopening succeeded).
int dapi_chgctl(const char *name);
// Reads the dictionary settings into the file names of the technical, user
// and common dictionaries (fixed names for the fixed set).
void dapi_dicnames();
// Finds and opens the three translation dictionaries under the read lock and
// merges the user irregular-inflection dictionary; *rulever receives the
// lexical-rule version.  0, or recorded: DERR_OPENTRANSDIC (a file missing
// or not opened), DERR_NOMEM, DERR_LOCKED, DERR_OPENUSERIRR, or DERR_SYSTEM
// when the open faulted (every lock then given back).
int dapi_dicopen(int16_t *rulever);
// Closes and reopens the dictionaries under the current names, then the
// learning and priority dictionaries: 0, or the code of dapi_dicopen or
// of dapi_tempri.
int dapi_dicreopen();
// Closes the learning and priority dictionaries, takes the new names (a
// null name keeps the old) and opens the priority dictionary: 0, or the
// first nonzero result of the closes and prd_open.
int dapi_tempri(const char *tem, const char *pri);
// Merges the user irregular-inflection dictionary beside the user
// dictionary path: merge_usrirgdic's result.
int dapi_irgload(const char *path);
// Rereads the user dictionary another process changed (the reload hook of
// the dictionary lock): 0, or DERR_OPENTRANSDIC / DERR_OPENUSERIRR recorded.
int dapi_usrreload();
// Modification time of path, or 0 when it is empty or cannot be read.
int64_t dapi_mtime(const char *path);

// --- analysis driver ---
struct marec;
// Analyses the next sentence of the loaded text: *count records in *recs,
// the chosen part-of-speech path in *path and the marked text in *marked
// (buffers the engine owns until the next call).  0, also with *count 0
// when the text is exhausted; -2 when the reader failed or refused the
// sentence, the path search failed or a buffer could not grow (DERR_NOMEM).
int dapi_morphana(int *count, marec **recs, uint8_t **path, char **marked);
// The sentence loop of the driver: empties the property-list store, reads
// one sentence under the read lock, and starts afresh after a paragraph
// end.  0 a sentence was read; 1 the loaded text is exhausted; -1 the
// reader refused the sentence; -2 a lock or fault failure (recorded).
int dapi_readsent();
// The class tag ("VB", "ADJ", ..., "OTHR") and the inflection tag ("PAST",
// "P", "", ...) of lattice node `node`; both buffers hold at least 5 bytes.
void dapi_fmttag(char *classtag, int node, char *infltag);
// Grow the record buffer to n records, the marked-text buffer to n bytes:
// 0, or 1 (nothing recorded, the old buffer kept).
int dapi_resgrow(int n);
int dapi_mtxgrow(size_t n);
// Frees both buffers.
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
// The message of `code` in the configured language and the caller's code,
// the fallback text for a code without a row (empty for a caller code other
// than EUC-JP or Shift_JIS); a static buffer of 128 bytes
// the next call overwrites.
const char *derr_msgtext(int code);
