// The filter and ordering rule files: loading and checking efilrule.dic
// and ichie.dic (with the lexical rule table between them), and the
// accessors through which the ordering pass and the path search read them.
//
// Both files are used in place through read-only mappings and are only
// ever replaced by a rename, so they need no lock.  Every header word,
// offset and size is checked against the file at load, and every common
// and final program is checked for structure; a file that fails any check
// makes the load fail (start-up reports 270) and puts that file's path in
// the failure log, so the log says which of the three files is at fault.
#include "morph/ordrule.h"

#include <cstring>

#include "env/cpath.h"
#include "env/dsw.h"
#include "env/epoch.h"
#include "env/fmap.h"
#include "morph/filrule_layout.h"
#include "morph/ichie_layout.h"
#include "morph/ichiod.h"
#include "morph/lextbl.h"

namespace {

fmaprec frlmap, ichmap;
const uint8_t *frlsect[FRL_SECTCOUNT];
uint32_t frlsize[FRL_SECTCOUNT];
int frlskip;                       // budget-skip flag; nothing sets it

int32_t ichwords[ICH_NWORDS];
const uint8_t *ichtable;           // offset table
const uint8_t *icharea;            // program area
uint32_t ichareasz;

const char *frlname() { return sysmode == 1 ? "jfilrule.dic" : "efilrule.dic"; }

void frlclear()
{
    for (uint32_t i = 0; i < FRL_SECTCOUNT; ++i) {
        frlsect[i] = nullptr;
        frlsize[i] = 0;
    }
}

// Checks the filter file and publishes its sections: 0, or -1.
int frlcheck(const uint8_t *p, uint32_t n)
{
    if (n < FRL_HEADER) {
        dtrace("***** filrule version error\n");
        return -1;
    }
    if (rd_le32(p + FRL_ORDER) != 1) {
        dtrace("***** filrule endian error\n");
        return -1;
    }
    if (std::memcmp(p, FRL_VERSION, sizeof FRL_VERSION) || rd_le32(p + FRL_NSECT) != FRL_SECTCOUNT) {
        dtrace("***** filrule version error\n");
        return -1;
    }
    for (uint32_t i = 0; i < FRL_SECTCOUNT; ++i) {
        uint32_t off = rd_le32(p + FRL_SECTS + 8 * i), sz = rd_le32(p + FRL_SECTS + 8 * i + 4);
        if (off == 0)
            continue;
        if (off < FRL_HEADER || off > n || sz > n - off) {
            dtrace("***** filrule section error\n");
            frlclear();
            return -1;
        }
        frlsect[i] = p + off;
        frlsize[i] = sz;
    }
    // Section 6 must end with its zero record inside the section.
    if (const uint8_t *s = frlsect[5]) {
        uint32_t off = 0;
        while (off + FRL_RECSIZE <= frlsize[5] && s[off] != 0)
            off += FRL_RECSIZE;
        if (off + FRL_RECSIZE > frlsize[5]) {
            dtrace("***** filrule section error\n");
            frlclear();
            return -1;
        }
    }
    return 0;
}

void ichclear()
{
    ep_move(EP_RULES);   // the file in use is released or replaced
    std::memset(ichwords, 0, sizeof ichwords);
    ichtable = icharea = nullptr;
    ichareasz = 0;
}

const char *ichname() { return sysmode == 1 ? "ichij.dic" : "ichie.dic"; }

// Checks one rule record at area offset `off`: the record lies in the area
// and, when `prog` is set, its program is sound.
bool ichrecord_ok(const uint8_t *area, uint32_t areasz, uint32_t off, bool prog)
{
    if (off >= areasz || areasz - off < 2)
        return false;
    uint32_t len = rd_be16(area + off);
    if (len < 3 || len > areasz - off)
        return false;
    return !prog || ichiod_check(area + off + 2, len - 2) == 0;
}

// Checks the ordering rule file and publishes it: 0, or -1.
int ichcheck(const uint8_t *p, uint32_t n)
{
    if (n < ICH_TABLE || std::memcmp(p, ICH_HEADER_TEXT, sizeof ICH_HEADER_TEXT)) {
        dtrace("*** ichi.dic version error ***\n");
        return -1;
    }
    int32_t w[ICH_NWORDS];
    for (int i = 0; i < ICH_NWORDS; ++i)
        w[i] = rd_les32(p + ICH_WORDS + 4 * i);
    int32_t entries = w[ICH_W_ENTRIES], area = w[ICH_W_AREA];
    auto range_ok = [&](int32_t first, int32_t count) {
        return first >= 0 && count >= 0 && (count == 0 || int64_t{first} + count <= entries);
    };
    if (entries < 0 || area < 0 || uint64_t{ICH_TABLE} + 4 * uint64_t(entries) + uint64_t(area) > n ||
        !range_ok(w[ICH_W_COMFIRST], w[ICH_W_COMCOUNT]) || !range_ok(w[ICH_W_FINFIRST], w[ICH_W_FINCOUNT])) {
        dtrace("*** ichi.dic header error ***\n");
        return -1;
    }
    const uint8_t *table = p + ICH_TABLE;
    const uint8_t *ar = p + ICH_TABLE + 4 * uint32_t(entries);
    for (int32_t e = 0; e < entries; ++e) {
        bool prog = (e >= w[ICH_W_COMFIRST] && e < w[ICH_W_COMFIRST] + w[ICH_W_COMCOUNT]) ||
                    (e >= w[ICH_W_FINFIRST] && e < w[ICH_W_FINFIRST] + w[ICH_W_FINCOUNT]);
        if (!ichrecord_ok(ar, uint32_t(area), rd_le32(table + 4 * e), prog)) {
            dtrace("*** ichi.dic rule %d error ***\n", e);
            return -1;
        }
    }
    std::memcpy(ichwords, w, sizeof ichwords);
    ichtable = entries > 0 ? table : nullptr;
    icharea = area > 0 ? ar : nullptr;
    ichareasz = uint32_t(area);
    return 0;
}

} // namespace

int iichiji(int)
{
    ichclear();
    if (sysmode > 1) {
        dtrace("*** sysmode error ***\n");
        return -1;
    }
    char path[1024];
    const char *name = ichname();
    if (!cfindfile(name, path)) {
        dtrace("*** ICHI.DIC open error (%s) ***\n", name);
        return -1;
    }
    if (!fmap_open(&ichmap, path) || ichcheck(static_cast<const uint8_t *>(ichmap.view), ichmap.size)) {
        dtrace("*** ICHI.DIC open error (%s) ***\n", name);
        clogfail(path);
        return -1;
    }
    return 0;
}

int filrule_load(int rulever)
{
    frlclear();
    char path[1024];
    const char *name = frlname();
    if (!cfindfile(name, path)) {
        dtrace("***** filter file (%s) open error\n", name);
        return -1;
    }
    if (!fmap_open(&frlmap, path) || frlcheck(static_cast<const uint8_t *>(frlmap.view), frlmap.size)) {
        dtrace("***** filter file (%s) open error\n", name);
        clogfail(path);
        return -1;
    }
    frlskip = 0;
    if (lxload(rulever)) {
        dtrace("***** ilexrule error\n");
        return -1;
    }
    if (iichiji(0)) {
        dtrace("***** iichiji error\n");
        return -1;
    }
    return 0;
}

void filrule_free()
{
    ichclear();
    fmap_close(&ichmap);
    lxunload();
    frlclear();
    fmap_close(&frlmap);
}

int32_t ich_word(int i) { return i >= 0 && i < ICH_NWORDS ? ichwords[i] : 0; }

const uint8_t *ich_rule(int index)
{
    if (!ichtable || !icharea || index < 0 || index >= ichwords[ICH_W_ENTRIES])
        return nullptr;
    return icharea + rd_le32(ichtable + 4 * index);
}

const uint8_t *ich_area(uint32_t *size, uint32_t *gen)
{
    *size = icharea ? ichareasz : 0;
    *gen = ep_now(EP_RULES);
    return icharea;
}

const uint8_t *frl_budgets(uint32_t *size)
{
    *size = frlskip ? 0 : frlsize[5];
    return frlskip ? nullptr : frlsect[5];
}
