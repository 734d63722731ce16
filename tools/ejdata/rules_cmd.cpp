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

struct ruleargs {
    const char *out = nullptr, *in = nullptr, *lextbl = nullptr;
    bool dump = false;
};

bool parse(int argc, char **argv, bool want_lextbl, ruleargs *a)
{
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        if (s == "-o" && i + 1 < argc)
            a->out = argv[++i];
        else if (s == "--dump")
            a->dump = true;
        else if (want_lextbl && s == "--lextbl" && i + 1 < argc)
            a->lextbl = argv[++i];
        else if ((s[0] != '-' || s == "-") && !a->in)
            a->in = argv[i];
        else
            return false;
    }
    return a->in && (a->out || a->dump) && (!want_lextbl || a->lextbl);
}

int usage(const char *u)
{
    std::fprintf(stderr, "usage: ejdata %s\n", u);
    return 2;
}

int fail(const std::string &err)
{
    std::fprintf(stderr, "ejdata: %s\n", err.c_str());
    return 1;
}

// Writes the dump text to -o (or standard output without it).
int put_text(const ruleargs &a, const std::string &text)
{
    std::string err;
    if (!a.out || !std::strcmp(a.out, "-")) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!ejd_write_file(a.out, std::vector<uint8_t>(text.begin(), text.end()), &err))
        return fail(err);
    return 0;
}

int read_image(const char *path, std::vector<uint8_t> *img, std::string *err)
{
    std::string t;
    if (!ejd_read_file(path, &t, err))
        return 1;
    img->assign(t.begin(), t.end());
    return 0;
}

} // namespace

int ejd_lextbl_image(const char *src, std::vector<uint8_t> *img, std::string *err)
{
    std::string text;
    if (!ejd_read_file(src, &text, err))
        return 1;
    return lxt_build(text, src, ejd_utf8_to_eucjp, img, err);
}

int ejd_load_rules(const char *rules, const char *lextbl, ichc_rules *out, std::string *err)
{
    std::vector<uint8_t> lx;
    ichc_names names;
    std::string text;
    if (ejd_lextbl_image(lextbl, &lx, err) || ichc_names_of(lx, &names, err))
        return 1;
    if (!ejd_read_file(rules, &text, err))
        return 1;
    return ichc_compile(text, rules, names, ejd_utf8_to_eucjp, out, err);
}

int ejd_cmd_lextbl(int argc, char **argv)
{
    ruleargs a;
    if (!parse(argc, argv, false, &a))
        return usage(EJD_LEXTBL_USAGE);
    std::string err, text;
    std::vector<uint8_t> img;
    if (a.dump) {
        if (read_image(a.in, &img, &err) || lxt_dump(img, ejd_eucjp_to_utf8, &text, &err))
            return fail(err);
        std::vector<uint8_t> again;
        if (lxt_build(text, "dump", ejd_utf8_to_eucjp, &again, &err) || again != img)
            return fail(std::string(a.in) + ": the dump would not rebuild this file (not in the builder's form)");
        return put_text(a, text);
    }
    if (ejd_lextbl_image(a.in, &img, &err) || !ejd_write_file(a.out, img, &err))
        return fail(err);
    return 0;
}

int ejd_cmd_filrule(int argc, char **argv)
{
    ruleargs a;
    if (!parse(argc, argv, false, &a))
        return usage(EJD_FILRULE_USAGE);
    std::string err, text;
    std::vector<uint8_t> img;
    if (a.dump) {
        if (read_image(a.in, &img, &err) || frl_dump(img, &text, &err))
            return fail(err);
        std::vector<uint8_t> again;
        if (frl_build(text, "dump", &again, &err) || again != img)
            return fail(std::string(a.in) + ": the dump would not rebuild this file (not in the builder's form)");
        return put_text(a, text);
    }
    if (!ejd_read_file(a.in, &text, &err) || frl_build(text, a.in, &img, &err) || !ejd_write_file(a.out, img, &err))
        return fail(err);
    return 0;
}

int ejd_cmd_ichie(int argc, char **argv)
{
    ruleargs a;
    if (!parse(argc, argv, true, &a))
        return usage(EJD_ICHIE_USAGE);
    std::string err, text;
    std::vector<uint8_t> img, lx;
    ichc_names names;
    if (a.dump) {
        if (ejd_lextbl_image(a.lextbl, &lx, &err) || ichc_names_of(lx, &names, &err) ||
            read_image(a.in, &img, &err) || ichc_dump(img, names, ejd_eucjp_to_utf8, &text, &err))
            return fail(err);
        ichc_rules again_rules;
        std::vector<uint8_t> again;
        if (ichc_compile(text, "dump", names, ejd_utf8_to_eucjp, &again_rules, &err))
            return fail(std::string(a.in) + ": the dump does not compile: " + err);
        ichc_image(again_rules, &again);
        if (again != img)
            return fail(std::string(a.in) + ": the dump would not rebuild this file (not in the compiler's form)");
        return put_text(a, text);
    }
    ichc_rules rules;
    if (ejd_load_rules(a.in, a.lextbl, &rules, &err))
        return fail(err);
    ichc_image(rules, &img);
    if (!ejd_write_file(a.out, img, &err))
        return fail(err);
    return 0;
}
