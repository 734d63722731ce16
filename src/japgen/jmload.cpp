// Loading japmrl.dic: the file is found along the dictionary search path,
// read once through a stream, decoded section by section into the private
// tables of jmtab.h and checked whole before the machine may use it.  What
// the checks guarantee to the machine:
//   - every fixed text field ends with a NUL inside its field, and every
//     morpheme passes on a class of at most 15;
//   - the pools end with a NUL, so every offset below their size names a
//     NUL-terminated text;
//   - the head chain from record 0 links strictly forward;
//   - every morpheme number, call target, pool offset and condition index
//     that a statement reads is inside its table, and every condition
//     reaches its last (link 0) record inside the condition table;
//   - every condition record's operands, operator, depth and cache slot are
//     valid.
// Nothing stays open or mapped.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "env/cpath.h"
#include "japgen/japgen.h"
#include "japgen/jmtab.h"
#include "plat/plat_file.h"

jm_inflrow jinfltbl[JM_INFL_MAX];
jm_morphrow omortbl[JM_MORPH_MAX];
jm_rule jrule[JM_RULE_MAX];
char jrulepool[JM_POOL_MAX];
int jinflcnt, omorcnt, jrulecnt;
size_t jpoolsize;
jm_cnd *jcndtbl;
uint16_t *jcndlast;
uint8_t *jcndres;
int jcndcnt;
char *jleft_tbl, *jright_tbl;
size_t jleftsize, jrightsize;

namespace {

// The rows of each fixed table (bytes of the pool) a load may have
// written since the tables were last cleared: beyond them the tables are
// still zeros.
size_t infl_used = 0, morph_used = 0, rule_used = 0, pool_used = 0;

// The largest image the seven sections can make.
constexpr size_t JM_FILE_MAX = 7 * 2 + JM_INFL_MAX * JM_INFL_ROW + JM_MORPH_MAX * JM_MORPH_ROW +
                               JM_RULE_MAX * JM_RULE_REC + JM_POOL_MAX + 65535 * JM_COND_REC + 2 * 65535;

struct jm_reader {
    const uint8_t *p;
    size_t left;
    // The next count, or -1 at the end of the image.
    long count()
    {
        if (left < 2)
            return -1;
        long n = rd_le16(p);
        p += 2;
        left -= 2;
        return n;
    }
    // The next n bytes, or nullptr when the image is shorter.
    const uint8_t *take(size_t n)
    {
        if (n > left)
            return nullptr;
        const uint8_t *r = p;
        p += n;
        left -= n;
        return r;
    }
};

bool pool_ok(const char *pool, size_t size) { return size == 0 || pool[size - 1] == '\0'; }
bool morph_ok(uint16_t v) { return v < omorcnt || v == JM_TWENTRY; }
bool cond_ok(int16_t c) { return c == -1 || (c >= 0 && c < jcndcnt && jcndlast[c] != JM_NONE); }

bool decode_infl(const uint8_t *p, jm_inflrow *r)
{
    if (!jm_field_ok(p, JM_INFL_NAMESZ))
        return false;
    jm_get_text(r->name, p, JM_INFL_NAMESZ);
    for (size_t k = 0; k < JM_NCLASS; ++k) {
        const uint8_t *f = p + JM_INFL_NAMESZ + k * JM_ENDSZ;
        if (!jm_field_ok(f, JM_ENDSZ))
            return false;
        jm_get_text(r->end[k], f, JM_ENDSZ);
    }
    return true;
}

bool decode_morph(const uint8_t *p, jm_morphrow *r)
{
    if (!jm_field_ok(p, JM_MORPH_NAMESZ) || !jm_field_ok(p + JMO_MORPH_TEXT, JM_MORPH_TEXTSZ) ||
        p[JMO_MORPH_CLASS] > 15)
        return false;
    jm_get_text(r->name, p, JM_MORPH_NAMESZ);
    r->cls = p[JMO_MORPH_CLASS];
    jm_get_text(r->text, p + JMO_MORPH_TEXT, JM_MORPH_TEXTSZ);
    for (size_t k = 0; k < JM_NCONN; ++k) {
        const uint8_t *f = p + JMO_MORPH_CONN + k * JM_ENDSZ;
        if (!jm_field_ok(f, JM_ENDSZ))
            return false;
        jm_get_text(r->conn[k], f, JM_ENDSZ);
    }
    return true;
}

bool cnd_ok(const jm_cnd &c)
{
    if (c.depth > JM_MAXDEPTH || c.left >= jleftsize || c.slot >= jcndcnt)
        return false;
    uint8_t kind = c.kind & 0x7F;
    if (kind == JC_LABEL)
        return true;
    switch (c.op) {
    case 0:
        return true;
    case '<': case '=': case '>':
        break;
    case '!':
        if (c.op2 != '<' && c.op2 != '=' && c.op2 != '>')
            return false;
        break;
    default:
        return false;
    }
    return c.right < jrightsize;
}

// Checks what the statements read; false at the first fault.
bool rules_ok()
{
    // The head chain from record 0.
    for (int h = 0; h < jrulecnt;) {
        const jm_rule &r = jrule[h];
        if (r.value >= jpoolsize)
            return false;
        if (h + 1 < jrulecnt && jrule[h + 1].stat == JR_TW && jrule[h + 1].next != JM_NONE &&
            jrule[h + 1].next >= omorcnt)
            return false;
        if (r.next == JM_NONE)
            break;
        if (r.next <= h || r.next >= jrulecnt)
            return false;
        h = r.next;
    }
    for (int i = 0; i < jrulecnt; ++i) {
        const jm_rule &r = jrule[i];
        switch (r.stat) {
        case JR_PUSH:
        case JR_SWAP:
            if (!morph_ok(r.value) || !cond_ok(r.cond))
                return false;
            break;
        case JR_ALT:
        case JR_ALTSWAP:
            if ((!morph_ok(r.value) && r.value != JM_ALTNONE) || !cond_ok(r.cond))
                return false;
            break;
        case JR_FEAT:
            if (r.value >= jpoolsize || (r.next != JM_NONE && r.next >= jpoolsize) || !cond_ok(r.cond))
                return false;
            break;
        case JR_TEST:
            if (!cond_ok(r.cond))
                return false;
            break;
        case JR_CALL:
            if (r.next >= jrulecnt || !cond_ok(r.cond))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

template <typename T>
T *alloc_n(size_t n, const char *what)
{
    if (!n)
        return nullptr;
    T *p = new (std::nothrow) T[n];
    if (!p)
        plat_printf(stdout, "Malloc error(%s)\n", what);
    return p;
}

int load_image(const uint8_t *bytes, size_t size)
{
    jm_reader rd{bytes, size};
    long n = rd.count();
    const uint8_t *d;
    if (n < 0 || static_cast<size_t>(n) > JM_INFL_MAX || !(d = rd.take(n * JM_INFL_ROW)))
        return 1;
    infl_used = static_cast<size_t>(n);
    for (long i = 0; i < n; ++i)
        if (!decode_infl(d + i * JM_INFL_ROW, &jinfltbl[i]))
            return 1;
    jinflcnt = static_cast<int>(n);

    n = rd.count();
    if (n < 0 || static_cast<size_t>(n) > JM_MORPH_MAX || !(d = rd.take(n * JM_MORPH_ROW)))
        return 1;
    morph_used = static_cast<size_t>(n);
    for (long i = 0; i < n; ++i)
        if (!decode_morph(d + i * JM_MORPH_ROW, &omortbl[i]))
            return 1;
    omorcnt = static_cast<int>(n);

    n = rd.count();
    if (n < 0 || static_cast<size_t>(n) > JM_RULE_MAX || !(d = rd.take(n * JM_RULE_REC)))
        return 1;
    rule_used = static_cast<size_t>(n);
    for (long i = 0; i < n; ++i)
        jrule[i] = jm_get_rule(d + i * JM_RULE_REC);
    jrulecnt = static_cast<int>(n);

    n = rd.count();
    if (n < 0 || static_cast<size_t>(n) > JM_POOL_MAX || !(d = rd.take(n)))
        return 1;
    pool_used = static_cast<size_t>(n);
    std::memcpy(jrulepool, d, n);
    jpoolsize = n;

    n = rd.count();
    const uint8_t *cd;
    if (n < 0 || !(cd = rd.take(n * JM_COND_REC)))
        return 1;
    long ncnd = n;
    n = rd.count();
    const uint8_t *ld;
    if (n < 0 || !(ld = rd.take(n)))
        return 1;
    long nleft = n;
    n = rd.count();
    const uint8_t *rdp;
    if (n < 0 || !(rdp = rd.take(n)))
        return 1;
    long nright = n;

    if (ncnd) {
        if (!(jcndtbl = alloc_n<jm_cnd>(ncnd, "jcndtbl")) || !(jcndlast = alloc_n<uint16_t>(ncnd, "jcndtbl")))
            return 1;
    }
    if (nleft && !(jleft_tbl = alloc_n<char>(nleft, "jleft_tbl")))
        return 1;
    if (nright && !(jright_tbl = alloc_n<char>(nright, "jright_tbl")))
        return 1;
    if (ncnd && !(jcndres = alloc_n<uint8_t>(ncnd, "jcndres")))
        return 1;
    jcndcnt = static_cast<int>(ncnd);
    jleftsize = nleft;
    jrightsize = nright;
    if (nleft)
        std::memcpy(jleft_tbl, ld, nleft);
    if (nright)
        std::memcpy(jright_tbl, rdp, nright);
    if (!pool_ok(jrulepool, jpoolsize) || !pool_ok(jleft_tbl, jleftsize) || !pool_ok(jright_tbl, jrightsize))
        return 1;
    for (long i = 0; i < ncnd; ++i) {
        jcndtbl[i] = jm_get_cnd(cd + i * JM_COND_REC);
        if (!cnd_ok(jcndtbl[i]))
            return 1;
    }
    uint16_t last = JM_NONE;
    for (long i = ncnd - 1; i >= 0; --i) {
        if (jcndtbl[i].link == JC_LINK_END)
            last = static_cast<uint16_t>(i);
        jcndlast[i] = last;
    }
    if (ncnd)
        std::memset(jcndres, 0xFF, ncnd);
    return rules_ok() ? 0 : 1;
}

} // namespace

void jm_free()
{
    delete[] jcndtbl;
    delete[] jcndlast;
    delete[] jcndres;
    delete[] jleft_tbl;
    delete[] jright_tbl;
    jcndtbl = nullptr;
    jcndlast = nullptr;
    jcndres = nullptr;
    jleft_tbl = jright_tbl = nullptr;
    jcndcnt = 0;
    jleftsize = jrightsize = 0;
    // The fixed tables are cleared as far as a load wrote them (at
    // start-up not at all: they are the zeros of a fresh process, whose
    // pages need not be touched).
    std::memset(jinfltbl, 0, infl_used * sizeof jinfltbl[0]);
    std::memset(omortbl, 0, morph_used * sizeof omortbl[0]);
    std::memset(jrule, 0, rule_used * sizeof jrule[0]);
    std::memset(jrulepool, 0, pool_used);
    infl_used = morph_used = rule_used = pool_used = 0;
    jinflcnt = omorcnt = jrulecnt = 0;
    jpoolsize = 0;
}

int jm_loadmem(const uint8_t *bytes, size_t size)
{
    jm_free();
    int rc = load_image(bytes, size);
    if (rc)
        jm_free();
    return rc;
}

namespace {

// Names the rule file found along the base path in the failure log, with
// what is wrong with it.
void logbad(const char *name, const char *why)
{
    char path[1024];
    if (!cfindfile(name, path))
        return;   // gone meanwhile: the search has logged it
    clogfail_why(path, why);
}

} // namespace

int jm_load()
{
    static const char name[] = "japmrl.dic";
    FILE *fp = copenfile(name);
    if (!fp) {
        plat_printf(stdout, "File Open Error on %s\n", name);
        plat_fflush(stdout);
        jm_free();
        return -1;
    }
    // Read in pieces up to one byte past the largest image, so that an
    // oversized file is seen as such without reading it all.
    std::vector<uint8_t> img;
    bool ok = true;
    try {
        uint8_t buf[65536];
        size_t n;
        while (img.size() <= JM_FILE_MAX && (n = plat_fread(buf, sizeof buf, fp)) > 0)
            img.insert(img.end(), buf, buf + n);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    // A read error is not the end of the file: nothing read is used.
    bool bad = plat_ferror(fp);
    int e = errno;
    plat_fclose(fp);
    if (bad) {
        plat_printf(stdout, "File Read Error on %s\n", name);
        plat_fflush(stdout);
    }
    if (!ok || bad) {
        logbad(name, !ok ? "out of memory while reading it" : ("read error: " + plat_errtext(e)).c_str());
        jm_free();
        return 1;
    }
    int rc = jm_loadmem(img.data(), img.size());
    if (rc)
        logbad(name, img.size() > JM_FILE_MAX ? "too large" : "damaged (failed its checks)");
    return rc;
}

int jm_inflfind(const char *name)
{
    for (int i = 0; i < jinflcnt; ++i)
        if (!std::strcmp(jinfltbl[i].name, name))
            return i;
    return -1;
}

int jm_omorfind(const char *name)
{
    for (int i = 0; i < omorcnt; ++i)
        if (!std::strcmp(omortbl[i].name, name))
            return i;
    return -1;
}
