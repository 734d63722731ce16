// The dictionary list of start-up: the three main dictionaries and the
// optional lists of the settings, their opening in list order, the search
// buffers of the multi-dictionary look-up, closing, and the reload of the
// user dictionaries after another process changed them.
//
// List positions are list indices: entry 0 the common dictionary, 1 the
// default technical dictionary, 2 the main user dictionary (opened for
// update), then the optional dictionaries of DICT_COMM_OPTIONAL,
// DICT_TECH_OPTIONAL and DICT_USER_OPTIONAL in that order.  A dictionary's
// number within its kind is its position in the kind's list.
#include "dic/dicset.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dic/dcache.h"
#include "dic/dicfile.h"
#include "dic/dmerge.h"
#include "dic/dpatch.h"
#include "env/cpath.h"
#include "env/custom.h"
#include "env/dsw.h"
#include "env/trbuf.h"
#include "plat/plat.h"

drec *dsrchbuf = nullptr;
dsrc *dsrchlab = nullptr;

namespace {

int16_t dsetver = -1;  // the lexical-rule version of the open set
int dsetfail = -1;     // the list entry whose open failed the last set-up, or -1

void free_srchbufs()
{
    plat_free(dsrchbuf);
    plat_free(dsrchlab);
    dsrchbuf = nullptr;
    dsrchlab = nullptr;
    dmerge_sw.bufs = 0;
}

// Shared by both parsers; common lists keep a '(' in the name.
int optparse(const char *value, const char *mainpath, int kind, bool cut,
             char (*slots)[DICOPT_PATH], dicent *list, int *count)
{
    static const char *const ext[] = {".dic", ".etd", ".eud"};
    if (!value || !mainpath || kind < 0 || kind > 2)
        return -1;
    size_t vlen = std::strlen(value);
    if (vlen >= DICOPT_VALMAX)
        return -1;
    const char *slash = std::strrchr(mainpath, '/');
    if (!slash)
        return -1;
    size_t dirlen = static_cast<size_t>(slash - mainpath) + 1;
    int names = 0;
    for (const char *p = value; *p == '/' ? *++p || true : *p != 0;) {
        const char *e = std::strchr(p, '/');
        size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
        if (len > 0) {
            if (++names > DICOPT_NAMES || *count >= DICLIST_MAX)
                return -1;
            int rw = 0;
            size_t nlen = len;
            if (cut) {
                const char *par = static_cast<const char *>(std::memchr(p, '(', len));
                if (par) {
                    nlen = static_cast<size_t>(par - p);
                    size_t rest = len - nlen - 1;
                    rw = rest >= 7 && std::strncmp(par + 1, "open=rw", 7) == 0;
                }
            }
            char *slot = slots[*count];
            int n = std::snprintf(slot, DICOPT_PATH, "%.*s%.*s%s", static_cast<int>(dirlen),
                                  mainpath, static_cast<int>(nlen), p, ext[kind]);
            if (n < 0 || n >= DICOPT_PATH)
                return -1;
            list[*count] = dicent{kind, rw, slot};
            ++*count;
        }
        if (!e)
            break;
        p = e + 1;
    }
    return 0;
}

} // namespace

int diccomparse(const char *value, const char *mainpath, char (*slots)[DICOPT_PATH],
                dicent *list, int *count)
{
    return optparse(value, mainpath, DKIND_COMMON, false, slots, list, count);
}

int dicoptparse(const char *value, const char *mainpath, int kind, char (*slots)[DICOPT_PATH],
                dicent *list, int *count)
{
    return optparse(value, mainpath, kind, true, slots, list, count);
}

int dicchklist(const dicent *list)
{
    int per[3] = {0, 0, 0};
    for (int i = 0; i <= DICLIST_MAX; ++i) {
        int k = list[i].kind;
        if (k == -1)
            return i < 3 ? -1 : i;
        if (i == DICLIST_MAX || k < 0 || k > 2 || (i < 3 && k != i) || ++per[k] > DIC_MAXPERKIND)
            return -1;
    }
    return -1;
}

int dicsetup(const dicent *list, int mode, int16_t *rulever)
{
    // What an earlier, failed start-up left open goes first.
    dicclose_all();
    dsetfail = -1;
    dmerge_sw.srchmode = static_cast<uint8_t>(mode);
    int n = dicchklist(list);
    if (n < 1)
        return -1;
    *rulever = -1;
    for (int i = 0; i < n; ++i) {
        const dicent &e = list[i];
        const char *m = (e.kind == DKIND_USER && e.rw == 1) ? "r+" : "r";
        if (dicopen1(e.path, i, e.kind, m, rulever) != 0) {
            dsetfail = i;
            dicclose_all();
            *rulever = -1;
            return -1;
        }
    }
    int most = 0;
    for (int k = 0; k < 3; ++k)
        if (dkindcnt[k] > most)
            most = dkindcnt[k];
    size_t nrec = static_cast<size_t>(most) * DREC_MAX;
    dsrchbuf = static_cast<drec *>(plat_malloc(nrec * sizeof(drec)));
    dsrchlab = static_cast<dsrc *>(plat_malloc(nrec * sizeof(dsrc)));
    if (!dsrchbuf || !dsrchlab) {
        dicclose_all();
        *rulever = -1;
        return -1;
    }
    dmerge_sw.bufs = static_cast<uint8_t>(most);
    dsetver = *rulever;
    dcache_reset();
    dmerge_sw.jointag = 1;
    // The patch dictionary is optional: one that is there but cannot be
    // used (damaged, or more than memory can hold) is left out, named with
    // its reason in the failure log (so that the host can warn), and the
    // set-up goes on without it.
    char patch[DIC_PATHMAX];
    if (cfindfile_k("ejpatch.dic", patch, CPATH_BASE))
        dpatch_load(patch);
    return 0;
}

int dicopen_all(const char *com, const char *tech, const char *user, int16_t *rulever)
{
    static dicent list[DICLIST_MAX + 1];
    static char slots[DICLIST_MAX][DICOPT_PATH];
    list[0] = dicent{DKIND_COMMON, 0, com};
    list[1] = dicent{DKIND_TECH, 0, tech};
    list[2] = dicent{DKIND_USER, 1, user};
    int count = 3;
    const char *from[DICLIST_MAX + 1] = {};  // the setting that named each entry
    struct optlist {
        const char *name;
        int kind;
        const char *main;
    } const opts[] = {{"DICT_COMM_OPTIONAL", DKIND_COMMON, com},
                      {"DICT_TECH_OPTIONAL", DKIND_TECH, tech},
                      {"DICT_USER_OPTIONAL", DKIND_USER, user}};
    for (const optlist &o : opts) {
        char v[CENV_VALSZ];
        if (!cget_env(o.name, v) || std::strcmp(v, "_Null_") == 0)
            continue;
        int rc = o.kind == DKIND_COMMON ? diccomparse(v, o.main, slots, list, &count)
                                        : dicoptparse(v, o.main, o.kind, slots, list, &count);
        if (rc != 0)
            return -1;
        for (int i = 3; i < count; ++i)
            if (!from[i])
                from[i] = o.name;
    }
    list[count] = dicent{-1, 0, nullptr};
    char mode[CENV_VALSZ];
    int m = (cget_env("MULTIDIC_SRCH_MODE", mode) && std::strcmp(mode, "Merge_All") == 0) ? 0 : 1;
    int rc = dicsetup(list, m, rulever);
    // An optional dictionary that cannot be opened is named by a setting:
    // the failure log names the file that gave that value too, as that is
    // the file to mend (a damaged settings dictionary's default, or a line
    // of the control file).
    if (rc != 0 && dsetfail >= 3 && dsetfail < count && from[dsetfail]) {
        std::string what = std::string("it names ") + list[dsetfail].path + ", a dictionary that cannot be opened";
        cenv_logsource(from[dsetfail], what.c_str());
    }
    return rc;
}

void dicclose_all()
{
    dicfile_close_all();
    free_srchbufs();
    if (dpatch.loaded)
        dpatch_free();
    trbuf_free();
    dsetver = -1;
}

int dicreload_user()
{
    dcache_reset();
    for (int i = 0; i < dkindcnt[DKIND_USER]; ++i) {
        int16_t v = dsetver;
        if (dicreread(dkindidx[DKIND_USER][i], &v) != 0)
            return -1;
    }
    return 0;
}
