// `ejdata nolearn -o FILE LIST`: the no-learn list (nolearn.nld).
#include <cstdio>
#include <cstring>
#include <string>

#include "corpus/nld_build.h"
#include "tools/ejdata/ejdata.h"

int ejd_cmd_nolearn(int argc, char **argv)
{
    const char *out = nullptr, *src = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (!src && argv[i][0] != '-')
            src = argv[i];
        else
            src = out = nullptr, i = argc;
    }
    if (!out || !src) {
        std::fprintf(stderr, "usage: ejdata " EJD_NOLEARN_USAGE "\n");
        return 2;
    }
    std::string err;
    if (nld_build(src, out, ejd_utf8_to_eucjp, &err) != 0) {
        std::fprintf(stderr, "ejdata nolearn: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
