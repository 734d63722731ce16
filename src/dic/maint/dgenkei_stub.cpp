// Neutral base forms: none for any part of speech.
#include "dic/maint/dgenkei.h"

int dgenkei_pos(const char *, const char *, char *out, size_t size)
{
    if (size > 0)
        out[0] = '\0';
    return 0;
}
