// Registry stand-in: key files under per-hive roots (see plat_reg.h).
#include "plat/plat_reg.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plat/plat_file.h"

namespace {

// Maps a hive and key path to a file name, loads that file whole and scans its text for one
// NAME=value line. plat_reg_query chains the steps: plat_reg_read gets the name from
// plat_reg_keyfile and loads the text, then plat_reg_lookup searches it. No text is kept between
// calls, so a caller wanting several values can read once and look up repeatedly.
constexpr size_t REG_FILE_MAX = 64 * 1024;   // a key file larger than this is refused

// A variable set to an empty string counts as unset. Any hive number other than PLAT_HIVE_MACHINE
// is handled as the user hive, the one that can end up without a root.
bool reg_root(int hive, std::string *root)
{
    const char *v = plat_getenv(hive == PLAT_HIVE_MACHINE ? "EJMT_REG_MACHINE" : "EJMT_REG_USER");
    if (v && *v) {
        *root = v;
        return true;
    }
    if (hive == PLAT_HIVE_MACHINE) {
        *root = "/etc/ejmtdic/registry";
        return true;
    }
    if ((v = plat_getenv("XDG_CONFIG_HOME")) && *v) {
        *root = std::string(v) + "/ejmtdic/registry";
        return true;
    }
    if ((v = plat_getenv("HOME")) && *v) {
        *root = std::string(v) + "/.config/ejmtdic/registry";
        return true;
    }
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool plat_reg_keyfile(int hive, const char *keypath, std::string *out)
{
    out->clear();
    if (!keypath || !*keypath)
        return false;
    std::string path;
    if (!reg_root(hive, &path))
        return false;
    std::string_view rest(keypath);
    // Each part is checked before it joins the path: "a\b" gives <root>/a/b.key, while "a\" leaves
    // an empty last part and is refused with `out` still empty.
    while (true) {
        size_t cut = rest.find_first_of("\\/");
        std::string_view part = rest.substr(0, cut);
        if (part.empty() || part == "." || part == "..")
            return false;
        path += '/';
        path += part;
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    path += ".key";
    *out = std::move(path);
    return true;
}

bool plat_reg_read(int hive, const char *keypath, std::string *text)
{
    std::string file;
    return plat_reg_keyfile(hive, keypath, &file) && plat_read_file(file.c_str(), text, REG_FILE_MAX);
}

int plat_reg_lookup(std::string_view all, const char *name, char *buf, size_t size)
{
    if (!name || !*name)
        return PLAT_REG_NOVALUE;
    while (!all.empty()) {
        size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        // Without the npos case, nl + 1 would wrap to 0 and an unmatched last line would be
        // scanned forever.
        all.remove_prefix(nl == std::string_view::npos ? all.size() : nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view t = trim(line);
        if (t.empty() || t.front() == '#' || t.front() == ';')
            continue;
        size_t eq = line.find('=');
        // Splits at the first '=', so "A = b=c" has the name "A" and the value "b=c".
        if (eq == std::string_view::npos || trim(line.substr(0, eq)) != name)
            continue;
        std::string_view val = line.substr(eq + 1);
        while (!val.empty() && is_blank(val.front()))
            val.remove_prefix(1);
        if (val.find('\0') != std::string_view::npos)
            val = val.substr(0, val.find('\0'));
        // Seven characters need a size of 8, and size 0 always ends here, before `buf` is touched.
        if (val.size() + 1 > size)
            return PLAT_REG_MOREDATA;
        std::memcpy(buf, val.data(), val.size());
        buf[val.size()] = '\0';
        return PLAT_REG_OK;
    }
    return PLAT_REG_NOVALUE;
}

int plat_reg_query(int hive, const char *keypath, const char *name, char *buf, size_t size)
{
    std::string text;
    if (!plat_reg_read(hive, keypath, &text))
        return PLAT_REG_NOKEY;
    return plat_reg_lookup(text, name, buf, size);
}

const char *plat_getenv(const char *name) { return name ? std::getenv(name) : nullptr; }
