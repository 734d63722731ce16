// Test helpers: engine configuration keys in a private registry root.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "ejmtdic.h"
#include "support/runkit.h"
#include "support/scratch.h"

namespace ejt {

// Makes the configuration values visible to the engine under the returned
// key name: written as the key file of a private registry root (made the
// current user's root for this process) and, for the engine's reads while
// no key is set, into the environment.  An empty value removes the name.
inline std::string make_key(const std::map<std::string, std::string> &values)
{
    static tmpdir root;
    for (const char *n : {"EJPATH", "EJTMPDIR", "EJPATH_TECH", "EJPATH_USER", "EJPATH_CTL",
                          "MESSAGE_PRINT_LANG", "INIT_LOG_FILE", "EMORPH_PROPN", "EJLOCKDIR"})
        unsetenv(n);
    // The run's own lock folder unless the test names another one: no
    // engine of a test locks in the shared default folder.
    std::map<std::string, std::string> kept;
    if (!values.count("EJLOCKDIR") && !run_lockdir().empty()) {
        setenv("EJLOCKDIR", run_lockdir().c_str(), 1);
        kept.emplace("EJLOCKDIR", run_lockdir());
    }
    for (const auto &[k, v] : values)
        if (!v.empty()) {
            setenv(k.c_str(), v.c_str(), 1);
            kept.emplace(k, v);
        }
    EXPECT_FALSE(write_key(root.str(), "ejtest", kept).empty()) << "test key under " << root.str();
    return "HKEY_CURRENT_USER\\ejtest";
}

// The key of the compiled sample folder, with SCRATCH as the work and lock
// folder and the further values added (see make_key).
inline std::string sample_key(const std::string &scratch,
                              const std::map<std::string, std::string> &more = {})
{
    std::map<std::string, std::string> values = {
        {"EJPATH", std::string(EJ_BINARY_DIR) + "/sample"}, {"EJTMPDIR", scratch}, {"EJLOCKDIR", scratch}};
    for (const auto &[k, v] : more)
        values[k] = v;
    return make_key(values);
}

// Starts the engine once on the compiled sample folder, as an EUC-JP
// caller, and shuts it down.  A start-up that fails keeps what it had taken
// (its key, its caller's code, its lock table with the lock folder it read)
// until one succeeds, so a test that leaves a failed start-up behind calls
// this to hand a clean engine to the next test.
inline void settle_engine()
{
    tmpdir work;
    std::string key = sample_key(work.str());
    EXPECT_EQ(start_engine(key), 0) << ejmtdic_get_last_error();
    EXPECT_EQ(ejmtdic_terminate(), 0);
    make_key({});
}

// A test suite that runs with the engine started once on the compiled
// sample folder, with a scratch work and lock folder.
class SampleEngineSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new tmpdir;
        ASSERT_EQ(start_engine(sample_key(dir->str())), 0) << ejmtdic_get_last_error();
    }
    static void TearDownTestSuite()
    {
        ejmtdic_terminate();
        delete dir;
        dir = nullptr;
    }
    static inline tmpdir *dir = nullptr;
};

} // namespace ejt
