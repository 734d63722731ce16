// Search paths, file finding and the failure log (see cpath.h).
#include "env/cpath.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "env/dsw.h"
#include "env/rval.h"
#include "plat/plat_file.h"
#include "plat/plat_lock.h"

namespace {

const char *const kindvals[2][4] = {
    {"EJPATH", "EJPATH_TECH", "EJPATH_USER", "EJPATH_CTL"},
    {nullptr, "JEPATH_TECH", "JEPATH_USER", "JEPATH_CTL"},
};

// Copies s into out when it fits with its NUL; else leaves out "".
void put_out(char *out, size_t outsz, std::string_view s)
{
    if (!out || outsz == 0)
        return;
    if (s.size() < outsz) {
        std::memcpy(out, s.data(), s.size());
        out[s.size()] = '\0';
    } else {
        out[0] = '\0';
    }
}

// plat_canonpath, remembered while the configuration values are held
// (start-up finds some twenty files in the same few folders); outside a
// hold every call asks the file system.
int canon(const std::string &path, char *out, size_t outsz)
{
    struct memo {
        std::string path, canon;
        int r;
    };
    static std::vector<memo> memos;
    static unsigned memo_gen = 0;
    unsigned gen = rval_held();
    if (!gen)
        return plat_canonpath(path.c_str(), out, outsz);
    if (gen != memo_gen) {
        memos.clear();
        memo_gen = gen;
    }
    for (const memo &m : memos)
        if (m.path == path) {
            if (m.r == 0 && m.canon.size() >= outsz)
                break;
            if (m.r == 0)
                std::memcpy(out, m.canon.c_str(), m.canon.size() + 1);
            return m.r;
        }
    int r = plat_canonpath(path.c_str(), out, outsz);
    if (memos.size() < 16)
        memos.push_back({path, r == 0 ? std::string(out) : std::string(), r});
    return r;
}

// True when the folder of `cand` is `dir` or lies below it, links resolved.
bool inside(std::string_view dir, const std::string &cand)
{
    char d[4096], f[4096];
    size_t slash = cand.rfind('/');
    std::string folder = slash == std::string::npos ? "." : cand.substr(0, slash + 1);
    if (canon(std::string(dir), d, sizeof d) || canon(folder, f, sizeof f))
        return false;
    size_t n = std::strlen(d);
    if (n == 1)   // the root folder holds everything
        return true;
    return std::strncmp(f, d, n) == 0 && (f[n] == '\0' || f[n] == '/');
}

// The search itself; `maxlen` bounds a candidate path.  Returns the stream
// with *path the file opened, or nullptr with *path the last path tried
// (or the name) -- or, when a candidate exists but could not be opened,
// that candidate, with what the system said about it in *why ("" when
// every candidate was simply absent).
FILE *csearch(const char *name, size_t maxlen, int kind, std::string *path, std::string *why)
{
    why->clear();
    std::string blocked;   // the first candidate that exists but cannot be opened
    auto note = [&](const std::string &cand) {
        int e = errno;
        if (why->empty() && e != ENOENT && e != ENOTDIR && e != ENAMETOOLONG && e != 0) {
            *why = plat_open_errtext(e);
            blocked = cand;
        }
    };
    const char *sp = cgetpath(sysmode, kind);
    if (!sp || !*sp) {
        *path = name;
        if (path->size() > maxlen)
            return nullptr;
        FILE *fp = plat_fopen(name, "r");
        if (!fp)
            note(name);
        return fp;
    }
    std::string list = sp;   // the configuration buffer is shared: keep a copy
    std::string last;
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t cut = rest.find(';');
        std::string_view dir = rest.substr(0, cut);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        if (dir.empty())
            continue;
        std::string cand(dir);
        if (cand.back() != '/')
            cand += '/';
        cand += name;
        if (cand.size() > maxlen)
            continue;
        last = cand;
        if (FILE *fp = plat_fopen(cand.c_str(), "r")) {
            if (!inside(dir, cand)) {
                plat_fclose(fp);
                continue;
            }
            *path = std::move(cand);
            return fp;
        }
        note(cand);
    }
    if (name[0] == '/' && std::strlen(name) <= maxlen) {
        if (FILE *fp = plat_fopen(name, "r")) {
            *path = name;
            return fp;
        }
        note(name);
    }
    if (!why->empty())
        *path = blocked;
    else
        *path = last.empty() ? std::string(name) : last;
    return nullptr;
}

// copen_path's search; every failure is logged.
FILE *cfind_open(const char *name, char *out, size_t outsz, int kind)
{
    put_out(out, outsz, "");
    if (!name || !*name || outsz == 0)
        return nullptr;
    std::string path, why;
    FILE *fp = csearch(name, outsz - 1, kind, &path, &why);
    put_out(out, outsz, path);
    if (!fp)
        clogfail_why(path.c_str(), why.c_str());
    return fp;
}

} // namespace

const char *cgetpath(int direction, int kind)
{
    if (kind >= 1 && kind <= 3) {
        const char *v = rgetval(kindvals[direction == 0 ? 0 : 1][kind]);
        if (v && *v)
            return v;
    }
    return rgetval(direction == 0 ? "EJPATH" : direction == 2 ? "CJPATH" : "JEPATH");
}

FILE *copen_path(const char *name, char *out, size_t outsz, int kind)
{
    return cfind_open(name, out, outsz, kind);
}

int cfindfile_k(const char *name, char *out, size_t outsz, int kind)
{
    FILE *fp = copen_path(name, out, outsz, kind);
    if (!fp)
        return 0;
    plat_fclose(fp);
    return 1;
}

int cfindfile(const char *name, char *out, size_t outsz) { return cfindfile_k(name, out, outsz, CPATH_BASE); }

FILE *copenfile(const char *name)
{
    if (!name || !*name)
        return nullptr;
    std::string path, why;
    FILE *fp = csearch(name, std::string::npos - 1, CPATH_BASE, &path, &why);
    if (!fp)
        clogfail_why(path.c_str(), why.c_str());
    else if (dtracesw)
        plat_printf(stderr, "Opened %s\n", path.c_str());
    return fp;
}

int clogfail(const char *path) { return clogfail_why(path, nullptr); }

int clogfail_why(const char *path, const char *why) { return clogfail_in(rgetval("INIT_LOG_FILE"), path, why); }

int clogfail_in(const char *v, const char *path, const char *why)
{
    if (!v || !*v || !path)
        return 1;
    std::string log = v;
    std::string line = std::string(path);
    if (why && *why)
        line += std::string("\t") + why;
    line += "\n";
    return plat_append_file(log.c_str(), line.data(), line.size()) == 0 ? 0 : 1;
}

int cbasename_ok(const char *name)
{
    if (!name || !*name || name[0] == '.')
        return 0;
    return std::strpbrk(name, "/\\") ? 0 : 1;
}
