// The learning and priority hooks: the file names of the learning (.tem)
// and priority (.pri) dictionaries beside the user dictionary, opening,
// closing, re-reading and updating the priority dictionary for start-up,
// shut-down, the display and the maintenance operations, and the stubs
// that stand where the learning dictionary, display-time hooks and
// technical-field hooks would act.  The learning dictionary is not part of
// this engine: every stub answers "nothing to do" (0 or no value), so each
// caller takes its path for that case.
#pragma once

// The learning and priority dictionaries' paths for the user dictionary
// `name`: "<user folder>/<name>.tem" and ".pri", the user folder being the
// first folder of the user search path ("<name>.tem" alone when there is
// none).  Both build into one static buffer: the next call overwrites the
// text.  "" when the path does not fit.
const char *dtem_fname(const char *name);
const char *dpri_fname(const char *name);

// Learning dictionary open and close: 0.
int dtem_open();
int dtem_close(const char *name);
// 1 when the learning dictionary is busy (never: 0).
int dtem_inuse(const char *name);
// The learning dictionary's test hook: 0.
int dtem_hook();

// Opens the priority dictionary of `path`: prd_open's result.
int dpri_open(const char *path);
// Closes the priority dictionary: 0.
int dpri_close(const char *name, int flag);
// Re-reads the priority dictionary when another process changed it: 0, or
// 1 when the re-read failed (the display then refuses with -2).
int dpri_reload(const char *name);
// Sets (any flag text but one beginning with a blank, an empty one too) or
// clears (a blank first) the priority mark of a headword and part of
// speech: 0, or -1 when the change failed.
int dpri_update(const char *headword, const char *pos, const char *flag);

// Stubs.
// A learned target word for a reading: 0, none (`out` untouched).
int tdstub_ref(const char *headword, const char *pos, char *out, int outsz);
// Extra deletion candidates offered at display time: 0, none accepted.
int dspstub(const char *headword, const char *pos);
// Notification after a deletion: 0.
int addstub(const char *headword, const char *pos, const char *target);
// Notifications after an insertion into and a removal from the user
// dictionary.
void delstub(const char *headword, const char *pos);
void updstub(const char *headword, const char *pos);
// Learning dictionary open and close: 0.
int opnstub();
int clsstub();
// Extra translation rows for the headword display: 0 rows added.
int fldstub_a(const char *headword, const char *pos);
int fldstub_b(const char *headword, const char *pos);
// Learning dictionary tests: 0.
int tststub_a();
int tststub_b();
