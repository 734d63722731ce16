// Dictionary settings: control-file load and save under the control-file
// lock, the start-up check and repair, and the list of dictionaries in use
// (see denv.h).
#include "env/denv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "env/cpath.h"
#include "env/custom.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/dsplit.h"
#include "env/dsw.h"
#include "env/rval.h"
#include "plat/plat.h"
#include "plat/plat_dir.h"

namespace {

constexpr const char *NUL = "_Null_";
constexpr const char *DEFTECH = "plindor";
constexpr const char *NOUSE = "<DO-NOT-USE>";

struct kindrow {
    const char *key;
    const char *ej;
    const char *je;
};
const kindrow kinds[] = {
    {"DICT_TECH", "etd", "jtd"}, {"DICT_USER", "eud", "jud"}, {"DICT_KYOKI", "ekd", "jkd"},
    {"DICT_PTN", "epd", "jpd"},  {"DICT_TM", "etm", "jtm"},   {"DICT_TM_SYS", "ets", "jts"},
    {"CORPUS_DB", "cdb", "cdb"},
};

int repaired = 0;
// A repair the control file does not hold yet: the table's text as the
// repair left it, before anything later at start-up sets values of its own
// (the fixed dictionary set forces its names, which are no repair).
bool pending = false;
std::string pendtext;

// Writes `text` to the control file under its exclusive lock: 0; 104
// (recorded) when the lock cannot be had; -1 not writable.
int save_text(const char *ctlpath, const std::string &text)
{
    if (!ctlpath || !ctlpath[0])
        return -1;
    rwlkent *h = nullptr;
    if (dlk_lock1(0, ctlpath, 1, &h))
        return derr_set(DERR_LOCKED);
    int rc = cwrite_text(ctlpath, text);
    dlk_unlock1(0, ctlpath, 1, &h);
    return rc;
}
std::vector<denvdic> diclist;

bool isnull(const char *v) { return !v || !v[0] || std::strcmp(v, NUL) == 0; }

// The first folder of a kind's search path, without a trailing "/"; "" when
// there is none.
std::string firstdir(int kind)
{
    const char *p = cgetpath(sysmode, kind);
    if (!p)
        return "";
    std::vector<std::string> dirs = dsplit(p, ";", false);
    if (dirs.empty())
        return "";
    std::string d = dirs.front();
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    return d;
}

int pathkind(const char *key)
{
    if (std::strcmp(key, "DICT_TECH") == 0)
        return CPATH_TECH;
    if (std::strcmp(key, "DICT_TM_SYS") == 0)
        return CPATH_BASE;
    return CPATH_USER;
}

std::vector<std::string> split(const std::string &list) { return dsplit(list, "/", false); }

// An item without its "(open=rw)" suffix: the name of its file.
std::string itemname(const std::string &item)
{
    size_t p = item.find('(');
    return p == std::string::npos ? item : item.substr(0, p);
}

bool direxists(const std::string &dir, const char *sub)
{
    if (dir.empty())
        return false;
    return plat_is_dir((dir + "/" + sub).c_str());
}

bool dicexists(const char *key, const std::string &name)
{
    std::string p;
    return denv_dicpath(key, sysmode, name.c_str(), p) == 0 && plat_exists(p.c_str());
}

// The value of `key` followed by "/" and its optional list, when that is
// set.
std::string withopt(const char *key)
{
    std::string v = cenv_value(key);
    std::string opt = std::string(key) + "_OPTIONAL";
    const char *o = cenv_value(opt.c_str());
    if (!isnull(o))
        v += std::string("/") + o;
    return v;
}

// Sets the setting and its optional list from the kept items.
void setpair(const char *key, const std::vector<std::string> &kept)
{
    std::string rest;
    for (size_t i = 1; i < kept.size(); ++i)
        rest += (i > 1 ? "/" : "") + kept[i];
    cset_env(key, kept[0].c_str());
    std::string opt = std::string(key) + "_OPTIONAL";
    cset_env(opt.c_str(), rest.empty() ? NUL : rest.c_str());
}

} // namespace

int denv_load(const char *ctlpath)
{
    bool locked = ctlpath && ctlpath[0];
    rwlkent *h = nullptr;
    if (locked && dlk_lock1(0, ctlpath, 0, &h))
        return derr_set(DERR_LOCKED);
    int result = 0;
    pending = false;    // a repair of the table replaced here is no more
    // A control file that cannot be read leaves the dictionary's defaults;
    // a settings dictionary that could not be loaded is not tried twice.
    if (cload_table(ctlpath) != 0 && (!cenv_table() || cload_dic() != 0))
        result = derr_set(DERR_OPENCUSTOM);
    if (locked)
        dlk_unlock1(0, ctlpath, 0, &h);
    return result;
}

int denv_save(const char *ctlpath)
{
    if (!ctlpath || !ctlpath[0])
        return -1;
    std::string text;
    if (cenv_text(0, &text) != 0)
        return 1;
    return save_text(ctlpath, text);
}

int denv_check(const char *ctlpath)
{
    if (int rc = denv_repair())
        return rc;
    return denv_commit(ctlpath);
}

int denv_repair()
{
    repaired = 0;
    pending = false;
    int changed = 0, bad = 0;
    std::string user = firstdir(CPATH_USER);
    if (!direxists(user, "tm2_usr"))
        return derr_set(DERR_NOUSERDIRS);
    const char *cdb = rgetval("CHK_CDB_DIR");
    if (cdb && cdb[0] && !direxists(user, "corpus_db"))
        return derr_set(DERR_NOUSERDIRS);
    for (const char *key : {"DICT_TECH", "DICT_USER"})
        if (cenv_value(key))
            changed |= denv_fixent(key, withopt(key).c_str(), &bad);
    for (const char *key : {"DICT_PTN", "DICT_KYOKI"}) {
        const char *v = cenv_value(key);
        if (v && std::strcmp(v, NUL) != 0)
            changed |= denv_fixlist(key, v);
    }
    for (const char *key : {"DICT_TM", "DICT_TM_SYS"}) {
        const char *v = cenv_value(key);
        if (v && std::strcmp(v, NUL) != 0) {
            std::string list = v;
            changed |= denv_fixent(key, list.c_str(), &bad);
        }
    }
    if (bad)
        return derr_set(DERR_INITFILES);
    if (changed) {
        pending = cenv_text(0, &pendtext) == 0;
        if (!pending)
            dtrace("control file not rewritten: a line too long\n");
    }
    return 0;
}

int denv_commit(const char *ctlpath)
{
    if (!pending)
        return 0;
    pending = false;
    // The repaired table is in use either way; the flag tells whether the
    // control file holds it too.
    int rc = save_text(ctlpath, pendtext);
    if (rc == 0) {
        repaired = 1;
        return 0;
    }
    dtrace("control file not rewritten: %s\n", ctlpath ? ctlpath : "");
    // A repair that waits for a lock it cannot have is not done: say so.
    return rc == DERR_LOCKED ? derr_set(DERR_LOCKED) : 0;
}

int denv_repaired() { return repaired; }

int denv_fixent(const char *key, const char *list, int *bad)
{
    std::vector<std::string> kept, missing;
    for (const std::string &item : split(list ? list : "")) {
        if (dicexists(key, itemname(item)))
            kept.push_back(item);
        else
            missing.push_back(itemname(item));
    }
    if (missing.empty())
        return 0;
    // A required dictionary that is not there fails the start-up (319):
    // each file it looked for goes to the failure log, so that the host
    // can say which.
    auto fail = [&](const char *fallback) {
        if (fallback && std::find(missing.begin(), missing.end(), fallback) == missing.end())
            missing.push_back(fallback);
        std::string names;
        for (const std::string &m : missing) {
            std::string p;
            clogfail(denv_dicpath(key, sysmode, m.c_str(), p) == 0 ? p.c_str() : m.c_str());
            names += (names.empty() ? "" : ", ") + m;
        }
        // ... and the file that gave the setting its value, to mend.
        cenv_logsource(key, ("it names " + names + ", not found").c_str());
        *bad = 1;
        return 0;
    };
    bool pair = std::strcmp(key, "DICT_TECH") == 0 || std::strcmp(key, "DICT_USER") == 0;
    if (kept.empty()) {
        if (std::strcmp(key, "DICT_TECH") == 0) {
            if (!dicexists(key, DEFTECH))
                return fail(DEFTECH);
            kept.push_back(DEFTECH);
        } else if (std::strcmp(key, "DICT_USER") == 0) {
            std::string names;
            if (denv_listkind(key, names) == 0)
                return fail(nullptr);
            kept.push_back(names.substr(0, names.find('\x12')));
        } else {
            cset_env(key, NUL);
            return 1;
        }
    }
    if (pair) {
        setpair(key, kept);
    } else {
        std::string v;
        for (size_t i = 0; i < kept.size(); ++i)
            v += (i ? "/" : "") + kept[i];
        cset_env(key, v.c_str());
    }
    return 1;
}

int denv_fixlist(const char *key, const char *value)
{
    if (dicexists(key, value ? value : ""))
        return 0;
    cset_env(key, NUL);
    return 1;
}

int denv_namechk(const char *name)
{
    if (!name)
        return 1;
    size_t n = std::strlen(name);
    if (n < 1 || n > 15 || std::strcmp(name, NOUSE) == 0)
        return 1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            ++i;  // the second byte of a two-byte character
            continue;
        }
        if (std::strchr(" /-.?*\\", c))
            return 1;
    }
    return 0;
}

const char *denv_kindfn(int direction, const char *key)
{
    if (!key)
        return nullptr;
    for (const kindrow &k : kinds)
        if (std::strcmp(k.key, key) == 0)
            return direction == 0 ? k.ej : k.je;
    return nullptr;
}

int denv_dicpath(const char *key, int direction, const char *name, std::string &out)
{
    const char *ext = denv_kindfn(direction, key);
    if (!ext || !name || denv_namechk(name) != 0)
        return 1;
    std::string dir = firstdir(pathkind(key));
    if (dir.empty())
        return 1;
    if (std::strcmp(key, "DICT_TM") == 0 || std::strcmp(key, "DICT_TM_SYS") == 0) {
        bool sys = std::strcmp(key, "DICT_TM_SYS") == 0;
        std::string tmd = dir + (sys ? "/tm2_sys/" : "/tm2_usr/") + name + ".tmd";
        if (plat_exists(tmd.c_str())) {
            out = tmd;
            return 0;
        }
    }
    out = dir + "/" + name + "." + ext;
    return 0;
}

void denv_scan(const char *dir, const char *ext, std::vector<std::string> &names)
{
    std::vector<std::string> files;
    plat_listdir(dir, &files);
    std::string suffix = std::string(".") + ext;
    for (const std::string &f : files) {
        if (f.size() <= suffix.size() || f.compare(f.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string n = f.substr(0, f.size() - suffix.size());
        if (n.size() >= 16 || n.find('.') != std::string::npos)
            continue;
        names.push_back(n);
    }
}

int denv_listkind(const char *key, std::string &out)
{
    out.clear();
    const char *ext = denv_kindfn(sysmode, key);
    if (!ext)
        return 0;
    bool user = std::strcmp(key, "DICT_USER") == 0;
    if (!user)
        out = NOUSE;
    std::string dir = firstdir(std::strcmp(key, "DICT_TECH") == 0 ? CPATH_TECH : CPATH_USER);
    if (dir.empty())
        return 0;
    std::vector<std::string> names;
    if (std::strcmp(key, "CORPUS_DB") == 0)
        denv_scan((dir + "/corpus_db").c_str(), ext, names);
    else
        denv_scan(dir.c_str(), ext, names);
    if (std::strcmp(key, "DICT_TM") == 0)
        denv_scan((dir + "/tm2_usr").c_str(), "tmd", names);
    std::sort(names.begin(), names.end());
    int count = 0;
    const std::string *prev = nullptr;
    for (const std::string &n : names) {
        if (prev && *prev == n)
            continue;
        prev = &n;
        if (std::strcmp(key, "DICT_TECH") == 0 && n == DEFTECH)
            continue;
        if (!out.empty())
            out += '\x12';
        out += n;
        ++count;
    }
    return count;
}

int denv_diclist()
{
    try {
        diclist.clear();
        auto group = [](const char *letter, const std::vector<std::string> &names) {
            for (size_t i = 0; i < names.size(); ++i) {
                denvdic d{};
                if (i == 0)
                    std::snprintf(d.tag, sizeof d.tag, "%s", letter);
                else
                    std::snprintf(d.tag, sizeof d.tag, "%s%d", letter, static_cast<int>(i % 100000));
                d.name = names[i];
                diclist.push_back(d);
            }
        };
        auto withlist = [](const char *first, const char *optkey) {
            std::vector<std::string> v;
            if (first)
                v.push_back(first);
            const char *o = cenv_value(optkey);
            if (!isnull(o))
                for (const std::string &s : split(o))
                    v.push_back(s);
            return v;
        };
        group("c", withlist(sysmode == 1 ? "jecom" : "ejcom", "DICT_COMM_OPTIONAL"));
        const char *tech = cenv_value("DICT_TECH");
        group("t", withlist(tech ? tech : "", "DICT_TECH_OPTIONAL"));
        const char *user = cenv_value("DICT_USER");
        group("u", withlist(user ? user : "", "DICT_USER_OPTIONAL"));
        const char *kyoki = cenv_value("DICT_KYOKI");
        if (kyoki && std::strcmp(kyoki, NUL) != 0)
            group("k", {kyoki});
    } catch (const std::bad_alloc &) {
        diclist.clear();
        derr_set(DERR_NOMEM);
        return 1;
    }
    return 0;
}

const denvdic *denv_dicent(int i)
{
    return i >= 0 && static_cast<size_t>(i) < diclist.size() ? &diclist[static_cast<size_t>(i)] : nullptr;
}

int denv_dicfree()
{
    std::vector<denvdic>().swap(diclist);
    return 0;
}

int denv_listfree() { return denv_dicfree(); }
