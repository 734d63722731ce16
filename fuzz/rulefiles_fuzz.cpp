// libFuzzer target over the rule-file loaders: the input (after a selector
// byte) replaces one of ichie.dic, efilrule.dic and ejlextbl.dic in a
// private copy of the sample folder (fuzz/run.sh points EJPATH at it); a
// file that starts with a known version text goes in its own place.  Every
// outcome but a crash or a sanitizer report is fine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "env/trbuf.h"
#include "morph/lextbl.h"
#include "morph/ordrule.h"
#include "support/runkit.h"

namespace {

std::string folder()
{
    static std::string dir;
    if (dir.empty()) {
        const char *src = std::getenv("EJPATH");
        dir = ejt::scratch_name("ejrules_fuzz");
        std::filesystem::create_directories(dir);
        ejt::remove_at_exit(dir);
        for (const char *f : {"ichie.dic", "efilrule.dic", "ejlextbl.dic"})
            if (src)
                std::filesystem::copy_file(std::string(src) + "/" + f, dir + "/" + f,
                                           std::filesystem::copy_options::overwrite_existing);
        setenv("EJPATH", dir.c_str(), 1);
    }
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::string dir = folder();
    const char *names[] = {"ichie.dic", "efilrule.dic", "ejlextbl.dic"};
    int which = data[0] % 3;
    ++data;
    --size;
    if (size >= 4 && !std::memcmp(data, "V1.2", 4))
        which = 0;
    else if (size >= 4 && !std::memcmp(data, "1.0(", 4))
        which = 1;
    else if (size >= 4 && !std::memcmp(data, "1.1(", 4))
        which = 2;
    std::string path = dir + "/" + names[which], keep = path + ".keep";
    std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    ejt::write_bytes(path, data, size);
    if (filrule_load(-1) == 0) {
        for (int i = 0; i < ich_word(18); ++i)
            if (const uint8_t *r = ich_rule(i))
                (void)r[0];
        const char *code;
        lxfld_xlat("computer", &code);
        lxfld_setprio("computer/medicine/law");
        lxfld_prio("comp");
        uint32_t n;
        const uint8_t *b = frl_budgets(&n);
        for (uint32_t o = 0; b && o < n; ++o)
            (void)b[o];
    }
    filrule_free();
    std::filesystem::rename(keep, path);
    return 0;
}
