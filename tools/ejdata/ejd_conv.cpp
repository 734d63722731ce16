// The data tool's text converters between the sources' UTF-8 and the
// engine's EUC-JP, shared by every subcommand (and by the host's corpus
// commands).  Strict: a text that does not convert is refused, and its
// first bad character is kept so the message can name it.
#include <string>

#include "tools/ejdata/ejdata.h"
#include "tools/textconv/ejconv.h"

namespace {

std::string last_fault;

bool convert(ejconv_code from, ejconv_code to, std::string_view in, std::string *out)
{
    ejconv_fault f;
    if (ejconv(from, to, in, out, &f) == EJCONV_OK)
        return true;
    std::string what = ejconv_describe(in.substr(f.offset), f.length);
    if (f.what == EJCONV_INVALID)
        last_fault = "the bytes " + ejconv_escape(in.substr(f.offset, f.length)) + " are not " +
                     (from == EJCONV_UTF8 ? "UTF-8" : "EUC-JP");
    else if (f.what == EJCONV_NOFORM)
        last_fault = from == EJCONV_UTF8 ? what : "the bytes " + what;
    else
        last_fault = "the system has no converter";
    return false;
}

} // namespace

bool ejd_utf8_to_eucjp(std::string_view in, std::string *out) { return convert(EJCONV_UTF8, EJCONV_EUCJP, in, out); }
bool ejd_eucjp_to_utf8(std::string_view in, std::string *out) { return convert(EJCONV_EUCJP, EJCONV_UTF8, in, out); }
const std::string &ejd_conv_fault() { return last_fault; }
