// ejdata's japmrl subcommand: compiles the generation-rule source into
// japmrl.dic through the rule compiler of src/japgen.
#include <cstdio>
#include <string>
#include <vector>

#include "dic/dicfile_build.h"
#include "japgen/japmrl_build.h"
#include "tools/ejdata/ejdata.h"

// Compiles one generation-rule source into an image in memory and writes it to the file named by
// -o. Unlike the commands that go through ejd_src_out, it takes no second operand as the output,
// so "SOURCE OUTPUT" is refused as a usage error.
int ejd_cmd_japmrl(int argc, char **argv)
{
    const char *cmd = "japmrl";
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_OUT, &a))
        return ejd_getopt_exit(rc);
    if (a.operands.size() != 1)
        return ejd_usage_error(cmd, a.operands.empty() ? "no SOURCE given" : "one source only");
    if (!a.out)
        return ejd_usage_error(cmd, "no output given (-o OUT)");
    ejd_source s;
    std::string err;
    std::vector<uint8_t> img;
    if (!ejd_read_source(a.operands[0], EJD_UNIT_LINE, &s, &err))
        return ejd_fail(cmd, err);
    // A nonzero result means the errors are already printed, so the command returns 1 without a
    // message of its own.
    if (ejd_build_source(cmd, s, [&](const std::string &t, std::string *e) {
            img.clear();
            return ejd_build_japmrl(t, ejmt_utf8_to_euc, s.name, &img, e) != 0;
        }))
        return 1;
    if (!ejd_write_output(a.out, img, &err))
        return ejd_fail(cmd, err);
    ejd_summary(cmd, ejd_name(a.out) + ": " + ejd_count(img.size(), "byte", "bytes"));
    return 0;
}
