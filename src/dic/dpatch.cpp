// Loading and searching the patch dictionary.  Every index offset, text
// and record is checked against the data block at load, so the search can
// trust what it walks.
#include "dic/dpatch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "dic/dicfile_layout.h"
#include "dic/dmemo.h"
#include "env/cpath.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

dpatchinf dpatch = {0, nullptr, nullptr, 0, false};

namespace {

const char *const pos_families[] = {"n", "v", "adj", "adv", "pr"};

// Entry e: headword, part of speech and record of the entry at index i.
struct pentry {
    const char *head;
    const char *pos;
    const uint8_t *rec;
    size_t avail;
};

pentry entry_at(uint32_t i)
{
    uint32_t off = rd_le32(dpatch.index + static_cast<size_t>(i) * DPATCH_IDXREC);
    pentry e;
    e.head = reinterpret_cast<const char *>(dpatch.data + off);
    e.pos = e.head + std::strlen(e.head) + 1;
    e.rec = reinterpret_cast<const uint8_t *>(e.pos + std::strlen(e.pos) + 1);
    e.avail = dpatch.datasize - static_cast<size_t>(e.rec - dpatch.data);
    return e;
}

// True when entry i lies inside the data block whole.
bool entry_ok(uint32_t i)
{
    uint32_t off = rd_le32(dpatch.index + static_cast<size_t>(i) * DPATCH_IDXREC);
    size_t n = dpatch.datasize;
    if (off >= n)
        return false;
    const uint8_t *d = dpatch.data;
    const void *z1 = std::memchr(d + off, 0, n - off);
    if (!z1)
        return false;
    size_t p = static_cast<size_t>(static_cast<const uint8_t *>(z1) - d) + 1;
    const void *z2 = p < n ? std::memchr(d + p, 0, n - p) : nullptr;
    if (!z2)
        return false;
    p = static_cast<size_t>(static_cast<const uint8_t *>(z2) - d) + 1;
    if (p + DREC_FIELDS > n)
        return false;
    int len = rd_les16(d + p);
    return len >= DREC_FIELDS && p + static_cast<size_t>(len) <= n &&
           dic_resref_get(d + p + DREC_REFBYTES) <= DREF_RESMAX;
}

// A patch dictionary that is there but cannot be used (damaged, or more
// than memory can hold): the two-line message on the standard error
// stream, whatever the trace switch, so that whoever runs the engine hears
// that its corrections are off; the file with its reason in the failure
// log, where the host finds it to warn; the engine goes on without it.  1.
int fail(int fd, const char *path, const char *why, const char *reason)
{
    plat_printf(stderr, "%s", why);
    plat_printf(stderr, "\tThe patch dictionary will not be used.\n");
    if (fd >= 0)
        plat_close(fd);
    dpatch_free();
    clogfail_why(path, (std::string(reason) + "; the patch dictionary will not be used").c_str());
    return 1;
}

constexpr char read_error[] = "***** Patch dictionary read error\n";
constexpr char cut_short[] = "patch dictionary read error: cut short or an entry outside its data";

void setpos(char *pos, const char *src)
{
    size_t n = strnlen(src, DIC_CODEMAX);
    std::memcpy(pos, src, n);
    pos[n] = 0;
}

} // namespace

int dpatch_load(const char *path)
{
    dpatch_free();
    dmemo_changed();
    if (!path || !path[0])
        return 0;
    struct stat st;
    int fd = plat_open_regular(path, O_RDONLY, &st);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT)
            return 0;
        std::string why = "patch dictionary open error: " + plat_open_errtext(e);
        return fail(-1, path, "***** Patch dictionary open error\n", why.c_str());
    }
    uint8_t hdr[DPATCH_HDR];
    if (!plat_pread_all(fd, hdr, DPATCH_VERLEN, 0))
        return fail(fd, path, read_error, cut_short);
    if (std::memcmp(hdr, DPATCH_VERSION, sizeof DPATCH_VERSION) != 0)
        return fail(fd, path, "***** Patch dictionary version error\n", "patch dictionary version error");
    if (!plat_pread_all(fd, hdr + DPATCH_VERLEN, DPATCH_HDR - DPATCH_VERLEN, DPATCH_VERLEN))
        return fail(fd, path, read_error, cut_short);
    uint64_t n = rd_le32(hdr + DPATCH_NENTRIES), size = rd_le32(hdr + DPATCH_DATASIZE);
    if (DPATCH_HDR + n * DPATCH_IDXREC + size > static_cast<uint64_t>(st.st_size))
        return fail(fd, path, read_error, cut_short);
    dpatch.count = static_cast<uint32_t>(n);
    dpatch.datasize = static_cast<size_t>(size);
    dpatch.index = static_cast<uint8_t *>(plat_malloc(n * DPATCH_IDXREC + 1));
    dpatch.data = static_cast<uint8_t *>(plat_malloc(size + 1));
    if (!dpatch.index || !dpatch.data)
        return fail(fd, path, read_error, "patch dictionary read error: out of memory");
    if (!plat_pread_all(fd, dpatch.index, n * DPATCH_IDXREC, DPATCH_HDR) ||
        !plat_pread_all(fd, dpatch.data, size, static_cast<off_t>(DPATCH_HDR + n * DPATCH_IDXREC)))
        return fail(fd, path, read_error, cut_short);
    for (uint32_t i = 0; i < dpatch.count; ++i)
        if (!entry_ok(i))
            return fail(fd, path, read_error, cut_short);
    plat_close(fd);
    dtrace("Opened %s\n", path);
    dpatch.loaded = true;
    return 0;
}

int dpatch_find(const char *head, char *pos, const uint8_t **rec, size_t *len)
{
    if (!dpatch.loaded)
        return 0;
    bool seen = false;
    for (uint32_t i = 0; i < dpatch.count; ++i) {
        pentry e = entry_at(i);
        if (std::strcmp(e.head, head) != 0)
            continue;
        seen = true;
        if (std::strcmp(e.pos, pos) == 0) {
            *rec = e.rec;
            *len = e.avail;
            return 1;
        }
    }
    if (!seen)
        return 0;
    const char *fam = nullptr;
    for (const char *f : pos_families)
        if (std::strncmp(pos, f, std::strlen(f)) == 0) {
            fam = f;
            break;
        }
    if (!fam)
        return 0;
    size_t fl = std::strlen(fam);
    for (uint32_t i = 0; i < dpatch.count; ++i) {
        pentry e = entry_at(i);
        if (std::strcmp(e.head, head) == 0 && std::strncmp(e.pos, fam, fl) == 0) {
            setpos(pos, e.pos);
            *rec = e.rec;
            *len = e.avail;
            return 1;
        }
    }
    return 0;
}

void dpatch_free()
{
    dmemo_changed();
    plat_free(dpatch.index);
    plat_free(dpatch.data);
    dpatch = {0, nullptr, nullptr, 0, false};
}
