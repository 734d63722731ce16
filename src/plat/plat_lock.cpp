// The POSIX side of the cross-process locks: the lock folder, canonical
// paths and open-file-description byte-range locks (see plat_lock.h for
// why these primitives).
#include "plat/plat_lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "plat/plat.h"
#include "plat/plat_file.h"

namespace {

char defdir[64];

// Copies s into out when it fits: 0, else 1.
int putout(const std::string &s, char *out, size_t outsz)
{
    if (s.size() >= outsz)
        return 1;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

// Absolute form of `path` with "", "." and ".." steps removed textually.
bool lexclean(const char *path, std::string &res)
{
    std::string full;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        full = cwd;
        full += '/';
    }
    full += path;
    std::vector<std::string> steps;
    size_t i = 0;
    while (i <= full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string step = full.substr(i, j - i);
        if (step == "..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        i = j + 1;
    }
    res.clear();
    for (const auto &s : steps)
        res += "/" + s;
    if (res.empty())
        res = "/";
    return true;
}

} // namespace

const char *plat_lockdir_default()
{
    std::snprintf(defdir, sizeof defdir, "/tmp/ejmtdic-locks-%u", static_cast<unsigned>(geteuid()));
    return defdir;
}

int plat_lockdir_ready(const char *dir, mode_t *mode, std::string *why, gid_t *group)
{
    if (group)
        *group = static_cast<gid_t>(-1);
    auto refuse = [&](const char *reason) {
        if (why)
            *why = reason ? reason : plat_errtext(errno);
        return -1;
    };
    if (!dir || !dir[0]) {
        errno = ENOENT;
        return refuse(nullptr);
    }
    char priv[64];
    std::snprintf(priv, sizeof priv, "/tmp/ejmtdic-locks-%u", static_cast<unsigned>(geteuid()));
    bool isdefault = std::strcmp(dir, priv) == 0;
    if (plat_mkdir(dir, 0700) != 0 && errno != EEXIST)
        return refuse(nullptr);
    struct stat st;
    if (isdefault) {
        // A folder in /tmp that somebody else planted (or a link to one)
        // would let that user see or hold our locks.
        // Its place is fixed, so that every process of the user meets
        // there; the refusal says whose it is and how to choose another.
        if (plat_lstat(dir, &st) != 0)
            return refuse(nullptr);
        const std::string other = "; the configuration value EJLOCKDIR chooses another lock folder";
        const std::string owner = "(uid " + std::to_string(st.st_uid) + ")";
        if (!S_ISDIR(st.st_mode)) {
            std::string r = "not a folder (a link or a file in its place, owned by ";
            r += (st.st_uid == geteuid() ? "you " : "another user ") + owner + ")" + other;
            return refuse(r.c_str());
        }
        if (st.st_uid != geteuid())
            return refuse(("owned by another user " + owner + other).c_str());
        *mode = 0600;
        return 0;
    }
    if (plat_stat(dir, &st) != 0)
        return refuse(nullptr);
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return refuse(nullptr);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        *mode = 0600;
        return 0;
    }
    if ((st.st_mode & S_ISVTX) == 0)
        return refuse("writable by others without the sticky bit");
    *mode = (st.st_mode & 0666) | 0600;
    if (group && (st.st_mode & S_IWGRP) && !(*mode & 0006))
        *group = st.st_gid;
    return 0;
}

int plat_canonpath(const char *path, char *out, size_t outsz)
{
    if (!path || !path[0] || !out || outsz == 0)
        return 1;
    char buf[PATH_MAX];
    if (plat_realpath(path, buf) == 0)
        return putout(buf, out, outsz);
    // Not there (yet): resolve the folder and keep the last step.
    std::string clean;
    if (!lexclean(path, clean))
        return 1;
    size_t slash = clean.rfind('/');
    std::string dir = slash == 0 ? "/" : clean.substr(0, slash);
    std::string base = clean.substr(slash + 1);
    if (!base.empty() && plat_realpath(dir.c_str(), buf) == 0) {
        std::string r = buf;
        if (r != "/")
            r += '/';
        return putout(r + base, out, outsz);
    }
    return putout(clean, out, outsz);
}

int plat_lockfile_open(const char *path)
{
    return plat_open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
}

int plat_range_try(int fd, off_t off, off_t len, plat_lktype type)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type == PLAT_LK_SHARED ? F_RDLCK : type == PLAT_LK_EXCL ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off;
    fl.l_len = len;
    fl.l_pid = 0;  // required for OFD locks
    if (plat_fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return 0;
    if (errno == EAGAIN || errno == EACCES)
        return 1;
    return -1;
}
