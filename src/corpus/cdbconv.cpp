// The corpus files' text conversions (cdbconv.h).
#include "corpus/cdbconv.h"

#include <cstring>

#include "env/jcode.h"

// Forwards the corpus text conversions to the kc converters, passing their result codes back
// except in the string form.
int cdb_sjis2euc(const char *sj, char *out, size_t size) { return kcsjstr2euc(sj, out, size); }
int cdb_euc2sjis(const char *euc, char *out, size_t size) { return kceucstr2sj(euc, out, size); }

std::string cdb_euc2sjis_str(const std::string &euc)
{
    // One byte more for the terminator.
    std::string out(euc.size() + 1, '\0');
    kceucstr2sj(euc.c_str(), out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}
