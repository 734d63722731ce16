// ejdata's subcommands for the user-side files: priority and mask
// dictionaries and user irregular inflections (and their dumps).  Argument
// handling only; the builders live beside the engine's readers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "maint/dirg_build.h"
#include "dic/prd_build.h"
#include "dic/prd_layout.h"
#include "tools/ejdata/ejdata.h"

namespace {

// nkeys 2 priority, 3 mask, 0 irregular inflections.
int run_rc(const char *cmd, int argc, char **argv, int nkeys)
{
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_OUT | EJD_OPT_DUMP, &a))
        return ejd_getopt_exit(rc);
    if (int rc = ejd_check_args(cmd, a, false))
        return rc;
    const char *in = a.operands[0];
    std::string text, err;
    if (a.dump) {
        if (!ejd_read_input(in, &text, &err))
            return ejd_fail(cmd, err);
        std::string src;
        auto *img = reinterpret_cast<const uint8_t *>(text.data());
        int rc = nkeys ? ejd_dump_rc(nkeys, img, text.size(), ejmt_euc_to_utf8, &src, &err)
                       : ejd_dump_irg(img, text.size(), ejmt_euc_to_utf8, &src, &err);
        // A damaged file's dump shows on standard output what was read
        // before the damage; an output file is written only when the whole
        // file was read, so that a damaged one leaves it as it was.
        const char *to = a.out ? a.out : EJD_STDIO;
        if (rc && std::strcmp(to, EJD_STDIO) != 0)
            return ejd_fail(cmd, ejd_name(in) + ": " + err);
        std::string werr;
        if (!ejd_write_output(to, src.data(), src.size(), &werr))
            return ejd_fail(cmd, werr);
        if (rc)
            return ejd_fail(cmd, ejd_name(in) + ": " + err);
        return 0;
    }
    std::vector<uint8_t> img;
    ejd_source s;
    if (!ejd_read_source(in, EJD_UNIT_LINE, &s, &err))
        return ejd_fail(cmd, err);
    if (ejd_build_source(cmd, s, [&](const std::string &t, std::string *e) {
            img.clear();
            return (nkeys ? ejd_build_rc(nkeys, t, s.name, ejmt_utf8_to_euc, &img, e)
                          : ejd_build_irg(t, s.name, ejmt_utf8_to_euc, &img, e)) != 0;
        }))
        return 1;
    if (!ejd_write_output(a.out, img, &err))
        return ejd_fail(cmd, err);
    ejd_summary(cmd, ejd_name(a.out) + ": " + ejd_count(img.size(), "byte", "bytes"));
    return 0;
}

} // namespace

int ejd_cmd_pri(int argc, char **argv) { return run_rc("pri", argc, argv, RC_PRI); }
int ejd_cmd_mask(int argc, char **argv) { return run_rc("mask", argc, argv, RC_MASK); }
int ejd_cmd_irg(int argc, char **argv) { return run_rc("irg", argc, argv, 0); }
