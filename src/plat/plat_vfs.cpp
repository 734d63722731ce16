// The POSIX implementation of the operating-system seam: the call table,
// the wrappers of plat.h over it, and failure injection for tests
// (plat_testing.h).
#include "plat/plat.h"
#include "plat/plat_testing.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// O_CLOEXEC is added to whatever flags the caller gives, so descriptors opened here do not pass to
// a program started with exec.
int os_open(const char *p, int f, mode_t m) { return ::open(p, f | O_CLOEXEC, m); }
int os_fcntl(int fd, int cmd, void *arg) { return ::fcntl(fd, cmd, arg); }
int os_stat(const char *p, struct stat *st) { return ::stat(p, st); }
int os_lstat(const char *p, struct stat *st) { return ::lstat(p, st); }
int os_fstat(int fd, struct stat *st) { return ::fstat(fd, st); }
// f_bavail counts the blocks an unprivileged user may still take, in units of f_frsize, so 1000
// blocks of 4096 give 4096000. Both factors are widened first to keep the product in 64 bits. On
// failure *bytes is left as it was.
int os_freespace(int fd, uint64_t *bytes)
{
    struct statvfs sv;
    if (::fstatvfs(fd, &sv) != 0)
        return -1;
    *bytes = static_cast<uint64_t>(sv.f_bavail) * static_cast<uint64_t>(sv.f_frsize);
    return 0;
}

// No limit becomes UINT64_MAX, so a caller can compare sizes with the result without a special
// case.
int os_filelimit(uint64_t *bytes)
{
    struct rlimit rl;
    if (::getrlimit(RLIMIT_FSIZE, &rl) != 0)
        return -1;
    *bytes = rl.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(rl.rlim_cur);
    return 0;
}

int os_fsyncdir(const char *dir)
{
    int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int r = ::fsync(fd);
    // Saved at once, because the close below may overwrite errno.
    int e = errno;
    ::close(fd);
    // Folders of some file systems cannot be synced; their entries are
    // then as durable as the system makes them.
    if (r != 0 && (e == EINVAL || e == EROFS))
        r = 0;
    errno = e;
    return r;
}
int os_getc(FILE *fp) { return std::getc(fp); }
int os_ferror(FILE *fp) { return std::ferror(fp); }

// One armed failure. With countdown 3, the first two calls lower it to 2 and 1, and the third
// brings it to 0 and fails. A one-time failure then rests at 0, which means none; a persistent one
// sets firing and no longer needs the countdown.
struct inject {
    uint64_t countdown = 0;  // calls until the failure; 0 none
    bool persist = false;    // every later call fails too
    bool firing = false;     // a persistent failure has begun
    int err = 0;
};
// Indexed by plat_call; the one extra slot is that of PLAT_ANY.
std::array<inject, PLAT_NCALLS + 1> injections;
uint64_t ncalls = 0;

// Counts one call against the injection and tells whether it must fail. Asking changes the state,
// so it may be asked only once for each call.
bool due(inject &in)
{
    if (in.firing)
        return true;
    // The test for 0 comes first: decrementing an idle countdown would wrap the unsigned value
    // round.
    if (in.countdown == 0 || --in.countdown > 0)
        return false;
    in.firing = in.persist;
    return true;
}

// Streams whose last read or write failed by injection: plat_ferror reports
// them as the system would report a real error.
std::array<FILE *, 8> failed_streams{};

// Takes the first slot that is empty or already holds fp. When other streams fill all eight slots,
// nothing is recorded.
void mark_failed(FILE *fp)
{
    for (FILE *&s : failed_streams)
        if (!s || s == fp) {
            s = fp;
            return;
        }
}

// The scan goes on after a match because a stream can sit in two slots: with A in slot 0 and B in
// slot 1, closing A and failing B again puts B in slot 0 as well.
void unmark(FILE *fp)
{
    for (FILE *&s : failed_streams)
        if (s == fp)
            s = nullptr;
}

} // namespace

// The initializers must keep the order of the members in plat_vfs, and an entry left out would be
// a null pointer that its wrapper calls.
const plat_vfs plat_vfs_default = {
    .open = os_open,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .stat = os_stat,
    .fstat = os_fstat,
    .mmap = ::mmap,
    .munmap = ::munmap,
    .rename = ::rename,
    .unlink = ::unlink,
    .fcntl = os_fcntl,
    .ftruncate = ::ftruncate,
    .fsync = ::fsync,
    .mkdir = ::mkdir,
    .lstat = os_lstat,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .link = ::link,
    .msync = ::msync,
    .fallocate = ::posix_fallocate,
    .freespace = os_freespace,
    .filelimit = os_filelimit,
    .fsyncdir = os_fsyncdir,
    .readlink = ::readlink,
    .realpath = ::realpath,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .fdopen = ::fdopen,
    .getc = os_getc,
    .fread = std::fread,
    .fwrite = std::fwrite,
    .fflush = std::fflush,
    .ferror = os_ferror,
    .fclose = std::fclose,
    .vfprintf = std::vfprintf,
    .clock_gettime = ::clock_gettime,
    .nanosleep = ::nanosleep,
};
// Wrappers read their entry at the time of each call, so an overwritten entry takes effect from
// the next call on.
plat_vfs plat_vfs_cur = plat_vfs_default;

// Replaces whatever was armed for this kind, a persistent failure included; other kinds keep
// theirs. A negative n cancels just as 0 does.
void plat_inject_fail(plat_call kind, int n, int err)
{
    injections[kind] = {n > 0 ? static_cast<uint64_t>(n) : 0, false, false, err};
}

void plat_inject_from(plat_call kind, int n, int err)
{
    injections[kind] = {n > 0 ? static_cast<uint64_t>(n) : 0, true, false, err};
}

// The stream marks go too, since a later stream may get the same address and would seem to have
// failed. Entries replaced in plat_vfs_cur are not restored.
void plat_inject_reset()
{
    injections.fill({});
    failed_streams.fill(nullptr);
    ncalls = 0;
}

uint64_t plat_inject_calls() { return ncalls; }

bool plat_injected(plat_call kind)
{
    ++ncalls;
    // Both counters advance on every call, so a kind's injection and one of
    // every kind can be combined.
    bool one = due(injections[kind]);
    // Kept apart from the line above rather than joined with ||, which would skip this countdown
    // whenever the first one fires.
    bool any = due(injections[PLAT_ANY]);
    if (!one && !any)
        return false;
    // When both are due, the error of the specific kind wins.
    errno = one ? injections[kind].err : injections[PLAT_ANY].err;
    return true;
}

// Returns failval from the enclosing wrapper, with errno already set. It stands before any retry
// loop, so a wrapper call counts once however often it is interrupted, and an injected EINTR
// reaches the caller instead of being retried.
#define PLAT_GUARD(kind, failval) \
    do {                          \
        if (plat_injected(kind))  \
            return failval;       \
    } while (0)

// Calls `call` again while it fails with EINTR.
template <class F>
auto eintr_retry(F call)
{
    // Declared with the call's own type, so that an ssize_t is not narrowed. errno is looked at
    // only after a negative result, as a successful call may leave an old value there.
    decltype(call()) r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

int plat_open(const char *path, int flags, mode_t mode)
{
    PLAT_GUARD(PLAT_OPEN, -1);
    return eintr_retry([&] { return plat_vfs_cur.open(path, flags, mode); });
}

// Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
// one that another thread has just been given.
int plat_close(int fd)
{
    if (plat_injected(PLAT_CLOSE)) {
        int e = errno;
        plat_vfs_cur.close(fd);
        errno = e;
        return -1;
    }
    return plat_vfs_cur.close(fd);
}

ssize_t plat_read(int fd, void *buf, size_t n)
{
    PLAT_GUARD(PLAT_READ, -1);
    return eintr_retry([&] { return plat_vfs_cur.read(fd, buf, n); });
}

ssize_t plat_write(int fd, const void *buf, size_t n)
{
    PLAT_GUARD(PLAT_WRITE, -1);
    return eintr_retry([&] { return plat_vfs_cur.write(fd, buf, n); });
}

ssize_t plat_pread(int fd, void *buf, size_t n, off_t off)
{
    PLAT_GUARD(PLAT_PREAD, -1);
    return eintr_retry([&] { return plat_vfs_cur.pread(fd, buf, n, off); });
}

ssize_t plat_pwrite(int fd, const void *buf, size_t n, off_t off)
{
    PLAT_GUARD(PLAT_PWRITE, -1);
    return eintr_retry([&] { return plat_vfs_cur.pwrite(fd, buf, n, off); });
}

// Goes on after short reads: if 4 of 10 bytes arrive, the next call asks for 6 at off + 4. End of
// file before n bytes is also false, and errno then tells nothing. Each round is a separate call
// to the injection counter; n == 0 succeeds without one.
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

// On false, an earlier round may already have written part of the data.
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

// Writes at the descriptor's own position, which stays advanced past whatever was written before a
// failure.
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

int plat_lstat(const char *path, struct stat *st)
{
    PLAT_GUARD(PLAT_LSTAT, -1);
    return plat_vfs_cur.lstat(path, st);
}

int plat_fstat(int fd, struct stat *st)
{
    PLAT_GUARD(PLAT_FSTAT, -1);
    return plat_vfs_cur.fstat(fd, st);
}

int plat_fchmod(int fd, mode_t mode)
{
    PLAT_GUARD(PLAT_FCHMOD, -1);
    return plat_vfs_cur.fchmod(fd, mode);
}

int plat_fchown(int fd, uid_t uid, gid_t gid)
{
    PLAT_GUARD(PLAT_FCHOWN, -1);
    return plat_vfs_cur.fchown(fd, uid, gid);
}

int plat_link(const char *from, const char *to)
{
    PLAT_GUARD(PLAT_LINK, -1);
    return plat_vfs_cur.link(from, to);
}

// MAP_FAILED is turned into null, so callers have one failure value to test. off must be a
// multiple of the page size.
void *plat_mmap_ro(int fd, size_t len, off_t off)
{
    PLAT_GUARD(PLAT_MMAP, nullptr);
    void *p = plat_vfs_cur.mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, off);
    return p == MAP_FAILED ? nullptr : p;
}

size_t plat_pagesize()
{
    // Asked of the system once, on the first call; 4096 is used if it gives no answer.
    static const size_t size = [] {
        long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<size_t>(n) : static_cast<size_t>(4096);
    }();
    return size;
}

// Stores into this mapping reach the file. It has an injection kind of its own, though it shares
// the mmap entry with plat_mmap_ro.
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
    return eintr_retry([&] { return plat_vfs_cur.fcntl(fd, cmd, arg); });
}

int plat_ftruncate(int fd, off_t len)
{
    PLAT_GUARD(PLAT_FTRUNCATE, -1);
    return plat_vfs_cur.ftruncate(fd, len);
}

// The table entry returns its error instead of setting errno, so eintr_retry does not fit; the
// result is translated here to the usual -1 and errno.
int plat_fallocate(int fd, off_t off, off_t len)
{
    PLAT_GUARD(PLAT_FALLOCATE, -1);
    int e;
    do
        e = plat_vfs_cur.fallocate(fd, off, len);
    while (e == EINTR);
    if (e == 0)
        return 0;
    errno = e;
    return -1;
}

int plat_fsync(int fd)
{
    PLAT_GUARD(PLAT_FSYNC, -1);
    return plat_vfs_cur.fsync(fd);
}

int plat_fsync_dir(const char *dir)
{
    PLAT_GUARD(PLAT_FSYNCDIR, -1);
    return plat_vfs_cur.fsyncdir(dir);
}

int plat_mkdir(const char *path, mode_t mode)
{
    PLAT_GUARD(PLAT_MKDIR, -1);
    return plat_vfs_cur.mkdir(path, mode);
}

int plat_freespace(int fd, uint64_t *bytes)
{
    PLAT_GUARD(PLAT_FREESPACE, -1);
    return plat_vfs_cur.freespace(fd, bytes);
}

// Has no injection kind, so it is neither counted nor made to fail.
int plat_filelimit(uint64_t *bytes) { return plat_vfs_cur.filelimit(bytes); }

int plat_readlink(const char *path, std::string *target)
{
    PLAT_GUARD(PLAT_READLINK, -1);
    char buf[PATH_MAX];
    ssize_t n = plat_vfs_cur.readlink(path, buf, sizeof buf);
    if (n < 0)
        return -1;
    // readlink cuts a long target without saying so and adds no NUL. A completely filled buffer is
    // therefore taken as too long, and *target changes only on success.
    if (static_cast<size_t>(n) >= sizeof buf) {
        errno = ENAMETOOLONG;
        return -1;
    }
    target->assign(buf, static_cast<size_t>(n));
    return 0;
}

// out must be a buffer of at least PATH_MAX bytes; with null, realpath would allocate the result
// and its address would be lost here.
int plat_realpath(const char *path, char *out)
{
    PLAT_GUARD(PLAT_REALPATH, -1);
    return plat_vfs_cur.realpath(path, out) ? 0 : -1;
}

// A size of 0 is raised to 1, so that null can only mean failure.
void *plat_malloc(size_t n)
{
    PLAT_GUARD(PLAT_MALLOC, nullptr);
    return std::malloc(n ? n : 1);
}

// Counted as PLAT_MALLOC too. On failure, injected or real, the old block stays valid and still
// belongs to the caller.
void *plat_realloc(void *p, size_t n)
{
    PLAT_GUARD(PLAT_MALLOC, nullptr);
    return std::realloc(p, n ? n : 1);
}

void plat_free(void *p) { std::free(p); }

int plat_getc(FILE *fp)
{
    if (plat_injected(PLAT_GETC)) {
        mark_failed(fp);
        return EOF;
    }
    return plat_vfs_cur.getc(fp);
}

// The element size is 1, so the result is a number of bytes. An injected failure returns 0 as end
// of file would; plat_ferror tells the two apart.
size_t plat_fread(void *buf, size_t n, FILE *fp)
{
    if (plat_injected(PLAT_FREAD)) {
        mark_failed(fp);
        return 0;
    }
    return n ? plat_vfs_cur.fread(buf, 1, n, fp) : 0;
}

size_t plat_fwrite(const void *buf, size_t n, FILE *fp)
{
    if (plat_injected(PLAT_FWRITE)) {
        mark_failed(fp);
        return 0;
    }
    return n ? plat_vfs_cur.fwrite(buf, 1, n, fp) : 0;
}

int plat_fflush(FILE *fp)
{
    if (plat_injected(PLAT_FFLUSH)) {
        mark_failed(fp);
        return EOF;
    }
    return plat_vfs_cur.fflush(fp);
}

// A mark lasts until plat_fclose or plat_inject_reset, much as a real error indicator stays set on
// its stream.
bool plat_ferror(FILE *fp)
{
    for (FILE *s : failed_streams)
        if (s && s == fp)
            return true;
    return plat_vfs_cur.ferror(fp) != 0;
}

// On failure the descriptor still belongs to the caller; on success plat_fclose closes it along
// with the stream.
FILE *plat_fdopen(int fd, const char *mode)
{
    PLAT_GUARD(PLAT_FDOPEN, nullptr);
    return plat_vfs_cur.fdopen(fd, mode);
}

int plat_fclose(FILE *fp)
{
    if (!fp)
        return 0;
    // Done before closing, while fp is still valid: a stream opened later may reuse the address.
    unmark(fp);
    if (plat_injected(PLAT_FCLOSE)) {
        int e = errno;
        plat_vfs_cur.fclose(fp);
        errno = e;
        return EOF;
    }
    return plat_vfs_cur.fclose(fp);
}

void plat_vprintf(FILE *fp, const char *fmt, va_list ap) { plat_vfs_cur.vfprintf(fp, fmt, ap); }

void plat_printf(FILE *fp, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    plat_vfs_cur.vfprintf(fp, fmt, ap);
    va_end(ap);
}

bool plat_is_dir(const char *path)
{
    struct stat st;
    return plat_stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Symbolic links are followed, so a dangling link is false, as is a path that stat fails on for
// another reason.
bool plat_exists(const char *path)
{
    struct stat st;
    return plat_stat(path, &st) == 0;
}

// Either output may be null; on failure neither is written.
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

// Monotonic time has no fixed origin, so only differences between two results mean anything. 2 s
// and 345678901 ns give 2345.
int64_t plat_clock_ms()
{
    struct timespec ts = {0, 0};
    plat_vfs_cur.clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void plat_sleep_ms(int ms)
{
    // 1500 ms becomes 1 s and 500000000 ns.
    struct timespec ts = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // The time left is written back into ts, so an interrupted sleep resumes instead of starting
    // over. A negative ms fails with EINVAL, which ends the loop at once.
    while (plat_vfs_cur.nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
