// ejmt: the command-line host program.
//
// Loads the engine, points it at a dictionary folder (--dic, else the
// English data set where it is built or installed, else the sample data),
// analyses a text file or standard input sentence by sentence and prints
// each sentence's result records.  Works
// as a Unix filter: results on standard output (flushed per sentence),
// diagnostics with the engine's error code and message on standard error.
// Text is UTF-8 at this program's edge; the engine is driven in EUC-JP.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "ejmtdic.h"
#include "host/ejmt_cli.h"
#include "host/ejmt_corpus.h"
#include "host/ejmt_edit.h"
#include "host/ejmt_format.h"
#include "host/ejmt_input.h"
#include "host/ejmt_query.h"
#include "progs/common/ejconv.h"
#include "progs/common/ejmt_conv.h"
#include "progs/common/ejmt_key.h"
#include "progs/common/ejmt_report.h"
#include "progs/common/ejmt_user.h"

#ifndef EJMT_VERSION
#define EJMT_VERSION "0.1.0"
#endif

namespace {

struct options {
    std::string dicdir;  // empty: the default folder (ejmt_key_defaultdir)
    std::string tmpdir;  // empty: <dicdir>/tmp, or a private one
    std::string logfile; // the engine's start-up failure log
    std::vector<std::string> inputs;   // none: standard input
    ejmt_format format = EJMT_FORMAT_LATTICE;
    int split = -1;      // how the input is cut into paragraphs (ejmt_reader);
                         // -1: by lines on a terminal, else by paragraphs
    std::vector<std::pair<std::string, std::string>> extra;  // --set NAME=VALUE
};

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: ejmt [options] [FILE|-]...      analyse text\n"
                 "       ejmt [options] COMMAND ARGUMENTS  run one of the commands below\n"
                 "       ejmt COMMAND --help             the usage of one command\n"
                 "The options stand before or after the command word; after a command that\n"
                 "takes words, any other argument starting with a single '-' is a word.\n"
                 "Analyses English text sentence by sentence and prints the result records.\n\n"
                 "Commands (the queries take --raw or --json, the edits --lock and --raw):\n");
    ejmt_cli_list(to);
    std::fprintf(to,
                 "\nOptions:\n"
                 "  -d, --dic DIR   dictionary folder (default here: %s);\n"
                 "                  without it: $EJMT_DICDIR when set, else the English data\n"
                 "                  set 'english' beside the program or in the installed\n"
                 "                  share/ejmtdic where it is built or installed, else 'sample'\n"
                 "      --format NAME  lattice (default), json, tokens or conllu\n"
                 "      --json      one JSON object per sentence (--format json)\n"
                 "      --lines     every input line is a paragraph, answered as soon as it ends\n"
                 "                  (the default when standard input is a terminal)\n"
                 "  -z, --null      a NUL byte ends a paragraph, and is written after its answer\n"
                 "      --tmpdir DIR  work folder (default: DIR/tmp, or a private one)\n"
                 "      --log FILE  where the engine logs a failed start-up\n"
                 "      --set NAME=VALUE  a further value of the engine's key (repeatable),\n"
                 "                  e.g. EMORPH_PROPN=N\n"
                 "      --user-dir DIR|none  your own data folder (default: %s);\n"
                 "                  none: the dictionary folder itself\n"
                 "  -h, --help      this text\n"
                 "      --version   program version\n\n"
                 "Default output: one line per lattice node, tab-separated:\n"
                 "  node, word, text, position, span, part of speech, class tag,\n"
                 "  inflection tag, properties; then 'EOS' and the chosen path.\n"
                 "Tokens: one line per word of the chosen path: as written, base form,\n"
                 "  part of speech, class tag, inflection tag, byte offset and length in\n"
                 "  its input line, line number; a blank line after each sentence.\n\n"
                 "Where the data live: the dictionaries, rules and settings in the dictionary\n"
                 "folder (read only, shared); your user dictionary (add, del) and corpus\n"
                 "databases (learn) in your own data folder, made by the first add, del or\n"
                 "learn, and used over the dictionary folder's user dictionary from then on.\n",
                 ejmt_key_defaultdir(), ejmt_user_target().empty() ? "none found" : ejmt_user_target().c_str());
}

// Flushes standard output; false, with the system's reason on standard
// error, when it cannot be written (a full disk, a closed pipe).
bool out_told = false;   // the failed write has been reported

bool flush_out()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    out_told = true;
    int e = errno;
    std::fprintf(stderr, "ejmt: cannot write to standard output: %s\n", std::strerror(e ? e : EIO));
    return false;
}

// Prints one sentence's records in the format chosen and flushes them;
// false when standard output cannot be written.
bool print_sentence(int nsent, int count, const marec *recs, const uint8_t *path, const char *marked,
                    ejmt_format format, ejmt_source *src)
{
    std::string line;
    ejmt_format_sentence(format, nsent, count, recs, path, marked, src, &line);
    std::fputs(line.c_str(), stdout);
    return flush_out();
}

// 1 with a message when standard output could not take what was written
// (a full disk, /dev/full, a closed pipe), else `status`.
int output_status(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (out_told)
            return 1;
        std::fprintf(stderr, "ejmt: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}


// Analyses one input, a piece at a time, and prints its sentences (after
// "# newdoc id = DOC" in CoNLL-U, when `doc` is not empty): 0, or
// 1 after the reason when the analysis failed, the output could not be
// written or the input could not be read.  A sentence the engine refuses
// as nothing but control bytes is skipped with a warning; one it refuses
// by itself (too long for its tables) is named where it stands, left out
// and counted in *left_out, however many come in a row; only more in a row
// than the piece has bytes (an engine that reads no further) stop the run,
// saying so.  Sentence numbers run on in *nsent across inputs.
int analyse(ejmt_reader &in, ejmt_format format, int *nsent, int *left_out, const std::string &doc)
{
    int status = 0;
    std::string text;
    ejmt_source src;         // where the token formats find the words
    src.newdoc = doc;
    while (status == 0 && in.next(&text)) {
        if (in.split != SPLIT_NUL)
            in.blank_nuls(&text);
        bool content = text.find_first_not_of(" \t\r\n\f\v") != std::string::npos;
        if (content) {
            ejmt_source_piece(&src, text, in.piece_off, in.piece_no);
            std::string euc = in.engine_text(text);
            const char *next = euc.c_str();
            long refused = 0;   // sentences refused in a row
            for (;;) {
                int count = 0;
                marec *recs = nullptr;
                uint8_t *path = nullptr;
                char *marked = nullptr;
                int r = ejmtdic_exec_morphana(next, &count, &recs, &path, &marked);
                next = nullptr;
                if (r != 0) {
                    // A sentence the reader has passed, however many come
                    // in a row; only an engine that reads no further stops
                    // the run.
                    int code = ejmtdic_get_last_error();
                    bool passed = code == 1014 || ejmt_sentence_refused(code);
                    if (passed && ejmt_refusals_stuck(++refused, euc.size())) {
                        ejmt_refusals_stop("ejmt", in.where(text, ejmt_source_next(&src)), refused, "analysed");
                        status = 1;
                        break;
                    }
                    // 1014: a sentence of control bytes alone.
                    if (code == 1014) {
                        std::fprintf(stderr, "ejmt: %sa sentence of control bytes alone is skipped\n",
                                     in.where(text, ejmt_source_next(&src)).c_str());
                        continue;
                    }
                    // A sentence the engine refuses by itself is named and
                    // left out; the reader goes on after it.
                    if (passed) {
                        ejmt_sentence_left_out("ejmt", in.where(text, ejmt_source_skip(&src)));
                        ++*left_out;
                        continue;
                    }
                    status = ejmt_engine_error("ejmt", "analysis");
                    break;
                }
                refused = 0;
                if (count == 0)
                    break;
                if (!print_sentence(++*nsent, count, recs, path, marked, format, &src)) {
                    status = 1;
                    break;
                }
                if (format != EJMT_FORMAT_TOKENS && format != EJMT_FORMAT_CONLLU)
                    ejmt_source_pass(count, recs, path, marked, &src);
            }
        }
        if (status == 0 && in.nul_end) {
            std::fputc('\0', stdout);
            if (!flush_out())
                status = 1;
        }
    }
    if (in.failed && status == 0)
        status = 1;
    return status;
}

// A usage error: one line naming it and a hint, status 2.
int usage_error(const std::string &what)
{
    std::fprintf(stderr, "ejmt: %s\nTry 'ejmt --help' for more information.\n", what.c_str());
    return 2;
}

// Holds the standard descriptors 0 to 2 that the program was started
// without, so that no file it opens later takes their number (the answers
// would be written into a dictionary, a key or a lock file).  Each one is
// /dev/null opened the other way round, so that a use of it still fails
// (EBADF) and is told as a closed one is.
void hold_standard_fds()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    hold_standard_fds();
    if (int rc = ejmt_user_option(&argc, argv))
        return rc;
    // One command line: the command word found wherever the options stand,
    // and the line handed to that command's parser.
    ejmt_cmdline cl;
    if (int rc = ejmt_cli_parse(argc, argv, &cl))
        return rc;
    std::vector<char *> av;
    for (std::string &a : cl.argv)
        av.push_back(a.data());
    av.push_back(nullptr);
    argc = static_cast<int>(av.size()) - 1;
    argv = av.data();
    if (cl.cmd == "learn")
        return ejmt_learn(argc - 1, argv + 1);
    if (cl.cmd == "cdbdump")
        return ejmt_cdbdump(argc - 1, argv + 1);
    if (!cl.cmd.empty() && cl.help)
        return ejmt_cli_usage(cl.cmd);
    if (!cl.cmd.empty()) {
        int status = 2;
        if (ejmt_query(argc, argv, &status) || ejmt_edit(argc, argv, &status))
            return status;
        return usage_error("the options of " + cl.cmd + " cannot be read");
    }
    options o;
    enum { opt_json = 256, opt_set, opt_version, opt_tmpdir, opt_log, opt_format, opt_lines };
    static const option longopts[] = {
        {"dic", required_argument, nullptr, 'd'},   {"json", no_argument, nullptr, opt_json},
        {"set", required_argument, nullptr, opt_set}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, opt_version}, {"tmpdir", required_argument, nullptr, opt_tmpdir},
        {"log", required_argument, nullptr, opt_log},   {"format", required_argument, nullptr, opt_format},
        {"lines", no_argument, nullptr, opt_lines},     {"null", no_argument, nullptr, 'z'},
        {nullptr, 0, nullptr, 0},
    };
    ::opterr = 0;
    for (int c; (c = ::getopt_long(argc, argv, ":d:hz", longopts, nullptr)) != -1;) {
        switch (c) {
        case opt_lines:
            o.split = SPLIT_LINES;
            break;
        case 'z':
            o.split = SPLIT_NUL;
            break;
        case 'h':
            usage(stdout);
            return output_status(0);
        case opt_version:
            std::printf("ejmt %s\n", EJMT_VERSION);
            return output_status(0);
        case opt_json:
            o.format = EJMT_FORMAT_JSON;
            break;
        case opt_format:
            if (!ejmt_format_named(::optarg, &o.format))
                return usage_error(std::string("unknown format '") + ::optarg +
                                   "' (lattice, json, tokens or conllu)");
            break;
        case 'd':
            o.dicdir = ::optarg;
            break;
        case opt_tmpdir:
            o.tmpdir = ::optarg;
            break;
        case opt_log:
            o.logfile = ::optarg;
            break;
        case opt_set: {
            std::string nv = ::optarg;
            size_t eq = nv.find('=');
            if (eq == std::string::npos || eq == 0)
                return usage_error("--set needs NAME=VALUE, not '" + nv + "'");
            o.extra.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
            break;
        }
        case ':':
            return usage_error(std::string("option '") + argv[::optind - 1] + "' needs a value");
        default:
            if (::optopt)
                return usage_error(std::string("unknown option '-") + static_cast<char>(::optopt) + "'");
            return usage_error(std::string("unknown option '") + argv[::optind - 1] + "'");
        }
    }
    while (::optind < argc)
        o.inputs.push_back(argv[::optind++]);

    // The engine starts first, so a failed start-up is told before any input
    // is read.
    std::vector<std::string> inputs = o.inputs;
    if (inputs.empty())
        inputs.push_back("-");
    // A single input that cannot be opened fails before the engine starts;
    // of several, each that cannot be read is named and passed over, and
    // the run fails at the end, as cat and grep do.
    ejmt_reader in;
    std::vector<std::string> unread;
    if (!in.open(inputs[0])) {
        if (inputs.size() == 1)
            return 1;
        unread.push_back(inputs[0]);
    }
    std::string key;
    ejmt_keyopts ko;
    ko.dicdir = o.dicdir;
    ko.tmpdir = o.tmpdir;
    ko.logfile = o.logfile;
    ko.extra = o.extra;
    if (ejmt_key_prepare(&ko, "ejmt", &key) != 0)
        return 1;

    ejmtdic_enable_morphana();
    int64_t mark = ejmt_log_mark();
    if (ejmtdic_initialize(key.c_str(), EJMTDIC_EUCJP) != 0) {
        int rc = ejmt_startup_error("ejmt", mark);
        ejmt_key_remove();
        return rc;
    }
    ejmt_startup_warnings("ejmt", mark);

    // The text goes to the engine a paragraph at a time: the sentence reader
    // starts afresh at a paragraph break anyway, so the records are the same
    // as for the whole text at once.  The inputs are read in turn, until the
    // analysis or the output fails; one that cannot be read is passed over.
    int status = 0;
    int nsent = 0, left_out = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        ejmt_reader next;
        ejmt_reader &cur = i == 0 ? in : next;
        // Someone typing at a terminal gets an answer per line; a pipe or a
        // file keeps its paragraphs.
        cur.split = o.split >= 0                          ? o.split
                    : inputs[i] == "-" && ::isatty(0) == 1 ? SPLIT_LINES
                                                           : SPLIT_PARA;
        if (i == 0 ? !unread.empty() : !cur.open(inputs[i])) {
            if (i > 0)
                unread.push_back(inputs[i]);
            continue;
        }
        // CoNLL-U names each of several documents where it starts.
        std::string doc = inputs.size() > 1 ? inputs[i] : "";
        if ((status = analyse(cur, o.format, &nsent, &left_out, doc)) != 0) {
            if (!cur.failed || out_told)
                break;
            unread.push_back(inputs[i]);   // a read error: the reason is told
            status = 0;
        }
    }
    if (!unread.empty() && status == 0) {
        std::string names;
        for (const std::string &n : unread)
            names += (names.empty() ? "" : ", ") + ejconv_escape(n);
        if (inputs.size() > 1)
            std::fprintf(stderr, "ejmt: %zu of %zu inputs could not be read: %s\n", unread.size(), inputs.size(),
                         names.c_str());
        status = 1;
    }
    // A sentence left out makes the run fail at its end, as an input that
    // could not be read does.
    if (left_out > 0 && status == 0)
        status = ejmt_left_out_status("ejmt", left_out, nsent);
    // Nothing on standard output is easily taken for a fault; say so.
    if (status == 0 && nsent == 0)
        std::fputs("ejmt: 0 sentences analysed\n", stderr);
    if (ejmtdic_terminate() != 0 && status == 0)
        status = ejmt_engine_error("ejmt", "terminate");
    ejmt_key_remove();
    return output_status(status);
}
