// The run folder of a test program: made before any test starts, under
// the temporary root ($TMPDIR, else /tmp), and removed with everything in
// it when the program ends.  Every process a test starts inherits its
// "tmp" as TMPDIR and its "locks" as EJLOCKDIR, so that nothing such a
// process makes (the host's key and work folders, lock files) lands
// outside the test's scratch.  The run folder is searchable and both
// folders in it are writable by everybody with the sticky bit (as /tmp
// is), so that the processes a test runs as other users have them too.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch.h"

namespace {

struct runroot {
    std::string root;
    pid_t owner = -1;
    runroot()
    {
        const char *t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t && t[0] == '/' ? t : "/tmp") + "/ejtest-run.XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return;
        root = tmpl;
        owner = ::getpid();
        ::chmod(root.c_str(), 0755);
        for (const char *sub : {"/tmp", "/locks"}) {
            std::string d = root + sub;
            ::mkdir(d.c_str(), 0700);
            ::chmod(d.c_str(), 01777);
        }
        ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        ::setenv("EJLOCKDIR", (root + "/locks").c_str(), 1);
    }
    ~runroot()
    {
        // Only the program itself: a forked child that exits leaves it.
        std::error_code ec;
        if (!root.empty() && ::getpid() == owner)
            std::filesystem::remove_all(root, ec);
    }
};

runroot the_run;

} // namespace

std::string ejt::run_lockdir() { return the_run.root.empty() ? "" : the_run.root + "/locks"; }
