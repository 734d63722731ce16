// ejdata: compiles the engine's readable data sources into its binary data
// files.  One subcommand per file kind; each is a call into the library
// code that shares the format's layout header with the engine's reader.
// This file holds the command table (with each command's help) and the
// dispatch.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "progs/common/ejconv.h"
#include "tools/ejdata/ejdata.h"

#ifndef EJDATA_VERSION
// Used only when the build does not define the version itself; it must stay a string literal or
// other C string, as --version prints it with %s.
#define EJDATA_VERSION "0"
#endif

namespace {

// Picks a subcommand by the first argument and hands it the rest of the command line. The table
// ejd_cmds drives everything: main finds the handler in it through find_cmd, list prints its names
// and short descriptions, and ejd_help prints the full text of one row. The handler's return value
// becomes the exit status of the process. Text sent to standard output here ends with
// flush_stdout, so that a failed write turns into status 1.
struct ejd_cmd {
    const char *name;
    // Called with the arguments shifted by one, so a handler's argc counts the subcommand's name
    // but not the program's.
    int (*run)(int argc, char **argv);  // argv[0] is the subcommand
    // Each alternative after a | repeats the command name, since the printed prefix covers only
    // the first one. A synopsis may hold a newline; its next line then carries its own indent.
    const char *synopsis;               // lines after "usage: ejdata "
    const char *what;                   // one line for the command list
    const char *options;                // the --help text after the synopsis
};

// These macros are bare string literals, joined to their neighbours at compile time. Each must
// therefore end its own line with \n, or the next option would run on in the same line.
#define EJD_COMMON_OPTS \
    "  -q, --quiet          no summary line on success\n" \
    "  -h, --help           this help\n"
#define EJD_OUTPUT_ARG "  -o, --output OUT     the file to write (or the second argument, OUTPUT)\n"
#define EJD_STDIN_NOTE "A source named - is read from standard input.\n"

// The rows are listed by --help in this order. The last row, with a null name, ends the loops over
// the table, so a new command goes above it. The name must also match the cmd string its handler
// passes to the helpers, because ejd_help searches by that string. dicdump spells out its own -h
// line instead of using EJD_COMMON_OPTS, so its help does not mention --quiet.
const ejd_cmd ejd_cmds[] = {
    {"custom", ejd_custom, "custom SOURCE -o OUT | custom SOURCE OUTPUT", "settings dictionary (ejcustom.dic)",
     "Source format: docs/ejcustom-source.md.\n" EJD_STDIN_NOTE "\n" EJD_OUTPUT_ARG EJD_COMMON_OPTS},
    {"dic", ejd_cmd_dic,
     "dic [--kind common|technical|user] [--room PAGES] [--phrases auto|none|all] [--lexver N]\n"
     "           [--no-phrase-index] [--rules RULES --lextbl LEXSOURCE] --schema SCHEMA -o OUT LEXICON",
     "translation dictionary (ejcom.dic, .etd, .eud)",
     "Compiles a lexicon and its schema (docs/lexicon.md).\n" EJD_STDIN_NOTE "\n"
     "  --kind KIND          common (default), technical or user\n"
     "  --room PAGES         user: directory room for this many pages (1-8190);\n"
     "                       default twice the pages built and 16 more\n"
     "  --phrases WHICH      entries kept in the phrase table: auto (default: those\n"
     "                       whose last word ends a phrase, the words ending the\n"
     "                       most phrases first, as many as the table holds),\n"
     "                       none or all\n"
     "  --no-phrase-index    leave out the index of the headwords' word sequences\n"
     "                       (the analysis then looks every phrase key up)\n"
     "  --lexver N           lexical-rule version stored in the header (0-32767):\n"
     "                       dictionaries opened together that carry one, and the\n"
     "                       lexical rule table if it carries one, must carry the\n"
     "                       same; default none\n"
     "  --rules RULES        ordering-rule source for sec3=rule:NAME options\n"
     "  --lextbl LEXSOURCE   the lexical-table source naming their properties\n"
     "  --schema SCHEMA      the definition-table schema (required)\n"
     "  -o, --output OUT     the dictionary to write (required; - for standard output)\n" EJD_COMMON_OPTS},
    {"dicpatch", ejd_cmd_dicpatch, "dicpatch --schema SCHEMA -o OUT LEXICON", "patch dictionary (ejpatch.dic)",
     "Compiles a lexicon into the patch dictionary.\n" EJD_STDIN_NOTE "\n"
     "  --schema SCHEMA      the definition-table schema (required)\n"
     "  -o, --output OUT     the file to write (required)\n" EJD_COMMON_OPTS},
    {"dicdump", ejd_cmd_dicdump, "dicdump [--check] FILE [-o OUT]", "entries of a user dictionary as lexicon lines",
     "  --check              verify the file's structure first, naming the first fault\n"
     "  -o, --output OUT     the file to write (standard output by default)\n"
     "  -h, --help           this help\n"},
    {"lextbl", ejd_cmd_lextbl, "lextbl SOURCE -o OUT | lextbl --dump FILE [-o OUT]", "lexical rule table (ejlextbl.dic)",
     "Source format: docs/rules.md.\n" EJD_STDIN_NOTE "\n"
     "  -o, --output OUT     the file to write (a dump: standard output by default)\n"
     "  --dump               print the built FILE back as source\n" EJD_COMMON_OPTS},
    {"filrule", ejd_cmd_filrule, "filrule SOURCE -o OUT | filrule --dump FILE [-o OUT]", "filter rules (efilrule.dic)",
     "Source format: docs/rules.md.\n" EJD_STDIN_NOTE "\n"
     "  -o, --output OUT     the file to write (a dump: standard output by default)\n"
     "  --dump               print the built FILE back as source\n" EJD_COMMON_OPTS},
    {"ichie", ejd_cmd_ichie,
     "ichie --lextbl LEXSOURCE -o OUT RULES | ichie --lextbl LEXSOURCE --dump FILE [-o OUT]",
     "ordering rules (ichie.dic)",
     "Source format: docs/rules.md.\n" EJD_STDIN_NOTE "\n"
     "  --lextbl LEXSOURCE   the lexical-table source naming the properties (required)\n"
     "  -o, --output OUT     the file to write (a dump: standard output by default)\n"
     "  --dump               print the built FILE back as source\n" EJD_COMMON_OPTS},
    {"pri", ejd_cmd_pri, "pri SOURCE -o OUT | pri --dump FILE [-o OUT]", "priority dictionary (.pri)",
     "Source format: docs/userdata.md.\n" EJD_STDIN_NOTE "\n"
     "  -o, --output OUT     the file to write (a dump: standard output by default)\n"
     "  --dump               print the built FILE back as source\n" EJD_COMMON_OPTS},
    {"mask", ejd_cmd_mask, "mask SOURCE -o OUT | mask --dump FILE [-o OUT]", "mask dictionary (ejmask.dic)",
     "Source format: docs/userdata.md.\n" EJD_STDIN_NOTE "\n"
     "  -o, --output OUT     the file to write (a dump: standard output by default)\n"
     "  --dump               print the built FILE back as source\n" EJD_COMMON_OPTS},
    {"irg", ejd_cmd_irg, "irg SOURCE -o OUT | irg --dump FILE [-o OUT]", "user irregular inflections (.irg)",
     "Source format: docs/userdata.md.\n" EJD_STDIN_NOTE "\n"
     "  -o, --output OUT     the file to write (a dump: standard output by default)\n"
     "  --dump               print the built FILE back as source\n" EJD_COMMON_OPTS},
    {"morph", ejd_cmd_morph, "morph SOURCE -o OUT | morph SOURCE OUTPUT", "morphology dictionary (morph.dic)",
     "Source format: docs/morph-source.md.\n" EJD_STDIN_NOTE "\n" EJD_OUTPUT_ARG EJD_COMMON_OPTS},
    {"morphrd", ejd_cmd_morphrd, "morphrd SOURCE -o OUT | morphrd SOURCE OUTPUT", "proper-noun database (morph_rd.dic)",
     "Source format: docs/morph-source.md.\n" EJD_STDIN_NOTE "\n" EJD_OUTPUT_ARG EJD_COMMON_OPTS},
    {"nolearn", ejd_cmd_nolearn, "nolearn -o FILE LIST", "words a corpus does not learn (nolearn.nld)",
     "Source format: docs/corpus.md.\n" EJD_STDIN_NOTE "\n"
     "  -o, --output FILE    the list to write (required)\n" EJD_COMMON_OPTS},
    {"japmrl", ejd_cmd_japmrl, "japmrl -o OUT SOURCE", "Japanese generation rules (japmrl.dic)",
     "Source format: docs/japmrl-source.md.\n" EJD_STDIN_NOTE "\n"
     "  -o, --output OUT     the file to write (required)\n" EJD_COMMON_OPTS},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Compares whole names, case included, so "morph" does not match "morphrd" and no abbreviation is
// accepted. An unknown name gives null, which the callers must test before using the row.
const ejd_cmd *find_cmd(const char *name)
{
    for (const ejd_cmd *c = ejd_cmds; c->name; ++c)
        if (!std::strcmp(name, c->name))
            return c;
    return nullptr;
}

// 0 when standard output took everything, else 1 with a message.
int flush_stdout()
{
    // Standard output is buffered, so a full disk may show up only at the flush. ferror also
    // catches a write that failed earlier, when the buffer was emptied during printing and the
    // last flush had nothing left to fail on.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "ejdata: cannot write standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// Prints the general help: the usage lines, one line per row of the table, and the exit statuses.
int list(FILE *to)
{
    std::fprintf(to, "usage: ejdata COMMAND [OPTIONS] [ARGUMENTS]\n"
                     "       ejdata COMMAND --help | ejdata --help | ejdata --version\n\n"
                     "Compiles the readable sources of the engine's data files.\n\ncommands:\n");
    // %-10s pads the name to ten columns, so "dic" gets seven spaces and the descriptions line up.
    // A name longer than ten characters would push its own description to the right.
    for (const ejd_cmd *c = ejd_cmds; c->name; ++c)
        std::fprintf(to, "  %-10s %s\n", c->name, c->what);
    std::fprintf(to, "\nExit status: 0 success, 1 a source refused or a file not read or written, 2 usage.\n");
    return to == stdout ? flush_stdout() : 2;
}

} // namespace

// For "nolearn" this prints "usage: ejdata nolearn -o FILE LIST", the name with its short
// description, then the option text.
int ejd_help(const char *cmd)
{
    const ejd_cmd *c = find_cmd(cmd);
    // A name that is not in the table gets the general list instead of an error.
    if (!c)
        return list(stdout);
    // The option text is passed as an argument, not as the format, so a percent sign in a help
    // text prints as it stands.
    std::printf("usage: ejdata %s\n\n%s: %s\n\n%s", c->synopsis, c->name, c->what, c->options);
    return flush_stdout();
}

// Only argv[1] is looked at here. "ejdata --quiet morph" is thus an unknown command, while "ejdata
// morph --quiet" reaches the handler, which parses its own options.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "ejdata: no command given\nTry 'ejdata --help' for more information.\n");
        return 2;
    }
    // The program's own options are tested before the table is searched, and only in first place;
    // a --help after a command name is left to that command.
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))
        return list(stdout);
    if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V")) {
        std::printf("ejdata %s\n", EJDATA_VERSION);
        return flush_stdout();
    }
    // "ejdata custom a b" has argc 4; the handler gets argc 3 with argv[0] "custom". The option
    // parser skips argv[0] as a program name, so the shift keeps the subcommand out of the
    // operands, and the null that ends argv is still in place.
    if (const ejd_cmd *c = find_cmd(argv[1]))
        return c->run(argc - 1, argv + 1);
    // The name is whatever was typed, so it is escaped before it is printed. The escaped string is
    // a temporary that lives until the fprintf call is over, which keeps its c_str() valid.
    std::fprintf(stderr, "ejdata: unknown command '%s'\nTry 'ejdata --help' for more information.\n",
                 ejconv_escape(argv[1]).c_str());
    return 2;
}
