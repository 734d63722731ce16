// libFuzzer target over the generation rules: after a selector byte, the
// input is loaded as a japmrl.dic image and, when it loads, one reading is
// generated in dictionary mode and one in program mode; or (odd selector)
// the input is a raw target-word list, parsed and rendered with the sample
// rules and checked by the target-word checker.  Every outcome but a crash
// or a sanitizer report is fine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "japgen/japgen.h"
#include "prop/pclist.h"
#include "support/runkit.h"

namespace {

std::vector<uint8_t> sample_rules()
{
    const char *dir = std::getenv("EJPATH");
    return ejt::read_bytes(std::string(dir ? dir : ".") + "/japmrl.dic");
}

void generate(const char *target, const char *props)
{
    for (int mode = 0; mode < 2; ++mode) {
        jm_cand c{};
        std::snprintf(c.target, sizeof c.target, "%s", target);
        std::strcpy(c.pos, "vt");
        std::strcpy(c.word, "box");
        c.pc = PC_EMPTY;
        pcupdate(&c.pc, "", props, PC_PARSE);
        int16_t idx = -1;
        jm_form f;
        jm_choice ch;
        jm_gen(&c, &idx, mode, &f, &ch);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> sample = sample_rules();
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    ++data;
    --size;
    pcreset();
    if (!(sel & 1)) {
        std::vector<uint8_t> img(data, data + size);
        if (jm_loadmem(img.data(), img.size()) == 0) {
            generate("/vk1\xbd\xf1 \xcB\xDC", "(tns pst)(neg y)(style dm)(cnj 4)");
            generate("\xa3\xb1\xa3\xb2\xa3\xb3", "(dig alp)(time y)");
        }
        jm_free();
        return 0;
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    tchktwx(text.data(), static_cast<int>(text.size()));
    tchktw(text.data(), static_cast<int>(text.size()));
    jm_loadmem(sample.data(), sample.size());
    generate(text.c_str(), "(tns pst)(capinf hcap)");
    return 0;
}
