// What every ejdata subcommand shares: reading a source (a file or standard
// input, a byte-order mark dropped, UTF-8 checked), writing an output (a
// fresh file renamed into place, or standard output), and the messages:
// errors and warnings on standard error with raw bytes escaped, the summary
// line, usage errors with a hint.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <getopt.h>

#include "dic/dicfile_build.h"
#include "env/srcline_build.h"
#include "plat/plat.h"
#include "plat/plat_file.h"
#include "progs/common/ejconv.h"
#include "tools/ejdata/ejdata.h"

bool ejd_quiet = false;

namespace {

// The system's reason for errno, with the cases a user meets put plainly.
std::string reason(int e)
{
    if (e == EINVAL || e == EISDIR)
        return "not a regular file (name - for standard input)";
    if (e == EFBIG)
        return "larger than " + std::to_string(EJD_SOURCE_MAX) + " bytes";
    return std::strerror(e);
}

bool read_stdin(std::string *out, std::string *err)
{
    out->clear();
    char buf[65536];
    for (;;) {
        ssize_t r = plat_read(0, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            *err = "cannot read standard input: " + reason(errno);
            return false;
        }
        if (r == 0)
            return true;
        if (out->size() + static_cast<size_t>(r) > EJD_SOURCE_MAX) {
            *err = "cannot read standard input: " + reason(EFBIG);
            return false;
        }
        out->append(buf, static_cast<size_t>(r));
    }
}

} // namespace

std::string ejd_name(const char *path)
{
    return std::strcmp(path, EJD_STDIO) ? std::string(path) : std::string("standard input");
}

bool ejd_read_input(const char *path, std::string *data, std::string *err)
{
    if (!std::strcmp(path, EJD_STDIO))
        return read_stdin(data, err);
    if (plat_read_file(path, data, EJD_SOURCE_MAX))
        return true;
    *err = "cannot read " + std::string(path) + ": " + reason(errno);
    return false;
}

bool ejd_read_source(const char *path, std::string *text, std::string *name, std::string *err)
{
    *name = std::strcmp(path, EJD_STDIO) ? std::string(path) : std::string("<stdin>");
    if (!ejd_read_input(path, text, err))
        return false;
    size_t len = 0;
    size_t bad = ejconv_utf8_check(*text, &len);
    if (bad != std::string_view::npos) {
        size_t line = 1;
        for (size_t i = 0; i < bad; ++i)
            line += (*text)[i] == '\n';
        *err = *name + ":" + std::to_string(line) + ": invalid UTF-8 at byte offset " + std::to_string(bad) + ": " +
               ejconv_escape(std::string_view(*text).substr(bad, len ? len : 1));
        return false;
    }
    if (text->compare(0, 3, "\xEF\xBB\xBF") == 0)
        text->erase(0, 3);
    return true;
}

bool ejd_write_output(const char *path, const void *data, size_t n, std::string *err)
{
    if (!std::strcmp(path, EJD_STDIO)) {
        if ((n && std::fwrite(data, 1, n, stdout) != n) || std::fflush(stdout) != 0) {
            *err = "cannot write standard output: " + std::string(std::strerror(errno));
            return false;
        }
        return true;
    }
    if (plat_write_file_atomic(path, data, n) != 0) {
        *err = "cannot write " + std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// The line "NAME:LINE: ..." names in source `name`, or 0.
size_t error_line(const std::string &err, const std::string &name)
{
    if (name.empty() || err.compare(0, name.size() + 1, name + ":") != 0)
        return 0;
    size_t i = name.size() + 1, line = 0;
    while (i < err.size() && err[i] >= '0' && err[i] <= '9' && line < (size_t{1} << 40))
        line = line * 10 + static_cast<size_t>(err[i++] - '0');
    return i < err.size() && err[i] == ':' ? line : 0;
}

// True when the line is a "[name]" section header.
bool header(std::string_view l)
{
    l = ejd_trim(l);
    return l.size() > 1 && l.front() == '[' && l.back() == ']';
}

// The text with its line `line` (from 1) left empty, its line break kept.
// A section header goes with the lines of its section: left alone, they
// would be read as the section's before it, each a false error.
std::string without_line(const std::string &text, size_t line)
{
    size_t at = 0;
    for (size_t l = 1; l < line && at != std::string::npos; ++l) {
        at = text.find('\n', at);
        at = at == std::string::npos ? at : at + 1;
    }
    if (at == std::string::npos || at >= text.size())
        return text;
    std::string_view t(text);
    auto line_at = [&](size_t p) {
        size_t e = t.find('\n', p);
        return t.substr(p, e == t.npos ? t.npos : e - p);
    };
    bool section = header(line_at(at));
    std::string out = text.substr(0, at);
    for (size_t p = at;;) {
        size_t nl = t.find('\n', p);
        if (nl == std::string_view::npos)
            return out;
        out += '\n';
        p = nl + 1;
        if (!section || p >= t.size() || header(line_at(p)))
            return out + text.substr(p);
    }
}

} // namespace

int ejd_fail_source(const char *cmd, const std::string &name, const std::string &text, const std::string &err,
                    const std::function<bool(const std::string &, std::string *)> &build)
{
    std::vector<std::string> found = {err};
    std::string cur = text;
    size_t line = error_line(err, name);
    bool more = false;   // stopped at the limit with errors left
    while (line) {
        cur = without_line(cur, line);
        std::string next;
        if (!build(cur, &next))
            break;
        size_t l = error_line(next, name);
        if (!l || l == line || std::find(found.begin(), found.end(), next) != found.end())
            break;   // not a line of this source, or no further on: the first ones stand
        if (found.size() == EJD_MAX_ERRORS) {
            more = true;
            break;
        }
        found.push_back(next);
        line = l;
    }
    for (const std::string &e : found)
        ejd_fail(cmd, e);
    if (found.size() > 1 || more)
        ejd_fail(cmd, name + ": " + std::to_string(found.size()) + (more ? " errors and more" : " errors") +
                          "; nothing written");
    return 1;
}

int ejd_fail(const char *cmd, const std::string &msg)
{
    std::string m = msg;
    if (m.find("EUC-JP form") != std::string::npos && !ejmt_conv_fault().empty())
        m += " (" + ejmt_conv_fault() + ")";
    std::fprintf(stderr, "ejdata %s: %s\n", cmd, ejconv_escape(m).c_str());
    return 1;
}

void ejd_warn(const char *cmd, const std::string &msg)
{
    std::fprintf(stderr, "ejdata %s: warning: %s\n", cmd, ejconv_escape(msg).c_str());
}

void ejd_summary(const char *cmd, const std::string &msg)
{
    if (!ejd_quiet)
        std::fprintf(stderr, "ejdata %s: %s\n", cmd, ejconv_escape(msg).c_str());
}

int ejd_usage_error(const char *cmd, const std::string &msg)
{
    std::fprintf(stderr, "ejdata %s: %s\nTry 'ejdata %s --help' for more information.\n", cmd,
                 ejconv_escape(msg).c_str(), cmd);
    return 2;
}

int ejd_check_args(const char *cmd, const ejd_args &a, bool want_lextbl)
{
    if (a.operands.empty())
        return ejd_usage_error(cmd, a.dump ? "no FILE to dump" : "no SOURCE given");
    if (a.operands.size() > 1)
        return ejd_usage_error(cmd, "one file only ('" + std::string(a.operands[1]) + "' is one too many)");
    if (!a.dump && !a.out)
        return ejd_usage_error(cmd, "no output given (-o OUT)");
    if (want_lextbl && !a.lextbl)
        return ejd_usage_error(cmd, "no --lextbl given");
    if (want_lextbl && !std::strcmp(a.lextbl, EJD_STDIO) && !std::strcmp(a.operands[0], EJD_STDIO))
        return ejd_usage_error(cmd, "only one source can be read from standard input");
    return 0;
}

int ejd_bad_option(const char *cmd, int c, char **argv)
{
    const char *arg = optind > 0 ? argv[optind - 1] : "";
    if (c == ':')
        return ejd_usage_error(cmd, "option '" + std::string(arg) + "' needs a value");
    if (optopt && std::strncmp(arg, "--", 2) != 0)
        return ejd_usage_error(cmd, std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    return ejd_usage_error(cmd, "unknown option '" + std::string(arg) + "'");
}

bool ejd_parse_int(const char *s, long lo, long hi, long *v)
{
    if (!s || !*s || std::strlen(s) > 18)
        return false;
    for (const char *p = (*s == '-' || *s == '+') ? s + 1 : s; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    if (!s[(*s == '-' || *s == '+') ? 1 : 0])
        return false;
    errno = 0;
    char *end;
    long x = std::strtol(s, &end, 10);
    if (errno || *end || x < lo || x > hi)
        return false;
    *v = x;
    return true;
}

int ejd_getopt(const char *cmd, int argc, char **argv, int which, ejd_args *a)
{
    enum { o_dump = 256, o_lextbl, o_check };
    const option all[] = {
        {"output", required_argument, nullptr, 'o'}, {"dump", no_argument, nullptr, o_dump},
        {"lextbl", required_argument, nullptr, o_lextbl}, {"check", no_argument, nullptr, o_check},
    };
    const int bits[] = {EJD_OPT_OUT, EJD_OPT_DUMP, EJD_OPT_LEXTBL, EJD_OPT_CHECK};
    std::vector<option> opts;
    for (size_t i = 0; i < sizeof bits / sizeof bits[0]; ++i)
        if (which & bits[i])
            opts.push_back(all[i]);
    opts.push_back({"quiet", no_argument, nullptr, 'q'});
    opts.push_back({"help", no_argument, nullptr, 'h'});
    opts.push_back({nullptr, 0, nullptr, 0});
    const char *shortopts = which & EJD_OPT_OUT ? ":o:qh" : ":qh";
    opterr = 0;
    optind = 1;
    int ch;
    while ((ch = getopt_long(argc, argv, shortopts, opts.data(), nullptr)) != -1) {
        switch (ch) {
        case 'o':
            a->out = optarg;
            break;
        case o_dump:
            a->dump = true;
            break;
        case o_lextbl:
            a->lextbl = optarg;
            break;
        case o_check:
            a->check = true;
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
    for (int i = optind; i < argc; ++i)
        a->operands.push_back(argv[i]);
    return 0;
}

std::string ejd_count(size_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
