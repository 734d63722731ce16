// libFuzzer target over the readers of the user-side files: after a
// selector byte the input is read as a priority or mask file (through the
// tables' own record walk and a real load) or as a user irregular file
// merged into the irregular table, whose every offset must stay inside it.
// Every outcome but a crash or a sanitizer report is fine.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "maint/dirg.h"
#include "dic/prd.h"
#include "dic/rctbl.h"
#include "env/rwlk.h"
#include "morph/morph.h"
#include "support/runkit.h"

namespace {

std::string scratch_path(const char *ext) { return ejt::scratch_name("ejuser_fuzz", ext); }

bool count_record(void *arg, const rckey *)
{
    ++*static_cast<int *>(arg);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t sel = data[0] % 3;
    ++data;
    --size;
    static const std::string locks = [] {
        std::string dir = scratch_path("_locks");
        rwlk_setdir(dir.c_str());
        ejt::remove_at_exit(dir);
        return dir;
    }();
    (void)locks;
    if (sel == 2) {
        // The irregular file merged into the (empty) system table.
        std::string base = scratch_path(".eud");
        std::string p = base + ".irg";
        ejt::write_bytes(p, data, size);
        if (merge_usrirgdic(base.c_str()) == 0)
            for (uint32_t i = 0; i < mirg_num; ++i) {
                const uint8_t *r = mirg_rec + size_t{i} * MIRG_RECSIZE;
                uint32_t k = r[0] | r[1] << 8 | r[2] << 16 | uint32_t{r[3]} << 24;
                if (k >= mirg_txtsize || k + r[4] >= mirg_txtsize || k + r[17] >= mirg_txtsize)
                    __builtin_trap();
            }
        free_usrirgdic();
        std::remove(p.c_str());
        return 0;
    }
    int n = 0, expect = 0;
    rct_scan(sel == 0 ? &rc_prddesc : &rc_maskdesc, data, size, count_record, &n, &expect);
    if (sel == 0) {
        std::string p = scratch_path(".pri");
        ejt::write_bytes(p, data, size);
        if (prd_open(p.c_str()) == 0) {
            prd_op(3, "that", "cjs");
            prd_op(2, "that", "cjs");  // a rewrite only when the pair was read
        }
        prd_close();
        std::remove(p.c_str());
    }
    return 0;
}
