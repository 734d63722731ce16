// The settings table rl_custom_table.
//
// Every engine setting that is not a configuration value is a named text
// here.  The names, their order and their defaults come from the settings
// dictionary ejcustom.dic (layout in custom_layout.h), read whole into a
// private copy (so that the file may change under a loaded table) and
// found along the base search path; the control file then sets current
// values, and an optional defaults file (<name>.defctl) replaces defaults.
//
//   not loaded --cload_env--> loaded (rows = defaults, defaults file applied)
//      ^                        |  cload_table applies the control file,
//      +------ cfree_env -------+  cset_env changes current values
//
// A new load first releases the old table, so values set with cset_env and
// not saved are lost.  Look-up by name is a linear scan over the rows in
// ascending byte order that stops at the first name not below the wanted one.
//
// Control file lines (at most 348 characters and a LF; a CR counts as a
// blank): "/*" at column 0 is a comment; blank lines are skipped; otherwise
// the first two blank-separated words are name (at most 49) and value (at
// most 199), further words are ignored; a line that breaks a rule is
// skipped alone; a later line for the same name wins.  The engine writes
// it as "name<TAB>value\n" per row, replacing the file by rename.
#pragma once

#include <cstddef>
#include <string>

#include "env/custom_layout.h"

// Room of the defaults file's name with its NUL: a file name of at most
// 255 bytes, so a control name of up to 248 bytes.
constexpr size_t CDEFCTL_MAX = 256;

struct cenvrec {
    const char *name;          // in the loaded pool; "" in the end row
    char value[CENV_VALSZ];    // current value
    const char *defval;        // default: pool text or defcopy
    char *defcopy;             // the defaults file's value (owned), or nullptr
};

// Loads the settings dictionary, then applies the control file `path`.
// 0 done; -1 the dictionary cannot be loaded, or the control file cannot be
// opened or read to its end (the table then holds the dictionary's
// defaults).
int cload_table(const char *path);
// Releases the table, finds the direction's settings dictionary along the
// base path and loads it.  0 / -1.
int cload_dic();
// Reads and checks the settings dictionary `path`, builds the rows, applies
// the defaults file.  0; -1 not a readable regular file of at most
// CDIC_FILE_MAX bytes, bad header or contents (`path` goes to the failure
// log), or out of memory or a read error in the defaults file.
int cload_env(const char *path);
// Names the defaults file: `name` + ".defctl"; NULL or "" leaves none.  A
// name that is not a plain file name (cbasename_ok) or whose file name
// would pass CDEFCTL_MAX - 1 bytes is kept only to be reported: the load
// then takes it for a defaults file that cannot be found (failure log).
// Always 0.
int cset_defctl(const char *name);
// Applies the defaults file along the base path: 0 (also when there is
// none), -1 out of memory or a read error.
int cload_defctl();
// Frees the defaults copies and the dictionary's copy; the table is empty.  0.
int cfree_env();

// Copies the current value of `name` into `out` (room for CENV_VALSZ
// bytes): 1; 0 and out = "" when the name is not registered.
int cget_env(const char *name, char *out);
// The same for the default value.
int cget_envdef(const char *name, char *out);
// The current value of `name` in place, or nullptr when not registered.
const char *cenv_value(const char *name);
// Sets the current value of a registered name and marks the row modified:
// 1; 0 (nothing changed) when no table, no name, an unregistered name, or
// a value NULL or longer than 199 bytes.
int cset_env(const char *name, const char *value);
// The file the current value of `name` came from: the settings dictionary
// (its default) or the control file; nullptr when the name is not
// registered or the engine set the value (cset_env).
const char *cenv_source(const char *name);
// Names that file in the failure log, with the setting, its value and
// `what` is wrong with it ("NAME VALUE is the default here; WHAT", or "is
// set here" for the control file), so that a value that fails the
// start-up is traced to the file to mend: 0 logged; 1 no such file, or the
// log not written.
int cenv_logsource(const char *name, const char *what);
// 0 when `name` is registered and its current value equals `text`, else 1.
int cenv_cmp(const char *name, const char *text);
// Choice text n of the choice table, or nullptr when n is out of range.
const char *cenv_name(int n);

// Writes every row "name\tvalue\n" (current values for which == 0, else
// defaults) as the new content of `path`.  0 written; -1 the file cannot
// be written; 1 a line would pass 255 characters (the file is left as it
// was).
int cwrite_env(const char *path, int which);
int csave_env(const char *path);
int csave_envdef(const char *path);
// The text cwrite_env writes, into *out: 0, or 1 when a line would pass
// 255 characters (*out unchanged).
int cenv_text(int which, std::string *out);
// Writes `text` as the new content of `path` (by rename): 0, or -1.
int cwrite_text(const char *path, const std::string &text);

// The rows (end row included) and the number of settings; nullptr / 0
// while nothing is loaded.
const cenvrec *cenv_table();
int cenv_count();
// 1 when cset_env has changed row i since the table was loaded.
int cenv_modified(int i);
// A count that moves whenever a current value may have changed (a load, a
// release, a set): a value derived from the table stays good while it stays.
unsigned cenv_generation();
