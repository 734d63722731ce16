// The POSIX implementation of the operating-system seam, with failure
// injection for tests.
#include "plat/plat.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

int os_open(const char *p, int f, mode_t m) { return ::open(p, f | O_CLOEXEC, m); }
int os_fcntl(int fd, int cmd, void *arg) { return ::fcntl(fd, cmd, arg); }
int os_stat(const char *p, struct stat *st) { return ::stat(p, st); }
int os_fstat(int fd, struct stat *st) { return ::fstat(fd, st); }
int os_fallocate(int fd, off_t off, off_t len) { return ::posix_fallocate(fd, off, len); }

int os_freespace(int fd, uint64_t *bytes)
{
    struct statvfs sv;
    if (::fstatvfs(fd, &sv) != 0)
        return -1;
    *bytes = static_cast<uint64_t>(sv.f_bavail) * static_cast<uint64_t>(sv.f_frsize);
    return 0;
}

int os_fsyncdir(const char *dir)
{
    int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int r = ::fsync(fd);
    int e = errno;
    ::close(fd);
    errno = e;
    return r;
}

struct inject {
    int countdown = 0;  // 0 = none
    int err = 0;
};
std::array<inject, PLAT_NCALLS> injections;

} // namespace

const plat_vfs plat_vfs_default = {
    os_open, ::close, ::read, ::write, ::pread, ::pwrite, os_stat, os_fstat,
    ::mmap, ::munmap, ::rename, ::unlink, os_fcntl, ::ftruncate, ::fsync, ::mkdir,
    ::msync, os_fallocate, os_freespace, os_fsyncdir,
};
plat_vfs plat_vfs_cur = plat_vfs_default;

void plat_inject_fail(plat_call kind, int n, int err)
{
    injections[kind] = {n, err};
}

void plat_inject_reset() { injections.fill({}); }

bool plat_injected(plat_call kind)
{
    inject &in = injections[kind];
    if (in.countdown <= 0 || --in.countdown > 0)
        return false;
    errno = in.err;
    return true;
}

#define PLAT_GUARD(kind, failval) \
    do {                          \
        if (plat_injected(kind))  \
            return failval;       \
    } while (0)

int plat_open(const char *path, int flags, mode_t mode)
{
    PLAT_GUARD(PLAT_OPEN, -1);
    int fd;
    do
        fd = plat_vfs_cur.open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int plat_close(int fd)
{
    PLAT_GUARD(PLAT_CLOSE, -1);
    return plat_vfs_cur.close(fd);
}

ssize_t plat_read(int fd, void *buf, size_t n)
{
    PLAT_GUARD(PLAT_READ, -1);
    ssize_t r;
    do
        r = plat_vfs_cur.read(fd, buf, n);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t plat_write(int fd, const void *buf, size_t n)
{
    PLAT_GUARD(PLAT_WRITE, -1);
    ssize_t r;
    do
        r = plat_vfs_cur.write(fd, buf, n);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t plat_pread(int fd, void *buf, size_t n, off_t off)
{
    PLAT_GUARD(PLAT_PREAD, -1);
    ssize_t r;
    do
        r = plat_vfs_cur.pread(fd, buf, n, off);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t plat_pwrite(int fd, const void *buf, size_t n, off_t off)
{
    PLAT_GUARD(PLAT_PWRITE, -1);
    ssize_t r;
    do
        r = plat_vfs_cur.pwrite(fd, buf, n, off);
    while (r < 0 && errno == EINTR);
    return r;
}

bool plat_pread_all(int fd, void *buf, size_t n, off_t off)
{
    auto *p = static_cast<char *>(buf);
    while (n > 0) {
        ssize_t r = plat_pread(fd, p, n, off);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        off += r;
    }
    return true;
}

bool plat_pwrite_all(int fd, const void *buf, size_t n, off_t off)
{
    auto *p = static_cast<const char *>(buf);
    while (n > 0) {
        ssize_t r = plat_pwrite(fd, p, n, off);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        off += r;
    }
    return true;
}

bool plat_write_all(int fd, const void *buf, size_t n)
{
    auto *p = static_cast<const char *>(buf);
    while (n > 0) {
        ssize_t r = plat_write(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

int plat_stat(const char *path, struct stat *st)
{
    PLAT_GUARD(PLAT_STAT, -1);
    return plat_vfs_cur.stat(path, st);
}

int plat_fstat(int fd, struct stat *st)
{
    PLAT_GUARD(PLAT_FSTAT, -1);
    return plat_vfs_cur.fstat(fd, st);
}

void *plat_mmap_ro(int fd, size_t len)
{
    PLAT_GUARD(PLAT_MMAP, nullptr);
    void *p = plat_vfs_cur.mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void *plat_mmap_shared(int fd, size_t len)
{
    PLAT_GUARD(PLAT_MMAP_SHARED, nullptr);
    void *p = plat_vfs_cur.mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : p;
}

int plat_msync(void *addr, size_t len)
{
    PLAT_GUARD(PLAT_MSYNC, -1);
    return plat_vfs_cur.msync(addr, len, MS_SYNC);
}

int plat_fallocate(int fd, off_t off, off_t len)
{
    PLAT_GUARD(PLAT_FALLOCATE, -1);
    int e;
    do
        e = plat_vfs_cur.fallocate(fd, off, len);
    while (e == EINTR);
    if (e != 0) {
        errno = e;
        return -1;
    }
    return 0;
}

int plat_freespace(int fd, uint64_t *bytes)
{
    PLAT_GUARD(PLAT_FREESPACE, -1);
    return plat_vfs_cur.freespace(fd, bytes);
}

int plat_fsync_dir(const char *dir)
{
    PLAT_GUARD(PLAT_FSYNCDIR, -1);
    return plat_vfs_cur.fsyncdir(dir);
}

int plat_munmap(void *addr, size_t len)
{
    PLAT_GUARD(PLAT_MUNMAP, -1);
    return plat_vfs_cur.munmap(addr, len);
}

int plat_rename(const char *from, const char *to)
{
    PLAT_GUARD(PLAT_RENAME, -1);
    return plat_vfs_cur.rename(from, to);
}

int plat_unlink(const char *path)
{
    PLAT_GUARD(PLAT_UNLINK, -1);
    return plat_vfs_cur.unlink(path);
}

int plat_fcntl(int fd, int cmd, void *arg)
{
    PLAT_GUARD(PLAT_FCNTL, -1);
    int r;
    do
        r = plat_vfs_cur.fcntl(fd, cmd, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

int plat_ftruncate(int fd, off_t len)
{
    PLAT_GUARD(PLAT_FTRUNCATE, -1);
    return plat_vfs_cur.ftruncate(fd, len);
}

int plat_fsync(int fd)
{
    PLAT_GUARD(PLAT_FSYNC, -1);
    return plat_vfs_cur.fsync(fd);
}

int plat_mkdir(const char *path, mode_t mode)
{
    PLAT_GUARD(PLAT_MKDIR, -1);
    return plat_vfs_cur.mkdir(path, mode);
}

void *plat_malloc(size_t n)
{
    PLAT_GUARD(PLAT_MALLOC, nullptr);
    return std::malloc(n ? n : 1);
}

void *plat_realloc(void *p, size_t n)
{
    PLAT_GUARD(PLAT_MALLOC, nullptr);
    return std::realloc(p, n ? n : 1);
}

void plat_free(void *p) { std::free(p); }

bool plat_is_dir(const char *path)
{
    struct stat st;
    return plat_stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool plat_exists(const char *path)
{
    struct stat st;
    return plat_stat(path, &st) == 0;
}

bool plat_mtime_size(const char *path, int64_t *mtime_ns, int64_t *size)
{
    struct stat st;
    if (plat_stat(path, &st) != 0)
        return false;
    if (mtime_ns)
        *mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (size)
        *size = static_cast<int64_t>(st.st_size);
    return true;
}

void plat_sleep_ms(int ms)
{
    struct timespec ts = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
