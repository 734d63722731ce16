// The recency table shared by the priority and mask dictionaries: memory
// structure, file reader and writer, and the locked change and re-read
// protocol described in rctbl.h.
#include "dic/rctbl.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "env/cpath.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "env/rwlk.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

// One entry: the keys stored one after the other and NUL-terminated right
// after the record.
struct rcent {
    rcent *chain;        // next entry of the same bucket
    rcent *prev, *next;  // towards the more / less recent entries
    uint16_t len;        // bytes of all keys
    uint8_t end1, end2;  // end of key 1, end of key 2
    char *text() { return reinterpret_cast<char *>(this + 1); }
};

namespace {

// The largest file read: far above what 1,000 entries need.
constexpr size_t RC_FILEMAX = size_t{16} << 20;

bool same(const char *a, size_t la, const char *b, size_t lb)
{
    return la == lb && (la == 0 || std::memcmp(a, b, la) == 0);
}

bool matches(rcent *e, const rckey *k, bool all)
{
    const char *t = e->text();
    return same(t, e->end1, k->k[0], k->l[0]) &&
           same(t + e->end1, e->end2 - e->end1, k->k[1], k->l[1]) &&
           (!all || same(t + e->end2, e->len - e->end2, k->k[2], k->l[2]));
}

unsigned bucketof(const rckey *k) { return rc_hash(k->k[0], k->l[0], k->k[1], k->l[1]); }

// Rewrites key 2 into `buf` where the table's description asks for the
// part-of-speech rewrite, and checks that the keys are text and fit their
// fields.  RCK_OK, or what is wrong with them.
rc_keyfault prep(const rcdesc *sp, const rckey *in, rckey *out, char *buf)
{
    *out = *in;
    for (int i = 0; i < 3; ++i)
        if (!out->k[i]) {
            out->k[i] = "";
            out->l[i] = 0;
        }
    if (!rc_poscode(out->k[1], out->l[1]))
        return RCK_NOPOS;
    if (!rc_keytext(out->k[0], out->l[0]) || !rc_keytext(out->k[2], out->l[2]))
        return RCK_NOTEXT;
    if (sp->normpos) {
        size_t n = prd_normpos(out->k[1], out->l[1], buf, RC_SHORTMAX);
        if (n > RC_SHORTMAX)
            return RCK_LONG;
        out->k[1] = buf;
        out->l[1] = n;
    }
    if (sp->nkeys == RC_PRI && out->l[2] != 0)
        return RCK_LONG;
    return rc_keysfit(sp->nkeys, out->l[0], out->l[1], out->l[2]) ? RCK_OK : RCK_LONG;
}

rcent *findent(rctbl *t, const rckey *k, bool all)
{
    for (rcent *e = t->bucket[bucketof(k)]; e; e = e->chain)
        if (matches(e, k, all))
            return e;
    return nullptr;
}

// Most-recent list: insert at the head or the tail, unlink.
void mru_head(rctbl *t, rcent *e)
{
    e->prev = nullptr;
    e->next = t->head;
    if (t->head)
        t->head->prev = e;
    else
        t->tail = e;
    t->head = e;
}

void mru_tail(rctbl *t, rcent *e)
{
    e->next = nullptr;
    e->prev = t->tail;
    if (t->tail)
        t->tail->next = e;
    else
        t->head = e;
    t->tail = e;
}

void mru_unlink(rctbl *t, rcent *e)
{
    (e->prev ? e->prev->next : t->head) = e->next;
    (e->next ? e->next->prev : t->tail) = e->prev;
    e->prev = e->next = nullptr;
}

// A new entry of the keys (already checked to fit), linked into its chain
// but not into the most-recent list; nullptr when out of memory.
rcent *newent(rctbl *t, const rckey *k)
{
    size_t n = k->l[0] + k->l[1] + k->l[2];
    auto *e = static_cast<rcent *>(plat_malloc(sizeof(rcent) + n + 1));
    if (!e)
        return nullptr;
    char *p = e->text();
    std::memcpy(p, k->k[0], k->l[0]);
    std::memcpy(p + k->l[0], k->k[1], k->l[1]);
    std::memcpy(p + k->l[0] + k->l[1], k->k[2], k->l[2]);
    p[n] = '\0';
    e->len = static_cast<uint16_t>(n);
    e->end1 = static_cast<uint8_t>(k->l[0]);
    e->end2 = static_cast<uint8_t>(k->l[0] + k->l[1]);
    unsigned b = bucketof(k);
    e->chain = t->bucket[b];
    t->bucket[b] = e;
    ++t->count;
    return e;
}

void delent(rctbl *t, rcent *e)
{
    rckey k{{e->text(), e->text() + e->end1, ""}, {e->end1, size_t(e->end2 - e->end1), 0}};
    for (rcent **pp = &t->bucket[bucketof(&k)]; *pp; pp = &(*pp)->chain)
        if (*pp == e) {
            *pp = e->chain;
            break;
        }
    mru_unlink(t, e);
    plat_free(e);
    --t->count;
}

void clear(rctbl *t)
{
    for (rcent *e = t->head; e;) {
        rcent *n = e->next;
        plat_free(e);
        e = n;
    }
    std::memset(t->bucket, 0, sizeof t->bucket);
    t->head = t->tail = nullptr;
    t->count = 0;
}

// Empties the table and forgets its file and lock.
void drop(rctbl *t)
{
    if (t->path) {
        rwlk_remove(t->desc->lockkind, t->path);
        plat_free(t->path);
        t->path = nullptr;
    }
    clear(t);
    t->version = 0;
    t->stale = false;
}

struct fillarg {
    rctbl *t;
    int rc;
};

// Adds one record read from the file at the tail; a repeated entry is
// passed over (the more recent one stays).  False when out of memory.
bool fillone(void *arg, const rckey *k)
{
    auto *a = static_cast<fillarg *>(arg);
    if (findent(a->t, k, true))
        return true;
    rcent *e = newent(a->t, k);
    if (!e) {
        a->rc = derr_set(DERR_NOMEM);
        return false;
    }
    mru_tail(a->t, e);
    return true;
}

// Reads the file into the (empty) table, keeping its order.  0, also for
// a file that cannot be opened or holds no record; else the code, recorded:
// the table's own read error (priority 231, mask 312), or 101 (reading
// stops; the entries read stay).  A file that is there but damaged (cut
// short, or records that do not end at its trailer or are not as many as
// it counts) is read as far as its records go, as every reader takes it,
// and is named with what is wrong in the failure log, where the host finds
// it to warn: nothing else tells a user that readings they chose are gone.
int readfile(rctbl *t)
{
    const rcdesc *s = t->desc;
    struct stat st;
    int fd = plat_open_regular(t->path, O_RDONLY, &st);
    if (fd < 0)
        return 0;
    size_t size = static_cast<size_t>(st.st_size);
    if (size > RC_FILEMAX) {
        plat_close(fd);
        return derr_set(s->err_read);
    }
    auto *buf = static_cast<uint8_t *>(plat_malloc(size + 1));
    if (!buf) {
        plat_close(fd);
        return derr_set(DERR_NOMEM);
    }
    bool ok = plat_pread_all(fd, buf, size, 0);
    plat_close(fd);
    if (!ok) {
        plat_free(buf);
        return derr_set(s->err_read);
    }
    fillarg a{t, 0};
    int expect = -1;
    size_t used = 0;
    rc_keyfault fault;
    int read = rct_scan(s, buf, size, fillone, &a, &expect, &used, &fault);
    std::string bad = a.rc == 0 ? rct_damage(buf, size, read, used, fault) : std::string();
    plat_free(buf);
    if (size > RC_TRAILER && read != expect && dtracesw)
        plat_printf(stderr, "%s", s->countmsg);
    if (!bad.empty())
        clogfail_why(t->path, (std::string(s->name) + " damaged (" + bad + "); " +
                               (read == 0   ? std::string("none of it is used")
                                : read == 1 ? std::string("the 1 entry read is used")
                                            : "the " + std::to_string(read) + " entries read are used"))
                                  .c_str());
    return a.rc;
}

// Empties the table and reads the file again; the table stays stale when
// that fails.  0, or the read's code.
int reload(rctbl *t)
{
    clear(t);
    int rc = readfile(t);
    t->stale = rc != 0;
    return rc;
}

// Writes every entry, most recent first, and the trailer as the file's new
// content.  0, or -1 (the old file is left as it was).
int writefile(rctbl *t)
{
    int nk = t->desc->nkeys;
    size_t size = RC_TRAILER;
    for (rcent *e = t->head; e; e = e->next)
        size += rc_recsize(nk, e->len);
    auto *buf = static_cast<uint8_t *>(plat_malloc(size));
    if (!buf)
        return -1;
    size_t pos = 0;
    for (rcent *e = t->head; e; e = e->next)
        pos += rc_putrec(buf + pos, nk, e->text(), e->len, e->end1, nk == RC_PRI ? e->len : e->end2);
    rc_puttrailer(buf + pos, static_cast<uint32_t>(t->count));
    int rc = plat_write_file_atomic(t->path, buf, size);
    plat_free(buf);
    return rc == 0 ? 0 : -1;
}

// Adds the entry: 1 added, 0 it was there (moved to the front), -1 out of
// memory (101).  Least recent entries go until fewer than the limit remain.
int addent(rctbl *t, const rckey *k)
{
    if (rcent *e = findent(t, k, true)) {
        mru_unlink(t, e);
        mru_head(t, e);
        return 0;
    }
    rcent *e = newent(t, k);
    if (!e)
        return derr_set(DERR_NOMEM), -1;
    while (t->count > RC_MAXENT && t->tail)
        delent(t, t->tail);
    mru_head(t, e);
    return 1;
}

} // namespace

const rcdesc rc_prddesc = {RC_PRI, RWLK_PRI, DERR_OPENPRIODIC, DERR_PRIOSAVE, DERR_OPENPRIODIC, true,
                           "priodic. (entry number error)\n", "priority dictionary"};
const rcdesc rc_maskdesc = {RC_MASK, RWLK_MASK, DERR_OPENMASKDIC, DERR_MASK, DERR_MASK, false,
                            "maskdic. (entry number error)\n", "mask dictionary"};

int rct_scan(const rcdesc *sp, const uint8_t *img, size_t size, bool (*fn)(void *, const rckey *), void *arg,
             int *expect, size_t *used, rc_keyfault *fault)
{
    *expect = -1;
    if (used)
        *used = 0;
    if (fault)
        *fault = RCK_OK;
    if (size <= RC_TRAILER)
        return 0;
    *expect = rc_trailer(img + size - RC_TRAILER);
    size_t avail = size - RC_TRAILER, pos = 0;
    int n = 0;
    char kbuf[RC_SHORTMAX];
    rc_recview r;
    while (pos < avail && rc_decrec(sp->nkeys, img + pos, avail - pos, &r)) {
        const char *txt = reinterpret_cast<const char *>(r.text);
        rckey raw{{txt, txt + r.end1, txt + r.end2}, {r.end1, r.end2 - r.end1, r.n - r.end2}}, k;
        if (rc_keyfault f = prep(sp, &raw, &k, kbuf); f != RCK_OK) {
            if (fault)
                *fault = f;
            break;  // not a record the table writes: the rest is not trusted
        }
        pos += r.size;
        ++n;
        if (used)
            *used = pos;
        if (!fn(arg, &k))
            break;
    }
    return n;
}

std::string rct_damage(const uint8_t *img, size_t size, int n, size_t used, rc_keyfault fault)
{
    if (size == 0)
        return "";  // an empty table, as no file at all
    if (size < RC_TRAILER)
        return size == 1 ? std::string("cut short: 1 byte, no whole trailer")
                         : "cut short: " + std::to_string(size) + " bytes, no whole trailer";
    int expect = rc_trailer(img + size - RC_TRAILER);
    size_t avail = size - RC_TRAILER;
    std::string why = fault == RCK_NOTEXT  ? "record " + std::to_string(n + 1) + ": a key is not EUC-JP text; "
                      : fault == RCK_NOPOS ? "record " + std::to_string(n + 1) +
                                                 ": its part of speech is no part-of-speech code; "
                                           : std::string();
    if (used != avail)
        return why + std::to_string(avail - used) + " bytes after record " + std::to_string(n) + " are not read";
    if (n != expect)
        return "trailer counts " + std::to_string(expect) + " records, " + std::to_string(n) + " read";
    return "";
}

int rct_load(rctbl *t, const char *path)
{
    drop(t);
    if (!path || !path[0])
        return 0;
    size_t n = std::strlen(path) + 1;
    t->path = static_cast<char *>(plat_malloc(n));
    if (!t->path)
        return derr_set(DERR_NOMEM);
    std::memcpy(t->path, path, n);
    int kind = t->desc->lockkind;
    int v = 0;
    if (rwlk_lockv(kind, t->path, 0, &v)) {
        drop(t);
        return derr_set(DERR_LOCKED);
    }
    t->version = v;
    int rc = readfile(t);
    if (rwlk_unlockv(kind, t->path, 0, &v))
        rc = rc ? rc : derr_set(DERR_LOCKED);
    else
        t->version = v;
    if (rc)
        drop(t);
    return rc;
}

void rct_close(rctbl *t) { drop(t); }

int rct_look(rctbl *t, const rckey *k, bool all)
{
    if (t->count == 0)
        return 0;  // nothing to find, nothing to move
    char buf[RC_SHORTMAX];
    rckey kk;
    if (prep(t->desc, k, &kk, buf) != RCK_OK)
        return 0;
    rcent *e = findent(t, &kk, all);
    if (!e)
        return 0;
    mru_unlink(t, e);
    mru_head(t, e);
    return 1;
}

int rct_change(rctbl *t, const rckey *k, bool add)
{
    if (!t->path)
        return derr_set(t->desc->err_closed), -1;
    char buf[RC_SHORTMAX];
    rckey kk;
    if (prep(t->desc, k, &kk, buf) != RCK_OK)
        return derr_set(DERR_BADDATUM), -1;
    int kind = t->desc->lockkind;
    int v = 0;
    if (rwlk_lockv(kind, t->path, 1, &v))
        return derr_set(DERR_LOCKED), -1;
    // Until this change has run to its end the table may differ from the
    // file: a fault in between leaves it stale, to be re-read next time.
    bool reread = t->stale || (t->version > 0 && v > t->version);
    t->stale = true;
    int rc = 0;
    if (reread && reload(t) != 0) {
        rc = -1;
    } else {
        t->version = v;
        int changed;
        if (add) {
            changed = addent(t, &kk);
        } else {
            rcent *e = findent(t, &kk, true);
            if (e)
                delent(t, e);
            changed = e ? 1 : 0;
        }
        if (changed < 0) {
            rc = -1;
        } else if (changed > 0 && writefile(t) != 0) {
            derr_set(t->desc->err_write);
            rc = -1;
            reload(t);  // back to what the file holds
        } else {
            t->stale = false;
        }
    }
    int after = 0;
    if (rwlk_unlockv(kind, t->path, 1, &after)) {
        derr_set(DERR_LOCKED);
        rc = -1;
    } else {
        t->version = after;
    }
    return rc;
}

int rct_sync(rctbl *t)
{
    if (!t->path)
        return 0;
    int kind = t->desc->lockkind;
    int v = 0;
    if (rwlk_lockv(kind, t->path, 0, &v))
        return derr_set(DERR_LOCKED), -1;
    int rc = 0;
    if ((t->stale || (t->version > 0 && v > t->version)) && reload(t) != 0)
        rc = -1;
    else
        t->version = v;
    int after = 0;
    if (rwlk_unlockv(kind, t->path, 0, &after)) {
        derr_set(DERR_LOCKED);
        rc = -1;
    } else if (rc == 0) {
        t->version = after;
    }
    return rc;
}

int rct_count(const rctbl *t) { return t->count; }

bool rct_entry(const rctbl *t, int n, rckey *out)
{
    rcent *e = t->head;
    for (; e && n > 0; --n)
        e = e->next;
    if (!e || n < 0)
        return false;
    const char *p = e->text();
    *out = rckey{{p, p + e->end1, p + e->end2}, {e->end1, size_t(e->end2 - e->end1), size_t(e->len - e->end2)}};
    return true;
}
