// ejmt: the command-line host program.
//
// Loads the engine, points it at a dictionary folder (the compiled sample
// data unless --dic names another), analyses a text file or standard input
// sentence by sentence and prints each sentence's result records.  Works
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
#include "host/ejmt_corpus.h"
#include "host/ejmt_edit.h"
#include "host/ejmt_format.h"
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
    std::string dicdir;  // empty: the compiled sample data
    std::string tmpdir;  // empty: <dicdir>/tmp, or a private one
    std::string logfile; // the engine's start-up failure log
    std::string input = "-";
    ejmt_format format = EJMT_FORMAT_LATTICE;
    std::vector<std::pair<std::string, std::string>> extra;  // --set NAME=VALUE
};

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: ejmt [options] [FILE|-]\n"
                 "       ejmt learn [options] [FILE|-]   learn a text into a corpus database\n"
                 "       ejmt cdbdump FILE               print a corpus database\n"
                 "       ejmt [--raw|--json] show WORD | genkei WORD | mpos [WORD] | ypos POS [TRANSLATION]\n"
                 "                                       dictionary queries\n"
                 "       ejmt [--lock none|files|named] [--raw] add HEADWORD POS TRANSLATION CLASS [FORMS]\n"
                 "            | del HEADWORD POS TRANSLATION | kouho HEADWORD | batch\n"
                 "                                       user dictionary editing\n"
                 "Analyses English text sentence by sentence and prints the result records.\n\n"
                 "  -d, --dic DIR   dictionary folder (default: %s)\n"
                 "      --format NAME  lattice (default), json, tokens or conllu\n"
                 "      --json      one JSON object per sentence (--format json)\n"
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
                 ejmt_key_sampledir(), ejmt_user_target().empty() ? "none found" : ejmt_user_target().c_str());
}

// Paragraph reader over the input: hands out the text a paragraph at a time
// (up to and including the blank line that ends it), or, for a very long
// paragraph, a chunk ending at a line that closes a sentence.  Lines are
// read in bounded pieces too: a line longer than max_line is cut after its
// last sentence end (else its last blank) within the limit, the rest read
// as the next line.  So memory stays bounded by the chunk and line limits
// however long the input, with or without line breaks.  The input is read
// with read(2), so that text written to a pipe is handed on as soon as its
// paragraph ends.
struct para_reader {
    int fd = -1;
    std::string name;
    std::string buf;     // bytes read, not yet handed out, from `at`
    size_t at = 0;
    bool eof = false;
    bool failed = false;
    uint64_t consumed = 0;    // input bytes handed out or dropped
    uint64_t lineno = 1;      // line of the next byte of the input
    uint64_t line_off = 0, line_no = 1;    // where the last line handed out starts
    uint64_t piece_off = 0, piece_no = 1;  // where the last piece starts

    static constexpr size_t soft_limit = 256 * 1024;   // cut at a sentence end
    static constexpr size_t hard_limit = 1024 * 1024;  // cut at a line end
    static constexpr size_t max_line = 256 * 1024;     // cut a line longer than this
    static constexpr size_t block = 64 * 1024;

    ~para_reader()
    {
        if (fd > 0)
            ::close(fd);
    }

    // Opens the input; false with the system's reason on standard error.
    bool open(const std::string &n)
    {
        name = n;
        struct stat st;
        if (n != "-" && ::stat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "ejmt: %s is a folder, not a text file\n", n.c_str());
            return false;
        }
        fd = n == "-" ? 0 : ::open(n.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "ejmt: %s: %s\n", n.c_str(), std::strerror(errno));
            return false;
        }
        return true;
    }

    // The next line, with its '\n' when it has one, at most max_line bytes,
    // in *l; false at the end of the input or on a read error (then `failed`
    // is set and the reason printed).
    bool next_line(std::string *l)
    {
        if (!read_line(l))
            return false;
        line_off = consumed;
        line_no = lineno;
        consumed += l->size();
        lineno += !l->empty() && l->back() == '\n';
        return true;
    }

    bool read_line(std::string *l)
    {
        l->clear();
        for (;;) {
            size_t nl = buf.find('\n', at);
            if (nl != std::string::npos && nl - at < max_line) {
                l->assign(buf, at, nl + 1 - at);
                at = nl + 1;
                return true;
            }
            if (buf.size() - at >= max_line) {
                size_t len = cut_point(std::string_view(buf).substr(at, max_line));
                l->assign(buf, at, len);
                at += len;
                return true;
            }
            if (eof) {
                if (at == buf.size())
                    return false;
                l->assign(buf, at, std::string::npos);
                at = buf.size();
                return true;
            }
            buf.erase(0, at);
            at = 0;
            size_t old = buf.size();
            buf.resize(old + block);
            ssize_t n;
            do
                n = ::read(fd, buf.data() + old, block);
            while (n < 0 && errno == EINTR);
            buf.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
            if (n < 0) {
                failed = true;
                std::fprintf(stderr, "ejmt: %s: %s\n", name.c_str(), std::strerror(errno));
                return false;
            }
            eof = n == 0;
        }
    }

    // Where to cut a piece of a line that is too long: after its last
    // sentence end followed by a blank, else after its last blank, else
    // before a UTF-8 sequence that the limit would split.
    static size_t cut_point(std::string_view p)
    {
        size_t blank = std::string_view::npos;
        for (size_t i = p.size(); i-- > 1;) {
            if (p[i] != ' ' && p[i] != '\t')
                continue;
            if (p[i - 1] == '.' || p[i - 1] == '?' || p[i - 1] == '!')
                return i + 1;
            if (blank == std::string_view::npos)
                blank = i + 1;
        }
        if (blank != std::string_view::npos)
            return blank;
        size_t e = p.size();
        while (e > 1 && (static_cast<unsigned char>(p[e - 1]) & 0xC0) == 0x80)
            --e;
        if (e > 1 && static_cast<unsigned char>(p[e - 1]) >= 0xC0)
            --e;
        return e > 1 ? e : p.size();
    }

    // The next piece of text in *out; false at the end of the input or on a
    // read error.
    bool next(std::string *out)
    {
        out->clear();
        bool content = false;
        std::string l;
        while (next_line(&l)) {
            bool blank = l.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
            // Blank lines before a paragraph carry nothing for the engine:
            // they are dropped, however many there are.
            if (blank && !content)
                continue;
            if (out->empty()) {
                piece_off = line_off;
                piece_no = line_no;
            }
            out->append(l);
            if (blank && l.back() == '\n')
                return true;
            content = true;
            if (out->size() >= hard_limit || (out->size() >= soft_limit && ends_sentence(l)))
                return true;
        }
        return content && !failed;
    }

    // True when the line's last visible character closes a sentence.
    static bool ends_sentence(std::string_view l)
    {
        size_t e = l.find_last_not_of(" \t\r\n\f\v\"')");
        return e != std::string_view::npos && (l[e] == '.' || l[e] == '?' || l[e] == '!');
    }
};

// Names the first sequence of the input that the engine gets as '?': an
// invalid UTF-8 byte or a character without an EUC-JP form, with its line
// and byte offset in the input.  Said once per input.
void warn_unconverted(const para_reader &in, const std::string &piece, const ejconv_fault &bad)
{
    uint64_t line = in.piece_no;
    for (size_t i = 0; i < bad.offset && i < piece.size(); ++i)
        line += piece[i] == '\n';
    std::string what = bad.what == EJCONV_INVALID
                           ? "invalid UTF-8 " + ejconv_escape(std::string_view(piece).substr(bad.offset, bad.length))
                           : ejconv_describe(std::string_view(piece).substr(bad.offset), bad.length) +
                                 " has no EUC-JP form";
    std::string name = in.name == "-" ? "standard input" : in.name;
    std::fprintf(stderr,
                 "ejmt: %s:%llu: byte offset %llu: %s; the engine reads it, and every later such sequence, as '?'\n",
                 ejconv_escape(name).c_str(), static_cast<unsigned long long>(line),
                 static_cast<unsigned long long>(in.piece_off + bad.offset), what.c_str());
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


// A usage error: one line naming it and a hint, status 2.
int usage_error(const std::string &what)
{
    std::fprintf(stderr, "ejmt: %s\nTry 'ejmt --help' for more information.\n", what.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (int rc = ejmt_user_option(&argc, argv))
        return rc;
    if (argc > 1 && !std::strcmp(argv[1], "learn"))
        return ejmt_learn(argc - 1, argv + 1);
    if (argc > 1 && !std::strcmp(argv[1], "cdbdump"))
        return ejmt_cdbdump(argc - 1, argv + 1);
    if (int status = 0; ejmt_query(argc, argv, &status))
        return status;
    if (int status = 0; ejmt_edit(argc, argv, &status))
        return status;
    options o;
    enum { opt_json = 256, opt_set, opt_version, opt_tmpdir, opt_log, opt_format };
    static const option longopts[] = {
        {"dic", required_argument, nullptr, 'd'},   {"json", no_argument, nullptr, opt_json},
        {"set", required_argument, nullptr, opt_set}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, opt_version}, {"tmpdir", required_argument, nullptr, opt_tmpdir},
        {"log", required_argument, nullptr, opt_log},   {"format", required_argument, nullptr, opt_format},
        {nullptr, 0, nullptr, 0},
    };
    ::opterr = 0;
    for (int c; (c = ::getopt_long(argc, argv, ":d:h", longopts, nullptr)) != -1;) {
        switch (c) {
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
    if (::optind < argc)
        o.input = argv[::optind++];
    if (::optind < argc)
        return usage_error(std::string("unexpected argument '") + argv[::optind] + "'");

    // The engine starts first, so a failed start-up is told before any input
    // is read.
    para_reader in;
    if (!in.open(o.input))
        return 1;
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

    // The text goes to the engine a paragraph at a time: the sentence reader
    // starts afresh at a paragraph break anyway, so the records are the same
    // as for the whole text at once.
    int status = 0;
    int nsent = 0;
    std::string text;
    bool told = false;   // the input's unconvertible bytes have been named
    ejmt_source src;     // where the token formats find the words
    while (status == 0 && in.next(&text)) {
        ejmt_source_piece(&src, text, in.piece_off, in.piece_no);
        std::string euc;
        ejconv_fault bad;
        if (ejconv_subst(EJCONV_UTF8, EJCONV_EUCJP, text, &euc, '?', &bad) && !told) {
            told = true;
            warn_unconverted(in, text, bad);
        }
        const char *next = euc.c_str();
        for (;;) {
            int count = 0;
            marec *recs = nullptr;
            uint8_t *path = nullptr;
            char *marked = nullptr;
            int r = ejmtdic_exec_morphana(next, &count, &recs, &path, &marked);
            next = nullptr;
            if (r != 0) {
                status = ejmt_engine_error("ejmt", "analysis");
                break;
            }
            if (count == 0)
                break;
            if (!print_sentence(++nsent, count, recs, path, marked, o.format, &src)) {
                status = 1;
                break;
            }
        }
    }
    if (in.failed && status == 0)
        status = 1;
    // Nothing on standard output is easily taken for a fault; say so.
    if (status == 0 && nsent == 0)
        std::fputs("ejmt: 0 sentences analysed\n", stderr);
    if (ejmtdic_terminate() != 0 && status == 0)
        status = ejmt_engine_error("ejmt", "terminate");
    ejmt_key_remove();
    return output_status(status);
}
