// The host program on a dictionary folder it may not write (a read-only
// mount, or another owner's files of mode 0444): the analysis and every
// query answer as on a writable folder, an edit of the folder's own user
// dictionary is refused saying that it is read-only and why, and nothing in
// the folder changes.  A failed start-up names a file that is there but
// cannot be opened with what the system said, and does not list the
// optional files that are simply absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/roview.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A copy of the sample data as the system folder, a home folder, a
// folder for the children's input and output and a copy of the host
// program (the build tree may lie where only its owner can search), all in
// a scratch folder an unprivileged child can enter; whether it can reach
// that folder at all is the owner way's to find out (ro_command).
struct sysdata {
    ejt::tmpdir t;
    std::string sys = t / "sys", home = t / "home", io = t / "io";
    std::string exe = ejt::ejmt_copy(t / "bin");
    sysdata()
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", sys, fs::copy_options::recursive);
        fs::remove_all(sys + "/tmp");
        fs::create_directories(home);
        fs::create_directories(io);
        ::chmod(t.path.c_str(), 0755);
        ejt::give_to_nobody(home);
        ejt::give_to_nobody(io);
    }
    ~sysdata() { ejt::set_readonly(sys, false); }
    // The script that runs ejmt with `args` on `in`.
    std::string script(const std::string &args, const std::string &in)
    {
        ejt::write_file(io + "/in", in);
        ejt::write_file(io + "/run.sh", "cd '" + io + "' && HOME='" + home + "' XDG_DATA_HOME= LANG=C " + exe +
                                            " --dic '" + sys + "' " + args + " <in >out 2>err; echo $? >rc\n");
        ejt::give_to_nobody(io);
        fs::remove(io + "/rc");
        return io + "/run.sh";
    }
    ejt::answer collect()
    {
        return ejt::collect_answer(io);
    }
    ejt::answer run(const std::string &args, const std::string &in = "")
    {
        ejt::shell("sh '" + script(args, in) + "'");
        return collect();
    }
    ejt::answer run_ro(const std::string &cmd)
    {
        ejt::shell(cmd);
        return collect();
    }
};

const std::vector<std::string> queries = {
    "--user-dir none -", "--user-dir none show reads", "--user-dir none genkei dictionaries",
    "--user-dir none mpos reads", "--user-dir none ypos n", "--user-dir none kouho sample",
    "--user-dir none --json -",
};

TEST(HostReadOnly, EveryQueryAnswersAndEditsAreRefused)
{
    for (ejt::ro_way way : {ejt::ro_way::mount, ejt::ro_way::owner}) {
        SCOPED_TRACE(ejt::ro_name(way));
        sysdata s;
        const std::string text = "The cat reads books about machine translation.\n";
        std::map<std::string, ejt::answer> want;
        for (const std::string &q : queries)
            want[q] = s.run(q, text);
        if (way == ejt::ro_way::owner)
            ejt::set_readonly(s.sys, true);
        const auto before = ejt::contents(s.sys);
        std::string why;
        if (ejt::ro_command(way, s.sys, s.script("", ""), &why).empty()) {
            std::printf("skipped (%s): %s\n", ejt::ro_name(way), why.c_str());
            continue;
        }
        for (const std::string &q : queries) {
            SCOPED_TRACE(q);
            ASSERT_EQ(want[q].rc, 0) << want[q].err;
            ejt::answer a = s.run_ro(ejt::ro_command(way, s.sys, s.script(q, text), &why));
            EXPECT_EQ(a.rc, 0) << a.err;
            EXPECT_EQ(a.out, want[q].out);
            EXPECT_EQ(a.err, want[q].err);
        }
        const std::string reason = way == ejt::ro_way::mount ? "read-only file system" : "permission denied";
        const struct {
            const char *args, *what;
        } edits[] = {
            {"--user-dir none add fork n フォーク 名詞", "add"},
            {"--user-dir none del sample n 見本", "del"},
            {"--user-dir none --lock named add fork n フォーク 名詞", "add"},
        };
        for (const auto &e : edits) {
            SCOPED_TRACE(e.args);
            ejt::answer a = s.run_ro(ejt::ro_command(way, s.sys, s.script(e.args, ""), &why));
            EXPECT_EQ(a.rc, 1);
            EXPECT_EQ(a.err, std::string("ejmt: ") + e.what + " refused: " + s.sys + "/ejuser.eud is read-only (" +
                                 reason + ")\n");
        }
        ejt::answer a = s.run_ro(ejt::ro_command(way, s.sys, s.script("--user-dir none kouho sample", ""), &why));
        EXPECT_EQ(a.out, want["--user-dir none kouho sample"].out) << "the deletion changed nothing";
        EXPECT_TRUE(ejt::contents(s.sys) == before) << "the system folder changed";
    }
}

// A user dictionary the child may write, in a folder it may not: the open
// takes it for update, the edit gets as far as its commit, whose new file
// the folder refuses, and is answered as read-only as at the open; the
// folder stays as it was.  Run as the unprivileged user when the tests run
// as root (root writes any folder); a machine that cannot give that skips,
// except under CI, where it fails.
TEST(HostReadOnly, AnEditTheFolderRefusesAtItsCommitSaysReadOnly)
{
    sysdata s;
    const std::string dic = s.sys + "/ejuser.eud";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dic.c_str(), ejt::NOBODY, ejt::NOBODY), 0);
    }
    ASSERT_EQ(::chmod(dic.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(s.sys.c_str(), 0555), 0);
    std::string why;
    if (ejt::ro_command(ejt::ro_way::owner, s.sys, s.script("", ""), &why).empty()) {
        const char *ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    const auto before = ejt::contents(s.sys);
    const struct {
        const char *args, *what;
    } edits[] = {
        {"--user-dir none add fork n フォーク 名詞", "add"},
        {"--user-dir none del sample n 見本", "del"},
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.args);
        ejt::answer a = s.run_ro(ejt::ro_command(ejt::ro_way::owner, s.sys, s.script(e.args, ""), &why));
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.err, std::string("ejmt: ") + e.what + " refused: " + dic + " is read-only (permission denied)\n");
    }
    EXPECT_TRUE(ejt::contents(s.sys) == before) << "the system folder changed";
}

// A file that is there but cannot be used is named with what the system
// said about it, never as not found; the control file, absent until its
// first repair, is not among the files listed.
TEST(HostReadOnly, AFailedStartUpSaysWhatTheSystemSaid)
{
    sysdata s;
    fs::remove(s.sys + "/ejcom.dic");
    fs::create_directory(s.sys + "/ejcom.dic");
    ejt::answer a = s.run("--user-dir none -", "The cat.\n");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: initialize failed: error 212: Fail to open a translation dictionary\n"
                     "ejmt: dictionary folder: " + s.sys + "\n"
                     "ejmt: " + s.sys + "/ejcom.dic: is a directory\n");
    EXPECT_EQ(a.out, "");

    // Mode 0000 for a user who is not the owner.
    fs::remove(s.sys + "/ejcom.dic");
    fs::copy_file(std::string(EJ_BINARY_DIR) + "/sample/ejcom.dic", s.sys + "/ejcom.dic");
    // Everything else readable by that user whatever the umask (the files the
    // first run made among them), so that the one file it cannot read is
    // the dictionary.
    ASSERT_EQ(ejt::shell("chmod -R a+rX '" + s.sys + "'"), 0);
    ::chmod((s.sys + "/ejcom.dic").c_str(), 0);
    std::string why;
    std::string cmd = ejt::ro_command(ejt::ro_way::owner, s.sys, s.script("--user-dir none -", "The cat.\n"), &why);
    if (cmd.empty()) {
        std::printf("skipped (mode 0000): %s\n", why.c_str());
        return;
    }
    a = s.run_ro(cmd);
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: initialize failed: error 212: Fail to open a translation dictionary\n"
                     "ejmt: dictionary folder: " + s.sys + "\n"
                     "ejmt: " + s.sys + "/ejcom.dic: permission denied\n");
}

} // namespace
