// Entry points of ejdata's subcommands and the helpers they share.  Each
// subcommand returns the process exit status (0 success, 1 input refused or
// a file that cannot be read or written, 2 usage) and prints its own
// messages to standard error: "ejdata CMD: FILE:LINE: what".  The builders
// themselves live in the engine's modules beside the readers of the same
// formats; this layer parses options, reads and checks the sources and
// writes the results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The sources are converted by the programs' strict UTF-8 <-> EUC-JP pair
// (ejmt_utf8_to_euc, ejmt_euc_to_utf8, ejmt_conv_fault).
#include "progs/common/ejmt_conv.h"

struct ichc_rules;

// ---- reading, writing and messages --------------------------------------------

// The name "-" stands for standard input (when reading) or standard output
// (when writing).
#define EJD_STDIO "-"

// How a line in error is left out when a source is built again without it
// (to find the errors after it): with the lines that would otherwise be
// read as part of something else, each then a false error.
enum {
    EJD_UNIT_LINE = 0,    // the line; a "[name]" section header with its section
    EJD_UNIT_SCHEMA = 1,  // the line; an `attr` line with the `value` lines after it
    EJD_UNIT_RULE = 2,    // the rule holding the line: from the line that opens it
                          // (one starting with a word, `common NAME ...`) to the next
};
// A source read for a build.
struct ejd_source {
    std::string name;                 // the name messages use ("<stdin>" for -)
    std::string text;                 // the text, without a leading byte-order mark and
                                      // with the lines of `errors` left out (by `unit`)
    std::vector<std::string> errors;  // "NAME:LINE: invalid UTF-8 at byte offset N: BYTES",
                                      // one per line holding bytes that are not UTF-8
    int unit = EJD_UNIT_LINE;
};
// Reads a UTF-8 source: the whole file, or standard input for "-".  A line
// holding a sequence that is not UTF-8 is an error of its own, kept in
// s->errors (the first such sequence of the line, with its byte offset), and
// left out of s->text so that the rest can be built and checked.  False with
// *err ("cannot read F: reason") when it cannot be read.
bool ejd_read_source(const char *path, int unit, ejd_source *s, std::string *err);
// Reads a file's bytes as they are ("-": standard input); false with *err.
bool ejd_read_input(const char *path, std::string *data, std::string *err);
// Writes an output file through a temporary and a rename ("-": standard
// output); false with *err ("cannot write F: reason").
bool ejd_write_output(const char *path, const void *data, size_t n, std::string *err);
inline bool ejd_write_output(const char *path, const std::vector<uint8_t> &d, std::string *err)
{
    return ejd_write_output(path, d.data(), d.size(), err);
}
// The name of a file in messages ("standard input" for "-").
std::string ejd_name(const char *path);

// Set by --quiet: no summary line.
extern bool ejd_quiet;
// "ejdata CMD: MSG" on standard error, raw bytes of the message escaped.
// ejd_fail returns 1.
int ejd_fail(const char *cmd, const std::string &msg);
// Builds a source: `build` is given the text and returns true with the
// error ("NAME:LINE: what") when it does not build.  0 when it builds and
// every line was UTF-8.  Otherwise every error of the source is reported,
// up to EJD_MAX_ERRORS, each "NAME:LINE: what" in the order of the lines
// (the further errors found by building again with each line in error
// left out, by the source's unit; an error that names no line of the
// source ends the search), then a count when there were several; returns 1.
constexpr size_t EJD_MAX_ERRORS = 50;
using ejd_build_fn = std::function<bool(const std::string &text, std::string *err)>;
int ejd_build_source(const char *cmd, const ejd_source &s, const ejd_build_fn &build);
void ejd_warn(const char *cmd, const std::string &msg);
// The summary line of a successful build, unless --quiet.
void ejd_summary(const char *cmd, const std::string &msg);
// A usage error: the message, a hint to --help; returns 2.
int ejd_usage_error(const char *cmd, const std::string &msg);
// Prints the command's help to standard output; 0, or 1 when it cannot be
// written.
int ejd_help(const char *cmd);
// Reports a getopt_long result that is not an option of the command
// (unknown option, missing value); returns 2.
int ejd_bad_option(const char *cmd, int c, char **argv);
// The options of the simpler subcommands, parsed with getopt_long.
enum {
    EJD_OPT_OUT = 1,     // -o, --output FILE
    EJD_OPT_DUMP = 2,    // --dump
    EJD_OPT_LEXTBL = 4,  // --lextbl LEXSOURCE
    EJD_OPT_CHECK = 8,   // --check
};
struct ejd_args {
    const char *out = nullptr, *lextbl = nullptr;
    bool dump = false, check = false;
    std::vector<const char *> operands;
};
// Parses the options `which` (and --quiet, --help) and collects the
// operands.  0 parsed; -1 help printed (exit 0); 1 help not written; 2 a
// usage error, printed.
int ejd_getopt(const char *cmd, int argc, char **argv, int which, ejd_args *a);
// The operands "SOURCE OUTPUT", or "SOURCE" with -o; 0 with *src and
// *out set, or the usage status (printed).
int ejd_src_out(const char *cmd, const ejd_args &a, const char **src, const char **out);
// The operands of a build (one SOURCE and -o) or a dump (one FILE), with
// --lextbl too when want_lextbl (and not both read from standard input);
// 0 or the usage status (printed).
int ejd_check_args(const char *cmd, const ejd_args &a, bool want_lextbl);
// The exit status of a parse result that is not 0.
inline int ejd_getopt_exit(int rc) { return rc < 0 ? 0 : rc; }

// "1 entry", "2 entries": n and the singular or plural noun.
std::string ejd_count(size_t n, const char *one, const char *many);
// Reads a whole decimal number in [lo, hi]; false for anything else.
bool ejd_parse_int(const char *s, long lo, long hi, long *v);

// ---- subcommands ----------------------------------------------------------------

// custom SOURCE -o OUT (or SOURCE OUTPUT): the settings dictionary (ejcustom.dic).
int ejd_custom(int argc, char **argv);
// Translation dictionaries (ejcom.dic, .etd, .eud) and the patch dictionary.
int ejd_cmd_dic(int argc, char **argv);
int ejd_cmd_dicpatch(int argc, char **argv);
// dicdump [--check] FILE: the entries of a user dictionary as lexicon lines.
int ejd_cmd_dicdump(int argc, char **argv);

// Rule files: the lexical rule table, the filter rules, the ordering rules.
int ejd_cmd_lextbl(int argc, char **argv);
int ejd_cmd_filrule(int argc, char **argv);
int ejd_cmd_ichie(int argc, char **argv);
// Builds the lexical table image from its source file: 0, or 1 with the
// source's errors reported (as command cmd).
int ejd_lextbl_image(const char *cmd, const char *src, std::vector<uint8_t> *img);
// Compiles a rule source with the property names of a lexical table source:
// 0, or 1 with the errors of the source that failed reported.
int ejd_load_rules(const char *cmd, const char *rules, const char *lextbl, ichc_rules *out);

// The user-side files beside a user dictionary: priority (.pri), mask
// (ejmask.dic) and user irregular inflections (.irg).
int ejd_cmd_pri(int argc, char **argv);
int ejd_cmd_mask(int argc, char **argv);
int ejd_cmd_irg(int argc, char **argv);

// morph SOURCE -o OUT, morphrd SOURCE -o OUT (or SOURCE OUTPUT): the
// morphology dictionaries.
int ejd_cmd_morph(int argc, char **argv);
int ejd_cmd_morphrd(int argc, char **argv);
// nolearn -o FILE LIST: the no-learn list of the corpus databases.
int ejd_cmd_nolearn(int argc, char **argv);
// japmrl -o OUT SOURCE: the Japanese generation rules (japmrl.dic).
int ejd_cmd_japmrl(int argc, char **argv);
