// libFuzzer target over the tagged-text reader with the fake morphology:
// the input (after a selector byte choosing the quote mode, the single
// flag and the tag write-back) is read sentence by sentence to its end.
// Every outcome but a crash, a sanitizer report or a reader that does not
// reach the end is fine.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/dapi.h"
#include "env/dsw.h"
#include "env/dtext.h"
#include "mcon/mcon.h"
#include "support/fakemorph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fakemorph::install();
        fakemorph::sample();
        ready = true;
    }
    if (size == 0)
        return 0;
    uint8_t sel = data[0];
    dqmode = sel & 1;
    dtagbacksw = (sel >> 2) & 1;
    dtagreadsw = 1;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();
    if (dapi_settext(text.c_str()) != 0)
        return 0;
    if (sel & 2) {
        // one sentence to the end of the input
        mconread_alt(1, 1);
        return 0;
    }
    dapi_setfirst(1);
    size_t limit = text.size() + 2;
    for (size_t n = 0;; ++n) {
        int r = dapi_readsent();
        if (r == 1 || r == -2)
            break;
        if (n > limit)
            std::abort();
    }
    return 0;
}
