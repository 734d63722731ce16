// The dictionary queries of the host program (see ejmt_query.h).
//
// Readable output, UTF-8:
//   show    per entry  WORD<TAB>POS<TAB>POSNAME<TAB>FLAGS   (*, #, *# or -)
//           per translation  <TAB>FORM<TAB>MARKS[<TAB>FIELDS]
//           a blank line between entries;
//   genkei, mpos  one item per line;
//   ypos    one class per line, the default followed by <TAB>*.
// --raw prints the export's text itself (converted to UTF-8, separator
// bytes kept, nothing added); --json the same as one JSON string.
#include "host/ejmt_query.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ejmtdic.h"
#include "host/ejmt_conv.h"
#include "host/ejmt_key.h"

namespace {

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> v;
    size_t at = 0;
    for (;;) {
        size_t e = s.find(sep, at);
        v.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
        if (e == std::string::npos)
            return v;
        at = e + 1;
    }
}

std::string json(const std::string &s)
{
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o + "\"";
}

// The display text of the headword display, one block per entry.
std::string show_text(const std::string &text)
{
    std::string out;
    for (const std::string &block : split(text, '\x14')) {
        std::vector<std::string> f = split(block, '\x11');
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
        for (const std::string &row : split(f[8], '\x13')) {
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
    for (const std::string &item : split(t, sep)) {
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

bool ejmt_query(int argc, char **argv, int *status)
{
    std::string dicdir, cmd;
    bool raw = false, asjson = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (cmd.empty() && a == "--raw") {
            raw = true;
        } else if (cmd.empty() && a == "--json") {
            asjson = true;
        } else if (cmd.empty() && (a == "-d" || a == "--dic") && i + 1 < argc) {
            dicdir = argv[++i];
        } else if (cmd.empty() && a.rfind("--dic=", 0) == 0) {
            dicdir = a.substr(6);
        } else if (cmd.empty() && !a.empty() && a[0] == '-') {
            if (a == "-h" || a == "--help" || a == "--version" || a == "-")
                return false;
            continue;
        } else if (cmd.empty()) {
            if (a != "show" && a != "genkei" && a != "mpos" && a != "ypos")
                return false;
            cmd = a;
        } else {
            args.push_back(a);
        }
    }
    if (cmd.empty())
        return false;
    size_t need = cmd == "mpos" ? 0 : 1;
    size_t most = cmd == "mpos" ? 1 : cmd == "ypos" ? 2 : 1;
    if (args.size() < need || args.size() > most) {
        std::fprintf(stderr, "usage: ejmt [--dic DIR] [--raw|--json] %s %s\n", cmd.c_str(),
                     cmd == "mpos" ? "[WORD]" : cmd == "ypos" ? "POS [TRANSLATION]" : "WORD");
        *status = 2;
        return true;
    }
    std::string key, err;
    ejmt_keyopts ko;
    ko.dicdir = dicdir;
    if (ejmt_key_setup(ko, &key, &err) != 0) {
        std::fprintf(stderr, "ejmt: %s\n", err.c_str());
        *status = 1;
        return true;
    }
    ejmtdic_enable_morphana();
    if (ejmtdic_initialize(key.c_str(), EJMTDIC_EUCJP) != 0) {
        int code = ejmtdic_get_last_error();
        std::fprintf(stderr, "ejmt: initialize failed: error %d: %s\n", code,
                     ejmt_conv(ejmtdic_get_err_msg(code), "UTF-8", "EUC-JP").c_str());
        ejmt_key_remove();
        *status = 1;
        return true;
    }
    std::vector<std::string> euc;
    for (const std::string &a : args)
        euc.push_back(ejmt_conv(a, "EUC-JP", "UTF-8"));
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
        int code = ejmtdic_get_last_error();
        std::fprintf(stderr, "ejmt: %s failed: error %d: %s\n", cmd.c_str(), code,
                     ejmt_conv(ejmtdic_get_err_msg(code), "UTF-8", "EUC-JP").c_str());
        *status = 1;
    } else {
        std::string text = ejmt_conv(out, "UTF-8", "EUC-JP");
        if (raw)
            std::fputs(text.c_str(), stdout);
        else if (asjson)
            std::printf("%s\n", json(text).c_str());
        else if (cmd == "show")
            std::fputs(show_text(text).c_str(), stdout);
        else
            std::fputs(lines_text(text, cmd == "ypos").c_str(), stdout);
    }
    std::fflush(stdout);
    ejmtdic_terminate();
    ejmt_key_remove();
    return true;
}
