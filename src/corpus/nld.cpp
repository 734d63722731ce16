// The no-learn list (nld.h, format in nld_layout.h).
#include "corpus/nld.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "corpus/cdbconv.h"
#include "corpus/nld_layout.h"
#include "corpus/swmrg.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

namespace {

// Keeps a word list in a memory-mapped file of hash chains and adds, switches off, tests and dumps
// its words. nld_openpath sets up the guards, checks the file, reserves its full size and maps it;
// the word methods then work on the view, finding entries through entry_of or scan. The gbody
// guard is held shared to read entries and exclusively to change them, while gptr is held shared
// from open to close so that a closer can tell whether others remain. All state sits in the one
// static nl, so one list is open at a time.
struct nldstate {
    std::string path, lckpath;
    int fd = -1;
    uint8_t *view = nullptr;
    swmrg gbody, gptr;
    // The list serves a database open in use mode (nld_init to nld_leave
    // or the close): only then does nld_test answer.
    bool inuse = false;
} nl;

// Offset just past the last entry, where nld_add writes next; the view must be mapped.
uint32_t used() { return rd_le32(nl.view + NLD_OFF_USED); }

// Checks the entry at off: true when sound (word length in *len).
bool entok(uint32_t off, uint32_t u, size_t *len)
{
    // The order matters: u - off is taken only once off is known not to exceed u, so it cannot
    // wrap.
    if (off < NLD_HDRSIZE || off > u || u - off < NLD_ENT_WORD + 4)
        return false;
    // Bounded by the used size, so a missing terminator cannot lead the search past the entries.
    const void *nul = std::memchr(nl.view + off + NLD_ENT_WORD, 0, u - off - NLD_ENT_WORD);
    if (!nul)
        return false;
    *len = static_cast<const uint8_t *>(nul) - (nl.view + off + NLD_ENT_WORD);
    // A link must point to a lower offset. nld_add appends entries that link to the older head, so
    // sound chains always fall, and a damaged one cannot loop.
    return nld_entsize(*len) <= u - off && rd_le32(nl.view + off + NLD_ENT_NEXT) < off;
}

// Walks the word's chain: offset of its entry, 0 absent, -1 damaged.
int64_t entry_of(const char *w)
{
    uint32_t u = used();
    size_t wl = std::strlen(w);
    for (uint32_t off = rd_le32(nl.view + NLD_OFF_HEADS + 4 * nld_hash(w)); off;) {
        size_t len;
        if (!entok(off, u, &len))
            return -1;
        // Switched-off entries are found too, so callers check the flag themselves.
        if (len == wl && std::memcmp(nl.view + off + NLD_ENT_WORD, w, wl) == 0)
            return off;
        off = rd_le32(nl.view + off + NLD_ENT_NEXT);
    }
    return 0;
}

// Visits every entry of every chain; false when a chain is damaged.
template <class F>
bool scan(F &&f)
{
    uint32_t u = used();
    for (uint32_t b = 0; b < NLD_NBUCKET; ++b)
        for (uint32_t off = rd_le32(nl.view + NLD_OFF_HEADS + 4 * b); off;) {
            size_t len;
            if (!entok(off, u, &len))
                return false;
            // Entries before a damaged one have already been visited when scan answers false, so a
            // caller may hold part of the list.
            f(off, len);
            off = rd_le32(nl.view + off + NLD_ENT_NEXT);
        }
    return true;
}

bool hdrok(const uint8_t *h, uint64_t size)
{
    if (size < NLD_HDRSIZE)
        return false;
    uint32_t u = rd_le32(h + NLD_OFF_USED);
    if (u < NLD_HDRSIZE || u > std::min<uint64_t>(size, NLD_MAXSIZE))
        return false;
    for (uint32_t b = 0; b < NLD_NBUCKET; ++b) {
        uint32_t x = rd_le32(h + NLD_OFF_HEADS + 4 * b);
        // Zero marks an empty bucket. Only the heads are checked here; the entries behind them are
        // checked as they are walked.
        if (x != 0 && (x < NLD_HDRSIZE || x >= u))
            return false;
    }
    return true;
}

void closeall()
{
    // Copes with any half-open state, and resets the view and descriptor so that a later call does
    // not release them twice.
    if (nl.view)
        plat_munmap(nl.view, NLD_MAXSIZE);
    nl.view = nullptr;
    if (nl.fd >= 0)
        plat_close(nl.fd);
    nl.fd = -1;
    swmrg_free(&nl.gbody);
    swmrg_free(&nl.gptr);
    nl.inuse = false;
}

// "<>" is refused, because its empty inside would match every word.
bool ispattern(const uint8_t *w, size_t len) { return len > 2 && w[0] == '<' && w[len - 1] == '>'; }

} // namespace

bool nld_isopen() { return nl.view != nullptr; }
unsigned nld_active() { return nl.view ? rd_le32(nl.view + NLD_OFF_ACTIVE) : 0; }

bool nld_openpath(const char *path, int direction, int flags, const char *lockof)
{
    if (!path)
        return false;
    if (nl.view)  // left open by a close that kept it: the same list is reused
        return nl.path == path;
    nl.path = path;
    std::string named = lockof ? lockof : path;
    size_t slash = named.rfind('/');
    // A dot counts only after the last slash: "/a/nolearn.nld" gives "/a/nolearn.lck", while
    // "/a.b/list" gives "/a.b/list.lck".
    size_t dot = named.rfind('.');
    nl.lckpath = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                     ? named.substr(0, dot) + ".lck"
                     : named + ".lck";
    slash = nl.path.rfind('/');
    // A failure leaves errno as the system gave it (ENOSPC when the disk
    // lacks the room of the view).
    auto fail = [] {
        int e = errno;
        closeall();
        errno = e;
        return false;
    };
    std::string pre = direction == 0 ? "ej_" : "je_";
    if (swmrg_init(&nl.gbody, (pre + "Nolearn").c_str(), nl.lckpath.c_str(), 0) != 0 ||
        swmrg_init(&nl.gptr, (pre + "NolearnPointer").c_str(), nl.lckpath.c_str(), 1) != 0)
        return fail();
    // Kept until nld_close or nld_relhold; it tells other closers that the list is still in use.
    swmrg_rwait(&nl.gptr, SWMRG_FOREVER);
    struct stat sb;
    // Never through a link; a new list is 0644 less the umask, or shared as
    // its folder is.
    nl.fd = plat_open_regular(path, O_RDWR | O_NOFOLLOW, &sb);
    // Only flag 2 creates a file; nld_dump passes 0, so listing never makes one.
    if (nl.fd < 0 && errno == ENOENT && (flags & 2)) {
        nl.fd = plat_open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : nl.path.substr(0, slash);
        // The status is read again for the new file, as its size is used below.
        if (nl.fd >= 0 && (plat_share_mode(nl.fd, dir.c_str()) != 0 || plat_fstat(nl.fd, &sb) != 0)) {
            int e = errno;
            plat_close(nl.fd);
            nl.fd = -1;
            errno = e;
        }
    }
    if (nl.fd < 0)
        return fail();
    // From here each way out has to release gbody before the guards are freed.
    swmrg_wwait(&nl.gbody, SWMRG_FOREVER);
    bool ok = true;
    uint8_t h[NLD_HDRSIZE] = {};
    uint64_t size = static_cast<uint64_t>(sb.st_size);
    if (size >= 4 && !plat_pread_all(nl.fd, h, std::min<uint64_t>(size, NLD_HDRSIZE), 0))
        ok = false;
    // A used size of zero marks a header that was never finished, and it is written afresh.
    if (ok && (size == 0 || (size >= 4 && rd_le32(h) == 0)) && (flags & 2)) {
        std::memset(h, 0, sizeof h);
        uint8_t u[4];
        wr_le32(u, NLD_HDRSIZE);
        // The used size goes last: if the writer stops before that, the first four bytes still
        // read zero and the next open starts over.
        ok = plat_pwrite_all(nl.fd, h + 4, NLD_HDRSIZE - 4, 4) && plat_pwrite_all(nl.fd, u, 4, 0) &&
             plat_fsync(nl.fd) == 0;
        wr_le32(h, NLD_HDRSIZE);
        size = NLD_HDRSIZE;
    }
    if (ok && !hdrok(h, size)) {
        ok = false;
        errno = EINVAL;
    }
    if (ok && size < NLD_MAXSIZE) {
        uint64_t avail;
        // Room is claimed before mapping, since a store into a mapped page that the disk cannot
        // back raises a signal rather than an error. On failure the file is cut back to its former
        // size.
        if (int e = plat_reserve(nl.fd, size, NLD_MAXSIZE, &avail)) {
            ok = false;
            plat_ftruncate(nl.fd, static_cast<off_t>(size));
            errno = e;
        }
    }
    if (ok)
        nl.view = static_cast<uint8_t *>(plat_mmap_shared(nl.fd, NLD_MAXSIZE));
    if (!nl.view) {
        int e = errno;
        swmrg_wdone(&nl.gbody);
        errno = e;
        return fail();
    }
    // The active count is recounted: a writer killed before its last step
    // leaves it one short.
    uint32_t active = 0;
    if (!scan([&](uint32_t off, size_t) { active += nl.view[off + NLD_ENT_FLAG] ? 1 : 0; })) {
        swmrg_wdone(&nl.gbody);
        closeall();
        return false;
    }
    if (rd_le32(nl.view + NLD_OFF_ACTIVE) != active)
        wr_le32(nl.view + NLD_OFF_ACTIVE, active);
    swmrg_wdone(&nl.gbody);
    return true;
}

bool nld_init(int direction, const char *directory)
{
    std::string d = directory ? directory : "";
    if (!d.empty() && d.back() != '/')
        d += '/';
    // inuse is set only here; a list opened straight through nld_openpath gets no answers from
    // nld_test.
    nl.inuse = nld_openpath((d + "nolearn.nld").c_str(), direction, 2);
    return nl.inuse;
}

void nld_leave() { nl.inuse = false; }

bool nld_close(int flags)
{
    if (!nl.view) {
        closeall();
        return true;
    }
    bool ok = true;
    swmrg_wwait(&nl.gbody, SWMRG_FOREVER);
    // Read before unmapping; only this much needs syncing, as the rest of the view is unused room.
    uint32_t u = used();
    if ((flags & 2) && plat_msync(nl.view, u) != 0)
        ok = false;
    if (plat_munmap(nl.view, NLD_MAXSIZE) != 0)
        ok = false;
    nl.view = nullptr;
    swmrg_wdone(&nl.gbody);
    // Our own shared hold has to go first, or the exclusive try below would meet it.
    swmrg_rdone(&nl.gptr);
    // Does not wait: success means nobody else has the list open, and only then may the file be
    // cut. Another process touching its view beyond a shortened end would fault.
    if (swmrg_wwait(&nl.gptr, 0) == 0) {
        uint8_t b[4];
        // Read again from the file, since the view is gone and another process may have added
        // words after gbody was released.
        if (ok && plat_pread_all(nl.fd, b, 4, 0)) {
            uint32_t now = rd_le32(b);
            if (now >= NLD_HDRSIZE && now <= NLD_MAXSIZE && plat_ftruncate(nl.fd, now) != 0)
                ok = false;
        }
        swmrg_wdone(&nl.gptr);
    }
    if (plat_close(nl.fd) != 0)
        ok = false;
    nl.fd = -1;
    closeall();
    return ok;
}

bool nld_flushclose() { return nld_close(2); }

bool nld_add(const char *word)
{
    if (!nl.view || !word)
        return false;
    size_t len = std::strlen(word);
    if (len > NLD_MAXWORD)
        return false;
    swmrg_wwait(&nl.gbody, SWMRG_FOREVER);
    bool ok = false;
    int64_t off = entry_of(word);
    uint32_t active = rd_le32(nl.view + NLD_OFF_ACTIVE);
    if (off > 0) {
        // Switching an old entry back on takes no new space. A word already active answers false,
        // as do a full list and a damaged chain.
        if (!nl.view[off + NLD_ENT_FLAG] && active < NLD_MAXACTIVE) {
            nl.view[off + NLD_ENT_FLAG] = 1;
            wr_le32(nl.view + NLD_OFF_ACTIVE, active + 1);
            ok = true;
        }
    } else if (off == 0 && active < NLD_MAXACTIVE) {
        uint32_t u = used();
        uint32_t size = nld_entsize(len);
        if (u + size < NLD_MAXSIZE) {
            uint32_t b = nld_hash(word);
            uint8_t *e = nl.view + u;
            // The entry is completed before the used size, the head and the count follow, in that
            // order. A writer killed midway leaves either unreachable bytes or a sound entry with
            // the count one short, which the next open recounts.
            std::memset(e, 0, size);
            wr_le32(e + NLD_ENT_NEXT, rd_le32(nl.view + NLD_OFF_HEADS + 4 * b));
            e[NLD_ENT_FLAG] = 1;
            std::memcpy(e + NLD_ENT_WORD, word, len);
            wr_le32(nl.view + NLD_OFF_USED, u + size);
            wr_le32(nl.view + NLD_OFF_HEADS + 4 * b, u);
            wr_le32(nl.view + NLD_OFF_ACTIVE, active + 1);
            ok = true;
        }
    }
    swmrg_wdone(&nl.gbody);
    return ok;
}

bool nld_del(const char *word)
{
    // Answers true in every case, even for an absent word or a closed list.
    if (!nl.view || !word)
        return true;
    swmrg_wwait(&nl.gbody, SWMRG_FOREVER);
    int64_t off = entry_of(word);
    if (off > 0 && nl.view[off + NLD_ENT_FLAG]) {
        // The entry stays in its chain, so its space is not reclaimed and nld_add can switch it on
        // again.
        nl.view[off + NLD_ENT_FLAG] = 0;
        uint32_t a = rd_le32(nl.view + NLD_OFF_ACTIVE);
        wr_le32(nl.view + NLD_OFF_ACTIVE, a ? a - 1 : 0);
    }
    swmrg_wdone(&nl.gbody);
    return true;
}

bool nld_test(const char *word)
{
    if (!nl.view || !word || !nl.inuse)
        return false;
    swmrg_rwait(&nl.gbody, SWMRG_FOREVER);
    bool hit = false;
    int64_t off = entry_of(word);
    if (off > 0 && nl.view[off + NLD_ENT_FLAG])
        hit = true;
    // Patterns are tried only after the exact lookup fails: an active "<abc>" has length 5, so the
    // 3 bytes from offset 1 are sought anywhere in the word.
    if (!hit) {
        std::string_view w(word);
        scan([&](uint32_t e, size_t len) {
            const uint8_t *t = nl.view + e + NLD_ENT_WORD;
            if (!hit && nl.view[e + NLD_ENT_FLAG] && ispattern(t, len) &&
                w.find(std::string_view(reinterpret_cast<const char *>(t) + 1, len - 2)) != std::string_view::npos)
                hit = true;
        });
    }
    swmrg_rdone(&nl.gbody);
    return hit;
}

int nld_dump(const char *directory, int direction, nld_result *result)
{
    result->count = 0;
    result->list.clear();
    std::string d = directory ? directory : "";
    if (!d.empty() && d.back() != '/')
        d += '/';
    std::string path = d + "nolearn.nld";
    bool here = false;
    if (!nl.view) {
        if (!plat_exists(path.c_str())) {
            // A list with no file counts as empty, closed by the same end mark as a full one.
            result->list.push_back({"", 0});
            return errno == ENOENT ? 0 : 1;
        }
        if (!nld_openpath(path.c_str(), direction, 0))
            return 1;
        here = true;
    }
    swmrg_rwait(&nl.gbody, SWMRG_FOREVER);
    bool ok = scan([&](uint32_t e, size_t len) {
        std::string w(reinterpret_cast<const char *>(nl.view + e + NLD_ENT_WORD), len);
        result->list.push_back({cdb_euc2sjis_str(w), nl.view[e + NLD_ENT_FLAG]});
    });
    // Counts active words only, while the list also holds those switched off: three entries with
    // one off give a count of 2 and four items, end mark included.
    result->count = rd_le32(nl.view + NLD_OFF_ACTIVE);
    swmrg_rdone(&nl.gbody);
    result->list.push_back({"", 0});
    if (here && !nld_close(1))
        ok = false;
    return ok ? 0 : 1;
}

bool nld_list(int direction, const char *directory, nld_result *result)
{
    // True means failure here, as nld_dump answers nonzero when it fails.
    return nld_dump(directory, direction, result) != 0;
}

int nld_edit(const char *word, int direction, const char *directory, int op)
{
    bool here = false;
    if (!nl.view) {
        if (!nld_init(direction, directory))
            return 1;
        here = true;
    }
    char euc[NLD_MAXWORD * 2 + 2];
    int r = 0;
    if (cdb_sjis2euc(word ? word : "", euc, sizeof euc) != 0)
        r = op == 2 ? 1 : 0;
    else if (op == 2 && !nld_add(euc))
        r = 1;
    else if (op == 3)
        nld_del(euc);
    // Closed with a sync only if opened here; a list that was already open stays open.
    if (here && !nld_close(2))
        r = 1;
    return r;
}

void nld_relhold() { swmrg_rdone(&nl.gptr); }

void nld_freeguards()
{
    swmrg_free(&nl.gbody);
    swmrg_free(&nl.gptr);
}

// Waiters on gbody wait forever, so an exclusive hold left by a fault would block them for good.
void nld_fault() { swmrg_wrelease_all(&nl.gbody); }
