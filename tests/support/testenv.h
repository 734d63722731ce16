// Test helpers: private scratch folders and engine configuration keys.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace ejt {

// A fresh folder under the system's temporary folder, removed at scope end.
struct tmpdir {
    std::filesystem::path path;
    tmpdir()
    {
        char tmpl[] = "/tmp/ejtest.XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~tmpdir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
    std::string operator/(const std::string &name) const { return (path / name).string(); }
};

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream f(path, std::ios::binary);
    f << content;
}

// Makes the configuration values visible to the engine under the returned
// key name (the values the engine reads with its configuration lookup).
// An empty value removes the name.
inline std::string make_key(const std::map<std::string, std::string> &values)
{
    for (const char *n : {"EJPATH", "EJTMPDIR", "EJPATH_TECH", "EJPATH_USER", "EJPATH_CTL",
                          "MESSAGE_PRINT_LANG", "INIT_LOG_FILE", "EMORPH_PROPN"})
        unsetenv(n);
    for (const auto &[k, v] : values)
        if (!v.empty())
            setenv(k.c_str(), v.c_str(), 1);
    return "ejtest";
}

} // namespace ejt
