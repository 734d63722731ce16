// The 25 exports and the small workers that belong to the interface.
//
// Each export is a thin shell: it clears the last error (all but five do),
// makes the argument checks that must come before any engine state is
// touched, and runs one worker inside the fault guard (all but
// ejmtdic_terminate, ejmtdic_terminate_for_db, ejmtdic_trans and
// ejmtdic_make_db, which run unguarded).  A fault inside the
// worker gives back the dictionary locks it held, records 102 and returns
// the export's fault result (1; 102 for ejmtdic_initialize_for_db; -4 for
// ejmtdic_pcstring, which records nothing).  The same result answers a
// call that would need a started engine before start-up, and a call made
// from inside a message the engine dispatched (the engine is not
// re-entrant: such a call would overwrite the lattice under the caller).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/dapi.h"
#include "corpus/corpus.h"
#include "maint/dedit.h"
#include "maint/dshow.h"
#include "dic/prd.h"
#include "ejmtdic.h"
#include "env/cpath.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/kcode.h"
#include "env/custom.h"
#include "env/dsw.h"
#include "env/rval.h"
#include "plat/plat.h"
#include "plat/plat_guard.h"
#include "plat/plat_reg.h"
#include "prop/pclist.h"

namespace {

constexpr int WORDBUF = 256;  // converted headword, target and text buffers
constexpr int NAMEBUF = 64;   // part-of-speech and target-class buffers

// Runs a worker under the guard; a fault records 102, gives back every lock
// and answers `faultres`.  An exception (out of memory in a standard
// container) never leaves the export: it records 101.
template <class F>
int dguard(int faultres, F &&worker)
{
    int r = faultres;
    try {
        if (plat_guarded([&] { r = worker(); }))
            return r;
    } catch (...) {
        derr_set(DERR_NOMEM);
        rval_hold(0);
        return faultres;
    }
    derr_set(DERR_SYSTEM);
    dlk_release_all();
    cdb_fault();
    dpumping = 0;
    rval_hold(0);
    return faultres;
}

// True when the call must be refused: it comes from inside a message the
// engine is dispatching.  The refusal records nothing, so the last error of
// the call that dispatched the message is kept.
bool reentered() { return dpumping > 0; }

// The answer of a guarded export that cannot run: fault result, error 102.
int refuse(int faultres)
{
    derr_set(DERR_SYSTEM);
    return faultres;
}

// Word check shared by the display, candidate and deletion workers:
// 0, or nonzero with 404 recorded unless a detailed code came first.
int chkhead(const char *word, char *buf)
{
    if (kc_chkword(0, sysmode, word ? word : "", buf, WORDBUF)) {
        derr_set(DERR_SOURCEBAD);
        return 1;
    }
    return 0;
}

} // namespace

// "=" ends a field, "," separates rows, a line feed separates blocks.
void dapi_fldmap(const char *src, char *dst)
{
    for (; *src; ++src, ++dst)
        *dst = *src == '=' ? '\x11' : *src == ',' ? '\x13' : *src == '\n' ? '\x14' : *src;
    *dst = '\0';
}

int dapi_show(const char *word, char **out)
{
    *out = nullptr;
    char buf[WORDBUF];
    if (chkhead(word, buf))
        return 1;
    if (!dinitdone)
        return refuse(1);
    if (dtem_inuse(dtemname))
        return -1;
    if (dpri_reload(dpriname) || maskdic_op(nullptr, nullptr, nullptr, 6))
        return -2;
    int size = doutsize;
    int shown = dshow_list(buf, &doutbuf, &size);
    doutsize = size;
    if (shown == -7) {
        derr_set(DERR_LOCKED);
        return 1;
    }
    if (shown != 0 || kc_toout(doutbuf) != 0) {
        derr_set(DERR_NOMEM);
        return 1;
    }
    *out = doutbuf;
    return 0;
}

int dapi_add(const char *headword, const char *pos, const char *target, const char *tclass,
             const char *forms)
{
    pos = pos ? pos : "";
    tclass = tclass ? tclass : "";
    forms = forms ? forms : "";
    if (!pos[0] || !tclass[0] || std::strlen(forms) >= WORDBUF || std::strlen(pos) >= NAMEBUF ||
        std::strlen(tclass) >= NAMEBUF) {
        derr_set(DERR_BADDATUM);
        return -1;
    }
    char hbuf[WORDBUF], tbuf[WORDBUF];
    if (kc_chkword(0, sysmode, headword ? headword : "", hbuf, sizeof hbuf)) {
        derr_set(DERR_SOURCEBAD);
        return -1;
    }
    if (kc_chkword(1, 1 - sysmode, target ? target : "", tbuf, sizeof tbuf)) {
        derr_set(DERR_TARGETBAD);
        return -1;
    }
    char pbuf[NAMEBUF], cbuf[NAMEBUF], fbuf[WORDBUF], fields[WORDBUF];
    if (kc_toint(pos, pbuf, sizeof pbuf) || kc_toint(tclass, cbuf, sizeof cbuf) ||
        kc_toint(forms, fbuf, sizeof fbuf)) {
        derr_set(DERR_BADDATUM);
        return -1;
    }
    dapi_fldmap(fbuf, fields);
    if (!dinitdone)
        return refuse(1);
    char work[1024];
    int r = dadd_check(1, hbuf, pbuf, tbuf, cbuf, fields, work, 1);
    if (r == -7)
        derr_set(DERR_LOCKED);
    return r;
}

int dapi_delkouho(const char *word, char **out, int mode)
{
    *out = nullptr;
    char buf[WORDBUF];
    if (chkhead(word, buf))
        return -1;
    if (!dinitdone)
        return refuse(1);
    int size = doutsize;
    int r = dkouho_get(buf, &doutbuf, &size, mode);
    doutsize = size;
    if (r == -7)
        return derr_set(DERR_LOCKED);
    if (r == -3) {
        if (doutbuf)
            doutbuf[0] = '\0';
    } else if (r != 0) {
        return derr_set(DERR_SOURCEBAD);
    }
    if (doutbuf && doutbuf[0] && kc_toout(doutbuf) != 0) {
        derr_set(DERR_NOMEM);
        return 1;
    }
    *out = doutbuf;
    return 0;
}

int dapi_del(const char *headword, const char *pos, const char *target)
{
    if (dinitdone && dtem_inuse(dtemname))
        return -1;
    char hbuf[WORDBUF];
    if (chkhead(headword, hbuf))
        return -1;
    target = target ? target : "";
    if (!target[0] || std::strlen(target) >= WORDBUF) {
        derr_set(DERR_TARGETBAD);
        return -1;
    }
    char tbuf[WORDBUF * 2];
    std::snprintf(tbuf, sizeof tbuf, "%s", target);
    if (kc_normin(tbuf, sizeof tbuf)) {
        derr_set(DERR_TARGETBAD);
        return -1;
    }
    char pbuf[WORDBUF];
    if (kc_chktext(1, pos ? pos : "", pbuf, sizeof pbuf)) {
        derr_set(DERR_BADDATUM);
        return -1;
    }
    if (!dinitdone)
        return refuse(1);
    if (int r = ddel_word(hbuf, pbuf, tbuf))
        return r;
    return dapi_tempri(nullptr, nullptr) ? -1 : 0;
}

int dapi_mkdbstep(int dir, const ejmtdic_dbrec *record)
{
    if (crl_make(dir, record))
        return 1;
    if (record && record->text) {
        // Counted as the loaded text was: in the engine's code.
        size_t n = std::strlen(record->text) * 2 + 4;
        char *e = static_cast<char *>(plat_malloc(n));
        if (!e)
            return 1;
        kc_toint(record->text, e, n);
        dconsumed += dapi_cntchar(e);
        plat_free(e);
    }
    return 0;
}

int dapi_progress(int *pct)
{
    *pct = 0;
    if (dtotalchars == 0)
        return 1;
    uint64_t p = static_cast<uint64_t>(dconsumed) * 100 / dtotalchars;
    *pct = p >= 100 ? 99 : static_cast<int>(p);
    return 0;
}

extern "C" {

int ejmtdic_get_last_error(void) { return derr_get(); }

const char *ejmtdic_get_err_msg(int code) { return derr_msgtext(code); }

int ejmtdic_enable_morphana(void)
{
    dmorphsw = 1;
    return 0;
}

int ejmtdic_done_init(void) { return dinitdone ? 0 : 1; }

namespace {

// A start-up refused with 201 because the key gives no EJPATH: the key
// file looked for and why it gave none go to the failure log -- the one
// the key names when the key can be read, else the one the process
// environment names (a key that cannot be read names none, and without
// this line nothing would say which file was looked for).  The error code
// and its message stay as they are.  201, recorded.
int nodicdir()
{
    std::string file, why, log;
    bool readable = false;
    if (rkeywhy("EJPATH", &file, &why, &readable)) {
        const char *v = readable ? rgetval("INIT_LOG_FILE") : plat_getenv("INIT_LOG_FILE");
        log = v ? v : "";
        clogfail_in(log.c_str(), file.c_str(), why.c_str());
    }
    return derr_set(DERR_NODICDIR);
}

} // namespace

int ejmtdic_initialize(const char *regkey, int charcode)
{
    if (reentered())
        return 1;
    derr_clear();
    if (dset_charcode(charcode))
        return 1;
    dset_lockmode(0);
    if (!regkey || !regkey[0]) {
        derr_set(DERR_NODICDIR);
        return 1;
    }
    if (rsetkey(regkey) || !rgetval("EJPATH")) {
        nodicdir();
        return 1;
    }
    int fixed = dmorphsw ? 0 : 1;
    return dguard(1, [&] { return dapi_init(fixed); });
}

int ejmtdic_initialize_for_db(const ejmtdic_initrec *rec)
{
    if (reentered())
        return DERR_SYSTEM;
    derr_clear();
    if (!rec)
        return refuse(DERR_SYSTEM);
    if (dset_charcode(rec->charcode))
        return 1;
    dapi_setqmode(rec->quotesw);
    dset_lockmode(rec->lockkind == 1 ? 1 : 2);
    if (!rec->regkey || !rec->regkey[0]) {
        derr_set(DERR_NODICDIR);
        return 1;
    }
    char key[1024];
    if (std::snprintf(key, sizeof key, "%s\\EJ", rec->regkey) >= static_cast<int>(sizeof key)) {
        derr_set(DERR_NOMEM);
        return 1;
    }
    if (rsetkey(key) || !rgetval("EJPATH")) {
        nodicdir();
        return 1;
    }
    cset_defctl(rec->ctlname ? rec->ctlname : "");
    return dguard(DERR_SYSTEM, [] { return dapi_init(0); });
}

int ejmtdic_terminate(void)
{
    if (reentered())
        return 1;
    derr_clear();
    return dapi_term();
}

int ejmtdic_terminate_for_db(void) { return ejmtdic_terminate(); }

int ejmtdic_set_custom_name(const char *name)
{
    if (reentered())
        return 1;
    derr_clear();
    return dguard(1, [&] { return dapi_setctl(name); });
}

int ejmtdic_change_custom_name(const char *name)
{
    if (reentered())
        return 1;
    derr_clear();
    return dguard(1, [&] { return dapi_chgctl(name); });
}

int ejmtdic_exec_morphana(const char *text, int *count, marec **recs, uint8_t **path,
                          char **marked)
{
    if (reentered())
        return 1;
    derr_clear();
    if (!text) {
        dapi_setfirst(0);
    } else if (int r = dapi_settext(text)) {
        return r;
    }
    if (!count || !recs || !path || !marked || !dinitdone)
        return refuse(1);
    return dguard(1, [&] { return dapi_morphana(count, recs, path, marked); });
}

int ejmtdic_morphana_corpus(int *count, marec **recs, uint8_t **path, char **marked)
{
    if (reentered())
        return 1;
    derr_clear();
    if (!count || !recs || !path || !marked || !dinitdone)
        return refuse(1);
    return dguard(1, [&] { return dapi_morphana(count, recs, path, marked); });
}

int ejmtdic_trans(const char *text)
{
    if (reentered())
        return 1;
    derr_clear();
    return dapi_settext(text);
}

int ejmtdic_pcstring(const uint16_t *handle, const char *name, char *out)
{
    if (!name || !name[0])
        return -2;
    if (!handle || !out)
        return -4;
    int r = -4;
    if (!plat_guarded([handle, name, out, &r] { r = pcstring(handle, name, out); }))
        return -4;
    return r;
}

int ejmtdic_dic_show(const char *word, char **out)
{
    if (reentered())
        return 1;
    derr_clear();
    if (!out)
        return refuse(1);
    return dguard(1, [&] { return dapi_show(word, out); });
}

int ejmtdic_dic_genkei(const char *word, char **out)
{
    if (reentered())
        return 1;
    derr_clear();
    if (!out || !dinitdone)
        return refuse(1);
    return dguard(1, [&] { return dapi_genkei(word, out); });
}

int ejmtdic_dic_m_pos(const char *word, char **out)
{
    if (reentered())
        return 1;
    derr_clear();
    if (!out || !dinitdone)
        return refuse(1);
    return dguard(1, [&] { return dapi_mpos(word, out); });
}

int ejmtdic_dic_y_pos(const char *pos, const char *target, char **out)
{
    if (reentered())
        return 1;
    derr_clear();
    if (!out || !dinitdone)
        return refuse(1);
    return dguard(1, [&] { return dapi_ypos(pos, target, out); });
}

int ejmtdic_dic_add(const char *headword, const char *pos, const char *target, const char *tclass,
                    const char *forms)
{
    if (reentered())
        return 1;
    derr_clear();
    return dguard(1, [&] { return dapi_add(headword, pos, target, tclass, forms); });
}

int ejmtdic_dic_del(const char *headword, const char *pos, const char *target)
{
    if (reentered())
        return 1;
    derr_clear();
    return dguard(1, [&] { return dapi_del(headword, pos, target); });
}

int ejmtdic_dic_del_kouho(const char *word, char **out)
{
    if (reentered())
        return 1;
    derr_clear();
    if (!out)
        return refuse(1);
    return dguard(1, [&] { return dapi_delkouho(word, out, 0); });
}

int ejmtdic_init_create_database(const char *name, const char *defname, const char *dir)
{
    if (reentered())
        return 1;
    derr_clear();
    const char *db = (name && name[0]) ? name : (defname ? defname : "");
    if (std::strlen(db) >= 256) {
        derr_set(DERR_CDBNAMELONG);
        return 1;
    }
    if (!dir) {
        derr_set(DERR_NODICDIR);
        return 1;
    }
    char directory[4096];
    if (std::snprintf(directory, sizeof directory, "%s/corpus_db/", dir) >= static_cast<int>(sizeof directory)) {
        derr_set(DERR_NODICDIR);
        return 1;
    }
    // The learner's counts belong to one database: they start empty with
    // each open and are dropped at its close.
    int r = dguard(1 << 30, [&] {
        int rc = cdb_init_create(0, db, directory, 1);
        if (rc == 0)
            crl_clear();
        return rc;
    });
    if (r == (1 << 30))
        return 1;
    switch (r) {
    case 1: derr_set(DERR_CDBOPEN); return 1;
    case -1: derr_set(DERR_CDBNONAME); return 1;
    case 2: derr_set(DERR_CDBVERSION); return 1;
    default: return 0;
    }
}

int ejmtdic_term_create_database(void)
{
    if (reentered())
        return 1;
    derr_clear();
    return dguard(1, [] {
        int rc = cdb_term(1);
        crl_clear();
        if (rc) {
            derr_set(DERR_CDBCLOSE);
            return 1;
        }
        return 0;
    });
}

int ejmtdic_make_db(int dir, const ejmtdic_dbrec *record, int *percent)
{
    if (reentered())
        return 1;
    derr_clear();
    dapi_setfirst(0);
    if (dir != 0 && dir != 1) {
        derr_set(DERR_CDBNOTIMPL);
        return 1;
    }
    if (dapi_mkdbstep(dir, record)) {
        derr_set(DERR_CDBCREATE);
        return 1;
    }
    int pct;
    if (dapi_progress(&pct) == 0 && percent)
        *percent = pct;
    return 0;
}

int ejmtdic_renew_db(int dir)
{
    if (reentered())
        return 1;
    derr_clear();
    if (dir != 0 && dir != 1) {
        derr_set(DERR_CDBNOTIMPL);
        return 1;
    }
    return dguard(1, [&] {
        switch (crl_renew(dir)) {
        case 1: derr_set(DERR_CDBRENEW); return 1;
        case -1: derr_set(DERR_CDBFULL); return 1;
        default: return 0;
        }
    });
}

} // extern "C"
