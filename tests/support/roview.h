// Running the host program on a folder it may not write, the two ways a
// real system gives one: a read-only mount (a private bind mount made
// read-only, in a mount namespace of the child's own), or files of another
// owner with mode 0444 (the child runs as the unprivileged user "nobody";
// a test run by an ordinary user takes the write bits off instead, which
// then binds it).  Each command is a shell script run in a real child
// process; a way this machine cannot give is reported with the reason so
// that the test can skip it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch.h"

namespace ejt {

// Every file below `dir` with its content: what a run may not change.
inline std::map<std::string, std::string> contents(const std::string &dir)
{
    std::map<std::string, std::string> m;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        m[e.path().string()] = e.is_regular_file() ? read_file(e.path().string()) : "<folder>";
    return m;
}

// A child's exit status and what it wrote.
struct answer {
    int rc = -1;
    std::string out, err;
};

// The answer a shell command left in IO's files "rc", "out" and "err"
// (rc -1 when it wrote none).
inline answer collect_answer(const std::string &io)
{
    answer a;
    std::string rc = read_file(io + "/rc");
    a.rc = rc.empty() ? -1 : std::stoi(rc);
    a.out = read_file(io + "/out");
    a.err = read_file(io + "/err");
    return a;
}

enum class ro_way { mount, owner };

inline const char *ro_name(ro_way w) { return w == ro_way::mount ? "read-only mount" : "another owner, mode 0444"; }

// The unprivileged user the owner way runs as.
constexpr int NOBODY = 65534;

inline int shell(const std::string &cmd)
{
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Why the user `uid` with the one group `gid` cannot reach `dir` (search
// every folder above it), or "" when it can.  Nothing is changed: a test
// that another user must reach works in a folder of its own under a
// temporary root that user can search, or skips with this reason.
inline std::string unreachable_for(const std::string &dir, uid_t uid, gid_t gid)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::canonical(dir, ec);
    if (ec)
        return dir + ": " + ec.message();
    while (p.has_relative_path()) {
        p = p.parent_path();
        struct stat st;
        if (::stat(p.c_str(), &st) != 0)
            return p.string() + ": cannot be looked at";
        mode_t bit = st.st_uid == uid ? S_IXUSR : st.st_gid == gid ? S_IXGRP : S_IXOTH;
        if (!(st.st_mode & bit)) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            return "the folder " + p.string() + " (mode " + mode + ") above " + dir + " is not searchable by uid " +
                   std::to_string(uid) + " (set TMPDIR to a folder that user can reach)";
        }
    }
    return "";
}

// Copies the host program and the build's libraries it loads into the
// folder `bin` (made here), so that a user who cannot reach the build tree
// can run it: the command that runs the copy.
inline std::string ejmt_copy(const std::string &bin)
{
    std::filesystem::create_directories(bin);
    // Searchable by the other user whatever the umask: the folder is ours.
    std::filesystem::permissions(bin, std::filesystem::perms(0755));
    std::filesystem::copy_file(EJMT_EXE, bin + "/ejmt", std::filesystem::copy_options::overwrite_existing);
    std::string built = std::filesystem::canonical(EJ_BINARY_DIR).string() + "/";
    if (FILE *f = ::popen(("ldd '" + std::string(EJMT_EXE) + "'").c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, f)) {
            std::string l = line;
            size_t arrow = l.find(" => "), at = l.find(built);
            if (arrow == std::string::npos || at == std::string::npos)
                continue;
            std::string name = l.substr(0, arrow);
            name.erase(0, name.find_first_not_of(" \t"));
            std::string from = l.substr(at, l.find(' ', at) - at);
            std::filesystem::copy_file(from, bin + "/" + name, std::filesystem::copy_options::overwrite_existing);
        }
        ::pclose(f);
    }
    return "LD_LIBRARY_PATH='" + bin + "' '" + bin + "/ejmt'";
}

// Gives `path` and everything below it to the unprivileged user (the
// owner way's own files: its home, its output).
inline void give_to_nobody(const std::string &path)
{
    if (::geteuid() == 0)
        shell("chown -R " + std::to_string(NOBODY) + ":" + std::to_string(NOBODY) + " '" + path + "'");
    else
        shell("chmod -R a+rwX '" + path + "'");
}

// Mode 0444 files and 0555 folders below `dir`, or back to writable.
inline void set_readonly(const std::string &dir, bool ro)
{
    shell(ro ? "find '" + dir + "' -type f -exec chmod 0444 {} + && find '" + dir + "' -type d -exec chmod 0555 {} +"
             : "chmod -R u+w '" + dir + "'");
}

// The command that runs the script `script` with `dir` read-only the given
// way; "" with the reason in *why when this machine cannot give that way.
inline std::string ro_command(ro_way w, const std::string &dir, const std::string &script, std::string *why)
{
    std::string probe = dir + "/.ro-probe";
    if (w == ro_way::mount) {
        std::string mnt = "mount --make-rprivate / && mount --bind '" + dir + "' '" + dir +
                          "' && mount -o remount,ro,bind '" + dir + "'";
        if (shell("unshare -m sh -c \"" + mnt + " && ! touch '" + probe + "'\" 2>/dev/null") != 0) {
            ::unlink(probe.c_str());
            *why = "no read-only bind mount here (needs unshare and mount in a mount namespace)";
            return "";
        }
        return "unshare -m sh -c \"" + mnt + " && sh '" + script + "'\"";
    }
    if (::geteuid() != 0)
        return "sh '" + script + "'";   // an ordinary user: the file modes bind
    if (std::string far = unreachable_for(dir, NOBODY, NOBODY); !far.empty()) {
        *why = "the unprivileged user nobody cannot reach the scratch folder: " + far;
        return "";
    }
    std::string as = "setpriv --reuid=" + std::to_string(NOBODY) + " --regid=" + std::to_string(NOBODY) +
                     " --clear-groups";
    if (shell(as + " sh -c \"! touch '" + probe + "'\" 2>/dev/null") != 0) {
        ::unlink(probe.c_str());
        *why = "cannot run as the unprivileged user nobody (needs setpriv)";
        return "";
    }
    return as + " sh '" + script + "'";
}

} // namespace ejt
