// ejdata dicdump [--check] FILE: lists every entry of a user dictionary as
// a lexicon line; with --check the file's structure is verified first and
// the first fault named (exit 1).
#include <cstdio>
#include <cstring>
#include <string>

#include "dic/dicfile_build.h"
#include "dic/maint/dfile.h"
#include "tools/ejdata/ejdata.h"

int ejd_cmd_dicdump(int argc, char **argv)
{
    bool check = false;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--check"))
            check = true;
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else {
            std::fprintf(stderr, "usage: ejdata %s\n", EJD_DICDUMP_USAGE);
            return 2;
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: ejdata %s\n", EJD_DICDUMP_USAGE);
        return 2;
    }
    std::string text, err;
    if (!ejd_read_file(path, &text, &err)) {
        std::fprintf(stderr, "ejdata: %s\n", err.c_str());
        return 1;
    }
    dimg m;
    if (dimg_load(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &m)) {
        std::fprintf(stderr, "ejdata: %s: not a user dictionary of the current format\n", path);
        return 1;
    }
    std::string fault;
    if (check && dimg_check(m, &fault)) {
        std::fprintf(stderr, "ejdata: %s: %s\n", path, fault.c_str());
        return 1;
    }
    std::vector<dimg_entry> es;
    if (dimg_list(m, &es)) {
        std::fprintf(stderr, "ejdata: %s: a page cannot be decoded\n", path);
        return 1;
    }
    for (const dimg_entry &e : es) {
        std::string line = e.head + " | " + dimg_posname(m, e.pos) + " |";
        for (const std::string &t : e.targets) {
            std::string u;
            if (!ejd_eucjp_to_utf8(t, &u))
                u = "?";
            line += " " + u;
        }
        if (!e.second.empty())
            line += " | code=" + e.second;
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
