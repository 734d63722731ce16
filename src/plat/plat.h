// The operating-system seam.
//
// Every system call the engine makes goes through the wrappers declared
// here; code outside src/plat may use the POSIX flag constants and struct
// stat, but calls no system function itself.  Each wrapper dispatches through one table of
// function pointers (plat_vfs), so a test can replace an entry, or ask the
// Nth call of one kind to fail with a chosen errno (plat_inject_fail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct stat;

// Kinds of calls, for failure injection.
enum plat_call {
    PLAT_OPEN, PLAT_CLOSE, PLAT_READ, PLAT_WRITE, PLAT_PREAD, PLAT_PWRITE,
    PLAT_STAT, PLAT_FSTAT, PLAT_MMAP, PLAT_MUNMAP, PLAT_RENAME, PLAT_UNLINK,
    PLAT_FCNTL, PLAT_FTRUNCATE, PLAT_FSYNC, PLAT_MKDIR, PLAT_MALLOC,
    PLAT_MMAP_SHARED, PLAT_MSYNC, PLAT_FALLOCATE, PLAT_FREESPACE, PLAT_FSYNCDIR,
    PLAT_NCALLS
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
    int (*msync)(void *addr, size_t len, int flags);
    int (*fallocate)(int fd, off_t off, off_t len);      // posix_fallocate: 0 or an errno
    int (*freespace)(int fd, uint64_t *bytes);            // bytes free to this user on fd's file system
    int (*fsyncdir)(const char *dir);                     // fsync of a folder
};

// The table in use; tests may overwrite entries and restore plat_vfs_default.
extern plat_vfs plat_vfs_cur;
extern const plat_vfs plat_vfs_default;

// Make the nth (1-based, counted from now) call of `kind` fail with errno
// `err`; n == 0 cancels.  plat_inject_reset cancels every injection.
void plat_inject_fail(plat_call kind, int n, int err);
void plat_inject_reset();
// True (and errno set) when an injected failure is due for this call.
bool plat_injected(plat_call kind);

// Wrappers: POSIX results and errno.  Reads and writes retry on EINTR and
// the *_all forms loop until everything is transferred (or return -1).
int plat_open(const char *path, int flags, mode_t mode = 0666);
int plat_close(int fd);
ssize_t plat_read(int fd, void *buf, size_t n);
ssize_t plat_write(int fd, const void *buf, size_t n);
ssize_t plat_pread(int fd, void *buf, size_t n, off_t off);
ssize_t plat_pwrite(int fd, const void *buf, size_t n, off_t off);
bool plat_pread_all(int fd, void *buf, size_t n, off_t off);
bool plat_pwrite_all(int fd, const void *buf, size_t n, off_t off);
bool plat_write_all(int fd, const void *buf, size_t n);
int plat_stat(const char *path, struct stat *st);
int plat_fstat(int fd, struct stat *st);
void *plat_mmap_ro(int fd, size_t len);          // nullptr on failure
// A shared read/write view of `len` bytes of fd from offset 0: changes reach
// the file and every other process mapping it.  nullptr on failure.  The
// file must be at least `len` long wherever the view is touched.
void *plat_mmap_shared(int fd, size_t len);
// Writes the changed pages of [addr, addr + len) to the file and waits
// (addr page-aligned).  0, or -1 with errno.
int plat_msync(void *addr, size_t len);
// Reserves the blocks of [off, off + len), lengthening the file when it is
// shorter, so later writes through a view cannot meet a full disk.  0, or
// -1 with errno (ENOSPC for a full disk).
int plat_fallocate(int fd, off_t off, off_t len);
// Bytes an unprivileged user may still allocate on fd's file system in
// *bytes.  0, or -1 with errno.
int plat_freespace(int fd, uint64_t *bytes);
// Makes the folder's entries (a rename, a creation, a deletion) durable.
// 0, or -1 with errno.
int plat_fsync_dir(const char *dir);
int plat_munmap(void *addr, size_t len);
int plat_rename(const char *from, const char *to);
int plat_unlink(const char *path);
int plat_fcntl(int fd, int cmd, void *arg);
int plat_ftruncate(int fd, off_t len);
int plat_fsync(int fd);
int plat_mkdir(const char *path, mode_t mode = 0777);
void *plat_malloc(size_t n);                     // nullptr when injected to fail
void *plat_realloc(void *p, size_t n);           // nullptr when injected; p kept
void plat_free(void *p);

// Convenience queries.
bool plat_is_dir(const char *path);
bool plat_exists(const char *path);
// Modification time in nanoseconds and size; false when the file cannot be examined.
bool plat_mtime_size(const char *path, int64_t *mtime_ns, int64_t *size);
void plat_sleep_ms(int ms);
