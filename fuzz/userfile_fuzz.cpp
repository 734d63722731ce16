// libFuzzer target over the readers of the user-side files: after a
// selector byte the input is read as a priority or mask file (through the
// tables' own record walk and a real load) or as a user irregular file.
// Every outcome but a crash or a sanitizer report is fine.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dic/prd.h"
#include "dic/rctbl.h"
#include "env/rwlk.h"

namespace {

std::string tmp(const char *ext) { return "/tmp/ejuser_fuzz." + std::to_string(getpid()) + ext; }

void put(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

bool count(void *arg, const rckey *)
{
    ++*static_cast<int *>(arg);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t sel = data[0] % 2;
    ++data;
    --size;
    static bool once = [] {
        rwlk_setdir("/tmp");
        return true;
    }();
    (void)once;
    int n = 0, expect = 0;
    rct_scan(sel == 0 ? &rc_prdspec : &rc_maskspec, data, size, count, &n, &expect);
    if (sel == 0) {
        std::string p = tmp(".pri");
        put(p, data, size);
        if (prd_open(p.c_str()) == 0) {
            prd_op(3, "that", "cjs");
            prd_op(1, "that", "cjs");
        }
        prd_close();
        std::remove(p.c_str());
    }
    return 0;
}
