// The dictionary settings of the translation environment.
//
// The control file names the dictionaries an installation uses (settings
// DICT_TECH, DICT_TECH_OPTIONAL, DICT_USER, DICT_USER_OPTIONAL,
// DICT_COMM_OPTIONAL, DICT_KYOKI, DICT_PTN, DICT_TM, DICT_TM_SYS and
// CORPUS_DB; "_Null_" means none, optional lists are "/"-separated and a
// user item may end with "(open=rw)").  Start-up and a change of control
// name load the settings table and the control file under the control
// file's shared lock, check that every dictionary named exists, repair the
// settings where one is missing (writing the control file back under the
// exclusive lock), and build the list of dictionaries in use.
//
// File of a dictionary name n of setting K: the first folder of K's search
// path (technical for DICT_TECH, base for DICT_TM_SYS, user for the rest),
// "/", n, "." and K's extension; for DICT_TM the file "tm2_usr/n.tmd" of
// the user folder and for DICT_TM_SYS "tm2_sys/n.tmd" of the base folder
// when that exists.
#pragma once

#include <string>
#include <vector>

// Loads the settings dictionary and the control file `ctlpath` under the
// control file's shared lock (none when ctlpath is NULL or empty).  0 (the
// table holds the dictionary's defaults when the control file cannot be
// used); 104 recorded and returned when the lock cannot be taken; 211
// recorded and returned when the settings dictionary cannot be loaded.
int denv_load(const char *ctlpath);
// Writes every current value to the control file `ctlpath` under its
// exclusive lock: 0 written; 104 (recorded) when the lock cannot be taken;
// -1 not writable; 1 a line too long (the file is then left as it was).
int denv_save(const char *ctlpath);

// The start-up check and repair; a repaired table is saved to `ctlpath`:
// denv_repair, then denv_commit.
int denv_check(const char *ctlpath);
// The check and repair of the table alone: 0; 321 (recorded) when
// "tm2_usr", or with CHK_CDB_DIR set "corpus_db", is missing in the user
// folder; 319 (recorded) when no technical or no user dictionary remains.
// A repair is kept, as the table's text at this point, until denv_commit
// (a new denv_load drops it): start-up writes it only once every other
// step has succeeded, so that a start-up that fails leaves the control file
// as it found it.
int denv_repair();
// Writes the table as the last denv_repair left it to `ctlpath` when that
// repair changed it (values set later, such as the fixed dictionary set's
// names, are not written) and sets the repaired flag: 0 (also when a write
// fails: the flag stays unset); 104 (recorded) when the control file's lock
// cannot be had.
int denv_commit(const char *ctlpath);
// 1 when the last check rewrote the control file, else 0.
int denv_repaired();

// Repairs the "/"-list `list` of setting `key` (DICT_TECH and DICT_USER
// with their optional items): 1 when settings were changed, 0 when not;
// *bad is set when nothing usable remains.
int denv_fixent(const char *key, const char *list, int *bad);
// Sets `key` to "_Null_" when the file of `value` does not exist: 1
// changed, 0 not.
int denv_fixlist(const char *key, const char *value);
// 0 when `name` is a valid dictionary or control-file name (1 to 15 bytes,
// none of blank / - . ? * and backslash, not "<DO-NOT-USE>"), else 1.
int denv_namechk(const char *name);
// The extension of `key` in `direction` (0 EJ, else JE), or nullptr for a
// key that names no kind of dictionary file.
const char *denv_kindfn(int direction, const char *key);
// The file of dictionary `name` of setting `key` into `out`: 0 built, 1
// the key has no kind or no folder, or `name` fails denv_namechk (so that
// no name from a control file reaches outside the folder).
int denv_dicpath(const char *key, int direction, const char *name, std::string &out);
// The names of the files "*.<ext>" in `dir`, without the extension, as
// written on disk; names of 16 bytes or more, or holding a ".", are left
// out.  Appended to `names`.
void denv_scan(const char *dir, const char *ext, std::vector<std::string> &names);
// The dictionaries of `key`'s kind on disk, sorted, duplicates and (for
// DICT_TECH) the default "plindor" left out, separated by the byte 0x12;
// every key but DICT_USER starts with "<DO-NOT-USE>".  The number of names.
int denv_listkind(const char *key, std::string &out);

// One entry of the list of dictionaries in use: tag "c", "t", "u", "k"
// for the first of a group, then "t1", "t2" ... for the following ones.
struct denvdic {
    char tag[8];
    std::string name;
};
// Builds the list of dictionaries in use: 0, or 1 with error 101 when
// memory runs out.
int denv_diclist();
// Entry i, or nullptr past the end.
const denvdic *denv_dicent(int i);
// Frees the list of dictionaries in use (denv_dicfree) and the listing
// kept for maintenance tools (denv_listfree, which frees both).  0.
int denv_dicfree();
int denv_listfree();
