// Folder listing (see plat_dir.h).
#include "plat/plat_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include "plat/plat.h"

bool plat_listdir(const char *dir, std::vector<std::string> *names)
{
    names->clear();
    if (!dir)
        return false;
    DIR *d = opendir(dir);
    if (!d)
        return false;
    std::string base = dir;
    if (base.empty() || base.back() != '/')
        base += '/';
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        struct stat st;
        if (plat_stat((base + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names->push_back(n);
    }
    closedir(d);
    return true;
}
