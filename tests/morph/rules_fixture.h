// Test helpers for the rule files: building them with ejdata from small
// sources at test time and pointing the base search path at a folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/testenv.h"

namespace ejt {

// Runs ejdata with the arguments; its exit status.  Messages go to `log`.
inline int ejdata(const std::string &args, const std::string &log = "/dev/null")
{
    std::string cmd = std::string(EJDATA_EXE) + " " + args + " >" + log + " 2>&1";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline void write_bytes(const std::string &path, const std::vector<uint8_t> &b)
{
    write_file(path, std::string(b.begin(), b.end()));
}

inline std::string src(const std::string &name) { return std::string(EJ_SOURCE_DIR) + "/data/" + name; }

// Builds the three sample rule files into folder d (0 on success).
inline int build_sample_rules(const tmpdir &d)
{
    return ejdata("lextbl " + src("ejlextbl.txt") + " -o " + (d / "ejlextbl.dic")) |
           ejdata("filrule " + src("efilrule.txt") + " -o " + (d / "efilrule.dic")) |
           ejdata("ichie --lextbl " + src("ejlextbl.txt") + " -o " + (d / "ichie.dic") + " " + src("ichie.rul"));
}

} // namespace ejt
