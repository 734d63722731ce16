/*
 * ejmsgq.h - the thread's window-message queue (libejmsgq.so).
 *
 * Stands in for the desktop's message queue: the host program registers a
 * dispatch callback and posts messages; the engine, during a long analysis,
 * takes at most one pending message per sentence and dispatches it, so the
 * host's user interface stays alive.  A dispatched message must not call
 * back into the engine: the engine refuses such calls.
 */
#ifndef EJMSGQ_H
#define EJMSGQ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define EJMSGQ_API __attribute__((visibility("default")))
#else
#define EJMSGQ_API
#endif

typedef struct ejmsg {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
} ejmsg;

typedef void (*ejmsg_dispatch_fn)(const ejmsg *msg, void *ctx);

/* Sets (or with NULL clears) the callback that dispatches messages. */
EJMSGQ_API void ejmsg_set_dispatch(ejmsg_dispatch_fn fn, void *ctx);
/* Queues a message; 0, or -1 when the queue is full (1024 messages). */
EJMSGQ_API int ejmsg_post(const ejmsg *msg);
/* Removes the oldest pending message and dispatches it; 1 when one was
 * dispatched, 0 when none was pending. */
EJMSGQ_API int ejmsg_pump_one(void);
/* Number of pending messages. */
EJMSGQ_API int ejmsg_pending(void);
/* 1 while a dispatch callback is running. */
EJMSGQ_API int ejmsg_in_dispatch(void);

#ifdef __cplusplus
}
#endif

#endif
