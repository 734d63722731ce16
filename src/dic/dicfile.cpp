// Reading one dictionary file into the open-dictionary table, with every
// block number, count and table checked against the file before use.
#include "dic/dicfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "env/derr.h"
#include "env/dsw.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

dicfile dicfiles[DIC_MAXFILES] = {};
int dkindcnt[3] = {0, 0, 0};
int dkindidx[3][DIC_MAXPERKIND] = {};
const uint8_t *dcurinf = nullptr;

namespace {

struct init_closed {
    init_closed()
    {
        for (dicfile &d : dicfiles)
            d.fd = -1;
    }
} init_closed_once;

// Reads `nblocks` blocks from `block` into a fresh buffer of `extra` more
// bytes (zeroed) and unscrambles them with the file's table.  nullptr when
// the range lies outside the file or a read or allocation fails.
uint8_t *read_blocks(dicfile &d, int block, int nblocks, size_t extra)
{
    int64_t off = static_cast<int64_t>(block) * DIC_BLOCK;
    size_t len = static_cast<size_t>(nblocks) * DIC_BLOCK;
    if (nblocks <= 0 || off + static_cast<int64_t>(len) > d.filesize)
        return nullptr;
    uint8_t *buf = static_cast<uint8_t *>(plat_malloc(len + extra));
    if (!buf)
        return nullptr;
    if (!plat_pread_all(d.fd, buf, len, off)) {
        plat_free(buf);
        return nullptr;
    }
    for (size_t i = len; i < len + extra; ++i)
        buf[i] = 0;
    dcurinf = d.inf;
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
    release(d);
    return -1;
}

// A damaged dictionary: -1 with error 213.
int corrupt(dicfile &d, const char *path, const char *what)
{
    derr_set(213);
    return refuse(d, path, what);
}

} // namespace

int dscr_key(uint8_t *buf, int len)
{
    dic_key_apply(buf, len, -1);
    return 0;
}

int dunscr_key(uint8_t *buf, int len)
{
    dic_key_apply(buf, len, +1);
    return 0;
}

int dscr_tbl(uint8_t *buf, int len)
{
    if (len > 0 && dcurinf)
        dic_tbl_apply(buf, static_cast<size_t>(len), dcurinf, -1);
    return 0;
}

int dunscr_tbl(uint8_t *buf, int len)
{
    if (len > 0 && dcurinf)
        dic_tbl_apply(buf, static_cast<size_t>(len), dcurinf, +1);
    return 0;
}

int dicfile_open(const char *path, int index, int kind, bool rw)
{
    if (index < 0 || index >= DIC_MAXFILES || kind < 0 || kind > 2 ||
        dkindcnt[kind] >= DIC_MAXPERKIND)
        return -1;
    dicfile_close(index);
    dicfile &d = dicfiles[index];
    struct stat st;
    d.fd = plat_open_regular(path, rw ? O_RDWR : O_RDONLY, &st);
    if (d.fd < 0) {
        d.fd = -1;
        return -1;
    }
    d.kind = kind;
    d.rw = rw;
    d.filesize = st.st_size;
    if (d.filesize < DIC_BLOCK || !plat_pread_all(d.fd, d.inf, DIC_BLOCK, 0))
        return corrupt(d, path, "info block short");
    dic_key_apply(d.inf, DINF_TABLE_LEN, +1);
    dcurinf = d.inf;
    dic_tbl_apply(d.inf + DINF_TABLE_LEN, DIC_BLOCK - DINF_TABLE_LEN, d.inf, +1);

    const uint8_t *inf = d.inf;
    if (inf[DINF_DIRECTION] != 0 || (inf[DINF_FLAGS] & ~DINF_FLAG_CURRENT) != 0)
        return refuse(d, path, "not an English-to-Japanese dictionary");
    if (!(inf[DINF_FLAGS] & DINF_FLAG_CURRENT))
        return refuse(d, path, "old format");

    // Directory: the records in use, the sentinel after them, and every
    // page number a reference and a cache tag can carry.
    int dirblk = dic_get16le(inf + DINF_DIR_BLOCK), dirn = dic_get16le(inf + DINF_DIR_NBLOCKS);
    d.nrecs = dic_get16le(inf + DINF_NRECS);
    if (dirblk < 1 || !(d.dir = read_blocks(d, dirblk, dirn, 0)))
        return corrupt(d, path, "directory outside the file");
    d.dirsize = static_cast<size_t>(dirn) * DIC_BLOCK;
    size_t cap = d.dirsize / DDIR_REC;
    if (d.nrecs > DDIR_MAXRECS || static_cast<size_t>(d.nrecs) + 1 > cap)
        return corrupt(d, path, "too many directory records");
    if (d.dir[static_cast<size_t>(d.nrecs) * DDIR_REC] != DDIR_SENTINEL)
        return corrupt(d, path, "directory sentinel missing");
    int datablk = dic_get16le(inf + DINF_DATA_BLOCK);
    if (d.nrecs > 0 && datablk < 1)
        return corrupt(d, path, "no data area");
    for (int r = 0; r < d.nrecs; ++r) {
        const uint8_t *rec = d.dir + static_cast<size_t>(r) * DDIR_REC;
        int page = dic_geti16le(rec + DDIR_PAGE);
        if (page < 0 || page > DDIR_MAXPAGE)
            return corrupt(d, path, "page number out of range");
    }

    // Definition table: always 12,288 bytes from 48 blocks or more.
    int tblblk = dic_get16le(inf + DINF_TBL_BLOCK), tbln = dic_get16le(inf + DINF_TBL_NBLOCKS);
    if (tblblk < 1 || tbln < DTBL_BLOCKS || !(d.tbl = read_blocks(d, tblblk, DTBL_BLOCKS, 1)))
        return corrupt(d, path, "definition table outside the file");

    // Resident area of a common or technical dictionary.
    uint16_t resblk = dic_get16le(inf + DINF_RES_BLOCK), resn = dic_get16le(inf + DINF_RES_NBLOCKS);
    if (inf[DINF_USER] == 0 && resblk != DINF_NONE) {
        if (resblk < 1 || resn < 1 || !(d.res = read_blocks(d, resblk, resn, 0)))
            return corrupt(d, path, "resident area outside the file");
        d.ressize = static_cast<size_t>(resn) * DIC_BLOCK;
    }
    d.number = dkindcnt[kind];
    dkindidx[kind][dkindcnt[kind]++] = index;
    return 0;
}

void dicfile_close(int index)
{
    if (index < 0 || index >= DIC_MAXFILES || dicfiles[index].fd < 0)
        return;
    int kind = dicfiles[index].kind;
    int n = 0;
    for (int i = 0; i < dkindcnt[kind]; ++i)
        if (dkindidx[kind][i] != index)
            dkindidx[kind][n++] = dkindidx[kind][i];
    dkindcnt[kind] = n;
    for (int i = 0; i < n; ++i)
        dicfiles[dkindidx[kind][i]].number = i;
    if (dcurinf == dicfiles[index].inf)
        dcurinf = nullptr;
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
