// The reader/writer protocol on two lock bytes (rwproto.h).
#include "env/rwproto.h"

#include "plat/plat.h"
#include "plat/plat_lock.h"

namespace {

// True when the deadline of a wait that began at `start` has passed.
bool expired(int64_t start, uint32_t timeout_ms)
{
    // A limited wait ends once the elapsed time reaches the time-out; RWP_FOREVER is tested first,
    // since it is a marker and not a length of time.
    return timeout_ms != RWP_FOREVER && plat_clock_ms() - start >= static_cast<int64_t>(timeout_ms);
}

// Tries one range until the time-out: 0 taken, 1 busy, -1 error.
int range_wait(int fd, long off, plat_lktype type, uint32_t timeout_ms, int poll_ms)
{
    int64_t start = plat_clock_ms();
    for (;;) {
        int r = plat_range_try(fd, off, 1, type);
        if (r <= 0)
            return r;
        if (timeout_ms == 0 || expired(start, timeout_ms))
            return 1;
        plat_sleep_ms(poll_ms);
    }
}

} // namespace

int rwp_enter(int fd, long pend, long res, int writer, uint32_t timeout_ms, int poll_ms)
{
    if (writer) {
        if (timeout_ms == 0)
            return plat_range_try(fd, res, 1, PLAT_LK_EXCL);
        int64_t start = plat_clock_ms();
        int p = range_wait(fd, pend, PLAT_LK_EXCL, timeout_ms, poll_ms);
        if (p != 0)
            return p;
        uint32_t left = timeout_ms;
        if (timeout_ms != RWP_FOREVER) {
            int64_t spent = plat_clock_ms() - start;
            // Both waits share one deadline: with a time-out of 500, 200 ms spent on PEND leave
            // 300 for RES. When nothing is left the value is 1 and not 0, and range_wait tries RES
            // at least once either way.
            left = spent >= timeout_ms ? 1 : static_cast<uint32_t>(timeout_ms - spent);
        }
        int q = range_wait(fd, res, PLAT_LK_EXCL, left, poll_ms);
        if (q != 0) {
            // PEND must go back when RES was not had, or it would keep new readers out for a
            // writer that has given up.
            if (plat_range_try(fd, pend, 1, PLAT_LK_NONE) != 0)
                return -1;
            return q;
        }
        return 0;
    }
    int64_t start = plat_clock_ms();
    for (;;) {
        int p = plat_range_try(fd, pend, 1, PLAT_LK_SHARED);
        if (p < 0)
            return -1;
        if (p == 0) {
            int q = plat_range_try(fd, res, 1, PLAT_LK_SHARED);
            // PEND goes back whatever RES answered, so a reader sleeps between attempts with
            // nothing held. If that fails, a RES just taken is dropped too, because a result of -1
            // promises that nothing is held.
            if (plat_range_try(fd, pend, 1, PLAT_LK_NONE) != 0) {
                if (q == 0)
                    plat_range_try(fd, res, 1, PLAT_LK_NONE);
                return -1;
            }
            if (q < 0)
                return -1;
            if (q == 0)
                return 0;
        }
        if (timeout_ms == 0 || expired(start, timeout_ms))
            return 1;
        plat_sleep_ms(poll_ms);
    }
}

int rwp_leave(int fd, long pend, long res, int writer)
{
    // A failure on RES does not stop the release of PEND; the result only remembers it.
    int r = plat_range_try(fd, res, 1, PLAT_LK_NONE) == 0 ? 0 : -1;
    if (writer && plat_range_try(fd, pend, 1, PLAT_LK_NONE) != 0)
        r = -1;
    return r;
}

int rwp_downgrade(int fd, long pend, long res)
{
    // RES changes from exclusive to shared while PEND is still closed, so no other writer
    // following the turnstile can slip in between.
    int r = plat_range_try(fd, res, 1, PLAT_LK_SHARED) == 0 ? 0 : -1;
    if (plat_range_try(fd, pend, 1, PLAT_LK_NONE) != 0)
        r = -1;
    return r;
}
