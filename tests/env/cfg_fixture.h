// Small helpers shared by the configuration, path and settings tests: the
// environment variables the engine reads and the ejdata tool (scratch
// folders and whole-file reads and writes come from support/scratch.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch.h"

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

using tempdir = ejt::tmpdir;

using ejt::read_file;
using ejt::write_file;

// Runs `ejdata custom src out`; the exit status.
inline int ejdata_custom(const std::string &src, const std::string &out)
{
    std::string cmd = std::string("'") + EJDATA_EXE + "' custom '" + src + "' '" + out + "' 2>/dev/null";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

} // namespace cfgt
