// The host's one command line (see ejmt_cli.h).
#include "host/ejmt_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <sys/stat.h>

#include "progs/common/ejmt_user.h"

namespace {

// Which commands an option serves: bits of the kinds below.
enum {
    K_ANALYSE = 1,   // no command word
    K_QUERY = 2,     // show, genkei, mpos, ypos
    K_EDIT = 4,      // add, del, kouho, batch
    K_LEARN = 8,
    K_DUMP = 16,     // cdbdump
    K_ENGINE = K_ANALYSE | K_QUERY | K_EDIT | K_LEARN,
};

struct optrow {
    const char *lng;   // long name, without "--"
    char shrt;         // short letter, or 0
    bool value;        // takes a value
    int kinds;
};

const optrow options[] = {
    {"dic", 'd', true, K_ENGINE},        {"tmpdir", 0, true, K_ENGINE},
    {"log", 0, true, K_ENGINE},          {"set", 0, true, K_ENGINE},
    {"help", 'h', false, ~0},            {"version", 0, false, K_ANALYSE},
    {"json", 0, false, K_ANALYSE | K_QUERY}, {"format", 0, true, K_ANALYSE},
    {"lines", 0, false, K_ANALYSE},      {"null", 'z', false, K_ANALYSE},
    {"raw", 0, false, K_QUERY | K_EDIT}, {"lock", 0, true, K_EDIT | K_LEARN},
    {"corpus", 0, true, K_LEARN},        {"name", 0, true, K_LEARN},
    {"renew-every", 0, true, K_LEARN},   {"quiet", 'q', false, K_LEARN},
};

struct cmdrow {
    const char *name;
    int kind;
    const char *usage;   // after "usage: ejmt [options] "
    const char *args;    // the arguments, for the list of commands
    const char *what;    // what it does, one line
    const char *more;    // lines of its --help under that one, or nullptr
};

const cmdrow commands[] = {
    {"learn", K_LEARN, "learn [FILE|-]", "[FILE|-]",
     "learn a text into a corpus database", nullptr},
    {"cdbdump", K_DUMP, "cdbdump FILE", "FILE", "print a corpus database", nullptr},
    {"show", K_QUERY, "[--raw|--json] show WORD", "WORD",
     "a word's dictionary entries and translations", nullptr},
    {"genkei", K_QUERY, "[--raw|--json] genkei WORD", "WORD",
     "the candidate base forms of a word", nullptr},
    {"mpos", K_QUERY, "[--raw|--json] mpos [WORD]", "[WORD]",
     "the parts of speech a word may be added as", nullptr},
    {"ypos", K_QUERY, "[--raw|--json] ypos POS [TRANSLATION]", "POS [TRANSLATION]",
     "the classes a translation may take under POS", nullptr},
    {"add", K_EDIT, "[--lock none|files|named] [--raw] add HEADWORD POS TRANSLATION CLASS [FORMS]",
     "HEADWORD POS TRANSLATION CLASS [FORMS]", "register a word in your user dictionary",
     "POS is a code or Japanese name of a part of speech, as 'ejmt mpos [WORD]' lists them;\n"
     "CLASS one of its conjugation classes, as 'ejmt ypos POS [TRANSLATION]' lists them;\n"
     "FORMS NAME=VALUE pairs joined by commas (names: 数え方, 変化形, 格助詞).\n"},
    {"del", K_EDIT, "[--lock none|files|named] del HEADWORD POS TRANSLATION", "HEADWORD POS TRANSLATION",
     "remove a translation from your user dictionary", nullptr},
    {"kouho", K_EDIT, "[--lock none|files|named] [--raw] kouho HEADWORD", "HEADWORD",
     "the user entries a headword reaches (for del)", nullptr},
    {"batch", K_EDIT, "[--lock none|files|named] [--raw] batch < COMMANDS", "< COMMANDS",
     "run add, del, kouho, show lines from the input",
     "One command a line: its word and arguments separated by TABs (not blanks).\n"},
};

const cmdrow *find_cmd(const std::string &w)
{
    for (const cmdrow &c : commands)
        if (w == c.name)
            return &c;
    return nullptr;
}

// The option row an argument names ("--name", "--name=value", "-x",
// "-xVALUE"), or nullptr; *inline_value tells whether its value is in the
// argument itself.
const optrow *find_opt(const std::string &a, bool *inline_value)
{
    *inline_value = false;
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
        std::string name = a.substr(2, a.find('=') - 2);
        const optrow *prefix = nullptr;   // the one option the name begins, as getopt_long takes it
        int prefixes = 0;
        for (const optrow &o : options) {
            if (name == o.lng) {
                prefix = &o;
                prefixes = 1;
                break;
            }
            if (!name.empty() && std::strncmp(o.lng, name.c_str(), name.size()) == 0) {
                prefix = &o;
                ++prefixes;
            }
        }
        if (prefixes != 1)
            return nullptr;
        *inline_value = a.find('=') != std::string::npos;
        return prefix;
    }
    if (a.size() >= 2 && a[0] == '-' && a[1] != '-')
        for (const optrow &o : options)
            if (o.shrt && a[1] == o.shrt) {
                *inline_value = o.value && a.size() > 2;
                return &o;
            }
    return nullptr;
}

// The edit distance of two short names (letters inserted, removed,
// changed or two neighbours swapped).
size_t distance(const std::string &a, const std::string &b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        for (size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// " (did you mean '--NAME'?)" for the option nearest a long name that is
// none, "" when none is near.
std::string nearest_option(const std::string &arg)
{
    std::string name = arg.substr(2, arg.find('=') - 2);
    const char *best = nullptr;
    size_t bestd = 0;
    for (const optrow &o : options) {
        size_t dd = distance(name, o.lng);
        if (!best || dd < bestd) {
            best = o.lng;
            bestd = dd;
        }
    }
    std::string also = "user-dir";
    if (distance(name, also) < bestd) {
        best = "user-dir";
        bestd = distance(name, also);
    }
    if (!best || bestd > 2 || bestd * 2 > name.size())
        return "";
    return std::string(" (did you mean '--") + best + "'?)";
}

int usage_error(const std::string &who, const std::string &what)
{
    std::fprintf(stderr, "%s: %s\nTry 'ejmt --help' for more information.\n", who.c_str(), what.c_str());
    return 2;
}

std::string command_list()
{
    std::string l;
    for (const cmdrow &c : commands)
        l += (l.empty() ? "" : ", ") + std::string(c.name);
    return l;
}

bool exists(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

} // namespace

int ejmt_cli_parse(int argc, char **argv, ejmt_cmdline *cl)
{
    std::vector<std::string> opts, args, rest;   // rest: "--" and after
    const cmdrow *cmd = nullptr;
    bool first = true;   // no argument seen yet
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            rest.assign(argv + i, argv + argc);
            break;
        }
        bool inl;
        const optrow *o = a.size() > 1 && a[0] == '-' ? find_opt(a, &inl) : nullptr;
        bool words = cmd && (cmd->kind & (K_QUERY | K_EDIT));
        if (o) {
            opts.push_back(a);
            if (o->value && !inl && i + 1 < argc)
                opts.push_back(argv[++i]);
            if (o->shrt == 'h')
                cl->help = true;
            continue;
        }
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            // Refused here, before a value it was meant to take is read as
            // a command word or a file.
            std::string what = "unknown option '" + a.substr(0, a.find('=')) + "'" + nearest_option(a);
            if (cmd && !(cmd->kind & (K_QUERY | K_EDIT))) {
                std::fprintf(stderr, "ejmt %s: %s\nTry 'ejmt %s --help' for more information.\n", cmd->name,
                             what.c_str(), cmd->name);
                return 2;
            }
            return usage_error("ejmt", what);
        }
        if (a.size() > 1 && a[0] == '-' && (!words || a[1] == '-')) {
            opts.push_back(a);   // an unknown option: the command's parser names it
            continue;
        }
        if (first && !cmd) {
            first = false;
            if ((cmd = find_cmd(a)))
                continue;
            if (a != "-" && !exists(a) && a.find('/') == std::string::npos && a.find('.') == std::string::npos)
                return usage_error("ejmt", "unknown command '" + a + "' (commands: " + command_list() +
                                               "; any other word is a FILE to analyse)");
        }
        args.push_back(a);
    }
    int kind = cmd ? cmd->kind : K_ANALYSE;
    cl->cmd = cmd ? cmd->name : "";
    std::string who = cmd ? std::string("ejmt ") + cmd->name : "ejmt";
    for (size_t i = 0; i < opts.size(); ++i) {
        bool inl;
        const optrow *o = find_opt(opts[i], &inl);
        if (!o) {
            // The analysis, learn and cdbdump parsers name it themselves.
            if (kind & (K_QUERY | K_EDIT))
                return usage_error("ejmt", "unknown option '" + opts[i] + "'");
            continue;
        }
        std::string name = opts[i].substr(0, opts[i].find('='));
        if (name == "--set") {
            std::string nv = inl ? opts[i].substr(6) : i + 1 < opts.size() ? opts[i + 1] : "";
            if (nv.find('=') == std::string::npos || nv[0] == '=')
                return usage_error("ejmt", "--set needs NAME=VALUE, not '" + nv + "'");
        }
        if (std::strcmp(o->lng, "set") == 0) {
            // A user folder named twice, as two different folders: which
            // one was meant cannot be told.
            std::string nv = inl ? opts[i].substr(opts[i].find('=') + 1) : i + 1 < opts.size() ? opts[i + 1] : "";
            std::string err;
            if (nv.rfind("EJPATH_USER=", 0) == 0 && !ejmt_user_agrees(nv.substr(12), &err))
                return usage_error("ejmt", err);
        }
        if (!(o->kinds & kind))
            return usage_error(who, "option '" + name + "' does not apply to " + (cmd ? cmd->name : "the analysis"));
        if (o->value && !inl && i + 1 == opts.size() && (kind & (K_QUERY | K_EDIT)))
            return usage_error("ejmt", "option '" + name + "' needs a value");
        if (o->value && !inl)
            ++i;
    }
    // The command's own parser reads the options before the command word
    // (queries and edits stop at it) or anywhere (the rest, which then get
    // their arguments after a "--").
    cl->argv.assign(1, argv[0]);
    if (kind & (K_QUERY | K_EDIT)) {
        cl->argv.insert(cl->argv.end(), opts.begin(), opts.end());
        cl->argv.push_back(cmd->name);
        cl->argv.insert(cl->argv.end(), args.begin(), args.end());
        cl->argv.insert(cl->argv.end(), rest.begin(), rest.end());
        return 0;
    }
    if (cmd)
        cl->argv.push_back(cmd->name);
    cl->argv.insert(cl->argv.end(), opts.begin(), opts.end());
    if (!args.empty() || !rest.empty())
        cl->argv.push_back("--");
    cl->argv.insert(cl->argv.end(), args.begin(), args.end());
    if (!rest.empty())
        cl->argv.insert(cl->argv.end(), rest.begin() + 1, rest.end());
    return 0;
}

int ejmt_cli_usage(const std::string &cmd)
{
    const cmdrow *c = find_cmd(cmd);
    if (!c)
        return 1;
    std::printf("usage: ejmt [options] %s\n"
                "%c%s.\n%s"
                "options of every command: -d, --dic DIR; --tmpdir DIR; --log FILE; --set NAME=VALUE;\n"
                "--user-dir DIR|none.  See 'ejmt --help' and ejmt(1).\n",
                c->usage, c->what[0] - 'a' + 'A', c->what + 1, c->more ? c->more : "");
    return ejmt_cli_flushed(("ejmt " + cmd).c_str());
}

int ejmt_cli_flushed(const char *who)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    int e = errno;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", who, std::strerror(e ? e : EIO));
    return 1;
}

void ejmt_cli_list(FILE *to)
{
    for (const cmdrow &c : commands) {
        std::string head = std::string(c.name) + " " + c.args;
        if (head.size() > 28)
            std::fprintf(to, "  %s\n  %-28s %s\n", head.c_str(), "", c.what);
        else
            std::fprintf(to, "  %-28s %s\n", head.c_str(), c.what);
    }
}
