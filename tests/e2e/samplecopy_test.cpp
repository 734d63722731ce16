// The sample copies the fuzz targets and benchmarks work in: made under
// TMPDIR, named after their process, and those of a process that died
// before it could remove its own are swept at the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/runkit.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

TEST(SampleCopy, MadeUnderTmpdirAndSweptWhenItsProcessIsGone)
{
    ejt::tmpdir t;
    const char *old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    ::setenv("TMPDIR", t.path.c_str(), 1);
    // A process that is gone.
    pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    std::string mine = ejt::sample_copy(std::string(EJ_BINARY_DIR) + "/sample", "ejcopytest");
    const std::string stale = t / ("ejcopytest-" + std::to_string(dead) + "-abc123"),
                      other = t / "ejcopytest-x-abc123", unrelated = t / ("ejother-" + std::to_string(dead) + "-q");
    for (const std::string &d : {stale, other, unrelated})
        fs::create_directories(d + "/tmp");
    ejt::sweep_stale_copies("ejcopytest");
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(mine.rfind(t.path.string() + "/ejcopytest-" + std::to_string(::getpid()) + "-", 0), 0u) << mine;
    EXPECT_TRUE(fs::is_directory(mine + "/locks")) << "the copy of a running process was swept";
    EXPECT_FALSE(fs::exists(stale)) << "the copy of a process that is gone was left";
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(unrelated));
}

} // namespace
