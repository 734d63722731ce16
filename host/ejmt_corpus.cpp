// The corpus subcommands of the host program.
//
// `ejmt learn` drives the engine's corpus exports over a text: it starts
// the engine for corpus work, opens (creating) DIR/corpus_db/NAME.cdb,
// analyses the text sentence by sentence and hands each sentence's result
// records back to the engine, committing every N sentences and at the end.
// The corpus folder defaults to the user's own data folder (ejmt_user.h),
// made when missing; with --user-dir none, to the dictionary folder.
//
// `ejmt cdbdump` reads a database file with a reader of its own, written
// from the documented format alone (no engine code, no lock), and checks
// what the engine checks: the header's fields and every entry of every
// chain.  Keys are printed in UTF-8, in bytewise order.
#include "host/ejmt_corpus.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "ejmtdic.h"
#include "host/ejmt_cli.h"
#include "host/ejmt_format.h"
#include "host/ejmt_input.h"
#include "progs/common/ejconv.h"
#include "progs/common/ejmt_conv.h"
#include "progs/common/ejmt_key.h"
#include "progs/common/ejmt_report.h"
#include "progs/common/ejmt_user.h"

namespace {

void learn_usage(FILE *to)
{
    std::fprintf(to,
                 "usage: ejmt learn [options] [FILE|-]\n"
                 "Learns the nouns, compounds and noun pairs of a UTF-8 text into a corpus database.\n\n"
                 "  --corpus DIR        folder holding corpus_db/ (default: the user data folder,\n"
                 "                      %s)\n"
                 "  --name NAME         database name (default: corpus)\n"
                 "  --renew-every N     commit every N sentences (default: 100)\n"
                 "  -q, --quiet         no progress on standard error (shown when it is a terminal)\n"
                 "  --lock files|named  dictionary lock kind (default: named)\n"
                 "  -d, --dic DIR       dictionary folder (default: %s)\n"
                 "      --tmpdir DIR    work folder (default: DIR/tmp when it exists, or a private one)\n"
                 "      --log FILE      where the engine logs a failed start-up\n"
                 "      --set NAME=VALUE  a further value of the engine's key (repeatable), e.g.\n"
                 "                      EJLOCKDIR=DIR, the lock folder shared with other users\n"
                 "      --user-dir DIR|none  the user data folder (none: the dictionary folder)\n"
                 "  -h, --help          this text\n"
                 "The text is read a paragraph at a time.  Ctrl-C (SIGINT) stops the learning:\n"
                 "what was learnt so far is committed, and where it stopped is said.\n",
                 ejmt_user_target().c_str(), ejmt_key_defaultdir());
}

// The size of the failure log once the engine is up: a corpus operation
// that fails names the files it met (a damaged journal or snapshot set
// aside) in the lines after it.
int64_t corpus_mark = -1;

int engine_fail(const char *what)
{
    int rc = ejmt_engine_error("ejmt learn", what);
    if (corpus_mark >= 0)
        ejmt_log_report("ejmt learn", corpus_mark);
    return rc;
}

// A usage error of a subcommand: one line naming it and a hint, status 2.
int sub_usage_error(const char *sub, const std::string &what)
{
    std::fprintf(stderr, "ejmt %s: %s\nTry 'ejmt %s --help' for more information.\n", sub, what.c_str(), sub);
    return 2;
}

int learn_error(const std::string &what) { return sub_usage_error("learn", what); }

// The whole of a file (a database, for the dump); false after the reason.
bool read_input(const std::string &name, std::string *text)
{
    FILE *f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "ejmt: %s: %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text->append(buf, n);
    bool ok = !std::ferror(f);
    if (!ok)
        std::fprintf(stderr, "ejmt: %s: %s\n", name.c_str(), std::strerror(errno));
    if (f != stdin)
        std::fclose(f);
    return ok;
}

// Set by SIGINT during the learning: stop after the sentence being learnt.
volatile sig_atomic_t learn_stop = 0;

void on_interrupt(int) { learn_stop = 1; }

// Progress on standard error, at most once a second: sentences learnt and
// words a second.
struct progress {
    bool on = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), last = start;
    bool shown = false;

    void tick(long sentences, long words, bool force = false)
    {
        if (!on)
            return;
        auto now = std::chrono::steady_clock::now();
        if (!force && now - last < std::chrono::seconds(1))
            return;
        last = now;
        double secs = std::chrono::duration<double>(now - start).count();
        std::fprintf(stderr, "\rejmt learn: %ld sentences learnt, %.0f words/s ", sentences,
                     secs > 0 ? words / secs : 0.0);
        shown = true;
    }
    void end()
    {
        if (shown)
            std::fputc('\n', stderr);
        shown = false;
    }
};

// ---- the dump's own reader ----

constexpr uint32_t HDR = 40200, MAXSIZE = 67108864, NBUCKET = 9973;

uint32_t le32(const std::string &b, size_t off)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.data()) + off;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int fault(const char *file, uint64_t off, const char *why)
{
    std::fprintf(stderr, "ejmt cdbdump: %s: damaged at offset %llu: %s\n", file,
                 static_cast<unsigned long long>(off), why);
    return 1;
}

// After a new database could not be opened: when its disk has less room
// than a database takes from the start, says so (the engine, which removed
// the header it wrote, has logged the reason beside it).
void no_room(const std::string &dbdir, const std::string &name)
{
    std::string path = dbdir + "/" + name + ".cdb";
    struct statvfs fs;
    if (::statvfs(dbdir.c_str(), &fs) != 0)
        return;
    uint64_t avail = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (avail >= MAXSIZE)
        return;
    std::fprintf(stderr, "ejmt learn: %s: %s: a corpus database takes %u MB of its disk from the start, and %llu KB "
                         "are free there (free some space, or name a folder on another disk with --corpus)\n",
                 path.c_str(), std::strerror(ENOSPC), MAXSIZE >> 20, static_cast<unsigned long long>(avail >> 10));
}

// After a database could not be opened: removes the corpus_db folder this
// run made, when it is empty.  The guards' lock file NAME.lck stays, as it
// always does (docs/corpus.md): a process that opened it just before it
// went would lock the old file beside one locking a new one.
void remove_made(const std::string &dbdir, bool dir_existed)
{
    if (!dir_existed)
        ::rmdir(dbdir.c_str());
}

} // namespace

int ejmt_learn(int argc, char **argv)
{
    std::string corpus, name = "corpus", input = "-";   // corpus "": the user data folder
    ejmt_keyopts ko;
    long every = 100;
    int lockkind = 2;
    bool quiet = false;
    enum { opt_corpus = 256, opt_name, opt_every, opt_lock, opt_tmpdir, opt_log, opt_set };
    static const option longopts[] = {
        {"corpus", required_argument, nullptr, opt_corpus},
        {"name", required_argument, nullptr, opt_name},
        {"renew-every", required_argument, nullptr, opt_every},
        {"lock", required_argument, nullptr, opt_lock},
        {"dic", required_argument, nullptr, 'd'},
        {"tmpdir", required_argument, nullptr, opt_tmpdir},
        {"log", required_argument, nullptr, opt_log},
        {"set", required_argument, nullptr, opt_set},
        {"help", no_argument, nullptr, 'h'},
        {"quiet", no_argument, nullptr, 'q'},
        {nullptr, 0, nullptr, 0},
    };
    ::opterr = 0;
    ::optind = 0;
    for (int c; (c = ::getopt_long(argc, argv, ":d:hq", longopts, nullptr)) != -1;) {
        std::string v = ::optarg ? ::optarg : "";
        switch (c) {
        case 'q':
            quiet = true;
            break;
        case 'h':
            learn_usage(stdout);
            return ejmt_cli_flushed("ejmt learn");
        case opt_corpus:
            if (v.empty())
                return learn_error("--corpus needs a folder");
            corpus = v;
            break;
        case opt_name:
            // The name is the file name of the database in corpus_db.
            if (v.empty())
                return learn_error("--name needs a database name");
            if (v.find('/') != std::string::npos || v == "." || v == "..")
                return learn_error("--name needs a file name in corpus_db (no '/', not '.' or '..'), not '" + v + "'");
            name = v;
            break;
        case 'd':
            ko.dicdir = v;
            break;
        case opt_tmpdir:
            ko.tmpdir = v;
            break;
        case opt_log:
            ko.logfile = v;
            break;
        case opt_set:
            if (!ejmt_key_setting(v, &ko))
                return learn_error("--set needs NAME=VALUE, not '" + v + "'");
            break;
        case opt_every: {
            char *end = nullptr;
            errno = 0;
            every = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || every <= 0)
                return learn_error("--renew-every needs a positive whole number, not '" + v + "'");
            break;
        }
        case opt_lock:
            if (v != "files" && v != "named")
                return learn_error("--lock needs files or named, not '" + v + "'");
            lockkind = v == "files" ? 1 : 2;
            break;
        case ':':
            return learn_error(std::string("option '") + argv[::optind - 1] + "' needs a value");
        default:
            if (::optopt)
                return learn_error(std::string("unknown option '-") + static_cast<char>(::optopt) + "'");
            return learn_error(std::string("unknown option '") + argv[::optind - 1] + "'");
        }
    }
    if (::optind < argc)
        input = argv[::optind++];
    if (::optind < argc)
        return learn_error(std::string("unexpected argument '") + argv[::optind] + "'");
    ejmt_reader in;
    in.prog = "ejmt learn";
    // An input that is refused (not text, or text in another code) is told
    // before anything is made for it.
    if (!in.open(input) || !in.check_start())
        return 1;
    // The database folder is made once the engine has started, so that a
    // failed start-up leaves nothing behind; it is the user's own (0755 less
    // the umask).  A folder that exists is used as it is, so a shared one is
    // set up by its owner beforehand (docs/corpus.md).
    std::string dbdir;
    bool dir_existed = true;   // corpus_db was there before this run
    auto make_dbdir = [&] {
        struct stat sb;
        int e = 0;
        if (stat(dbdir.c_str(), &sb) == 0) {
            e = S_ISDIR(sb.st_mode) ? 0 : ENOTDIR;
        } else if (mkdir(dbdir.c_str(), 0755) == 0) {
            dir_existed = false;
            return true;
        } else {
            e = errno;
            // A folder that another learn made meanwhile is used as it is.
            if (e == EEXIST && stat(dbdir.c_str(), &sb) == 0)
                e = S_ISDIR(sb.st_mode) ? 0 : ENOTDIR;
        }
        if (e == 0)
            return true;
        if (e == ENOTDIR) {
            std::fprintf(stderr, "ejmt learn: cannot use %s: %s\n", dbdir.c_str(), std::strerror(e));
            return false;
        }
        if (e == ENOENT && stat(corpus.c_str(), &sb) != 0) {
            // The folder named is what is missing, not its corpus_db.
            std::fprintf(stderr, "ejmt learn: corpus folder %s: %s (make it first, or leave out --corpus to "
                                 "learn into the user data folder)\n",
                         corpus.c_str(), std::strerror(errno));
            return false;
        }
        std::fprintf(stderr, "ejmt learn: cannot make %s: %s%s\n", dbdir.c_str(), std::strerror(e),
                     e == ENOSPC ? " (free some space on its disk, or name another folder with --corpus)" : "");
        return false;
    };
    // Without --corpus the databases go to the user's own data folder.
    ko.make_user = corpus.empty();
    std::string key;
    if (ejmt_key_prepare(&ko, "ejmt learn", &key) != 0)
        return 1;
    if (corpus.empty())
        corpus = ejmt_key_userdir();
    dbdir = corpus + "/corpus_db";
    ejmtdic_initrec rec = {0, key.c_str(), nullptr, EJMTDIC_EUCJP, 0, static_cast<int16_t>(lockkind)};
    int status = 0;
    long n = 0;
    int left_out = 0;   // sentences the engine refused by themselves
    bool stuck = false;  // the engine read no further: the learning stopped there
    struct stat dbst;
    bool existed = ::stat((dbdir + "/" + name + ".cdb").c_str(), &dbst) == 0;   // there before this run
    int64_t mark = ejmt_log_mark();
    bool started = ejmtdic_initialize_for_db(&rec) == 0;
    if (started)
        ejmt_startup_warnings("ejmt learn", mark);
    if (!started) {
        status = ejmt_startup_error("ejmt learn", mark);
    } else if ((corpus_mark = ejmt_log_mark()), !make_dbdir()) {
        status = 1;
    } else if (ejmtdic_init_create_database(name.c_str(), "corpus", corpus.c_str()) != 0) {
        if (!existed)
            no_room(dbdir, name);
        status = engine_fail("open the database");
        remove_made(dbdir, dir_existed);
    } else {
        // Ctrl-C stops after the sentence being learnt; what was learnt is
        // then committed as at the end.
        struct sigaction sa = {}, old = {};
        sa.sa_handler = on_interrupt;
        sa.sa_flags = SA_RESTART;   // the engine's own calls carry on
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old);
        in.stop = &learn_stop;
        progress pr;
        pr.on = !quiet && ::isatty(2);
        long words_seen = 0;
        std::string text;
        ejmt_source src;   // where a sentence left out is named
        while (status == 0 && !stuck && !learn_stop && in.next(&text)) {
            in.blank_nuls(&text);
            ejmt_source_piece(&src, text, in.piece_off, in.piece_no);
            std::string euc = in.engine_text(text);
            ejmtdic_trans(euc.c_str());
            long refused = 0;   // sentences refused in a row
            while (!learn_stop) {
                int count = 0;
                marec *recs = nullptr;
                uint8_t *path = nullptr;
                char *marked = nullptr;
                if (ejmtdic_morphana_corpus(&count, &recs, &path, &marked) != 0) {
                    // A sentence the reader has passed, however many come in
                    // a row; only an engine that reads no further stops the
                    // learning, and what was learnt is committed.
                    int code = ejmtdic_get_last_error();
                    bool passed = code == 1014 || ejmt_sentence_refused(code);
                    if (passed && ejmt_refusals_stuck(++refused, euc.size())) {
                        ejmt_refusals_stop("ejmt learn", in.where(text, ejmt_source_next(&src)), refused,
                                           "learnt (what was learnt before is committed)");
                        stuck = true;
                        break;
                    }
                    if (code == 1014) {
                        std::fprintf(stderr, "ejmt learn: %sa sentence of control bytes alone is skipped\n",
                                     in.where(text, ejmt_source_next(&src)).c_str());
                        continue;
                    }
                    if (passed) {
                        ejmt_sentence_left_out("ejmt learn", in.where(text, ejmt_source_skip(&src)));
                        ++left_out;
                        continue;
                    }
                    status = engine_fail("analysis");
                    break;
                }
                refused = 0;
                if (count == 0)
                    break;
                ejmt_source_pass(count, recs, path, marked, &src);
                std::string words;
                int nw = 0;
                for (int i = 0; i < 100 && path[i] < count && recs[path[i]].word[0]; ++i, ++nw)
                    words += (words.empty() ? "" : " ") + std::string(recs[path[i]].text);
                ejmtdic_dbrec step = {words.c_str(), 0, recs, path};
                int pct = 0;
                if (ejmtdic_make_db(0, &step, &pct) != 0) {
                    status = engine_fail("learning");
                    break;
                }
                words_seen += nw;
                if (++n % every == 0 && ejmtdic_renew_db(0) != 0) {
                    status = engine_fail("renewal");
                    break;
                }
                pr.tick(n, words_seen);
            }
        }
        if (in.failed && status == 0)
            status = 1;
        pr.tick(n, words_seen, true);
        pr.end();
        sigaction(SIGINT, &old, nullptr);
        if (learn_stop) {
            std::string at = in.name == "-" ? "standard input" : in.name;
            std::fprintf(stderr, "ejmt learn: interrupted in the paragraph at line %llu of %s, after %ld "
                                 "sentences; what was learnt is committed\n",
                         static_cast<unsigned long long>(in.piece_no), ejconv_escape(at).c_str(), n);
        }
        if (status == 0 && ejmtdic_renew_db(0) != 0)
            status = engine_fail("renewal");
        if (ejmtdic_term_create_database() != 0 && status == 0)
            status = engine_fail("close the database");
    }
    ejmtdic_terminate_for_db();
    ejmt_key_remove();
    if (status == 0) {
        std::printf("learnt %ld %s into %s/%s.cdb\n", n, n == 1 ? "sentence" : "sentences", dbdir.c_str(),
                    name.c_str());
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "ejmt learn: cannot write to standard output: %s\n",
                         std::strerror(errno ? errno : EIO));
            status = 1;
        }
    }
    // The rest was learnt and committed; the sentences left out make the
    // run fail at its end.
    if (status == 0 && left_out > 0)
        status = ejmt_left_out_status("ejmt learn", left_out, static_cast<int>(n));
    if (stuck && status == 0)
        status = 1;
    return status == 0 && learn_stop ? 130 : status;
}

int ejmt_cdbdump(int argc, char **argv)
{
    static const option longopts[] = {
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    ::opterr = 0;
    ::optind = 0;
    for (int c; (c = ::getopt_long(argc, argv, ":h", longopts, nullptr)) != -1;) {
        if (c == 'h') {
            std::printf("usage: ejmt cdbdump FILE\n"
                        "Checks a corpus database and prints its header and its entries\n"
                        "(key, count, weighted count), keys in bytewise order.\n");
            return ejmt_cli_flushed("ejmt cdbdump");
        }
        if (::optopt)
            return sub_usage_error("cdbdump", std::string("unknown option '-") + static_cast<char>(::optopt) + "'");
        return sub_usage_error("cdbdump", std::string("unknown option '") + argv[::optind - 1] + "'");
    }
    if (::optind >= argc)
        return sub_usage_error("cdbdump", "a database FILE is needed");
    if (::optind + 1 < argc)
        return sub_usage_error("cdbdump", std::string("unexpected argument '") + argv[::optind + 1] + "'");
    const char *file = argv[::optind];
    struct stat sb;
    if (std::strcmp(file, "-") != 0 && stat(file, &sb) == 0 && S_ISDIR(sb.st_mode)) {
        std::fprintf(stderr, "ejmt cdbdump: %s is a folder, not a corpus database\n", file);
        return 1;
    }
    std::string b;
    if (!read_input(file, &b))
        return 1;
    std::string jnl = file;
    if (jnl.size() > 4 && jnl.compare(jnl.size() - 4, 4, ".cdb") == 0)
        jnl.replace(jnl.size() - 4, 4, ".jnl");
    else
        jnl += ".jnl";
    if (stat(jnl.c_str(), &sb) == 0)
        std::fprintf(stderr, "ejmt cdbdump: warning: %s exists: a commit was cut short; the next open rolls it back\n",
                     jnl.c_str());
    if (b.size() < HDR)
        return fault(file, b.size(), "shorter than the 40200-byte header");
    if (std::memcmp(b.data() + 4, "Corpus Database for next", 25) != 0)
        return fault(file, 4, "not the signature");
    uint32_t used = le32(b, 0);
    if (used < HDR || used > std::min<uint64_t>(b.size(), MAXSIZE))
        return fault(file, 0, "used outside the file");
    struct entry {
        std::string key;
        int32_t cnt;
        float wcnt;
    };
    std::vector<entry> all;
    uint32_t buckets = 0;
    for (uint32_t h = 0; h < NBUCKET; ++h) {
        uint32_t off = le32(b, 308 + 4 * h);
        if (off && (off < HDR || off >= used))
            return fault(file, 308 + 4 * h, "chain head outside the entries");
        buckets += off != 0;
        while (off) {
            if (used - off < 20)
                return fault(file, off, "entry past used");
            uint32_t size = le32(b, off);
            if (size < 20 || size > used - off)
                return fault(file, off, "entry size past used");
            const char *k = b.data() + off + 16;
            size_t len = strnlen(k, size - 16);
            if (len == size - 16)
                return fault(file, off + 16, "key without its NUL");
            if (size != 16 + (len + 1) / 4 * 4 + 4)
                return fault(file, off, "entry size not its key's");
            uint32_t next = le32(b, off + 4);
            if (next >= off)
                return fault(file, off + 4, "chain does not go back");
            uint32_t w = le32(b, off + 12);
            float wf;
            std::memcpy(&wf, &w, 4);
            all.push_back({std::string(k, len), static_cast<int32_t>(le32(b, off + 8)), wf});
            off = next;
        }
    }
    std::string nm(b.data() + 34, strnlen(b.data() + 34, 257));
    std::printf("# name %s\n", nm.c_str());
    std::printf("# used %u entries %u sentences %u buckets %u serial %u\n", used, le32(b, 296), le32(b, 300),
                le32(b, 304), le32(b, 292));
    if (le32(b, 296) != all.size())
        std::fprintf(stderr, "ejmt cdbdump: warning: the header counts %u entries, the chains hold %zu\n",
                     le32(b, 296), all.size());
    if (le32(b, 304) != buckets)
        std::fprintf(stderr, "ejmt cdbdump: warning: the header counts %u buckets, %u are in use\n",
                     le32(b, 304), buckets);
    for (entry &e : all) {
        std::string u;
        if (ejmt_euc_to_utf8(e.key, &u))
            e.key = u;
    }
    std::sort(all.begin(), all.end(), [](const entry &x, const entry &y) { return x.key < y.key; });
    for (const entry &e : all)
        std::printf("%s\t%d\t%g\n", e.key.c_str(), e.cnt, static_cast<double>(e.wcnt));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "ejmt cdbdump: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
