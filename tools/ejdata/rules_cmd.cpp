// ejdata's rule-file subcommands: lextbl (ejlextbl.dic), filrule
// (efilrule.dic) and ichie (ichie.dic), each also able to dump a built
// file back as source (--dump).  The builders live in src/morph.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "morph/rules_build.h"
#include "tools/ejdata/ejdata.h"

namespace {

// Writes the dump text to -o (or standard output without it).
int put_text(const char *cmd, const ejd_args &a, const std::string &text)
{
    std::string err;
    // An output of "-", given or put in for a missing -o, goes to standard output.
    if (!ejd_write_output(a.out ? a.out : EJD_STDIO, text.data(), text.size(), &err))
        return ejd_fail(cmd, err);
    return 0;
}

// Reads a built file as raw bytes, without the UTF-8 check made on sources. Returns 1 with *err
// set on failure and prints nothing, so the caller reports it.
int read_image(const char *path, std::vector<uint8_t> *img, std::string *err)
{
    std::string t;
    if (!ejd_read_input(path, &t, err))
        return 1;
    img->assign(t.begin(), t.end());
    return 0;
}

// Prints the summary and returns 0, so a command can end with it once its file is written.
int written(const char *cmd, const char *out, size_t n)
{
    ejd_summary(cmd, ejd_name(out) + ": " + ejd_count(n, "byte", "bytes"));
    return 0;
}

} // namespace

// Shared by lextbl, which writes the image out, and by the rule commands, which need only the
// property names in it. Errors are printed here, so a caller just returns 1; *img is of use only
// when the result is 0.
int ejd_lextbl_image(const char *cmd, const char *src, std::vector<uint8_t> *img)
{
    ejd_source s;
    std::string err;
    if (!ejd_read_source(src, EJD_UNIT_LINE, &s, &err))
        return ejd_fail(cmd, err);
    return ejd_build_source(cmd, s, [&](const std::string &t, std::string *e) {
        img->clear();
        return lxt_build(t, s.name, ejmt_utf8_to_euc, img, e) != 0;
    });
}

// The lexical table is built first because the rules are compiled against its property names. If
// the table has errors, only those are reported and the rules are not read, since each unknown
// name would give a false error.
int ejd_load_rules(const char *cmd, const char *rules, const char *lextbl, ichc_rules *out)
{
    std::vector<uint8_t> lx;
    ichc_names names;
    ejd_source s;
    std::string err;
    if (ejd_lextbl_image(cmd, lextbl, &lx))
        return 1;
    // The second call runs only if the first succeeds, so err holds the reason of the one that
    // failed.
    if (ichc_names_of(lx, &names, &err) || !ejd_read_source(rules, EJD_UNIT_RULE, &s, &err))
        return ejd_fail(cmd, err);
    return ejd_build_source(cmd, s, [&](const std::string &t, std::string *e) {
        *out = ichc_rules();
        // Starts from an empty rule set on each try, so rules kept from a failed compile are not
        // added twice.
        return ichc_compile(t, s.name, names, ejmt_utf8_to_euc, out, e) != 0;
    });
}

// Either prints a built table as source or builds one from source. a.operands[0] is the built file
// in the first case and the source in the second.
int ejd_cmd_lextbl(int argc, char **argv)
{
    const char *cmd = "lextbl";
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_OUT | EJD_OPT_DUMP, &a))
        return ejd_getopt_exit(rc);
    if (int rc = ejd_check_args(cmd, a, false))
        return rc;
    std::string err, text;
    std::vector<uint8_t> img;
    if (a.dump) {
        if (read_image(a.operands[0], &img, &err))
            return ejd_fail(cmd, err);
        if (lxt_dump(img, ejmt_euc_to_utf8, &text, &err))
            return ejd_fail(cmd, ejd_name(a.operands[0]) + ": " + err);
        std::vector<uint8_t> again;
        // The dump is built again and compared byte for byte with the file before any text is
        // written. A file holding something the source form cannot express is refused instead of
        // being printed with a loss.
        if (lxt_build(text, "dump", ejmt_utf8_to_euc, &again, &err) || again != img)
            return ejd_fail(cmd, ejd_name(a.operands[0]) + ": the dump would not rebuild this file (not in the builder's form)");
        return put_text(cmd, a, text);
    }
    if (ejd_lextbl_image(cmd, a.operands[0], &img))
        return 1;
    if (!ejd_write_output(a.out, img, &err))
        return ejd_fail(cmd, err);
    return written(cmd, a.out, img.size());
}

int ejd_cmd_filrule(int argc, char **argv)
{
    const char *cmd = "filrule";
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_OUT | EJD_OPT_DUMP, &a))
        return ejd_getopt_exit(rc);
    if (int rc = ejd_check_args(cmd, a, false))
        return rc;
    std::string err, text;
    std::vector<uint8_t> img;
    if (a.dump) {
        if (read_image(a.operands[0], &img, &err))
            return ejd_fail(cmd, err);
        if (frl_dump(img, &text, &err))
            return ejd_fail(cmd, ejd_name(a.operands[0]) + ": " + err);
        // Kept apart from img, which still holds the file's own bytes for the comparison.
        std::vector<uint8_t> again;
        if (frl_build(text, "dump", &again, &err) || again != img)
            return ejd_fail(cmd, ejd_name(a.operands[0]) + ": the dump would not rebuild this file (not in the builder's form)");
        return put_text(cmd, a, text);
    }
    // Here the source is read and built in place, and frl_build takes no converter, unlike the
    // other two builders.
    ejd_source s;
    if (!ejd_read_source(a.operands[0], EJD_UNIT_LINE, &s, &err))
        return ejd_fail(cmd, err);
    if (ejd_build_source(cmd, s, [&](const std::string &t, std::string *e) {
            img.clear();
            return frl_build(t, s.name, &img, e) != 0;
        }))
        return 1;
    if (!ejd_write_output(a.out, img, &err))
        return ejd_fail(cmd, err);
    return written(cmd, a.out, img.size());
}

// Both directions need the lexical table source: a build turns property names into the table's
// properties, and a dump needs them to print the rules as source.
int ejd_cmd_ichie(int argc, char **argv)
{
    const char *cmd = "ichie";
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_OUT | EJD_OPT_DUMP | EJD_OPT_LEXTBL, &a))
        return ejd_getopt_exit(rc);
    if (int rc = ejd_check_args(cmd, a, true))
        return rc;
    std::string err, text;
    std::vector<uint8_t> img, lx;
    ichc_names names;
    if (a.dump) {
        // The table is built in memory for its names only; lx is not written anywhere.
        if (ejd_lextbl_image(cmd, a.lextbl, &lx))
            return 1;
        if (ichc_names_of(lx, &names, &err) || read_image(a.operands[0], &img, &err))
            return ejd_fail(cmd, err);
        if (ichc_dump(img, names, ejmt_euc_to_utf8, &text, &err))
            return ejd_fail(cmd, ejd_name(a.operands[0]) + ": " + err);
        ichc_rules again_rules;
        std::vector<uint8_t> again;
        // The check takes two steps here, as compiling gives rules and ichc_image turns them into
        // bytes. A dump that does not compile and one that compiles to other bytes therefore get
        // different messages.
        if (ichc_compile(text, "dump", names, ejmt_utf8_to_euc, &again_rules, &err))
            return ejd_fail(cmd, ejd_name(a.operands[0]) + ": the dump does not compile: " + err);
        ichc_image(again_rules, &again);
        if (again != img)
            return ejd_fail(cmd, ejd_name(a.operands[0]) + ": the dump would not rebuild this file (not in the compiler's form)");
        return put_text(cmd, a, text);
    }
    ichc_rules rules;
    // ejd_load_rules has already printed the errors of whichever source failed.
    if (ejd_load_rules(cmd, a.operands[0], a.lextbl, &rules))
        return 1;
    ichc_image(rules, &img);
    if (!ejd_write_output(a.out, img, &err))
        return ejd_fail(cmd, err);
    return written(cmd, a.out, img.size());
}
