// Neutral rule files: nothing loaded; the path search only lets one window
// message through.
#include "env/dtext.h"
#include "morph/ordrule.h"

int filrule_load(int) { return 0; }
void filrule_free() {}
int posseq_extract(int, int)
{
    dapi_pump();
    return 0;
}
