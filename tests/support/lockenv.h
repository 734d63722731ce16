// The one lock fixture of the tests: short waits, a private folder for the
// named locks and a fresh lock table while it lives; the waits, the lock
// folder, the lock mode and failure injection are restored at its end.
#pragma once

#include <string>

#include "env/dlk.h"
#include "env/dsw.h"
#include "env/lk_testing.h"
#include "env/rwlk.h"
#include "plat/plat_testing.h"

namespace ejt {

struct lockenv {
    lkwait saved = lkwaits;
    int init_rc = -1;   // rwlk_init's result
    explicit lockenv(const std::string &lockdir)
    {
        lkwaits = {20, 300, 2};
        rwlk_term();
        rwlk_setdir(lockdir.c_str());
        init_rc = rwlk_init();
    }
    ~lockenv()
    {
        plat_inject_reset();
        dlk_release_all();
        rwlk_enable(1);
        rwlk_term();
        rwlk_setdir(nullptr);
        lkwaits = saved;
        dset_lockmode(0);
    }
    lockenv(const lockenv &) = delete;
    lockenv &operator=(const lockenv &) = delete;
};

} // namespace ejt
