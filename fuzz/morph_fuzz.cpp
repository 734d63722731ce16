// libFuzzer target over the morphology dictionary loaders: the input (after
// a selector byte, ignored) is checked as morph.dic and as morph_rd.dic;
// an accepted image is published and every look-up, the segmentation of a
// few words and the rule-tree walk run over it.  Every outcome but a crash
// or a sanitizer report is fine.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "env/trbuf.h"
#include "mcon/sntw.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"

namespace {

int no_lookup(const dwords *, drec *, uint8_t *matched, int)
{
    *matched = 0;
    return 0;
}

void exercise()
{
    static const char *const words[] = {"walked", "CATS", "their", "cannot", "21st", "went", "bigger",
                                        "twenty-three", "Mr.", "a", ""};
    char v[256];
    pcreset();
    trbuf_init();
    mswinit();
    mset_lookup(no_lookup);
    static drec rec;
    std::memset(&rec, 0, sizeof rec);
    std::strcpy(rec.pos, "vi");
    rec.star = '*';
    rec.bin[0] = 0xFF;
    int w = 0;
    for (const char *t : words) {
        mis_morphword(t);
        for (int l = 0; l < 5; ++l)
            mname_srch(l, t, v, sizeof v);
        msrch_keytbl(t, v, sizeof v);
        msrch_rd_db(t, v, sizeof v);
        mis_numstr(t);
        mcut_get(t);
        if (!*t || w >= 10)
            continue;
        std::strcpy(sntwtbl[w].text, t);
        sntwtbl[w].flags = w == 1 ? 0x2080 : 0;
        if (mpwl_setup(w) == 0) {
            const mgroup_t &g = mgroup[mwordpos[w].first];
            for (int i = g.bound[0]; i < g.bound[1]; ++i) {
                std::snprintf(rec.head, sizeof rec.head, "%s", pwl[i].text);
                if (mswadd_word(&rec, pwl[i].entry, pwl[i].code, w, 0, t) < 0)
                    break;
            }
        }
        ++w;
    }
    uint32_t first, count;
    char e[64], r[64];
    for (int c = 0; c < 3; ++c)
        if (mrd_class(c, &first, &count) == 0)
            for (uint32_t i = first; i < first + count && i < first + 8; ++i)
                mrd_pair(i, e, r, sizeof e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 24))
        return 0;
    std::vector<uint8_t> img(data + 1, data + size);
    auto n = static_cast<uint32_t>(img.size());
    mdic_tabs t;
    mrd_tabs rt;
    bool m = mchk_morph(img.data(), n, &t) == 0;
    bool rd = mchk_morph_rd(img.data(), n, &rt) == 0;
    if (!m && !rd)
        return 0;
    // Installed as the loader installs them: a new generation, so that
    // nothing kept from the tables of an earlier input is used.
    mdic_install(m ? t : mdic_tabs{}, rd ? rt : mrd_tabs{});
    exercise();
    mdic_install({}, {});
    return 0;
}
