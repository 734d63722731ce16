// Edits of one dictionary shared by a group, made by two real accounts at
// once, each with its own private lock folder (as the default lock folder
// is private to each user): no acknowledged edit may be lost.  Real ejmt
// processes, real accounts (made as root, removed at the end; skipped with
// the reason elsewhere), a real shared folder set up as docs/locks.md says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/account.h"
#include "support/missing.h"
#include "support/roview.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// The commands of one account: each word added or deleted by a process of
// its own, all at once; each process's exit status lands in IO/<op>-<word>.
std::string edits_script(const std::string &exe, const std::string &dic, const std::string &home,
                         const std::string &io, const std::vector<std::string> &adds,
                         const std::vector<std::string> &dels)
{
    std::string run = "TMPDIR='" + home + "/tmp' " + exe + " --user-dir none -d '" + dic + "' --tmpdir '" + home +
                      "/tmp' --set EJLOCKDIR='" + home + "/locks' ";
    std::string s;
    for (const std::string &w : adds)
        s += "(" + run + "add " + w + " n 仕掛け 名詞 >/dev/null 2>>'" + home + "/err'; echo $? >'" + io + "/add-" + w +
             "') &\n";
    for (const std::string &w : dels)
        s += "(" + run + "del " + w + " n 仕掛け >/dev/null 2>>'" + home + "/err'; echo $? >'" + io + "/del-" + w +
             "') &\n";
    return s + "wait\n";
}

std::vector<std::string> words(const std::string &stem, int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(stem + std::to_string(i));
    return v;
}

} // namespace

TEST(HostSharedEdit, TwoAccountsOfOneGroupLoseNoEdit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making the two accounts needs root";
    ejt::account a("sa");
    if (!a.made)
        EJT_MISSING(a.why);
    ejt::account b("sb", a.group);
    if (!b.made)
        EJT_MISSING(b.why);
    ejt::tmpdir t;
    fs::permissions(t.path, fs::perms(0755));  // ours: both accounts search it
    if (std::string far = ejt::unreachable_for(t.str(), a.uid, a.gid); !far.empty())
        GTEST_SKIP() << far;
    const std::string exe = ejt::ejmt_copy(t / "bin"), dic = t / "shared", io = t / "io";
    fs::create_directories(io);

    // The shared dictionary folder: group-writable with the set-group bit,
    // its files the group's, the user dictionary writable by the group.
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
    const std::vector<std::string> old = words("d", 10);
    for (const std::string &w : old)
        ASSERT_EQ(ejt::shell("EJLOCKDIR='" + t.str() + "/rootlocks' " + exe + " --user-dir none -d '" + dic +
                             "' --tmpdir '" + io + "' --set EJLOCKDIR='" + t.str() + "/rootlocks' add " + w +
                             " n 仕掛け 名詞 >/dev/null"),
                  0);
    ASSERT_EQ(ejt::shell("chgrp -R '" + a.group + "' '" + dic + "' && chmod 2770 '" + dic + "' && chmod 0660 '" + dic +
                         "/ejuser.eud'"),
              0);

    // Each account: its own private lock folder and temporary folder.
    std::string both;
    const ejt::account *acc[] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        std::string home = t / ("home" + std::to_string(k));
        fs::create_directories(home + "/tmp");
        fs::create_directories(home + "/locks");
        ASSERT_EQ(ejt::shell("chown -R " + std::to_string(acc[k]->uid) + ":" + std::to_string(acc[k]->gid) + " '" +
                             home + "' && chmod 0700 '" + home + "/locks' '" + home + "/tmp'"),
                  0);
        std::vector<std::string> adds = words(k ? "b" : "a", 10);
        std::vector<std::string> dels(old.begin() + 5 * k, old.begin() + 5 * k + 5);
        ejt::write_file(home + "/edits.sh", edits_script(exe, dic, home, io, adds, dels));
        both += "setpriv --reuid=" + std::to_string(acc[k]->uid) + " --regid=" + std::to_string(acc[k]->gid) +
                " --clear-groups sh '" + home + "/edits.sh' &\n";
    }
    fs::permissions(io, fs::perms(0777));
    ejt::write_file(t / "both.sh", both + "wait\n");
    ASSERT_EQ(ejt::shell("sh '" + t.str() + "/both.sh'"), 0);

    // Every edit acknowledged, and every acknowledged edit in the file.
    auto present = [&](const std::string &w) {
        return ejt::shell(exe + " --user-dir none -d '" + dic + "' --tmpdir '" + io + "' --set EJLOCKDIR='" + t.str() +
                          "/rootlocks' kouho " + w + " >/dev/null 2>&1") == 0;
    };
    int added = 0, deleted = 0;
    for (const char *stem : {"a", "b"})
        for (const std::string &w : words(stem, 10)) {
            std::string rc = ejt::read_file(io + "/add-" + w);
            EXPECT_EQ(rc, "0\n") << "add " << w << ": " << ejt::read_file(t / "home0/err")
                                 << ejt::read_file(t / "home1/err");
            if (rc == "0\n") {
                EXPECT_TRUE(present(w)) << "acknowledged add of " << w << " lost";
                added += present(w);
            }
        }
    for (const std::string &w : old) {
        std::string rc = ejt::read_file(io + "/del-" + w);
        EXPECT_EQ(rc, "0\n") << "del " << w;
        if (rc == "0\n") {
            EXPECT_FALSE(present(w)) << "acknowledged delete of " << w << " undone";
            deleted += !present(w);
        }
    }
    EXPECT_EQ(added, 20);
    EXPECT_EQ(deleted, 10);
}

// The programs take the lock folder from the environment's EJLOCKDIR, as
// the engine's other hosts do, unless --set names one: processes that
// share a dictionary meet where the user's environment says.  (The lock
// folder is made at start-up, where the analysis locks its tables.)
TEST(HostLockFolder, TheEnvironmentNamesTheLockFolderUnlessSetNamesOne)
{
    ejt::tmpdir t;
    const std::string dic = std::string(EJ_BINARY_DIR) + "/sample", env = t / "env", set = t / "set";
    const std::string run = "echo 'I keep a fork.' | EJLOCKDIR='" + env + "' " + std::string(EJMT_EXE) +
                            " --user-dir none --dic '" + dic + "' --format tokens";
    ASSERT_EQ(ejt::shell(run + " >/dev/null"), 0);
    EXPECT_TRUE(fs::is_directory(env)) << "the folder EJLOCKDIR names is not the lock folder";
    fs::remove_all(env);
    ASSERT_EQ(ejt::shell(run + " --set EJLOCKDIR='" + set + "' >/dev/null"), 0);
    EXPECT_TRUE(fs::is_directory(set)) << "--set EJLOCKDIR did not choose the lock folder";
    EXPECT_FALSE(fs::exists(env)) << "--set EJLOCKDIR did not win over the environment";
}
