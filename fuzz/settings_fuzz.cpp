// libFuzzer target over the settings loaders: the input (after a selector
// byte) is loaded as the settings dictionary, and also used as a control
// file applied on top of the bundled sample settings.  Every outcome but a
// crash or a sanitizer report is fine.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "env/custom.h"
#include "support/runkit.h"

namespace {

std::string tmp(const char *ext) { return ejt::scratch_name("ejset_fuzz", ext); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    ++data;
    --size;
    char out[CENV_VALSZ];
    if (sel & 1) {
        std::string dic = tmp(".dic");
        ejt::write_bytes(dic, data, size);
        if (cload_env(dic.c_str()) == 0) {
            cget_env("DICT_TECH", out);
            cenv_cmp("DICT_USER", "x");
        }
        cfree_env();
        unlink(dic.c_str());
    }
    if (!(sel & 1) || (sel & 2)) {
        // The control file over the settings dictionary found along EJPATH
        // (fuzz/run.sh points it at the sample data).
        std::string ctl = tmp(".ctl");
        ejt::write_bytes(ctl, data, size);
        if (cload_table(ctl.c_str()) == 0) {
            cget_env("DICT_USER", out);
            csave_env(ctl.c_str());
        }
        unlink(ctl.c_str());
        cfree_env();
    }
    return 0;
}
