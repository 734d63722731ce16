// Words per second of the series driver (mana_series) over a fixed stream
// of 20,000 words in sentences of 20: half base forms, a third regular
// inflections, 5% irregular forms, the rest unknown words.  The engine is
// started on the sample data with the common dictionary grown by 100,000
// generated entries; look-ups run warm (the stream repeats).  The second
// benchmark answers every look-up with "nothing found", which leaves the
// morphology's own cost.  Counters: look-ups and nodes per word, peak
// resident set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iconv.h>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "dic/dicfile_build.h"
#include "ejmtdic.h"
#include "mcon/sntw.h"
#include "morph/morph.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"
#include "support/runkit.h"

namespace fs = std::filesystem;

namespace {

// Converts the whole input in one iconv call; returns false if the converter cannot be opened or
// the input does not convert. Used as the dictionary builder's conv option.
bool utf8_to_euc(std::string_view in, std::string *out)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string src(in);
    // iconv needs its output space beforehand, and lowers ol by what it writes. For a 3-byte
    // character that becomes 2 bytes, the buffer is 10, ol ends at 8, and the resize below keeps
    // 10 - 8 = 2.
    out->assign(src.size() * 2 + 4, '\0');
    char *ip = src.data(), *op = out->data();
    size_t il = src.size(), ol = out->size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is tested, so the failure path releases the descriptor too.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return false;
    out->resize(out->size() - ol);
    return true;
}

// Gives minlen to minlen + 6 lower-case letters; the same seed and call order give the same words.
std::string randword(std::mt19937 &rng, int minlen)
{
    std::string w;
    int len = minlen + static_cast<int>(rng() % 7);
    for (int i = 0; i < len; ++i)
        w += static_cast<char>('a' + rng() % 26);
    return w;
}

// ok turns true only after every step of the preparation has succeeded; until then the sentences
// must not be used, and err holds the reason where a step supplied one.
struct setup {
    std::vector<std::vector<std::string>> sentences;
    bool ok = false;
    std::string err;
};

// Runs the costly preparation once, on the first call, and hands the same result to both
// benchmarks. A failure is kept as well and not tried again.
setup &env()
{
    static setup s = [] {
        setup b;
        std::string dir = ejt::scratch_name("ejmorph_bench");
        fs::create_directories(dir + "/tmp");
        fs::create_directories(dir + "/tm2_usr");
        for (const auto &e : fs::directory_iterator(std::string(EJ_BINARY_DIR) + "/sample"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
        // The sample lexicon and 100,000 generated entries.
        std::mt19937 rng(7);
        // The added newline keeps the first generated entry off the last line of the sample
        // lexicon.
        std::string lex = ejt::read_text(std::string(EJ_SOURCE_DIR) + "/data/ejcom.lex") + "\n";
        // The set drops duplicates, so the loop runs until there are 100,000 distinct headwords.
        // About one in five is a two-word entry.
        std::set<std::string> heads;
        const char *poss[] = {"n", "vt", "vi", "adj", "adv"};
        while (heads.size() < 100000)
            heads.insert(randword(rng, 4) + (rng() % 5 == 0 ? " " + randword(rng, 3) : ""));
        // Numbers the headwords in sorted order and cycles through the five parts of speech,
        // 20,000 entries each. The first gets i = 1, hence vt and tw1.
        int i = 0;
        for (const std::string &h : heads) {
            ++i;
            lex += h + " | " + poss[i % 5] + " | tw" + std::to_string(i) + "\n";
        }
        ejd_dicopts o;
        o.conv = utf8_to_euc;
        // Lexical rules of entries are not what is measured: empty programs.
        o.sec3rule = [](void *, std::string_view, std::string *prog, std::string *) {
            prog->clear();
            return true;
        };
        std::vector<uint8_t> img;
        // The builder returns 0 on success but the writer returns true, hence the unequal tests.
        // The image must be in place before the engine starts below.
        if (ejd_build_dic(lex, ejt::read_text(std::string(EJ_SOURCE_DIR) + "/data/dictbl.sch"), o, &img, &b.err) ||
            !ejd_write_file((dir + "/ejcom.dic").c_str(), img, &b.err))
            return b;
        // A private configuration key naming the folder.
        std::string key = ejt::write_key(dir + "/reg", "ejbench", {{"EJPATH", dir}, {"EJTMPDIR", dir + "/tmp"}});
        setenv("EJPATH", dir.c_str(), 1);
        setenv("EJTMPDIR", (dir + "/tmp").c_str(), 1);
        if (ejt::start_engine(key) != 0) {
            b.err = "start-up error " + std::to_string(ejmtdic_get_last_error());
            return b;
        }
        const char *base[] = {"walk", "school", "look", "play", "work", "help", "want", "like", "open",
                              "water", "house", "city", "the", "a", "to", "in", "and", "of", "good",
                              "small", "book", "car", "dog", "cat", "start", "call", "stop", "live"};
        const char *regular[] = {"walked", "walks", "walking", "schools", "looked", "looking", "played",
                                 "works", "helped", "wanted", "liked", "opened", "houses", "cities",
                                 "books", "cars", "dogs", "cats", "started", "calls", "stopped", "lived",
                                 "smaller", "dogs'"};
        const char *irregular[] = {"went", "children", "men", "took", "saw", "better", "is", "has",
                                   "made", "gave", "thought", "feet"};
        std::vector<std::string> stream;
        for (int k = 0; k < 20000; ++k) {
            // Each run of 20 gives 10 base forms, 7 regular inflections, 1 irregular form and 2
            // unknown words, so the stream holds 10,000, 7,000, 1,000 and 2,000 of them.
            int r = k % 20;
            if (r < 10)
                stream.push_back(base[rng() % (sizeof base / sizeof *base)]);
            else if (r < 17)
                stream.push_back(regular[rng() % (sizeof regular / sizeof *regular)]);
            else if (r < 18)
                stream.push_back(irregular[rng() % (sizeof irregular / sizeof *irregular)]);
            else
                stream.push_back("q" + randword(rng, 5));
        }
        // Spreads the kinds over the stream; the totals stay exact, but a single sentence may have
        // another mix.
        std::shuffle(stream.begin(), stream.end(), rng);
        // The stream length must stay a multiple of 20, or the last slice would run past its end.
        for (size_t k = 0; k < stream.size(); k += 20)
            b.sentences.emplace_back(stream.begin() + static_cast<long>(k), stream.begin() + static_cast<long>(k + 20));
        b.ok = true;
        return b;
    }();
    return s;
}

// Stands in for the dictionary look-up; it clears matched as well as returning 0, so the caller is
// not left with an unset count.
int nothing_found(const dwords *, drec *, uint8_t *matched, int)
{
    *matched = 0;
    return 0;
}

void run_stream(benchmark::State &state, bool dict)
{
    setup &s = env();
    if (!s.ok) {
        state.SkipWithError(s.err.c_str());
        return;
    }
    // A null hook selects the real dictionaries. The hook is global, so it is set back to null
    // after the loop.
    mset_lookup(dict ? nullptr : nothing_found);
    // mlookup_calls is a running total, so its starting value is kept and subtracted for the
    // counter.
    uint64_t words = 0, nodes = 0, looks0 = mlookup_calls;
    for (auto _ : state) {
        for (const auto &sent : s.sentences) {
            pcreset();
            for (size_t i = 0; i < sent.size(); ++i) {
                // Cuts a word that is too long for the field and still ends it with a NUL.
                std::snprintf(sntwtbl[i].text, sizeof sntwtbl[i].text, "%s", sent[i].c_str());
                sntwtbl[i].flags = 0;
            }
            // An empty text marks the end, so the table needs one entry more than the sentence has
            // words.
            sntwtbl[sent.size()].text[0] = '\0';
            // The bound is inclusive: 20 words take 21 calls, in order, the last one on the empty
            // end entry.
            for (size_t i = 0; i <= sent.size(); ++i)
                if (mana_series(static_cast<int>(i), 1) != 0) {
                    state.SkipWithError("series failed");
                    return;
                }
            words += sent.size();
            // Two nodes per sentence are not counted: a swnum of 62 adds 60, or 3 per word. The
            // subtraction is unsigned, so swnum must be at least 2.
            nodes += swnum - 2u;
        }
    }
    // Items are words, so the reported items per second are words per second.
    state.SetItemsProcessed(static_cast<int64_t>(words));
    state.counters["lookups_per_word"] = static_cast<double>(mlookup_calls - looks0) / static_cast<double>(words);
    state.counters["nodes_per_word"] = static_cast<double>(nodes) / static_cast<double>(words);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // This is the peak of the whole process, so it includes building the dictionary, and a later
    // benchmark cannot report less than an earlier one.
    state.counters["peak_rss_kb"] = static_cast<double>(ru.ru_maxrss);
    mset_lookup(nullptr);
}

void BM_series_dictionaries(benchmark::State &state) { run_stream(state, true); }
void BM_series_no_dictionary(benchmark::State &state) { run_stream(state, false); }

} // namespace

BENCHMARK(BM_series_dictionaries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_series_no_dictionary)->Unit(benchmark::kMillisecond);
