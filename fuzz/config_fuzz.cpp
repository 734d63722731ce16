// libFuzzer target over the small configuration files: after a selector
// byte the input is read as a registry key file (every value the engine
// asks for, into a buffer that fits and one that does not) or as the
// defaults file NAME.defctl applied over the sample settings dictionary
// found along EJPATH (fuzz/run.sh points it at the sample data).  Every
// outcome but a crash or a sanitizer report is fine.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "env/custom.h"
#include "plat/plat_reg.h"
#include "support/runkit.h"

namespace {

struct scratch {
    std::string dir, base;
};

scratch &folder()
{
    static scratch s = [] {
        scratch f;
        f.dir = ejt::scratch_name("ejconfig_fuzz");
        mkdir(f.dir.c_str(), 0700);
        ejt::remove_at_exit(f.dir);
        setenv("EJMT_REG_USER", f.dir.c_str(), 1);
        const char *p = std::getenv("EJPATH");
        f.base = p ? p : "";
        // The defaults file is found in the scratch folder, after the sample.
        setenv("EJPATH", (f.base + ";" + f.dir).c_str(), 1);
        return f;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    scratch &s = folder();
    const uint8_t sel = data[0];
    ++data;
    --size;
    if (sel & 1) {
        std::string path = s.dir + "/fz.defctl";
        ejt::write_bytes(path, data, size);
        cset_defctl("fz");
        if (cload_dic() == 0) {
            char out[CENV_VALSZ];
            for (const char *n : {"DICT_USER", "DICT_TECH", "MULTIDIC_SRCH_MODE", "DICT_USER_OPTIONAL"}) {
                cget_env(n, out);
                cget_envdef(n, out);
            }
        }
        cfree_env();
        cset_defctl(nullptr);
        unlink(path.c_str());
    } else {
        std::string path = s.dir + "/fz.key";
        ejt::write_bytes(path, data, size);
        for (const char *n : {"EJPATH", "EJTMPDIR", "EJPATH_TECH", "EJPATH_USER", "EJPATH_CTL", "INIT_LOG_FILE",
                              "MESSAGE_PRINT_LANG", "CHK_CDB_DIR", "EMORPH_PROPN", "EJLOCKDIR", ""}) {
            char big[256], small[4];
            plat_reg_query(PLAT_HIVE_USER, "fz", n, big, sizeof big);
            plat_reg_query(PLAT_HIVE_USER, "fz", n, small, sizeof small);
        }
        std::string keyfile;
        plat_reg_keyfile(PLAT_HIVE_USER, "fz", &keyfile);
        unlink(path.c_str());
    }
    return 0;
}
