// trbuf storage and growth (see trbuf.h).
#include "env/trbuf.h"

#include <cstdio>
#include <cstring>

#include "env/byteorder.h"
#include "env/dsw.h"
#include "plat/plat.h"

namespace {
uint8_t *trbuf = nullptr;
uint32_t trused = 0;
uint32_t trmax = 0;
constexpr uint32_t TRBUF_LIMIT = 0x7fffffffu - TRBUF_SLACK;  // offsets are returned as int
} // namespace

int trbuf_reserve(uint32_t needed)
{
    if (trmax >= needed)
        return 0;
    // The limit keeps needed + TRBUF_SLACK within 0x7fffffff. Growth may move the buffer, so
    // pointers obtained earlier from trbuf_data or trbuf_item must be fetched again.
    void *p = needed <= TRBUF_LIMIT ? plat_realloc(trbuf, needed + TRBUF_SLACK) : nullptr;
    if (!p) {
        if (dtracesw)
            plat_printf(stderr, "** Out of memory. (trbuf)\n");
        return 1;
    }
    trbuf = static_cast<uint8_t *>(p);
    // The slack counts as capacity, so small requests that follow need no new allocation.
    trmax = needed + TRBUF_SLACK;
    return 0;
}

int trbuf_init()
{
    if (trbuf_reserve(TRBUF_INIT))
        return 1;
    trbuf[0] = 0;
    trbuf[1] = 0;
    // Two zero bytes fill offsets 0 and 1, so the first append returns 2, the lowest offset
    // trbuf_item accepts.
    trused = 2;
    return 0;
}

int trbuf_append(const void *bytes, int n)
{
    if (n < 1)
        return static_cast<int>(trused);
    uint32_t un = static_cast<uint32_t>(n);
    // On failure trused stays as it was, and so does the content.
    if (un > TRBUF_LIMIT - trused || trbuf_reserve(trused + un))
        return -1;
    std::memcpy(trbuf + trused, bytes, un);
    uint32_t at = trused;
    trused += un;
    return static_cast<int>(at);
}

uint32_t trbuf_getlen() { return trused; }

int trbuf_setlen(uint32_t n)
{
    // Sets the length within the present capacity only; it neither allocates nor clears bytes.
    if (n > trmax)
        return 1;
    trused = n;
    return 0;
}

int trbuf_need(uint32_t total) { return trbuf_reserve(total); }

int trbuf_room(uint32_t more)
{
    if (more > TRBUF_LIMIT - trused)
        return 1;
    return trbuf_reserve(trused + more);
}

void trbuf_free()
{
    plat_free(trbuf);
    trbuf = nullptr;
    trused = 0;
    trmax = 0;
}

uint32_t trbuf_capacity() { return trmax; }
uint8_t *trbuf_data() { return trbuf; }

const uint8_t *trbuf_item(int32_t off, uint32_t *len)
{
    if (off < 2 || static_cast<uint32_t>(off) > trused || trused - static_cast<uint32_t>(off) < 2)
        return nullptr;
    const uint8_t *p = trbuf + off;
    uint32_t l = rd_be16(p);
    // The big-endian length counts its own two bytes: with trused 10 and off 6, lengths 2 to 4
    // pass and 5 gives null.
    if (l < 2 || l > trused - static_cast<uint32_t>(off))
        return nullptr;
    if (len)
        *len = l;
    return p;
}
