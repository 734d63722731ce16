// libFuzzer target over the user-dictionary image editor: the input is the
// plain image of a user dictionary, scrambled and loaded as a file would
// be (an old-format one converted in the image, as a master is checked);
// the checker and the lister run over whatever loads, and an image that
// passes the checker must pass it again after every edit that succeeds.
// Every other outcome but a crash or a sanitizer report is fine.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dic/dicfile_layout.h"
#include "maint/dfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < static_cast<size_t>(DIC_BLOCK) || size > (size_t{1} << 22))
        return 0;
    dimg plain;
    plain.b.assign(data, data + size);
    std::vector<uint8_t> file;
    dimg_store(plain, &file);
    dimg m;
    std::string fault;
    if (dimg_load(file.data(), file.size(), &m, &fault) &&
        dimg_load_old(file.data(), file.size(), &m, nullptr, &fault))
        return 0;
    bool whole = dimg_check(m, &fault) == 0;
    std::vector<dimg_entry> es;
    dimg_list(m, &es);
    if (!whole)
        return 0;
    static const char *const heads[] = {"fork", "table fork", "a", "zz top", "fork"};
    const std::string t = "\xa5\xd5\xa5\xa9";  // katakana, EUC-JP
    for (const char *h : heads) {
        int rc = dfile_insert(m, h, t, "n", "");
        if (rc == DFE_OK && dimg_check(m, &fault))
            std::abort();
        rc = dfile_delete(m, h, t, "n");
        if (rc == DFE_OK && dimg_check(m, &fault))
            std::abort();
    }
    for (const dimg_entry &e : es)
        if (!e.targets.empty() && dfile_delete(m, e.head, e.targets[0], dimg_posname(m, e.pos)) == DFE_OK &&
            dimg_check(m, &fault))
            std::abort();
    return 0;
}
