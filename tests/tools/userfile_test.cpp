// The files of the user's data folder are made afresh: a link or a file
// planted where one is made is never opened, so what it names stays as it
// was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "progs/common/ejmt_user.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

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

} // namespace
