// libFuzzer target over the sentence reader with the fake morphology: the
// input (after a selector byte choosing the quote mode and the
// capitalisation modes) is loaded as the text and read sentence by sentence
// to its end; its head is also given to mconstr.  Every outcome but a crash,
// a sanitizer report or a reader that does not reach the end is fine.
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();   // the engine's text ends at its first NUL
    if (dapi_settext(text.c_str()) != 0)
        return 0;
    dapi_setfirst(1);
    // a sentence holds at least one byte of the text, so the reader must end
    // within (bytes + 2) sentences
    size_t limit = text.size() + 2;
    size_t n = 0;
    for (;;) {
        int r = dapi_readsent();
        if (r == 1 || r == -2)
            break;
        if (++n > limit)
            std::abort();
        mcon_captext = (sel >> 1) & 3;
        mcon_captitle = (sel >> 3) % 3;
    }
    char out[MCONSTR_OUT];
    std::string head = text.substr(0, 300);
    mconstr(head.c_str(), out);
    if (std::strlen(out) >= MCONSTR_OUT)
        std::abort();
    return 0;
}
