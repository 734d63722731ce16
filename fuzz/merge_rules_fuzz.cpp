// libFuzzer target over the merging of two records' binary parts and target
// texts (dmerge_rules, both ways round), the walk of a section's rule area
// and the fallback that reads a node's target words from section 0 when
// trbuf is refused.  Input: a flags byte, then two binary parts (each a
// little-endian u16 length and its bytes, put into record-size buffers),
// then the two target texts separated by a NUL.  Every outcome but a crash
// or a sanitizer report is fine.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "env/trbuf.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"

namespace {

// Takes a length-prefixed part into a zeroed record-size buffer.
void take(const uint8_t *&p, const uint8_t *end, uint8_t *part)
{
    std::memset(part, 0, DREC_BIN);
    part[0] = 0x80;
    if (end - p < 2)
        return;
    size_t n = static_cast<size_t>(p[0] | (p[1] << 8));
    p += 2;
    if (n > static_cast<size_t>(end - p))
        n = static_cast<size_t>(end - p);
    if (n > DREC_BIN)
        n = DREC_BIN;
    std::memcpy(part, p, n);
    p += n;
}

void text(const uint8_t *&p, const uint8_t *end, char *t)
{
    size_t n = 0;
    while (p < end && *p && n < DREC_TARGET - 1)
        t[n++] = static_cast<char>(*p++);
    t[n] = 0;
    if (p < end)
        ++p;
}

int none(void *, const drw_words &, uint8_t *) { return -1; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static uint8_t a[DREC_BIN], b[DREC_BIN], a2[DREC_BIN];
    static char ta[DREC_TARGET], tb[DREC_TARGET], ta2[DREC_TARGET];
    if (size < 1)
        return 0;
    const uint8_t *p = data + 1, *end = data + size;
    uint8_t flags = data[0];
    take(p, end, a);
    take(p, end, b);
    text(p, end, ta);
    text(p, end, tb);
    dmerge_sw.jointag = flags & 1;
    mgkr_enable = (flags >> 1) & 1;
    std::memcpy(a2, a, DREC_BIN);
    std::memcpy(ta2, ta, DREC_TARGET);
    dmerge_rules(a, b, ta, tb, 1);
    dmerge_rules(a2, b, ta2, tb, 0);

    // The raw bytes as a rule area, walked and rewritten unchanged.
    static uint8_t out[DMERGE_LIMIT];
    size_t olen = 0;
    drw_ops ops{none, nullptr, nullptr};
    size_t alen = size - 1 < sizeof out ? size - 1 : sizeof out;
    drw_walk(data + 1, alen, ops, out, sizeof out, &olen);

    // Section 0 of the second part read by the fallback.
    trbuf_free();
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    int32_t sect[8];
    char target[DREC_TARGET];
    std::memcpy(target, tb, DREC_TARGET);
    dtrbuf_regist(b, 1, target, ta, 0, nullptr, sect);
    plat_inject_reset();
    return 0;
}
