// ejdata's dictionary subcommands, dic and dicpatch: options, the sources
// read and checked, the builder (ejd_build_dic / ejd_build_patch) called,
// its warnings and a summary printed.  `sec3=rule:NAME` options compile the
// lexical rule NAME of the --rules source (names from --lextbl).
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>

#include "dic/dicfile_build.h"
#include "dic/dicfile_layout.h"
#include "morph/rules_build.h"
#include "tools/ejdata/ejdata.h"

namespace {

// The program of lexical rule `name` of the compiled rule source.
bool lexrule(void *ctx, std::string_view name, std::string *prog, std::string *err)
{
    // The void pointer is what run() stores in sec3ctx, the address of its ichc_rules, so sec3ctx
    // and sec3rule must be set as a pair.
    const ichc_rules *r = static_cast<const ichc_rules *>(ctx);
    auto it = r->lexical.find(std::string(name));
    if (it == r->lexical.end()) {
        *err = "no lexical rule '" + std::string(name) + "'";
        return false;
    }
    *prog = it->second;
    return true;
}

// The pointers come straight from optarg and argv, so nothing here is freed. A null pointer means
// the option or operand was not given, which is what the checks at the end of parse() test.
struct dicargs {
    ejd_dicopts o;
    const char *schema = nullptr, *out = nullptr, *lex = nullptr;
    const char *rules = nullptr, *lextbl = nullptr;
};

// Index of `v` among the names (nullptr-ended), or -1.
int pick(const char *v, const char *const *names)
{
    for (int i = 0; names[i]; ++i)
        if (!std::strcmp(v, names[i]))
            return i;
    return -1;
}

// Parses the options; 0, -1 after --help (printed), or the usage status 2
// (with its message printed).
int parse(const char *cmd, int argc, char **argv, bool patch, dicargs *a)
{
    // Numbering starts at 256, above any character code, so a long-only option cannot be mistaken
    // for 'o', 'q', 'h' or the ':' and '?' that getopt_long returns.
    enum { o_kind = 256, o_phrases, o_lexver, o_rules, o_lextbl, o_schema, o_room, o_nophx };
    static const option dic_opts[] = {
        {"kind", required_argument, nullptr, o_kind},       {"phrases", required_argument, nullptr, o_phrases},
        {"lexver", required_argument, nullptr, o_lexver},   {"rules", required_argument, nullptr, o_rules},
        {"lextbl", required_argument, nullptr, o_lextbl},   {"schema", required_argument, nullptr, o_schema},
        {"output", required_argument, nullptr, 'o'},        {"quiet", no_argument, nullptr, 'q'},
        {"room", required_argument, nullptr, o_room},       {"help", no_argument, nullptr, 'h'},
        {"no-phrase-index", no_argument, nullptr, o_nophx}, {nullptr, 0, nullptr, 0},
    };
    // A dictionary-only option such as --kind is absent here, so for dicpatch it ends in the
    // default case as an unknown option.
    static const option patch_opts[] = {
        {"schema", required_argument, nullptr, o_schema}, {"output", required_argument, nullptr, 'o'},
        {"quiet", no_argument, nullptr, 'q'},             {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // The position is the value stored in o.kind: user is 2, the number tested below for --room
    // and in run() for the summary. Reordering the names changes the kind that is built.
    static const char *const kinds[] = {"common", "technical", "user", nullptr};
    static const char *const phrases[] = {"auto", "none", "all", nullptr};
    // Runs parallel to phrases: the index pick() finds there selects the code here, so both must
    // keep the same order.
    static const int phrase_code[] = {EJD_PHR_AUTO, EJD_PHR_NONE, EJD_PHR_ALL};
    // getopt's own messages are turned off because ejd_bad_option prints them in the tool's style;
    // optind is set so that scanning starts after argv[0].
    opterr = 0;
    optind = 1;
    int ch;
    // The leading ':' makes a missing value come back as ':' rather than '?', which lets
    // ejd_bad_option tell it from an unknown option.
    while ((ch = getopt_long(argc, argv, ":o:qh", patch ? patch_opts : dic_opts, nullptr)) != -1) {
        long n;
        switch (ch) {
        case o_kind:
            if ((a->o.kind = pick(optarg, kinds)) < 0)
                return ejd_usage_error(cmd, "--kind: '" + std::string(optarg) + "' is not common, technical or user");
            break;
        case o_phrases: {
            int i = pick(optarg, phrases);
            if (i < 0)
                return ejd_usage_error(cmd, "--phrases: '" + std::string(optarg) + "' is not auto, none or all");
            a->o.phrases = phrase_code[i];
            break;
        }
        case o_lexver:
            if (!ejd_parse_int(optarg, 0, 32767, &n))
                return ejd_usage_error(cmd, "--lexver: '" + std::string(optarg) + "' is not a number from 0 to 32767");
            a->o.lexver = static_cast<int>(n);
            break;
        case o_room:
            // The message spells the upper limit out as 8190, so it has to be changed along with
            // DDIR_MAXPAGE.
            if (!ejd_parse_int(optarg, 1, DDIR_MAXPAGE, &n))
                return ejd_usage_error(cmd, "--room: '" + std::string(optarg) + "' is not a number from 1 to 8190");
            a->o.room = static_cast<int>(n);
            break;
        case o_nophx:
            a->o.phrase_index = false;
            break;
        case o_rules:
            a->rules = optarg;
            break;
        case o_lextbl:
            a->lextbl = optarg;
            break;
        case o_schema:
            a->schema = optarg;
            break;
        case 'o':
            a->out = optarg;
            break;
        case 'q':
            ejd_quiet = true;
            break;
        case 'h':
            return ejd_help(cmd) ? 1 : -1;
        default:
            return ejd_bad_option(cmd, ch, argv);
        }
    }
    // These checks wait until all options are read, since options may come in any order: --room 5
    // --kind user is as good as the reverse.
    if (optind < argc)
        a->lex = argv[optind++];
    if (optind < argc)
        return ejd_usage_error(cmd, "one lexicon only ('" + std::string(argv[optind]) + "' is one too many)");
    if (!a->lex)
        return ejd_usage_error(cmd, "no lexicon given");
    if (!a->schema)
        return ejd_usage_error(cmd, "no --schema given");
    if (!a->out)
        return ejd_usage_error(cmd, "no output given (-o OUT)");
    // The negations turn the pointers into booleans, so this is true when exactly one of the two
    // was given.
    if (!a->rules != !a->lextbl)
        return ejd_usage_error(cmd, "--rules and --lextbl go together");
    if (a->o.room && a->o.kind != 2)
        return ejd_usage_error(cmd, "--room is for user dictionaries (--kind user)");
    // Each comparison adds 0 or 1. Standard input can be consumed only once, so two sources named
    // by EJD_STDIO would leave the second one empty.
    int stdins = !std::strcmp(a->lex, EJD_STDIO) + !std::strcmp(a->schema, EJD_STDIO) +
                 (a->rules && !std::strcmp(a->rules, EJD_STDIO)) + (a->lextbl && !std::strcmp(a->lextbl, EJD_STDIO));
    if (stdins > 1)
        return ejd_usage_error(cmd, "only one source can be read from standard input");
    return 0;
}

int run(int argc, char **argv, bool patch)
{
    const char *cmd = patch ? "dicpatch" : "dic";
    dicargs a;
    // Help that was printed gives -1 and becomes exit status 0; a positive status is passed on.
    if (int rc = parse(cmd, argc, argv, patch, &a))
        return rc < 0 ? 0 : rc;
    a.o.conv = ejmt_utf8_to_euc;
    std::string err;
    std::vector<uint8_t> img;
    std::vector<std::string> warnings;
    ejd_dicstats stats;
    a.o.stats = &stats;
    a.o.warnings = &warnings;
    // Declared at function level because sec3ctx keeps its address through every build below,
    // including the repeated ones.
    ichc_rules rules;
    if (a.rules) {
        if (ejd_load_rules(cmd, a.rules, a.lextbl, &rules))
            return 1;
        a.o.sec3rule = lexrule;
        a.o.sec3ctx = &rules;
    }
    ejd_source lex, schema;
    // Lines that are not UTF-8 do not fail here: they are blanked in the text and kept in the
    // source's errors, which are tested after the first build.
    if (!ejd_read_source(a.lex, EJD_UNIT_LINE, &lex, &err) || !ejd_read_source(a.schema, EJD_UNIT_SCHEMA, &schema, &err))
        return ejd_fail(cmd, err);
    a.o.srcname = lex.name;
    // Copied once conv, sec3rule and srcname are set, so the repeated builds run under the same
    // options; only the warnings and statistics are redirected, leaving those of the first build
    // intact.
    ejd_dicopts again = a.o;   // the builds that look for errors, without warnings or output
    again.warnings = nullptr;
    ejd_dicstats st2;
    again.stats = &st2;
    // Returns 0 when built, 2 for an error in the schema and 1 for any other error.
    auto build = [&](const std::string &l, const std::string &sc, const ejd_dicopts &o, std::vector<uint8_t> *im,
                     std::string *e) {
        im->clear();
        if ((patch ? ejd_build_patch(l, sc, o, im, e) : ejd_build_dic(l, sc, o, im, e)) == 0)
            return 0;
        // The schema's own messages say "schema:LINE"; give its file name.
        if (e->compare(0, 7, "schema:") == 0) {
            *e = schema.name + e->substr(6);
            return 2;
        }
        return 1;
    };
    int rc = build(lex.text, schema.text, a.o, &img, &err);
    for (const std::string &w : warnings)
        ejd_warn(cmd, w);
    // The lexicon is read through the schema's names: the schema's errors
    // come first, and the lexicon is checked once the schema builds.
    if (rc == 2 || !schema.errors.empty())
        return ejd_build_source(cmd, schema, [&](const std::string &t, std::string *e) {
            std::vector<uint8_t> im;
            return build(lex.text, t, again, &im, e) == 2;
        });
    if (rc || !lex.errors.empty())
        return ejd_build_source(cmd, lex, [&](const std::string &t, std::string *e) {
            std::vector<uint8_t> im;
            return build(t, schema.text, again, &im, e) != 0;
        });
    // Reached only when both sources are free of errors, so a failed build leaves an existing
    // output untouched.
    if (!ejd_write_output(a.out, img, &err))
        return ejd_fail(cmd, err);
    std::string sum = ejd_name(a.out) + ": " + ejd_count(stats.entries, "entry", "entries");
    // Entries not resident are counted as being in the pages: 10 entries with 3 resident print as
    // 3 and 7.
    if (!patch && a.o.kind != 2)
        sum += " (" + std::to_string(stats.resident) + " in the phrase table, " +
               std::to_string(stats.entries - stats.resident) + " in the pages)";
    if (!patch)
        sum += ", " + ejd_count(stats.pages, "page", "pages");
    sum += ", " + ejd_count(img.size(), "byte", "bytes");
    if (!warnings.empty())
        sum += ", " + ejd_count(warnings.size(), "warning", "warnings");
    ejd_summary(cmd, sum);
    return 0;
}

} // namespace

// Both commands exit with 0 on success or help, 1 when reading, building or writing fails, and 2
// on a usage error.
int ejd_cmd_dic(int argc, char **argv) { return run(argc, argv, false); }
int ejd_cmd_dicpatch(int argc, char **argv) { return run(argc, argv, true); }
