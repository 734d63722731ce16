// Neutral display: empty texts.
#include "dic/maint/dshow.h"
#include "env/dtext.h"

int dshow_list(const char *, char **buf, int *)
{
    (*buf)[0] = '\0';
    return 0;
}
int dapi_genkei(const char *, char **out)
{
    doutbuf[0] = '\0';
    *out = doutbuf;
    return 0;
}
int dapi_mpos(const char *word, char **out) { return dapi_genkei(word, out); }
int dapi_ypos(const char *, const char *target, char **out) { return dapi_genkei(target, out); }
