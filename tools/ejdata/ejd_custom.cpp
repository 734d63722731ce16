// `ejdata custom SOURCE -o OUT` (or `SOURCE OUTPUT`): the settings
// dictionary ejcustom.dic.
#include <cstdio>
#include <string>
#include <vector>

#include "env/custom_build.h"
#include "tools/ejdata/ejdata.h"

// Turns a settings source into its dictionary image in memory, then writes it. ejd_src_out settles
// the two paths, taking the output from -o or else from the second operand, and sets *src and *out
// only when it returns 0. ejd_custom stops at the first step that fails, so the output is written
// only after a build without errors.
int ejd_src_out(const char *cmd, const ejd_args &a, const char **src, const char **out)
{
    size_t want = a.out ? 1 : 2;
    if (a.operands.size() < want)
        return ejd_usage_error(cmd, a.operands.empty() ? "no SOURCE given" : "no OUTPUT given");
    // With -o given and operands A B, want is 1 and the message names B, the first operand too
    // many.
    if (a.operands.size() > want)
        return ejd_usage_error(cmd, "too many arguments ('" + std::string(a.operands[want]) + "')");
    *src = a.operands[0];
    *out = a.out ? a.out : a.operands[1];
    return 0;
}

int ejd_custom(int argc, char **argv)
{
    const char *cmd = "custom", *src, *out;
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_OUT, &a))
        return ejd_getopt_exit(rc);
    if (int rc = ejd_src_out(cmd, a, &src, &out))
        return rc;
    ejd_source s;
    std::string err;
    std::vector<uint8_t> img;
    if (!ejd_read_source(src, EJD_UNIT_LINE, &s, &err))
        return ejd_fail(cmd, err);
    if (ejd_build_source(cmd, s, [&](const std::string &t, std::string *e) {
            // The build may run again on a shortened text, so bytes of the failed try must go
            // first.
            img.clear();
            return cbuild_image(t, s.name, &img, e) != 0;
        }))
        return 1;
    if (!ejd_write_output(out, img, &err))
        return ejd_fail(cmd, err);
    ejd_summary(cmd, ejd_name(out) + ": " + ejd_count(img.size(), "byte", "bytes"));
    return 0;
}
