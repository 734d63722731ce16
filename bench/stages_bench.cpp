// Sentences per second of the whole analysis (ejmtdic_exec_morphana) on the
// compiled sample data, over three prose texts of the sample words: every
// word in the dictionaries; a tenth of the words derived forms that no
// dictionary holds (each divided into an affix and a known word at the end
// of its sentence); and sentences of numbers, amounts and contractions.
// Against the first text, the other two show what the end-of-sentence
// stages and their retries cost.  The engine runs on a copy of the sample
// data in a private folder; a text is analysed whole per iteration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ejmtdic.h"
#include "support/runkit.h"

namespace fs = std::filesystem;

namespace {

// Ten sentences of about ten words each per text.
const char *const known[] = {
    "The teacher will open the school and we read the book.",
    "They paid for the box and the class was late.",
    "We need a bus to the city and they want to walk.",
    "The children read the report and the teacher can stop it.",
    "I know the room is big but the door is small.",
    "They will build the school and we will pay for it.",
    "The man speaks English and the woman speaks Japanese.",
    "We book a room and they open the door for us.",
    "The box weighs little and the bus is late again.",
    "They want the book and we want the box too.",
};
const char *const derived[] = {
    "The teacher will reopen the school and we read the book.",
    "They paid for the box and the class was hopeless.",
    "We need a minibus to the city and they want to walk.",
    "The children misread the report and the teacher can stop it.",
    "I know the room is big but the door is careful.",
    "They will rebuild the school and we will pay for it.",
    "The man speaks English and the coauthor speaks Japanese.",
    "We book a room and they preheat the door for us.",
    "The box weighs little and the subway is late again.",
    "They want the readable book and we want the box too.",
};
const char *const numbers[] = {
    "The box weighs 3.5 kg and it costs 1,234,567 yen.",
    "They paid $2.25M for it and then $3bn for the bank.",
    "It's late, and the teacher's book is on the box.",
    "I  don't know why the 1990s were late for us.",
    "We paid 3 bn yen and 007 is the room.",
    "It's big and it's small and the bus is late.",
    "They paid $1.5M and the city paid $7mln for it.",
    "The class has 30 children and 2 teachers in 2026.",
    "It's half-million or seven-and-a-half, they say.",
    "She's here and John's car is in the city.",
};

std::string text(const char *const *s, int copies)
{
    std::string t;
    for (int i = 0; i < copies; ++i)
        for (int k = 0; k < 10; ++k)
            t += std::string(s[k]) + " ";
    return t + "\n";
}

void BM_stages(benchmark::State &st)
{
    const char *const *texts[] = {known, derived, numbers};
    std::string dir = ejt::sample_copy(EJ_SAMPLE_DIR, "ejstages");
    if (dir.empty()) {
        st.SkipWithError("no scratch folder");
        return;
    }
    std::string err = ejt::start_copy(dir);
    if (!err.empty()) {
        st.SkipWithError(err.c_str());
        fs::remove_all(dir);
        return;
    }
    std::string t = text(texts[st.range(0)], 10);
    long nsent = 0, nwords = 0;
    for (auto _ : st) {
        nsent += ejt::analyse_through(t);
        nwords += 1000;  // ten copies of ten sentences of about ten words
    }
    st.counters["sentences/s"] = benchmark::Counter(double(nsent), benchmark::Counter::kIsRate);
    st.counters["words/s"] = benchmark::Counter(double(nwords), benchmark::Counter::kIsRate);
    ejmtdic_terminate();
    fs::remove_all(dir);
}
BENCHMARK(BM_stages)->ArgName("text")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
