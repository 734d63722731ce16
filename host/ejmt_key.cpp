// The host program's private registry key (see ejmt_key.h).
#include "ejmt_key.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

bool is_dir(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute(const std::string &p)
{
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

bool write_text(const std::string &path, const std::string &text)
{
    FILE *fp = std::fopen(path.c_str(), "w");
    if (!fp)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    return std::fclose(fp) == 0 && ok;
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
    // The private work folder, made only when the dictionary folder cannot
    // be written; whatever the engine left in it goes with it.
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

const char *ejmt_key_sampledir()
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
        // In the build tree the compiled sample data sits beside the program.
        if (is_dir(bindir + "sample"))
            return bindir + "sample";
        return absolute(bindir + EJMT_SHARE_SAMPLE);
    }();
    return dir.c_str();
}

int ejmt_key_setup(const ejmt_keyopts &opts, std::string *key, std::string *err)
{
    ejmt_key_remove();
    std::string dic = opts.dicdir.empty() ? std::string(ejmt_key_sampledir()) : opts.dicdir;
    if (!is_dir(dic)) {
        struct stat st;
        *err = ::stat(dic.c_str(), &st) == 0 ? dic + " is a file, not a dictionary folder"
                                              : "dictionary folder " + dic + " does not exist";
        return 1;
    }
    dic = absolute(dic);
    const char *t = std::getenv("TMPDIR");
    std::string tmproot = t && *t ? t : "/tmp";
    sweep_leftovers(tmproot);
    std::string tmpl = tmproot + "/ejmt-reg-" + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        *err = "cannot create a private registry root: " + std::string(std::strerror(errno));
        return 1;
    }
    keyroot = buf.data();
    std::string tmp = opts.tmpdir.empty() ? dic + "/tmp" : opts.tmpdir;
    if (!is_dir(tmp) && ::mkdir(tmp.c_str(), 0777) != 0 && !is_dir(tmp)) {
        if (!opts.tmpdir.empty()) {
            *err = "work folder " + tmp + " cannot be created: " + std::strerror(errno);
            ejmt_key_remove();
            return 1;
        }
        tmp.clear();
    }
    // A dictionary folder the user cannot write (an installed tree) gets a
    // private work folder, removed with the key.
    if (opts.tmpdir.empty() && (tmp.empty() || ::access(tmp.c_str(), W_OK) != 0)) {
        tmp = keyroot + "/tmp";
        if (::mkdir(tmp.c_str(), 0700) != 0) {
            *err = "cannot create a work folder under " + keyroot;
            ejmt_key_remove();
            return 1;
        }
    }
    tmp = absolute(tmp);

    std::vector<std::pair<std::string, std::string>> vals = {{"EJPATH", dic}, {"EJTMPDIR", tmp}};
    if (!opts.logfile.empty())
        vals.emplace_back("INIT_LOG_FILE", opts.logfile);
    vals.insert(vals.end(), opts.extra.begin(), opts.extra.end());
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
    if (!write_text(keyroot + "/ejmt.key", text) || ::mkdir((keyroot + "/ejmt").c_str(), 0700) != 0 ||
        !write_text(keyroot + "/ejmt/EJ.key", text)) {
        *err = "cannot write the registry key under " + keyroot;
        ejmt_key_remove();
        return 1;
    }
    ::setenv("EJMT_REG_USER", keyroot.c_str(), 1);
    *key = "HKEY_CURRENT_USER\\ejmt";
    return 0;
}

void ejmt_key_remove()
{
    if (keyroot.empty())
        return;
    remove_root(keyroot);
    keyroot.clear();
}
