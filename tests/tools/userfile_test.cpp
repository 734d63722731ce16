// The files of the user's data folder are made afresh: a link or a file
// planted where one is made is never opened, so what it names stays as it
// was; a first copy that fails says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "progs/common/ejmt_user.h"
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

} // namespace
