// Text conversion at the edge of the command-line programs (see
// ejmt_conv.h), over the programs' shared converter.
#include "progs/common/ejmt_conv.h"

#include <strings.h>

#include "progs/common/ejconv.h"
#include "src/env/dsplit.h"

namespace {

// Shared by both strict directions and replaced at each failure. A success does not clear it, so
// it describes the latest call only right after a false return.
std::string last_fault;

// The strict conversion: false, the first bad character described in
// last_fault, when the text does not all convert.
bool convert(ejconv_code from, ejconv_code to, std::string_view in, std::string *out)
{
    ejconv_fault f;
    if (ejconv(from, to, in, out, &f) == EJCONV_OK)
        return true;
    std::string what = ejconv_describe(in.substr(f.offset), f.length);
    // Naming every source but UTF-8 as EUC-JP holds because the two callers below pass only those
    // two; a Shift_JIS source would need its own name here.
    if (f.what == EJCONV_INVALID)
        last_fault = "the bytes " + ejconv_escape(in.substr(f.offset, f.length)) + " are not " +
                     (from == EJCONV_UTF8 ? "UTF-8" : "EUC-JP");
    else if (f.what == EJCONV_NOFORM)
        last_fault = from == EJCONV_UTF8 ? what : "the bytes " + what;
    else
        last_fault = "the system has no converter";
    return false;
}

// The converter's code for an iconv-style name; false for another code.
bool code_of(const char *name, ejconv_code *c)
{
    if (!strcasecmp(name, "UTF-8") || !strcasecmp(name, "UTF8"))
        *c = EJCONV_UTF8;
    else if (!strcasecmp(name, "EUC-JP") || !strcasecmp(name, "EUCJP"))
        *c = EJCONV_EUCJP;
    else if (!strcasecmp(name, "CP932") || !strcasecmp(name, "SHIFT_JIS") || !strcasecmp(name, "SJIS"))
        *c = EJCONV_SJIS;
    else
        return false;
    return true;
}

} // namespace

std::string ejmt_conv(const std::string &in, const char *to, const char *from)
{
    ejconv_code f, t;
    // When `from` is unknown, `t` is never set, but the return comes before either is read.
    if (!code_of(from, &f) || !code_of(to, &t))
        return in;
    std::string out;
    ejconv_subst(f, t, in, &out, '?');
    return out;
}

// On false, *out still holds the text converted before the fault. The reason goes to *why alone,
// so ejmt_conv_fault() is not affected.
bool ejmt_arg_euc(const std::string &in, std::string *out, std::string *why)
{
    ejconv_fault f;
    if (ejconv(EJCONV_UTF8, EJCONV_EUCJP, in, out, &f) == EJCONV_OK)
        return true;
    // The offset counts bytes of the UTF-8 input: for "a☃" it is 1 with length 3, giving "'☃'
    // (U+2603) has no EUC-JP form".
    std::string_view at = std::string_view(in).substr(f.offset);
    *why = f.what == EJCONV_INVALID ? "invalid UTF-8 " + ejconv_escape(at.substr(0, f.length))
                                    : ejconv_describe(at, f.length) + " has no EUC-JP form";
    return false;
}

std::vector<std::string> ejmt_split(const std::string &s, char sep)
{
    // Empty pieces are kept, so "a,,b" split at ',' gives "a", "" and "b".
    return dsplit(s, std::string_view(&sep, 1), true);
}

bool ejmt_utf8_to_euc(std::string_view in, std::string *out) { return convert(EJCONV_UTF8, EJCONV_EUCJP, in, out); }
bool ejmt_euc_to_utf8(std::string_view in, std::string *out) { return convert(EJCONV_EUCJP, EJCONV_UTF8, in, out); }
// The reference is to the shared text, which the next failed strict conversion overwrites; copy it
// to keep it.
const std::string &ejmt_conv_fault() { return last_fault; }
