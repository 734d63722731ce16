// ejdata: compiles the engine's readable data sources into its binary data
// files.  One subcommand per file kind; each is a call into the library
// code that shares the format's layout header with the engine's reader.
#include <cstdio>
#include <cstring>

#include "tools/ejdata/ejdata.h"

namespace {

struct ejd_cmd {
    const char *name;
    int (*run)(int argc, char **argv);  // argv[0] is the subcommand
    const char *usage;
};

const ejd_cmd ejd_cmds[] = {
    {"custom", ejd_custom, "custom SOURCE OUTPUT      settings dictionary (ejcustom.dic)"},
    {"dic", ejd_cmd_dic, EJD_DIC_USAGE},
    {"dicpatch", ejd_cmd_dicpatch, EJD_DICPATCH_USAGE},
    {"dicdump", ejd_cmd_dicdump, EJD_DICDUMP_USAGE},
    {"lextbl", ejd_cmd_lextbl, EJD_LEXTBL_USAGE},
    {"filrule", ejd_cmd_filrule, EJD_FILRULE_USAGE},
    {"ichie", ejd_cmd_ichie, EJD_ICHIE_USAGE},
    {"pri", ejd_cmd_pri, EJD_PRI_USAGE},
    {"mask", ejd_cmd_mask, EJD_MASK_USAGE},
    {"irg", ejd_cmd_irg, EJD_IRG_USAGE},
    {"morph", ejd_cmd_morph, "morph SOURCE OUTPUT       morphology dictionary (morph.dic)"},
    {"nolearn", ejd_cmd_nolearn, EJD_NOLEARN_USAGE},
    {"morphrd", ejd_cmd_morphrd, "morphrd SOURCE OUTPUT     proper-noun database (morph_rd.dic)"},
    {"japmrl", ejd_cmd_japmrl, EJD_JAPMRL_USAGE},
    {nullptr, nullptr, nullptr},
};

int usage(FILE *to)
{
    std::fprintf(to, "usage: ejdata <command> [arguments]\n\ncommands:\n");
    for (const ejd_cmd *c = ejd_cmds; c->name; ++c)
        std::fprintf(to, "  %s\n", c->usage);
    return to == stderr ? 2 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage(stderr);
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))
        return usage(stdout);
    for (const ejd_cmd *c = ejd_cmds; c->name; ++c)
        if (!std::strcmp(argv[1], c->name))
            return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "ejdata: unknown command '%s'\n", argv[1]);
    return usage(stderr);
}
