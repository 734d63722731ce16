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

// Opens a standard stream on `path` with an fopen mode ("r", "r+", "w",
// "a"; a "b" is accepted and ignored).  A directory is refused for reading
// (nullptr, errno EISDIR).  nullptr on failure.
FILE *plat_fopen(const char *path, const char *mode);
int plat_fclose(FILE *fp);

// Maps the whole regular file `path` read-only.  Returns the view and its
// size; nullptr for a missing file, a directory, an empty file or a file of
// more than `maxsize` bytes, or when the mapping fails.  The descriptor is
// closed again at once: the view stays valid until plat_munmap.
const void *plat_map_file(const char *path, size_t maxsize, size_t *size);

// Reads the whole regular file `path` into `out`.  False when it cannot be
// opened or read, or holds more than `maxsize` bytes.
bool plat_read_file(const char *path, std::string *out, size_t maxsize);

// Writes `n` bytes as the new content of `path`: the bytes go to a fresh
// file beside it (mode 0666 less the umask), which is then renamed over
// `path`.  0 done; -1 failure (errno set; `path` unchanged, no temporary
// left behind).
int plat_write_file_atomic(const char *path, const void *data, size_t n);

// Appends one write of `n` bytes to `path`, creating it when missing.
// 0 done; -1 failure.
int plat_append_file(const char *path, const void *data, size_t n);

int plat_getpid();
