// Named cross-process reader/writer locks (protocol in rwlk.h, lock-file
// layout in rwlk_layout.h).
//
// Lock files come and go.  A lock file exists while some process has it
// open: every description this process opens on one holds its byte
// RWLK_LIVE shared until it is closed.  Closing, the process tries to take
// every range of the file exclusively; it gets them only when no other
// description has the file open (nor holds any lock in it), and then it is
// the last user and removes the file before closing it.  The race left is
// an opener that opened the file just before its removal: it gets its
// presence only after the remover is done, so after taking it the opener
// compares its file with the one the path names now and starts again when
// they differ.  A file that passed this check stays at its path for as long
// as that description is open, so every lock taken through it is taken on
// the one file that every process meets.
//
//   open:   open, or create ──► LIVE:S ──► the file at the path? ──yes──► in use
//                                                │no (removed meanwhile)
//                                                └──► close, start again
//   close:  [0, RWLK_ALL):X ──got──► the file at the path? ──yes──► unlink
//               │busy: somebody else has it    │no                   │
//               └──────────────────────────────┴─────────────────────┴──► close
//
// A description inherited over fork() is shared with the parent, so only
// the process that opened a lock file ever removes it.  A file whose
// holders were killed, or whose last two holders left at the same instant,
// stays until a later last holder closes it, or until the sweep of the
// next rwlk_init removes it.  Versions live in the file: a new file starts
// again at 1, which no process can tell from the old one's, since nobody
// had the old one open any more.
//
// A lock folder may be shared by several users, through its group (1770)
// or with everybody (1777); every one of them must be able to open every
// lock file in it.  A new lock file is therefore made whole before it has
// its name: made under a temporary name beside it, given the group the
// folder asks for (the folder's, as set-group would give it, when only the
// group's bits let the others in) and the folder's read and write bits,
// and then linked to its name, which fails, as O_EXCL would, when another
// process got there first (plat_create_whole).  Made at its name and
// mended after, it would for a moment have its maker's umask and group,
// and another user opening it then would be refused.  A
// killed maker leaves at most the temporary, which nobody opens and the
// sweep removes.  A lock file that still has a wrong mode or group (an
// earlier release's) is mended by its owner whenever the owner opens it,
// and removed by the owner's sweep when nobody has it open; until then the
// refusal in the failure log names its owner.
#include "env/rwlk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "env/cpath.h"
#include "env/derr.h"
#include "env/lk_testing.h"
#include "env/rval.h"
#include "env/rwproto.h"
#include "env/rwlk_layout.h"
#include "plat/plat.h"
#include "plat/plat_dir.h"
#include "plat/plat_file.h"
#include "plat/plat_lock.h"

lkwait lkwaits = {1000, 10000, 10};

struct rwlkent {
    int kind;
    char *path;       // the caller's spelling (owned)
    char *lkpath;     // the lock file (owned)
    int fd;           // the open lock file, -1 when closed
    int held;         // readers this process holds through the record, -1 the writer
    rwlkent *next;    // chain of the private records
};

namespace {

rwlkent *tab = nullptr;
int tabcnt = 0;
int tabcap = 0;
bool enabled = true;
rwlkent *privs = nullptr;
std::string lockdir;
bool lockdirset = false;  // named by rwlk_setdir rather than the configuration

// The lock folder of the configuration value EJLOCKDIR, else the default.
std::string confdir()
{
    const char *v = rgetval("EJLOCKDIR");
    return v && v[0] ? v : plat_lockdir_default();
}

char *dupstr(const char *s)
{
    size_t n = std::strlen(s) + 1;
    char *p = static_cast<char *>(plat_malloc(n));
    if (p)
        std::memcpy(p, s, n);
    return p;
}

const char *curdir()
{
    if (lockdir.empty())
        lockdir = confdir();
    return lockdir.c_str();
}

// Lock file of a guarded path: folder, hash of the canonical path and a
// readable tail (rwlk_layout.h).
bool lockname(const char *path, std::string &out)
{
    std::string p = path;
    for (char &c : p)
        if (c == '\\')
            c = '/';
    char canon[4096];
    if (plat_canonpath(p.c_str(), canon, sizeof canon))
        return false;
    const char *base = std::strrchr(canon, '/');
    base = base ? base + 1 : canon;
    std::string tail;
    for (const char *s = base; *s && tail.size() < RWLK_NAMETAIL; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_';
        tail += ok ? static_cast<char>(c) : '_';
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(rwlk_hash(canon)));
    out = std::string(curdir()) + "/" + hex + "-" + tail + ".lk";
    return true;
}

// Tries a range until the deadline: 0 taken, 1 busy at the deadline, -1 error.
int range_wait(int fd, long off, long len, plat_lktype type)
{
    int64_t end = plat_clock_ms() + lkwaits.limit_ms;
    for (;;) {
        int r = plat_range_try(fd, off, len, type);
        if (r <= 0)
            return r;
        if (plat_clock_ms() >= end)
            return 1;
        plat_sleep_ms(lkwaits.poll_ms);
    }
}

// A platform failure that keeps a lock file from being made or opened:
// error 102, and the file with the system's reason in the failure log.
void lkfail(const std::string &what, const std::string &why)
{
    derr_set(DERR_SYSTEM);
    clogfail_why(what.c_str(), why.c_str());
}

// How lock files are made in the lock folder: their mode, and the group
// they must have ((gid_t)-1: the maker's own serves).
struct lkmake {
    mode_t mode;
    gid_t group;
};

// The lock folder, made ready: true with how new lock files are made there
// in *mk; false (recorded by lkfail) when it cannot be used.
bool lkdir_ok(lkmake *mk)
{
    std::string why;
    if (plat_lockdir_ready(curdir(), &mk->mode, &why, &mk->group) == 0)
        return true;
    lkfail(curdir(), "lock folder: " + why);
    return false;
}

// Lock files this process opened (see the top of this file).
struct lkfile {
    int fd;
    int pid;            // the opener; a child after fork() never removes
    std::string path;
};
std::vector<lkfile> lkfiles;

bool samefile(int fd, const char *path)
{
    struct stat a, b;
    return plat_fstat(fd, &a) == 0 && plat_lstat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives a lock file not yet linked into the folder its group and its mode
// (plat_create_whole): 0, or -1 with errno.  The group goes first, as a
// change of group may clear mode bits.  Its first version is written by
// the first record that opens it (openfile).
int lkfill(int fd, void *arg)
{
    const lkmake *mk = static_cast<const lkmake *>(arg);
    struct stat st;
    if (plat_fstat(fd, &st) != 0)
        return -1;
    // A maker outside the folder's group (its owner may be) cannot give the
    // file that group; it keeps the maker's, as a lock file always had.
    if (mk->group != static_cast<gid_t>(-1) && st.st_gid != mk->group &&
        plat_fchown(fd, static_cast<uid_t>(-1), mk->group) != 0 && errno != EPERM)
        return -1;
    return plat_fchmod(fd, mk->mode);
}

// A lock file of this folder with another mode or group than the folder
// gives new ones (one an earlier release made, or one whose maker's umask
// or group showed for a moment) is mended by its owner, who alone may:
// then the others can open it again.  Nothing is reported when it cannot be.
void lkmend(int fd, const struct stat &st, const lkmake &mk)
{
    if (mk.group != static_cast<gid_t>(-1) && st.st_gid != mk.group)
        plat_fchown(fd, static_cast<uid_t>(-1), mk.group);
    if ((st.st_mode & 07777) != mk.mode)
        plat_fchmod(fd, mk.mode);
}

// The reason of a lock file that cannot be opened; for one that another
// user made with a mode or group that shuts this process out, whose it is
// and who can mend it.
std::string lkwhy(const std::string &lk, int err)
{
    std::string why = plat_openwhy(lk.c_str(), err);
    struct stat st;
    if (err == EACCES && plat_lstat(lk.c_str(), &st) == 0) {
        char m[8];
        std::snprintf(m, sizeof m, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why += " (a lock file of uid " + std::to_string(st.st_uid) + ", group " + std::to_string(st.st_gid) +
               ", mode " + m + ": its owner's next run or the folder's owner can mend or remove it)";
    }
    return why;
}

// Opens the lock file `lk`, creating it as `mk` says when missing, never
// through a link, and marks the description present: the descriptor; -1
// with errno (EAGAIN: no presence within the deadline), which lkfail
// records unless it is EAGAIN.  A new file is made whole under another
// name and then linked into place (plat_create_whole), so nobody ever
// opens it before it has its group and its full mode:
// made at its path and mended after, it would refuse for a moment every
// other user whose access rests on the group bits.
int lkopen(const std::string &lk, const lkmake &mk)
{
    int64_t end = plat_clock_ms() + lkwaits.limit_ms;
    for (;;) {
        int fd = plat_open(lk.c_str(), O_RDWR | O_NOFOLLOW, 0);
        if (fd < 0 && errno == ENOENT) {
            fd = plat_create_whole(lk.c_str(), mk.mode, lkfill, const_cast<lkmake *>(&mk));
            if (fd < 0 && errno == EEXIST)
                continue;  // made by another process meanwhile
        }
        if (fd < 0)
            break;
        int r = range_wait(fd, RWLK_LIVE, 1, PLAT_LK_SHARED);
        if (r != 0) {
            int e = r > 0 ? EAGAIN : errno;
            plat_close(fd);
            errno = e;
            break;
        }
        struct stat a, b;
        if (plat_fstat(fd, &a) != 0) {
            int e = errno;
            plat_close(fd);
            errno = e;
            break;
        }
        int st = plat_lstat(lk.c_str(), &b);
        if (st == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            lkmend(fd, a, mk);
            lkfiles.push_back(lkfile{fd, plat_getpid(), lk});
            return fd;
        }
        int e = st == 0 ? 0 : errno;
        plat_close(fd);
        if (e && e != ENOENT) {
            errno = e;
            break;
        }
        // Removed by its last holder between our open and our presence:
        // nobody locks that file any more.
        if (plat_clock_ms() >= end) {
            errno = EAGAIN;
            break;
        }
    }
    if (errno != EAGAIN)
        lkfail(lk, lkwhy(lk, errno));
    return -1;
}

// Closes a descriptor of lkopen, which drops every range it holds; the
// last user of the file removes it first.
void lkclose(int fd)
{
    if (fd < 0)
        return;
    for (size_t i = 0; i < lkfiles.size(); ++i) {
        if (lkfiles[i].fd != fd)
            continue;
        lkfile f = std::move(lkfiles[i]);
        lkfiles.erase(lkfiles.begin() + static_cast<long>(i));
        if (f.pid == plat_getpid() && plat_range_try(fd, 0, RWLK_ALL, PLAT_LK_EXCL) == 0 &&
            samefile(fd, f.path.c_str()))
            plat_unlink(f.path.c_str());
        break;
    }
    plat_close(fd);
}

// Removes the lock files of folder `dir` that nobody has open: those of
// processes that were killed, and the temporaries of makers that are gone.
// Files of other names are not touched.
void sweep(const char *dir)
{
    mode_t mode;
    std::string why;
    std::vector<std::string> names;
    if (!plat_is_dir(dir) || plat_lockdir_ready(dir, &mode, &why) != 0 || !plat_listdir(dir, &names))
        return;
    for (const std::string &n : names) {
        // The temporary of a lock file whose maker died before it was
        // linked into place (plat_create_whole).
        size_t t = n.rfind(".tmp");
        if (t != std::string::npos && rwlk_isname(n.substr(0, t).c_str())) {
            int pid = plat_tmp_pid(n, n.substr(0, t));
            if (pid > 0 && pid != plat_getpid() && plat_pid_gone(pid))
                plat_unlink((std::string(dir) + "/" + n).c_str());
            continue;
        }
        if (!rwlk_isname(n.c_str()))
            continue;
        std::string p = std::string(dir) + "/" + n;
        int fd = plat_open(p.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK, 0);
        if (fd < 0)
            continue;
        if (plat_range_try(fd, 0, RWLK_ALL, PLAT_LK_EXCL) == 0 && samefile(fd, p.c_str()))
            plat_unlink(p.c_str());
        plat_close(fd);
    }
}

bool openfile(rwlkent *r);

// Closes the lock file, which drops every range this record holds, and
// opens it again for later use.
void reset(rwlkent *r)
{
    lkclose(r->fd);
    r->fd = -1;
    r->held = 0;
    openfile(r);
}

// Opens the record's lock file and gives a new file its first version.
bool openfile(rwlkent *r)
{
    if (r->fd >= 0)
        return true;
    lkmake mk;
    if (!lkdir_ok(&mk))
        return false;
    r->fd = lkopen(r->lkpath, mk);
    if (r->fd < 0)
        return false;
    struct stat st;
    if (plat_fstat(r->fd, &st) != 0)
        return false;
    if (st.st_size >= static_cast<off_t>(RWLK_VERSIZE))
        return true;
    // Several processes may create the file at once: only one writes the
    // first version, under the data range.
    if (range_wait(r->fd, RWLK_DATA, RWLK_DATALEN, PLAT_LK_EXCL) != 0)
        return false;
    bool ok = plat_fstat(r->fd, &st) == 0;
    if (ok && st.st_size < static_cast<off_t>(RWLK_VERSIZE)) {
        unsigned char v[RWLK_VERSIZE];
        rwlk_putvertext(v, 1);
        ok = plat_pwrite_all(r->fd, v, sizeof v, RWLK_VEROFF);
    }
    plat_range_try(r->fd, RWLK_DATA, RWLK_DATALEN, PLAT_LK_NONE);
    return ok;
}

// Fills a record: kind, path copy, lock file.  0, 1 no lock file, 2 out of memory.
int rwlk_create(rwlkent *r, int kind, const char *path)
{
    *r = rwlkent{kind, nullptr, nullptr, -1, 0, nullptr};
    std::string lk;
    if (!lockname(path, lk))
        return 1;
    r->path = dupstr(path);
    r->lkpath = dupstr(lk.c_str());
    if (!r->path || !r->lkpath) {
        plat_free(r->path);
        plat_free(r->lkpath);
        r->path = r->lkpath = nullptr;
        return 2;
    }
    if (!openfile(r)) {
        lkclose(r->fd);
        plat_free(r->path);
        plat_free(r->lkpath);
        r->path = r->lkpath = nullptr;
        r->fd = -1;
        return 1;
    }
    return 0;
}

void rwlk_close(rwlkent *r)
{
    lkclose(r->fd);
    plat_free(r->path);
    plat_free(r->lkpath);
    r->fd = -1;
    r->path = r->lkpath = nullptr;
    r->held = 0;
}

// The version in the lock file, or -1.
int rwlk_readver(rwlkent *r)
{
    if (r->fd < 0)
        return -1;
    if (range_wait(r->fd, RWLK_DATA, RWLK_DATALEN, PLAT_LK_SHARED) != 0)
        return -1;
    unsigned char v[RWLK_VERSIZE];
    bool ok = plat_pread_all(r->fd, v, sizeof v, RWLK_VEROFF);
    plat_range_try(r->fd, RWLK_DATA, RWLK_DATALEN, PLAT_LK_NONE);
    return ok ? rwlk_getvertext(v) : -1;
}

// Raises the version by one (a writer holds RES): the new value, or -1.
int rwlk_addver(rwlkent *r)
{
    int v = rwlk_readver(r);
    if (v < 0)
        v = 0;  // a damaged field starts again; readers see a different value
    if (v == INT32_MAX)
        v = 0;
    if (range_wait(r->fd, RWLK_DATA, RWLK_DATALEN, PLAT_LK_EXCL) != 0)
        return -1;
    unsigned char t[RWLK_VERSIZE];
    rwlk_putvertext(t, v + 1);
    bool ok = plat_pwrite_all(r->fd, t, sizeof t, RWLK_VEROFF);
    plat_range_try(r->fd, RWLK_DATA, RWLK_DATALEN, PLAT_LK_NONE);
    return ok ? v + 1 : -1;
}

// Acquires as writer or reader: 0, or 1 (nothing held on failure).
int rwlk_acq(int writer, rwlkent *r, int *version)
{
    if (r->fd < 0 && !openfile(r))
        return 1;
    if (!writer && r->held > 0) {
        ++r->held;
        if (version)
            *version = rwlk_readver(r);
        return 0;
    }
    if (r->held != 0)
        return 1;
    int q = rwp_enter(r->fd, RWLK_PEND, RWLK_RES, writer, static_cast<uint32_t>(lkwaits.limit_ms),
                      lkwaits.poll_ms);
    if (q != 0) {
        if (q < 0)
            reset(r);
        return 1;
    }
    r->held = writer ? -1 : 1;
    if (version)
        *version = rwlk_readver(r);
    return 0;
}

// Releases: 0; 1 not held that way, or a writer's version not raised.
int rwlk_rel(int writer, rwlkent *r, int *version)
{
    if (writer) {
        if (r->held != -1)
            return 1;
        int v = rwlk_addver(r);
        if (rwp_leave(r->fd, RWLK_PEND, RWLK_RES, 1) != 0)
            reset(r);
        r->held = 0;
        if (version)
            *version = v;
        return v < 0 ? 1 : 0;
    }
    if (r->held <= 0)
        return 1;
    if (version)
        *version = rwlk_readver(r);
    if (--r->held == 0 && rwp_leave(r->fd, RWLK_PEND, RWLK_RES, 0) != 0)
        reset(r);
    return 0;
}

int rwlk_find(int kind, const char *path)
{
    for (int i = 0; i < tabcnt; ++i)
        if (tab[i].kind == kind && std::strcmp(tab[i].path, path) == 0)
            return i;
    return -1;
}

// Finds or adds the record of (kind, path): 0 with *index set, 1 failure.
int rwlk_findadd(int kind, const char *path, int *index)
{
    if (!path)
        return 1;
    if (!tab && rwlk_init())
        return 1;
    int i = rwlk_find(kind, path);
    if (i >= 0) {
        *index = i;
        return 0;
    }
    if (tabcnt == tabcap) {
        auto *t = static_cast<rwlkent *>(plat_realloc(tab, sizeof(rwlkent) * (tabcap + 1)));
        if (!t)
            return 1;
        tab = t;
        ++tabcap;
    }
    if (rwlk_create(&tab[tabcnt], kind, path))
        return 1;
    *index = tabcnt++;
    return 0;
}

} // namespace

int rwlk_init()
{
    if (tab)
        return 0;
    tab = static_cast<rwlkent *>(plat_malloc(sizeof(rwlkent) * 8));
    if (!tab)
        return 1;
    tabcap = 8;
    tabcnt = 0;
    if (!lockdirset)
        lockdir = confdir();
    sweep(curdir());
    return 0;
}

void rwlk_term()
{
    rwlk_close1_all();
    for (int i = 0; i < tabcnt; ++i)
        rwlk_close(&tab[i]);
    plat_free(tab);
    tab = nullptr;
    tabcnt = tabcap = 0;
}

int rwlk_enable(int on)
{
    int was = enabled ? 1 : 0;
    enabled = on != 0;
    return was;
}

const char *rwlk_dir() { return curdir(); }

void rwlk_setdir(const char *dir)
{
    lockdirset = dir && dir[0];
    lockdir = lockdirset ? dir : confdir();
}

int rwlk_regist(int kind, const char *path)
{
    if (!enabled)
        return 0;
    int i;
    return rwlk_findadd(kind, path, &i);
}

int rwlk_lockv(int kind, const char *path, int writer, int *version)
{
    if (!enabled)
        return 0;
    int i;
    if (rwlk_findadd(kind, path, &i))
        return 1;
    return rwlk_acq(writer, &tab[i], version);
}

int rwlk_lock(int kind, const char *path, int writer) { return rwlk_lockv(kind, path, writer, nullptr); }

int rwlk_unlockv(int kind, const char *path, int writer, int *version)
{
    if (!enabled)
        return 0;
    int i = path && tab ? rwlk_find(kind, path) : -1;
    if (i < 0)
        return 1;
    return rwlk_rel(writer, &tab[i], version);
}

int rwlk_unlock(int kind, const char *path, int writer) { return rwlk_unlockv(kind, path, writer, nullptr); }

int rwlk_getver(int kind, const char *path)
{
    if (!enabled || !path || !tab)
        return -1;
    int i = rwlk_find(kind, path);
    return i < 0 ? -1 : rwlk_readver(&tab[i]);
}

int rwlk_remove(int kind, const char *path)
{
    int i = path && tab ? rwlk_find(kind, path) : -1;
    if (i < 0)
        return 1;
    rwlk_close(&tab[i]);
    for (int j = i; j + 1 < tabcnt; ++j)
        tab[j] = tab[j + 1];
    --tabcnt;
    return 0;
}

int rwlk_open1(int kind, const char *path, int writer, rwlkent **handle)
{
    if (!handle)
        return 1;
    *handle = nullptr;
    if (!enabled)
        return 0;
    if (!path)
        return 1;
    auto *r = static_cast<rwlkent *>(plat_malloc(sizeof(rwlkent)));
    if (!r)
        return 2;
    if (int rc = rwlk_create(r, kind, path)) {
        plat_free(r);
        return rc;
    }
    if (rwlk_acq(writer, r, nullptr)) {
        rwlk_close(r);
        plat_free(r);
        return 1;
    }
    r->next = privs;
    privs = r;
    *handle = r;
    return 0;
}

int rwlk_close1(int, const char *, int writer, rwlkent **handle)
{
    if (!handle)
        return 1;
    if (!*handle)
        return enabled ? 1 : 0;
    rwlkent *r = *handle;
    for (rwlkent **pp = &privs; *pp; pp = &(*pp)->next)
        if (*pp == r) {
            *pp = r->next;
            break;
        }
    int rc = rwlk_rel(writer, r, nullptr);
    rwlk_close(r);
    plat_free(r);
    *handle = nullptr;
    return rc;
}

void rwlk_close1_all()
{
    while (privs) {
        rwlkent *r = privs;
        privs = r->next;
        rwlk_close(r);
        plat_free(r);
    }
}

void rwlk_release_all()
{
    for (int i = 0; i < tabcnt; ++i) {
        rwlkent *r = &tab[i];
        if (r->held < 0) {
            rwlk_rel(1, r, nullptr);
        } else if (r->held > 0) {
            r->held = 1;
            rwlk_rel(0, r, nullptr);
        }
    }
}

namespace {

// An exclusive hold of lock byte `off` of the lock file of `path`, on a
// descriptor of its own: 0 (*fd set), 1.
int holdbyte(const char *path, long off, int *fd)
{
    *fd = -1;
    std::string lk;
    lkmake mk;
    if (!path || !lockname(path, lk) || !lkdir_ok(&mk))
        return 1;
    int f = lkopen(lk, mk);
    if (f < 0)
        return 1;
    if (range_wait(f, off, 1, PLAT_LK_EXCL) != 0) {
        lkclose(f);
        return 1;
    }
    *fd = f;
    return 0;
}

} // namespace

int rwlk_hold(const char *path, int *fd) { return holdbyte(path, RWLK_HOLD, fd); }

int rwlk_edit(const char *path, int *fd) { return holdbyte(path, RWLK_EDIT, fd); }

void rwlk_unhold(int *fd)
{
    lkclose(*fd);
    *fd = -1;
}

int rwlk_count() { return tabcnt; }
int rwlk_capacity() { return tabcap; }

int rwlk_lockpath(const char *path, char *out, unsigned outsz)
{
    std::string lk;
    if (!path || !lockname(path, lk) || lk.size() >= outsz)
        return 1;
    std::memcpy(out, lk.c_str(), lk.size() + 1);
    return 0;
}
