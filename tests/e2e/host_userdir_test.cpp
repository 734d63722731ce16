// A personal data folder that somebody else could turn against its user is
// refused, with the reason: one owned by another user, one that others may
// write, a link to another user's folder; nothing is written in it, and
// the analysis does not load a dictionary from it.  The files the user
// folder gets are made afresh, never through a link planted in their
// place.  Real processes; the cases of another owner need root (the test
// gives the folder to the unprivileged user "nobody") and are skipped
// otherwise, except under CI, where they fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dic/dic_fixture.h"
#include "support/account.h"
#include "support/hostproc.h"
#include "support/missing.h"
#include "support/roview.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ejt::account;

struct userdir {
    ejt::tmpdir t;
    std::string dic = t / "dic", io = t / "io";
    userdir()
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
        fs::create_directories(io);
    }
    // ejmt --dic DIC ARGS, standard input from `in`.
    ejt::answer run(const std::string &args, const std::string &in = "")
    {
        ejt::write_file(io + "/in", in);
        ejt::shell("HOME='" + t / "nohome" + "' XDG_DATA_HOME= LANG=C " + EJMT_EXE + " --dic '" + dic + "' " + args +
                   " <'" + io + "/in' >'" + io + "/out' 2>'" + io + "/err'; echo $? >'" + io + "/rc'");
        return ejt::collect_answer(io);
    }
    // `args` as run() does, given up after a minute (a process that waits
    // on a FIFO would hold the test for good).
    ejt::answer run_bounded(const std::string &args)
    {
        ejt::write_file(io + "/in", "");
        ejt::shell("HOME='" + t / "nohome" + "' XDG_DATA_HOME= LANG=C timeout 60 " + EJMT_EXE + " --dic '" + dic +
                   "' " + args + " <'" + io + "/in' >'" + io + "/out' 2>'" + io + "/err'; echo $? >'" + io + "/rc'");
        return ejt::collect_answer(io);
    }
    // A public folder with the sticky bit, where another user may plant
    // links, and a folder of the user's own that only the user can reach.
    void public_and_own(const std::string &pub, const std::string &own)
    {
        fs::create_directories(pub);
        fs::create_directories(own);
        ::chmod(pub.c_str(), 01777);
        ::chmod(own.c_str(), 0700);
    }
};

const char *const refusal = "; a personal data folder must be your own and writable by you alone (--user-dir "
                            "chooses another)\n";

// Why the group `gid` is not the account `who`'s alone, as the engine
// judges it: another account has it as its primary group, or an entry of
// the group file with that number lists another member; "" when it is.
std::string group_not_alone(gid_t gid, uid_t who)
{
    std::string why;
    ::setpwent();
    while (const struct passwd *p = ::getpwent())
        if (p->pw_gid == gid && p->pw_uid != who) {
            why = "the account " + std::string(p->pw_name) + " has it as its primary group";
            break;
        }
    ::endpwent();
    if (!why.empty())
        return why;
    std::vector<std::string> members;
    ::setgrent();
    while (const struct group *g = ::getgrent())
        if (g->gr_gid == gid)
            for (char **m = g->gr_mem; *m; ++m)
                members.emplace_back(*m);
    ::endgrent();
    for (const std::string &m : members) {
        const struct passwd *p = ::getpwnam(m.c_str());
        if (!p || p->pw_uid != who)
            return "the account " + m + " is a member of it";
    }
    return "";
}

// A user whose primary group no other account has, to run ejmt as: as root
// an account made with a group of its own (ejmt runs as it from a copy it
// can reach), otherwise the test's own user where its group is its alone.
// `why` says why there is none.
struct own_group_user {
    std::unique_ptr<account> made;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    std::string exe = EJMT_EXE, why;
    explicit own_group_user(userdir &h)
    {
        if (uid == 0) {
            made = std::make_unique<account>("g");
            if (!made->made) {
                why = made->why;
                return;
            }
            uid = made->uid;
            gid = made->gid;
            ::chmod(h.t.path.c_str(), 0755);
            exe = ejt::ejmt_copy(h.t / "bin");
            why = ejt::unreachable_for(h.dic, uid, gid);
            return;
        }
        const struct passwd *pw = ::getpwuid(uid);
        if (!pw) {
            why = "the account of uid " + std::to_string(uid) + " is not found";
            return;
        }
        gid = pw->pw_gid;
        if (std::string other = group_not_alone(gid, uid); !other.empty())
            why = "no group of the user's alone to test with: the user's primary group " + std::to_string(gid) +
                  " is not (" + other + ")";
    }
    // Gives the folder `path` to the user and the user's group.
    void own(const std::string &path) const { ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path; }
    // ejmt --dic DIC ARGS as the user, standard input from `in`.
    ejt::answer run(userdir &h, const std::string &args, const std::string &in = "") const
    {
        ejt::write_file(h.io + "/in", in);
        std::string as = made ? "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) +
                                    " --clear-groups "
                              : "";
        ejt::shell(as + "env HOME='" + h.t / "nohome" + "' XDG_DATA_HOME= LANG=C " + exe + " --dic '" + h.dic + "' " +
                   args + " <'" + h.io + "/in' >'" + h.io + "/out' 2>'" + h.io + "/err'; echo $? >'" + h.io + "/rc'");
        return ejt::collect_answer(h.io);
    }
};

TEST(HostUserDir, AFolderOthersMayWriteIsRefused)
{
    userdir h;
    std::string loose = h.t / "loose";
    fs::create_directories(loose);
    ::chmod(loose.c_str(), 0777);
    ejt::answer a = h.run("--user-dir '" + loose + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: refusing the user data folder " + loose +
                         ": others may write it (mode 0777; 'chmod go-w' makes it private)" + refusal);
    EXPECT_TRUE(fs::is_empty(loose)) << "something was written in the refused folder";
    // Group-writable counts as well where the group is another's (root
    // can give the folder to one); a part of the folder others may write too.
    if (::chown(loose.c_str(), static_cast<uid_t>(-1), 65534) == 0) {
        ::chmod(loose.c_str(), 0770);
        a = h.run("--user-dir '" + loose + "' add fork n フォーク 名詞");
        EXPECT_EQ(a.rc, 1);
        EXPECT_NE(a.err.find("others may write it (mode 0770;"), std::string::npos) << a.err;
        ASSERT_EQ(::chown(loose.c_str(), static_cast<uid_t>(-1), ::getegid()), 0);
    }
    ::chmod(loose.c_str(), 0700);
    fs::create_directories(loose + "/corpus_db");
    ::chmod((loose + "/corpus_db").c_str(), 0777);
    a = h.run("--user-dir '" + loose + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: refusing the user data folder " + loose +
                         "/corpus_db: others may write it (mode 0777; 'chmod go-w' makes it private)" + refusal);
    EXPECT_FALSE(fs::exists(loose + "/ejuser.eud"));
    // Once private, the same folder serves.
    ::chmod((loose + "/corpus_db").c_str(), 0700);
    a = h.run("--user-dir '" + loose + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 0) << a.err;
    // A folder holding a user dictionary that others then may write is not
    // read by the analysis either.
    ::chmod(loose.c_str(), 0777);
    a = h.run("--user-dir '" + loose + "' --format tokens", "I keep a fork.\n");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.out, "");
    EXPECT_NE(a.err.find("refusing the user data folder " + loose + ": others may write it"), std::string::npos)
        << a.err;
}

// A private folder inside one that others may write (without the sticky
// bit) could be renamed away and another put in its place: refused, for
// edits and analysis; a sticky parent (as /tmp) is fine.
TEST(HostUserDir, AFolderUnderOneOthersMayWriteIsRefused)
{
    userdir h;
    std::string sh = h.t / "sh", mine = sh + "/ejmtdic";
    fs::create_directories(mine);
    ::chmod(mine.c_str(), 0700);
    ::chmod(sh.c_str(), 0777);
    const std::string why = ": others may write the folder " + sh +
                            " above it (mode 0777, without the sticky bit), so they may put another folder in its "
                            "place" + refusal;
    ejt::answer a = h.run("--user-dir '" + mine + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: refusing the user data folder " + mine + why);
    EXPECT_TRUE(fs::is_empty(mine)) << "something was written in the refused folder";
    // A deeper folder, and through a link that names it.
    ::chmod(sh.c_str(), 0700);
    ASSERT_EQ(h.run("--user-dir '" + mine + "' add fork n フォーク 名詞").rc, 0);
    ::chmod(sh.c_str(), 0777);
    std::string link = h.t / "link";
    ASSERT_EQ(::symlink(mine.c_str(), link.c_str()), 0);
    a = h.run("--user-dir '" + link + "' --format tokens", "I keep a fork.\n");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, "ejmt: refusing the user data folder " + link + why);
    // With the sticky bit, others cannot move the user's folder.
    ::chmod(sh.c_str(), 01777);
    a = h.run("--user-dir '" + link + "' --format tokens", "I keep a fork.\n");
    EXPECT_EQ(a.rc, 0) << a.err;
}

// A folder above it that its group may write is fine where the group is
// the user's own (the user's primary group, as systems with one group per
// user and umask 002 make their folders), and refused where it is another.
TEST(HostUserDir, AGroupWritableFolderAboveItIsFineOnlyForTheUsersOwnGroup)
{
    userdir h;
    own_group_user u(h);
    if (!u.why.empty())
        EJT_MISSING(u.why);
    std::string sh = h.t / "grp", mine = sh + "/ejmtdic";
    fs::create_directories(mine);
    u.own(sh);
    u.own(mine);
    ::chmod(mine.c_str(), 0700);
    ::chmod(sh.c_str(), 0775);
    ejt::answer a = u.run(h, "--user-dir '" + mine + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 0) << a.err;
    if (::chown(sh.c_str(), static_cast<uid_t>(-1), 65534) != 0)
        return;  // only root gives a folder to a group it is not in
    ::chmod(sh.c_str(), 0775);
    a = u.run(h, "--user-dir '" + mine + "' --format tokens", "I keep a fork.\n");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: refusing the user data folder " + mine + ": others may write the folder " + sh +
                         " above it (mode 0775, without the sticky bit), so they may put another folder in its "
                         "place" + refusal);
}

// The analysis refuses a user folder whose translation-memory or corpus
// folder others may write, as the edits do.
TEST(HostUserDir, TheAnalysisChecksThePartsOfTheFolder)
{
    userdir h;
    std::string mine = h.t / "mine";
    fs::create_directories(mine);
    ::chmod(mine.c_str(), 0700);
    ASSERT_EQ(h.run("--user-dir '" + mine + "' add fork n フォーク 名詞").rc, 0);
    for (const char *sub : {"tm2_usr", "corpus_db"}) {
        SCOPED_TRACE(sub);
        std::string p = mine + "/" + sub;
        ::chmod(p.c_str(), 0777);
        ejt::answer a = h.run("--user-dir '" + mine + "' --format tokens", "I keep a fork.\n");
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.out, "");
        EXPECT_EQ(a.err, "ejmt: refusing the user data folder " + p +
                             ": others may write it (mode 0777; 'chmod go-w' makes it private)" + refusal);
        ::chmod(p.c_str(), 0700);
    }
    EXPECT_EQ(h.run("--user-dir '" + mine + "' --format tokens", "I keep a fork.\n").rc, 0);
}

TEST(HostUserDir, AFolderOfAnotherOwnerOrALinkToOneIsRefused)
{
    if (::geteuid() != 0)
        EJT_MISSING("giving a folder to another user needs root");
    userdir h;
    std::string theirs = h.t / "theirs", link = h.t / "link";
    fs::create_directories(theirs);
    ::chmod(theirs.c_str(), 0700);
    ASSERT_EQ(::chown(theirs.c_str(), ejt::NOBODY, ejt::NOBODY), 0);
    ASSERT_EQ(::symlink(theirs.c_str(), link.c_str()), 0);
    const std::string owner = ": it is owned by another user (uid " + std::to_string(ejt::NOBODY) + "), not by you";
    for (const std::string &dir : {theirs, link}) {
        ejt::answer a = h.run("--user-dir '" + dir + "' add fork n フォーク 名詞");
        EXPECT_EQ(a.rc, 1) << dir;
        EXPECT_EQ(a.err, "ejmt: refusing the user data folder " + dir + owner + refusal);
        EXPECT_TRUE(fs::is_empty(theirs)) << dir;
    }
    // The default folder of a home where somebody else made it.
    std::string home = h.t / "home";
    fs::create_directories(home + "/.local/share/ejmtdic");
    ASSERT_EQ(::chown((home + "/.local/share/ejmtdic").c_str(), ejt::NOBODY, ejt::NOBODY), 0);
    ejt::shell("HOME='" + home + "' XDG_DATA_HOME= " + EJMT_EXE + " --dic '" + h.dic +
               "' add fork n フォーク 名詞 2>'" + h.io + "/err'; echo $? >'" + h.io + "/rc'");
    EXPECT_EQ(ejt::read_file(h.io + "/rc"), "1\n");
    EXPECT_EQ(ejt::read_file(h.io + "/err"),
              "ejmt: refusing the user data folder " + home + "/.local/share/ejmtdic" + owner + refusal);
}

// A link planted where the user dictionary's first copy is written (its
// name carries the process number, which the child knows before it runs
// ejmt) is not written through: the file it names stays as it was.
TEST(HostUserDir, AFileOfTheFolderIsNeverWrittenThroughALink)
{
    userdir h;
    std::string mine = h.t / "mine", victim = h.t / "victim";
    fs::create_directories(mine);
    ::chmod(mine.c_str(), 0700);
    ejt::write_file(victim, "precious\n");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string planted = mine + "/ejuser.eud.new-" + std::to_string(::getpid());
        if (::symlink(victim.c_str(), planted.c_str()) != 0)
            ::_exit(97);
        std::string dic = "--dic=" + h.dic, user = "--user-dir=" + mine;
        ::setenv("HOME", (h.t / "nohome").c_str(), 1);
        std::freopen((h.io + "/err").c_str(), "w", stderr);
        ::execl(EJMT_EXE, "ejmt", dic.c_str(), user.c_str(), "add", "fork", "n", "フォーク", "名詞",
                static_cast<char *>(nullptr));
        ::_exit(98);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << ejt::read_file(h.io + "/err");
    EXPECT_EQ(ejt::read_file(victim), "precious\n") << "the user dictionary was written through the link";
    EXPECT_TRUE(fs::is_regular_file(mine + "/ejuser.eud"));
    EXPECT_FALSE(fs::exists(mine + "/ejuser.eud.new-" + std::to_string(pid)));
}

// A link on the way to the folder that another user owns could be pointed
// elsewhere by that user between the checks and the opens (a sticky folder
// such as /tmp lets its owner replace it at will): refused wherever it is
// in the path, for edits and analysis, and nothing is written where it
// points.  Links of the user's own or root's are followed, once.
TEST(HostUserDir, ALinkOfAnotherUserOnTheWayIsRefused)
{
    if (::geteuid() != 0)
        EJT_MISSING("giving a link to another user needs root");
    userdir h;
    std::string pub = h.t / "pub", own = h.t / "own", mine = own + "/ejmtdic";
    h.public_and_own(pub, own);
    ASSERT_EQ(h.run("--user-dir '" + mine + "' add fork n フォーク 名詞").rc, 0);
    const std::string before = ejt::read_file(mine + "/ejuser.eud");
    // Their links: to the folder above, to the folder itself; and one of
    // theirs reached through one of root's.
    std::string up = pub + "/up", last = pub + "/last", via = h.t / "via";
    ASSERT_EQ(::symlink(own.c_str(), up.c_str()), 0);
    ASSERT_EQ(::symlink(mine.c_str(), last.c_str()), 0);
    ASSERT_EQ(::symlink(pub.c_str(), via.c_str()), 0);
    ASSERT_EQ(::lchown(up.c_str(), ejt::NOBODY, ejt::NOBODY), 0);
    ASSERT_EQ(::lchown(last.c_str(), ejt::NOBODY, ejt::NOBODY), 0);
    const struct {
        std::string dir, link;
    } cases[] = {
        {up + "/ejmtdic", up},
        {last, last},
        {via + "/up/ejmtdic", up},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        const std::string why = "ejmt: refusing the user data folder " + c.dir + ": the link " + c.link +
                                " in its path is owned by another user (uid " + std::to_string(ejt::NOBODY) +
                                "), who may point it elsewhere" + refusal;
        ejt::answer a = h.run("--user-dir '" + c.dir + "' add spoon n スプーン 名詞");
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.err, why);
        a = h.run("--user-dir '" + c.dir + "' --format tokens", "I keep a fork.\n");
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.out, "");
        EXPECT_EQ(a.err, why);
    }
    EXPECT_EQ(ejt::read_file(mine + "/ejuser.eud"), before) << "the user dictionary was written through the link";
    // Root's link alone on the way: followed.
    ASSERT_EQ(::symlink(own.c_str(), (h.t / "ours").c_str()), 0);
    ejt::answer a = h.run("--user-dir '" + h.t / "ours" + "/ejmtdic' add spoon n スプーン 名詞");
    EXPECT_EQ(a.rc, 0) << a.err;
}

// A part of the folder that is a link of the user's own (tm2_usr,
// corpus_db) is followed by the engine at each open: a link of another
// user on its way is refused as one on the folder's own way is.
TEST(HostUserDir, ALinkOfAnotherUserOnAPartsWayIsRefused)
{
    if (::geteuid() != 0)
        EJT_MISSING("giving a link to another user needs root");
    userdir h;
    std::string pub = h.t / "pub", own = h.t / "own", mine = h.t / "mine";
    h.public_and_own(pub, own);
    ASSERT_EQ(h.run("--user-dir '" + mine + "' add fork n フォーク 名詞").rc, 0);
    const std::string before = ejt::read_file(mine + "/ejuser.eud");
    for (const char *part : {"tm2_usr", "corpus_db"}) {
        SCOPED_TRACE(part);
        // The part moved to a folder of the user's, reached through a link
        // of theirs.
        std::string link = pub + "/" + part, p = mine + "/" + part;
        fs::rename(p, own + "/" + part);
        ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), ejt::NOBODY, ejt::NOBODY), 0);
        ASSERT_EQ(::symlink((link + "/" + part).c_str(), p.c_str()), 0);
        const std::string why = "ejmt: refusing the user data folder " + p + ": the link " + link +
                                " in its path is owned by another user (uid " + std::to_string(ejt::NOBODY) +
                                "), who may point it elsewhere" + refusal;
        ejt::answer a = h.run("--user-dir '" + mine + "' add spoon n スプーン 名詞");
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.err, why);
        a = h.run("--user-dir '" + mine + "' --format tokens", "I keep a fork.\n");
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.out, "");
        EXPECT_EQ(a.err, why);
        // A link of the user's own alone on its way: followed.
        fs::remove(p);
        ASSERT_EQ(::symlink((own + "/" + part).c_str(), p.c_str()), 0);
        a = h.run("--user-dir '" + mine + "' --format tokens", "I keep a fork.\n");
        EXPECT_EQ(a.rc, 0) << a.err;
        fs::remove(p);
        fs::rename(own + "/" + part, p);
    }
    EXPECT_EQ(ejt::read_file(mine + "/ejuser.eud"), before) << "the refused add changed the user dictionary";
}

// How another account has the group of a case below.
enum other_has { none, primary, second_entry, root_primary };

// A case of a group-writable user folder or folder above it.
struct group_case {
    const char *what;
    mode_t top, mine;  // modes of the folder above and of the user folder
    bool root_top;     // the folder above is root's, group 0
    other_has who;     // how another account has the group
    int rc;
};

// Runs each case as an account made here with a group of its own: an edit
// in its user folder, which is refused (rc 1) where another account may
// write through the group.
void run_group_cases(const std::vector<group_case> &cases)
{
    account victim("v");
    if (!victim.made)
        EJT_MISSING(victim.why);
    userdir h;
    ::chmod(h.t.path.c_str(), 0755);
    std::string exe = ejt::ejmt_copy(h.t / "bin");
    if (std::string far = ejt::unreachable_for(h.dic, victim.uid, victim.gid); !far.empty())
        EJT_MISSING(far);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<account> intruder;
        struct entry {
            std::string name;  // the second group entry made, removed at the end of the case
            ~entry()
            {
                if (!name.empty())
                    ejt::shell("groupdel -f " + name);
            }
        } dup;
        if (c.who == primary || c.who == root_primary) {
            intruder = std::make_unique<account>("i", c.who == primary ? victim.group : "root");
            ASSERT_TRUE(intruder->made) << intruder->why;
        } else if (c.who == second_entry) {
            intruder = std::make_unique<account>("i");
            ASSERT_TRUE(intruder->made) << intruder->why;
            ASSERT_EQ(ejt::shell("groupadd -o -g " + std::to_string(victim.gid) + " ejtd" + std::to_string(::getpid())),
                      0);
            dup.name = "ejtd" + std::to_string(::getpid());
            ASSERT_EQ(ejt::shell("gpasswd -a " + intruder->name + " " + dup.name + " >/dev/null"), 0);
        }
        std::string top = h.t / ("v" + std::to_string(n++)), mine = top + "/ejmtdic";
        fs::create_directories(mine);
        if (c.root_top)
            ASSERT_EQ(::chown(top.c_str(), 0, 0), 0);
        else
            ASSERT_EQ(::chown(top.c_str(), victim.uid, victim.gid), 0);
        ASSERT_EQ(::chown(mine.c_str(), victim.uid, victim.gid), 0);
        ::chmod(top.c_str(), c.top);
        ::chmod(mine.c_str(), c.mine);
        ejt::shell("setpriv --reuid=" + std::to_string(victim.uid) + " --regid=" + std::to_string(victim.gid) +
                   " --clear-groups env HOME=/nonexistent XDG_DATA_HOME= LANG=C " + exe + " --dic '" + h.dic +
                   "' --user-dir '" + mine + "' add fork n フォーク 名詞 </dev/null >'" + h.io + "/out' 2>'" + h.io +
                   "/err'; echo $? >'" + h.io + "/rc'");
        ejt::answer a = ejt::collect_answer(h.io);
        EXPECT_EQ(a.rc, c.rc) << a.err;
        if (c.rc) {
            EXPECT_NE(a.err.find("refusing the user data folder " + mine + ": others may write "), std::string::npos)
                << a.err;
            EXPECT_FALSE(fs::exists(mine + "/ejuser.eud"));
        }
    }
}

// A group-writable user folder (or folder above it) is trusted only where
// no other account has the group: a member is listed in the group file,
// but an account whose primary group it is is not, and it may write there
// just the same; nor is a member of a second entry of the group file with
// the same number.  Real accounts, made and removed here (root only).
TEST(HostUserDir, AGroupOtherAccountsHaveIsNotTheUsersOwn)
{
    run_group_cases({
        {"the folder, group alone", 0755, 0770, false, none, 0},
        {"the folder, shared group", 0755, 0770, false, primary, 1},
        {"above it, group alone", 0775, 0700, false, none, 0},
        {"above it, shared group", 0775, 0700, false, primary, 1},
        {"the folder, a second entry of the group's number", 0755, 0770, false, second_entry, 1},
        {"above it, a second entry of the group's number", 0775, 0700, false, second_entry, 1},
    });
}

// Root's group on a folder above the user folder is trusted only where no
// account but root has it: refused once another account has it as its
// primary group.  A system where an account has group 0 already (sync,
// halt or operator on some) has no such group to show it with.
TEST(HostUserDir, RootsGroupAboveItIsTrustedOnlyWhileNoOtherAccountHasIt)
{
    if (std::string other = group_not_alone(0, 0); !other.empty())
        GTEST_SKIP() << "root's group is not root's alone here: " << other;
    run_group_cases({
        {"above it, root's group alone", 0775, 0700, true, none, 0},
        {"above it, root's group another account's primary", 0775, 0700, true, root_primary, 1},
    });
}

// An extended ACL that lets another user or group write the user folder or
// a folder above it makes it another's to write, whatever the mode's
// group bits (then the ACL's mask) say; a mask that withholds write keeps
// it private.  The analysis refuses it as the edits do.  Each case first
// shows the same folder, of the same mode, trusted without the entry: the
// folders' group is the user's alone, so that the entry alone decides.
TEST(HostUserDir, AnAclEntryThatLetsAnotherWriteIsSeen)
{
    if (ejt::shell("command -v setfacl >/dev/null") != 0)
        EJT_MISSING("setfacl is missing (Debian: acl)");
    userdir h;
    std::string probe = h.t / "probe";
    fs::create_directories(probe);
    if (ejt::shell("setfacl -m u:" + std::to_string(ejt::NOBODY) + ":rwx '" + probe + "' 2>/dev/null") != 0)
        EJT_MISSING("the scratch folder's file system takes no ACL");
    own_group_user u(h);
    if (!u.why.empty())
        EJT_MISSING(u.why);
    const std::string nobody = std::to_string(ejt::NOBODY);
    const struct {
        const char *what;
        bool above;       // the ACL is on the folder above the user folder
        std::string acl;  // setfacl -m
        bool refused;
    } cases[] = {
        {"another user, on the folder", false, "u:" + nobody + ":rwx", true},
        {"another group, on the folder", false, "g:" + nobody + ":rwx", true},
        {"another user, on the folder above", true, "u:" + nobody + ":rwx", true},
        {"another user, write masked", false, "u:" + nobody + ":rwx,m::r-x", false},
        {"another user, read only", false, "u:" + nobody + ":r-x", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string top = h.t / ("a" + std::to_string(n++)), mine = top + "/ejmtdic";
        fs::create_directories(mine);
        u.own(top);
        u.own(mine);
        ::chmod(top.c_str(), 0755);
        ::chmod(mine.c_str(), 0700);
        std::string on = c.above ? top : mine;
        // The mode the entry gives the folder, without the entry: trusted.
        ASSERT_EQ(ejt::shell("setfacl -m '" + c.acl + "' '" + on + "'"), 0);
        const fs::perms mode = fs::status(on).permissions();
        ASSERT_EQ(ejt::shell("setfacl -b '" + on + "'"), 0);
        fs::permissions(on, mode);
        ejt::answer a = u.run(h, "--user-dir '" + mine + "' add fork n フォーク 名詞");
        ASSERT_EQ(a.rc, 0) << "the folder without the entry is refused: " << a.err;
        ASSERT_EQ(ejt::shell("setfacl -m '" + c.acl + "' '" + on + "'"), 0);
        ASSERT_EQ(fs::status(on).permissions(), mode);
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
        const std::string why = c.above ? "others may write the folder " + top + " above it (mode " + text +
                                              ", without the sticky bit), so they may put another folder in its place"
                                        : std::string("others may write it (mode ") + text +
                                              "; 'chmod go-w' makes it private)";
        for (const std::string &args : {std::string("add spoon n スプーン 名詞"), std::string("--format tokens")}) {
            SCOPED_TRACE(args);
            a = u.run(h, "--user-dir '" + mine + "' " + args, "I keep a fork.\n");
            if (!c.refused) {
                EXPECT_EQ(a.rc, 0) << a.err;
                continue;
            }
            EXPECT_EQ(a.rc, 1);
            EXPECT_EQ(a.out, "");
            EXPECT_EQ(a.err, "ejmt: refusing the user data folder " + mine + ": " + why + refusal);
        }
    }
}

// A part of the folder that is a link of the user's own, reached through
// another link of the user's own in a folder others may write (without
// the sticky bit), could be pointed elsewhere by them at any time, since
// the engine follows it at each open: refused, for edits and analysis.
// With the sticky bit, nobody else can replace the user's link there.
TEST(HostUserDir, APartsLinkThroughAFolderOthersMayWriteIsRefused)
{
    userdir h;
    std::string pub = h.t / "pub", own = h.t / "own", mine = h.t / "mine";
    h.public_and_own(pub, own);
    ASSERT_EQ(h.run("--user-dir '" + mine + "' add fork n フォーク 名詞").rc, 0);
    const std::string before = ejt::read_file(mine + "/ejuser.eud");
    for (const char *part : {"tm2_usr", "corpus_db"}) {
        SCOPED_TRACE(part);
        std::string link = pub + "/" + part, p = mine + "/" + part;
        fs::rename(p, own + "/" + part);
        ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
        ASSERT_EQ(::symlink((link + "/" + part).c_str(), p.c_str()), 0);
        ::chmod(pub.c_str(), 0777);
        const std::string why = "ejmt: refusing the user data folder " + p +
                                ": the way of its link passes through the folder " + pub +
                                ", which others may write (mode 0777, without the sticky bit), so they may point it "
                                "elsewhere" + refusal;
        ejt::answer a = h.run("--user-dir '" + mine + "' add spoon n スプーン 名詞");
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.err, why);
        a = h.run("--user-dir '" + mine + "' --format tokens", "I keep a fork.\n");
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.out, "");
        EXPECT_EQ(a.err, why);
        ::chmod(pub.c_str(), 01777);
        a = h.run("--user-dir '" + mine + "' --format tokens", "I keep a fork.\n");
        EXPECT_EQ(a.rc, 0) << a.err;
        fs::remove(p);
        fs::remove(link);
        fs::rename(own + "/" + part, p);
    }
    EXPECT_EQ(ejt::read_file(mine + "/ejuser.eud"), before) << "a refused add changed the user dictionary";
}

// A user folder given as the engine's value EJPATH_USER (--set) is the
// user folder, with every check of --user-dir (named beside another
// --user-dir it is a usage error, tests/e2e/host_errors_test.cpp): a folder
// others may write is refused for edits and analysis, a private one is
// made and serves; a list of folders is refused.
TEST(HostUserDir, AUserFolderSetAsAValueIsCheckedAsAny)
{
    userdir h;
    std::string loose = h.t / "loose", mine = h.t / "mine";
    fs::create_directories(loose);
    ::chmod(loose.c_str(), 0777);
    const std::string why = "ejmt: refusing the user data folder " + loose +
                            ": others may write it (mode 0777; 'chmod go-w' makes it private)" + refusal;
    ejt::answer a = h.run("--set EJPATH_USER='" + loose + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, why);
    EXPECT_TRUE(fs::is_empty(loose)) << "something was written in the refused folder";
    // A user dictionary others may have put there is not read either.
    ::chmod(loose.c_str(), 0700);
    ASSERT_EQ(h.run("--user-dir '" + loose + "' add fork n フォーク 名詞").rc, 0);
    ::chmod(loose.c_str(), 0777);
    a = h.run("--set EJPATH_USER='" + loose + "' --format tokens", "I keep a fork.\n");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, why);
    a = h.run("--set EJPATH_USER='" + mine + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_TRUE(fs::is_regular_file(mine + "/ejuser.eud"));
    EXPECT_TRUE(fs::is_directory(mine + "/tm2_usr"));
    EXPECT_EQ(fs::status(mine).permissions(), fs::perms::owner_all);
    a = h.run("--set EJPATH_USER='" + mine + ";" + loose + "' --format tokens", "I keep a fork.\n");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: EJPATH_USER=" + mine + ";" + loose +
                         " names a list of folders; ejmt keeps the user data in one folder (--user-dir DIR)\n");
}

// Another user who makes the default lock folder of a user first keeps
// every ejmt of that user from starting: the refusal says whose the folder
// is and that EJLOCKDIR chooses another.  Real
// accounts, made and removed here (root only).
TEST(HostUserDir, ADefaultLockFolderOfAnotherSaysWhoseItIs)
{
    account victim("v");
    if (!victim.made)
        EJT_MISSING(victim.why);
    account intruder("i");
    ASSERT_TRUE(intruder.made) << intruder.why;
    userdir h;
    ::chmod(h.t.path.c_str(), 0755);
    std::string exe = ejt::ejmt_copy(h.t / "bin");
    if (std::string far = ejt::unreachable_for(h.dic, victim.uid, victim.gid); !far.empty())
        EJT_MISSING(far);
    // A folder of that name that an earlier account of the same number
    // left is put aside and back.
    const std::string locks = "/tmp/ejmtdic-locks-" + std::to_string(victim.uid), aside = h.t / "aside";
    if (fs::exists(fs::symlink_status(locks)))
        fs::rename(locks, aside);
    struct gone {
        std::string p, aside;
        ~gone()
        {
            fs::remove_all(p);
            if (fs::exists(fs::symlink_status(aside)))
                fs::rename(aside, p);
        }
    } cleanup{locks, aside};
    ASSERT_EQ(::mkdir(locks.c_str(), 0700), 0);
    ASSERT_EQ(::chown(locks.c_str(), intruder.uid, intruder.gid), 0);
    auto run = [&](const std::string &more) {
        ejt::shell("setpriv --reuid=" + std::to_string(victim.uid) + " --regid=" + std::to_string(victim.gid) +
                   " --clear-groups env -u EJLOCKDIR HOME=/nonexistent XDG_DATA_HOME= LANG=C " + exe + " --dic '" +
                   h.dic + "' --user-dir none " + more + " --format tokens <'" + h.io + "/in' >'" + h.io + "/out' 2>'" +
                   h.io + "/err'; echo $? >'" + h.io + "/rc'");
        return ejt::collect_answer(h.io);
    };
    ejt::write_file(h.io + "/in", "I keep a fork.\n");
    ejt::answer a = run("");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.out, "");
    EXPECT_NE(a.err.find("error 102"), std::string::npos) << a.err;
    EXPECT_NE(a.err.find(locks + ": lock folder: owned by another user (uid " +
                         std::to_string(intruder.uid) +
                         "); the configuration value EJLOCKDIR chooses another lock folder\n"),
              std::string::npos)
        << a.err;
}

// The byte offset of the definition table of the dictionary file `path`
// (its info block's field, read through the scrambling), and that of the
// table's string area, where the part-of-speech names come first.
size_t table_at(const std::string &path)
{
    std::vector<uint8_t> v = dictest::plain_load(path);
    return dictest::blockoff(v, DINF_TBL_BLOCK);
}
size_t names_at(const std::string &path) { return table_at(path) + DTBL_STRINGS; }

// `bytes` with `n` bytes at `at` overwritten by a fixed scatter of values.
std::string spoiled(std::string bytes, size_t at, size_t n)
{
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < n && at + i < bytes.size(); ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes[at + i] = static_cast<char>(x);
    }
    return bytes;
}

// A damaged ejuser.master is not copied into a new user folder (the copy
// would fail every later run of that user, even once the master is
// mended): the start is refused naming the master and what is wrong with
// it, and no user dictionary is left; once mended, it serves.  Damage at
// each field of the info block that the open reads is among the cases.
TEST(HostUserDir, ADamagedMasterIsNotCopied)
{
    userdir h;
    const std::string master = h.dic + "/ejuser.master", good = ejt::read_file(master);
    ASSERT_GT(good.size(), 1024u);
    std::string zeroed = good.substr(0, 256) + std::string(good.size() - 256, '\0');
    struct damage {
        std::string what, bytes;
    };
    std::vector<damage> cases = {
        {"cut to its info block", good.substr(0, 256)},
        {"cut inside a block", good.substr(0, good.size() - 100)},
        {"all but its info block zeroed", zeroed},
        {"longer than a dictionary can be", good + std::string(65536u * 256u, '\0')},
        {"256 bytes of its part-of-speech names damaged", spoiled(good, names_at(master), 256)},
        {"256 bytes of its part-of-speech codes damaged", spoiled(good, table_at(master), 256)},
    };
    // The stored high byte of the phrase index's first block with its
    // lowest bit flipped: the index declared 256 blocks away.
    std::string flipped = good;
    flipped[DINF_PHX_BLOCK + 1] = static_cast<char>(flipped[DINF_PHX_BLOCK + 1] ^ 1);
    cases.push_back({"one bit of its phrase index's place flipped", flipped});
    const std::vector<uint8_t> plain = dictest::plain_load(master);
    ASSERT_NE(rd_le16(plain.data() + DINF_PHX_BLOCK), 0) << "the master declares no phrase index";
    ASSERT_EQ(rd_le16(plain.data() + DINF_RES_NBLOCKS), 0) << "the master has pages";
    std::vector<dictest::infdamage> fields = dictest::info_damage();
    // The first page the first add makes would lie in the definition
    // table: every add would fail.
    fields.push_back({"data area starting in the definition table", [](std::vector<uint8_t> &v) {
                          wr_le16(v.data() + DINF_DATA_BLOCK, rd_le16(v.data() + DINF_TBL_BLOCK));
                      }});
    for (const dictest::infdamage &d : fields) {
        std::vector<uint8_t> v = plain;
        d.hurt(v);
        cases.push_back({std::string("info block: ") + d.what, dictest::inf_stored(good, v)});
    }
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ejt::write_file(master, c.bytes);
        std::string mine = h.t / ("mine" + std::to_string(n++));
        ejt::answer a = h.run("--user-dir '" + mine + "' add fork n フォーク 名詞");
        EXPECT_EQ(a.rc, 1);
        EXPECT_EQ(a.err.rfind("ejmt: cannot start the user dictionary: " + master + " is damaged (", 0), 0u) << a.err;
        EXPECT_NE(a.err.find("); nothing was copied\n"), std::string::npos) << a.err;
        for (const auto &e : fs::directory_iterator(mine))
            EXPECT_TRUE(e.is_directory()) << e.path() << " left in the user folder";
        if (c.bytes.size() % 256 == 0 && c.bytes.size() < 65536u * 256u) {
            std::string out;
            EXPECT_EQ(ejt::run(std::string(EJDATA_EXE) + " dicdump --check '" + master + "' 2>&1", &out), 1);
            EXPECT_NE(out.find(master + ": "), std::string::npos) << out;
        }
    }
    // Mended, the master serves the folder a refused copy left.
    ejt::write_file(master, good);
    ejt::answer a = h.run("--user-dir '" + (h.t / "mine0") + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 0) << a.err;
}

// An old-format master is copied (the engine converts the copy at its first
// opening), as the old-format user dictionaries it stands for are.
TEST(HostUserDir, AnOldFormatMasterIsCopied)
{
    userdir h;
    const std::string master = h.dic + "/ejuser.master";
    std::vector<uint8_t> v = dictest::plain_load(master);
    v[DINF_FLAGS] = 0;
    dictest::plain_store(master, v);
    std::string mine = h.t / "mine";
    ejt::answer a = h.run("--user-dir '" + mine + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 0) << a.err;
    a = h.run("--user-dir '" + mine + "' show fork");
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_NE(a.out.find("フォーク"), std::string::npos) << a.out;
    EXPECT_EQ(dictest::plain_load(mine + "/ejuser.eud")[DINF_FLAGS], DINF_FLAG_CURRENT);
}

// A master of another lexical-rule version than the dictionary folder's
// common dictionary is not copied (the engine would refuse the copy at
// every start); one that carries no version is.
TEST(HostUserDir, AMasterOfAnotherLexicalRuleVersionIsNotCopied)
{
    userdir h;
    const std::string master = h.dic + "/ejuser.master", com = h.dic + "/ejcom.dic";
    const int ver = rd_les16(dictest::plain_load(com).data() + DINF_LEXVER);
    ASSERT_GE(ver, 0) << "the sample's common dictionary carries no version";
    std::vector<uint8_t> v = dictest::plain_load(master);
    wr_le16(v.data() + DINF_LEXVER, static_cast<uint16_t>(ver + 1));
    dictest::plain_store(master, v);
    std::string mine = h.t / "mine";
    ejt::answer a = h.run("--user-dir '" + mine + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: cannot start the user dictionary: " + master + " carries another lexical-rule version (" +
                         std::to_string(ver + 1) + ") than " + com + " (" + std::to_string(ver) +
                         "); nothing was copied\n");
    EXPECT_FALSE(fs::exists(mine + "/ejuser.eud"));
    wr_le16(v.data() + DINF_LEXVER, 0xFFFF);
    dictest::plain_store(master, v);
    a = h.run("--user-dir '" + mine + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 0) << a.err;
}

// A FIFO in the place of the master or of the --log file is refused with
// its path, never waited on.
TEST(HostUserDir, AMasterOrALogThatIsNoFileIsRefused)
{
    userdir h;
    const std::string master = h.dic + "/ejuser.master", fifo = h.t / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ejt::answer a = h.run_bounded("--user-dir none --log '" + fifo + "' show apple");
    EXPECT_NE(a.rc, 124) << "waited on the FIFO";
    EXPECT_NE(a.err.find("ejmt: --log " + fifo + " cannot be written: it is a FIFO;"), std::string::npos)
        << a.err;
    fs::remove(master);
    ASSERT_EQ(::mkfifo(master.c_str(), 0600), 0);
    std::string mine = h.t / "mine";
    a = h.run_bounded("--user-dir '" + mine + "' add fork n フォーク 名詞");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err, "ejmt: cannot start the user dictionary: " + master + " is not a regular file; nothing was copied\n");
    EXPECT_FALSE(fs::exists(mine + "/ejuser.eud"));
}

// An edit that a damaged user dictionary stops names the file and its
// damage, on standard error and in the failure log, and how to start
// again; moved away, the next edit starts afresh from the master.
TEST(HostUserDir, AnEditOfADamagedUserDictionaryNamesTheDamage)
{
    userdir h;
    std::string mine = h.t / "mine", log = h.io + "/fail.log";
    ASSERT_EQ(h.run("--user-dir '" + mine + "' add fork n フォーク 名詞").rc, 0);
    const std::string eud = mine + "/ejuser.eud", good = ejt::read_file(eud);
    ejt::write_file(eud, spoiled(good, names_at(eud), 256));
    for (const char *edit : {"add spoon n スプーン 名詞", "del fork n フォーク"}) {
        SCOPED_TRACE(edit);
        ejt::write_file(log, "");
        ejt::answer a = h.run("--user-dir '" + mine + "' --log '" + log + "' " + edit);
        EXPECT_EQ(a.rc, 1);
        std::string verb = std::string(edit).substr(0, 3);
        EXPECT_EQ(a.err.rfind("ejmt: " + verb + " refused: " + eud + " is damaged (definition table: ", 0), 0u)
            << a.err;
        EXPECT_NE(a.err.find("ejmt: to start again with an empty user dictionary, move " + eud +
                             " out of its folder: the next edit makes a new one from " + h.dic + "/ejuser.master\n"),
                  std::string::npos)
            << a.err;
        EXPECT_NE(ejt::read_file(log).find(eud + "\tdamaged (definition table: "), std::string::npos)
            << ejt::read_file(log);
    }
    fs::rename(eud, h.t / "kept.eud");
    EXPECT_EQ(h.run("--user-dir '" + mine + "' add spoon n スプーン 名詞").rc, 0);
}

// A user dictionary that the open refuses as damaged (one copied from a
// master whose phrase index lay outside the file) fails every start with
// error 213: the start names the file and what is wrong, and how to start
// again; moved away, the next edit starts afresh from the master.
TEST(HostUserDir, AUserDictionaryTheOpenRefusesSaysHowToStartAgain)
{
    userdir h;
    std::string mine = h.t / "mine";
    ASSERT_EQ(h.run("--user-dir '" + mine + "' add fork n フォーク 名詞").rc, 0);
    const std::string eud = mine + "/ejuser.eud";
    std::vector<uint8_t> v = dictest::plain_load(eud);
    wr_le16(v.data() + DINF_PHX_BLOCK, static_cast<uint16_t>(v.size() / DIC_BLOCK));
    wr_le16(v.data() + DINF_PHX_NBLOCKS, 1);
    dictest::plain_store(eud, v);
    ejt::answer a = h.run("--user-dir '" + mine + "' show fork");
    EXPECT_EQ(a.rc, 1);
    EXPECT_NE(a.err.find(": error 213: "), std::string::npos) << a.err;
    EXPECT_NE(a.err.find("ejmt: " + eud + ": phrase index outside the file\n"), std::string::npos) << a.err;
    EXPECT_NE(a.err.find("ejmt: to start again with an empty user dictionary, move " + eud +
                         " out of its folder: the next edit makes a new one from " + h.dic + "/ejuser.master\n"),
              std::string::npos)
        << a.err;
    fs::rename(eud, h.t / "kept.eud");
    EXPECT_EQ(h.run("--user-dir '" + mine + "' add spoon n スプーン 名詞").rc, 0);
}

} // namespace
