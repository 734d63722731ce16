// Whole-file services of the operating-system seam.
//
// These sit on the plat_* wrappers of plat.h, so the failure injection of
// that table reaches them too: standard streams for the engine's text
// files, read-only mappings of whole files, an append-only open for logs,
// and the replace-by-rename write that every file the engine rewrites goes
// through (a reader never sees a half-written file, and a file another
// process has mapped is never changed under it).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "plat/plat.h"

struct stat;

// Opens the regular file `path` with `flags` (O_RDONLY or O_RDWR) without
// ever waiting on a FIFO or device: the open is non-blocking, anything but a
// regular file is refused, and the descriptor is then made blocking again.
// The descriptor (the file's status in *st when given); -1 on failure
// (errno; EISDIR for a directory, EINVAL for any other file not regular).
int plat_open_regular(const char *path, int flags, struct stat *st = nullptr);

// Opens a standard stream on `path` with an fopen mode ("r", "r+", "w",
// "a"; a "b" is accepted and ignored).  For reading ("r", "r+") only a
// regular file is opened, as plat_open_regular (nullptr, errno EISDIR or
// EINVAL).  nullptr on failure.
FILE *plat_fopen(const char *path, const char *mode);

// Maps the whole regular file `path` read-only.  Returns the view and its
// size; nullptr for a missing file, a directory or other non-regular file,
// an empty file or a file of more than `maxsize` bytes, or when the mapping
// fails.  The descriptor is closed again at once: the view stays valid
// until plat_munmap.
const void *plat_map_file(const char *path, size_t maxsize, size_t *size);

// Reads the whole regular file `path` into `out`, up to its end.  False
// (errno set, `out` empty) when it cannot be opened or read, is not a
// regular file (EISDIR, EINVAL), or holds more than `maxsize` bytes (EFBIG).
bool plat_read_file(const char *path, std::string *out, size_t maxsize);

// Writes `n` bytes as the new content of `path`: the bytes go to a fresh
// file beside it, which is then renamed over `path` and the folder synced.
// The new file keeps the mode bits of the file it replaces (a new file
// gets 0666 less the umask).  When `path` is a symbolic link the link
// stays: its target is replaced, the fresh file made in the target's
// folder.  0 done; -1 failure (errno set; `path` unchanged and no
// temporary left behind, except when only the final sync of the folder
// failed: the new content is then in place but perhaps not yet durable).
int plat_write_file_atomic(const char *path, const void *data, size_t n);

// Appends one write of `n` bytes to `path`, creating it when missing.
// 0 done; -1 failure.
int plat_append_file(const char *path, const void *data, size_t n);

int plat_getpid();
// True when no process with id `pid` exists any more (a process of another
// user counts as existing).
bool plat_pid_gone(int pid);
