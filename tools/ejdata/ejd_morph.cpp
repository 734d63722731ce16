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
    const char *cmd = rd ? "morphrd" : "morph", *srcpath, *out;
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_OUT, &a))
        return ejd_getopt_exit(rc);
    if (int rc = ejd_src_out(cmd, a, &srcpath, &out))
        return rc;
    mb_opts o;
    o.conv = ejmt_utf8_to_euc;
    std::string src, err;
    std::vector<uint8_t> img;
    if (!ejd_read_source(srcpath, &src, &o.srcname, &err))
        return ejd_fail(cmd, err);
    auto build = [&](const std::string &t, std::vector<uint8_t> *im, std::string *e) {
        return (rd ? mbuild_morphrd(t, o, im, e) : mbuild_morph(t, o, im, e)) != 0;
    };
    if (build(src, &img, &err))
        return ejd_fail_source(cmd, o.srcname, src, err, [&](const std::string &t, std::string *e) {
            std::vector<uint8_t> im;
            return build(t, &im, e);
        });
    if (!ejd_write_output(out, img, &err))
        return ejd_fail(cmd, err);
    ejd_summary(cmd, ejd_name(out) + ": " + ejd_count(img.size(), "byte", "bytes"));
    return 0;
}

} // namespace

int ejd_cmd_morph(int argc, char **argv) { return run(argc, argv, false); }
int ejd_cmd_morphrd(int argc, char **argv) { return run(argc, argv, true); }
