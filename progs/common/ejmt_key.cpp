// The host program's private registry key (see ejmt_key.h).
#include "progs/common/ejmt_key.h"
#include "progs/common/ejmt_user.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// Where an installed program finds the installed sample data, relative to
// its own folder.
#ifndef EJMT_SHARE_SAMPLE
#define EJMT_SHARE_SAMPLE "../share/ejmtdic/sample"
#endif

namespace {

std::string keyroot;   // the private root, "" while none
std::string keydic;    // the dictionary folder the key names
std::string keyuser;   // the user-data folder in use
std::string keylog;    // the failure log the key names

// The private root's entries, written out when the root is made, so that
// a signal handler can remove them with unlink and rmdir alone (both safe
// in a handler; nothing here allocates).  Files first, then the folders
// that hold them, the root last.
enum { SIG_EJKEY, SIG_KEY, SIG_LOG, SIG_KEYDIR, SIG_WORK, SIG_ROOT, SIG_NPATH };
char sig_path[SIG_NPATH][PATH_MAX];
volatile sig_atomic_t sig_live = 0;   // 1 while the root exists
bool sig_installed = false;

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Removes the private root, then lets the signal end the program as it
// would have (the handler is reset on entry, the signal stays blocked
// until it returns and is delivered again at once).
void on_signal(int sig)
{
    int saved = errno;
    if (sig_live) {
        sig_live = 0;
        for (int i = 0; i < SIG_NPATH; ++i)
            if (sig_path[i][0])
                (i < SIG_KEYDIR ? ::unlink : ::rmdir)(sig_path[i]);
    }
    ::raise(sig);
    errno = saved;
}

// Installs the handler for the signals that end a program politely; a
// signal the program was started ignoring (nohup) stays ignored.
void install_handlers()
{
    if (sig_installed)
        return;
    sig_installed = true;
    for (int sig : cleanup_signals) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : cleanup_signals)
            sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

// Makes the handler's copy of the root's entries.
void arm_handler(const std::string &root)
{
    const char *tail[SIG_NPATH] = {"/ejmt/EJ.key", "/ejmt.key", "/init.log", "/ejmt", "/tmp", ""};
    for (int i = 0; i < SIG_NPATH; ++i)
        std::snprintf(sig_path[i], PATH_MAX, "%s%s", root.c_str(), tail[i]);
    sig_live = 1;
}

bool is_dir(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A data folder that holds a common dictionary (the English data set's
// build leaves none behind until it has finished).
bool is_english(const std::string &p)
{
    struct stat st;
    return is_dir(p) && ::stat((p + "/ejcom.dic").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string absolute(const std::string &p)
{
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// Writes the whole file; false with errno when it cannot (a full disk).
bool write_text(const std::string &path, const std::string &text)
{
    FILE *fp = std::fopen(path.c_str(), "w");
    if (!fp)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size() && std::fflush(fp) == 0;
    int e = errno;
    ok = std::fclose(fp) == 0 && ok;
    if (!ok && errno == 0)
        errno = e ? e : EIO;
    return ok;
}

// What helps after the system refused to write in a folder, "" when nothing
// particular does.
std::string hint_for(int e, const char *what)
{
    if (e == ENOSPC || e == EDQUOT)
        return std::string(" (free some space there, or ") + what + ")";
    if (e == EROFS || e == EACCES || e == EPERM)
        return std::string(" (") + what + ")";
    return "";
}

// Removes one entry of the private root (files before their folders).
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    ::remove(path);
    return 0;
}

// Removes the key files and the folder of one private root.
void remove_root(const std::string &root)
{
    ::unlink((root + "/ejmt/EJ.key").c_str());
    ::rmdir((root + "/ejmt").c_str());
    ::unlink((root + "/ejmt.key").c_str());
    ::unlink((root + "/init.log").c_str());
    // The private work folder, made only when the dictionary folder has no
    // writable one; whatever the engine left in it goes with it.
    std::string work = root + "/tmp";
    struct stat st;
    if (::lstat(work.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        ::nftw(work.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    ::rmdir(root.c_str());
}

// Private roots are named "ejmt-reg-<pid>-XXXXXX".  One whose process is
// gone (killed before it could clean up) is removed: only the files this
// program writes there, and only in a folder of this user's own.
void sweep_leftovers(const std::string &tmpdir)
{
    DIR *d = ::opendir(tmpdir.c_str());
    if (!d)
        return;
    while (struct dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if (std::strncmp(n, "ejmt-reg-", 9) != 0)
            continue;
        char *end = nullptr;
        long pid = std::strtol(n + 9, &end, 10);
        if (end == n + 9 || *end != '-' || std::strlen(end + 1) != 6 || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;   // alive, or not ours to ask about
        std::string root = tmpdir + "/" + n;
        struct stat st;
        if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        remove_root(root);
    }
    ::closedir(d);
}

} // namespace

const char *ejmt_key_defaultdir()
{
    static std::string dir = [] {
        if (const char *e = std::getenv("EJMT_DICDIR"); e && *e)
            return std::string(e);
#ifdef EJMT_SAMPLE_DIR
        // A program that only ever runs in the build tree (a test) names it.
        return std::string(EJMT_SAMPLE_DIR);
#endif
        char buf[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0)
            return std::string("sample");
        std::string exe(buf, static_cast<size_t>(n));
        std::string bindir = exe.substr(0, exe.rfind('/') + 1);
        // In the build tree the data folders sit beside the program; an
        // installed program finds them in share/ejmtdic.  The English data
        // set counts once it is complete (its build moves the finished
        // folder into place, common dictionary included).
        std::string share = bindir + EJMT_SHARE_SAMPLE;
        share.erase(share.rfind('/') + 1);
        for (const std::string &d : {bindir, share}) {
            if (is_english(d + "english"))
                return absolute(d + "english");
            if (d == bindir && is_dir(bindir + "sample"))
                return bindir + "sample";
        }
        return absolute(bindir + EJMT_SHARE_SAMPLE);
    }();
    return dir.c_str();
}

std::string ejmt_key_sampledir()
{
#ifdef EJMT_SAMPLE_DIR
    return is_dir(EJMT_SAMPLE_DIR) ? std::string(EJMT_SAMPLE_DIR) : std::string();
#else
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    std::string exe(buf, static_cast<size_t>(n));
    std::string bindir = exe.substr(0, exe.rfind('/') + 1);
    for (const std::string &d : {bindir + "sample", bindir + EJMT_SHARE_SAMPLE})
        if (is_dir(d))
            return absolute(d);
    return "";
#endif
}

int ejmt_key_setup(const ejmt_keyopts &opts, std::string *key, std::string *err)
{
    ejmt_key_remove();
    std::string dic = opts.dicdir.empty() ? std::string(ejmt_key_defaultdir()) : opts.dicdir;
    if (!is_dir(dic)) {
        struct stat st;
        *err = ::stat(dic.c_str(), &st) == 0 ? dic + " is a file, not a dictionary folder"
                                              : "dictionary folder " + dic + " does not exist";
        return 1;
    }
    dic = absolute(dic);
    // A user folder named as a value of the key is the user folder the
    // engine is given, with the checks of every user folder: the last one
    // counts, and the key holds the folder those checks resolved.
    std::vector<std::pair<std::string, std::string>> extra;
    for (const auto &nv : opts.extra) {
        if (nv.first != "EJPATH_USER") {
            extra.push_back(nv);
            continue;
        }
        if (nv.second.find(';') != std::string::npos) {
            *err = "EJPATH_USER=" + nv.second + " names a list of folders; ejmt keeps the user data in one folder "
                   "(--user-dir DIR)";
            return 1;
        }
        ejmt_user_choose(nv.second);
    }
    std::string user;
    if (ejmt_user_resolve(dic, opts.make_user, &user, err) != 0)
        return 1;
    const char *t = std::getenv("TMPDIR");
    std::string tmproot = t && *t ? t : "/tmp";
    sweep_leftovers(tmproot);
    std::string tmpl = tmproot + "/ejmt-reg-" + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // The signals stay blocked until the handler knows the new root, so
    // that none can leave it behind.
    install_handlers();
    sigset_t block, saved;
    sigemptyset(&block);
    for (int sig : cleanup_signals)
        sigaddset(&block, sig);
    ::sigprocmask(SIG_BLOCK, &block, &saved);
    bool made = ::mkdtemp(buf.data()) != nullptr;
    int made_errno = errno;
    if (made) {
        keyroot = buf.data();
        arm_handler(keyroot);
    }
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (!made) {
        *err = "cannot create a private registry root in " + tmproot + ": " + std::strerror(made_errno) +
               hint_for(made_errno == ENOENT || made_errno == ENOTDIR ? EACCES : made_errno,
                        "set TMPDIR to a folder you may write");
        return 1;
    }
    // The work folder: the one named, else the dictionary folder's own
    // "tmp" when it has a writable one, else a private one removed with the
    // key.  Nothing is created in the dictionary folder.
    std::string tmp = opts.tmpdir;
    if (!tmp.empty()) {
        if (!is_dir(tmp) && ::mkdir(tmp.c_str(), 0777) != 0) {
            int e = errno;
            if (!is_dir(tmp)) {
                *err = "work folder " + tmp + " cannot be created: " + std::strerror(e) +
                       hint_for(e, "name another with --tmpdir");
                ejmt_key_remove();
                return 1;
            }
        }
        if (::access(tmp.c_str(), W_OK | X_OK) != 0) {
            int e = errno;
            *err = "work folder " + tmp + " cannot be written: " + std::strerror(e) +
                   hint_for(e == ENOENT ? EACCES : e, "name another with --tmpdir");
            ejmt_key_remove();
            return 1;
        }
    } else if (is_dir(dic + "/tmp") && ::access((dic + "/tmp").c_str(), W_OK) == 0) {
        tmp = dic + "/tmp";
    } else {
        tmp = keyroot + "/tmp";
        if (::mkdir(tmp.c_str(), 0700) != 0) {
            int e = errno;
            *err = "cannot create a work folder under " + keyroot + ": " + std::strerror(e) +
                   hint_for(e, "set TMPDIR to another folder, or name one with --tmpdir");
            ejmt_key_remove();
            return 1;
        }
    }
    tmp = absolute(tmp);

    // The engine appends every file it looked for in vain to the failure
    // log; the host reads it back to say what a failed start-up missed.
    std::string log = opts.logfile.empty() ? keyroot + "/init.log" : opts.logfile;
    std::vector<std::pair<std::string, std::string>> vals = {
        {"EJPATH", dic}, {"EJTMPDIR", tmp}, {"INIT_LOG_FILE", log}};
    if (!user.empty())
        vals.emplace_back("EJPATH_USER", user);
    vals.insert(vals.end(), extra.begin(), extra.end());
    std::string text = "# Written by ejmt for its own use.\n";
    for (auto &[name, value] : vals) {
        if (name.empty() || name.find_first_of("=\n\r") != std::string::npos ||
            value.find_first_of("\n\r") != std::string::npos || value.size() >= 256) {
            *err = "value " + name + " cannot be stored in a key";
            ejmt_key_remove();
            return 1;
        }
        text += name + "=" + value + "\n";
    }
    errno = 0;
    if (!write_text(keyroot + "/ejmt.key", text) || ::mkdir((keyroot + "/ejmt").c_str(), 0700) != 0 ||
        !write_text(keyroot + "/ejmt/EJ.key", text)) {
        int e = errno ? errno : EIO;
        *err = "cannot write the registry key under " + keyroot + ": " + std::strerror(e) +
               hint_for(e, "set TMPDIR to another folder");
        ejmt_key_remove();
        return 1;
    }
    ::setenv("EJMT_REG_USER", keyroot.c_str(), 1);
    *key = "HKEY_CURRENT_USER\\ejmt";
    keydic = dic;
    keyuser = user.empty() ? dic : user;
    keylog = log;
    return 0;
}

void ejmt_key_locale(ejmt_keyopts *opts)
{
    for (auto &nv : opts->extra)
        if (nv.first == "MESSAGE_PRINT_LANG")
            return;
    const char *loc = nullptr;
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char *v = std::getenv(var); v && *v && !loc)
            loc = v;
    if (!loc || std::strncmp(loc, "ja", 2) != 0)
        opts->extra.emplace_back("MESSAGE_PRINT_LANG", "english");
}

void ejmt_key_lockdir(ejmt_keyopts *opts)
{
    for (auto &nv : opts->extra)
        if (nv.first == "EJLOCKDIR")
            return;
    if (const char *v = std::getenv("EJLOCKDIR"); v && *v)
        opts->extra.emplace_back("EJLOCKDIR", v);
}

bool ejmt_key_setting(const std::string &nv, ejmt_keyopts *opts)
{
    size_t eq = nv.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    opts->extra.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
    return true;
}

int ejmt_key_prepare(ejmt_keyopts *opts, const char *who, std::string *key)
{
    std::string err;
    ejmt_key_locale(opts);
    ejmt_key_lockdir(opts);
    if (!opts->logfile.empty()) {
        // A failure log that cannot be written would lose what a failed
        // start-up missed: the private one serves instead.
        // It is not made here: the engine makes it when it has something
        // to log.
        // It is opened without waiting: a FIFO in its place would hold the
        // start-up until something read it, and the engine's appends after
        // it.  A regular file serves, and so does a character device
        // (/dev/null, a terminal), which never holds an open or a write for
        // long; a FIFO, a socket, a folder or a disk's device is refused.
        // The host reads back a regular file alone.
        const std::string &f = opts->logfile;
        int fd = ::open(f.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        bool ok = fd >= 0;
        if (fd >= 0) {
            struct stat st;
            if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
                ok = false;
                errno = 0;
            }
            ::close(fd);
        } else if (errno == ENXIO) {
            errno = 0;   // a FIFO nothing reads, a socket
        } else if (errno == ENOENT) {
            size_t slash = f.rfind('/');
            std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : f.substr(0, slash);
            ok = ::access(dir.c_str(), W_OK | X_OK) == 0;
        }
        if (!ok) {
            std::string why = errno == EISDIR ? "it is a folder" : errno ? std::strerror(errno) : "not a regular file";
            struct stat st;
            if (!errno && ::stat(f.c_str(), &st) == 0)
                why = S_ISFIFO(st.st_mode) ? "it is a FIFO" : S_ISSOCK(st.st_mode) ? "it is a socket"
                    : S_ISBLK(st.st_mode) ? "it is a disk's device" : why;
            std::fprintf(stderr, "%s: --log %s cannot be written: %s; a failed start-up is reported here alone\n",
                         who, f.c_str(), why.c_str());
            opts->logfile.clear();
        }
    }
    if (ejmt_key_setup(*opts, key, &err) != 0) {
        std::fprintf(stderr, "%s: %s\n", who, err.c_str());
        return 1;
    }
    return 0;
}

void ejmt_key_remove()
{
    if (keyroot.empty())
        return;
    // The handler stays armed until the root is gone: a signal on the way
    // removes what is left (removing twice is harmless).
    remove_root(keyroot);
    sig_live = 0;
    keyroot.clear();
}

const std::string &ejmt_key_dicdir() { return keydic; }
const std::string &ejmt_key_userdir() { return keyuser; }
const std::string &ejmt_key_logfile() { return keylog; }
