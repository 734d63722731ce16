// The operating-system seam.
//
// Every call the engine makes into the operating system goes through the
// wrappers declared here and in the other plat_*.h headers: descriptors,
// standard streams, mappings, folders, path resolution, the clock and
// memory.  Code outside src/plat may use the POSIX flag constants, struct
// stat and FILE, but calls no system function itself.  Each wrapper
// dispatches through one table of function pointers, so a test can replace
// an entry or make calls fail (plat_testing.h: what only tests may use).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

struct stat;

// Wrappers: POSIX results and errno.  Reads and writes retry on EINTR and
// the *_all forms loop until everything is transferred (or return false).
int plat_open(const char *path, int flags, mode_t mode = 0666);
// Closes `fd`; the descriptor is given back even when -1 is returned.
int plat_close(int fd);
ssize_t plat_read(int fd, void *buf, size_t n);
ssize_t plat_write(int fd, const void *buf, size_t n);
ssize_t plat_pread(int fd, void *buf, size_t n, off_t off);
ssize_t plat_pwrite(int fd, const void *buf, size_t n, off_t off);
bool plat_pread_all(int fd, void *buf, size_t n, off_t off);
bool plat_pwrite_all(int fd, const void *buf, size_t n, off_t off);
bool plat_write_all(int fd, const void *buf, size_t n);
int plat_stat(const char *path, struct stat *st);
// The status of `path` itself, a symbolic link not followed.
int plat_lstat(const char *path, struct stat *st);
int plat_fstat(int fd, struct stat *st);
int plat_fchmod(int fd, mode_t mode);
// fchown: a uid or gid of -1 is kept.
int plat_fchown(int fd, uid_t uid, gid_t gid);
// A second name `to` for the file `from`; fails (EEXIST) when `to` exists,
// so that a file made whole under another name appears at `to` at once.
int plat_link(const char *from, const char *to);
// A private read-only view of `len` bytes of fd from `off` (a multiple of
// plat_pagesize()).  nullptr on failure.
void *plat_mmap_ro(int fd, size_t len, off_t off = 0);
// The size of a page of memory (the unit of mappings).
size_t plat_pagesize();
// A shared read/write view of `len` bytes of fd from offset 0: changes reach
// the file and every other process mapping it.  nullptr on failure.  The
// file must be at least `len` long wherever the view is touched.
void *plat_mmap_shared(int fd, size_t len);
// Writes the changed pages of [addr, addr + len) to the file and waits
// (addr page-aligned).  0, or -1 with errno.
int plat_msync(void *addr, size_t len);
int plat_munmap(void *addr, size_t len);
int plat_rename(const char *from, const char *to);
int plat_unlink(const char *path);
int plat_fcntl(int fd, int cmd, void *arg);
int plat_ftruncate(int fd, off_t len);
// Reserves the blocks of [off, off + len), lengthening the file when it is
// shorter, so later writes through a view cannot meet a full disk.  0, or
// -1 with errno (ENOSPC for a full disk).
int plat_fallocate(int fd, off_t off, off_t len);
int plat_fsync(int fd);
// Makes the folder's entries (a rename, a creation, a deletion) durable.
// 0, or -1 with errno.  A file system whose folders cannot be synced
// counts as done.
int plat_fsync_dir(const char *dir);
int plat_mkdir(const char *path, mode_t mode = 0777);
// Bytes an unprivileged user may still allocate on fd's file system in
// *bytes.  0, or -1 with errno.
int plat_freespace(int fd, uint64_t *bytes);
// The size in bytes that this process may make a file (the soft file-size
// limit; UINT64_MAX without one) in *bytes: growing a file past it raises
// SIGXFSZ.  0, or -1 with errno.
int plat_filelimit(uint64_t *bytes);
// The target of the symbolic link `path`: 0, or -1 (errno; EINVAL when it
// is not a link).
int plat_readlink(const char *path, std::string *target);
// The absolute path of the existing file `path`, links resolved, into
// `out` (at least PATH_MAX bytes): 0, or -1 (errno).
int plat_realpath(const char *path, char *out);
void *plat_malloc(size_t n);                     // nullptr when injected to fail
void *plat_realloc(void *p, size_t n);           // nullptr when injected; p kept
void plat_free(void *p);

// Standard streams (opened by plat_fopen of plat_file.h).  plat_getc gives
// EOF both at the end and on a read error: plat_ferror tells them apart.
FILE *plat_fdopen(int fd, const char *mode);
// Closes the stream (also when EOF is returned); 0 for a null stream.
int plat_fclose(FILE *fp);
int plat_getc(FILE *fp);
// Reads up to n bytes: the number read, fewer at the end or on an error.
size_t plat_fread(void *buf, size_t n, FILE *fp);
// Writes n bytes: the number written, fewer on an error.
size_t plat_fwrite(const void *buf, size_t n, FILE *fp);
int plat_fflush(FILE *fp);
bool plat_ferror(FILE *fp);
// Formatted diagnostics (the trace output); never injected to fail.
void plat_vprintf(FILE *fp, const char *fmt, va_list ap);
void plat_printf(FILE *fp, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Convenience queries.
bool plat_is_dir(const char *path);
bool plat_exists(const char *path);
// Modification time in nanoseconds and size; false when the file cannot be examined.
bool plat_mtime_size(const char *path, int64_t *mtime_ns, int64_t *size);

// The clock: milliseconds of a monotonic clock, for deadlines, and a
// pause of `ms` milliseconds.
int64_t plat_clock_ms();
void plat_sleep_ms(int ms);
