// Whole-analysis benchmark on a real-size dictionary.  Each figure is taken
// in a child process of its own (fork), so start-up and peak memory are
// those of a fresh engine:
//   - start-up: ejmtdic_initialize with the compiled sample data and with
//     the large data folder (best of a few runs);
//   - analysis: ejmtdic_exec_morphana over the large text, one thread,
//     after a warm-up pass over its head: words/s (words counted as wc -w
//     counts them), sentences/s, nodes per word, peak resident set;
//   - peer: when lt-proc, apertium-destxt and an English automorf binary are
//     installed, the same text through the deformatter and lt-proc, timed in
//     the same run, and the ratio of the two.
// The large data come from bench/data/mkbigdata.sh (target `bigdata`);
// without them the program says which package is missing and exits 0.
//
//   analysis_bench [--data DIR] [--words N] [--warmup N] [--tsv FILE]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ejmtdic.h"
#include "progs/common/ejmt_key.h"

namespace {

using clk = std::chrono::steady_clock;

struct figures {
    double startup_ms = 0;
    double words = 0, sentences = 0, nodes = 0, seconds = 0;
    double peak_kb = 0;
    int status = 0;
};

bool exists(const std::string &p)
{
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0;
}

std::string slurp(const std::string &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Words as wc -w counts them: runs of non-blank bytes.
size_t count_words(const std::string &t)
{
    size_t n = 0;
    bool in = false;
    for (unsigned char c : t) {
        bool sp = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (!sp && !in)
            ++n;
        in = !sp;
    }
    return n;
}

// The head of the text holding at most `words` words, cut at a line end.
std::string head_words(const std::string &t, size_t words)
{
    size_t n = 0, cut = 0;
    bool in = false;
    for (size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        bool sp = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!sp && !in && ++n > words)
            break;
        in = !sp;
        if (c == '\n')
            cut = i + 1;
    }
    return n <= words ? t : t.substr(0, cut);
}

// Runs `work` in a child that writes a figures record back through a pipe.
template <class F> figures in_child(F work)
{
    figures f;
    int fd[2];
    if (pipe(fd) != 0)
        return f.status = -1, f;
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        figures r = work();
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        r.peak_kb = static_cast<double>(ru.ru_maxrss);
        ssize_t w = write(fd[1], &r, sizeof r);
        _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fd[1]);
    ssize_t got = read(fd[0], &f, sizeof f);
    close(fd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (got != static_cast<ssize_t>(sizeof f))
        f.status = -1;
    return f;
}

int start(const std::string &dir, double *ms)
{
    std::string key, err;
    ejmt_keyopts ko;
    ko.dicdir = dir;
    if (ejmt_key_setup(ko, &key, &err) != 0) {
        std::fprintf(stderr, "analysis_bench: %s\n", err.c_str());
        return 1;
    }
    ejmtdic_enable_morphana();
    auto t0 = clk::now();
    int r = ejmtdic_initialize(key.c_str(), EJMTDIC_EUCJP);
    *ms = std::chrono::duration<double, std::milli>(clk::now() - t0).count();
    if (r != 0)
        std::fprintf(stderr, "analysis_bench: start-up failed: error %d\n", ejmtdic_get_last_error());
    return r;
}

// One pass of the analysis over `text`; counts sentences and nodes.
int analyse(const std::string &text, figures *f)
{
    const char *next = text.c_str();
    for (;;) {
        int count = 0;
        marec *recs = nullptr;
        uint8_t *path = nullptr;
        char *marked = nullptr;
        if (ejmtdic_exec_morphana(next, &count, &recs, &path, &marked) != 0) {
            std::fprintf(stderr, "analysis_bench: analysis failed after %.0f sentences: error %d\n",
                         f->sentences, ejmtdic_get_last_error());
            return 1;
        }
        next = nullptr;
        if (count == 0)
            return 0;
        f->sentences += 1;
        f->nodes += count - 2;
    }
}

figures startup_run(const std::string &dir)
{
    return in_child([&] {
        figures r;
        r.status = start(dir, &r.startup_ms);
        ejmtdic_terminate();
        ejmt_key_remove();
        return r;
    });
}

figures analysis_run(const std::string &dir, const std::string &text, const std::string &warm)
{
    return in_child([&] {
        figures r, w;
        r.status = start(dir, &r.startup_ms);
        if (r.status == 0)
            r.status = analyse(warm, &w);
        auto t0 = clk::now();
        if (r.status == 0)
            r.status = analyse(text, &r);
        r.seconds = std::chrono::duration<double>(clk::now() - t0).count();
        r.words = static_cast<double>(count_words(text));
        ejmtdic_terminate();
        ejmt_key_remove();
        return r;
    });
}

// The peer: deformatter and lt-proc over the text file; wall seconds, or a
// negative value when it is not installed or fails.
double peer_run(const std::string &textfile, std::string *what)
{
    const char *bins[] = {"/usr/share/apertium/apertium-eng/eng.automorf.bin",
                          "/usr/share/apertium/apertium-eng-spa/eng-spa.automorf.bin"};
    std::string bin;
    for (const char *b : bins)
        if (exists(b)) {
            bin = b;
            break;
        }
    if (bin.empty() || !exists("/usr/bin/lt-proc") || !exists("/usr/bin/apertium-destxt")) {
        *what = "peer skipped: install lttoolbox, apertium and apertium-eng-spa";
        return -1;
    }
    *what = "lt-proc " + bin;
    std::string cmd = "apertium-destxt < '" + textfile + "' | lt-proc '" + bin + "' > /dev/null";
    auto t0 = clk::now();
    int r = std::system(cmd.c_str());
    double s = std::chrono::duration<double>(clk::now() - t0).count();
    return r == 0 ? s : -1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string data = EJ_BIGDATA_DIR, tsv;
    size_t maxwords = 0, warmwords = 10000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (a == "--words" && i + 1 < argc)
            maxwords = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--warmup" && i + 1 < argc)
            warmwords = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--tsv" && i + 1 < argc)
            tsv = argv[++i];
        else {
            std::fprintf(stderr, "usage: analysis_bench [--data DIR] [--words N] [--warmup N] [--tsv FILE]\n");
            return 2;
        }
    }
    if (!exists(data + "/data/ejcom.dic") || !exists(data + "/bigtext.txt")) {
        std::printf("analysis_bench: no large data in %s; build the target bigdata "
                    "(needs the Debian package wordnet-base)\n", data.c_str());
        return 0;
    }
    std::string text = slurp(data + "/bigtext.txt");
    if (maxwords)
        text = head_words(text, maxwords);
    std::string warm = head_words(text, warmwords);
    std::string textfile = data + "/bench_text.txt";
    std::ofstream(textfile, std::ios::binary) << text;

    figures s_small, s_big;
    for (int k = 0; k < 3; ++k) {
        figures a = startup_run(EJMT_SAMPLE_DIR), b = startup_run(data + "/data");
        if (k == 0 || a.startup_ms < s_small.startup_ms)
            s_small = a;
        if (k == 0 || b.startup_ms < s_big.startup_ms)
            s_big = b;
    }
    figures an = analysis_run(data + "/data", text, warm);
    std::string what;
    double peer = peer_run(textfile, &what);

    // A failed analysis gives no rates: the pass did not cover the text.
    double wps = an.status == 0 && an.seconds > 0 ? an.words / an.seconds : 0;
    std::ostringstream t;
    t << "figure\tvalue\n";
    t << "startup_sample_ms\t" << s_small.startup_ms << "\n";
    t << "startup_large_ms\t" << s_big.startup_ms << "\n";
    t << "peak_rss_startup_large_kb\t" << s_big.peak_kb << "\n";
    t << "words\t" << an.words << "\n";
    t << "analysis_seconds\t" << an.seconds << "\n";
    t << "words_per_s\t" << wps << "\n";
    t << "sentences_per_s\t" << (wps > 0 ? an.sentences / an.seconds : 0) << "\n";
    t << "nodes_per_word\t" << (an.words > 0 ? an.nodes / an.words : 0) << "\n";
    t << "peak_rss_analysis_kb\t" << an.peak_kb << "\n";
    t << "analysis_status\t" << an.status << "\n";
    if (peer > 0 && wps > 0) {
        t << "peer_seconds\t" << peer << "\n";
        t << "peer_words_per_s\t" << an.words / peer << "\n";
        t << "ratio_engine_to_peer\t" << wps / (an.words / peer) << "\n";
    }
    std::printf("# %s\n%s", what.c_str(), t.str().c_str());
    if (!tsv.empty())
        std::ofstream(tsv) << t.str();
    std::remove(textfile.c_str());
    return an.status == 0 ? 0 : 1;
}
