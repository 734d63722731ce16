// The corpus database file (life cycle, snapshot and journal in cdb.h,
// format in cdb_layout.h).
#include "corpus/cdb.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "corpus/cdb_layout.h"
#include "corpus/crl.h"
#include "corpus/nld.h"
#include "corpus/swmrg_layout.h"
#include "env/cpath.h"
#include "japgen/tword.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

void (*cdb_commit_hook)(size_t) = nullptr;

namespace {

enum { G_MAIN = 0, G_PTR = 1, G_SAVE = 2, G_SAVEPTR = 3 };

struct cdbstate {
    std::string dir;   // the folder, with its trailing '/'
    std::string name;
    std::string cdbpath, savpath, jnlpath, lckpath;
    int direction = 0;
    int create = 1;
    uint8_t *view = nullptr;
    int fd = -1;
    bool isopen = false;   // view mapped, checks passed
    bool usemode = false;
    bool empty = false;    // use mode with no database: reads answer nothing
    bool guards = false;   // the four guards are made
    swmrg g[4];
};

cdbstate st;

swmrg &gmain() { return st.g[G_MAIN]; }

uint32_t hdr_used() { return rd_le32(st.view + CDB_OFF_USED); }

// Keeps a 32-bit count from wrapping.
uint32_t addsat_u32(uint32_t a, uint64_t b)
{
    uint64_t s = a + b;
    return s > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(s);
}

int32_t addsat_i32(int32_t a, int64_t b)
{
    int64_t s = static_cast<int64_t>(a) + b;
    if (s > INT32_MAX)
        return INT32_MAX;
    if (s < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(s);
}

bool plainhash()
{
    return (st.direction == 0 && st.create) || (st.direction == 1 && !st.create) ||
           (st.direction != 0 && st.direction != 1);
}

uint32_t bucket_of(const char *key, size_t len)
{
    uint32_t h = cdb_rawhash(key, len);
    if (plainhash())
        return h % CDB_NBUCKET;
    std::string_view k(key, len);
    if (k.find("==") != std::string_view::npos || k.find("--") != std::string_view::npos)
        return h % CDB_KATLO;
    if (cdb_iskat(std::string(k).c_str()))
        return CDB_KATLO + h % CDB_KATMOD;
    return h % CDB_KATLO;
}

bool inkat(uint32_t b) { return b >= CDB_KATLO && b <= CDB_KATHI; }

// Walks the key's chain in the view: 0 absent, the entry's offset, or -1
// when the chain is damaged.
int64_t walk(const char *key, size_t len, uint32_t b)
{
    uint32_t used = hdr_used();
    if (used < CDB_HDRSIZE || used > CDB_MAXSIZE)
        return -1;
    uint32_t off = cdb_rdhead(st.view, b);
    while (off != 0) {
        size_t klen;
        if (!cdb_entok(st.view, used, off, &klen))
            return -1;
        if (klen == len && std::memcmp(st.view + off + CDB_ENT_KEY, key, len) == 0)
            return off;
        off = rd_le32(st.view + off + CDB_ENT_NEXT);
    }
    return 0;
}

// The options of every write of a corpus file: never through a link, and
// a new file in a shared folder takes the folder's group bits.
constexpr unsigned WOPTS = PLAT_WF_NOFOLLOW | PLAT_WF_SHARED;
constexpr mode_t FILEMODE = 0644;

// True for the errors of an open that found something other than a
// regular file in the place of a corpus file (a link, a folder, a FIFO).
bool notours(int e) { return e == ELOOP || e == EINVAL || e == EISDIR; }

// ---- snapshot checks ----

// True when the old-style snapshot (no checksum) of `used` bytes at `s`,
// whose header passed its checks, is consistent entry by entry: the entries
// tile the bytes after the header, every chain runs through entry starts
// whose keys hash to its bucket, and the header's counts match.
bool savstructok(const uint8_t *s, uint32_t used)
{
    std::vector<uint32_t> starts;
    for (uint32_t off = CDB_HDRSIZE; off < used;) {
        size_t len;
        if (!cdb_entok(s, used, off, &len))
            return false;
        starts.push_back(off);
        off += rd_le32(s + off + CDB_ENT_SIZE);
    }
    if (starts.size() != rd_le32(s + CDB_OFF_ENTRIES))
        return false;
    uint64_t seen = 0, buckets = 0;
    for (uint32_t b = 0; b < CDB_NBUCKET; ++b) {
        uint32_t off = cdb_rdhead(s, b);
        buckets += off != 0;
        for (; off != 0; off = rd_le32(s + off + CDB_ENT_NEXT)) {
            size_t len;
            if (!std::binary_search(starts.begin(), starts.end(), off) || !cdb_entok(s, used, off, &len) ||
                bucket_of(reinterpret_cast<const char *>(s + off + CDB_ENT_KEY), len) != b ||
                ++seen > starts.size())
                return false;
        }
    }
    return seen == starts.size() && buckets == rd_le32(s + CDB_OFF_BUCKETS);
}

// True when the snapshot file's bytes `s` (all of them) are whole and
// consistent: a sound header, and its checksum, or for a snapshot written
// without one its entries (savstructok).
bool savsound(const std::string &f)
{
    const auto *s = reinterpret_cast<const uint8_t *>(f.data());
    uint32_t bad;
    if (f.size() < CDB_HDRSIZE || !cdb_hdrok(s, f.size(), &bad))
        return false;
    uint32_t used = rd_le32(s + CDB_OFF_USED);
    if (s[CDB_OFF_SAVMARK] == CDB_SAVMARK_SUM)
        return rd_le32(s + CDB_OFF_SAVSUM) == cdb_savsum(s, used);
    for (size_t i = 0; i < CDB_RESLEN; ++i)
        if (s[CDB_OFF_RESERVED + i] != 0)
            return false;
    return savstructok(s, used);
}

// Renames a damaged corpus file to `path` + ".bad" (replacing an older
// one) and logs its path with what is wrong (`why`) and where it went: 0,
// or 1 when it could not be renamed.
int setaside(const std::string &path, const char *why)
{
    size_t slash = path.rfind('/');
    std::string bad = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".bad";
    if (plat_rename(path.c_str(), (path + ".bad").c_str()) != 0) {
        int e = errno;
        clogfail_why(path.c_str(), (std::string(why) + "; cannot be set aside: " + plat_errtext(e)).c_str());
        errno = e;
        return 1;
    }
    clogfail_why(path.c_str(), (std::string(why) + "; set aside as " + bad).c_str());
    plat_fsync_dir(st.dir.c_str());
    return 0;
}

constexpr const char *DAMAGED = "damaged (fails its checks)";
constexpr const char *TOOLARGE = "damaged (larger than a database can be)";

// Marks the snapshot open at `fd`, of `used` bytes, with its checksum,
// read back from the file.  True when done and synced.
bool savstampfd(int fd, uint32_t used)
{
    std::vector<uint8_t> buf(CDB_HDRSIZE);
    if (used < CDB_HDRSIZE || !plat_pread_all(fd, buf.data(), CDB_HDRSIZE, 0))
        return false;
    uint64_t h = cdb_sumhdr(buf.data());
    buf.resize(1 << 20);
    for (uint32_t off = CDB_HDRSIZE; off < used;) {
        uint32_t len = std::min<uint32_t>(used - off, static_cast<uint32_t>(buf.size()));
        if (!plat_pread_all(fd, buf.data(), len, off))
            return false;
        h = cdb_sumstep(h, buf.data(), len);
        off += len;
    }
    uint8_t mark[CDB_RESLEN] = {CDB_SAVMARK_SUM};
    wr_le32(mark + 1, cdb_sumfold(h));
    return plat_pwrite_all(fd, mark, CDB_RESLEN, CDB_OFF_SAVMARK) && plat_fsync(fd) == 0;
}

// ---- journal ----

// A journal that fails its checks (the caller holds cdb_gmain's write
// side): it is set aside, and the database is brought back to the last
// whole commit from a sound snapshot (one that is not sound is set aside
// too; without one the database is kept as it is).  Always 1: the
// operation that met it reports the corpus error.
int jnl_damaged(const char *why = DAMAGED)
{
    setaside(st.jnlpath, why);
    swmrg_wwait(&st.g[G_SAVE], SWMRG_FOREVER);
    std::string f;
    if (plat_read_file(st.savpath.c_str(), &f, CDB_MAXSIZE, O_NOFOLLOW)) {
        if (savsound(f)) {
            std::memset(f.data() + CDB_OFF_RESERVED, 0, CDB_RESLEN);
            uint32_t used = rd_le32(reinterpret_cast<const uint8_t *>(f.data()));
            if (plat_pwrite_all(st.fd, f.data(), used, 0))
                plat_fsync(st.fd);
        } else {
            setaside(st.savpath, DAMAGED);
        }
    } else if (errno == EFBIG) {
        setaside(st.savpath, TOOLARGE);
    }
    swmrg_wdone(&st.g[G_SAVE]);
    return 1;
}

// Rolls back the journal left by a dead writer (the caller holds
// cdb_gmain's write side): the .cdb through its descriptor, the .sav by its
// path (deleted when it cannot be restored), then the journal is deleted.
// 0 done or no journal; 1 the journal fails its checks (it is set aside,
// jnl_damaged), cannot be read (a link or other file in its place: logged
// and left), or a step failed (the journal is left).
int jnl_rollback()
{
    std::string j;
    if (!plat_read_file(st.jnlpath.c_str(), &j, CDB_MAXSIZE, O_NOFOLLOW)) {
        if (errno == ENOENT)
            return 0;
        if (errno == EFBIG)
            return jnl_damaged(TOOLARGE);
        clogfail_why(st.jnlpath.c_str(), plat_openwhy(st.jnlpath.c_str(), errno).c_str());
        return 1;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(j.data());
    size_t n = j.size();
    if (n < CDB_JNL_RECS + 4 || std::memcmp(p, CDB_JNL_MAGIC, sizeof CDB_JNL_MAGIC) != 0)
        return jnl_damaged();
    uint32_t nrec = rd_le32(p + CDB_JNL_COUNT);
    if ((n - CDB_JNL_RECS - 4) / CDB_JNL_RECSIZE != nrec || (n - CDB_JNL_RECS - 4) % CDB_JNL_RECSIZE != 0)
        return jnl_damaged();
    if (cdb_fnv32(p, n - 4) != rd_le32(p + n - 4))
        return jnl_damaged();
    const uint8_t *hdr = p + CDB_JNL_HDR;
    uint32_t used = rd_le32(p + CDB_JNL_USED);
    uint32_t bad;
    if (!cdb_hdrok(hdr, CDB_MAXSIZE, &bad) || rd_le32(hdr + CDB_OFF_USED) != used)
        return jnl_damaged();
    for (uint32_t i = 0; i < nrec; ++i) {
        uint32_t off = rd_le32(p + CDB_JNL_RECS + i * CDB_JNL_RECSIZE);
        if (off < CDB_HDRSIZE || off > used - CDB_ENT_KEY)
            return jnl_damaged();
    }
    auto restore = [&](int fd, bool sav) {
        for (uint32_t i = 0; i < nrec; ++i) {
            const uint8_t *r = p + CDB_JNL_RECS + i * CDB_JNL_RECSIZE;
            uint32_t off = rd_le32(r);
            if (!plat_pwrite_all(fd, r + 4, 8, off + CDB_ENT_CNT))
                return false;
        }
        if (!plat_pwrite_all(fd, hdr, CDB_HDRSIZE, 0))
            return false;
        if (sav && plat_ftruncate(fd, used) != 0)
            return false;
        return plat_fsync(fd) == 0;
    };
    if (!restore(st.fd, false))
        return 1;
    swmrg_wwait(&st.g[G_SAVE], SWMRG_FOREVER);
    int sfd = plat_open_regular(st.savpath.c_str(), O_RDWR | O_NOFOLLOW);
    bool savok = true;
    if (sfd >= 0) {
        bool ok = restore(sfd, true) && savstampfd(sfd, used);
        plat_close(sfd);
        if (!ok && plat_unlink(st.savpath.c_str()) != 0 && errno != ENOENT)
            savok = false;
    } else if (errno != ENOENT && !notours(errno) && plat_unlink(st.savpath.c_str()) != 0 && errno != ENOENT) {
        // A link or other file in its place is not a snapshot: it is left
        // alone, and the next open refuses it.
        savok = false;
    }
    swmrg_wdone(&st.g[G_SAVE]);
    if (!savok)
        return 1;
    if (plat_unlink(st.jnlpath.c_str()) != 0 && errno != ENOENT)
        return 1;
    plat_fsync_dir(st.dir.c_str());
    return 0;
}

// Takes cdb_gmain's write side; the outermost taking rolls back a dead
// writer's journal first.  0 held; 1 not (nothing held).
int wlock()
{
    bool outer = gmain().wn == 0;
    if (swmrg_wwait(&gmain(), SWMRG_FOREVER) != 0)
        return 1;
    if (outer && plat_exists(st.jnlpath.c_str()) && jnl_rollback() != 0) {
        swmrg_wdone(&gmain());
        return 1;
    }
    return 0;
}

void wunlock() { swmrg_wdone(&gmain()); }

// The read barrier before a read: waits while a writer is busy.  In use
// mode a dead writer's journal is rolled back first.  false when a journal
// could not be rolled back.
bool rbarrier()
{
    if (st.usemode && gmain().wn == 0 && plat_exists(st.jnlpath.c_str())) {
        if (wlock() != 0)
            return false;
        wunlock();
    }
    swmrg_rwait(&gmain(), SWMRG_FOREVER);
    swmrg_rdone(&gmain());
    return true;
}

// ---- open ----

void freeguards()
{
    for (swmrg &g : st.g)
        swmrg_free(&g);
    st.guards = false;
}

// Makes the four guards: 0, or 1 with none kept.
int mkguards()
{
    std::string pre = ((st.direction == 0 && !st.create) || (st.direction == 1 && st.create)) ? "ej_" : "je_";
    const std::string suffix[4] = {pre + st.name, pre + "Ptr_" + st.name, pre + "Save_" + st.name,
                                   pre + "Save_Ptr_" + st.name};
    for (int i = 0; i < 4; ++i) {
        errno = 0;
        if (swmrg_init(&st.g[i], suffix[i].c_str(), st.lckpath.c_str(), i) != 0) {
            int e = errno;
            clogfail_why(st.lckpath.c_str(), e ? plat_openwhy(st.lckpath.c_str(), e).c_str()
                                               : "the database name is too long for its guards");
            freeguards();
            return 1;
        }
    }
    st.guards = true;
    return 0;
}

// Writes a fresh header through fd, `used` last.  true when written.
bool newhdr(int fd)
{
    std::vector<uint8_t> h(CDB_HDRSIZE, 0);
    std::memcpy(h.data() + CDB_OFF_SIG, CDB_SIGNATURE, CDB_SIGLEN);
    std::memcpy(h.data() + CDB_OFF_NAME, st.name.data(), std::min(st.name.size(), CDB_NAMELEN - 1));
    uint8_t used[4];
    wr_le32(used, CDB_HDRSIZE);
    return plat_pwrite_all(fd, h.data() + 4, CDB_HDRSIZE - 4, 4) && plat_fsync(fd) == 0 &&
           plat_pwrite_all(fd, used, 4, 0) && plat_fsync(fd) == 0;
}

// Writes a snapshot of the view's first `used` bytes (under cdb_gsave).
bool savwrite()
{
    uint32_t used = hdr_used();
    if (used < CDB_HDRSIZE || used > CDB_MAXSIZE)
        return false;
    std::vector<uint8_t> b(st.view, st.view + used);
    std::memset(b.data() + CDB_OFF_RESERVED, 0, CDB_RESLEN);
    cdb_savstamp(b.data(), used);
    return plat_write_file_atomic(st.savpath.c_str(), b.data(), used, WOPTS, FILEMODE) == 0 &&
           plat_fsync_dir(st.dir.c_str()) == 0;
}

// The snapshot step of an open (cdb_gmain's write side held): a missing
// .sav is written (create mode); a sound one is copied back by a sole user
// where the view differs.  False when the open must fail: a damaged
// snapshot (set aside as NAME.sav.bad, the database kept), or one that
// cannot be read (a link or other file in its place included: logged and
// left alone).
bool savstep()
{
    swmrg &gs = st.g[G_SAVE];
    swmrg &gsp = st.g[G_SAVEPTR];
    swmrg_wwait(&gs, SWMRG_FOREVER);
    std::string f;
    if (!plat_read_file(st.savpath.c_str(), &f, CDB_MAXSIZE, O_NOFOLLOW)) {
        int e = errno;
        if (e == ENOENT && !st.usemode)
            savwrite();
        if (e == EFBIG)
            setaside(st.savpath, TOOLARGE);
        else if (e != ENOENT)
            clogfail_why(st.savpath.c_str(), plat_openwhy(st.savpath.c_str(), errno).c_str());
        swmrg_wdone(&gs);
        return e == ENOENT;
    }
    if (!savsound(f)) {
        setaside(st.savpath, DAMAGED);
        swmrg_wdone(&gs);
        return false;
    }
    // The reserved bytes are the view's own: only the rest is compared.
    auto *sv = reinterpret_cast<uint8_t *>(f.data());
    std::memcpy(sv + CDB_OFF_RESERVED, st.view + CDB_OFF_RESERVED, CDB_RESLEN);
    uint32_t n = rd_le32(sv + CDB_OFF_USED);
    swmrg_rdone(&gsp);
    if (swmrg_wwait(&gsp, 0) == 0) {
        if (std::memcmp(st.view, sv, n) != 0) {
            std::memcpy(st.view, sv, n);
            plat_msync(st.view, n);
        }
        swmrg_wdone(&gsp);
    }
    swmrg_rwait(&gsp, SWMRG_FOREVER);
    swmrg_wdone(&gs);
    return true;
}

void reset_state()
{
    std::string keepdir;
    st.view = nullptr;
    st.fd = -1;
    st.isopen = st.usemode = st.empty = false;
    nld_leave();
}

// Gives back everything an open took so far.
void undo_open(bool holds)
{
    if (st.view) {
        plat_munmap(st.view, CDB_MAXSIZE);
        st.view = nullptr;
    }
    if (gmain().wn > 0)
        swmrg_wrelease_all(&gmain());
    if (st.fd >= 0) {
        plat_close(st.fd);
        st.fd = -1;
    }
    if (holds) {
        swmrg_rdone(&st.g[G_PTR]);
        swmrg_rdone(&st.g[G_SAVEPTR]);
    }
    freeguards();
    reset_state();
}

bool badname(const std::string &n)
{
    return n.find('/') != std::string::npos || n == "." || n == ".." || n.size() >= CDB_NAMELEN;
}

// Opens or creates the .cdb as a regular file, never through a link (a new
// one 0644 less the umask, or shared as its folder is): the descriptor, or
// -1 (errno; ELOOP or EINVAL for something else in its place).
int openfile(bool create, struct stat *sb, bool *made)
{
    *made = false;
    int fd = plat_open_regular(st.cdbpath.c_str(), O_RDWR | O_NOFOLLOW, sb);
    if (fd >= 0 || !create || errno != ENOENT)
        return fd;
    fd = plat_open(st.cdbpath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, FILEMODE);
    if (fd < 0 && errno == EEXIST)
        return plat_open_regular(st.cdbpath.c_str(), O_RDWR | O_NOFOLLOW, sb);
    if (fd >= 0 && (plat_share_mode(fd, st.dir.c_str()) != 0 || plat_fstat(fd, sb) != 0)) {
        int e = errno;
        plat_close(fd);
        plat_unlink(st.cdbpath.c_str());
        errno = e;
        return -1;
    }
    *made = fd >= 0;
    return fd;
}

// After a failed create-mode open that made the database (`made`) or,
// holding cdb_gmain's write side, wrote the first header into an empty
// file: when no other process has the database in use (the last-user test
// on cdb_gptr, whose shared hold every user takes before it opens the
// file), removes the file it made or empties the one it filled, so that
// nothing half made is left.  The removal needs no more than that test: a
// process that finds the file holds cdb_gptr from before its open.  This
// process's hold on cdb_gptr is given up.
void drop_made(bool made)
{
    swmrg_rdone(&st.g[G_PTR]);
    if (swmrg_wwait(&st.g[G_PTR], 0) != 0)
        return;
    if (made)
        plat_unlink(st.cdbpath.c_str());
    else
        plat_ftruncate(st.fd, 0);
    swmrg_wdone(&st.g[G_PTR]);
}

// Why an open that cannot give the database its full length fails: the
// error's own text and the length the database takes while it is open.
std::string open_length(int e)
{
    return plat_errtext(e) + ": the database is " + std::to_string(CDB_MAXSIZE >> 20) + " MB long while it is open";
}

} // namespace

bool cdb_iskat(const char *key)
{
    char label[16] = {};
    twkindpair(key, label);
    return std::strcmp(label, "kat") == 0;
}

int cdb_init_create(int direction, const char *name, const char *directory, int create)
{
    if (st.isopen || st.guards)
        return 1;
    st.direction = direction;
    st.create = create ? 1 : 0;
    return cdb_open(name, directory, st.create);
}

int cdb_open(const char *name, const char *directory, int create)
{
    if (st.isopen || st.guards)
        return 1;
    reset_state();
    st.create = create ? 1 : 0;
    st.name = name ? name : "";
    if (st.name.empty() || st.name == "_Null_") {
        if (create)
            return -1;
        st.empty = true;
        return 0;
    }
    if (!directory || badname(st.name))
        return 1;
    st.dir = directory;
    if (!st.dir.empty() && st.dir.back() != '/')
        st.dir += '/';
    std::string base = st.dir + st.name;
    st.cdbpath = base + ".cdb";
    st.savpath = base + ".sav";
    st.jnlpath = base + ".jnl";
    st.lckpath = base + ".lck";
    // The view is as long as the largest database: a file-size limit below
    // that would kill the process (SIGXFSZ) when the file grows.
    uint64_t limit = 0;
    if (create && plat_filelimit(&limit) == 0 && limit < CDB_MAXSIZE) {
        clogfail_why(st.cdbpath.c_str(), (open_length(EFBIG) + ", and files may only grow to " +
                                          std::to_string(limit >> 10) + " KB here (ulimit -f)")
                                             .c_str());
        return 1;
    }
    if (mkguards() != 0)
        return 1;
    swmrg_rwait(&st.g[G_PTR], SWMRG_FOREVER);
    swmrg_rwait(&st.g[G_SAVEPTR], SWMRG_FOREVER);
    st.usemode = !create;

    struct stat sb;
    bool made = false;
    st.fd = openfile(create, &sb, &made);
    if (st.fd < 0) {
        bool use = st.usemode && !notours(errno);
        if (!use)
            clogfail_why(st.cdbpath.c_str(), plat_openwhy(st.cdbpath.c_str(), errno).c_str());
        undo_open(true);
        if (use) {
            st.empty = true;
            return 0;
        }
        return 1;
    }
    if (wlock() != 0 || plat_fstat(st.fd, &sb) != 0) {
        // A journal that cannot be rolled back (a link or other file in its
        // place): the database this open made is not left behind.
        if (made)
            drop_made(true);
        undo_open(true);
        return 1;
    }
    // The temporaries of snapshot and journal writes that processes killed
    // while writing left behind.
    plat_sweep_tmp(st.savpath.c_str(), false);
    plat_sweep_tmp(st.jnlpath.c_str(), false);
    uint64_t size = static_cast<uint64_t>(sb.st_size);
    std::vector<uint8_t> hdr(CDB_HDRSIZE, 0);
    size_t got = static_cast<size_t>(std::min<uint64_t>(size, CDB_HDRSIZE));
    if (got && !plat_pread_all(st.fd, hdr.data(), got, 0)) {
        clogfail_why(st.cdbpath.c_str(), plat_errtext(errno).c_str());
        undo_open(true);
        return 1;
    }
    // `fresh`: this open made the file, or wrote the first header into an
    // empty one; a failure from here on takes that back (drop_made).
    bool fresh = made || (create && size == 0);
    auto fail_open = [&](const std::string &why) {
        clogfail_why(st.cdbpath.c_str(), why.c_str());
        if (fresh)
            drop_made(made);
        undo_open(true);
        return 1;
    };
    if (create && (size == 0 || (size >= 4 && rd_le32(hdr.data()) == 0))) {
        if (!newhdr(st.fd) || plat_fstat(st.fd, &sb) != 0 ||
            !plat_pread_all(st.fd, hdr.data(), CDB_HDRSIZE, 0))
            return fail_open("cannot write its header: " + plat_errtext(errno));
        size = static_cast<uint64_t>(sb.st_size);
    }
    uint32_t bad;
    if (!cdb_hdrok(hdr.data(), size, &bad)) {
        undo_open(true);
        return 2;
    }
    if (size < CDB_MAXSIZE) {
        uint64_t avail;
        if (int e = plat_reserve(st.fd, size, CDB_MAXSIZE, &avail)) {
            struct stat now;
            if (plat_fstat(st.fd, &now) == 0 && static_cast<uint64_t>(now.st_size) != size)
                plat_ftruncate(st.fd, static_cast<off_t>(size));
            std::string why = open_length(e);
            if (e == ENOSPC)
                why += ", and " + std::to_string((CDB_MAXSIZE - size) >> 10) + " KB more do not fit in the " +
                       std::to_string(avail >> 10) + " KB free on its disk";
            return fail_open(why);
        }
    }
    st.view = static_cast<uint8_t *>(plat_mmap_shared(st.fd, CDB_MAXSIZE));
    if (!st.view) {
        int e = errno;
        if (size < CDB_MAXSIZE)
            plat_ftruncate(st.fd, static_cast<off_t>(size));
        return fail_open("cannot be mapped: " + plat_errtext(e));
    }
    st.isopen = true;
    if (!savstep()) {
        plat_munmap(st.view, CDB_MAXSIZE);
        st.view = nullptr;
        if (size < CDB_MAXSIZE)
            plat_ftruncate(st.fd, static_cast<off_t>(size));
        if (fresh)
            drop_made(made);
        undo_open(true);
        return 1;
    }
    if (st.usemode && !nld_init(st.direction, st.dir.c_str())) {
        undo_open(true);
        return 1;
    }
    wunlock();
    return 0;
}

int cdb_close(int mode)
{
    if (!st.isopen) {
        if (st.guards)
            undo_open(false);
        reset_state();
        return 0;
    }
    bool fail = false;
    if (st.usemode && mode != 1 && !nld_close(2))
        fail = true;
    bool locked = wlock() == 0;
    if (!locked)
        fail = true;
    uint32_t used = hdr_used();
    if (mode == 1 && plat_msync(st.view, std::min(used, CDB_MAXSIZE)) != 0)
        fail = true;
    if (plat_munmap(st.view, CDB_MAXSIZE) != 0)
        fail = true;
    st.view = nullptr;
    st.isopen = false;
    if (locked)
        wunlock();
    swmrg &gp = st.g[G_PTR];
    swmrg_rdone(&gp);
    if (swmrg_wwait(&gp, 0) == 0) {
        uint8_t u[4];
        if (!fail) {
            if (!plat_pread_all(st.fd, u, 4, 0))
                fail = true;
            else if (uint32_t now = rd_le32(u); now < CDB_HDRSIZE || now > CDB_MAXSIZE ||
                                                 plat_ftruncate(st.fd, now) != 0)
                fail = true;
        }
        swmrg_wdone(&gp);
    }
    if (plat_close(st.fd) != 0)
        fail = true;
    st.fd = -1;
    swmrg &gsp = st.g[G_SAVEPTR];
    swmrg_rdone(&gsp);
    if (swmrg_wwait(&gsp, 0) == 0) {
        if (!fail && plat_unlink(st.savpath.c_str()) != 0 && errno != ENOENT)
            fail = true;
        swmrg_wdone(&gsp);
    }
    freeguards();
    reset_state();
    return fail ? 1 : 0;
}

int cdb_term(int mode) { return cdb_close(mode); }

bool cdb_opened() { return st.isopen; }
bool cdb_inuse() { return st.isopen && st.usemode; }

uint32_t cdb_hash(const char *key) { return bucket_of(key, std::strlen(key)); }

bool cdb_chksig()
{
    if (!st.isopen || !rbarrier())
        return false;
    return std::memcmp(st.view + CDB_OFF_SIG, CDB_SIGNATURE, CDB_SIGLEN) == 0;
}

int cdb_commit(const std::vector<cdb_item> &items, uint32_t sentences)
{
    if (!st.isopen || wlock() != 0)
        return 1;
    struct change {
        uint32_t off;
        const cdb_item *it;
    };
    std::vector<change> found;
    std::vector<const cdb_item *> fresh;
    uint8_t *v = st.view;
    uint32_t used = hdr_used();
    uint64_t need = 0;
    for (const cdb_item &it : items) {
        int64_t off = walk(it.key.data(), it.key.size(), bucket_of(it.key.data(), it.key.size()));
        if (off < 0 || it.key.find('\0') != std::string::npos) {
            wunlock();
            return 1;
        }
        if (off > 0) {
            found.push_back({static_cast<uint32_t>(off), &it});
        } else {
            fresh.push_back(&it);
            need += cdb_entsize(it.key.size());
        }
    }
    if (used + need > CDB_MAXSIZE) {
        wunlock();
        return -1;
    }
    // The undo journal, durable before the view changes.
    std::vector<uint8_t> j(CDB_JNL_RECS + found.size() * CDB_JNL_RECSIZE + 4);
    std::memcpy(j.data(), CDB_JNL_MAGIC, sizeof CDB_JNL_MAGIC);
    wr_le32(j.data() + CDB_JNL_USED, used);
    wr_le32(j.data() + CDB_JNL_COUNT, static_cast<uint32_t>(found.size()));
    std::memcpy(j.data() + CDB_JNL_HDR, v, CDB_HDRSIZE);
    for (size_t i = 0; i < found.size(); ++i) {
        uint8_t *r = j.data() + CDB_JNL_RECS + i * CDB_JNL_RECSIZE;
        wr_le32(r, found[i].off);
        std::memcpy(r + 4, v + found[i].off + CDB_ENT_CNT, 8);
    }
    wr_le32(j.data() + j.size() - 4, cdb_fnv32(j.data(), j.size() - 4));
    // The atomic write syncs the folder too; when only that failed, the
    // journal is in place and must go (no journal was there before).
    if (plat_write_file_atomic(st.jnlpath.c_str(), j.data(), j.size(), WOPTS, FILEMODE) != 0) {
        if (notours(errno))
            clogfail_why(st.jnlpath.c_str(), plat_openwhy(st.jnlpath.c_str(), errno).c_str());
        else
            plat_unlink(st.jnlpath.c_str());
        wunlock();
        return 1;
    }
    // Apply.
    size_t k = 0;
    uint32_t serial = rd_le32(v + CDB_OFF_SERIAL);
    for (const change &c : found) {
        if (cdb_commit_hook)
            cdb_commit_hook(k);
        ++k;
        uint8_t *e = v + c.off;
        if (c.it->cnt != 0) {
            wr_le32(e + CDB_ENT_CNT, static_cast<uint32_t>(addsat_i32(rd_les32(e + CDB_ENT_CNT), c.it->cnt)));
            if (inkat(bucket_of(c.it->key.data(), c.it->key.size())))
                ++serial;
        }
        if (c.it->wcnt != 0)
            cdb_wrf32(e + CDB_ENT_WCNT, static_cast<float>(static_cast<double>(cdb_rdf32(e + CDB_ENT_WCNT)) + c.it->wcnt));
    }
    uint32_t entries = rd_le32(v + CDB_OFF_ENTRIES);
    uint32_t buckets = rd_le32(v + CDB_OFF_BUCKETS);
    uint32_t end = used;
    for (const cdb_item *it : fresh) {
        if (cdb_commit_hook)
            cdb_commit_hook(k);
        ++k;
        uint32_t b = bucket_of(it->key.data(), it->key.size());
        uint32_t size = cdb_entsize(it->key.size());
        uint8_t *e = v + end;
        std::memset(e, 0, size);
        wr_le32(e + CDB_ENT_SIZE, size);
        uint32_t head = cdb_rdhead(v, b);
        wr_le32(e + CDB_ENT_NEXT, head);
        wr_le32(e + CDB_ENT_CNT, static_cast<uint32_t>(addsat_i32(0, it->cnt)));
        cdb_wrf32(e + CDB_ENT_WCNT, static_cast<float>(it->wcnt));
        std::memcpy(e + CDB_ENT_KEY, it->key.data(), it->key.size());
        if (head == 0)
            ++buckets;
        cdb_wrhead(v, b, end);
        if (inkat(b))
            ++serial;
        ++entries;
        end += size;
    }
    wr_le32(v + CDB_OFF_SERIAL, serial);
    wr_le32(v + CDB_OFF_ENTRIES, entries);
    wr_le32(v + CDB_OFF_BUCKETS, buckets);
    wr_le32(v + CDB_OFF_SENTENCES, addsat_u32(rd_le32(v + CDB_OFF_SENTENCES), sentences));
    wr_le32(v + CDB_OFF_USED, end);

    auto fail = [&] {
        jnl_rollback();
        wunlock();
        return 1;
    };
    if (plat_msync(v, end) != 0)
        return fail();
    // The snapshot follows the commit: appended entries, changed fields,
    // header.  One it cannot follow is deleted, never left stale.
    swmrg_wwait(&st.g[G_SAVE], SWMRG_FOREVER);
    bool savok = true;
    int sfd = plat_open_regular(st.savpath.c_str(), O_RDWR | O_NOFOLLOW);
    if (sfd >= 0) {
        bool ok = plat_pwrite_all(sfd, v + used, end - used, used);
        for (size_t i = 0; ok && i < found.size(); ++i)
            ok = plat_pwrite_all(sfd, v + found[i].off + CDB_ENT_CNT, 8, found[i].off + CDB_ENT_CNT);
        std::vector<uint8_t> h(v, v + CDB_HDRSIZE);
        std::memset(h.data() + CDB_OFF_RESERVED, 0, CDB_RESLEN);
        wr_le32(h.data() + CDB_OFF_SAVSUM, cdb_savsum(v, end));
        h[CDB_OFF_SAVMARK] = CDB_SAVMARK_SUM;
        ok = ok && plat_pwrite_all(sfd, h.data(), CDB_HDRSIZE, 0) && plat_fsync(sfd) == 0;
        if (plat_close(sfd) != 0)
            ok = false;
        if (!ok && plat_unlink(st.savpath.c_str()) != 0 && errno != ENOENT)
            savok = false;
    } else if (errno != ENOENT) {
        savok = false;
    }
    swmrg_wdone(&st.g[G_SAVE]);
    if (!savok)
        return fail();
    if (plat_unlink(st.jnlpath.c_str()) != 0)
        return fail();
    plat_fsync_dir(st.dir.c_str());
    wunlock();
    return 0;
}

bool cdb_addent(const char *key, int cnt, int wcnt)
{
    if (!st.isopen || !key || wlock() != 0)
        return false;
    size_t len = std::strlen(key);
    uint32_t b = bucket_of(key, len);
    uint32_t used = hdr_used();
    uint32_t size = cdb_entsize(len);
    bool ok = used >= CDB_HDRSIZE && used <= CDB_MAXSIZE && size <= CDB_MAXSIZE - used;
    if (ok) {
        uint8_t *v = st.view;
        uint8_t *e = v + used;
        std::memset(e, 0, size);
        uint32_t head = cdb_rdhead(v, b);
        wr_le32(e + CDB_ENT_SIZE, size);
        wr_le32(e + CDB_ENT_NEXT, head);
        wr_le32(e + CDB_ENT_CNT, static_cast<uint32_t>(cnt));
        cdb_wrf32(e + CDB_ENT_WCNT, static_cast<float>(wcnt));
        std::memcpy(e + CDB_ENT_KEY, key, len);
        if (head == 0)
            wr_le32(v + CDB_OFF_BUCKETS, rd_le32(v + CDB_OFF_BUCKETS) + 1);
        cdb_wrhead(v, b, used);
        if (inkat(b))
            wr_le32(v + CDB_OFF_SERIAL, rd_le32(v + CDB_OFF_SERIAL) + 1);
        wr_le32(v + CDB_OFF_ENTRIES, rd_le32(v + CDB_OFF_ENTRIES) + 1);
        wr_le32(v + CDB_OFF_USED, used + size);
    }
    wunlock();
    return ok;
}

bool cdb_addcnt(const char *key, int n)
{
    if (!st.isopen || !key || wlock() != 0)
        return false;
    bool ok = false;
    if (rd_le32(st.view + CDB_OFF_BUCKETS) != 0) {
        size_t len = std::strlen(key);
        uint32_t b = bucket_of(key, len);
        int64_t off = walk(key, len, b);
        if (off > 0) {
            uint8_t *e = st.view + off;
            wr_le32(e + CDB_ENT_CNT, static_cast<uint32_t>(addsat_i32(rd_les32(e + CDB_ENT_CNT), n)));
            if (inkat(b))
                wr_le32(st.view + CDB_OFF_SERIAL, rd_le32(st.view + CDB_OFF_SERIAL) + 1);
            ok = true;
        }
    }
    wunlock();
    return ok;
}

bool cdb_addwcnt(const char *key, double w)
{
    if (!st.isopen || !key || wlock() != 0)
        return false;
    bool ok = false;
    if (rd_le32(st.view + CDB_OFF_BUCKETS) != 0) {
        size_t len = std::strlen(key);
        int64_t off = walk(key, len, bucket_of(key, len));
        if (off > 0) {
            uint8_t *e = st.view + off;
            cdb_wrf32(e + CDB_ENT_WCNT, static_cast<float>(static_cast<double>(cdb_rdf32(e + CDB_ENT_WCNT)) + w));
            ok = true;
        }
    }
    wunlock();
    return ok;
}

uint32_t cdb_find(const char *key)
{
    if (!st.isopen || !key || !rbarrier() || rd_le32(st.view + CDB_OFF_BUCKETS) == 0)
        return 0;
    size_t len = std::strlen(key);
    int64_t off = walk(key, len, bucket_of(key, len));
    return off > 0 ? static_cast<uint32_t>(off) : 0;
}

int cdb_getcnt(const char *key)
{
    if (!cdb_inuse())
        return 0;
    uint32_t off = cdb_find(key);
    return off ? rd_les32(st.view + off + CDB_ENT_CNT) : 0;
}

double cdb_getwcnt(const char *key)
{
    if (!cdb_inuse())
        return 0.0;
    uint32_t off = cdb_find(key);
    return off ? cdb_rdf32(st.view + off + CDB_ENT_WCNT) : 0.0;
}

void cdb_getboth(const char *key, uint32_t *cnt, double *wcnt)
{
    if (!cdb_inuse())
        return;
    if (uint32_t off = cdb_find(key)) {
        *cnt += rd_le32(st.view + off + CDB_ENT_CNT);
        *wcnt += cdb_rdf32(st.view + off + CDB_ENT_WCNT);
    }
}

uint32_t cdb_nsent()
{
    if (!cdb_inuse() || !rbarrier())
        return 0;
    return rd_le32(st.view + CDB_OFF_SENTENCES);
}

int cdb_chkname(char *name, uint32_t *serial)
{
    if (!st.isopen || !rbarrier()) {
        std::strcpy(name, "_Null_");
        *serial = 0;
        return 1;
    }
    const char *h = reinterpret_cast<const char *>(st.view + CDB_OFF_NAME);
    uint32_t s = rd_le32(st.view + CDB_OFF_SERIAL);
    if (strncmp(h, name, CDB_NAMELEN) == 0 && s == *serial)
        return 0;
    size_t n = strnlen(h, CDB_NAMELEN - 1);
    std::memcpy(name, h, n);
    name[n] = 0;
    *serial = s;
    return 1;
}

int cdb_katlist(std::multimap<uint32_t, std::string> &out)
{
    if (!st.isopen || !rbarrier())
        return 1;
    uint32_t used = hdr_used();
    for (uint32_t b = CDB_KATLO; b <= CDB_KATHI; ++b) {
        for (uint32_t off = cdb_rdhead(st.view, b); off != 0;) {
            rbarrier();
            size_t len;
            if (!cdb_entok(st.view, used, off, &len))
                break;
            out.emplace(rd_le32(st.view + off + CDB_ENT_CNT),
                        std::string(reinterpret_cast<const char *>(st.view + off + CDB_ENT_KEY), len));
            off = rd_le32(st.view + off + CDB_ENT_NEXT);
        }
    }
    return 0;
}

void cdb_guardcopy(void *dst, const void *src, size_t n, swmrg *g)
{
    swmrg_wwait(g, SWMRG_FOREVER);
    std::memcpy(dst, src, n);
    swmrg_wdone(g);
}

void cdb_relholds(int flag)
{
    if (!flag)
        return;
    swmrg_rdone(&st.g[G_PTR]);
    swmrg_rdone(&st.g[G_SAVEPTR]);
}

void cdb_freeguards() { freeguards(); }

void cdb_fault()
{
    if (gmain().wn > 0 && plat_exists(st.jnlpath.c_str()))
        jnl_rollback();
    swmrg_wrelease_all(&gmain());
    swmrg_wrelease_all(&st.g[G_SAVE]);
    swmrg_wrelease_all(&st.g[G_PTR]);
    swmrg_wrelease_all(&st.g[G_SAVEPTR]);
    nld_fault();
}
