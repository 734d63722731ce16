// Folder listing (see plat_dir.h), through the call table of the seam.
#include "plat/plat_dir.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "plat/plat.h"
#include "plat/plat_testing.h"

bool plat_listdir(const char *dir, std::vector<std::string> *names)
{
    names->clear();
    if (!dir)
        return false;
    if (plat_injected(PLAT_OPENDIR))
        return false;
    DIR *d = plat_vfs_cur.opendir(dir);
    if (!d)
        return false;
    std::string base = dir;
    if (base.empty() || base.back() != '/')
        base += '/';
    bool ok = true;
    for (;;) {
        if (plat_injected(PLAT_READDIR)) {
            ok = false;
            break;
        }
        // readdir gives null both at the end and on an error, and only errno tells the two apart,
        // so it is cleared before each call.
        errno = 0;
        struct dirent *e = plat_vfs_cur.readdir(d);
        if (!e) {
            ok = errno == 0;   // the end, or an error
            break;
        }
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        struct stat st;
        // The status call follows links, so a link to a regular file is listed; an entry that
        // cannot be examined is left out without failing the listing.
        if (plat_stat((base + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names->push_back(n);
    }
    // closedir may change errno, and the caller needs the value readdir left.
    int e = errno;
    plat_vfs_cur.closedir(d);
    errno = e;
    return ok;
}
