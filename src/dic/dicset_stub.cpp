// Neutral dictionary set: nothing opened, nothing found.
#include "dic/dicset.h"

int dicopen_all(const char *, const char *, const char *, int16_t *rulever)
{
    *rulever = -1;
    // Reports success, so only the -1 in *rulever shows that no dictionary gave a version.
    return 0;
}
void dicclose_all() {}
int dicreload_user() { return 0; }
int dlookup_all(const dwords *, drec *, uint8_t *matched, int)
{
    if (matched)
        *matched = 0;
    return 0;
}
int dlookup_user(const char *, drec *, dsrc *, int) { return 0; }
void dlookup_setsrc(const char *(*)(int)) {}
int dtrbuf_regist(const uint8_t *, uint32_t, char *, const char *, int, const int32_t *,
                  int32_t sect[8])
{
    // -1 means no binary part; 0 would mean an absent section.
    for (int i = 0; i < 8; ++i)
        sect[i] = -1;
    // An empty mask reports no section as unstored; target stays untouched.
    return 0;
}
