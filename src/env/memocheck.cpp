// The check build's stop (see memocheck.h).
#include "env/memocheck.h"

#include <cstdio>
#include <cstdlib>

// Flushes the report before aborting, since abort need not flush open streams, and so never
// returns to the caller.
void memocheck_fail(const char *cache, const std::string &fast, const std::string &slow)
{
    std::fprintf(stderr, "memo check: %s: kept answer %s, slow answer %s\n", cache, fast.c_str(),
                 slow.c_str());
    std::fflush(stderr);
    std::abort();
}
