// Reading one dictionary file into the open-dictionary table, with every
// block number, count and table checked against the file before use.
#include "dic/dicfile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>

#include "dic/dicconv.h"
#include "dic/dmemo.h"
#include "env/cpath.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/dsw.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

dicfile dicfiles[DIC_MAXFILES] = {};
int dkindcnt[3] = {0, 0, 0};
int dkindidx[3][DIC_MAXPERKIND] = {};

namespace {

struct init_closed {
    init_closed()
    {
        for (dicfile &d : dicfiles)
            d.fd = -1;
    }
} init_closed_once;

// Set by read_blocks when its buffer could not be allocated; cleared at
// the start of each open.
bool short_of_memory = false;

// Why the last open failed, for the failure log: what the system said
// about a file that is there, or the check that refused it; "" when the
// file is absent.
std::string open_why;

// Reads `nblocks` blocks from `block` into a fresh buffer of `extra` more
// bytes (zeroed) and unscrambles them with the file's table.  nullptr when
// the range lies outside the file or a read or allocation fails (the last
// sets short_of_memory).
uint8_t *read_blocks(dicfile &d, int block, int nblocks, size_t extra)
{
    int64_t off = static_cast<int64_t>(block) * DIC_BLOCK;
    size_t len = static_cast<size_t>(nblocks) * DIC_BLOCK;
    if (nblocks <= 0 || off + static_cast<int64_t>(len) > d.filesize)
        return nullptr;
    uint8_t *buf = static_cast<uint8_t *>(plat_malloc(len + extra));
    if (!buf) {
        short_of_memory = true;
        return nullptr;
    }
    if (!plat_pread_all(d.fd, buf, len, off)) {
        plat_free(buf);
        return nullptr;
    }
    for (size_t i = len; i < len + extra; ++i)
        buf[i] = 0;
    dic_tbl_apply(buf, len, d.inf, +1);
    return buf;
}

void release(dicfile &d)
{
    if (d.fd >= 0)
        plat_close(d.fd);
    plat_free(d.dir);
    plat_free(d.tbl);
    plat_free(d.res);
    d = dicfile{};
    d.fd = -1;
}

// A file that is not a dictionary this engine reads: -1, nothing recorded.
int refuse(dicfile &d, const char *path, const char *what)
{
    dtrace("*** dictionary %s: %s\n", path, what);
    open_why = what;
    release(d);
    return -1;
}

// A damaged or unreadable dictionary: -1 with error 213 (101 when it is
// memory that ran out).
int corrupt(dicfile &d, const char *path, const char *what)
{
    derr_set(short_of_memory ? DERR_NOMEM : DERR_READTRANSDIC);
    return refuse(d, path, short_of_memory ? "out of memory" : what);
}

// Reads and checks the directory named by d.inf within d.filesize into a
// fresh buffer: 0, or -1 with error 213 (*what says why).
int load_dir(dicfile &d, const char **what)
{
    const uint8_t *inf = d.inf;
    int dirblk = rd_le16(inf + DINF_DIR_BLOCK), dirn = rd_le16(inf + DINF_DIR_NBLOCKS);
    d.nrecs = rd_le16(inf + DINF_NRECS);
    d.dir = nullptr;
    if ((*what = dic_inf_dir_fault(inf, d.filesize)))
        return -1;
    *what = "directory outside the file";
    if (!(d.dir = read_blocks(d, dirblk, dirn, 0)))
        return -1;
    d.dirsize = static_cast<size_t>(dirn) * DIC_BLOCK;
    *what = "directory sentinel missing";
    if (d.dir[static_cast<size_t>(d.nrecs) * DDIR_REC] != DDIR_SENTINEL)
        return -1;
    *what = "page number out of range";
    for (int r = 0; r < d.nrecs; ++r) {
        const uint8_t *rec = d.dir + static_cast<size_t>(r) * DDIR_REC;
        int page = rd_les16(rec + DDIR_PAGE);
        if (page < 0 || page > DDIR_MAXPAGE)
            return -1;
    }
    return 0;
}

void drop_phx(dicfile &d)
{
    d.phxview.reset();
    d.phx = nullptr;
    d.phxslots = 0;
    d.phxy = nullptr;
    d.phxyslots = 0;
    d.phxtext = nullptr;
    d.phxtextlen = 0;
}

// Maps the phrase index the info block declares, if any, and checks it
// (dicfile_layout.h): nullptr, or what is wrong with the file (the open
// fails).  An area that is damaged in itself is dropped, *dropped saying
// why (the file reads as one without an index); one of an earlier build is
// dropped without a word.
const char *load_phx(dicfile &d, const char **dropped)
{
    *dropped = nullptr;
    uint16_t blk = rd_le16(d.inf + DINF_PHX_BLOCK), n = rd_le16(d.inf + DINF_PHX_NBLOCKS);
    if (const char *why = dic_inf_phx_fault(d.inf, d.filesize))
        return why;
    if (blk == 0)
        return nullptr;
    int64_t off = static_cast<int64_t>(blk) * DIC_BLOCK;
    size_t size = static_cast<size_t>(n) * DIC_BLOCK;
    if (!d.phxview.map(d.fd, off, size)) {
        short_of_memory = true;
        return "phrase index not mapped";
    }
    d.phx = d.phxview.data();
    dic_phx_shape sh;
    switch (dic_phx_judge(d.phx, size, d.inf, &sh)) {
    case DPHX_AREA_OK:
        d.phxslots = sh.slots;
        d.phxy = d.phx + sh.second;
        d.phxyslots = sh.second_slots;
        d.phxtext = reinterpret_cast<const char *>(d.phx + sh.text);
        d.phxtextlen = sh.text_len;
        return nullptr;
    case DPHX_AREA_EARLIER:
        break;
    case DPHX_AREA_NOMARK:
        *dropped = "phrase index damaged (no mark); the index was left out";
        break;
    case DPHX_AREA_CHECK:
        *dropped = "phrase index damaged (check value differs); the index was left out";
        break;
    case DPHX_AREA_TABLE:
        *dropped = "phrase index damaged (table does not fit); the index was left out";
        break;
    default:
        *dropped = "phrase index damaged (second-word table does not fit); the index was left out";
        break;
    }
    drop_phx(d);
    return nullptr;
}

// Reads and unscrambles the info block of d.fd: 0, or -1 with error 213.
int load_inf(dicfile &d)
{
    if (d.filesize < DIC_BLOCK || !plat_pread_all(d.fd, d.inf, DIC_BLOCK, 0)) {
        derr_set(DERR_READTRANSDIC);
        return -1;
    }
    dic_key_apply(d.inf, DINF_TABLE_LEN, +1);
    dic_tbl_apply(d.inf + DINF_TABLE_LEN, DIC_BLOCK - DINF_TABLE_LEN, d.inf, +1);
    return 0;
}

// A second handle for writing, or the file's own when it is open for update.
struct wrhandle {
    int fd = -1;
    bool own = false;
    wrhandle(const dicfile &d, bool plus)
    {
        if (plus) {
            fd = d.fd;
        } else {
            fd = plat_open_regular(d.path, O_RDWR);
            own = fd >= 0;
        }
    }
    ~wrhandle()
    {
        if (own)
            plat_close(fd);
    }
};

// Writes the plain definition table back scrambled: 0, or -1.
int write_tbl(const dicfile &d, int fd)
{
    static uint8_t buf[DTBL_SIZE];
    std::memcpy(buf, d.tbl, DTBL_SIZE);
    dic_tbl_apply(buf, DTBL_SIZE, d.inf, -1);
    int64_t off = static_cast<int64_t>(rd_le16(d.inf + DINF_TBL_BLOCK)) * DIC_BLOCK;
    if (!plat_pwrite_all(fd, buf, DTBL_SIZE, off) || plat_fsync(fd) != 0)
        return -1;
    return 0;
}

// Steps of an open after the file is open as d.fd: info block, version,
// directory, conversion, table, upgrade, resident area.  0 with *ver
// updated, or -1.
int load(dicfile &d, int index, bool plus, int16_t *ver)
{
    const char *path = d.path;
    short_of_memory = false;
    if (load_inf(d))
        return refuse(d, path, "info block short");
    const uint8_t *inf = d.inf;
    if (inf[DINF_DIRECTION] != 0 || (inf[DINF_FLAGS] & ~DINF_FLAG_CURRENT) != 0)
        return refuse(d, path, "not an English-to-Japanese dictionary");
    int16_t v = rd_les16(inf + DINF_LEXVER);
    if (v >= 0 && *ver >= 0 && v != *ver)
        return refuse(d, path, "another lexical-rule version");

    const char *what;
    if (load_dir(d, &what))
        return corrupt(d, path, what);

    if (!(inf[DINF_FLAGS] & DINF_FLAG_CURRENT)) {
        if (d.kind == DKIND_COMMON)
            return refuse(d, path, "old-format common dictionary");
        wrhandle w(d, plus);
        if (w.fd < 0)
            return refuse(d, path, "old format, not writable");
        // The conversion is a change of the file: under its edit lock, and
        // only when no other process converted it meanwhile.
        if (dlk_edit_lock(path) != 0)
            return refuse(d, path, "old format, edit lock not available");
        uint8_t flags = 0;
        bool ok = plat_pread_all(w.fd, &flags, 1, DINF_FLAGS);
        flags = static_cast<uint8_t>(flags + d.inf[DINF_FLAGS % DINF_TABLE_LEN]);
        if (ok && (flags & DINF_FLAG_CURRENT))
            d.inf[DINF_FLAGS] = flags;
        else
            ok = ok && dicoldconv(w.fd, d.dir, d.inf) == 0;
        dlk_edit_unlock(path);
        if (!ok)
            return refuse(d, path, "old-format conversion failed");
    }

    // Definition table: always 12,288 bytes from 48 blocks or more.
    if (const char *why = dic_inf_tbl_fault(inf, d.filesize))
        return corrupt(d, path, why);
    if (!(d.tbl = read_blocks(d, rd_le16(inf + DINF_TBL_BLOCK), DTBL_BLOCKS, 1)))
        return corrupt(d, path, "definition table outside the file");

    if (inf[DINF_TBLUPG] == '1') {
        int changed = 0;
        if (d.kind == DKIND_USER && dictbl_chksem(d.tbl))
            changed |= dictbl_addsem(d.tbl);
        if (d.kind == DKIND_USER && index == 2)
            changed |= dictbl_fixinfhd(d.tbl);
        if (changed) {
            // Without a writable handle the upgrade lives in memory alone.
            wrhandle w(d, plus);
            if (w.fd >= 0) {
                if (dlk_edit_lock(path) != 0)
                    return refuse(d, path, "definition table upgrade, edit lock not available");
                int rc = write_tbl(d, w.fd);
                dlk_edit_unlock(path);
                if (rc != 0)
                    return refuse(d, path, "definition table not written back");
            }
        }
    }

    // Resident area of a common or technical dictionary.
    uint16_t resblk = rd_le16(inf + DINF_RES_BLOCK), resn = rd_le16(inf + DINF_RES_NBLOCKS);
    if (const char *why = dic_inf_res_fault(inf, d.filesize))
        return corrupt(d, path, why);
    if (inf[DINF_USER] == 0 && resblk != DINF_NONE) {
        if (!(d.res = read_blocks(d, resblk, resn, 0)))
            return corrupt(d, path, "resident area outside the file");
        d.ressize = static_cast<size_t>(resn) * DIC_BLOCK;
    }
    const char *dropped;
    const char *why = load_phx(d, &dropped);
    if (why)
        return corrupt(d, path, why);
    if (dropped) {
        dtrace("*** dictionary %s: %s\n", path, dropped);
        clogfail_why(path, dropped);
    }
    if (v >= 0 && *ver < 0)
        *ver = v;
    return 0;
}

// Opens `path` into the fresh record d: 0, or -1 (d released).
int open_into(dicfile &d, const char *path, int index, int kind, bool plus, int16_t *ver)
{
    size_t n = std::strlen(path);
    if (n >= sizeof d.path)
        return -1;
    struct stat st;
    int roerr = 0;
    d.fd = plat_open_regular(path, plus ? O_RDWR : O_RDONLY, &st);
    if (d.fd < 0 && plus && kind == DKIND_USER && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // Not ours to change: it still serves every look-up.
        roerr = errno;
        plus = false;
        d.fd = plat_open_regular(path, O_RDONLY, &st);
    }
    if (d.fd < 0) {
        int e = errno;
        open_why = e == ENOENT || e == ENOTDIR ? "" : plat_open_errtext(e);
        d.fd = -1;
        return -1;
    }
    std::memcpy(d.path, path, n + 1);
    d.kind = kind;
    d.rw = plus;
    d.roerr = roerr;
    d.filesize = st.st_size;
    d.dev = static_cast<uint64_t>(st.st_dev);
    d.ino = static_cast<uint64_t>(st.st_ino);
    d.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return load(d, index, plus, ver);
}

} // namespace

int dicopen1(const char *path, int index, int kind, const char *mode, int16_t *ver)
{
    if (!path || index < 0 || index >= DIC_MAXFILES || kind < 0 || kind > 2 ||
        dkindcnt[kind] >= DIC_MAXPERKIND) {
        if (path)
            clogfail(path);
        return -1;
    }
    dicfile_close(index);
    dmemo_changed();
    bool plus = mode && std::strchr(mode, '+');
    dicfile &d = dicfiles[index];
    open_why.clear();
    if (open_into(d, path, index, kind, plus, ver) != 0) {
        release(d);
        clogfail_why(path, open_why.c_str());
        return -1;
    }
    d.number = dkindcnt[kind];
    dkindidx[kind][dkindcnt[kind]++] = index;
    return 0;
}

int dicfile_open(const char *path, int index, int kind, bool rw)
{
    int16_t ver = -1;
    return dicopen1(path, index, kind, rw ? "r+" : "r", &ver);
}

int dicreread(int index, int16_t *ver)
{
    if (index < 0 || index >= DIC_MAXFILES || dicfiles[index].fd < 0)
        return -1;
    dmemo_changed();
    dicfile &d = dicfiles[index];
    struct stat st;
    if (plat_stat(d.path, &st) != 0)
        return -1;
    static dicfile fresh;
    fresh = dicfile{};
    fresh.fd = -1;
    if (static_cast<uint64_t>(st.st_dev) != d.dev || static_cast<uint64_t>(st.st_ino) != d.ino) {
        // Replaced by rename: open the new file in place.
        if (open_into(fresh, d.path, index, d.kind, d.rw || d.roerr != 0, ver) != 0) {
            release(fresh);
            return -1;
        }
        fresh.number = d.number;
        release(d);
        d = std::move(fresh);
        return 0;
    }
    // Rewritten in place: the info block and the directory again.
    if (plat_fstat(d.fd, &st) != 0)
        return -1;
    fresh.fd = d.fd;
    fresh.filesize = st.st_size;
    const char *what;
    if (load_inf(fresh) != 0 || fresh.inf[DINF_DIRECTION] != 0 ||
        fresh.inf[DINF_FLAGS] != DINF_FLAG_CURRENT || load_dir(fresh, &what) != 0) {
        plat_free(fresh.dir);
        return -1;
    }
    std::memcpy(d.inf, fresh.inf, DIC_BLOCK);
    drop_phx(d);
    plat_free(d.dir);
    d.dir = fresh.dir;
    d.dirsize = fresh.dirsize;
    d.nrecs = fresh.nrecs;
    d.filesize = fresh.filesize;
    d.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
}

void dicfile_close(int index)
{
    if (index < 0 || index >= DIC_MAXFILES || dicfiles[index].fd < 0)
        return;
    dmemo_changed();
    int kind = dicfiles[index].kind;
    int n = 0;
    for (int i = 0; i < dkindcnt[kind]; ++i)
        if (dkindidx[kind][i] != index)
            dkindidx[kind][n++] = dkindidx[kind][i];
    dkindcnt[kind] = n;
    for (int i = 0; i < n; ++i)
        dicfiles[dkindidx[kind][i]].number = i;
    release(dicfiles[index]);
}

void dicfile_close_all()
{
    for (int i = 0; i < DIC_MAXFILES; ++i)
        dicfile_close(i);
}

int dusrcount() { return dkindcnt[DKIND_USER]; }

int dref_decode(uint32_t ref, uint32_t *pos, int *index)
{
    if (ref == 0 || (ref & 0x3000000u))
        return 0;
    int code = static_cast<int>((ref >> DREF_KINDSHIFT) & 3);
    int num = static_cast<int>((ref >> DREF_NUMSHIFT) & 7);
    if (code == 0 || num >= dkindcnt[code - 1])
        return 0;
    *pos = ref & DREF_POSMASK;
    *index = dkindidx[code - 1][num];
    return 1;
}
