// Real accounts for the tests about other users: made with useradd and
// groupadd as root (named by the test's process id), removed at scope end,
// and listed in the file EJ_TEST_ACCOUNTS names (CTest gives it).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/roview.h"

namespace ejt {

// An account of the test's own, with a group of its own as its primary
// group unless one is named, made with useradd (groupadd) and removed at
// scope end.  `why` says why none could be made (made false).
struct account {
    std::string name, group;
    uid_t uid = 0;
    gid_t gid = 0;
    bool made = false, own_group = false;
    std::string why;
    explicit account(const std::string &tag, const std::string &primary = "")
    {
        if (::geteuid() != 0) {
            why = "making an account needs root";
            return;
        }
        name = "ejt" + tag + std::to_string(::getpid());
        group = primary.empty() ? name : primary;
        // useradd and groupadd wait for nobody: another process holding the
        // account files' lock makes them fail at once, so they are tried again.
        auto retry = [](const std::string &cmd) {
            for (int i = 0; i < 50; ++i) {
                if (ejt::shell(cmd + " 2>/dev/null") == 0)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
        };
        if (primary.empty()) {
            if (!retry("groupadd '" + name + "'")) {
                why = "groupadd cannot make the group " + name + " (Debian: passwd)";
                return;
            }
            own_group = true;
        }
        if (!retry("useradd -M -N -d /nonexistent -s /usr/sbin/nologin -g '" + group + "' '" + name + "'")) {
            why = "useradd cannot make the account " + name + " (Debian: passwd)";
            return;
        }
        const struct passwd *pw = ::getpwnam(name.c_str());
        if (!pw) {
            why = "the account " + name + " made is not found";
            return;
        }
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        made = true;
        // Listed for the suite's check of what its processes leave
        // (support/foldermodes.cmake): a default lock folder of this uid
        // is the suite's.
        if (const char *list = std::getenv("EJ_TEST_ACCOUNTS"); list && *list)
            if (FILE *f = std::fopen(list, "a")) {
                std::fprintf(f, "%u\n", static_cast<unsigned>(uid));
                std::fclose(f);
            }
    }
    ~account()
    {
        for (int i = 0; i < 50 && made && ejt::shell("userdel '" + name + "' 2>/dev/null") != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // userdel may have removed the group already (USERGROUPS_ENAB).
        for (int i = 0; i < 50 && own_group && ::getgrnam(name.c_str()) &&
                        ejt::shell("groupdel '" + name + "' 2>/dev/null") != 0;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    account(const account &) = delete;
    account &operator=(const account &) = delete;
};

} // namespace ejt
