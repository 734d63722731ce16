// The thread's message queue: a bounded ring of messages and one dispatch
// callback, shared by the host program and the engine through libejmsgq.so.
#include "ejmsgq.h"

#include <array>

namespace {

constexpr int QCAP = 1024;
thread_local std::array<ejmsg, QCAP> q;
thread_local int qhead = 0, qcount = 0;
thread_local ejmsg_dispatch_fn qfn = nullptr;
thread_local void *qctx = nullptr;
thread_local int qdepth = 0;

} // namespace

extern "C" {

void ejmsg_set_dispatch(ejmsg_dispatch_fn fn, void *ctx)
{
    qfn = fn;
    qctx = ctx;
}

int ejmsg_post(const ejmsg *msg)
{
    if (!msg || qcount == QCAP)
        return -1;
    q[(qhead + qcount) % QCAP] = *msg;
    ++qcount;
    return 0;
}

int ejmsg_pump_one(void)
{
    if (qcount == 0)
        return 0;
    ejmsg m = q[qhead];
    qhead = (qhead + 1) % QCAP;
    --qcount;
    if (qfn) {
        ++qdepth;
        qfn(&m, qctx);
        --qdepth;
    }
    return 1;
}

int ejmsg_pending(void) { return qcount; }

int ejmsg_in_dispatch(void) { return qdepth > 0; }

} // extern "C"
