// The learning and priority hooks and the disabled-feature stubs.
#include "dic/dhooks.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "dic/prd.h"
#include "env/cpath.h"
#include "env/dsw.h"

namespace {

// The one buffer both name builders write into.
char fnamebuf[4096];

// "<first folder of the user search path>/<name><ext>" into the shared
// buffer; "" when it does not fit.
const char *userfile(const char *name, const char *ext)
{
    if (!name)
        name = "";
    std::string_view dir;
    const char *sp = cgetpath(sysmode, CPATH_USER);
    if (sp) {
        std::string_view list(sp);
        // The first folder that is not empty (empty list entries are skipped
        // by the search too).
        while (!list.empty()) {
            size_t cut = list.find(';');
            dir = list.substr(0, cut);
            if (!dir.empty() || cut == std::string_view::npos)
                break;
            list.remove_prefix(cut + 1);
        }
    }
    const char *sep = dir.empty() || dir.back() == '/' ? "" : "/";
    int n = std::snprintf(fnamebuf, sizeof fnamebuf, "%.*s%s%s%s", static_cast<int>(dir.size()), dir.data(), sep,
                          name, ext);
    if (n < 0 || static_cast<size_t>(n) >= sizeof fnamebuf)
        fnamebuf[0] = '\0';
    return fnamebuf;
}

} // namespace

const char *dtem_fname(const char *name) { return userfile(name, ".tem"); }

const char *dpri_fname(const char *name) { return userfile(name, ".pri"); }

int dtem_open()
{
    opnstub();
    return 0;
}

int dtem_close(const char *)
{
    clsstub();
    return 0;
}

int dtem_inuse(const char *) { return tststub_a() > 0 ? 1 : 0; }

int dtem_hook() { return tststub_b() > 0 ? 1 : 0; }

int dpri_open(const char *path) { return prd_open(path); }

int dpri_close(const char *, int)
{
    prd_close();
    return 0;
}

int dpri_reload(const char *) { return prd_op(4, nullptr, nullptr) == -1 ? 1 : 0; }

int dpri_update(const char *headword, const char *pos, const char *flag)
{
    int mode = flag && flag[0] == ' ' ? 2 : 1;
    return prd_op(mode, headword, pos) == -1 ? -1 : 0;
}

int tdstub_ref(const char *, const char *, char *, int) { return 0; }
int dspstub(const char *, const char *) { return 0; }
int addstub(const char *, const char *, const char *) { return 0; }
void delstub(const char *, const char *) {}
void updstub(const char *, const char *) {}
int opnstub() { return 0; }
int clsstub() { return 0; }
int fldstub_a(const char *, const char *) { return 0; }
int fldstub_b(const char *, const char *) { return 0; }
int tststub_a() { return 0; }
int tststub_b() { return 0; }
