// The no-learn list: words excluded from learning, beside a corpus
// database opened in use mode (format in nld_layout.h).  Guarded like the
// database (swmrg.h): nld_gbody's write side around every change, its read
// side over every scan; nld_gptr held shared while a process has the list
// open, the last user cuts the file back to `used`.
#pragma once

#include <string>
#include <vector>

struct nld_entry {
    std::string text;  // Shift_JIS; empty ends the list
    int flag;          // 1 active, 0 removed
};
struct nld_result {
    unsigned count = 0;  // active words
    std::vector<nld_entry> list;
};

// Opens the list directory + "nolearn.nld" (created when missing) for the
// database being opened in use mode: true open.
bool nld_init(int direction, const char *directory);
// The database the list served is closed (or its open given up): nld_test
// answers false from now on; the list itself stays as it is.
void nld_leave();
// Opens the list file `path` (lock file beside it, ".lck" for its
// extension; with `lockof`, that of the list `lockof` names instead);
// flags 2 creates it when missing.  true open (also when this list is open
// already, as a database closed with mode 1 leaves it); false with errno
// (ENOSPC when its disk has not the room of the 4 MB view).
bool nld_openpath(const char *path, int direction, int flags, const char *lockof = nullptr);
// Closes (flags 2 flushes first): true when everything was released.
bool nld_close(int flags);
bool nld_flushclose();
// true added or made active again; false already active, too long (256
// bytes or more), full, 1,024 active words, damaged, or not open.
bool nld_add(const char *word);
// Makes the word inactive when active: true (also when absent).
bool nld_del(const char *word);
// true when the word is active or contains an active pattern's text;
// false when no list is open beside a use-mode database (nld_init, until
// nld_leave or nld_close).
bool nld_test(const char *word);
// Lists every entry of directory's list (opened for the dump when not
// open): 0 listed (count 0 when there is no file); 1 failure.
int nld_dump(const char *directory, int direction, nld_result *result);
bool nld_list(int direction, const char *directory, nld_result *result);
// Adds (op 2) or removes (op 3) a Shift_JIS word: 0 done; 1 failure.
int nld_edit(const char *word, int direction, const char *directory, int op);
// Releases this process's hold on nld_gptr / closes both guards.
void nld_relhold();
void nld_freeguards();
// After a fault: gives back the write side.
void nld_fault();
// True while the list is open; its active count.
bool nld_isopen();
unsigned nld_active();
