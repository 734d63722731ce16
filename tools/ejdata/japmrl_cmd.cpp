// ejdata's japmrl subcommand: compiles the generation-rule source into
// japmrl.dic through the rule compiler of src/japgen.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dic/dicfile_build.h"
#include "japgen/japmrl_build.h"
#include "tools/ejdata/ejdata.h"

int ejd_cmd_japmrl(int argc, char **argv)
{
    const char *out = nullptr, *src = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (argv[i][0] != '-' && !src)
            src = argv[i];
        else
            src = out = nullptr, i = argc;
    }
    if (!out || !src) {
        std::fprintf(stderr, "usage: ejdata %s\n", EJD_JAPMRL_USAGE);
        return 2;
    }
    std::string text, err;
    std::vector<uint8_t> img;
    if (!ejd_read_file(src, &text, &err) || ejd_build_japmrl(text, ejd_utf8_to_eucjp, src, &img, &err) ||
        !ejd_write_file(out, img, &err)) {
        std::fprintf(stderr, "ejdata: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
