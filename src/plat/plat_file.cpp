// POSIX implementation of the whole-file services (see plat_file.h).
#include "plat/plat_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "plat/plat.h"
#include "plat/plat_dir.h"

int plat_open_regular(const char *path, int flags, struct stat *st)
{
    int fd = plat_open(path, flags | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat own;
    if (!st)
        st = &own;
    // The first failure is collected here, because plat_close below may overwrite errno.
    int e = 0;
    if (plat_fstat(fd, st) != 0)
        e = errno;
    else if (S_ISDIR(st->st_mode))
        e = EISDIR;
    else if (!S_ISREG(st->st_mode))
        e = EINVAL;
    // Only O_NONBLOCK is taken out of the flags read back, so others the caller asked for, such as
    // O_APPEND, stay set.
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
    // The mode is rebuilt from its first letter and the plus sign, so "rb+" and "r+b" both become
    // "r+".
    char fmode[4] = {mode[0], plus ? '+' : '\0', '\0', '\0'};
    FILE *fp = plat_fdopen(fd, fmode);
    // Without a stream nothing else owns the descriptor, so it is closed here; otherwise
    // plat_fclose closes it with the stream.
    if (!fp) {
        int e = errno;
        plat_close(fd);
        errno = e;
    }
    return fp;
}

const void *plat_map_file(const char *path, size_t maxsize, size_t *size)
{
    if (size)
        *size = 0;
    struct stat st;
    int fd = plat_open_regular(path, O_RDONLY, &st);
    if (fd < 0)
        return nullptr;
    void *view = nullptr;
    // An empty file is refused because a mapping of length 0 fails. The sizes are compared in the
    // wide type, before the cast to size_t could cut a large one short.
    if (st.st_size > 0 &&
        static_cast<unsigned long long>(st.st_size) <= maxsize) {
        view = plat_mmap_ro(fd, static_cast<size_t>(st.st_size));
        if (view && size)
            *size = static_cast<size_t>(st.st_size);
    }
    plat_close(fd);
    return view;
}

bool plat_view::map(int fd, int64_t off, size_t len)
{
    reset();
    if (off < 0 || len == 0) {
        errno = EINVAL;
        return false;
    }
    size_t page = plat_pagesize();
    // A mapping must start on a page boundary, so the offset is rounded down and the difference
    // skipped. With 4096-byte pages, off 5000 and len 100 give start 4096 and lead 904: 1004 bytes
    // are mapped and data_ points at byte 904 of them.
    int64_t start = off - off % static_cast<int64_t>(page);
    size_t lead = static_cast<size_t>(off - start);
    void *p = plat_mmap_ro(fd, lead + len, static_cast<off_t>(start));
    if (!p)
        return false;
    base_ = p;
    maplen_ = lead + len;
    data_ = static_cast<const uint8_t *>(p) + lead;
    size_ = len;
    return true;
}

void plat_view::reset()
{
    if (base_)
        plat_munmap(base_, maplen_);
    // Clearing the fields makes a second reset, or the destructor after one, do nothing instead of
    // unmapping twice.
    base_ = nullptr;
    maplen_ = 0;
    data_ = nullptr;
    size_ = 0;
}

bool plat_read_file(const char *path, std::string *out, size_t maxsize, int flags)
{
    out->clear();
    int fd = plat_open_regular(path, O_RDONLY | flags);
    if (fd < 0)
        return false;
    bool ok = true;
    int e = 0;
    char buf[8192];
    // Reads until plat_read gives 0 instead of relying on the file's size, so the limit holds even
    // for a file that grows meanwhile. It is checked before each append; exactly maxsize bytes
    // still pass.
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

namespace {

// The file that a write of `path` replaces: `path` itself, or, when it is a
// symbolic link and `follow` is set, the file at the end of its chain of
// links (which need not exist yet).  False (errno) when the chain cannot be
// followed, or, without `follow`, when `path` is a link (ELOOP) or exists
// and is not a regular file (EINVAL).
bool write_target(const char *path, bool follow, std::string *target)
{
    *target = path;
    if (!follow) {
        struct stat st;
        if (plat_lstat(path, &st) != 0)
            return errno == ENOENT;
        if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
            errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
            return false;
        }
        return true;
    }
    // Each round replaces the target by what its link holds. Up to 40 links are followed; a
    // further one gives ELOOP, which also ends a circle of links.
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (plat_lstat(target->c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        if (hops == 40) {
            errno = ELOOP;
            return false;
        }
        std::string link;
        if (plat_readlink(target->c_str(), &link) != 0)
            return false;
        // A relative link counts from the folder that holds it: "/a/b" holding "../c" becomes
        // "/a/../c". An absolute one replaces the whole path.
        if (link.empty() || link[0] != '/') {
            size_t slash = target->rfind('/');
            link = (slash == std::string::npos ? std::string() : target->substr(0, slash + 1)) + link;
        }
        *target = link;
    }
}

// "x" gives ".", "/x" gives "/" and "/a/x" gives "/a".
std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string plat_tmp_name(const std::string &path)
{
    // Atomic, so threads writing the same path at once get different names; the process id keeps
    // processes apart.
    static std::atomic<unsigned> seq{0};
    return path + ".tmp" + std::to_string(plat_getpid()) + "." + std::to_string(seq++);
}

int plat_write_file_atomic(const char *path, const void *data, size_t n, unsigned opts, mode_t mode)
{
    std::string target;
    bool follow = !(opts & PLAT_WF_NOFOLLOW);
    if (!path || !*path || !write_target(path, follow, &target))
        return -1;
    struct stat old;
    // The old file's mode is needed below. Any error but ENOENT stops the write, since the file
    // may exist with a mode that could not be read.
    bool existed = (follow ? plat_stat(target.c_str(), &old) : plat_lstat(target.c_str(), &old)) == 0;
    if (!existed && errno != ENOENT)
        return -1;
    // A file grown past the file-size limit ends the process (SIGXFSZ):
    // such a write fails before its temporary is made.
    uint64_t limit = 0;
    if (plat_filelimit(&limit) == 0 && n > limit) {
        errno = EFBIG;
        return -1;
    }
    std::string tmp = plat_tmp_name(target);
    // O_EXCL makes the open fail when something already has the temporary name, so no existing
    // file is written into.
    int fd = plat_open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode & 07777);
    if (fd < 0)
        return -1;
    // The mode of a replaced file wins over PLAT_WF_SHARED, which matters only for a new file. It
    // is set with fchmod because the open applied the umask.
    bool moded = existed ? plat_fchmod(fd, old.st_mode & 07777) == 0
                         : !(opts & PLAT_WF_SHARED) || plat_share_mode(fd, folder_of(target).c_str()) == 0;
    // The data must be on disk before the rename; otherwise a crash could leave the new name on a
    // file without its content. The chain stops at its first failure, so errno belongs to that
    // step.
    bool ok = moded && plat_write_all(fd, data, n) && plat_fsync(fd) == 0;
    int e = errno;
    // A close error counts only when nothing failed earlier, so the caller sees the first cause.
    if (plat_close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && plat_rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        plat_unlink(tmp.c_str());
        errno = e;
        return -1;
    }
    // The rename is the commit: make it survive a crash of the system.
    if (plat_fsync_dir(folder_of(target).c_str()) != 0)
        return -1;
    return 0;
}

int plat_create_whole(const char *path, mode_t mode, int (*fill)(int fd, void *arg), void *arg)
{
    const std::string tmp = plat_tmp_name(path);
    int fd = plat_open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode & 07777);
    if (fd < 0)
        return -1;
    // The link is tried only after `fill` succeeds, so an unfinished file never appears at `path`.
    bool ok = (!fill || fill(fd, arg) == 0) && plat_link(tmp.c_str(), path) == 0;
    int e = errno;
    // The temporary name goes in either case: after a successful link the file lives on under
    // `path`, and after a failure nothing may remain.
    plat_unlink(tmp.c_str());
    if (!ok) {
        plat_close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int plat_share_mode(int fd, const char *dir)
{
    struct stat d, f;
    if (plat_stat(dir, &d) != 0)
        return -1;
    if (!(d.st_mode & S_ISGID) || !(d.st_mode & S_IWGRP))
        return 0;
    if (plat_fstat(fd, &f) != 0)
        return -1;
    // All bits but the group's are kept, and the group gets just the folder's read and write bits.
    // A file of 0644 in a folder of 02775 becomes 0664; in one of 02730 it becomes 0624.
    mode_t m = (f.st_mode & 07707) | (d.st_mode & 0060);
    return m == (f.st_mode & 07777) ? 0 : plat_fchmod(fd, m);
}

int plat_append_file(const char *path, const void *data, size_t n)
{
    // Without waiting: a FIFO that nothing reads is no log, not a hold.
    int fd = plat_open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    bool ok = plat_write_all(fd, data, n);
    // The close comes first in the condition so that it runs even after a failed write.
    return (plat_close(fd) == 0 && ok) ? 0 : -1;
}

std::string plat_errtext(int err)
{
    std::string t = std::strerror(err);
    // A text starting with two capitals, as an abbreviation does, is left alone.
    if (!t.empty() && t[0] >= 'A' && t[0] <= 'Z' && !(t.size() > 1 && t[1] >= 'A' && t[1] <= 'Z'))
        t[0] = static_cast<char>(t[0] - 'A' + 'a');
    return t;
}

std::string plat_openwhy(const char *path, int err)
{
    int saved = errno;
    struct stat st;
    std::string target;
    if (err != ELOOP || !path || plat_lstat(path, &st) != 0 || !S_ISLNK(st.st_mode) ||
        plat_readlink(path, &target) != 0) {
        errno = saved;
        return plat_errtext(err);
    }
    // This status call follows the link, unlike the one above. Other errors, such as a folder that
    // may not be searched, do not prove the target missing.
    bool dangling = plat_stat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    errno = saved;
    return std::string(dangling ? "is a dangling link to " : "is a link to ") + target;
}

std::string plat_open_errtext(int err) { return err == EINVAL ? "not a regular file" : plat_errtext(err); }

int plat_reserve(int fd, uint64_t size, uint64_t want, uint64_t *avail)
{
    *avail = 0;
    if (plat_freespace(fd, avail) != 0)
        return errno;
    // `want` must not be less than `size`: the subtraction is unsigned and would wrap to a huge
    // number.
    if (*avail < want - size)
        return ENOSPC;
    if (plat_fallocate(fd, 0, static_cast<off_t>(want)) != 0)
        return errno;
    return 0;
}

int plat_getpid() { return static_cast<int>(::getpid()); }

// Signal 0 is not delivered, only checked for. Ids of 0 or less would address process groups, so
// they are never reported gone.
bool plat_pid_gone(int pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

int plat_tmp_pid(const std::string &name, const std::string &base)
{
    const std::string pre = base + ".tmp";
    if (name.size() <= pre.size() || name.compare(0, pre.size(), pre) != 0)
        return 0;
    // For base "a.dic", the name "a.dic.tmp123.4" leaves "123.4" here, and the result is 123.
    std::string rest = name.substr(pre.size());
    size_t dot = rest.find('.');
    // Accepts just digits, one dot and digits. At most nine digits before the dot keep the id
    // within an int for atoi.
    if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size() ||
        rest.find_first_not_of("0123456789.") != std::string::npos || rest.find('.', dot + 1) != std::string::npos ||
        dot > 9)
        return 0;
    return std::atoi(rest.substr(0, dot).c_str());
}

void plat_sweep_tmp(const char *path, bool follow)
{
    char real[PATH_MAX];
    // Following links needs an existing file, so with `follow` nothing is swept when `path` or its
    // target is missing.
    if (!path || (follow && plat_realpath(path, real) != 0))
        return;
    std::string t = follow ? real : path;
    size_t slash = t.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : t.substr(0, slash);
    std::string base = slash == std::string::npos ? t : t.substr(slash + 1);
    std::vector<std::string> names;
    // The result is not needed: after a failed listing, the names read so far are still swept.
    plat_listdir(dir.c_str(), &names);
    for (const std::string &f : names) {
        int pid = plat_tmp_pid(f, base);
        // This process's own temporaries count as leftovers too, so a sweep must not run while one
        // for the same path is still being written here.
        if (pid > 0 && (pid == plat_getpid() || plat_pid_gone(pid)))
            plat_unlink((dir + "/" + f).c_str());
    }
}
