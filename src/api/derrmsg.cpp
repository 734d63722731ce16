// Error messages: the text of any error code, in Japanese or English.
//
// The table is searched linearly in its fixed order; a code it does not
// hold gets the fallback text with the number.  Japanese texts are stored
// in Shift_JIS and converted for EUC-JP callers.  The result lives in one
// 128-byte buffer that each call overwrites.
#include <cstdio>
#include <cstring>

#include "api/dapi.h"
#include "env/dsw.h"
#include "env/kcode.h"
#include "env/rval.h"

namespace {

struct errrow {
    int code;
    const char *ja;  // Shift_JIS
    const char *en;
};

const errrow derrtbl[] = {
#include "api/derrmsg_table.inc"
};

constexpr const char *DERR_FALLBACK_JA =
#include "api/derrmsg_fallback.inc"
    ;
constexpr const char *DERR_FALLBACK_EN = "Error detected (Error No = %d)";

char derrmsgbuf[128];

bool english()
{
    const char *v = rgetval("MESSAGE_PRINT_LANG");
    return v && std::strcmp(v, "english") == 0;
}

} // namespace

const char *derr_msgtext(int code)
{
    bool en = english();
    const char *text = nullptr;
    for (const errrow *r = derrtbl; r->code != -1; ++r)
        if (r->code == code) {
            text = en ? r->en : r->ja;
            break;
        }
    char work[128];
    if (!text) {
        std::snprintf(work, sizeof work, en ? DERR_FALLBACK_EN : DERR_FALLBACK_JA, code);
        text = work;
    }
    char cut[128];
    std::snprintf(cut, sizeof cut, "%s", text);
    if (dcharcode == 0)
        kc_sj2euc(cut, derrmsgbuf, sizeof derrmsgbuf);
    else if (dcharcode == 1)
        std::memcpy(derrmsgbuf, cut, sizeof cut);
    else
        derrmsgbuf[0] = '\0';
    return derrmsgbuf;
}
