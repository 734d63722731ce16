// ejdata's subcommands for the user-side files: priority and mask
// dictionaries and user irregular inflections (and their dumps).  Argument handling only; the builders
// live beside the engine's readers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dic/maint/dirg_build.h"
#include "dic/prd_build.h"
#include "dic/prd_layout.h"
#include "tools/ejdata/ejdata.h"

namespace {

struct userargs {
    const char *src = nullptr, *out = nullptr, *dump = nullptr;
};

bool parse(int argc, char **argv, userargs *a)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            a->out = argv[++i];
        else if (!std::strcmp(argv[i], "--dump") && i + 1 < argc)
            a->dump = argv[++i];
        else if (argv[i][0] != '-' && !a->src)
            a->src = argv[i];
        else
            return false;
    }
    return a->dump ? !a->src && !a->out : a->src && a->out;
}

// nkeys 2 priority, 3 mask, 0 irregular inflections.
int run_rc(int argc, char **argv, int nkeys, const char *usage)
{
    userargs a;
    if (!parse(argc, argv, &a)) {
        std::fprintf(stderr, "usage: ejdata %s\n", usage);
        return 2;
    }
    std::string text, err;
    if (a.dump) {
        if (!ejd_read_file(a.dump, &text, &err)) {
            std::fprintf(stderr, "ejdata: %s\n", err.c_str());
            return 1;
        }
        std::string src;
        auto *img = reinterpret_cast<const uint8_t *>(text.data());
        int rc = nkeys ? ejd_dump_rc(nkeys, img, text.size(), ejd_eucjp_to_utf8, &src, &err)
                       : ejd_dump_irg(img, text.size(), ejd_eucjp_to_utf8, &src, &err);
        std::fwrite(src.data(), 1, src.size(), stdout);
        if (rc) {
            std::fprintf(stderr, "ejdata: %s: %s\n", a.dump, err.c_str());
            return 1;
        }
        return 0;
    }
    std::vector<uint8_t> img;
    if (!ejd_read_file(a.src, &text, &err) ||
        (nkeys ? ejd_build_rc(nkeys, text, a.src, ejd_utf8_to_eucjp, &img, &err)
               : ejd_build_irg(text, a.src, ejd_utf8_to_eucjp, &img, &err)) ||
        !ejd_write_file(a.out, img, &err)) {
        std::fprintf(stderr, "ejdata: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int ejd_cmd_pri(int argc, char **argv) { return run_rc(argc, argv, RC_PRI, EJD_PRI_USAGE); }
int ejd_cmd_mask(int argc, char **argv) { return run_rc(argc, argv, RC_MASK, EJD_MASK_USAGE); }
int ejd_cmd_irg(int argc, char **argv) { return run_rc(argc, argv, 0, EJD_IRG_USAGE); }
