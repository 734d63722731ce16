// The editing commands of the host program (see ejmt_edit.h).
//
//   ejmt [options] add HEADWORD POS TRANSLATION CLASS [FORMS]
//   ejmt [options] del HEADWORD POS TRANSLATION
//   ejmt [options] kouho HEADWORD
//   ejmt [options] batch        < lines of TAB-separated commands
// options: --dic DIR, --lock none|files|named, --raw.
//
// kouho prints per entry HEADWORD<TAB>POS<TAB>POSNAME and per translation
// <TAB>STORED<TAB>READABLE, the stored form with its control bytes written
// as \t or \xNN and a backslash as \\ (del reads these back); --raw prints
// the export's text itself.  batch runs one command per input line in one
// engine session (add, del, kouho, show) and ends every answer with a line
// ".".  A refused edit prints its result, error code and message on the
// standard error stream (for a full user dictionary also how to make room);
// the exit status is then 1.
//
// --lock none starts the engine with ejmtdic_initialize (no locks); files
// and named (the default, as for learn) with ejmtdic_initialize_for_db and
// lock kind 1 or 2, so other processes see each edit at their next lock.
#include "host/ejmt_edit.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <getopt.h>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ejmtdic.h"
#include "host/ejmt_query.h"
#include "progs/common/ejconv.h"
#include "progs/common/ejmt_conv.h"
#include "progs/common/ejmt_key.h"
#include "progs/common/ejmt_report.h"

namespace {

std::string utf8(const char *euc) { return ejmt_conv(euc ? euc : "", "UTF-8", "EUC-JP"); }

// A stored form with its control bytes and backslashes escaped.
std::string escape(const std::string &s)
{
    std::string o;
    for (unsigned char c : s) {
        if (c == '\\') {
            o += "\\\\";
        } else if (c == '\t') {
            o += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            o += b;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o;
}

int hexval(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The reverse of escape(); an unknown escape stays as written.
std::string unescape(const std::string &s)
{
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            o += s[i];
        } else if (s[i + 1] == '\\') {
            o += '\\';
            ++i;
        } else if (s[i + 1] == 't') {
            o += '\t';
            ++i;
        } else if (s[i + 1] == 'x' && i + 3 < s.size() && hexval(s[i + 2]) >= 0 &&
                   hexval(s[i + 3]) >= 0) {
            o += static_cast<char>(hexval(s[i + 2]) * 16 + hexval(s[i + 3]));
            i += 3;
        } else {
            o += s[i];
        }
    }
    return o;
}

// The readable form of a candidate list (UTF-8 text of the export).
std::string kouho_text(const std::string &text)
{
    std::string out;
    if (text.empty())
        return out;
    for (const std::string &rec : ejmt_split(text, '\x14')) {
        std::vector<std::string> f = ejmt_split(rec, '\x11');
        if (f.size() < 4)
            continue;
        out += f[0] + "\t" + f[1] + "\t" + f[3] + "\n";
        if (f.size() < 5 || f[4].empty())
            continue;
        for (const std::string &item : ejmt_split(f[4], '\x13')) {
            size_t m = item.find('\x12');
            std::string stored = item.substr(0, m);
            std::string readable = m == std::string::npos ? "" : item.substr(m + 1);
            out += "\t" + escape(stored) + "\t" + readable + "\n";
        }
    }
    return out;
}

// The form names the user dictionary stores (FORMS is NAME=VALUE,...).
const char *const form_names[] = {"数え方", "変化形", "格助詞"};

// "'POS' is not a part of speech (the parts of speech: ...)" for a part of
// speech (UTF-8) that is neither a name the dictionary lists nor a code of
// one; "" for one that is (or when the list cannot be had).
std::string unknown_pos(const std::string &pos)
{
    if (pos.empty())
        return "";   // the registration's default, 名詞
    for (const auto &c : ejmt_pos_codes)
        if (pos == c.code || pos == c.name)
            return "";
    char *out = nullptr;
    if (ejmtdic_dic_m_pos("", &out) != 0 || !out || !out[0])
        return "";
    std::vector<std::string> names = ejmt_split(utf8(out), '\x11');
    if (std::find(names.begin(), names.end(), pos) != names.end())
        return "";
    std::string list;
    for (const std::string &nm : names) {
        list += (list.empty() ? "" : ", ") + nm;
        for (const auto &c : ejmt_pos_codes)
            if (nm == c.name) {
                list += std::string(" (") + c.code + ")";
                break;
            }
    }
    return "'" + pos + "' is not a part of speech (the parts of speech, by name or code: " + list + ")";
}

// Why `add` could not store an entry as given (arguments a in UTF-8, e in
// EUC-JP): a class that is not one of the part of speech's classes, or a
// form the dictionary has no field for; "" when nothing is against it.
std::string unstorable(const std::vector<std::string> &a, const std::vector<std::string> &e)
{
    char *out = nullptr;
    if (!unknown_pos(a[2]).empty())
        return "";   // the registration judges it, and its refusal is told (run_one)
    if (ejmtdic_dic_y_pos(e[1].c_str(), e[2].c_str(), &out) == 0 && out && out[0]) {
        std::string text = utf8(out);
        std::vector<std::string> classes = ejmt_split(text.substr(0, text.find('\x14')), '\x12');
        if (std::find(classes.begin(), classes.end(), a[4]) == classes.end()) {
            std::string list;
            for (const std::string &c : classes)
                list += (list.empty() ? "" : ", ") + c;
            return "'" + a[4] + "' is not a class of part of speech " + a[2] + " (its classes: " + list + ")";
        }
    }
    if (a.size() > 5 && !a[5].empty()) {
        for (const std::string &pair : ejmt_split(a[5], ',')) {
            std::string name = pair.substr(0, pair.find('='));
            if (std::find_if(std::begin(form_names), std::end(form_names),
                             [&](const char *f) { return name == f; }) == std::end(form_names))
                return "unknown form '" + name + "' (forms: 数え方, 変化形, 格助詞)";
        }
    }
    return "";
}

// The longest word of a headword the user dictionary stores, in EUC-JP
// bytes.
constexpr size_t HEADWORD_WORDMAX = 39;

// The first word of the headword (EUC-JP) longer than that; "".
std::string overlong_word(const std::string &euc)
{
    for (const std::string &w : ejmt_split(euc, ' '))
        if (w.size() > HEADWORD_WORDMAX)
            return w;
    return "";
}

struct session {
    bool raw = false;
    int failed = 0;
};

// Prints the refusal of WHAT with the engine's result and error; with
// `mark` (>= 0), then each file the failure log names since it with what
// the system said (a full disk, a failed read), as learn does.
void refused(const char *what, int rc, int64_t mark = -1)
{
    int code = ejmtdic_get_last_error();
    std::fprintf(stderr, "ejmt: %s refused: result %d: error %d: %s\n", what, rc, code,
                 utf8(ejmtdic_get_err_msg(code)).c_str());
    // Result 1 with 410 is the one refusal of a sound entry: no page can
    // take it and the directory has no room for another page.
    if (std::strcmp(what, "add") == 0 && rc == 1 && code == 410)
        std::fputs("ejmt: the user dictionary is full: no page has room for the entry and its directory\n"
                   "ejmt: takes no more pages.  Make room by deleting entries (ejmt del), or build the\n"
                   "ejmt: dictionary again with a larger directory: list it with 'ejdata dicdump FILE',\n"
                   "ejmt: then compile that listing with 'ejdata dic --kind user --room PAGES' (up to\n"
                   "ejmt: 8190 pages) and the schema and options it was built with (docs/lexicon.md).\n",
                   stderr);
    if (mark >= 0)
        ejmt_log_report("ejmt", mark);
}

// Runs one command (arguments in UTF-8) and prints its answer: 0, 1 refused
// or failed, 2 bad arguments.
int run_one(session &s, const std::vector<std::string> &a)
{
    const std::string &cmd = a[0];
    size_t n = a.size() - 1;
    std::vector<std::string> e;
    for (size_t i = 1; i < a.size(); ++i) {
        std::string t, why;
        if (!ejmt_arg_euc(cmd == "del" && i == 3 ? unescape(a[i]) : a[i], &t, &why)) {
            // a '?' in its place would be registered, deleted or looked up
            std::fprintf(stderr, "ejmt: %s: argument %zu: %s\n", ejconv_escape(cmd).c_str(), i, why.c_str());
            return 2;
        }
        e.push_back(t);
    }
    if (cmd == "add") {
        if (n < 4 || n > 5) {
            std::fprintf(stderr, "usage: ejmt add HEADWORD POS TRANSLATION CLASS [FORMS]\n");
            return 2;
        }
        if (std::string why = unstorable(a, e); !why.empty()) {
            std::fprintf(stderr, "ejmt: add refused: %s\n", ejconv_escape(why).c_str());
            return 1;
        }
        int64_t mark = ejmt_log_mark();
        int rc = ejmtdic_dic_add(e[0].c_str(), e[1].c_str(), e[2].c_str(), e[3].c_str(),
                                 n == 5 ? e[4].c_str() : "");
        if (rc != 0) {
            if (std::string why = unknown_pos(a[2]); !why.empty())
                std::fprintf(stderr, "ejmt: add refused: %s\n", ejconv_escape(why).c_str());
            else if (std::string w = overlong_word(e[0]); !w.empty())
                std::fprintf(stderr, "ejmt: add refused: headword too long: its word '%s' is %zu bytes in "
                                     "EUC-JP, and a word of a headword has at most %zu\n",
                             ejconv_escape(utf8(w.c_str())).c_str(), w.size(), HEADWORD_WORDMAX);
            else if (!ejmt_readonly_refusal("ejmt", "add", mark) && !ejmt_damaged_refusal("ejmt", "add", mark))
                refused("add", rc, mark);
            return 1;
        }
        return 0;
    }
    if (cmd == "del") {
        if (n != 3) {
            std::fprintf(stderr, "usage: ejmt del HEADWORD POS TRANSLATION\n");
            return 2;
        }
        int64_t mark = ejmt_log_mark();
        int rc = ejmtdic_dic_del(e[0].c_str(), e[1].c_str(), e[2].c_str());
        if (rc != 0) {
            if (!ejmt_readonly_refusal("ejmt", "del", mark) && !ejmt_damaged_refusal("ejmt", "del", mark))
                refused("del", rc, mark);
            return 1;
        }
        return 0;
    }
    if (cmd == "kouho" || cmd == "show") {
        if (n != 1) {
            std::fprintf(stderr, "usage: ejmt %s HEADWORD\n", cmd.c_str());
            return 2;
        }
        char *out = nullptr;
        int rc = cmd == "kouho" ? ejmtdic_dic_del_kouho(e[0].c_str(), &out)
                                : ejmtdic_dic_show(e[0].c_str(), &out);
        if (rc != 0 || !out) {
            refused(cmd.c_str(), rc);
            return 1;
        }
        std::string text = utf8(out);
        if (text.empty()) {
            std::fprintf(stderr, "ejmt: no entry for %s\n", ejconv_escape(a[1]).c_str());
            return 1;
        }
        if (s.raw) {
            std::fputs(text.c_str(), stdout);
        } else if (cmd == "kouho") {
            std::fputs(kouho_text(text).c_str(), stdout);
        } else {
            std::fputs(ejmt_show_text(text).c_str(), stdout);
        }
        return 0;
    }
    std::fprintf(stderr, "ejmt: unknown command '%s'\n", cmd.c_str());
    return 2;
}

bool is_edit(const std::string &a) { return a == "add" || a == "del" || a == "kouho" || a == "batch"; }

// Flushes standard output: true, or false after the system's reason on
// standard error when it cannot be written (a full disk, /dev/full, a
// closed pipe or descriptor).
bool flush_out()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    int e = errno;
    std::fprintf(stderr, "ejmt: cannot write to standard output: %s\n", std::strerror(e ? e : EIO));
    return false;
}

} // namespace

bool ejmt_edit(int argc, char **argv, int *status)
{
    // The options before the command word are the host's; parsing stops at
    // the first word.  Anything that is not an editing command is left to
    // the caller, with the option parser set back to the start.
    ejmt_keyopts ko;
    std::string lock = "named";   // the default of every command that locks (ejmt(1))
    session s;
    enum { opt_raw = 256, opt_lock, opt_set, opt_tmpdir, opt_log };
    static const option longopts[] = {
        {"dic", required_argument, nullptr, 'd'},     {"raw", no_argument, nullptr, opt_raw},
        {"lock", required_argument, nullptr, opt_lock}, {"set", required_argument, nullptr, opt_set},
        {"tmpdir", required_argument, nullptr, opt_tmpdir}, {"log", required_argument, nullptr, opt_log},
        {nullptr, 0, nullptr, 0},
    };
    auto not_edit = [] {
        ::optind = 0;
        return false;
    };
    ::opterr = 0;
    ::optind = 0;
    for (int c; (c = ::getopt_long(argc, argv, "+:d:", longopts, nullptr)) != -1;) {
        switch (c) {
        case 'd':
            ko.dicdir = ::optarg;
            break;
        case opt_raw:
            s.raw = true;
            break;
        case opt_lock:
            lock = ::optarg;
            break;
        case opt_tmpdir:
            ko.tmpdir = ::optarg;
            break;
        case opt_log:
            ko.logfile = ::optarg;
            break;
        case opt_set:
            if (!ejmt_key_setting(::optarg, &ko))
                return not_edit();
            break;
        default:
            return not_edit();
        }
    }
    if (::optind >= argc || !is_edit(argv[::optind]))
        return not_edit();
    std::string cmd = argv[::optind];
    std::vector<std::string> args(argv + ::optind + 1, argv + argc);
    if (!args.empty() && args[0] == "--")
        args.erase(args.begin());
    ::optind = 0;
    if (lock != "none" && lock != "files" && lock != "named") {
        std::fprintf(stderr, "ejmt: --lock takes none, files or named\n"
                             "Try 'ejmt --help' for more information.\n");
        *status = 2;
        return true;
    }
    args.insert(args.begin(), cmd);
    if (cmd == "batch" && args.size() != 1) {
        std::fprintf(stderr, "ejmt: usage: ejmt [options] batch < COMMANDS\n");
        *status = 2;
        return true;
    }
    // The commands that change the user dictionary work in the user's own
    // data folder, made on the first of them.
    ko.make_user = cmd == "add" || cmd == "del" || cmd == "batch";
    // Past the file-size limit (ulimit -f) a write then fails (EFBIG) and
    // is told with its file, its temporary removed, instead of the signal
    // ending the program half-way.
    if (ko.make_user)
        std::signal(SIGXFSZ, SIG_IGN);
    std::string key;
    if (ejmt_key_prepare(&ko, "ejmt", &key) != 0) {
        *status = 1;
        return true;
    }
    ejmtdic_enable_morphana();
    int64_t mark = ejmt_log_mark();
    int rc;
    if (lock == "none") {
        rc = ejmtdic_initialize(key.c_str(), EJMTDIC_EUCJP);
    } else {
        ejmtdic_initrec rec = {0, key.c_str(), nullptr, EJMTDIC_EUCJP, 0,
                               static_cast<int16_t>(lock == "files" ? 1 : 2)};
        rc = ejmtdic_initialize_for_db(&rec);
    }
    if (rc != 0) {
        *status = ejmt_startup_error("ejmt", mark);
        ejmt_key_remove();
        return true;
    }
    ejmt_startup_warnings("ejmt", mark);
    if (cmd != "batch") {
        *status = run_one(s, args);
    } else {
        *status = 0;
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            std::vector<std::string> a = ejmt_split(line, '\t');
            bool known = a[0] == "add" || a[0] == "del" || a[0] == "kouho" || a[0] == "show";
            int r = known ? run_one(s, a) : 2;
            if (a[0] == "batch")
                std::fprintf(stderr, "ejmt: batch does not nest\n");
            else if (!known)
                std::fprintf(stderr,
                             "ejmt: unknown command '%s' (a batch line is add, del, kouho or show and its "
                             "arguments, separated by TABs, not blanks)\n",
                             ejconv_escape(a[0]).c_str());
            if (r != 0 && *status == 0)
                *status = r == 2 ? 2 : 1;
            std::fputs(".\n", stdout);
            // Nobody reads the answers any more: the commands after this
            // one are not run.
            if (!flush_out()) {
                *status = 1;
                break;
            }
        }
    }
    if (cmd != "batch" && !flush_out())
        *status = 1;
    if (lock == "none")
        ejmtdic_terminate();
    else
        ejmtdic_terminate_for_db();
    ejmt_key_remove();
    return true;
}
