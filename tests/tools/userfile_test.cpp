// The files of the user's data folder are made afresh: a link or a file
// planted where one is made is never opened, so what it names stays as it
// was; a first copy that fails says why; the folder the engine is given
// is the one whose trust was checked.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "progs/common/ejmt_user.h"
#include "support/missing.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// While set, fsync of a file whose path holds this text fails with
// fsync_errno, as a full or failing disk makes it fail.
const char *fsync_fails_for = nullptr;
int fsync_errno = 0;

} // namespace

// This program's fsync: the system's, or the failure above.
extern "C" int fsync(int fd)
{
    if (fsync_fails_for) {
        char path[4096];
        ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
        if (n > 0 && std::string(path, static_cast<size_t>(n)).find(fsync_fails_for) != std::string::npos) {
            errno = fsync_errno;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

// Run once, at the next call of realpath, before it resolves anything.
std::function<void()> before_realpath;

} // namespace

// This program's realpath: the system's, after the action above.
extern "C" char *realpath(const char *__restrict path, char *__restrict resolved) noexcept
{
    if (before_realpath) {
        std::function<void()> act = std::move(before_realpath);
        before_realpath = nullptr;
        act();
    }
    char *r = ::canonicalize_file_name(path);
    if (!r || !resolved)
        return r;
    size_t n = std::strlen(r);
    if (n >= PATH_MAX) {
        std::free(r);
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(resolved, r, n + 1);
    std::free(r);
    return resolved;
}

namespace {

std::string slurp(const std::string &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(UserFile, NeverMadeThroughALinkOrOverAFile)
{
    ejt::tmpdir t;
    std::string victim = t / "victim", link = t / "planted", file = t / "there", dangling = t / "dangling";
    {
        std::ofstream(victim) << "precious\n";
        std::ofstream(file) << "kept\n";
    }
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink((t / "nothing").c_str(), dangling.c_str()), 0);
    for (const std::string &p : {link, file, dangling}) {
        SCOPED_TRACE(p);
        int fd = ejmt_user_create(p);
        EXPECT_LT(fd, 0) << "opened what was there";
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
        }
    }
    EXPECT_EQ(slurp(victim), "precious\n");
    EXPECT_EQ(slurp(file), "kept\n");
    EXPECT_FALSE(fs::exists(t / "nothing")) << "a dangling link was followed";
    // A new name is made, private to the user.
    std::string fresh = t / "fresh";
    int fd = ejmt_user_create(fresh);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
    struct stat st;
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A copy of the master that cannot be made durable (its fsync fails) is
// refused with the reason fsync gave, not that of an earlier call, and is
// not left in place.
TEST(UserFile, AFailedSyncOfTheFirstCopyGivesItsOwnReason)
{
    ejt::tmpdir t;
    std::string mine = t / "mine", opt = "--user-dir=" + mine;
    char prog[] = "ejmt";
    char *argv[] = {prog, opt.data(), nullptr};
    int argc = 2;
    ASSERT_EQ(ejmt_user_option(&argc, argv), 0);
    for (int e : {ENOSPC, EIO}) {
        SCOPED_TRACE(std::strerror(e));
        fs::remove_all(mine);
        fsync_fails_for = "/ejuser.eud.new-";
        fsync_errno = e;
        std::string user, err;
        int rc = ejmt_user_resolve(std::string(EJ_BINARY_DIR) + "/sample", true, &user, &err);
        fsync_fails_for = nullptr;
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(err, "cannot start the user dictionary: " + mine + "/ejuser.eud: " + std::strerror(e));
        for (const auto &f : fs::directory_iterator(mine))
            EXPECT_TRUE(f.is_directory()) << f.path() << " left in the user folder";
    }
    std::string user, err;
    EXPECT_EQ(ejmt_user_resolve(std::string(EJ_BINARY_DIR) + "/sample", true, &user, &err), 0) << err;
    EXPECT_TRUE(fs::is_regular_file(mine + "/ejuser.eud"));
}

// A folder of another user on the way, which that user replaces by a link
// of theirs to a sound folder of the user's while the folder is checked
// (and could put back at once): the folder the engine would be given is
// the one resolved before, through that user's folder, so it is refused,
// for an existing user folder as for one being made.  The moment is
// chosen by running the replacement inside the checks (at their realpath).
TEST(UserFile, AFolderReplacedWhileItIsCheckedIsRefused)
{
    if (::geteuid() != 0)
        EJT_MISSING("giving a folder to another user needs root");
    ejt::tmpdir t;
    const std::string base = fs::canonical(t.path).string(), pub = base + "/pub", x = pub + "/x",
                      dir = x + "/ejmtdic", own = base + "/own";
    const uid_t nobody = 65534;
    for (bool make : {false, true}) {
        SCOPED_TRACE(make ? "made" : "there");
        fs::remove_all(pub);
        fs::remove_all(own);
        for (const std::string &d : {dir, own + "/ejmtdic"}) {
            fs::create_directories(d + "/tm2_usr");
            fs::create_directories(d + "/corpus_db");
            ::chmod(d.c_str(), 0700);
            if (!make)
                std::ofstream(d + "/ejuser.eud") << "x";
        }
        ASSERT_EQ(::chmod(pub.c_str(), 01777), 0);
        ASSERT_EQ(::chown(x.c_str(), nobody, nobody), 0);
        std::string opt = "--user-dir=" + dir;
        char prog[] = "ejmt";
        char *argv[] = {prog, opt.data(), nullptr};
        int argc = 2;
        ASSERT_EQ(ejmt_user_option(&argc, argv), 0);
        const std::string sample = std::string(EJ_BINARY_DIR) + "/sample";
        // Left alone, the other user's folder is seen.
        std::string user, err;
        EXPECT_EQ(ejmt_user_resolve(sample, make, &user, &err), 1);
        EXPECT_NE(err.find("the folder " + x + " above it is owned by another user"), std::string::npos) << err;
        before_realpath = [&] {
            ::rename(x.c_str(), (x + ".away").c_str());
            ::symlink(own.c_str(), x.c_str());
            ::lchown(x.c_str(), nobody, nobody);
        };
        user.clear();
        err.clear();
        int rc = ejmt_user_resolve(sample, make, &user, &err);
        EXPECT_FALSE(before_realpath) << "the checks ran no realpath";
        before_realpath = nullptr;
        EXPECT_EQ(rc, 1) << "the engine would be given " << user;
        EXPECT_EQ(user, "");
        EXPECT_EQ(err, "refusing the user data folder " + dir + ": the folder " + x +
                           " in its path was replaced by a link while it was looked at; a personal data folder "
                           "must be your own and writable by you alone (--user-dir chooses another)");
    }
}

// A folder named from a current folder that cannot be told (it was
// removed) is refused with the reason; it is not taken as named from the
// root.  The name is chosen so that, taken from the root, it would fall in
// the test's own scratch folder.
TEST(UserFile, AFolderNamedFromAnUnknownCurrentFolderIsRefused)
{
    ejt::tmpdir t;
    const std::string base = fs::canonical(t.path).string(), gone = base + "/gone";
    const std::string rel = base.substr(1) + "/mine";
    std::string opt = "--user-dir=" + rel;
    char prog[] = "ejmt";
    char *argv[] = {prog, opt.data(), nullptr};
    int argc = 2;
    ASSERT_EQ(ejmt_user_option(&argc, argv), 0);
    const fs::path here = fs::current_path();
    fs::create_directories(gone);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    for (bool make : {true, false}) {
        SCOPED_TRACE(make ? "made" : "there");
        std::string user, err;
        int rc = ejmt_user_resolve(std::string(EJ_BINARY_DIR) + "/sample", make, &user, &err);
        EXPECT_EQ(rc, 1) << "the engine would be given " << user;
        EXPECT_EQ(user, "");
        EXPECT_EQ(err, "the user data folder " + rel + " is named from the current folder, which cannot be told: " +
                           std::strerror(ENOENT) + " (name it from the root)");
        EXPECT_FALSE(fs::exists(base + "/mine")) << "the folder was made as named from the root";
    }
    ASSERT_EQ(::chdir(here.c_str()), 0);
}

} // namespace
