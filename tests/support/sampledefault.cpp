// Linked into every test program: the program, and every ejmt it runs, uses
// the build's sample data unless a test names another folder.  Without
// --dic ejmt takes the English data set where one is built beside it, and
// no test's result may depend on whether it is.
#include <cstdlib>

namespace {

const int pinned = ::setenv("EJMT_DICDIR", EJ_BINARY_DIR "/sample", 1);

} // namespace
