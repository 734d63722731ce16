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
#include <cstdint>
#include <cstdio>
#include <string>

#include "plat/plat.h"

struct stat;

// Opens the regular file `path` with `flags` (O_RDONLY or O_RDWR, with
// O_NOFOLLOW when a symbolic link at `path` must be refused: ELOOP) without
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

// A read-only view of the bytes [off, off + len) of an open file, owned:
// the mapping goes with the view (its destructor, reset, or a move over
// it).  The mapping starts at the page holding `off`, so any offset will
// do; the view is private and never written, so processes mapping the same
// file share its pages in the page cache.  The engine's files are replaced
// by rename, never shortened in place, so a view stays readable while held.
struct plat_view {
    plat_view() = default;
    plat_view(const plat_view &) = delete;
    plat_view &operator=(const plat_view &) = delete;
    plat_view(plat_view &&o) noexcept { take(o); }
    plat_view &operator=(plat_view &&o) noexcept
    {
        if (this != &o) {
            reset();
            take(o);
        }
        return *this;
    }
    ~plat_view() { reset(); }

    // Maps [off, off + len) of fd (len > 0): true, or false (errno set)
    // with the view left empty.  An earlier mapping is given back first.
    bool map(int fd, int64_t off, size_t len);
    // Gives the mapping back; the view is then empty.
    void reset();
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    void take(plat_view &o)
    {
        base_ = o.base_;
        maplen_ = o.maplen_;
        data_ = o.data_;
        size_ = o.size_;
        o.base_ = nullptr;
        o.maplen_ = 0;
        o.data_ = nullptr;
        o.size_ = 0;
    }
    void *base_ = nullptr;        // the mapping as made (page-aligned)
    size_t maplen_ = 0;
    const uint8_t *data_ = nullptr;  // byte `off` of the file within it
    size_t size_ = 0;
};

// Reads the whole regular file `path` into `out`, up to its end; `flags`
// (O_NOFOLLOW or 0) is added to the open.  False (errno set, `out` empty)
// when it cannot be opened or read, is not a regular file (EISDIR, EINVAL),
// is a refused link (ELOOP), or holds more than `maxsize` bytes (EFBIG).
bool plat_read_file(const char *path, std::string *out, size_t maxsize, int flags = 0);

// Options of plat_write_file_atomic (bits).
enum : unsigned {
    // `path` itself is written, never through a link: a symbolic link or
    // anything but a regular file there refuses the write (ELOOP, EINVAL)
    // and nothing is changed.
    PLAT_WF_NOFOLLOW = 1,
    // A new file made in a shared folder takes the folder's group bits
    // (plat_share_mode).
    PLAT_WF_SHARED = 2,
};

// Writes `n` bytes as the new content of `path`: the bytes go to a fresh
// file beside it, named "<name>.tmp<pid>.<n>", which is then renamed over
// `path` and the folder synced.  The new file keeps the mode bits of the
// file it replaces (a new file gets `mode` less the umask).  Without
// PLAT_WF_NOFOLLOW, when `path` is a symbolic link the link stays: its
// target is replaced, the fresh file made in the target's folder.  0 done;
// -1 failure (errno set; `path` unchanged and no temporary left behind,
// except when only the final sync of the folder failed: the new content is
// then in place but perhaps not yet durable).  More bytes than the
// process's file-size limit allows fail with EFBIG before anything is
// made, where the write would otherwise end the process (SIGXFSZ).
int plat_write_file_atomic(const char *path, const void *data, size_t n, unsigned opts = 0,
                           mode_t mode = 0666);

// A fresh name for a temporary of `path` beside it, "<path>.tmp<pid>.<n>"
// (n counts this process's temporaries): the names plat_write_file_atomic
// writes through, which plat_sweep_tmp removes for processes that are gone.
// A file that is built in place before it replaces `path` by rename takes
// one of these, so that a build killed half-way leaves nothing the next
// sweep does not take away.
std::string plat_tmp_name(const std::string &path);

// Removes the temporaries "<name>.tmp<pid>.<n>" that writes of `path` by
// plat_write_file_atomic (with `follow`, of its link's target; without, of
// `path` as it stands, which need not exist) left behind in processes that
// are gone.
void plat_sweep_tmp(const char *path, bool follow = true);
// The process id in `name` when it is a temporary "<base>.tmp<pid>.<n>" of
// the file named `base` (no folder part), else 0.
int plat_tmp_pid(const std::string &name, const std::string &base);

// Makes the new file `path` whole before anybody can open it: the file is
// made under a temporary name beside it ("<name>.tmp<pid>.<n>", which no
// other process opens) with `mode` less the umask, handed to `fill` (which
// gives it its mode and group, its first bytes, a lock), and only then
// linked to `path`; the link, like O_EXCL, fails when a file is there.  So
// another process never meets the file with a mode or group that shuts it
// out, nor before `fill` is done.  The descriptor, open for reading and
// writing on the file now at `path`; -1 with errno (EEXIST: a file was there
// already), with nothing left behind.  `fill` returns 0, or -1 with errno.
int plat_create_whole(const char *path, mode_t mode, int (*fill)(int fd, void *arg), void *arg);

// Gives the file just made at `fd` in the folder `dir` the folder's group
// read and write bits when the folder is shared, that is when its set-group
// bit is set and its group may write it (the group of such a folder's new
// files is the folder's): 0 done or not shared; -1 (errno).
int plat_share_mode(int fd, const char *dir);

// Appends one write of `n` bytes to `path`, creating it when missing; it
// never waits for a reader (a FIFO that nothing reads fails).  0 done; -1
// failure.
int plat_append_file(const char *path, const void *data, size_t n);

// The system's text for errno value `err` with its first letter in lower
// case ("permission denied", "read-only file system", "is a directory"),
// for messages that name a path and then what the system said about it.
std::string plat_errtext(int err);
// The same for the errno of an open that plat_open_regular (or plat_fopen
// for reading) refused: "not a regular file" for EINVAL, which it gives for
// anything but a regular file or a folder (a FIFO, a device, a link to
// one), else plat_errtext(err).
std::string plat_open_errtext(int err);

// Reserves the blocks of a file of `size` bytes that is to grow to `want`
// on its disk: 0, or the errno (ENOSPC when the disk's free bytes, left
// in *avail, are fewer than it lacks).  The file's length is left to the
// caller to put back.
int plat_reserve(int fd, uint64_t size, uint64_t want, uint64_t *avail);

// The reason to tell after an open (or a lock, or a write) of `path` failed
// with `err`, for a message that names the path: where `err` is ELOOP and
// `path` is a symbolic link, which a no-follow open refuses, "is a link to
// TARGET", or "is a dangling link to TARGET" when nothing is at its end
// (TARGET as the link holds it); otherwise plat_errtext(err).  errno is
// kept.
std::string plat_openwhy(const char *path, int err);

int plat_getpid();
// True when no process with id `pid` exists any more (a process of another
// user counts as existing).
bool plat_pid_gone(int pid);
