// The user's own data folder of the host program (see ejmt_user.h).
#include "progs/common/ejmt_user.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "src/env/dsplit.h"
#include "src/maint/dfile.h"

namespace {

std::string choice;   // the --user-dir value; "" the default
std::string given;    // the --user-dir value of the command line; "" when none was given

constexpr const char *TEMPLATE = "ejuser.master";   // in the dictionary folder
constexpr const char *COMMON = "ejcom.dic";         // the common dictionary there

bool user_isdir(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The default folder: $XDG_DATA_HOME/ejmtdic (an absolute value only), else
// HOME's .local/share/ejmtdic; "" when there is no home folder.  *home
// takes the home folder in the second case (it must exist: it is never
// made), "" in the first.
std::string default_dir(std::string *home = nullptr)
{
    if (home)
        home->clear();
    if (const char *x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/')
        return std::string(x) + "/ejmtdic";
    std::string h;
    if (const char *e = std::getenv("HOME"); e && e[0] == '/')
        h = e;
    else if (struct passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        h = pw->pw_dir;
    if (h.empty())
        return "";
    if (home)
        *home = h;
    return h + "/.local/share/ejmtdic";
}

// True when the folder holds a user dictionary (a "*.eud" file).
bool has_userdic(const std::string &dir)
{
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (struct dirent *e = ::readdir(d)) {
        size_t n = std::strlen(e->d_name);
        if (n > 4 && std::strcmp(e->d_name + n - 4, ".eud") == 0 && e->d_name[0] != '.') {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Whether no account but `who` has group `gid`: none other has it as its
// primary group (such an account is not listed among the group's members,
// yet it may write what the group may), and every entry of the group file
// with that number (a system may list one number under several names, each
// with members of its own) names `who` alone among its members.
bool group_alone(gid_t gid, uid_t who)
{
    bool alone = true;
    ::setpwent();
    while (const struct passwd *p = ::getpwent())
        if (p->pw_gid == gid && p->pw_uid != who) {
            alone = false;
            break;
        }
    ::endpwent();
    if (!alone)
        return false;
    std::vector<std::string> members;
    ::setgrent();
    while (const struct group *g = ::getgrent())
        if (g->gr_gid == gid)
            for (char **m = g->gr_mem; *m; ++m)
                members.emplace_back(*m);
    ::endgrent();
    for (const std::string &m : members) {
        const struct passwd *p = ::getpwnam(m.c_str());
        if (!p || p->pw_uid != who)
            return false;
    }
    return true;
}

// Whether a write granted to group `gid` is the user's (uid `me`) alone:
// the group is the user's own private group (the user's primary group,
// which no other account has, as systems that make one per user and set
// the umask to 002 have it) or, for a folder above the user folder, root's
// group where no account but root has it.
bool group_trusted(gid_t gid, uid_t me, bool above)
{
    if (above && gid == 0 && group_alone(0, 0))
        return true;
    const struct passwd *pw = ::getpwuid(me);
    return pw && pw->pw_gid == gid && group_alone(gid, me);
}

// The entries of a POSIX access ACL as the system stores it in the
// attribute "system.posix_acl_access": a 32-bit version (2), then 8 bytes
// an entry, all little-endian:
//   OFFSET SIZE DESCRIPTION
//   0      2    tag: 1 owner, 2 a named user, 4 the owning group,
//                    8 a named group, 16 the mask, 32 others
//   2      2    permissions: 4 read, 2 write, 1 search
//   4      4    the user or group number of a named entry
constexpr unsigned ACL_NAMED_USER = 2, ACL_NAMED_GROUP = 8, ACL_PERM_WRITE = 2;

// Whether an extended ACL of `path` (followed when `follow`) lets someone
// other than the user (uid `me`) or root write it: a named user or a
// named group not the user's alone (group_trusted) with write, which the
// mask (the mode's group bits) lets through.  An ACL that cannot be read
// or makes no sense counts as one that does.
bool acl_others_write(const std::string &path, const struct stat &st, bool follow, bool above)
{
    if (!(st.st_mode & S_IWGRP))
        return false;   // the mask withholds write from every named entry
    const char *name = "system.posix_acl_access";
    std::vector<uint8_t> acl(1024);
    ssize_t n;
    for (;;) {
        n = follow ? ::getxattr(path.c_str(), name, acl.data(), acl.size())
                   : ::lgetxattr(path.c_str(), name, acl.data(), acl.size());
        if (n >= 0 || errno != ERANGE || acl.size() >= 65536)
            break;
        acl.resize(acl.size() * 4);
    }
    if (n < 0)
        return errno != ENODATA && errno != ENOTSUP;
    auto le = [&acl](size_t at, int bytes) {
        unsigned v = 0;
        for (int b = bytes - 1; b >= 0; --b)
            v = v << 8 | acl[at + static_cast<size_t>(b)];
        return v;
    };
    size_t len = static_cast<size_t>(n);
    if (len < 4 || (len - 4) % 8 != 0 || le(0, 4) != 2)
        return true;
    uid_t me = ::geteuid();
    for (size_t at = 4; at < len; at += 8) {
        unsigned tag = le(at, 2), perm = le(at + 2, 2), id = le(at + 4, 4);
        if (!(perm & ACL_PERM_WRITE))
            continue;
        if (tag == ACL_NAMED_USER && id != me && id != 0)
            return true;
        if (tag == ACL_NAMED_GROUP && !group_trusted(static_cast<gid_t>(id), me, above))
            return true;
    }
    return false;
}

// Whether the folder `path` (followed when `follow`) of status `st` lets
// someone other than its owner (the user) or root write it: the bit for
// others, the group's bit unless the group is the user's alone
// (group_trusted), or an extended ACL entry that grants another user or
// group write (with such an ACL the group's bits are the ACL's mask).
bool others_write(const std::string &path, const struct stat &st, bool follow, bool above)
{
    if (st.st_mode & S_IWOTH)
        return true;
    if (!(st.st_mode & S_IWGRP))
        return false;
    if (!group_trusted(st.st_gid, ::geteuid(), above))
        return true;
    return acl_others_write(path, st, follow, above);
}

// Resolves the absolute path `dir` one part at a time, as the system
// does, into *real (no link in it), looking at every link on the way:
// a link that another user than you or root owns could be pointed
// elsewhere by that user at any time, so it is refused (1, the reason in
// *why).  0 when all of it is there; -1 with errno when a part cannot be
// looked at, *real then holding the part resolved followed by the rest as
// named (all of the rest missing when errno is ENOENT).  With `ways`, it
// takes every folder a part was looked up in, in order, each once.
int resolve_dir(const std::string &dir, std::string *real, std::string *why,
                std::vector<std::string> *ways = nullptr)
{
    std::vector<std::string> rest;   // the parts still to look at, the next last
    auto push = [&rest](const std::string &p) {
        std::vector<std::string> parts = dsplit(p, "/", false);
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    };
    push(dir);
    std::string cur;   // resolved so far; "" is the root
    uid_t me = ::geteuid();
    int links = 0;
    while (!rest.empty()) {
        std::string part = rest.back();
        rest.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            cur.erase(cur.empty() ? 0 : cur.find_last_of('/'));
            continue;
        }
        std::string next = cur + "/" + part;
        if (ways) {
            std::string in = cur.empty() ? "/" : cur;
            if (std::find(ways->begin(), ways->end(), in) == ways->end())
                ways->push_back(in);
        }
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) {
            int e = errno;
            *real = next;
            for (auto r = rest.rbegin(); r != rest.rend(); ++r)
                *real += "/" + *r;
            errno = e;
            return -1;
        }
        if (!S_ISLNK(st.st_mode)) {
            cur = next;
            continue;
        }
        if (st.st_uid != me && st.st_uid != 0) {
            *why = "the link " + next + " in its path is owned by another user (uid " + std::to_string(st.st_uid) +
                   "), who may point it elsewhere";
            return 1;
        }
        char target[PATH_MAX];
        ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
        if (n <= 0 || ++links > 40) {
            int e = n < 0 ? errno : n == 0 ? ENOENT : ELOOP;
            *real = next;
            errno = e;
            return -1;
        }
        if (target[0] == '/')
            cur.clear();
        push(std::string(target, static_cast<size_t>(n)));
    }
    *real = cur.empty() ? "/" : cur;
    return 0;
}

// The permission bits of `st` as four octal digits.
std::string mode_text(const struct stat &st)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return mode;
}

// Who else may put another entry in the place of one in the folder `dir`
// of status `st` (its link's target's when `follow`), as a folder above
// the user folder or on a link's way is judged: its owner when that is
// neither the user nor root, or anybody who may write it without the
// sticky bit.
enum class changed_by { nobody, its_owner, others };
changed_by folder_changed_by(const std::string &dir, const struct stat &st, bool follow)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return changed_by::its_owner;
    if (others_write(dir, st, follow, true) && !(st.st_mode & S_ISVTX))
        return changed_by::others;
    return changed_by::nobody;
}

// Why the folder `up` above the user folder, of status `st` (its link's
// target's when `follow`), cannot be trusted, or "" when it can (see
// untrusted_parents).
std::string above_fault(const std::string &up, const struct stat &st, bool follow)
{
    switch (folder_changed_by(up, st, follow)) {
    case changed_by::its_owner:
        return "the folder " + up + " above it is owned by another user (uid " + std::to_string(st.st_uid) + ")";
    case changed_by::others:
        return "others may write the folder " + up + " above it (mode " + mode_text(st) +
               ", without the sticky bit), so they may put another folder in its place";
    case changed_by::nobody:
        break;
    }
    return "";
}

// Why the user folder `dir` itself, of status `st` (its link's target's
// when `follow`), cannot be trusted, or "" when it can (see untrusted).
std::string own_fault(const std::string &dir, const struct stat &st, bool follow)
{
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != ::geteuid())
        return "it is owned by another user (uid " + std::to_string(st.st_uid) + "), not by you";
    if (others_write(dir, st, follow, false))
        return "others may write it (mode " + mode_text(st) + "; 'chmod go-w' makes it private)";
    return "";
}

// Why a folder above the user folder cannot be trusted, or "" when it
// can: one that another user owns, or that others may write without the
// sticky bit (as /tmp has), could have the user folder renamed away and
// another put in its place.  The folders above `dir` as named and above
// the folder it is (links resolved) are looked at.
std::string untrusted_parents(const std::string &dir)
{
    std::string paths[2] = {dir, ""};
    char real[PATH_MAX];
    if (::realpath(dir.c_str(), real))
        paths[1] = real;
    for (const std::string &p : paths) {
        std::string up = p;
        for (;;) {
            size_t slash = up.find_last_of('/');
            if (slash == std::string::npos)
                break;
            up = slash == 0 ? "/" : up.substr(0, slash);
            struct stat st;
            if (::stat(up.c_str(), &st) != 0)
                return up + ": " + std::strerror(errno);
            if (std::string why = above_fault(up, st, true); !why.empty())
                return why;
            if (up == "/")
                break;
        }
    }
    return "";
}

// Why the folder `in`, one that the way of a link was looked up in, cannot
// be trusted, or "" when it can: whoever else may change the folder (its
// owner, or anybody who may write it without the sticky bit) may put
// another link or folder in the place of the one looked up, and so point
// the way elsewhere after the checks.
std::string way_fault(const std::string &in)
{
    struct stat st;
    if (::lstat(in.c_str(), &st) != 0)
        return in + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "the folder " + in + " on the way of its link was replaced by a link while it was looked at";
    switch (folder_changed_by(in, st, false)) {
    case changed_by::its_owner:
        return "the way of its link passes through the folder " + in + ", owned by another user (uid " +
               std::to_string(st.st_uid) + "), who may point it elsewhere";
    case changed_by::others:
        return "the way of its link passes through the folder " + in + ", which others may write (mode " +
               mode_text(st) + ", without the sticky bit), so they may point it elsewhere";
    case changed_by::nobody:
        break;
    }
    return "";
}

// Why the existing folder `dir` cannot be trusted with the user's data,
// or "" when it can: it (and a link naming it) must be the user's own, and
// nobody else may write it.  Anybody who can write the folder can replace
// the user dictionary or plant a link where the next file is written.
std::string untrusted(const std::string &dir)
{
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0)
        return std::strerror(errno);
    uid_t me = ::geteuid();
    std::vector<std::string> ways;   // the folders a link's way was looked up in
    if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != me)
            return "it is a link owned by another user (uid " + std::to_string(st.st_uid) + ")";
        // The engine follows a link of the user's own (tm2_usr, corpus_db)
        // at each open: nobody else may change anything on its way, a link
        // of another user, or a folder another may write, where a link of
        // the user's own could be replaced.
        std::string real, why;
        if (resolve_dir(dir, &real, &why, &ways) == 1)
            return why;
        if (::stat(dir.c_str(), &st) != 0)
            return std::strerror(errno);
    }
    if (std::string why = own_fault(dir, st, true); !why.empty())
        return why;
    if (std::string why = untrusted_parents(dir); !why.empty())
        return why;
    for (const std::string &in : ways)
        if (std::string fault = way_fault(in); !fault.empty())
            return fault;
    return "";
}

// Why the folder `real`, resolved by resolve_dir (so with no link in it),
// cannot be trusted, or "" when it can: the checks above, on each part of
// it as it is now, without following a link.  The checks of the folder
// as named resolve its path again, and a part that another user could
// replace may have been replaced meanwhile (a folder of theirs by a link
// of theirs to a folder of yours, and back again once the checks are
// done); a link found here now is such a change.  Once every part is
// found sound, nobody else can change any of them, so the folder the
// engine is given is the one looked at.
std::string untrusted_resolved(const std::string &real)
{
    for (size_t end = 1;; end = real.find('/', end) + 1) {
        std::string part = end == 0 ? real : end == 1 ? "/" : real.substr(0, end - 1);
        struct stat st;
        if (::lstat(part.c_str(), &st) != 0)
            return part + ": " + std::strerror(errno);
        if (S_ISLNK(st.st_mode))
            return "the folder " + part + " in its path was replaced by a link while it was looked at";
        if (std::string why = end == 0 ? own_fault(part, st, false) : above_fault(part, st, false); !why.empty())
            return why;
        if (end == 0 || (end == 1 && real == "/"))
            return "";
    }
}

// Why the user folder or a part of it that is there cannot be trusted, or
// "" when all can; `where` takes the folder named.
std::string untrusted_parts(const std::string &dir, std::string *where)
{
    *where = dir;
    if (std::string why = untrusted(dir); !why.empty())
        return why;
    for (const char *sub : {"tm2_usr", "corpus_db"}) {
        *where = dir + "/" + sub;
        struct stat st;
        if (::lstat(where->c_str(), &st) != 0 && errno == ENOENT)
            continue;
        if (std::string why = untrusted(*where); !why.empty())
            return why;
    }
    return "";
}

// The refusal of an untrusted user folder (or part of one).
std::string refusal(const std::string &dir, const std::string &why)
{
    return "refusing the user data folder " + dir + ": " + why +
           "; a personal data folder must be your own and writable by you alone (--user-dir chooses another)";
}

// Makes `dir` and its missing parents with mode 0700: 0, or -1 with errno.
int make_dirs(const std::string &dir)
{
    struct stat st;
    if (::lstat(dir.c_str(), &st) == 0)
        return 0;   // there already: the caller judges it
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !user_isdir(dir.substr(0, slash)) &&
        make_dirs(dir.substr(0, slash)) != 0)
        return -1;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    return 0;
}

// The longest a dictionary can be: 65,535 blocks of 256 bytes.
constexpr size_t DIC_MOST = 65535u * 256u;

// Reads the file `path` into *out, up to one byte past DIC_MOST: 0, or -1
// with errno.  It is opened without waiting, so that a FIFO or a device in
// its place is refused (READ_NOTFILE) rather than waited on.
constexpr int READ_NOTFILE = -2;
int read_whole(const std::string &path, std::vector<uint8_t> *out)
{
    int in = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        int e = errno;
        ::close(in);
        errno = e;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        return READ_NOTFILE;
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    out->clear();
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            ::close(in);
            errno = e;
            return -1;
        }
        if (n == 0)
            break;
        out->insert(out->end(), buf, buf + n);
        if (out->size() > DIC_MOST)
            break;
    }
    ::close(in);
    return 0;
}

// The lexical-rule version the info block of the dictionary file `path`
// carries; -1 when it carries none or cannot be read.
int lexver_of(const std::string &path)
{
    uint8_t inf[256];
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::pread(fd, inf, sizeof inf, 0) : -1;
    ::close(fd);
    return n > 0 ? dimg_lexver(inf, static_cast<size_t>(n)) : -1;
}

// Copies `from`, a user dictionary, to `to` unless `to` exists: the copy
// is checked as the dictionary editor checks a file (a damaged one would
// make every later run of the user fail, even once `from` is mended, so
// none is made), and its lexical-rule version, when it carries one, must
// be that of the common dictionary `com`, when that carries one, as the
// engine opens them together; it is written beside `to` and linked into
// place, so a user dictionary already there (made by another process
// meanwhile) is never replaced.  0, or -1 with *err.
int copy_new(const std::string &from, const std::string &to, const std::string &com, std::string *err)
{
    std::vector<uint8_t> bytes;
    if (int rc = read_whole(from, &bytes); rc == READ_NOTFILE) {
        *err = from + " is not a regular file; nothing was copied";
        return -1;
    } else if (rc != 0) {
        *err = from + ": " + std::strerror(errno);
        return -1;
    }
    // An old-format master is copied as it is (the engine converts it at
    // its first opening) once a converted image of it passes the check.
    dimg img;
    std::string fault;
    if (bytes.size() > DIC_MOST)
        fault = "longer than a dictionary can be";
    else if (dimg_load_old(bytes.data(), bytes.size(), &img, nullptr, &fault) == 0)
        dimg_check(img, &fault);
    if (!fault.empty()) {
        *err = from + " is damaged (" + fault + "); nothing was copied";
        return -1;
    }
    if (int v = dimg_lexver(bytes.data(), bytes.size()), want = lexver_of(com); v >= 0 && want >= 0 && v != want) {
        *err = from + " carries another lexical-rule version (" + std::to_string(v) + ") than " + com + " (" +
               std::to_string(want) + "); nothing was copied";
        return -1;
    }
    // A copy that a killed process of this number left is removed; the
    // new one is made afresh, never through a link planted in its place.
    std::string tmp = to + ".new-" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    int out = ejmt_user_create(tmp);
    if (out < 0) {
        *err = tmp + ": " + std::strerror(errno);
        return -1;
    }
    // The reason kept is that of the first call that failed.
    int e = 0;
    for (size_t w = 0; w < bytes.size();) {
        ssize_t k = ::write(out, bytes.data() + w, bytes.size() - w);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            e = k < 0 ? errno : EIO;
            break;
        }
        w += static_cast<size_t>(k);
    }
    if (::fsync(out) != 0 && !e)
        e = errno;
    if (::close(out) != 0 && !e)
        e = errno;
    if (!e && ::link(tmp.c_str(), to.c_str()) != 0 && errno != EEXIST)
        e = errno;
    ::unlink(tmp.c_str());
    if (e) {
        *err = to + ": " + std::strerror(e);
        struct rlimit rl;
        if (e == EFBIG && ::getrlimit(RLIMIT_FSIZE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            *err += ": the user dictionary is " + std::to_string((bytes.size() + 1023) >> 10) +
                    " KB, and files may only grow to " + std::to_string(rl.rlim_cur >> 10) + " KB here (ulimit -f)";
        return -1;
    }
    return 0;
}

// The user folder `dir` resolved once (resolve_dir): 0 with the path in
// *real, or -1 with *err, a refusal when a link on the way is another
// user's.  With `missing` a folder not there yet is no fault (*real then
// names it as it will be made).
int resolve_user(const std::string &dir, bool missing, std::string *real, std::string *err)
{
    std::string why;
    int rc = resolve_dir(dir, real, &why);
    if (rc == 1) {
        *err = refusal(dir, why);
        return -1;
    }
    if (rc != 0 && !(missing && errno == ENOENT)) {
        *err = "cannot make the user data folder " + dir + ": " + std::strerror(errno);
        return -1;
    }
    return 0;
}

// Makes the user folder's parts that are missing: 0 with the folder,
// links resolved, in *real (what the engine is given, so that no link is
// followed again), or -1 with *err.  Messages name the folder as `dir`.
int make_userdir(const std::string &dicdir, const std::string &dir, std::string *real, std::string *err)
{
    if (resolve_user(dir, true, real, err) != 0)
        return -1;
    if (make_dirs(*real) != 0) {
        *err = "cannot make the user data folder " + dir + ": " + std::strerror(errno);
        return -1;
    }
    if (resolve_user(dir, false, real, err) != 0)
        return -1;
    if (std::string why = untrusted(dir); !why.empty()) {
        *err = refusal(dir, why);
        return -1;
    }
    if (std::string why = untrusted_resolved(*real); !why.empty()) {
        *err = refusal(dir, why);
        return -1;
    }
    for (const char *sub : {"tm2_usr", "corpus_db"}) {
        std::string p = dir + "/" + sub;
        if (::mkdir((*real + "/" + sub).c_str(), 0700) != 0 && errno != EEXIST) {
            *err = "cannot make " + p + ": " + std::strerror(errno);
            return -1;
        }
        if (std::string why = untrusted(*real + "/" + sub); !why.empty()) {
            *err = refusal(p, why);
            return -1;
        }
    }
    if (has_userdic(*real))
        return 0;
    std::string tmpl = dicdir + "/" + TEMPLATE;
    if (::access(tmpl.c_str(), R_OK) != 0) {
        *err = "cannot start the user dictionary in " + dir + ": " + tmpl + ": " + std::strerror(errno) +
               " (--user-dir none edits the dictionary folder itself)";
        return -1;
    }
    std::string why;
    if (copy_new(tmpl, *real + "/" + EJMT_USERDIC, dicdir + "/" + COMMON, &why) != 0) {
        *err = "cannot start the user dictionary: " + why;
        return -1;
    }
    return 0;
}

} // namespace

int ejmt_user_create(const std::string &path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int ejmt_user_option(int *argc, char **argv)
{
    int out = 1;
    bool rest = false;
    for (int i = 1; i < *argc; ++i) {
        const char *a = argv[i];
        if (!rest && std::strcmp(a, "--") == 0)
            rest = true;
        if (rest) {
            argv[out++] = argv[i];
            continue;
        }
        const char *val = nullptr;
        if (std::strcmp(a, "--user-dir") == 0) {
            if (i + 1 >= *argc) {
                std::fprintf(stderr, "ejmt: option '--user-dir' needs a value\n"
                                     "Try 'ejmt --help' for more information.\n");
                return 2;
            }
            val = argv[++i];
        } else if (std::strncmp(a, "--user-dir=", 11) == 0) {
            val = a + 11;
        } else {
            argv[out++] = argv[i];
            continue;
        }
        if (!*val) {
            std::fprintf(stderr, "ejmt: --user-dir needs a folder or 'none'\n"
                                 "Try 'ejmt --help' for more information.\n");
            return 2;
        }
        choice = val;
        given = val;
    }
    argv[out] = nullptr;
    *argc = out;
    return 0;
}

void ejmt_user_choose(const std::string &dir) { choice = dir.empty() ? "none" : dir; }

namespace {

// `dir` from the root, its "." and ".." steps and doubled or trailing '/'
// taken out as written (no link followed).
std::string lexical(const std::string &dir)
{
    std::string p = dir;
    char cwd[PATH_MAX];
    if (p[0] != '/' && ::getcwd(cwd, sizeof cwd))
        p = std::string(cwd) + "/" + p;
    std::vector<std::string> steps;
    for (const std::string &s : dsplit(p, "/", false)) {
        if (s == ".")
            continue;
        if (s == "..") {
            if (!steps.empty())
                steps.pop_back();
            continue;
        }
        steps.push_back(s);
    }
    std::string out;
    for (const std::string &s : steps)
        out += "/" + s;
    return out.empty() ? "/" : out;
}

} // namespace

bool ejmt_user_agrees(const std::string &value, std::string *err)
{
    if (given.empty())
        return true;
    std::string set = value.empty() ? "none" : value;
    bool same;
    if (given == "none" || set == "none") {
        same = given == set;
    } else {
        struct stat a, b;
        same = lexical(given) == lexical(set) || (::stat(given.c_str(), &a) == 0 && ::stat(set.c_str(), &b) == 0 &&
                                                  a.st_dev == b.st_dev && a.st_ino == b.st_ino);
    }
    if (!same)
        *err = "--user-dir " + given + " and --set EJPATH_USER=" + value +
               " name two different user data folders (name one of them)";
    return same;
}

std::string ejmt_user_target() { return choice.empty() ? default_dir() : choice; }

int ejmt_user_resolve(const std::string &dicdir, bool make, std::string *user, std::string *err)
{
    user->clear();
    if (choice == "none")
        return 0;
    std::string home;
    std::string dir = choice.empty() ? default_dir(&home) : choice;
    if (dir.empty()) {
        if (!make)
            return 0;
        *err = "no home folder for the user data (set HOME or XDG_DATA_HOME, or use --user-dir)";
        return 1;
    }
    if (!home.empty() && !user_isdir(home)) {
        if (!make)
            return 0;
        *err = "home folder " + home + " does not exist: no place for the user data (use --user-dir)";
        return 1;
    }
    if (dir[0] != '/') {
        // A folder named from the current one, which cannot be told (it was
        // removed, or its path is too long), would be resolved from the
        // root instead.
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) {
            *err = "the user data folder " + dir + " is named from the current folder, which cannot be told: " +
                   std::strerror(errno) + " (name it from the root)";
            return 1;
        }
        dir = std::string(cwd) + "/" + dir;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::string real;
    if (make) {
        if (make_userdir(dicdir, dir, &real, err) != 0)
            return 1;
    } else if (!has_userdic(dir)) {
        return 0;   // nothing of the user's yet: the system data alone
    } else if (resolve_user(dir, false, &real, err) != 0) {
        return 1;
    } else if (std::string where, why = untrusted_parts(dir, &where); !why.empty()) {
        *err = refusal(where, why);
        return 1;
    } else if (std::string moved = untrusted_resolved(real); !moved.empty()) {
        *err = refusal(dir, moved);
        return 1;
    } else if (!user_isdir(real + "/tm2_usr")) {
        // A folder made by hand: the engine needs its translation-memory
        // folder; without it the system data serve.
        if (make_userdir(dicdir, dir, &real, err) != 0)
            return 0;
    }
    *user = real;
    return 0;
}
