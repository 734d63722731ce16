// The commit of an edited user-dictionary image, and the edit of the open
// main user dictionary: locks, a fresh start from the file, the edit made
// by the page-image editor (dfile.cpp), one atomic replacement, the list
// slot reopened in place.
//
// Commit.  The whole image is scrambled into a fresh buffer and written with
// plat_write_file_atomic: a temporary beside the file (beside a link's
// target), given the old file's mode bits, written, synced, renamed over the
// file, the folder synced.  The rename is the commit point: a process killed
// at any instant leaves the old file or the new one, never a mix, and a
// failure before the rename leaves the old one byte-identical.  Pages,
// header and directory are never written one by one.
//
// One edit of list slot 2 (the main user dictionary, open for update):
//
//   dlk_lock('W')            lock modes 1, 2: no other writer or reader of
//                            the file; a change by another is reloaded
//   dlk_edit_lock(path)      every mode: no other edit of the file and no
//                            repair written by an opening of it
//   stale temporaries        <name>.tmp<pid>.<n> of processes that are gone
//   fresh start              slot 2 reopened when the file at its path is
//                            not the one open (device, inode, size, time)
//   read, check, edit,       nothing written unless the file read and
//   check, commit            the edited image both pass the image check
//                            (dimg_check) and the edit succeeded
//   reopen slot 2 in place   its list index and kind position kept, its
//                            cached pages dropped
//   edit lock, then 'W', given back
//
// A fault inside (caught by the export's guard) leaves both locks to
// dlk_release_all.  In lock modes 1 and 2 other processes notice the new
// file at their next lock and reload it.
#include "maint/dfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "dic/dcache.h"
#include "dic/dicfile.h"
#include "dic/dicfile_layout.h"
#include "dic/dicset.h"
#include "dic/dlookup.h"
#include "env/byteorder.h"
#include "env/cpath.h"
#include "env/dlk.h"
#include "env/dsw.h"
#include "maint/dfile_int.h"
#include "plat/plat_dir.h"
#include "plat/plat_file.h"

int dfile_commit(const char *path, const dimg &img)
{
    std::vector<uint8_t> out;
    dimg_store(img, &out);
    struct stat old;
    bool had = plat_stat(path, &old) == 0;
    if (plat_write_file_atomic(path, out.data(), out.size()) == 0)
        return 0;
    int e = errno;
    // Only the folder's sync after the rename failed when the path names
    // another file now: the edit is in place (if perhaps not yet durable),
    // and saying otherwise would make the caller think nothing changed.
    struct stat now;
    if (had && plat_stat(path, &now) == 0 && (now.st_ino != old.st_ino || now.st_dev != old.st_dev))
        return 0;
    errno = e;
    return -1;
}

int dfile_reopen(int index)
{
    int16_t ver = -1;
    int rc = dicreread(index, &ver);
    dcache_drop(index);
    return rc == 0 ? 0 : -1;
}

namespace {

// The attribute word of the page entry `ref` of an open dictionary, read
// from its slot; false for a resident or patch entry or a read failure.
bool ref_attr(uint32_t ref, uint32_t *attr)
{
    uint32_t pos;
    int index;
    if (!dref_decode(ref, &pos, &index))
        return false;
    uint32_t page1;
    int slot = static_cast<int>(dic_ref_unpack(pos, &page1)) - 1, page = static_cast<int>(page1) - 1;
    if (page < 0 || slot < 0 || slot >= DIC_NSLOT)
        return false;
    const dicfile &d = dicfiles[index];
    int64_t off = (static_cast<int64_t>(rd_le16(d.inf + DINF_DATA_BLOCK)) + int64_t{page} * DIC_PAGE_BLOCKS) * DIC_BLOCK +
                  slot * DIC_SLOT + DSLOT_ATTR;
    // The scramble table runs in step with the file's offsets: read from
    // the table's last turn so that its own routine descrambles the word.
    int64_t from = off - off % DINF_TABLE_LEN;
    uint8_t b[DINF_TABLE_LEN + 4];
    auto n = static_cast<size_t>(off - from) + 4;
    if (d.fd < 0 || off + 4 > d.filesize || !plat_pread_all(d.fd, b, n, from))
        return false;
    dic_tbl_apply(b, n, d.inf, +1);
    *attr = rd_le32(b + n - 4);
    return true;
}

} // namespace

int dfile_find(std::string_view head, std::string_view target, std::string_view pos, int mode,
               dfile_state *st)
{
    *st = dfile_state{};
    // The records of every open dictionary: some 200 KB, on the heap.
    std::vector<drec> recs(DREC_MAX);
    dwords key[DWORDS_MAX + 1];
    std::string h(head);
    if (dwords_split(h.c_str(), key) < 0)
        return 0;
    uint8_t matched = 0;
    int r = dlookup_all(key, recs.data(), &matched, -1);
    if (r < 0)
        return 0;
    int nuser = (r >> 8) & 0xFF, n = nuser + (r & 0xFF);
    bool first = true, found = false;
    for (int i = 0; i < n && i < DREC_MAX; ++i) {
        const drec &e = recs[i];
        if (h != e.head || !e.target[0])
            continue;
        bool isuser = i < nuser;
        if (isuser ? !dpos_family(pos, e.pos) : (mode == 0 || std::string_view(e.pos).substr(0, pos.size()) != pos))
            continue;
        found = true;
        if (first) {
            uint32_t a = 0;
            if (ref_attr(e.ref, &a))
                st->attr = a & ~DSLOT_ATTR_PROP;
            first = false;
        }
        if (isuser) {
            if (!st->user) {
                st->user = true;
                st->userpos = e.pos;
                st->total = static_cast<int>(std::strlen(e.target));
            }
            for (const std::string &t : dfile_split_targets(e.target))
                if (dfile_trans_equal(t, target))
                    st->same = true;
        } else {
            st->other = true;
        }
    }
    return found ? 1 : 0;
}

namespace {

constexpr int USLOT = 2;

// Whether the file at slot `index`'s path is still the one it has open.
bool slot_current(const dicfile &f)
{
    struct stat st;
    if (plat_stat(f.path, &st) != 0)
        return false;
    int64_t mt = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return static_cast<uint64_t>(st.st_dev) == f.dev && static_cast<uint64_t>(st.st_ino) == f.ino &&
           st.st_size == f.filesize && mt == f.mtime;
}

// Refuses an edit of a user dictionary this process may not write: the
// path and the system's reason go to the failure log.  DFE_READONLY.
int readonly(const char *path, int err)
{
    std::string why = "read-only (" + plat_errtext(err) + ")";
    dtrace("user dictionary %s is %s\n", path, why.c_str());
    clogfail_why(path, why.c_str());
    return DFE_READONLY;
}

// An edit that failed for a reason of the system (a full disk, an I/O
// error): the path and the system's reason go to the failure log, where
// the host finds them to say why.  -1.
int sysfail(const std::string &path, const char *what, int err, const std::string &after = "")
{
    std::string why = std::string(what) + ": " + plat_errtext(err) + after;
    dtrace("user dictionary %s: %s\n", path.c_str(), why.c_str());
    clogfail_why(path.c_str(), why.c_str());
    return -1;
}

// An edit the user dictionary's own damage stopped: the path and the
// damage go to the failure log ("damaged (FAULT)"), where the host finds
// them to say so and how to start again.  `rc`.
int damaged(const std::string &path, const std::string &fault, int rc)
{
    std::string why = "damaged (" + fault + ")";
    dtrace("user dictionary %s is %s\n", path.c_str(), why.c_str());
    clogfail_why(path.c_str(), why.c_str());
    return rc;
}

// The edit proper, both locks held.
int edit_held(bool del, const std::string &path, std::string_view head, std::string_view target,
              std::string_view pos, const dfile_fields &f)
{
    plat_sweep_tmp(path.c_str());
    if (!slot_current(dicfiles[USLOT]) && dfile_reopen(USLOT) != 0)
        return -1;
    std::string text;
    if (!plat_read_file(path.c_str(), &text, size_t{64} << 20))
        return sysfail(path, "cannot be read", errno);
    dimg m;
    std::string fault;
    // The file is checked whole before it is edited: an edit that
    // succeeded on a damaged file would write its damage back as new.  Its
    // phrase index is not: the open has judged it already (and leaves out
    // one it finds damaged), and the edited file is stored without one.
    if (dimg_load(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &m, &fault))
        return damaged(path, fault, -1);
    dimg_drop_phx(&m);
    if (dimg_check(m, &fault))
        return damaged(path, fault, -1);
    text.clear();
    text.shrink_to_fit();
    dfile_fields g = f;
    if (!del && (f.mask & DFM_ATTR)) {
        // A new entry takes the attribute word of the first matching record.
        dfile_state st;
        dfile_find(head, target, pos, 1, &st);
        g.attr = st.attr;
    }
    int rc = del ? dfile_delete(m, head, target, pos) : dfile_insert(m, head, target, pos, g);
    if (rc != DFE_OK)
        return rc;
    // Only an image that passes the same check is committed.
    if (dimg_check(m, &fault)) {
        std::string why = "the edit would leave it damaged (" + fault + "); the file is as it was";
        dtrace("user dictionary %s: %s\n", path.c_str(), why.c_str());
        clogfail_why(path.c_str(), why.c_str());
        return -1;
    }
    if (dfile_commit(path.c_str(), m)) {
        int e = errno;
        if (e == EACCES || e == EROFS || e == EPERM)
            return readonly(path.c_str(), e);
        uint64_t limit = 0;
        if (e == EFBIG && plat_filelimit(&limit) == 0 && limit < m.b.size())
            return sysfail(path, "the edit cannot be written", e,
                           ": the user dictionary is " + std::to_string((m.b.size() + 1023) >> 10) +
                               " KB, and files may only grow to " + std::to_string(limit >> 10) +
                               " KB here (ulimit -f); the file is as it was");
        return sysfail(path, "the edit cannot be written", e, " (the file is as it was)");
    }
    // The edit is in place.  Should the reopen fail, the slot keeps its old
    // view until the next edit's fresh start reopens it.
    dfile_reopen(USLOT);
    return DFE_OK;
}

int user_edit(bool del, std::string_view head, std::string_view target, std::string_view pos,
              const dfile_fields &f)
{
    const dicfile &sl = dicfiles[USLOT];
    if (sl.fd < 0 || sl.kind != DKIND_USER)
        return -1;
    if (!sl.rw)
        return sl.roerr ? readonly(sl.path, sl.roerr) : -1;
    std::string path(sl.path);
    if (dlk_lock('W') < 0)
        return DFE_LOCKED;
    if (dlk_edit_lock(path.c_str()) < 0) {
        dlk_unlock('W');
        return DFE_LOCKED;
    }
    int rc = edit_held(del, path, head, target, pos, f);
    dlk_edit_unlock(path.c_str());
    dlk_unlock('W');
    return rc;
}

} // namespace

int dfile_user_insert(std::string_view head, std::string_view target, std::string_view pos,
                      const dfile_fields &f)
{
    return user_edit(false, head, target, pos, f);
}

int dfile_user_delete(std::string_view head, std::string_view target, std::string_view pos)
{
    return user_edit(true, head, target, pos, dfile_fields{});
}

int dfile_user_edit(bool del, std::string_view head, std::string_view target, std::string_view pos,
                    std::string_view verb, int32_t flags)
{
    return user_edit(del, head, target, pos, dfile_verb_fields(verb, flags));
}
