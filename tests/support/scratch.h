// The one scratch-folder helper of the tests: a fresh private folder under
// the system's temporary folder, removed with everything in it at scope
// end, and whole-file reads and writes of small texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ejt {

// The lock folder every process of this test program is given (EJLOCKDIR,
// inside the program's run folder, support/runroot.cpp); "" when none
// could be made.
std::string run_lockdir();

struct tmpdir {
    std::filesystem::path path;
    tmpdir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ejtest.XXXXXX").string();
        if (const char *p = mkdtemp(tmpl.data()))
            path = p;
        else
            ADD_FAILURE() << "cannot make a scratch folder";
    }
    ~tmpdir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    tmpdir(const tmpdir &) = delete;
    tmpdir &operator=(const tmpdir &) = delete;
    std::string str() const { return path.string(); }
    std::string operator/(const std::string &name) const { return (path / name).string(); }
};

// Writes `content` as the whole file `path`, making its folders.
inline void write_file(const std::string &path, const std::string &content)
{
    std::filesystem::path p(path);
    if (p.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
    EXPECT_TRUE(f.good()) << path;
}

// The whole file `path`; "" when it cannot be read.
inline std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace ejt
