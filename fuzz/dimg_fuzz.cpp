// libFuzzer target over the user-dictionary image editor: after a selector
// byte, the input is a user dictionary as stored (even selector; the
// sample dictionaries are seeded so) or its plain image, which the harness
// scrambles itself but for its phrase index, as the builder stores it (odd
// selector).  It is loaded as a file would be (an old-format one converted
// in the image, as a master is checked); the checker and the lister run
// over whatever loads.  A file that passes the checker must open with the
// engine's own open as a user dictionary (a master that passes is copied,
// and the copy must serve), and its image must pass the checker again
// after every edit that succeeds.  Every other outcome but a crash or a
// sanitizer report is fine.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "dic/dicfile.h"
#include "dic/dicfile_layout.h"
#include "env/derr.h"
#include "maint/dfile.h"
#include "support/runkit.h"

namespace {

std::string path()
{
    static std::string p = ejt::scratch_name("ejdimg_fuzz");
    return p;
}

// The stored form of plain image `plain`: scrambled, the phrase index area
// its info block declares kept plain.
std::vector<uint8_t> stored(const std::vector<uint8_t> &plain)
{
    std::vector<uint8_t> f = plain;
    uint8_t t[DINF_TABLE_LEN];
    std::memcpy(t, plain.data(), DINF_TABLE_LEN);
    dic_tbl_apply(f.data() + DINF_TABLE_LEN, f.size() - DINF_TABLE_LEN, t, -1);
    dic_key_apply(f.data(), DINF_TABLE_LEN, -1);
    size_t off = static_cast<size_t>(rd_le16(plain.data() + DINF_PHX_BLOCK)) * DIC_BLOCK;
    size_t len = static_cast<size_t>(rd_le16(plain.data() + DINF_PHX_NBLOCKS)) * DIC_BLOCK;
    if (off > 0 && off < f.size())
        std::memcpy(f.data() + off, plain.data() + off, std::min(len, f.size() - off));
    return f;
}

// The engine's open of `file`, which the checker passed (image m; `old`
// when of the old format).  It must succeed where the open writes nothing
// (a current-format file whose definition table is not marked for an
// upgrade); where it must write, under the edit lock, it may be refused
// for that, but never as damaged.
void expect_open(const std::vector<uint8_t> &file, const dimg &m, bool old)
{
    if (!ejt::write_bytes(path(), file.data(), file.size()))
        return;
    bool writes = old || m.b[DINF_TBLUPG] == '1';
    derr_clear();
    int rc = dicfile_open(path().c_str(), 2, DKIND_USER, false);
    int err = derr_get();
    dicfile_close_all();
    ::unlink(path().c_str());
    if (rc != 0 && (!writes || err == DERR_READTRANSDIC || err == DERR_NOMEM))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 + static_cast<size_t>(DIC_BLOCK) || size > (size_t{1} << 22))
        return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1)
        file = stored(file);
    dimg m;
    std::string fault;
    bool old = false;
    if (dimg_load(file.data(), file.size(), &m, &fault) &&
        dimg_load_old(file.data(), file.size(), &m, &old, &fault))
        return 0;
    bool whole = dimg_check(m, &fault) == 0;
    std::vector<dimg_entry> es;
    dimg_list(m, &es);
    if (!whole)
        return 0;
    expect_open(file, m, old);
    // An edit's image is stored declaring no phrase index (dimg_store), as
    // its pages need not match it: the edits below are checked so.
    wr_le16(m.b.data() + DINF_PHX_BLOCK, 0);
    wr_le16(m.b.data() + DINF_PHX_NBLOCKS, 0);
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
