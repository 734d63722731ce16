// ejdata's dictionary subcommands: argument handling; the builder itself
// is ejd_build_dic / ejd_build_patch.  `sec3=rule:NAME` options compile
// the lexical rule NAME of the --rules source (names from --lextbl).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dic/dicfile_build.h"
#include "morph/rules_build.h"
#include "tools/ejdata/ejdata.h"

namespace {

// The program of lexical rule `name` of the compiled rule source.
bool lexrule(void *ctx, std::string_view name, std::string *prog, std::string *err)
{
    const ichc_rules *r = static_cast<const ichc_rules *>(ctx);
    auto it = r->lexical.find(std::string(name));
    if (it == r->lexical.end()) {
        *err = "no lexical rule '" + std::string(name) + "'";
        return false;
    }
    *prog = it->second;
    return true;
}

struct dicargs {
    ejd_dicopts o;
    const char *schema = nullptr, *out = nullptr, *lex = nullptr;
    const char *rules = nullptr, *lextbl = nullptr;
};

// Parses the shared options; false with a message on a bad argument.
bool parse(int argc, char **argv, bool patch, dicargs *a)
{
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        auto val = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v;
        if (s == "--schema" && (v = val())) {
            a->schema = v;
        } else if (s == "-o" && (v = val())) {
            a->out = v;
        } else if (!patch && s == "--kind" && (v = val())) {
            std::string k = v;
            a->o.kind = k == "common" ? 0 : k == "technical" ? 1 : k == "user" ? 2 : -1;
            if (a->o.kind < 0)
                return false;
        } else if (!patch && s == "--phrases" && (v = val())) {
            std::string k = v;
            a->o.phrases = k == "auto" ? EJD_PHR_AUTO : k == "none" ? EJD_PHR_NONE : k == "all" ? EJD_PHR_ALL : -1;
            if (a->o.phrases < 0)
                return false;
        } else if (!patch && s == "--lexver" && (v = val())) {
            a->o.lexver = std::atoi(v);
        } else if (!patch && s == "--rules" && (v = val())) {
            a->rules = v;
        } else if (!patch && s == "--lextbl" && (v = val())) {
            a->lextbl = v;
        } else if (s[0] != '-' && !a->lex) {
            a->lex = argv[i];
        } else {
            return false;
        }
    }
    return a->schema && a->out && a->lex && (!a->rules == !a->lextbl);
}

int run(int argc, char **argv, bool patch)
{
    dicargs a;
    if (!parse(argc, argv, patch, &a)) {
        std::fprintf(stderr, "usage: ejdata %s\n", patch ? EJD_DICPATCH_USAGE : EJD_DIC_USAGE);
        return 2;
    }
    a.o.conv = ejd_utf8_to_eucjp;
    a.o.srcname = a.lex;
    std::string lex, schema, err;
    std::vector<uint8_t> img;
    ichc_rules rules;
    if (a.rules) {
        if (ejd_load_rules(a.rules, a.lextbl, &rules, &err)) {
            std::fprintf(stderr, "ejdata: %s\n", err.c_str());
            return 1;
        }
        a.o.sec3rule = lexrule;
        a.o.sec3ctx = &rules;
    }
    if (!ejd_read_file(a.lex, &lex, &err) || !ejd_read_file(a.schema, &schema, &err) ||
        (patch ? ejd_build_patch(lex, schema, a.o, &img, &err) : ejd_build_dic(lex, schema, a.o, &img, &err)) ||
        !ejd_write_file(a.out, img, &err)) {
        std::fprintf(stderr, "ejdata: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int ejd_cmd_dic(int argc, char **argv) { return run(argc, argv, false); }
int ejd_cmd_dicpatch(int argc, char **argv) { return run(argc, argv, true); }
