// libFuzzer target over the target-word section decoder: the input is one
// section (length word included), decoded from trbuf with a line limit
// taken from its first byte.  Every outcome but a crash or a sanitizer
// report is fine.
#include <cstddef>
#include <cstdint>

#include "maint/dlink.h"
#include "env/trbuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static char lines[256][DLINK_LINE];
    if (size < 1 || size > 65535)
        return 0;
    int max = data[0];
    trbuf_init();
    int off = trbuf_append(data + 1, static_cast<int>(size - 1));
    dlink_lines(off, lines, max);
    dlink_lines_at(data + 1, static_cast<uint32_t>(size - 1), lines, max);
    return 0;
}
