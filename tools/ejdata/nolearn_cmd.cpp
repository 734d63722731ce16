// `ejdata nolearn -o FILE LIST`: the no-learn list (nolearn.nld), made
// through the engine's own list operations.
#include <cstdio>
#include <cstring>
#include <string>

#include "corpus/nld_build.h"
#include "plat/plat.h"
#include "tools/ejdata/ejdata.h"

int ejd_cmd_nolearn(int argc, char **argv)
{
    const char *cmd = "nolearn";
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_OUT, &a))
        return ejd_getopt_exit(rc);
    if (a.operands.size() != 1)
        return ejd_usage_error(cmd, a.operands.empty() ? "no LIST given" : "one list only");
    if (!a.out)
        return ejd_usage_error(cmd, "no output given (-o FILE)");
    if (!std::strcmp(a.out, EJD_STDIO))
        return ejd_usage_error(cmd, "the list is written to a file, not to standard output");
    ejd_source s;
    std::string err;
    if (!ejd_read_source(a.operands[0], EJD_UNIT_LINE, &s, &err))
        return ejd_fail(cmd, err);
    // The list is checked whole before its file is touched: a refused list
    // leaves the output (and the folder) as they were.
    if (ejd_build_source(cmd, s, [&](const std::string &t, std::string *e) {
            return nld_check_text(t, s.name, ejmt_utf8_to_euc, e) != 0;
        }))
        return 1;
    if (nld_build_text(s.text, s.name, a.out, ejmt_utf8_to_euc, &err) != 0)
        return ejd_fail(cmd, err);
    const std::string &text = s.text;
    size_t words = 0;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        std::string_view line = std::string_view(text).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        size_t lead = line.find_first_not_of(" \t\r");
        words += lead != std::string_view::npos && line[lead] != '#';
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    ejd_summary(cmd, ejd_name(a.out) + ": " + ejd_count(words, "word", "words"));
    return 0;
}
