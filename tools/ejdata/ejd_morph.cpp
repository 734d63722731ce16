// `ejdata morph SOURCE -o OUT` and `ejdata morphrd SOURCE -o OUT` (or
// `SOURCE OUT`): the morphology dictionary and the proper-noun database
// (sources: docs/morph-source.md).
#include <cstdio>
#include <string>
#include <vector>

#include "dic/dicfile_build.h"
#include "morph/morph_build.h"
#include "tools/ejdata/ejdata.h"

namespace {

// Builds one of two dictionaries from a text source, with rd choosing the command name and the
// builder while the steps stay the same. The paths are settled first, the source is read and built
// into img, and the output is written only once the build has no errors. The two entry points at
// the end differ only in the flag they pass.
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
    ejd_source s;
    std::string err;
    std::vector<uint8_t> img;
    if (!ejd_read_source(srcpath, EJD_UNIT_LINE, &s, &err))
        return ejd_fail(cmd, err);
    // Set after the read, since s.name is filled there, and before the build, whose messages use
    // it.
    o.srcname = s.name;
    if (ejd_build_source(cmd, s, [&](const std::string &t, std::string *e) {
            img.clear();
            return (rd ? mbuild_morphrd(t, o, &img, e) : mbuild_morph(t, o, &img, e)) != 0;
        }))
        return 1;
    if (!ejd_write_output(out, img, &err))
        return ejd_fail(cmd, err);
    ejd_summary(cmd, ejd_name(out) + ": " + ejd_count(img.size(), "byte", "bytes"));
    return 0;
}

} // namespace

int ejd_cmd_morph(int argc, char **argv) { return run(argc, argv, false); }
int ejd_cmd_morphrd(int argc, char **argv) { return run(argc, argv, true); }
