// Dictionary locks (protocol and states in dlk.h).
#include "env/dlk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "env/cpath.h"
#include "env/custom.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "env/lk_testing.h"
#include "env/rwlk.h"
#include "plat/plat.h"
#include "plat/plat_dir.h"
#include "plat/plat_file.h"
#include "plat/plat_lock.h"

namespace {

constexpr int LKMAX = 8;
constexpr int OPTMAX = 7;
constexpr int TAGBUSY = -1;   // held by somebody else after the waits
constexpr int TAGERR = 255;   // a tag cannot be created, opened or counted
constexpr off_t TAGLIVE = 1;  // the byte of a tag its live holders lock shared

struct lkent {
    char *path;        // the dictionary file (owned)
    char *rtag;        // reader tag, lock mode 1 (owned)
    char *wtag;        // writer tag, lock mode 1 (owned)
    int64_t mtime;     // modification time seen, ns (mode 1)
    int64_t size;      // size seen (mode 1)
    int32_t version;   // named-lock version seen (mode 2)
    bool seen;         // a stamp has been recorded
    int held;          // 1 read-locked, -1 write-locked by this process
    int pin = -1;      // the held tag, kept open with its live byte locked (mode 1)
};

lkent lktab[LKMAX];
int lkcnt = 0;
int lkorder[LKMAX];
int lktagst = 0;          // reader tags held, -1 the writer tag, 0 none
uint32_t lkmode = 0;      // lock mode of the registrations
int (*lkreload)() = nullptr;

// Counting tags and tag pairs taken through dlk_lock1 in mode 1.
struct held1 {
    std::string tag;      // counting tag, or "" for a tag pair
    std::string path;     // guarded file
    int kind;
    int flag;
    int pin = -1;         // the held tag, open with its live byte locked
};
held1 lkheld1[8];
int lkheld1n = 0;

// Edit locks held: the guarded path, the descriptor holding its byte in
// the lock folder, the description of the file itself holding it whole,
// and the number of nested takes.
//
// The edit lock is two holds, always taken in this order:
//
//   byte RWLK_EDIT of the lock file in the lock folder
//       meets every process that shares this lock folder (and any that
//       takes only this byte);
//   the whole guarded file, exclusively, on a description of its own
//       meets every process that can write the file, whatever its lock
//       folder: the lock folder is private to each user by default, so two
//       accounts editing one shared dictionary never meet in it.  An edit
//       needs the file open for writing anyway, so every editor can take
//       this lock.  The commit replaces the file by a rename, so a waiter
//       may get the lock of a file the path no longer names: once it holds
//       it, it compares the file it locked with the one the path names
//       (device and inode) and starts again on the new one when they
//       differ.
//
// Both are open-file-description locks, independent of every other
// descriptor of the process (the dictionary's own among them) and dropped
// by the kernel when the holder dies.
struct editent {
    std::string path;
    int fd = -1;       // lock folder: byte RWLK_EDIT held
    int filefd = -1;   // the guarded file, held whole
    int depth = 0;
};
constexpr int EDITMAX = 4;
editent lkedit[EDITMAX];

void edit_drop(editent &e)
{
    if (e.filefd >= 0)
        plat_close(e.filefd);
    rwlk_unhold(&e.fd);
    e = editent{};
}

// A tag the system refuses to make, open, read or write (a folder where
// files cannot be made, a full disk, a link or a FIFO in its place):
// TAGERR, with error 102 and the tag with the system's reason in the
// failure log; a tag really held by another process is TAGBUSY instead,
// reported as 104.  The edit lock's hold of the guarded file reports its
// failures the same way.
int tagfail(const std::string &tag)
{
    int e = errno;
    derr_set(DERR_SYSTEM);
    clogfail_why(tag.c_str(), e == EINVAL ? plat_open_errtext(e).c_str() : plat_openwhy(tag.c_str(), e).c_str());
    errno = e;
    return TAGERR;
}

// Takes the whole of the file `path` exclusively, until the deadline `end`
// (plat_clock_ms), on a description of its own: the descriptor, or -1:
// busy at the deadline, or the file cannot be opened (error 102 with the
// path and the system's reason in the failure log).
int edit_file_hold(const char *path, int64_t end)
{
    for (;;) {
        // Through a link as the dictionary itself is opened: its target is
        // the file that the commit replaces.
        int fd = plat_open_regular(path, O_RDWR);
        if (fd < 0) {
            tagfail(path);
            return -1;
        }
        int r = plat_range_try(fd, 0, 0, PLAT_LK_EXCL);
        if (r == 0) {
            struct stat a, b;
            if (plat_fstat(fd, &a) == 0 && plat_stat(path, &b) == 0 && a.st_dev == b.st_dev &&
                a.st_ino == b.st_ino)
                return fd;
            // Replaced by the holder's commit meanwhile: lock the new file.
            plat_close(fd);
            continue;
        }
        plat_close(fd);
        if (r < 0 || plat_clock_ms() >= end)
            return -1;
        plat_sleep_ms(lkwaits.poll_ms);
    }
}

char *dupstr(const std::string &s)
{
    char *p = static_cast<char *>(plat_malloc(s.size() + 1));
    if (p)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Folder part (with its "/") and name up to the first dot of a path.
std::string tagfor(const char *path, const char *prefix)
{
    const char *slash = std::strrchr(path, '/');
    std::string dir = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : "";
    std::string name = slash ? slash + 1 : path;
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return dir + prefix + name;
}

// Opens an existing tag for reading and writing: the descriptor, or -1
// with errno, ELOOP for a link and EINVAL for anything but a regular file
// (a FIFO, a device: its count cannot be read, and opening it must not
// wait for a writer).
int tagopen(const std::string &tag) { return plat_open_regular(tag.c_str(), O_RDWR | O_NOFOLLOW); }

// Reads byte 0 of an open tag: the byte, or -1 for an empty file, -2 error.
int tagbyte(int fd)
{
    unsigned char b;
    ssize_t n = plat_pread(fd, &b, 1, 0);
    if (n < 0)
        return -2;
    return n == 0 ? -1 : b;
}

bool putbyte(int fd, int v)
{
    unsigned char b = static_cast<unsigned char>(v);
    return plat_pwrite_all(fd, &b, 1, 0);
}

// Live holders.  A tag's byte 0 is its count, readable as ever; besides,
// every process that holds a tag keeps it open with a shared lock on byte
// TAGLIVE (an open-file-description lock, which the kernel drops when the
// holder dies).  A tag that is busy while nobody holds that byte was left
// by holders that are gone: it is reset, under the hold, by the next
// process that finds it.  A live holder is never overridden.

// Keeps `fd` as the pin of a tag just taken: 0, or TAGERR (fd closed).
int pin_tag(int fd, int *pin)
{
    if (plat_range_try(fd, TAGLIVE, 1, PLAT_LK_SHARED) != 0) {
        plat_close(fd);
        return TAGERR;
    }
    *pin = fd;
    return 0;
}

void unpin(int *pin)
{
    if (*pin >= 0)
        plat_close(*pin);
    *pin = -1;
}

// True when the tag exists and no live process holds it (its holders died
// without giving it back); its byte TAGLIVE is then free for a moment.
bool tag_orphaned(const std::string &tag)
{
    int fd = tagopen(tag);
    if (fd < 0)
        return false;
    bool free = plat_range_try(fd, TAGLIVE, 1, PLAT_LK_EXCL) == 0;
    if (free)
        plat_range_try(fd, TAGLIVE, 1, PLAT_LK_NONE);
    plat_close(fd);
    return free;
}

// Removes a tag whose holders are gone (under the hold): true when it was
// there and is removed now.
bool reset_orphan(const std::string &tag)
{
    if (!tag_orphaned(tag))
        return false;
    dtrace("lock tag of holders that are gone reset: %s\n", tag.c_str());
    return plat_unlink(tag.c_str()) == 0;
}

// What a new tag gets before it has its name (tagcreate).
struct tagmake {
    std::string dir;  // its folder
    int count;        // byte 0, or -1: empty
};

// Gives a tag not yet linked into its folder the folder's group bits, its
// count and the hold of its live byte (plat_create_whole): 0, or -1 with
// errno.
int tagfill(int fd, void *arg)
{
    const tagmake *m = static_cast<const tagmake *>(arg);
    if (plat_share_mode(fd, m->dir.c_str()) != 0 || (m->count >= 0 && !putbyte(fd, m->count)))
        return -1;
    int r = plat_range_try(fd, TAGLIVE, 1, PLAT_LK_SHARED);
    if (r > 0)
        errno = EAGAIN;
    return r == 0 ? 0 : -1;
}

// Creates a tag that must not exist, with `count` as byte 0 (-1: empty),
// and pins it (*pin).  0, TAGBUSY when it exists, TAGERR.  A tag is made
// 0644 less the umask, so only its maker may write it; in a folder set up
// to be shared (group-writable with the set-group bit) it takes the
// folder's group bits, so that every member of the group can lock.  It is
// made whole under another name and only then linked to its own, which
// fails as O_EXCL would when the tag exists (plat_create_whole): nobody
// ever opens it before it has its group bits, its count and its pin.  Made
// at its name and mended after, it would refuse for a moment every other
// member of the group.
int tagcreate(const std::string &tag, int count, int *pin)
{
    size_t slash = tag.rfind('/');
    tagmake m{slash == std::string::npos ? "." : slash == 0 ? "/" : tag.substr(0, slash), count};
    int fd = plat_create_whole(tag.c_str(), 0644, tagfill, &m);
    if (fd < 0)
        return errno == EEXIST ? TAGBUSY : tagfail(tag);
    *pin = fd;
    return 0;
}

// Removes the temporaries of tags (tagcreate) in the folder of `path` whose
// makers died before linking them into place.
void sweep_tagtmp(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    std::string dir = !slash ? "." : slash == path ? "/" : std::string(path, static_cast<size_t>(slash - path));
    std::vector<std::string> names;
    if (!plat_listdir(dir.c_str(), &names))
        return;
    for (const std::string &n : names) {
        size_t t = n.rfind(".tmp");
        if (t == std::string::npos || n.size() < 6 || n.compare(1, 5, ".tag-") != 0 ||
            std::strchr("WRCT", n[0]) == nullptr)
            continue;
        int pid = plat_tmp_pid(n, n.substr(0, t));
        if (pid > 0 && pid != plat_getpid() && plat_pid_gone(pid))
            plat_unlink((dir + "/" + n).c_str());
    }
}

// Adds `delta` to a reader tag's count under the hold; creates the tag for
// a first reader, deletes it after the last.  A reader (delta > 0) pins the
// tag in *pin.  A full count (255) whose holders are all gone starts again
// from 0.  0 or TAGERR.
int tagcount(const std::string &tag, int delta, int *pin)
{
    int fd = tagopen(tag);
    if (fd < 0) {
        if (errno == ENOENT && delta > 0)
            return tagcreate(tag, delta, pin) == 0 ? 0 : TAGERR;
        return tagfail(tag);
    }
    int n = tagbyte(fd);
    int rc = 0;
    if (n == -2) {
        rc = tagfail(tag);
    } else {
        if (n < 0)
            n = delta > 0 ? 0 : 1;  // an empty tag counts 0 readers to add to, 1 to take from
        if (n + delta > 255 && tag_orphaned(tag))
            n = 0;
        int m = n + delta;
        if (m > 255)
            rc = TAGERR;
        else if (m < 1)
            rc = plat_unlink(tag.c_str()) == 0 ? 0 : tagfail(tag);
        else if (!putbyte(fd, m))
            rc = tagfail(tag);
    }
    if (rc == 0 && delta > 0)
        return pin_tag(fd, pin);
    plat_close(fd);
    return rc;
}

// True, after tagfail, when something other than a regular file stands at
// `tag` (a link, a dangling one too, a FIFO, a folder): it is no lock that
// another process holds, and waiting would never see it given back.
bool tag_nofile(const std::string &tag)
{
    struct stat st;
    if (plat_lstat(tag.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return false;
    errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    tagfail(tag);
    return true;
}

// Takes the tag pair of `path`, pinning the tag taken in *pin: 0, TAGBUSY,
// TAGERR.
int dlk_tagacq(const char *path, const std::string &rtag, const std::string &wtag, int writer, int *pin)
{
    int wwaits = 0, rwaits = 0;
    for (;;) {
        int hold;
        if (rwlk_hold(path, &hold))
            return TAGERR;
        if (tag_nofile(wtag) || (writer && tag_nofile(rtag))) {
            rwlk_unhold(&hold);
            return TAGERR;
        }
        bool wbusy = plat_exists(wtag.c_str()) && !reset_orphan(wtag);
        bool rbusy = writer && !wbusy && plat_exists(rtag.c_str()) && !reset_orphan(rtag);
        int rc = 0;
        if (!wbusy && !rbusy) {
            rc = writer ? tagcreate(wtag, -1, pin) : tagcount(rtag, 1, pin);
            if (rc == TAGBUSY)
                wbusy = true;
        }
        rwlk_unhold(&hold);
        if (!wbusy && !rbusy)
            return rc;
        if (wbusy) {
            if (wwaits == 2)
                return TAGBUSY;
            ++wwaits;
        } else {
            if (rwaits == 10)
                return TAGBUSY;
            ++rwaits;
        }
        plat_sleep_ms(lkwaits.step_ms);
    }
}

// Gives the tag pair back and drops its pin: 0 or TAGERR.
int dlk_tagrel(const char *path, const std::string &rtag, const std::string &wtag, int writer, int *pin)
{
    if (writer) {
        int rc = plat_unlink(wtag.c_str()) == 0 || errno == ENOENT ? 0 : tagfail(wtag);
        unpin(pin);
        return rc;
    }
    int hold;
    if (rwlk_hold(path, &hold)) {
        unpin(pin);
        return TAGERR;
    }
    int none = -1;
    int rc = tagcount(rtag, -1, &none);
    unpin(pin);
    rwlk_unhold(&hold);
    return rc;
}

// Takes a counting tag, waiting while it is busy, and pins it in *pin: 0,
// TAGBUSY, TAGERR.  A tag busy, full or empty with holders that are all
// gone is reset at once.
int dlk_cntacq(const char *path, int shared, const std::string &tag, int *pin)
{
    for (int waits = 0;; ++waits) {
        int hold;
        if (rwlk_hold(path, &hold))
            return TAGERR;
        int rc;
        int fd = tagopen(tag);
        if (fd >= 0) {
            // An empty tag is one whose maker died between making it and
            // writing its count (both happen under the hold): it is reset
            // like the tag of holders that are gone.
            int n = tagbyte(fd);
            if (!shared || n == -1 || n == 0 || n == 255) {
                if (reset_orphan(tag)) {
                    plat_close(fd);
                    fd = -1;
                    errno = ENOENT;
                }
            }
        }
        if (fd < 0) {
            rc = errno == ENOENT ? tagcreate(tag, shared ? 1 : 0, pin) : tagfail(tag);
        } else {
            int n = shared ? tagbyte(fd) : 0;
            if (!shared)
                rc = TAGBUSY;
            else if (n < 0 || n == 255)
                rc = TAGERR;
            else if (n == 0)
                rc = TAGBUSY;
            else
                rc = putbyte(fd, n + 1) ? 0 : tagfail(tag);
            if (rc == 0) {
                rc = pin_tag(fd, pin);
            } else {
                plat_close(fd);
            }
        }
        rwlk_unhold(&hold);
        if (rc != TAGBUSY || waits == 10)
            return rc;
        plat_sleep_ms(lkwaits.step_ms);
    }
}

// Gives a counting tag back and drops its pin: 0, or TAGERR when it is
// missing or not held that way.
int dlk_cntrel(const char *path, int shared, const std::string &tag, int *pin)
{
    int hold;
    if (rwlk_hold(path, &hold)) {
        unpin(pin);
        return TAGERR;
    }
    int rc = TAGERR;
    int fd = tagopen(tag);
    if (fd >= 0) {
        int n = tagbyte(fd);
        if (n == -1 || (n == 0 && !shared) || (n == 1 && shared))
            rc = plat_unlink(tag.c_str()) == 0 ? 0 : TAGERR;
        else if (n > 1 && shared)
            rc = putbyte(fd, n - 1) ? 0 : TAGERR;
        plat_close(fd);
    }
    unpin(pin);
    rwlk_unhold(&hold);
    return rc;
}

// Acquires record i by the registration's mode: 0 or nonzero.
int acqrec(int i, int writer)
{
    lkent &e = lktab[i];
    int rc;
    if (lkmode == 1)
        rc = dlk_tagacq(e.path, e.rtag, e.wtag, writer, &e.pin);
    else
        rc = rwlk_lock(RWLK_USER, e.path, writer);
    if (rc == 0) {
        e.held = writer ? -1 : 1;
        if (lkmode == 1)
            lktagst = writer ? -1 : lktagst + 1;
    }
    return rc;
}

// Releases record i if held: 0 or nonzero (the hold is dropped either way).
int relrec(int i)
{
    lkent &e = lktab[i];
    if (e.held == 0)
        return 0;
    int writer = e.held < 0;
    int rc;
    if (lkmode == 1) {
        rc = dlk_tagrel(e.path, e.rtag, e.wtag, writer, &e.pin);
        lktagst = writer ? 0 : std::max(0, lktagst - 1);
    } else {
        rc = rwlk_unlock(RWLK_USER, e.path, writer);
    }
    e.held = 0;
    return rc;
}

// Releases every record this process holds, in reverse locking order.
int relall()
{
    int rc = 0;
    for (int k = lkcnt - 1; k >= 0; --k)
        if (relrec(lkorder[k]))
            rc = 1;
    return rc;
}

// The change check over records [0, n).
int chkupd(int reload, int n)
{
    if (lkmode == 0)
        return 0;
    if (lkmode != 1 && lkmode != 2)
        return 1;
    int64_t mt[LKMAX], sz[LKMAX];
    int32_t ver[LKMAX];
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        lkent &e = lktab[i];
        mt[i] = sz[i] = 0;
        ver[i] = 0;
        if (lkmode == 1) {
            if (!plat_mtime_size(e.path, &mt[i], &sz[i]))
                return 1;
            if (e.seen && (mt[i] != e.mtime || sz[i] != e.size))
                changed = true;
        } else {
            int v = rwlk_getver(RWLK_USER, e.path);
            if (v < 0)
                return 1;
            ver[i] = v;
            if (e.seen && v != e.version)
                changed = true;
        }
    }
    if (reload && changed && lkreload) {
        // The old stamps stay until a reload succeeds, so a failed one is
        // tried again at the next lock.
        if (int rc = lkreload())
            return rc;
    }
    for (int i = 0; i < n; ++i) {
        lktab[i].mtime = mt[i];
        lktab[i].size = sz[i];
        lktab[i].version = ver[i];
        lktab[i].seen = true;
    }
    return 0;
}

void freeent(lkent &e)
{
    unpin(&e.pin);
    plat_free(e.path);
    plat_free(e.rtag);
    plat_free(e.wtag);
    e = lkent{};
}

// Adds a record for `path`: 0, 1 out of memory.
int dlk_addent(const std::string &path)
{
    if (lkcnt >= LKMAX)
        return 1;
    lkent &e = lktab[lkcnt];
    e = lkent{};
    e.path = dupstr(path);
    if (lkmode == 1) {
        e.rtag = dupstr(tagfor(path.c_str(), "R.tag-"));
        e.wtag = dupstr(tagfor(path.c_str(), "W.tag-"));
    }
    if (!e.path || (lkmode == 1 && (!e.rtag || !e.wtag))) {
        freeent(e);
        return 1;
    }
    ++lkcnt;
    return 0;
}

// Registers the items of the optional list `value` beside `main_path`.
int dlk_addopt(const char *main_path, const char *value)
{
    const char *slash = std::strrchr(main_path, '/');
    if (!slash)
        return 1;
    std::string dir(main_path, static_cast<size_t>(slash - main_path + 1));
    std::string items[OPTMAX];
    int n = 0;
    std::string v = value;
    size_t pos = 0;
    while (pos <= v.size()) {
        size_t end = v.find('/', pos);
        if (end == std::string::npos)
            end = v.size();
        std::string item = v.substr(pos, end - pos);
        size_t paren = item.find("(open=rw");
        if (paren != std::string::npos)
            item.resize(paren);
        if (!item.empty()) {
            if (n == OPTMAX)
                return 1;
            items[n++] = item;
        }
        pos = end + 1;
    }
    const char *ext = sysmode == 1 ? ".jud" : ".eud";
    for (int i = 0; i < n; ++i)
        if (dlk_addent(dir + items[i] + ext))
            return 1;
    return 0;
}

} // namespace

void dlk_set_reload(int (*fn)()) { lkreload = fn; }

int dlk_regist(const char *main_path)
{
    dlk_clear();
    lkmode = dlockmode;
    for (int i = 0; i < LKMAX; ++i)
        lkorder[i] = i;
    if (!main_path || dlk_addent(main_path))
        return 1;
    const char *opt = cenv_value("DICT_USER_OPTIONAL");
    if (opt && opt[0] && std::strcmp(opt, "_Null_") != 0 && dlk_addopt(main_path, opt)) {
        dlk_clear();
        return 1;
    }
    if (lkmode == 1)
        sweep_tagtmp(main_path);
    if (lkmode == 2)
        for (int i = 0; i < lkcnt; ++i)
            rwlk_regist(RWLK_USER, lktab[i].path);
    // Locking order: ascending path bytes, the same in every process.
    for (int i = 1; i < lkcnt; ++i)
        for (int j = i; j > 0 && std::strcmp(lktab[lkorder[j - 1]].path, lktab[lkorder[j]].path) > 0; --j)
            std::swap(lkorder[j - 1], lkorder[j]);
    if (dlk_lock('R') < 0 || dlk_unlock('R') < 0)
        derr_set(DERR_LOCKED);
    return 0;
}

int dlk_lock(int kind)
{
    if (kind != 'R' && kind != 'W')
        return 0;
    if (lkmode == 0 || lkcnt == 0)
        return 0;
    if (kind == 'R') {
        for (int k = 0; k < lkcnt; ++k)
            if (acqrec(lkorder[k], 0)) {
                relall();
                derr_set(DERR_LOCKED);
                return -2;
            }
    } else if (acqrec(0, 1)) {
        derr_set(DERR_LOCKED);
        return -2;
    }
    if (dlk_chkupd(1)) {
        relall();
        derr_set(DERR_LOCKED);
        return -2;
    }
    return 0;
}

int dlk_unlock(int kind)
{
    if (kind != 'R' && kind != 'W')
        return 0;
    if (lkmode == 0 || lkcnt == 0)
        return 0;
    if (kind == 'W') {
        // This process's own edit of the main dictionary is not a change
        // made by another; the optional dictionaries keep their stamps.
        if (lktab[0].held != -1) {
            derr_set(DERR_LOCKED);
            return -2;
        }
        int c = chkupd(0, 1);
        int rc = relrec(0);
        if (c || rc) {
            derr_set(DERR_LOCKED);
            return -2;
        }
        return 0;
    }
    int rc = 0;
    for (int k = lkcnt - 1; k >= 0; --k) {
        int i = lkorder[k];
        if (lktab[i].held > 0 && relrec(i))
            rc = 1;
    }
    if (rc) {
        derr_set(DERR_LOCKED);
        return -2;
    }
    return 0;
}

int dlk_chkupd(int reload) { return chkupd(reload, lkcnt); }

void dlk_clear()
{
    relall();
    for (int i = 0; i < lkcnt; ++i) {
        if (lkmode == 2)
            rwlk_remove(RWLK_USER, lktab[i].path);
        freeent(lktab[i]);
    }
    lkcnt = 0;
    lktagst = 0;
}

void dlk_forget()
{
    for (editent &e : lkedit)
        edit_drop(e);
    for (int i = 0; i < lkcnt; ++i)
        freeent(lktab[i]);
    lkcnt = 0;
    lktagst = 0;
    for (int i = 0; i < lkheld1n; ++i) {
        unpin(&lkheld1[i].pin);
        lkheld1[i] = held1{};
    }
    lkheld1n = 0;
}

void dlk_release_all()
{
    for (editent &e : lkedit)
        edit_drop(e);
    relall();
    lktagst = 0;
    while (lkheld1n > 0) {
        held1 &h = lkheld1[--lkheld1n];
        if (h.tag.empty())
            dlk_tagrel(h.path.c_str(), tagfor(h.path.c_str(), "R.tag-"), tagfor(h.path.c_str(), "W.tag-"), h.flag,
                       &h.pin);
        else
            dlk_cntrel(h.path.c_str(), !h.flag, h.tag, &h.pin);
        h = held1{};
    }
    rwlk_close1_all();
    // Named locks of the other users (priority and mask dictionaries).
    rwlk_release_all();
}

int dlk_lock1(int kind, const char *path, int flag, rwlkent **handle)
{
    if (handle)
        *handle = nullptr;
    if (dlockmode == 0)
        return 0;
    if (!path)
        return derr_set(DERR_LOCKED);
    int rc;
    if (dlockmode == 2) {
        rc = rwlk_open1(kind, path, flag ? 1 : 0, handle);
    } else if (dlockmode == 1) {
        if (lkheld1n == 8)
            return derr_set(DERR_LOCKED);
        held1 h{"", path, kind, flag ? 1 : 0};
        if (kind == 1) {
            rc = dlk_tagacq(path, tagfor(path, "R.tag-"), tagfor(path, "W.tag-"), h.flag, &h.pin);
        } else {
            h.tag = tagfor(path, kind == 0 ? "C.tag-" : "T.tag-");
            rc = dlk_cntacq(path, !h.flag, h.tag, &h.pin);
        }
        if (rc == 0)
            lkheld1[lkheld1n++] = h;
    } else {
        rc = 1;
    }
    if (rc) {
        derr_set(DERR_LOCKED);
        return rc;
    }
    return 0;
}

int dlk_unlock1(int kind, const char *path, int flag, rwlkent **handle)
{
    if (dlockmode == 0)
        return 0;
    if (!path)
        return derr_set(DERR_LOCKED);
    int rc = 1;
    if (dlockmode == 2) {
        rc = rwlk_close1(kind, path, flag ? 1 : 0, handle);
    } else if (dlockmode == 1) {
        for (int i = lkheld1n - 1; i >= 0; --i) {
            held1 &h = lkheld1[i];
            if (h.kind != kind || h.path != path || h.flag != (flag ? 1 : 0))
                continue;
            if (h.tag.empty())
                rc = dlk_tagrel(path, tagfor(path, "R.tag-"), tagfor(path, "W.tag-"), h.flag, &h.pin);
            else
                rc = dlk_cntrel(path, !h.flag, h.tag, &h.pin);
            for (int j = i; j + 1 < lkheld1n; ++j)
                lkheld1[j] = lkheld1[j + 1];
            lkheld1[--lkheld1n] = held1{};
            break;
        }
    }
    if (rc) {
        derr_set(DERR_LOCKED);
        return rc;
    }
    return 0;
}

int dlk_edit_lock(const char *path)
{
    if (!path) {
        derr_set(DERR_LOCKED);
        return -2;
    }
    editent *freee = nullptr;
    for (editent &e : lkedit) {
        if (e.depth > 0 && e.path == path) {
            ++e.depth;
            return 0;
        }
        if (e.depth == 0 && !freee)
            freee = &e;
    }
    int64_t end = plat_clock_ms() + lkwaits.limit_ms;
    if (!freee || rwlk_edit(path, &freee->fd) != 0) {
        derr_set(DERR_LOCKED);
        return -2;
    }
    freee->filefd = edit_file_hold(path, end);
    if (freee->filefd < 0) {
        edit_drop(*freee);
        derr_set(DERR_LOCKED);
        return -2;
    }
    freee->path = path;
    freee->depth = 1;
    return 0;
}

void dlk_edit_unlock(const char *path)
{
    if (!path)
        return;
    for (editent &e : lkedit)
        if (e.depth > 0 && e.path == path) {
            if (--e.depth == 0)
                edit_drop(e);
            return;
        }
}

int dlk_rd_call(int (*fn)(void *), void *arg)
{
    if (dlk_lock('R') < 0)
        return -7;
    int r = fn(arg);
    dlk_unlock('R');
    return r;
}

int dlk_count() { return lkcnt; }
const char *dlk_path(int i) { return i >= 0 && i < lkcnt ? lktab[i].path : nullptr; }
int dlk_tagstate() { return lktagst; }

int dlk_tagname(const char *path, const char *prefix, char *out, unsigned outsz)
{
    if (!path || !prefix)
        return 1;
    std::string t = tagfor(path, prefix);
    if (t.size() >= outsz)
        return 1;
    std::memcpy(out, t.c_str(), t.size() + 1);
    return 0;
}
