// `ejdata custom SOURCE OUTPUT`: the settings dictionary ejcustom.dic.
#include <cstdio>
#include <string>

#include "env/custom_build.h"
#include "tools/ejdata/ejdata.h"

int ejd_custom(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ejdata custom SOURCE OUTPUT\n");
        return 2;
    }
    std::string err;
    if (cbuild_dic(argv[1], argv[2], &err) != 0) {
        std::fprintf(stderr, "ejdata custom: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
