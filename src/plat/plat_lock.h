// Cross-process lock primitives: the lock folder, canonical paths, lock
// files and byte-range locks on them.
//
// Choice of primitive.  A named lock is a small file in the lock folder
// and its states are byte-range locks taken with fcntl(F_OFD_SETLK), the
// open-file-description locks of Linux:
//
//   - classic fcntl (F_SETLK) locks belong to the process and any close()
//     of any descriptor of the file drops them all, so two records of one
//     process on the same file would silently release each other, and a
//     library cannot control which descriptors its host closes;
//   - flock() locks cannot lock separate ranges of one file;
//   - POSIX named semaphores and shared memory survive a crash still held,
//     so a process killed inside a lock would shut every other one out.
//
// An OFD lock belongs to the open file description: it is independent of
// the other descriptors of the process, and the kernel drops it when the
// description is closed, which happens at the latest when the holder dies.
// Only non-blocking attempts are offered here; waiting with a deadline is
// the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

enum plat_lktype { PLAT_LK_NONE = 0, PLAT_LK_SHARED = 1, PLAT_LK_EXCL = 2 };

// The private default lock folder "/tmp/ejmtdic-locks-<uid>", used when
// the configuration names none.
const char *plat_lockdir_default();
// Makes sure the lock folder exists and is safe to hold lock files, and
// says how they are made there.  A missing folder is created private, mode
// 0700.  The default folder must be a real folder (not a link) owned by
// this user and is always private (a refusal of one that is not names its
// owner and EJLOCKDIR, which chooses another).  A folder the configuration names is
// private unless others may write it (a group or other write bit): then it
// is a shared folder, which must have the sticky bit, so that nobody can
// remove (and so split) another user's lock file.  0 usable, with *mode
// the mode for new lock files (0600 in a private folder; in a shared one
// the folder's read and write bits, so that everybody who may use the
// folder can lock), and in *group (when given) the group new lock files
// must have: the folder's, when only its group's bits let the others in
// (as set-group would give them), else (gid_t)-1, the maker's own serves;
// -1 not, with *why saying why (the system's reason, or the rule the
// folder breaks).
int plat_lockdir_ready(const char *dir, mode_t *mode, std::string *why, gid_t *group = nullptr);

// The canonical spelling of `path` in `out` (outsz bytes): absolute, links
// resolved, no "." or ".." steps and no doubled "/".  A path whose file
// does not exist yet is resolved through its folder; one whose folder does
// not exist either is cleaned textually.  0 done, 1 too long or no
// working folder.
int plat_canonpath(const char *path, char *out, size_t outsz);

// Opens (creating with mode 0644 less the umask when missing) the lock
// file `path` for reading and writing, never through a symbolic link; a
// caller in a folder set up to be shared gives it the folder's group bits
// (plat_share_mode).  The descriptor, or -1.
int plat_lockfile_open(const char *path);

// One non-blocking attempt at a byte-range lock of `len` bytes at `off`:
// PLAT_LK_SHARED, PLAT_LK_EXCL, or PLAT_LK_NONE to give the range back.
// 0 done, 1 busy (another description holds a conflicting lock), -1 error.
int plat_range_try(int fd, off_t off, off_t len, plat_lktype type);
