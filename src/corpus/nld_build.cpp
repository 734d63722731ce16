// Builder of the no-learn list (nld_build.h): the list is made through the
// engine's own open and add, so the file is what the engine would write.
#include "corpus/nld_build.h"

#include <cerrno>
#include <cstring>

#include "corpus/nld.h"
#include "corpus/nld_layout.h"
#include "env/srcline_build.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

int nld_build(const char *src, const char *out, nld_conv_fn conv, std::string *err)
{
    std::string text;
    if (!plat_read_file(src, &text, 1 << 24)) {
        *err = "cannot read " + std::string(src) + ": " + std::strerror(errno);
        return 1;
    }
    return nld_build_text(text, src, out, conv, err);
}

int nld_build_text(std::string_view text, const std::string &src, const char *out, nld_conv_fn conv,
                   std::string *err)
{
    if (plat_exists(out) && plat_unlink(out) != 0) {
        *err = "cannot write " + std::string(out) + ": " + std::strerror(errno);
        return 1;
    }
    errno = 0;
    if (!nld_openpath(out, 0, 2)) {
        *err = "cannot write " + std::string(out) + ": " + (errno ? std::strerror(errno) : "cannot create the list");
        return 1;
    }
    int rc = 0;
    int lineno = 0;
    std::string_view rest = text, view;
    while (rc == 0 && ejd_srcline(&rest, &lineno, &view)) {
        std::string line(view);
        std::string euc;
        auto fail = [&](const char *why) {
            *err = src + ":" + std::to_string(lineno) + ": " + why + ": " + line;
            rc = 1;
        };
        if (!conv(line, &euc))
            fail("no EUC-JP form");
        else if (euc.size() > NLD_MAXWORD)
            fail("word of 256 bytes or more");
        else if (nld_active() >= NLD_MAXACTIVE)
            fail("more than 1024 words");
        else if (!nld_add(euc.c_str()))
            fail("duplicate word");
    }
    if (!nld_close(2) && rc == 0) {
        *err = std::string(out) + ": cannot close the list";
        rc = 1;
    }
    if (rc != 0)
        plat_unlink(out);
    return rc;
}
