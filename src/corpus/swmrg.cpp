// Single-writer multiple-reader guards of the corpus files (swmrg.h).
#include "corpus/swmrg.h"

#include <cstring>
#include <string>

#include "corpus/swmrg_layout.h"
#include "env/rwproto.h"
#include "plat/plat.h"
#include "plat/plat_file.h"
#include "plat/plat_lock.h"

int swmrg_poll_ms = 1;

namespace {

// The three names a guard is known by; each must fit in 256 bytes.
constexpr const char *guard_prefixes[] = {"SWMRGMutexNoWriter", "SWMRGEventNoReaders",
                                          "SWMRGSemNumReaders"};

} // namespace

bool swmrg_mkname(char *out, const char *prefix, const char *suffix, size_t size)
{
    size_t a = std::strlen(prefix), b = std::strlen(suffix);
    if (a + b + 1 > size)
        return false;
    std::memcpy(out, prefix, a);
    std::memcpy(out + a, suffix, b + 1);
    return true;
}

int swmrg_init(swmrg *g, const char *suffix, const char *lockfile, int slot)
{
    *g = swmrg{};
    if (!suffix || !lockfile || slot < 0 || slot >= SWMRG_SLOTS)
        return 1;
    char name[SWMRG_NAMEMAX];
    for (const char *p : guard_prefixes)
        if (!swmrg_mkname(name, p, suffix, sizeof name))
            return 1;
    int fd = plat_lockfile_open(lockfile);
    if (fd < 0)
        return 1;
    // In a shared folder every member of its group must be able to lock:
    // the lock file takes the folder's group bits (left as it is when it
    // belongs to another user who made it so already).
    std::string lf = lockfile;
    size_t slash = lf.rfind('/');
    plat_share_mode(fd, slash == std::string::npos ? "." : slash == 0 ? "/" : lf.substr(0, slash).c_str());
    g->fd = fd;
    g->pend = swmrg_pend(slot);
    g->res = swmrg_res(slot);
    return 0;
}

int swmrg_free(swmrg *g)
{
    if (g->fd >= 0)
        plat_close(g->fd);
    *g = swmrg{};
    return 0;
}

uint32_t swmrg_wwait(swmrg *g, uint32_t t)
{
    if (g->fd < 0)
        return SWMRG_TIMEOUT;
    if (g->wn > 0) {
        ++g->wn;
        return 0;
    }
    if (g->rn > 0)
        return SWMRG_TIMEOUT;
    if (rwp_enter(g->fd, g->pend, g->res, 1, t, swmrg_poll_ms) != 0)
        return SWMRG_TIMEOUT;
    g->wn = 1;
    return 0;
}

void swmrg_wdone(swmrg *g)
{
    if (g->fd < 0 || g->wn == 0 || --g->wn > 0)
        return;
    if (g->rn > 0)
        rwp_downgrade(g->fd, g->pend, g->res);
    else
        rwp_leave(g->fd, g->pend, g->res, 1);
}

uint32_t swmrg_rwait(swmrg *g, uint32_t t)
{
    if (g->fd < 0)
        return SWMRG_TIMEOUT;
    if (g->wn > 0 || g->rn > 0) {
        ++g->rn;
        return 0;
    }
    if (rwp_enter(g->fd, g->pend, g->res, 0, t, swmrg_poll_ms) != 0)
        return SWMRG_TIMEOUT;
    g->rn = 1;
    return 0;
}

void swmrg_rdone(swmrg *g)
{
    if (g->fd < 0 || g->rn == 0 || --g->rn > 0)
        return;
    if (g->wn == 0)
        rwp_leave(g->fd, g->pend, g->res, 0);
}

void swmrg_wrelease_all(swmrg *g)
{
    if (g->wn > 0) {
        g->wn = 1;
        swmrg_wdone(g);
    }
}
