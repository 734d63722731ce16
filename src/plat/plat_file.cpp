// POSIX implementation of the whole-file services (see plat_file.h).
#include "plat/plat_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/plat.h"

int plat_open_regular(const char *path, int flags, struct stat *st)
{
    int fd = plat_open(path, flags | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat own;
    if (!st)
        st = &own;
    int e = 0;
    if (plat_fstat(fd, st) != 0)
        e = errno;
    else if (S_ISDIR(st->st_mode))
        e = EISDIR;
    else if (!S_ISREG(st->st_mode))
        e = EINVAL;
    if (!e) {
        // F_SETFL's int travels in the seam's pointer-sized argument.
        int fl = plat_fcntl(fd, F_GETFL, nullptr);
        if (fl < 0 ||
            plat_fcntl(fd, F_SETFL, reinterpret_cast<void *>(static_cast<intptr_t>(fl & ~O_NONBLOCK))) < 0)
            e = errno;
    }
    if (e) {
        plat_close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

FILE *plat_fopen(const char *path, const char *mode)
{
    if (!path || !mode || !*mode)
        return nullptr;
    bool plus = std::strchr(mode, '+') != nullptr;
    int flags;
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    int fd = mode[0] == 'r' ? plat_open_regular(path, flags) : plat_open(path, flags, 0666);
    if (fd < 0)
        return nullptr;
    char fmode[4] = {mode[0], plus ? '+' : '\0', '\0', '\0'};
    FILE *fp = ::fdopen(fd, fmode);
    if (!fp) {
        int e = errno;
        plat_close(fd);
        errno = e;
    }
    return fp;
}

int plat_fclose(FILE *fp) { return fp ? std::fclose(fp) : 0; }

const void *plat_map_file(const char *path, size_t maxsize, size_t *size)
{
    if (size)
        *size = 0;
    struct stat st;
    int fd = plat_open_regular(path, O_RDONLY, &st);
    if (fd < 0)
        return nullptr;
    void *view = nullptr;
    if (st.st_size > 0 &&
        static_cast<unsigned long long>(st.st_size) <= maxsize) {
        view = plat_mmap_ro(fd, static_cast<size_t>(st.st_size));
        if (view && size)
            *size = static_cast<size_t>(st.st_size);
    }
    plat_close(fd);
    return view;
}

bool plat_read_file(const char *path, std::string *out, size_t maxsize)
{
    out->clear();
    int fd = plat_open_regular(path, O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = true;
    int e = 0;
    char buf[8192];
    while (ok) {
        ssize_t r = plat_read(fd, buf, sizeof buf);
        if (r < 0) {
            ok = false;
            e = errno;
        } else if (r == 0) {
            break;
        } else if (out->size() + static_cast<size_t>(r) > maxsize) {
            ok = false;
            e = EFBIG;
        } else {
            out->append(buf, static_cast<size_t>(r));
        }
    }
    plat_close(fd);
    if (!ok) {
        out->clear();
        errno = e;
    }
    return ok;
}

int plat_write_file_atomic(const char *path, const void *data, size_t n)
{
    static std::atomic<unsigned> seq{0};
    std::string tmp = path;
    tmp += ".tmp" + std::to_string(plat_getpid()) + "." + std::to_string(seq++);
    int fd = plat_open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return -1;
    bool ok = plat_write_all(fd, data, n) && plat_fsync(fd) == 0;
    int e = errno;
    if (plat_close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && plat_rename(tmp.c_str(), path) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        plat_unlink(tmp.c_str());
        errno = e;
        return -1;
    }
    return 0;
}

int plat_append_file(const char *path, const void *data, size_t n)
{
    int fd = plat_open(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0)
        return -1;
    bool ok = plat_write_all(fd, data, n);
    return (plat_close(fd) == 0 && ok) ? 0 : -1;
}

int plat_getpid() { return static_cast<int>(::getpid()); }
