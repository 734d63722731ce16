// Search paths, the file-finding routines and the failure log.
//
// Every data file is found by name along a ';'-separated list of folders
// given by a configuration value, one list per kind of file:
//
//   kind  what                       value (EJ direction)  when absent/empty
//   0     base                       EJPATH                -
//   1     technical dictionaries     EJPATH_TECH           EJPATH
//   2     user data                  EJPATH_USER           EJPATH
//   3     control file               EJPATH_CTL            EJPATH
//
// Empty list entries are skipped; a folder may end with '/'.  A name that
// begins with '/' is absolute: it is tried unchanged after the list.  With
// no list at all the name is opened as given.  Every failed search appends
// one line to the file named by INIT_LOG_FILE: the last path tried -- or,
// when a candidate exists but cannot be opened (no permission, a folder of
// that name), that candidate, a TAB and what the system said about it
// ("permission denied", "is a directory"), so that nobody reads a file
// that is there as a file that is missing.  Optional files (the control
// file, the patch and mask dictionaries) are logged like every other: the
// log is the list of every failed open, and what to show of it is the
// host's choice, as only the host knows which files it can do without.
//
// Callers pass the size of their path buffer; a candidate path that would
// not fit is skipped, never cut.  A file found in a folder must lie in that
// folder (or below it) once links are resolved; a name whose folder part
// leads elsewhere ("../x", a link to a folder outside) is not found there.
// The file itself may be a link to a file elsewhere.
#pragma once

#include <cstddef>
#include <cstdio>

enum { CPATH_BASE = 0, CPATH_TECH = 1, CPATH_USER = 2, CPATH_CTL = 3 };

// The search path of a kind for a direction (0 EJ, 1 JE, 2 CJ), or nullptr.
// The text belongs to the configuration reader: valid until the next read.
const char *cgetpath(int direction, int kind);

// Opens `name` ("r") along the kind's search path of the current direction.
// `out` (outsz bytes) receives the path opened, or on failure the last path
// tried, or the one that exists but could not be opened ("" when that does
// not fit).  nullptr when not found (logged).
FILE *copen_path(const char *name, char *out, size_t outsz, int kind);
// 1 when copen_path finds the file (closed again; `out` holds its path), else
// 0.  Also for a file that may be absent (the control file before its first
// repair, the patch and mask dictionaries): the same search, and the same
// line in the failure log when it fails.
int cfindfile_k(const char *name, char *out, size_t outsz, int kind);
// cfindfile_k along the base path.
int cfindfile(const char *name, char *out, size_t outsz);
// Opens `name` along the base path; nullptr when not found.
FILE *copenfile(const char *name);
// Appends "path\n" to the failure log: 0 written, 1 no log set or not writable.
int clogfail(const char *path);
// Appends "path\tWHY\n" (or "path\n" when `why` is null or empty): what
// the system or a check said about a file that is there; 0 / 1 as clogfail.
// The one writer of the log's lines: every caller goes through it, so that
// the host can read each line back as a path and a reason.
int clogfail_why(const char *path, const char *why);
// The same line in the log file `log` (nullptr or "": none) rather than
// the one INIT_LOG_FILE names: for a start-up whose key cannot be read,
// and so names no log of its own.
int clogfail_in(const char *log, const char *path, const char *why);
// 1 when `name` may name a file of a search folder and nothing else: not
// empty, no '/' or '\\', and not beginning with '.' (so neither "..",
// nor a hidden file, nor a path leaving the folder); else 0.
int cbasename_ok(const char *name);

template <size_t N>
FILE *copen_path(const char *name, char (&out)[N], int kind) { return copen_path(name, out, N, kind); }
template <size_t N>
int cfindfile_k(const char *name, char (&out)[N], int kind) { return cfindfile_k(name, out, N, kind); }
template <size_t N>
int cfindfile(const char *name, char (&out)[N]) { return cfindfile(name, out, N); }
