// Engine start-up and shut-down.
//
// Start-up runs in a fixed order and stops at the first failing step,
// returning that step's error code (also the last error unless one was
// recorded first).  Nothing acquired before a failure is released; the
// engine stays "not initialised" and a later initialize runs the whole
// sequence again:
//
//   dapi_init ─► buffers (101) ─► EJPATH (201/203/204) ─► EJTMPDIR (202/203/204)
//     ─► control file found ─► dapi_envload: settings + control file (211),
//        dictionary settings check and repair (319/321), names
//     ─► dapi_initdic: morphology (220), generation rules (240),
//        dictionaries (212/214), rule files (270), priority (231),
//        mask (312) ─► dinitdone = 1
//     ─► a repair written to the control file (104)
//
// Shut-down releases everything in the reverse spirit and clears the flag.
#include <cstdio>
#include <cstring>

#include "api/dapi.h"
#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "maint/dirg.h"
#include "dic/prd.h"
#include "japgen/japgen.h"
#include "japgen/tword.h"
#include "mcon/mcon.h"
#include "morph/morph.h"
#include "morph/ordrule.h"
#include "env/cpath.h"
#include "env/custom.h"
#include "env/denv.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/dsw.h"
#include "env/dterm.h"
#include "env/rval.h"
#include "env/rwlk.h"
#include "plat/plat.h"
#include "plat/plat_guard.h"

uint32_t dinitdone = 0;
uint32_t dfixedenv = 0;
uint32_t dmorphsw = 0;
char dctlname[32] = "custom.ctl";
char dctlpath[4096] = "";
int64_t dctlmtime = 0;
char ddicttech[256] = "", ddictuser[256] = "";
char dtechname[300] = "", dusername[300] = "", dcomname[300] = "";
char dtechpath[4096] = "", duserpath[4096] = "", dcompath[4096] = "";
char dtemname[300] = "", dpriname[300] = "";

namespace {

// Copies src into a fixed field, cut to fit.
template <size_t N>
void setfield(char (&dst)[N], const char *src)
{
    std::snprintf(dst, N, "%s", src ? src : "");
}

// Checks a directory configuration value: 0, or the missing / ';' / not a
// directory code.
int chkdir(const char *name, int missing)
{
    const char *v = rgetval(name);
    if (!v || !v[0])
        return derr_set(missing);
    if (std::strchr(v, ';'))
        return derr_set(DERR_DIRSEMICOLON);
    char val[512];  // later configuration reads reuse rgetval's buffer
    setfield(val, v);
    if (!plat_is_dir(val))
        return derr_set(DERR_NOTADIR);
    return 0;
}

} // namespace

int64_t dapi_mtime(const char *path)
{
    int64_t t = 0;
    if (!path || !path[0] || !plat_mtime_size(path, &t, nullptr))
        return 0;
    return t;
}

namespace {

int init_steps(int fixed);

// Drops the held configuration values when start-up ends, however it ends
// (a fault inside it is caught by the export's guard, which drops them too).
struct hold_values {
    hold_values() { rval_hold(1); }
    ~hold_values() { rval_hold(0); }
};

} // namespace

// Start-up reads some thirty configuration values (every file search reads
// its search path); they are read from the key once, as nothing in the
// engine changes the key while it starts.
int dapi_init(int fixed)
{
    if (dinitdone)
        return 0;
    hold_values held;
    return init_steps(fixed);
}

namespace {

int init_steps(int fixed)
{
    dfixedenv = fixed ? 1 : 0;
    tm_setvalfn(rgetval);
    dset_qmode(static_cast<int>(dqmodeval));
    dset_jstyle(1);
    rwlk_init();
    dlk_set_reload(dapi_usrreload);
    mcon_docufld = tsetdocufld;
    if (dapi_bufinit())
        return derr_set(DERR_NOMEM);
    dmerge_sw.dicflags = 0;
    sysmode = 0;
    if (int rc = chkdir("EJPATH", DERR_NODICDIR))
        return rc;
    if (int rc = chkdir("EJTMPDIR", DERR_NOTMPDIR))
        return rc;
    if (!dctlname[0])
        setfield(dctlname, "custom.ctl");
    cfindfile_k(dctlname, dctlpath, CPATH_CTL);
    dctlmtime = dapi_mtime(dctlpath);
    return dapi_envload();
}

} // namespace

int dapi_envload()
{
    if (int rc = denv_load(dctlpath))
        return rc;
    if (int rc = denv_repair())
        return rc;
    denv_diclist();
    dapi_dicnames();
    if (int rc = dapi_initdic())
        return rc;
    // The control file takes the repaired settings only from a start-up
    // that works: one that fails leaves it as it was, so that nothing a
    // failing settings dictionary gave outlives it there.  A repair that
    // cannot have the control file's lock fails the start-up too.
    if (int rc = denv_commit(dctlpath)) {
        dinitdone = 0;
        return rc;
    }
    return 0;
}

int dapi_initdic()
{
    if (minit_morph())
        return derr_set(DERR_OPENEJMORPH);
    if (jm_load())
        return derr_set(DERR_OPENEJGEN);
    int16_t rulever = -1;
    if (int rc = dapi_dicopen(&rulever))
        return rc;
    if (filrule_load(rulever))
        return derr_set(DERR_OPENORDER);
    setfield(dtemname, dtem_fname(ddictuser));
    setfield(dpriname, dpri_fname(ddictuser));
    if (int rc = prd_open(dpriname))
        return rc;
    int mr = maskdic_open();
    if (mr != 0 && mr != -6)
        return derr_set(DERR_OPENMASKDIC);
    maskdic_setready(1);
    dinitdone = 1;
    return 0;
}

void dapi_dicnames()
{
    if (dfixedenv) {
        cset_env("DICT_TECH", "plindor");
        cset_env("DICT_TECH_OPTIONAL", "_Null_");
        cset_env("DICT_USER_OPTIONAL", "_Null_");
    }
    cget_env("DICT_TECH", ddicttech);
    if (std::strcmp(ddicttech, "plindor") == 0)
        dmerge_sw.dicflags |= 1;
    else
        dmerge_sw.dicflags = static_cast<uint8_t>(dmerge_sw.dicflags & ~1u);
    cget_env("DICT_USER", ddictuser);
    std::snprintf(dtechname, sizeof dtechname, "%s.etd", dfixedenv ? "plindor" : ddicttech);
    std::snprintf(dusername, sizeof dusername, "%s.eud", ddictuser);
    setfield(dcomname, dfixedenv ? "plindor.etd" : "ejcom.dic");
}

int dapi_dicopen(int16_t *rulever)
{
    // All three are searched, so that each missing file reaches the failure log.
    int found = cfindfile_k(dusername, duserpath, CPATH_USER);
    found &= cfindfile_k(dtechname, dtechpath, CPATH_TECH);
    found &= cfindfile_k(dcomname, dcompath, CPATH_BASE);
    if (!found)
        return derr_set(DERR_OPENTRANSDIC);
    if (dlk_regist(duserpath))
        return derr_set(DERR_NOMEM);
    if (dlk_lock('R') < 0)
        return derr_set(DERR_LOCKED);
    int rc = 0;
    bool ok = plat_guarded([&] {
        if (dicopen_all(dcompath, dtechpath, duserpath, rulever) != 0) {
            rc = derr_set(DERR_OPENTRANSDIC);
            return;
        }
        int ir = dapi_irgload(duserpath);
        if (ir == 3 || ir == 4 || ir == -1)
            rc = derr_set(DERR_OPENUSERIRR);
    });
    if (!ok) {
        // The open was abandoned: give back every lock it may have taken.
        rc = derr_set(DERR_SYSTEM);
        dlk_release_all();
        return rc;
    }
    dlk_unlock('R');
    return rc;
}

int dapi_irgload(const char *path) { return merge_usrirgdic(path); }

int dapi_setctl(const char *name)
{
    if (!name)
        name = "";
    // A control name is a base name: one that reaches outside the folder
    // is refused as a name that does not fit.
    if (std::strlen(name) >= 20 || (*name && !cbasename_ok(name)))
        return derr_set(DERR_CTLNAMELONG);
    std::snprintf(dctlname, sizeof dctlname, "%s.ctl", name);
    return 0;
}

namespace {

// DICT_<kind> followed by DICT_<kind>_OPTIONAL, the pair whose change
// makes the dictionaries reopen.
struct dicpair {
    char v[2 * CENV_VALSZ];
    bool operator==(const dicpair &o) const { return std::strcmp(v, o.v) == 0; }
};

dicpair dicset(const char *kind)
{
    char n[64], a[CENV_VALSZ], b[CENV_VALSZ];
    std::snprintf(n, sizeof n, "DICT_%s", kind);
    cget_env(n, a);
    std::snprintf(n, sizeof n, "DICT_%s_OPTIONAL", kind);
    cget_env(n, b);
    dicpair p;
    std::snprintf(p.v, sizeof p.v, "%s%s", a, b);
    return p;
}

} // namespace

int dapi_chgctl(const char *name)
{
    if (!dinitdone)
        return derr_set(DERR_NOTINIT);
    char oldname[sizeof dctlname];
    std::memcpy(oldname, dctlname, sizeof oldname);
    bool renamed = false;
    if (name && name[0]) {
        char want[64];
        std::snprintf(want, sizeof want, "%s.ctl", name);
        if (std::strcmp(dctlname, want) != 0) {
            if (int rc = dapi_setctl(name))
                return rc;
            renamed = true;
        }
    }
    if (!renamed && dapi_mtime(dctlpath) == dctlmtime)
        return 0;

    dicpair tech = dicset("TECH"), user = dicset("USER");
    cfindfile_k(dctlname, dctlpath, CPATH_CTL);
    dctlmtime = dapi_mtime(dctlpath);
    if (int rc = denv_load(dctlpath)) {
        std::memcpy(dctlname, oldname, sizeof dctlname);
        cfindfile_k(dctlname, dctlpath, CPATH_CTL);
        dctlmtime = dapi_mtime(dctlpath);
        return rc;
    }
    if (int rc = denv_repair())
        return rc;
    denv_diclist();
    dapi_dicnames();
    if (!(dicset("TECH") == tech) || !(dicset("USER") == user)) {
        if (int rc = dapi_dicreopen())
            return rc;
    }
    // As at start-up, a repair reaches the control file only once the
    // dictionaries it names are open.
    return denv_commit(dctlpath);
}

int dapi_dicreopen()
{
    dicclose_all();
    dlk_clear();
    dapi_dicnames();
    int16_t rulever = -1;
    if (int rc = dapi_dicopen(&rulever))
        return rc;
    char tem[sizeof dtemname], pri[sizeof dpriname];
    setfield(tem, dtem_fname(ddictuser));
    setfield(pri, dpri_fname(ddictuser));
    return dapi_tempri(tem, pri);
}

int dapi_tempri(const char *tem, const char *pri)
{
    int rc = dtem_close(dtemname);
    if (tem)
        setfield(dtemname, tem);
    int r2 = dpri_close(dpriname, 0);
    if (!rc)
        rc = r2;
    if (pri)
        setfield(dpriname, pri);
    int r3 = prd_open(dpriname);
    return rc ? rc : r3;
}

int dapi_usrreload()
{
    if (dicreload_user())
        return derr_set(DERR_OPENTRANSDIC);
    int r = merge_usrirgdic(duserpath);
    if (r == 3 || r == 4 || r == -1)
        return derr_set(DERR_OPENUSERIRR);
    return 0;
}

int dapi_term()
{
    if (!dinitdone)
        return 0;
    dicclose_all();
    free_usrirgdic();
    dlk_clear();
    jm_free();
    int tr = dtem_close(dtemname);
    int pr = dpri_close(dpriname, 0);
    maskdic_close();
    filrule_free();
    cfree_env();
    dapi_buffree();
    rwlk_term();
    rclrkey();
    dinitdone = 0;
    return (tr || pr) ? 1 : 0;
}
