// How the host programs report (see ejmt_report.h).
#include "progs/common/ejmt_report.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ejmtdic.h"
#include "progs/common/ejmt_conv.h"
#include "progs/common/ejmt_key.h"
#include "progs/common/ejmt_user.h"

namespace {

// Names read back from the failure log, at most; the rest are counted.
constexpr int max_listed = 20;
constexpr int64_t max_read = 64 * 1024;

// True when the text is printable as it is: no control byte but tab.
bool plain(const std::string &s)
{
    for (unsigned char c : s)
        if (c < 0x20 && c != '\t')
            return false;
    return true;
}

// The bytes a JSON string cannot hold as they are: control bytes, '"', '\\'.
constexpr auto json_esc = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

} // namespace

char *ejmt_json_write(char *p, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    const auto *d = reinterpret_cast<const unsigned char *>(s.data());
    size_t n = s.size(), i = 0;
    *p++ = '"';
    if (n <= 16) {
        // a short text: copied while it is scanned
        for (; i < n && !json_esc[d[i]]; ++i)
            p[i] = static_cast<char>(d[i]);
    } else {
        while (i < n && !json_esc[d[i]])
            ++i;
        std::memcpy(p, d, i);   // the common case: all of it
    }
    p += i;
    for (; i < n; ++i) {
        unsigned char c = d[i];
        if (!json_esc[c]) {
            *p++ = static_cast<char>(c);
        } else if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(c);
        } else {
            const char b[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            std::memcpy(p, b, sizeof b);
            p += sizeof b;
        }
    }
    *p++ = '"';
    return p;
}

void ejmt_json_append(std::string *out, std::string_view s)
{
    const auto *d = reinterpret_cast<const unsigned char *>(s.data());
    size_t n = s.size(), i = 0;
    while (i < n && !json_esc[d[i]])
        ++i;
    size_t at = out->size();
    if (i == n) {
        // the common case: nothing to escape, one copy between the quotes
        out->append(n + 2, '"');
        if (n)
            std::memcpy(out->data() + at + 1, d, n);
        return;
    }
    out->resize(at + ejmt_json_room(n));
    char *e = ejmt_json_write(out->data() + at, s);
    out->resize(static_cast<size_t>(e - out->data()));
}

std::string ejmt_json(std::string_view s)
{
    std::string o;
    ejmt_json_append(&o, s);
    return o;
}

int ejmt_engine_error(const char *prog, const char *what)
{
    int code = ejmtdic_get_last_error();
    std::fprintf(stderr, "%s: %s failed: error %d: %s\n", prog, what, code,
                 ejmt_conv(ejmtdic_get_err_msg(code), "UTF-8", "EUC-JP").c_str());
    return 1;
}

bool ejmt_sentence_refused(int code)
{
    return code == 913;
}

void ejmt_sentence_left_out(const char *prog, const std::string &where)
{
    int code = ejmtdic_get_last_error();
    std::fprintf(stderr, "%s: %sa sentence is left out: error %d: %s\n", prog, where.c_str(), code,
                 ejmt_conv(ejmtdic_get_err_msg(code), "UTF-8", "EUC-JP").c_str());
}

bool ejmt_refusals_stuck(long refused, size_t bytes)
{
    return refused > 0 && static_cast<unsigned long>(refused) > bytes;
}

void ejmt_refusals_stop(const char *prog, const std::string &where, long refused, const char *rest)
{
    std::fprintf(stderr, "%s: %sthe engine refused %ld sentences in a row without reading further; the rest of the "
                 "input is not %s\n", prog, where.c_str(), refused, rest);
}

int ejmt_left_out_status(const char *prog, int left_out, int analysed)
{
    std::fprintf(stderr, "%s: %d sentence%s left out, %d analysed\n", prog, left_out, left_out == 1 ? "" : "s",
                 analysed);
    return 1;
}

int64_t ejmt_log_mark()
{
    struct stat st;
    const std::string &log = ejmt_key_logfile();
    if (log.empty() || ::stat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<int64_t>(st.st_size);
}

namespace {

// One line of the failure log: the path, and what was said about it ("" for
// a file that is absent).
struct logline {
    std::string path, why;
};

// The failure log's lines after `mark`, at most max_read bytes of them (a
// line cut by the limit is left out), a line the same as the one before it
// once.  Only a regular file is read back (a
// log named /dev/stderr is not).
std::vector<logline> log_since(int64_t mark)
{
    std::vector<logline> out;
    const std::string &log = ejmt_key_logfile();
    struct stat st;
    if (log.empty() || ::stat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= mark)
        return out;
    FILE *f = std::fopen(log.c_str(), "rb");
    if (!f)
        return out;
    std::string text;
    if (std::fseek(f, static_cast<long>(mark), SEEK_SET) == 0) {
        char buf[4096];
        size_t n;
        while (static_cast<int64_t>(text.size()) < max_read && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
    }
    std::fclose(f);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            break;
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.empty())
            continue;
        size_t tab = line.rfind('\t');
        logline l = tab == std::string::npos ? logline{line, ""} : logline{line.substr(0, tab), line.substr(tab + 1)};
        // A step the engine tries twice (a lock taken again after a
        // reload) logs the same line twice: it is told once.
        if (!out.empty() && out.back().path == l.path && out.back().why == l.why)
            continue;
        out.push_back(std::move(l));
    }
    return out;
}

std::string shown(const std::string &s) { return plain(s) ? s : ejmt_json(s); }

// True for a file the engine does without when it is absent: a control
// file ("*.ctl", made at its first repair), the patch and the mask
// dictionaries.  The engine logs their absence like any other; the host
// does not list it.
bool optional_file(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base == "ejpatch.dic" || base == "ejmask.dic")
        return true;
    return base.size() > 4 && base.compare(base.size() - 4, 4, ".ctl") == 0;
}

// True for a file whose refusal the engine tells on standard error itself
// (the patch dictionary's two lines): its line in the failure log is not
// told a second time.
bool told_by_engine(const logline &l)
{
    size_t slash = l.path.rfind('/');
    return !l.why.empty() && l.path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                                            "ejpatch.dic") == 0;
}

} // namespace

namespace {

// A path as short as it can be told from the current folder: relative
// when it lies beneath it.
std::string from_here(const std::string &p)
{
    char here[4096];
    if (!::getcwd(here, sizeof here))
        return p;
    std::string h = here;
    if (h != "/" && p.size() > h.size() + 1 && p.compare(0, h.size(), h) == 0 && p[h.size()] == '/')
        return p.substr(h.size() + 1);
    return p;
}

// After error 211 (no settings dictionary): when the dictionary folder
// holds the settings' source and not the compiled file, as the source
// folder data/ does, says so and names the compiled sample data.
void source_folder_hint(const char *prog)
{
    const std::string &dic = ejmt_key_dicdir();
    struct stat st;
    if (dic.empty() || ::stat((dic + "/ejcustom.dic").c_str(), &st) == 0 ||
        ::stat((dic + "/ejcustom.txt").c_str(), &st) != 0)
        return;
    std::string sample = ejmt_key_sampledir();
    if (sample.empty()) {
        std::fprintf(stderr, "%s: %s is a folder of sources (ejcustom.txt, not the compiled ejcustom.dic): "
                             "compile them with ejdata first\n",
                     prog, shown(from_here(dic)).c_str());
        return;
    }
    std::string s = shown(from_here(sample));
    std::fprintf(stderr, "%s: %s is a folder of sources (ejcustom.txt, not the compiled ejcustom.dic): the "
                         "compiled folder is %s (--dic %s)\n",
                 prog, shown(from_here(dic)).c_str(), s.c_str(), s.c_str());
}

// How to start again with an empty user dictionary in place of `path`, a
// damaged one, and how to learn more of its fault.
void start_again(const char *prog, const std::string &path)
{
    // A user folder of the user's own starts a new user dictionary from
    // the master when it holds none; the dictionary folder's own is the
    // master's copy.
    std::string master = shown(ejmt_key_dicdir() + "/ejuser.master");
    if (ejmt_key_userdir() != ejmt_key_dicdir())
        std::fprintf(stderr, "%s: to start again with an empty user dictionary, move %s out of its folder: the next "
                             "edit makes a new one from %s\n",
                     prog, shown(path).c_str(), master.c_str());
    else
        std::fprintf(stderr, "%s: to start again with an empty user dictionary, copy %s over %s\n", prog,
                     master.c_str(), shown(path).c_str());
    std::fprintf(stderr, "%s: ('ejdata dicdump --check %s' names the fault; 'ejdata dicdump' lists the "
                         "entries it can still read)\n",
                 prog, shown(path).c_str());
}

} // namespace

int ejmt_startup_error(const char *prog, int64_t mark)
{
    ejmt_engine_error(prog, "initialize");
    std::fprintf(stderr, "%s: dictionary folder: %s\n", prog, ejmt_key_dicdir().c_str());
    ejmt_log_report(prog, mark);
    if (ejmtdic_get_last_error() == 211)
        source_folder_hint(prog);
    // A damaged main user dictionary (error 213, the failure log naming it
    // with what is wrong) fails every start until it is replaced: how.
    if (ejmtdic_get_last_error() == 213)
        for (const logline &l : log_since(mark))
            if (!l.why.empty() && l.path == ejmt_key_userdir() + "/" + EJMT_USERDIC) {
                start_again(prog, l.path);
                break;
            }
    return 1;
}

void ejmt_log_report(const char *prog, int64_t mark)
{
    int listed = 0, more = 0;
    for (const logline &l : log_since(mark)) {
        struct stat st;
        if ((l.why.empty() && optional_file(l.path) && ::lstat(l.path.c_str(), &st) != 0) || told_by_engine(l))
            continue;
        if (listed == max_listed) {
            ++more;
            continue;
        }
        ++listed;
        if (!l.why.empty())
            std::fprintf(stderr, "%s: %s: %s\n", prog, shown(l.path).c_str(), shown(l.why).c_str());
        else if (::stat(l.path.c_str(), &st) == 0)
            std::fprintf(stderr, "%s: %s: cannot be used\n", prog, shown(l.path).c_str());
        else
            std::fprintf(stderr, "%s: not found: %s\n", prog, shown(l.path).c_str());
    }
    if (more)
        std::fprintf(stderr, "%s: and %d more (see %s)\n", prog, more, ejmt_key_logfile().c_str());
}

void ejmt_startup_warnings(const char *prog, int64_t mark)
{
    int listed = 0;
    for (const logline &l : log_since(mark))
        if (!l.why.empty() && !told_by_engine(l) && listed++ < max_listed)
            std::fprintf(stderr, "%s: warning: %s: %s\n", prog, shown(l.path).c_str(), shown(l.why).c_str());
}

bool ejmt_readonly_refusal(const char *prog, const char *what, int64_t mark)
{
    for (const logline &l : log_since(mark))
        if (l.why.compare(0, 9, "read-only") == 0) {
            std::fprintf(stderr, "%s: %s refused: %s is %s\n", prog, what, shown(l.path).c_str(),
                         shown(l.why).c_str());
            return true;
        }
    return false;
}

bool ejmt_damaged_refusal(const char *prog, const char *what, int64_t mark)
{
    for (const logline &l : log_since(mark)) {
        if (l.why.compare(0, 9, "damaged (") != 0)
            continue;
        std::fprintf(stderr, "%s: %s refused: %s is %s\n", prog, what, shown(l.path).c_str(), shown(l.why).c_str());
        start_again(prog, l.path);
        return true;
    }
    return false;
}
