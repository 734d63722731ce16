// Japanese generation: loading the bundled rules (a part of start-up) and
// rendering readings as the display does (dictionary form) and as the
// program runs them (conjugated, polite), the checker and the katakana
// matcher.  Measures only; nothing asserts a time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "env/custom.h"
#include "env/dsw.h"
#include "japgen/japgen.h"
#include "japgen/katamatch.h"
#include "prop/pclist.h"
#include "support/runkit.h"

namespace {

const std::string sample_dir = EJ_SAMPLE_DIR;

void setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    cload_env((sample_dir + "/ejcustom.dic").c_str());
    djstylesw = 1;
    std::vector<uint8_t> img = ejt::read_bytes(sample_dir + "/japmrl.dic");
    jm_loadmem(img.data(), img.size());
}

void BM_load_rules(benchmark::State &st)
{
    std::vector<uint8_t> img = ejt::read_bytes(sample_dir + "/japmrl.dic");
    for (auto _ : st)
        benchmark::DoNotOptimize(jm_loadmem(img.data(), img.size()));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * img.size()));
}
BENCHMARK(BM_load_rules);

// target (EUC-JP), pos, properties, mode
void run_gen(benchmark::State &st, const char *target, const char *pos, const char *props, int mode)
{
    setup();
    std::vector<uint8_t> img = ejt::read_bytes(sample_dir + "/japmrl.dic");
    jm_loadmem(img.data(), img.size());
    cset_env("JAPM_STYLE", "polite");
    long n = 0;
    for (auto _ : st) {
        if (n++ % 1000 == 0)
            pcreset();
        jm_cand c{};
        std::strcpy(c.target, target);
        std::strcpy(c.pos, pos);
        c.pc = PC_EMPTY;
        if (*props)
            pcupdate(&c.pc, "", props, PC_PARSE);
        int16_t idx = -1;
        jm_form f;
        jm_choice ch;
        benchmark::DoNotOptimize(jm_gen(&c, &idx, mode, &f, &ch));
    }
    st.SetItemsProcessed(st.iterations());
}

// /vk1書
void BM_gen_dictionary_form(benchmark::State &st) { run_gen(st, "/vk1\xbd\xf1", "vt", "", 0); }
BENCHMARK(BM_gen_dictionary_form);
// /vk1書 (style dm)(neg y)(tns pst) -> 書きませんでした
void BM_gen_polite_negative_past(benchmark::State &st)
{
    run_gen(st, "/vk1\xbd\xf1", "vt", "(style dm)(neg y)(tns pst)", 1);
}
BENCHMARK(BM_gen_polite_negative_past);
// 知っている 知る, two words and the a6. set with its morpheme
void BM_gen_two_words(benchmark::State &st) { run_gen(st, "/a6.\xc3\xce\xa4\xc3 /vrt\xc3\xce", "vt", "", 0); }
BENCHMARK(BM_gen_two_words);

void BM_check_target(benchmark::State &st)
{
    const char *t = "+\xa4\xcb+/vk1\xbd\xf1 \xc6\xc9'\xa4\xdf\xb9\xfe'\xa4\xe0";  // +に+/vk1書 読'み込'む
    int len = static_cast<int>(std::strlen(t));
    for (auto _ : st)
        benchmark::DoNotOptimize(tchktwx(t, len));
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_check_target);

void BM_katamatch(benchmark::State &st)
{
    const char *kana = "\xa5\xb3\xa5\xf3\xa5\xd4\xa5\xe5\xa1\xbc\xa5\xbf";  // コンピュータ
    for (auto _ : st)
        benchmark::DoNotOptimize(katamatch(kana, "computer"));
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_katamatch);

} // namespace
