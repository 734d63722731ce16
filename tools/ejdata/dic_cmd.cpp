// ejdata's dictionary subcommands: argument handling and the UTF-8 to
// EUC-JP converter; the builder itself is ejd_build_dic / ejd_build_patch.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>

#include "dic/dicfile_build.h"
#include "tools/ejdata/ejdata.h"

namespace {

bool utf8_to_eucjp(std::string_view in, std::string *out)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string src(in);
    out->assign(src.size() * 2 + 4, '\0');
    char *ip = src.data(), *op = out->data();
    size_t il = src.size(), ol = out->size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || il != 0)
        return false;
    out->resize(out->size() - ol);
    return true;
}

struct dicargs {
    ejd_dicopts o;
    const char *schema = nullptr, *out = nullptr, *lex = nullptr;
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
        } else if (s[0] != '-' && !a->lex) {
            a->lex = argv[i];
        } else {
            return false;
        }
    }
    return a->schema && a->out && a->lex;
}

int run(int argc, char **argv, bool patch)
{
    dicargs a;
    if (!parse(argc, argv, patch, &a)) {
        std::fprintf(stderr, "usage: ejdata %s\n", patch ? EJD_DICPATCH_USAGE : EJD_DIC_USAGE);
        return 2;
    }
    a.o.conv = utf8_to_eucjp;
    a.o.srcname = a.lex;
    std::string lex, schema, err;
    std::vector<uint8_t> img;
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
