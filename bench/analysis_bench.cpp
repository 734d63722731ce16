// Whole-analysis benchmark on a real-size dictionary.  Every figure is taken
// in a fresh process (this program run again, or the command measured), so
// that start-up, CPU time and peak memory are those of a process holding
// only what it needs: the text and the engine, never this program's copy.
//   - start-up: ejmtdic_initialize with the compiled sample data and with
//     the large data folder (best of a few runs; wall and CPU time);
//   - library: ejmtdic_exec_morphana over the large text, one thread,
//     after a warm-up pass over its head: CPU time of the pass, words per
//     CPU-second (words counted as wc -w counts them), sentences, nodes per
//     word, and the peak resident set of the whole process;
//   - host: `ejmt --dic DIR TEXT` as users run it, whole-process CPU time,
//     and the same less the CPU time of a run over an empty text (start-up);
//   - peers, when installed: lt-proc -w with the distribution's English
//     analyser, lt-proc -w with the same lexicon as the engine's large
//     dictionary (bench/data/mkltdix.sh), and the analyse-and-tag pipeline
//     apertium-destxt | lt-proc -w | apertium-tagger -g; each whole-process
//     CPU time and the same less that of an empty text;
//   - the ratios of the engine's rates (library and host) to each peer's.
// With --rounds N each command runs N times, interleaved, and the least CPU
// time counts.  The large data come from bench/data/mkbigdata.sh (target
// `bigdata`); without them the program says which package is missing and
// exits 0.
//
//   analysis_bench [--data DIR] [--words N] [--warmup N] [--rounds N] [--tsv FILE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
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

double cpu_seconds(const rusage &ru)
{
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double self_cpu()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return cpu_seconds(ru);
}

// What a measured process gave: its standard output, exit status, CPU
// time (with every process it waited for) and peak resident set.
struct proc {
    int status = -1;
    std::string out;
    double cpu = 0, wall = 0, peak_kb = 0;
};

// Runs argv (argv[0] a path) with its standard output read back and its
// standard input from /dev/null.
proc run(const std::vector<std::string> &args)
{
    proc p;
    int fd[2];
    if (pipe(fd) != 0)
        return p;
    auto t0 = clk::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        close(fd[1]);
        std::vector<char *> av;
        for (const std::string &a : args)
            av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }
    close(fd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0)
        p.out.append(buf, static_cast<size_t>(n));
    close(fd[0]);
    int st = 0;
    rusage ru{};
    if (pid > 0 && wait4(pid, &st, 0, &ru) == pid) {
        p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        p.cpu = cpu_seconds(ru);
        p.peak_kb = static_cast<double>(ru.ru_maxrss);
    }
    p.wall = std::chrono::duration<double>(clk::now() - t0).count();
    return p;
}

proc shell(const std::string &cmd) { return run({"/bin/sh", "-c", cmd}); }

// --- the child's side: this program run again -----------------------------

int start(const std::string &dir, double *ms, double *cpu)
{
    std::string key, err;
    ejmt_keyopts ko;
    ko.dicdir = dir;
    if (ejmt_key_setup(ko, &key, &err) != 0) {
        std::fprintf(stderr, "analysis_bench: %s\n", err.c_str());
        return 1;
    }
    ejmtdic_enable_morphana();
    double c0 = self_cpu();
    auto t0 = clk::now();
    int r = ejmtdic_initialize(key.c_str(), EJMTDIC_EUCJP);
    *ms = std::chrono::duration<double, std::milli>(clk::now() - t0).count();
    *cpu = self_cpu() - c0;
    if (r != 0)
        std::fprintf(stderr, "analysis_bench: start-up failed: error %d\n", ejmtdic_get_last_error());
    return r;
}

// One pass of the analysis over `text`; counts sentences and nodes.
int analyse(const std::string &text, double *sentences, double *nodes)
{
    const char *next = text.c_str();
    for (;;) {
        int count = 0;
        marec *recs = nullptr;
        uint8_t *path = nullptr;
        char *marked = nullptr;
        if (ejmtdic_exec_morphana(next, &count, &recs, &path, &marked) != 0) {
            std::fprintf(stderr, "analysis_bench: analysis failed after %.0f sentences: error %d\n",
                         *sentences, ejmtdic_get_last_error());
            return 1;
        }
        next = nullptr;
        if (count == 0)
            return 0;
        *sentences += 1;
        *nodes += count - 2;
    }
}

// "--child startup DIR" and "--child analysis DIR TEXTFILE WARMWORDS": one
// line "status startup_ms startup_cpu pass_cpu pass_wall sentences nodes words".
int child(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    std::string what = argv[2], dir = argv[3];
    double ms = 0, scpu = 0, cpu = 0, wall = 0, sentences = 0, nodes = 0, words = 0;
    int st = start(dir, &ms, &scpu);
    if (st == 0 && what == "analysis" && argc >= 6) {
        std::string text = slurp(argv[4]);
        std::string warm = head_words(text, std::strtoul(argv[5], nullptr, 10));
        double ws = 0, wn = 0;
        st = analyse(warm, &ws, &wn);
        double c0 = self_cpu();
        auto t0 = clk::now();
        if (st == 0)
            st = analyse(text, &sentences, &nodes);
        cpu = self_cpu() - c0;
        wall = std::chrono::duration<double>(clk::now() - t0).count();
        words = static_cast<double>(count_words(text));
    }
    ejmtdic_terminate();
    ejmt_key_remove();
    std::printf("%d %.6f %.6f %.6f %.6f %.0f %.0f %.0f\n", st, ms, scpu, cpu, wall, sentences, nodes, words);
    return st;
}

// --- the parent's side ------------------------------------------------------

struct engine_fig {
    int status = -1;
    double startup_ms = 0, startup_cpu = 0, cpu = 0, wall = 0, sentences = 0, nodes = 0, words = 0;
    double peak_kb = 0;
};

engine_fig engine(const std::vector<std::string> &args)
{
    engine_fig f;
    proc p = run(args);
    if (p.status != 0 || std::sscanf(p.out.c_str(), "%d %lf %lf %lf %lf %lf %lf %lf", &f.status, &f.startup_ms,
                                     &f.startup_cpu, &f.cpu, &f.wall, &f.sentences, &f.nodes, &f.words) != 8)
        f.status = p.status != 0 ? p.status : -1;
    f.peak_kb = p.peak_kb;
    return f;
}

// A command measured over the text: least CPU of the rounds, with and
// without the CPU of the same command over an empty text.
struct cmd_fig {
    std::string name, cmd;      // cmd holds @TEXT@ where the text file goes
    bool ok = false;
    double cpu = 0, startup_cpu = 0, peak_kb = 0;
};

std::string with_text(const std::string &cmd, const std::string &file)
{
    std::string c = cmd;
    size_t at = c.find("@TEXT@");
    if (at != std::string::npos)
        c.replace(at, 6, "'" + file + "'");
    return c;
}

void measure(cmd_fig *c, const std::string &textfile, const std::string &emptyfile, bool first)
{
    proc p = shell(with_text(c->cmd, textfile));
    proc e = shell("(" + with_text(c->cmd, emptyfile) + ") 2> /dev/null");
    if (p.status != 0 || e.status != 0) {
        c->ok = false;
        return;
    }
    if (first || p.cpu < c->cpu)
        c->cpu = p.cpu;
    if (first || e.cpu < c->startup_cpu)
        c->startup_cpu = e.cpu;
    if (p.peak_kb > c->peak_kb)
        c->peak_kb = p.peak_kb;
    c->ok = first || c->ok;
}

const char *first_existing(std::initializer_list<const char *> paths)
{
    for (const char *p : paths)
        if (exists(p))
            return p;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && !std::strcmp(argv[1], "--child"))
        return child(argc, argv);
    std::string data = EJ_BIGDATA_DIR, tsv;
    size_t maxwords = 0, warmwords = 10000;
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (a == "--words" && i + 1 < argc)
            maxwords = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--warmup" && i + 1 < argc)
            warmwords = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--tsv" && i + 1 < argc)
            tsv = argv[++i];
        else {
            std::fprintf(stderr, "usage: analysis_bench [--data DIR] [--words N] [--warmup N] [--rounds N] [--tsv FILE]\n");
            return 2;
        }
    }
    if (!exists(data + "/data/ejcom.dic") || !exists(data + "/bigtext.txt")) {
        std::printf("analysis_bench: no large data in %s; build the target bigdata "
                    "(needs the Debian package wordnet-base)\n", data.c_str());
        return 0;
    }
    std::string self = "/proc/self/exe";
    char selfbuf[4096];
    ssize_t sl = readlink("/proc/self/exe", selfbuf, sizeof selfbuf - 1);
    if (sl > 0)
        self.assign(selfbuf, static_cast<size_t>(sl));
    std::string textfile = data + "/bench_text.txt", emptyfile = data + "/bench_empty.txt";
    {
        std::string text = slurp(data + "/bigtext.txt");
        if (maxwords)
            text = head_words(text, maxwords);
        std::ofstream(textfile, std::ios::binary) << text;
        std::ofstream(emptyfile, std::ios::binary) << "";
    }
    std::string dic = data + "/data";

    engine_fig s_small, s_big;
    for (int k = 0; k < 3; ++k) {
        engine_fig a = engine({self, "--child", "startup", EJMT_SAMPLE_DIR});
        engine_fig b = engine({self, "--child", "startup", dic});
        if (k == 0 || a.startup_ms < s_small.startup_ms)
            s_small = a;
        if (k == 0 || b.startup_ms < s_big.startup_ms)
            s_big = b;
    }

    // The commands measured beside the library.
    std::vector<cmd_fig> cmds;
    cmds.push_back({"host", std::string("LC_ALL=C '") + EJMT_EXE + "' --user-dir none -d '" + dic + "' @TEXT@ > /dev/null"});
    const char *ltproc = first_existing({"/usr/bin/lt-proc"});
    const char *destxt = first_existing({"/usr/bin/apertium-destxt"});
    const char *tagger = first_existing({"/usr/bin/apertium-tagger"});
    const char *engbin = first_existing({"/usr/share/apertium/apertium-eng/eng.automorf.bin",
                                         "/usr/share/apertium/apertium-eng-spa/eng-spa.automorf.bin"});
    const char *engprob = first_existing({"/usr/share/apertium/apertium-eng-spa/eng-spa.prob"});
    std::string samelex = data + "/samelex.bin";
    std::vector<std::string> skipped;
    if (ltproc && destxt && engbin)
        cmds.push_back({"lt-proc -w (distribution's English)",
                        std::string(destxt) + " < @TEXT@ | " + ltproc + " -w '" + engbin + "' > /dev/null"});
    else
        skipped.push_back("lt-proc: install lttoolbox, apertium and apertium-eng-spa");
    if (ltproc && destxt && exists(samelex))
        cmds.push_back({"lt-proc -w (same lexicon)",
                        std::string(destxt) + " < @TEXT@ | " + ltproc + " -w '" + samelex + "' > /dev/null"});
    else
        skipped.push_back("same-lexicon lt-proc: install lttoolbox-dev (lt-comp) and rebuild bigdata");
    if (ltproc && destxt && tagger && engbin && engprob)
        cmds.push_back({"destxt | lt-proc -w | tagger -g",
                        std::string(destxt) + " < @TEXT@ | " + ltproc + " -w '" + engbin + "' | " + tagger +
                            " -g '" + engprob + "' > /dev/null"});
    else
        skipped.push_back("analyse-and-tag pipeline: install apertium and apertium-eng-spa");

    engine_fig an;
    for (int k = 0; k < rounds; ++k) {
        engine_fig a = engine({self, "--child", "analysis", dic, textfile, std::to_string(warmwords)});
        if (k == 0 || (a.status == 0 && a.cpu < an.cpu))
            an = a;
        for (cmd_fig &c : cmds)
            measure(&c, textfile, emptyfile, k == 0);
    }

    // A failed analysis gives no rates: the pass did not cover the text.
    double words = an.words;
    double lib = an.status == 0 && an.cpu > 0 ? words / an.cpu : 0;
    auto rate = [&](const cmd_fig &c, bool less_startup) {
        double s = less_startup ? c.cpu - c.startup_cpu : c.cpu;
        return c.ok && s > 0 ? words / s : 0.0;
    };
    std::ostringstream t;
    t << "figure\tvalue\n";
    t << "startup_sample_ms\t" << s_small.startup_ms << "\n";
    t << "startup_large_ms\t" << s_big.startup_ms << "\n";
    t << "startup_large_cpu_ms\t" << s_big.startup_cpu * 1000 << "\n";
    t << "peak_rss_startup_large_kb\t" << s_big.peak_kb << "\n";
    t << "words\t" << words << "\n";
    t << "analysis_cpu_seconds\t" << an.cpu << "\n";
    t << "analysis_wall_seconds\t" << an.wall << "\n";
    t << "words_per_cpu_s\t" << lib << "\n";
    t << "sentences_per_cpu_s\t" << (lib > 0 ? an.sentences / an.cpu : 0) << "\n";
    t << "nodes_per_word\t" << (words > 0 ? an.nodes / words : 0) << "\n";
    t << "peak_rss_analysis_kb\t" << an.peak_kb << "\n";
    t << "analysis_status\t" << an.status << "\n";
    for (size_t i = 0; i < cmds.size(); ++i) {
        const cmd_fig &c = cmds[i];
        std::string k = i == 0 ? "host" : "peer" + std::to_string(i);
        t << k << "_name\t" << c.name << "\n";
        t << k << "_cpu_seconds\t" << c.cpu << "\n";
        t << k << "_startup_cpu_seconds\t" << c.startup_cpu << "\n";
        t << k << "_words_per_cpu_s\t" << rate(c, false) << "\n";
        t << k << "_words_per_cpu_s_less_startup\t" << rate(c, true) << "\n";
        t << k << "_peak_rss_kb\t" << c.peak_kb << "\n";
    }
    if (!tsv.empty())
        std::ofstream(tsv) << t.str();

    // The table: rates per CPU-second, and the engine's to each row's.
    double host = cmds[0].ok ? rate(cmds[0], true) : 0;
    std::printf("%.0f words, %.0f sentences, %.2f nodes per word; start-up %.1f ms (sample %.1f ms), "
                "%.0f KB after start-up\n",
                words, an.sentences, words > 0 ? an.nodes / words : 0, s_big.startup_ms, s_small.startup_ms,
                s_big.peak_kb);
    std::printf("%-36s %12s %12s %10s %9s %9s %9s\n", "", "words/CPU-s", "with start", "start s", "peak MB",
                "lib/this", "host/this");
    std::printf("%-36s %12.0f %12s %10.3f %9.1f %9s %9s\n", "engine library (exec_morphana)", lib, "-",
                s_big.startup_cpu, an.peak_kb / 1024, "1.00", lib > 0 ? std::to_string(host / lib).substr(0, 4).c_str() : "-");
    for (const cmd_fig &c : cmds) {
        double r = rate(c, true);
        std::printf("%-36s %12.0f %12.0f %10.3f %9.1f %9.2f %9.2f\n", (&c == &cmds[0] ? "engine host (ejmt)" : c.name.c_str()),
                    r, rate(c, false), c.startup_cpu, c.peak_kb / 1024, r > 0 ? lib / r : 0, r > 0 ? host / r : 0);
    }
    for (const std::string &s : skipped)
        std::printf("skipped: %s\n", s.c_str());
    std::remove(textfile.c_str());
    std::remove(emptyfile.c_str());
    return an.status == 0 ? 0 : 1;
}
