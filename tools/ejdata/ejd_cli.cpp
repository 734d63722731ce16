// What every ejdata subcommand shares: reading a source (a file or standard
// input, a byte-order mark dropped, UTF-8 checked line by line), building
// it with every error reported (a line in error is left out and the source
// built again, to find the errors after it), writing an output (a fresh
// file renamed into place, or standard output), and the messages: errors
// and warnings on standard error with raw bytes escaped, the summary line,
// usage errors with a hint.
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

// The first word of a line, blanks and tabs around it dropped.
std::string_view first_word(std::string_view l)
{
    l = ejd_trim(l);
    return l.substr(0, l.find_first_of(" \t"));
}

// True when the line is a "[name]" section header.
bool header(std::string_view l)
{
    l = ejd_trim(l);
    return l.size() > 1 && l.front() == '[' && l.back() == ']';
}

// True when the line opens a rule of a rule source: it starts with a word
// (`common NAME`, or a misspelt class), where the lines of a rule's
// expression start with a parenthesis or a quote.
bool rule_head(std::string_view l)
{
    l = ejd_trim(l);
    return !l.empty() && ((l.front() >= 'a' && l.front() <= 'z') || (l.front() >= 'A' && l.front() <= 'Z'));
}

// True when the line is blank or a '#' comment.
bool blank(std::string_view l)
{
    l = ejd_trim(l);
    return l.empty() || l.front() == '#';
}

// The text with its lines `lines` (from 1) left empty, their line breaks
// kept, and with each the lines that go with it by `unit`: left alone, they
// would be read as part of what stands before them, each a false error.
std::string without_lines(const std::string &text, const std::vector<size_t> &lines, int unit)
{
    std::string_view t(text);
    std::vector<std::string_view> ls;
    for (size_t p = 0; p <= t.size();) {
        size_t nl = t.find('\n', p);
        ls.push_back(t.substr(p, nl == t.npos ? t.npos : nl - p));
        if (nl == t.npos)
            break;
        p = nl + 1;
    }
    // The lines that open a rule or a section, and for each line the first
    // such line after it (ls.size() for none) and the last at or before it
    // (npos for none): one pass each, however many lines are left out.
    const size_t n = ls.size();
    std::vector<size_t> next(n + 1, n), last(n, std::string_view::npos);
    if (unit != EJD_UNIT_SCHEMA) {
        auto opens = [&](size_t k) { return unit == EJD_UNIT_RULE ? rule_head(ls[k]) : header(ls[k]); };
        for (size_t k = n; k-- > 0;)
            next[k] = k + 1 < n && opens(k + 1) ? k + 1 : next[k + 1];
        for (size_t k = 0; k < n; ++k)
            last[k] = opens(k) ? k : k ? last[k - 1] : std::string_view::npos;
    }
    std::vector<bool> drop(n, false);
    for (size_t line : lines) {
        if (line == 0 || line > n || drop[line - 1])
            continue;   // left out already, with all that goes with it
        size_t i = line - 1, end = i + 1;
        if (unit == EJD_UNIT_RULE) {
            if (last[i] != std::string_view::npos)
                i = last[i];
            end = next[line - 1];
        } else if (unit == EJD_UNIT_SCHEMA) {
            if (first_word(ls[i]) == "attr")
                while (end < n && !drop[end] && (blank(ls[end]) || first_word(ls[end]) == "value"))
                    ++end;
        } else if (header(ls[i])) {
            end = next[i];
        }
        for (size_t k = i; k < end; ++k)
            drop[k] = true;
    }
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < n; ++k) {
        if (k)
            out += '\n';
        if (!drop[k])
            out += ls[k];
    }
    return out;
}

// The errors of `build` over the source, the first `err`, and further
// ones found by building again with each line in error left out, up to
// EJD_MAX_ERRORS; true when it stopped at the limit with errors left.
bool further_errors(const ejd_source &s, const std::string &err, const ejd_build_fn &build,
                    std::vector<std::string> *found)
{
    found->push_back(err);
    std::string cur = s.text;
    size_t line = error_line(err, s.name);
    while (line) {
        cur = without_lines(cur, {line}, s.unit);
        std::string next;
        if (!build(cur, &next))
            return false;
        size_t l = error_line(next, s.name);
        if (!l || l == line || std::find(found->begin(), found->end(), next) != found->end())
            return false;   // not a line of this source, or no further on: the first ones stand
        if (found->size() == EJD_MAX_ERRORS)
            return true;
        found->push_back(next);
        line = l;
    }
    return false;
}

} // namespace

bool ejd_read_source(const char *path, int unit, ejd_source *s, std::string *err)
{
    s->name = std::strcmp(path, EJD_STDIO) ? std::string(path) : std::string("<stdin>");
    s->unit = unit;
    s->errors.clear();
    std::string text;
    if (!ejd_read_input(path, &text, err))
        return false;
    // Each line checked alone: a line break is never part of a sequence.
    std::vector<size_t> bad;
    std::string_view t(text);
    for (size_t at = 0, line = 1; at < t.size(); ++line) {
        size_t nl = t.find('\n', at);
        std::string_view l = t.substr(at, nl == t.npos ? t.npos : nl - at);
        size_t len = 0, off = ejconv_utf8_check(l, &len);
        if (off != std::string_view::npos) {
            bad.push_back(line);
            if (s->errors.size() <= EJD_MAX_ERRORS)
                s->errors.push_back(s->name + ":" + std::to_string(line) + ": invalid UTF-8 at byte offset " +
                                    std::to_string(at + off) + ": " + ejconv_escape(l.substr(off, len ? len : 1)));
        }
        at = nl == t.npos ? t.size() : nl + 1;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    s->text = bad.empty() ? std::move(text) : without_lines(text, bad, unit);
    return true;
}

int ejd_build_source(const char *cmd, const ejd_source &s, const ejd_build_fn &build)
{
    std::string err;
    bool failed = build(s.text, &err);
    if (!failed && s.errors.empty())
        return 0;
    std::vector<std::string> found;
    bool more = failed && further_errors(s, err, build, &found);
    // The lines that are not UTF-8 among the build's errors, by line; an
    // error that names no line stays where it was found.
    std::vector<std::string> all;
    size_t b = 0;
    for (const std::string &e : found) {
        size_t l = error_line(e, s.name);
        while (l && b < s.errors.size() && error_line(s.errors[b], s.name) < l)
            all.push_back(s.errors[b++]);
        all.push_back(e);
    }
    all.insert(all.end(), s.errors.begin() + static_cast<std::ptrdiff_t>(b), s.errors.end());
    if (all.size() > EJD_MAX_ERRORS) {
        all.resize(EJD_MAX_ERRORS);
        more = true;
    }
    for (const std::string &e : all)
        ejd_fail(cmd, e);
    if (all.size() > 1 || more)
        ejd_fail(cmd, s.name + ": " + std::to_string(all.size()) + (more ? " errors and more" : " errors") +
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
