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
    const char *cmd = "dicdump";
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_CHECK, &a))
        return ejd_getopt_exit(rc);
    if (a.operands.size() != 1)
        return ejd_usage_error(cmd, a.operands.empty() ? "no FILE given" : "one file only");
    const char *path = a.operands[0];
    std::string text, err;
    if (!ejd_read_input(path, &text, &err))
        return ejd_fail(cmd, err);
    dimg m;
    if (dimg_load(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &m))
        return ejd_fail(cmd, ejd_name(path) + ": not a user dictionary of the current format");
    std::string fault;
    if (a.check && dimg_check(m, &fault))
        return ejd_fail(cmd, ejd_name(path) + ": " + fault);
    std::vector<dimg_entry> es;
    if (dimg_list(m, &es))
        return ejd_fail(cmd, ejd_name(path) + ": a page cannot be decoded");
    std::string all;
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
        all += line + "\n";
    }
    if (!ejd_write_output(EJD_STDIO, all.data(), all.size(), &err))
        return ejd_fail(cmd, err);
    return 0;
}
