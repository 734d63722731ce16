// The data tool's text converters between the sources' UTF-8 and the
// engine's EUC-JP, shared by every subcommand.
#include <iconv.h>
#include <string>

#include "tools/ejdata/ejdata.h"

namespace {

bool convert(const char *to, const char *from, std::string_view in, std::string *out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string src(in);
    out->assign(src.size() * 2 + 4, '\0');
    char *ip = src.data(), *op = out->data();
    size_t il = src.size(), ol = out->size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || il != 0)
        return false;
    out->resize(out->size() - ol);
    return true;
}

} // namespace

bool ejd_utf8_to_eucjp(std::string_view in, std::string *out) { return convert("EUC-JP", "UTF-8", in, out); }
bool ejd_eucjp_to_utf8(std::string_view in, std::string *out) { return convert("UTF-8", "EUC-JP", in, out); }
