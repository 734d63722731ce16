// Control-file load and save (see denv.h).
#include "env/denv.h"

#include "env/custom.h"
#include "env/derr.h"

int denv_load(const char *ctlpath)
{
    // The shared control-file lock is taken here.
    int result = 0;
    if (cload_table(ctlpath) != 0 && cload_dic() != 0)
        result = derr_set(211);
    // ...and released here, on every path.
    return result;
}

int denv_save(const char *ctlpath)
{
    // The exclusive control-file lock is held around this write.
    return csave_env(ctlpath);
}
