// Small helpers shared by the configuration, path and settings tests: a
// private temporary folder, whole-file reads and writes, the environment
// variables the engine reads, and the ejdata tool.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cfgt {

namespace fs = std::filesystem;

// Every variable the configuration reader might see; cleared per test.
inline const char *const cfg_vars[] = {
    "EJPATH", "EJTMPDIR", "EJPATH_TECH", "EJPATH_USER", "EJPATH_CTL", "JEPATH", "CJPATH",
    "JEPATH_TECH", "JEPATH_USER", "JEPATH_CTL", "INIT_LOG_FILE", "QMXMT_HKEY_MODE",
    "EJMT_REG_MACHINE", "EJMT_REG_USER",
};

inline void clear_cfg_env()
{
    for (const char *v : cfg_vars)
        ::unsetenv(v);
}

inline void put_env(const char *name, const std::string &value) { ::setenv(name, value.c_str(), 1); }

struct tempdir {
    fs::path path;
    tempdir()
    {
        std::string tmpl = (fs::temp_directory_path() / "ejcfg-XXXXXX").string();
        char *p = ::mkdtemp(tmpl.data());
        EXPECT_NE(p, nullptr);
        path = tmpl;
    }
    ~tempdir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string &rel) const { return (path / rel).string(); }
    std::string str() const { return path.string(); }
};

inline void write_file(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    ASSERT_TRUE(f.good()) << path;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs `ejdata custom src out`; the exit status.
inline int ejdata_custom(const std::string &src, const std::string &out)
{
    std::string cmd = std::string("'") + EJDATA_EXE + "' custom '" + src + "' '" + out + "' 2>/dev/null";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

} // namespace cfgt
