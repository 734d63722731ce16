// Edits of one dictionary shared by a group, made by two real accounts at
// once, each with its own private lock folder (as the default lock folder
// is private to each user): no acknowledged edit may be lost.  Real ejmt
// processes, real accounts (made as root, removed at the end; skipped with
// the reason elsewhere), a real shared folder set up as docs/locks.md says.
#include <gtest/gtest.h>

#include <csignal>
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

// Three accounts of one group, two of them with a primary group of their
// own, edit one shared dictionary through one shared lock folder made
// exactly as docs/locks.md says (install -d -g GROUP -m 1770), first with
// the named locks and then with the tag files.  In each round one account's writer
// is killed (SIGKILL) while it holds its lock files, before the others
// start: the lock files it made stay, and the sticky bit keeps the others
// from removing them, so they must be able to open them.  No edit may fail
// but for a lock still busy at its deadline (104: with the tag files a
// writer waits only 2 seconds for another), and every acknowledged edit
// must be kept.
TEST(HostSharedEdit, ThreeAccountsShareOneLockFolderOfTheirGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making the three accounts needs root";
    // The first account's group is the one the three share; the others
    // are members of it beside a primary group of their own.
    ejt::account a("la"), b("lb"), c("lc");
    const ejt::account &team = a;
    const ejt::account *acc[] = {&a, &b, &c};
    for (const ejt::account *x : acc) {
        if (!x->made)
            EJT_MISSING(x->why);
        if (x == &a)
            continue;
        // As useradd, usermod fails at once while another holds the lock
        // of the account files.
        bool joined = false;
        for (int i = 0; i < 50 && !joined; ++i)
            if (!(joined = ejt::shell("usermod -a -G '" + team.group + "' '" + x->name + "' 2>/dev/null") == 0))
                ::usleep(100000);
        if (!joined)
            EJT_MISSING("usermod cannot add " + x->name + " to the group " + team.group + " (Debian: passwd)");
    }
    ejt::tmpdir t;
    fs::permissions(t.path, fs::perms(0755));  // ours: every account searches it
    if (std::string far = ejt::unreachable_for(t.str(), a.uid, a.gid); !far.empty())
        GTEST_SKIP() << far;
    const std::string exe = ejt::ejmt_copy(t / "bin"), dic = t / "shared", io = t / "io", locks = t / "locks";
    fs::create_directories(io);
    fs::permissions(io, fs::perms(0777));
    const std::string seedrun = exe + " --user-dir none -d '" + dic + "' --tmpdir '" + io + "' --set EJLOCKDIR='" +
                                t.str() + "/rootlocks' ";

    // The shared dictionary folder, as for the edits above, with the words
    // the rounds delete.
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
    const char *modes[] = {"named", "files"};
    auto word = [](const std::string &kind, int round, int k, int i) {
        return kind + std::to_string(round) + "x" + std::to_string(k) + "x" + std::to_string(i);
    };
    std::string seed;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k)
            seed += "add\t" + word("old", r, k, 0) + "\tn\t仕掛け\t名詞\n";
    ejt::write_file(io + "/seed", seed);
    ASSERT_EQ(ejt::shell(seedrun + "batch <'" + io + "/seed' >/dev/null"), 0);
    ASSERT_EQ(ejt::shell("chgrp -R '" + team.group + "' '" + dic + "' && chmod 2770 '" + dic + "' && chmod 0660 '" +
                         dic + "/ejuser.eud'"),
              0);
    // The lock folder, exactly as the page says.
    ASSERT_EQ(ejt::shell("install -d -g '" + team.group + "' -m 1770 '" + locks + "'"), 0);

    std::vector<std::string> homes;
    for (int k = 0; k < 3; ++k) {
        std::string home = t / ("home" + std::to_string(k));
        fs::create_directories(home + "/tmp");
        ASSERT_EQ(ejt::shell("chown -R " + std::to_string(acc[k]->uid) + ":" + std::to_string(acc[k]->gid) + " '" +
                             home + "' && chmod 0700 '" + home + "' '" + home + "/tmp'"),
                  0);
        homes.push_back(home);
    }
    int scripts = 0;
    auto as = [&](int k, const std::string &script) {
        std::string f = homes[k] + "/run" + std::to_string(scripts++) + ".sh";
        ejt::write_file(f, script);
        return "setpriv --reuid=" + std::to_string(acc[k]->uid) + " --regid=" + std::to_string(acc[k]->gid) +
               " --groups=" + std::to_string(team.gid) + " sh '" + f + "'";
    };
    auto run = [&](int k, const char *mode) {
        return "TMPDIR='" + homes[k] + "/tmp' " + exe + " --user-dir none -d '" + dic + "' --tmpdir '" + homes[k] +
               "/tmp' --set EJLOCKDIR='" + locks + "' --lock " + mode + " ";
    };

    std::vector<std::string> kept, gone;  // acknowledged adds and deletes
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(std::string("--lock ") + modes[r]);
        // The third account's writer: it adds a word, and is killed while
        // it waits for its next command, its lock files open.
        const std::string fifo = homes[2] + "/in" + std::to_string(r), out = homes[2] + "/out" + std::to_string(r);
        const std::string killed = word("kill", r, 2, 0);
        std::string ks = "mkfifo '" + fifo + "' || exit 1\n" + run(2, modes[r]) + "batch <'" + fifo + "' >'" + out +
                         "' 2>>'" + homes[2] + "/err' &\nbp=$!\nexec 3>'" + fifo + "'\nprintf 'add\\t" + killed +
                         "\\tn\\t仕掛け\\t名詞\\n' >&3\ni=0\nwhile [ ! -s '" + out +
                         "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\nkill -9 $bp\n{ wait $bp; } 2>/dev/null\n"
                         "echo $? >'" + io + "/killed" + std::to_string(r) + "'\nexec 3>&-\n";
        ASSERT_EQ(ejt::shell(as(2, ks)), 0);
        EXPECT_EQ(ejt::read_file(io + "/killed" + std::to_string(r)), std::to_string(128 + SIGKILL) + "\n");
        if (ejt::read_file(out).find(killed + "\t") != std::string::npos)
            kept.push_back(killed);
        // Then every account at once: two adds and a delete each, each edit
        // a process of its own.
        std::string all;
        for (int k = 0; k < 3; ++k) {
            std::string s;
            auto edit = [&](const std::string &w, const std::string &cmd) {
                s += "(" + run(k, modes[r]) + cmd + " >/dev/null 2>'" + io + "/" + w + ".err'; echo $? >'" + io +
                     "/" + w + "') &\n";
            };
            for (int i = 0; i < 2; ++i)
                edit(word("new", r, k, i), "add " + word("new", r, k, i) + " n 仕掛け 名詞");
            edit(word("old", r, k, 0), "del " + word("old", r, k, 0) + " n 仕掛け");
            all += as(k, s + "wait\n") + " &\n";
        }
        ejt::write_file(t / "all.sh", all + "wait\n");
        ASSERT_EQ(ejt::shell("sh '" + t.str() + "/all.sh'"), 0);
        int acknowledged = 0;
        for (int k = 0; k < 3; ++k)
            for (const char *kind : {"new", "old"})
                for (int i = 0; i < (kind[0] == 'n' ? 2 : 1); ++i) {
                    const std::string w = word(kind, r, k, i), rc = ejt::read_file(io + "/" + w);
                    const std::string err = ejt::read_file(io + "/" + w + ".err");
                    if (rc == "0\n") {
                        (kind[0] == 'n' ? kept : gone).push_back(w);
                        ++acknowledged;
                    } else {
                        EXPECT_NE(err.find("error 104"), std::string::npos)
                            << kind << " edit " << w << " by account " << k << ": " << rc << err;
                    }
                }
        EXPECT_GT(acknowledged, 0);
    }
    EXPECT_EQ(ejt::read_file(homes[2] + "/err").find("error"), std::string::npos) << ejt::read_file(homes[2] + "/err");

    // Every acknowledged edit is in the file: one look-up a line, each
    // answer ending in a line ".", empty for a word not there.
    std::string q;
    for (const std::string &w : kept)
        q += "kouho\t" + w + "\n";
    for (const std::string &w : gone)
        q += "kouho\t" + w + "\n";
    ejt::write_file(io + "/query", q);
    std::string answers;
    ejt::shell(seedrun + "batch <'" + io + "/query' >'" + io + "/answers' 2>/dev/null");
    answers = ejt::read_file(io + "/answers");
    std::vector<std::string> blocks(1);
    for (size_t at = 0; at < answers.size();) {
        size_t e = answers.find('\n', at);
        std::string line = answers.substr(at, e == std::string::npos ? std::string::npos : e - at);
        at = e == std::string::npos ? answers.size() : e + 1;
        if (line == ".")
            blocks.emplace_back();
        else
            blocks.back() += line + "\n";
    }
    ASSERT_EQ(blocks.size(), kept.size() + gone.size() + 1) << answers;
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(blocks[i].rfind(kept[i] + "\t", 0), 0u) << "acknowledged add of " << kept[i] << " lost";
    for (size_t i = 0; i < gone.size(); ++i)
        EXPECT_EQ(blocks[kept.size() + i], "") << "acknowledged delete of " << gone[i] << " undone";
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
