// `ejdata morph SOURCE OUT` and `ejdata morphrd SOURCE OUT`: the morphology
// dictionary and the proper-noun database (sources: docs/morph-source.md).
#include <cstdio>
#include <string>
#include <vector>

#include "dic/dicfile_build.h"
#include "morph/morph_build.h"
#include "tools/ejdata/ejdata.h"

namespace {

int run(int argc, char **argv, bool rd)
{
    const char *cmd = rd ? "morphrd" : "morph";
    if (argc != 3) {
        std::fprintf(stderr, "usage: ejdata %s SOURCE OUTPUT\n", cmd);
        return 2;
    }
    mb_opts o;
    o.conv = ejd_utf8_to_eucjp;
    o.srcname = argv[1];
    std::string src, err;
    std::vector<uint8_t> img;
    if (!ejd_read_file(argv[1], &src, &err) ||
        (rd ? mbuild_morphrd(src, o, &img, &err) : mbuild_morph(src, o, &img, &err)) ||
        !ejd_write_file(argv[2], img, &err)) {
        std::fprintf(stderr, "ejdata %s: %s\n", cmd, err.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int ejd_cmd_morph(int argc, char **argv) { return run(argc, argv, false); }
int ejd_cmd_morphrd(int argc, char **argv) { return run(argc, argv, true); }
