// The registry stand-in and the process environment.
//
// The engine's configuration values come from string values under a
// registry key.  Here a key is a small text file of NAME=value lines:
//
//   <hive root>/<part1>/<part2>/.../<last part>.key
//
// where the key path's parts are separated by backslashes (a '/' also
// separates).  Each hive has one root folder, chosen by an environment
// variable of the project's own so that tests and the host program can use
// private roots:
//
//   hive            variable           default root
//   local machine   EJMT_REG_MACHINE   /etc/ejmtdic/registry
//   current user    EJMT_REG_USER      $XDG_CONFIG_HOME/ejmtdic/registry,
//                                      else $HOME/.config/ejmtdic/registry
//
// A key path is outside input: an empty part, ".", "..", or a path that
// begins with a separator could name a file outside the root, so such a key
// is treated as a key that does not exist.
//
// Key file lines: "NAME=value".  Blanks around NAME and before the value
// are dropped, a CR before the line end is dropped, the rest of the line is
// the value.  Lines starting with '#' or ';', blank lines and lines without
// '=' are ignored; of two lines with the same name the first counts.  Names
// are compared exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum { PLAT_HIVE_MACHINE = 0, PLAT_HIVE_USER = 1 };

// Results of plat_reg_query.
enum {
    PLAT_REG_OK = 0,
    PLAT_REG_NOKEY = 1,      // the key cannot be opened (missing, refused path)
    PLAT_REG_NOVALUE = 2,    // the key holds no value of that name
    PLAT_REG_MOREDATA = 3,   // the value and its NUL do not fit the buffer
};

// The key file of `keypath` under `hive`; false (and `out` empty) when the
// hive has no root or the path is refused.
bool plat_reg_keyfile(int hive, const char *keypath, std::string *out);

// Reads value `name` of the key into `buf` (`size` bytes, NUL included).
// One of the PLAT_REG_* results; `buf` is only written on PLAT_REG_OK.
int plat_reg_query(int hive, const char *keypath, const char *name, char *buf, size_t size);
// plat_reg_query in two steps: the key file's text (false: PLAT_REG_NOKEY),
// and a value looked up in such a text.
bool plat_reg_read(int hive, const char *keypath, std::string *text);
int plat_reg_lookup(std::string_view text, const char *name, char *buf, size_t size);

// The process environment's value of `name`, or nullptr.
const char *plat_getenv(const char *name);
