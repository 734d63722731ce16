// Builder of the no-learn list (nld_build.h): the list is made through the
// engine's own open and add, so the file is what the engine would write.
#include "corpus/nld_build.h"

#include <cerrno>
#include <cstring>
#include <set>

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

int nld_check_text(std::string_view text, const std::string &src, nld_conv_fn conv, std::string *err)
{
    std::set<std::string> seen;
    int lineno = 0;
    std::string_view rest = text, view;
    while (ejd_srcline(&rest, &lineno, &view)) {
        std::string line(view);
        std::string euc;
        const char *why = nullptr;
        if (!conv(line, &euc))
            why = "no EUC-JP form";
        else if (euc.size() > NLD_MAXWORD)
            why = "word of 256 bytes or more";
        else if (seen.size() >= NLD_MAXACTIVE)
            why = "more than 1024 words";
        else if (!seen.insert(euc).second)
            why = "duplicate word";
        if (why) {
            *err = src + ":" + std::to_string(lineno) + ": " + why + ": " + line;
            return 1;
        }
    }
    return 0;
}

int nld_build_text(std::string_view text, const std::string &src, const char *out, nld_conv_fn conv,
                   std::string *err)
{
    // A list that would be refused leaves the output as it was, and makes
    // no lock file beside it.
    if (nld_check_text(text, src, conv, err) != 0)
        return 1;
    // The new list is made whole in a temporary beside the output (under
    // the output's own lock file) and then renamed over it: until the
    // rename the old list stays as it was.
    plat_sweep_tmp(out, false);
    std::string tmp = plat_tmp_name(out);
    auto cannot = [&](int e) {
        *err = "cannot write " + std::string(out) + ": " + std::strerror(e);
        if (e == ENOSPC)
            *err += ": a no-learn list is " + std::to_string(NLD_MAXSIZE >> 20) + " MB long while it is open";
        return 1;
    };
    errno = 0;
    if (!nld_openpath(tmp.c_str(), 0, 2, out)) {
        int e = errno;
        plat_unlink(tmp.c_str());
        if (!e) {
            *err = "cannot write " + std::string(out) + ": cannot create the list";
            return 1;
        }
        return cannot(e);
    }
    int rc = 0;
    int lineno = 0;
    std::string_view rest = text, view;
    while (rc == 0 && ejd_srcline(&rest, &lineno, &view)) {
        std::string line(view);
        std::string euc;
        if (!conv(line, &euc) || !nld_add(euc.c_str())) {
            *err = src + ":" + std::to_string(lineno) + ": cannot add: " + line;
            rc = 1;
        }
    }
    if (!nld_close(2) && rc == 0) {
        *err = std::string(out) + ": cannot close the list";
        rc = 1;
    }
    if (rc == 0 && plat_rename(tmp.c_str(), out) != 0)
        rc = cannot(errno);
    if (rc != 0) {
        plat_unlink(tmp.c_str());
        return rc;
    }
    std::string o(out);
    size_t slash = o.rfind('/');
    plat_fsync_dir(slash == std::string::npos ? "." : slash == 0 ? "/" : o.substr(0, slash).c_str());
    return 0;
}
