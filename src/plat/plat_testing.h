// What only tests may use of the operating-system seam: the call table the
// wrappers of plat.h dispatch through, and failure injection.  Engine code
// never includes this header.
//
// Injection counts the calls of one kind (or of every kind, PLAT_ANY) made
// through the wrappers, and makes a chosen call fail with a chosen errno
// without reaching the system:
//
//   plat_inject_fail(kind, n, err)   the nth call from now fails, once
//   plat_inject_from(kind, n, err)   the nth call from now and every later
//                                    one fail, until plat_inject_reset
//
// A failing close or fclose still gives the descriptor or stream back (as
// close(2) does on Linux); a failing call of any other kind does nothing.
// The clock, the pause and the trace printer are replaceable in the table
// but never fail.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/types.h>

#include "plat/plat.h"

// Kinds of calls, for failure injection.
enum plat_call {
    PLAT_OPEN, PLAT_CLOSE, PLAT_READ, PLAT_WRITE, PLAT_PREAD, PLAT_PWRITE,
    PLAT_STAT, PLAT_FSTAT, PLAT_MMAP, PLAT_MUNMAP, PLAT_RENAME, PLAT_UNLINK,
    PLAT_FCNTL, PLAT_FTRUNCATE, PLAT_FSYNC, PLAT_MKDIR, PLAT_MALLOC,
    PLAT_MMAP_SHARED, PLAT_MSYNC, PLAT_FALLOCATE, PLAT_FREESPACE, PLAT_FSYNCDIR,
    PLAT_LSTAT, PLAT_FCHMOD, PLAT_FCHOWN, PLAT_LINK,
    PLAT_READLINK, PLAT_REALPATH, PLAT_OPENDIR, PLAT_READDIR,
    PLAT_FDOPEN, PLAT_GETC, PLAT_FREAD, PLAT_FWRITE, PLAT_FFLUSH, PLAT_FCLOSE,
    PLAT_NCALLS,
    PLAT_ANY = PLAT_NCALLS,   // every kind above, counted together
};

struct plat_vfs {
    int (*open)(const char *path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void *buf, size_t n);
    ssize_t (*write)(int fd, const void *buf, size_t n);
    ssize_t (*pread)(int fd, void *buf, size_t n, off_t off);
    ssize_t (*pwrite)(int fd, const void *buf, size_t n, off_t off);
    int (*stat)(const char *path, struct stat *st);
    int (*fstat)(int fd, struct stat *st);
    void *(*mmap)(void *addr, size_t len, int prot, int flags, int fd, off_t off);
    int (*munmap)(void *addr, size_t len);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
    int (*fcntl)(int fd, int cmd, void *arg);
    int (*ftruncate)(int fd, off_t len);
    int (*fsync)(int fd);
    int (*mkdir)(const char *path, mode_t mode);
    int (*lstat)(const char *path, struct stat *st);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    int (*link)(const char *from, const char *to);
    int (*msync)(void *addr, size_t len, int flags);
    int (*fallocate)(int fd, off_t off, off_t len);   // posix_fallocate: 0 or an errno
    int (*freespace)(int fd, uint64_t *bytes);            // bytes free to this user on fd's file system
    int (*filelimit)(uint64_t *bytes);                    // the size a file may grow to (RLIMIT_FSIZE)
    int (*fsyncdir)(const char *dir);                     // fsync of a folder
    ssize_t (*readlink)(const char *path, char *buf, size_t n);
    char *(*realpath)(const char *path, char *out);
    DIR *(*opendir)(const char *path);
    struct dirent *(*readdir)(DIR *d);
    int (*closedir)(DIR *d);
    FILE *(*fdopen)(int fd, const char *mode);
    int (*getc)(FILE *fp);
    size_t (*fread)(void *buf, size_t size, size_t n, FILE *fp);
    size_t (*fwrite)(const void *buf, size_t size, size_t n, FILE *fp);
    int (*fflush)(FILE *fp);
    int (*ferror)(FILE *fp);
    int (*fclose)(FILE *fp);
    int (*vfprintf)(FILE *fp, const char *fmt, va_list ap);
    int (*clock_gettime)(clockid_t clk, struct timespec *ts);
    int (*nanosleep)(const struct timespec *req, struct timespec *rem);
};

// The table in use; tests may overwrite entries and restore plat_vfs_default.
extern plat_vfs plat_vfs_cur;
extern const plat_vfs plat_vfs_default;

// Makes the nth (1-based, counted from now) call of `kind` fail with errno
// `err`, once; n == 0 cancels that kind's injection.
void plat_inject_fail(plat_call kind, int n, int err);
// Makes the nth call of `kind` from now and every call after it fail with
// `err`.
void plat_inject_from(plat_call kind, int n, int err);
// Cancels every injection and restarts the call count.
void plat_inject_reset();
// Calls made through the wrappers since the last plat_inject_reset (every
// kind that can fail).
uint64_t plat_inject_calls();

// True (and errno set) when an injected failure is due for this call; the
// wrappers ask it first.
bool plat_injected(plat_call kind);
