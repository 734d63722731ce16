// libFuzzer target over the dictionary reader: the input becomes a
// dictionary file (as stored, or as a plain image that the harness
// scrambles itself but for its phrase index, chosen by the first byte),
// which is opened as a common and as a user dictionary and asked a fixed
// set of keys and phrase-index questions; the same bytes
// are also loaded as a patch dictionary.  Every outcome but a crash or a
// sanitizer report is fine.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "dic/dicfile.h"
#include "dic/dcache.h"
#include "dic/dphx.h"
#include "dic/dlookup.h"
#include "dic/dpatch.h"
#include "env/derr.h"
#include "support/runkit.h"

namespace {

const char *const keys[] = {"pie", "apple pie", "big apple pie", "run", "a", "zzz", "look forward to",
                            "internationally", "w0", "cat"};

std::string path()
{
    static std::string p = [] {
        std::string name = ejt::scratch_name("ejdic_fuzz");
        ejt::remove_at_exit(name);
        return name;
    }();
    return p;
}

void lookups(int index, int kind)
{
    static drec recs[DREC_MAX];
    static dsrc labs[DREC_MAX];
    for (const char *k : keys) {
        dwords key[DWORDS_MAX + 1];
        dwords_split(k, key);
        for (int min : {-1, 1, 2}) {
            uint8_t m;
            dlookup1(key, recs, labs, &m, min, index, kind, 0, "c", "c");
        }
    }
    // The phrase index's questions, for the words of the keys.
    if (dphx_ready())
        for (const char *w : keys)
            for (const char *x : keys) {
                dphx_may(dic_phx_step(dic_phx_step(DPHX_SEED, w), x));
                dphx_stop1(dic_phx_step(DPHX_SEED, w), w, x);
                dphx_pair(dic_phx_step(DPHX_SEED, w), w, x);
            }
    // Walk every page through the directory as the editing code does.
    int rec = -1;
    for (int i = 0; i < 64 && dpage_get(index, "", &rec) >= 0; ++i) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> img(data + 1, data + size);
    if ((data[0] & 1) && img.size() >= DINF_TABLE_LEN) {
        uint8_t t[DINF_TABLE_LEN];
        for (int i = 0; i < DINF_TABLE_LEN; ++i)
            t[i] = img[i];
        dic_tbl_apply(img.data() + DINF_TABLE_LEN, img.size() - DINF_TABLE_LEN, t, -1);
        dic_key_apply(img.data(), DINF_TABLE_LEN, -1);
        // The phrase index area the plain info block declares is stored
        // plain, as the builder stores it.
        if (img.size() >= DIC_BLOCK) {
            size_t off = static_cast<size_t>(rd_le16(data + 1 + DINF_PHX_BLOCK)) * DIC_BLOCK;
            size_t len = static_cast<size_t>(rd_le16(data + 1 + DINF_PHX_NBLOCKS)) * DIC_BLOCK;
            if (off > 0 && off < img.size())
                std::memcpy(img.data() + off, data + 1 + off, std::min(len, img.size() - off));
        }
    }
    if (!ejt::write_bytes(path(), img.data(), img.size()))
        return 0;
    derr_clear();
    dcache_reset();
    if (dicfile_open(path().c_str(), 0, DKIND_COMMON, false) == 0)
        lookups(0, 0);
    if (dicfile_open(path().c_str(), 2, DKIND_USER, false) == 0)
        lookups(2, 2);
    dicfile_close_all();
    dpatch_load(path().c_str());
    const uint8_t *r;
    size_t len;
    char pos[5] = "vt";
    dpatch_find("run", pos, &r, &len);
    dpatch_free();
    return 0;
}
