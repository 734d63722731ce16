// Fuzz target: the programs' text converter over arbitrary bytes in every
// pair of codes.  Checks what the messages and the data tool rely on: a
// fault lies inside the input, the text before a UTF-8 fault is itself
// well-formed, the escaped form of any bytes is well-formed UTF-8 without
// control characters, the replacing form never fails, and the host's form
// (the geta mark and nearest forms) is always EUC-JP that converts back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "progs/common/ejconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view in(reinterpret_cast<const char *>(data), size);
    size_t len = 0;
    size_t bad = ejconv_utf8_check(in, &len);
    if (bad != std::string_view::npos) {
        if (bad >= size || len == 0 || bad + len > size)
            std::abort();
        if (ejconv_utf8_check(in.substr(0, bad)) != std::string_view::npos)
            std::abort();
    }
    std::string esc = ejconv_escape(in);
    if (ejconv_utf8_check(esc) != std::string_view::npos)
        std::abort();
    for (unsigned char ch : esc)
        if ((ch < 0x20 && ch != '\t') || ch == 0x7F)
            std::abort();
    const ejconv_code codes[] = {EJCONV_UTF8, EJCONV_EUCJP, EJCONV_SJIS};
    for (ejconv_code from : codes)
        for (ejconv_code to : codes) {
            std::string out;
            ejconv_fault f;
            int rc = ejconv(from, to, in, &out, &f);
            if (rc != f.what || (rc != EJCONV_OK && rc != EJCONV_NOCODE && (f.offset >= size || f.length == 0 ||
                                                                          f.offset + f.length > size)))
                std::abort();
            ejconv_subst(from, to, in, &out);
        }
    std::string euc, back;
    ejconv_replace(EJCONV_UTF8, EJCONV_EUCJP, in, &euc, "\xA2\xAE", ejconv_nearest_ascii);
    if (ejconv(EJCONV_EUCJP, EJCONV_UTF8, euc, &back) != EJCONV_OK)
        std::abort();
    return 0;
}
