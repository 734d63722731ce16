// The dictionary queries of the host program (see ejmt_query.h).
//
// Readable output, UTF-8:
//   show    per entry  WORD<TAB>POS<TAB>POSNAME<TAB>FLAGS   (*, #, *# or -)
//           per translation  <TAB>FORM<TAB>MARKS[<TAB>FIELDS]
//           a blank line between entries;
//   genkei  one item per line;
//   mpos    one part of speech per line: NAME, and <TAB>CODE where the
//           registration takes a code for it;
//   ypos    one class per line, the default followed by <TAB>*.
// --raw prints the export's text itself (converted to UTF-8, separator
// bytes kept, nothing added); --json its fields as one JSON value
// (ejmt_query_json, docs/output.md).
#include "host/ejmt_query.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "ejmtdic.h"
#include "host/ejmt_edit.h"
#include "host/ejmt_format.h"
#include "progs/common/ejconv.h"
#include "progs/common/ejmt_conv.h"
#include "progs/common/ejmt_key.h"
#include "progs/common/ejmt_report.h"

namespace {

// The display text of the headword display, one block per entry.
std::string show_text(const std::string &text)
{
    std::string out;
    for (const std::string &block : ejmt_split(text, '\x14')) {
        std::vector<std::string> f = ejmt_split(block, '\x11');
        if (f.size() < 9)
            continue;
        std::string flags;
        if (f[3] == "*")
            flags += "*";
        if (f[4] == "#")
            flags += "#";
        if (flags.empty())
            flags = "-";
        if (!out.empty())
            out += "\n";
        out += f[0] + "\t" + f[1] + "\t" + f[6] + "\t" + flags + "\n";
        if (f[8].empty())
            continue;
        for (const std::string &row : ejmt_split(f[8], '\x13')) {
            size_t m = row.find('\x12');
            std::string form = row.substr(0, m);
            std::string rest = m == std::string::npos ? "" : row.substr(m + 1);
            size_t bar = rest.find('|');
            out += "\t" + form + "\t" + rest.substr(0, bar);
            if (bar != std::string::npos)
                out += "\t" + rest.substr(bar + 1);
            out += "\n";
        }
    }
    return out;
}

// The parts of speech of mpos, one a line: the name, and where the
// registration takes a code for it, a TAB and the code (名詞<TAB>n), as a
// refused add lists them.
std::string mpos_text(const std::string &text)
{
    std::string out;
    if (text.empty())
        return out;
    for (const std::string &name : ejmt_split(text, '\x11')) {
        out += name;
        for (const ejmt_pos_code &c : ejmt_pos_codes)
            if (name == c.name) {
                out += std::string("\t") + c.code;
                break;
            }
        out += "\n";
    }
    return out;
}

std::string lines_text(const std::string &text, bool ypos)
{
    std::string out;
    if (text.empty())
        return out;
    std::string t = text;
    std::string dflt;
    size_t d = t.find('\x14');
    if (ypos && d != std::string::npos) {
        dflt = t.substr(d + 1);
        t = t.substr(0, d);
    }
    char sep = ypos ? '\x12' : '\x11';
    for (const std::string &item : ejmt_split(t, sep)) {
        out += item;
        if (ypos && d != std::string::npos && item == dflt) {
            out += "\t*";
            dflt.clear();
        }
        out += "\n";
    }
    return out;
}

} // namespace

std::string ejmt_show_text(const std::string &text) { return show_text(text); }

bool ejmt_query(int argc, char **argv, int *status)
{
    // The options before the query word are the host's; parsing stops at
    // the first word.  Anything that is not a query (or an option error)
    // is left to the caller, with the option parser set back to the start.
    ejmt_keyopts ko;
    bool raw = false, asjson = false;
    enum { opt_json = 256, opt_raw, opt_set, opt_tmpdir, opt_log, opt_version };
    static const option longopts[] = {
        {"dic", required_argument, nullptr, 'd'},     {"json", no_argument, nullptr, opt_json},
        {"raw", no_argument, nullptr, opt_raw},       {"set", required_argument, nullptr, opt_set},
        {"tmpdir", required_argument, nullptr, opt_tmpdir}, {"log", required_argument, nullptr, opt_log},
        {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, opt_version},
        {nullptr, 0, nullptr, 0},
    };
    auto not_query = [] {
        ::optind = 0;   // a fresh scan for the caller's parser
        return false;
    };
    ::opterr = 0;
    ::optind = 0;
    for (int c; (c = ::getopt_long(argc, argv, "+:d:h", longopts, nullptr)) != -1;) {
        switch (c) {
        case 'd':
            ko.dicdir = ::optarg;
            break;
        case opt_json:
            asjson = true;
            break;
        case opt_raw:
            raw = true;
            break;
        case opt_tmpdir:
            ko.tmpdir = ::optarg;
            break;
        case opt_log:
            ko.logfile = ::optarg;
            break;
        case opt_set:
            if (!ejmt_key_setting(::optarg, &ko))
                return not_query();
            break;
        default:   // help, version, an unknown option or a missing value
            return not_query();
        }
    }
    if (::optind >= argc)
        return not_query();
    std::string cmd = argv[::optind];
    if (cmd != "show" && cmd != "genkei" && cmd != "mpos" && cmd != "ypos")
        return not_query();
    std::vector<std::string> args(argv + ::optind + 1, argv + argc);
    if (!args.empty() && args[0] == "--")
        args.erase(args.begin());
    ::optind = 0;
    size_t need = cmd == "mpos" ? 0 : 1;
    size_t most = cmd == "mpos" ? 1 : cmd == "ypos" ? 2 : 1;
    if (args.size() < need || args.size() > most) {
        std::fprintf(stderr,
                     "ejmt: usage: ejmt [options] [--raw|--json] %s %s\n"
                     "Try 'ejmt --help' for more information.\n",
                     cmd.c_str(), cmd == "mpos" ? "[WORD]" : cmd == "ypos" ? "POS [TRANSLATION]" : "WORD");
        *status = 2;
        return true;
    }
    std::vector<std::string> euc;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string t, why;
        if (!ejmt_arg_euc(args[i], &t, &why)) {
            // a '?' in its place would be looked up
            std::fprintf(stderr, "ejmt: %s: argument %zu: %s\n", cmd.c_str(), i + 1, why.c_str());
            *status = 2;
            return true;
        }
        euc.push_back(t);
    }
    std::string key;
    if (ejmt_key_prepare(&ko, "ejmt", &key) != 0) {
        *status = 1;
        return true;
    }
    ejmtdic_enable_morphana();
    int64_t mark = ejmt_log_mark();
    if (ejmtdic_initialize(key.c_str(), EJMTDIC_EUCJP) != 0) {
        *status = ejmt_startup_error("ejmt", mark);
        ejmt_key_remove();
        return true;
    }
    ejmt_startup_warnings("ejmt", mark);
    char *out = nullptr;
    int rc;
    if (cmd == "show")
        rc = ejmtdic_dic_show(euc[0].c_str(), &out);
    else if (cmd == "genkei")
        rc = ejmtdic_dic_genkei(euc[0].c_str(), &out);
    else if (cmd == "mpos")
        rc = ejmtdic_dic_m_pos(euc.empty() ? "" : euc[0].c_str(), &out);
    else
        rc = ejmtdic_dic_y_pos(euc[0].c_str(), euc.size() > 1 ? euc[1].c_str() : "", &out);
    *status = 0;
    if (rc != 0 || !out) {
        *status = ejmt_engine_error("ejmt", cmd.c_str());
    } else if (cmd == "show" && !out[0]) {
        std::fprintf(stderr, "ejmt: no entry for %s\n", ejconv_escape(args[0]).c_str());
        *status = 1;
    } else {
        std::string text = ejmt_conv(out, "UTF-8", "EUC-JP");
        if (raw)
            std::fputs(text.c_str(), stdout);
        else if (asjson)
            std::printf("%s\n", ejmt_query_json(cmd, text).c_str());
        else if (cmd == "show")
            std::fputs(show_text(text).c_str(), stdout);
        else if (cmd == "mpos")
            std::fputs(mpos_text(text).c_str(), stdout);
        else
            std::fputs(lines_text(text, cmd == "ypos").c_str(), stdout);
    }
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && *status == 0) {
        std::fprintf(stderr, "ejmt: cannot write to standard output: %s\n", std::strerror(errno));
        *status = 1;
    }
    ejmtdic_terminate();
    ejmt_key_remove();
    return true;
}
