// Points the engine at a dictionary folder through the environment values
// it reads while no key names a configuration of its own.
#include "host/ejmt_setup.h"

#include <cstdlib>
#include <sys/stat.h>

bool ejmt_setup(const std::string &dicdir, std::string &key)
{
    struct stat st;
    if (stat(dicdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::string tmp = dicdir + "/tmp";
    mkdir(tmp.c_str(), 0777);
    setenv("EJPATH", dicdir.c_str(), 1);
    setenv("EJTMPDIR", tmp.c_str(), 1);
    key = "ejmt";
    return true;
}

void ejmt_cleanup(const std::string &) {}
