// Neutral display: an empty text.
#include "dic/maint/dshow.h"

int dshow_list(const char *, char **buf, int *)
{
    (*buf)[0] = '\0';
    return 0;
}
