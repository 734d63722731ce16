// Configuration values from the registry key or the environment (see rval.h).
#include "env/rval.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "plat/plat.h"
#include "plat/plat_file.h"
#include "plat/plat_reg.h"

namespace {
// Answers configuration look-ups from one selected registry key, or from the process environment
// while none is selected. rsetkey splits a path into a hive and the rest, and rgetval queries that
// pair, afresh on each call or, during a hold, from text read once. All of this state is shared by
// the whole process without locking here, and one registry answer overwrites the last.
int rkeyset = 0;
char *rkey = nullptr;            // the key path: rkeybuf or an allocated copy
char rkeybuf[RVAL_BUFSZ];
int rhive = PLAT_HIVE_USER;
char rvalbuf[RVAL_BUFSZ];

// While held, the key's text as first read (`rheld_ok` once read).
bool rheld = false;
bool rheld_ok = false;
std::string rheld_text;

constexpr char LM_PREFIX[] = "HKEY_LOCAL_MACHINE\\";   // 19 bytes
constexpr char CU_PREFIX[] = "HKEY_CURRENT_USER\\";    // 18 bytes
} // namespace

int rsetkey(const char *path)
{
    if (!path || !*path) {
        rclrkey();
        return 1;
    }
    if (rkeyset)
        rclrkey();
    rheld_ok = false;
    rhive = PLAT_HIVE_USER;
    const char *kp;
    // sizeof counts the closing NUL, hence the - 1: 19 characters are compared and skipped, so
    // HKEY_LOCAL_MACHINE\Soft leaves Soft.
    if (!std::strncmp(path, LM_PREFIX, sizeof LM_PREFIX - 1)) {
        rhive = PLAT_HIVE_MACHINE;
        kp = path + sizeof LM_PREFIX - 1;
    } else if (!std::strncmp(path, CU_PREFIX, sizeof CU_PREFIX - 1)) {
        kp = path + sizeof CU_PREFIX - 1;
    } else {
        kp = path;
        const char *mode = plat_getenv("QMXMT_HKEY_MODE");
        if (mode && std::strcmp(mode, "USER") != 0)
            rhive = PLAT_HIVE_MACHINE;
    }
    size_t n = std::strlen(kp);
    // n leaves out the NUL: a path of 255 bytes still fits the static buffer, one of 256 goes to
    // the heap.
    if (n < sizeof rkeybuf) {
        std::memcpy(rkeybuf, kp, n + 1);
        rkey = rkeybuf;
    } else {
        rkey = static_cast<char *>(plat_malloc(n + 1));
        if (!rkey)
            return 1;
        std::memcpy(rkey, kp, n + 1);
    }
    // Set last, so a failed allocation above leaves no key set and look-ups stay on the
    // environment.
    rkeyset = 1;
    return 0;
}

const char *rgetval(const char *name)
{
    if (!rkeyset)
        return plat_getenv(name);
    if (rheld) {
        // A failed read leaves rheld_ok false, so the next look-up of the same hold tries again.
        if (!rheld_ok)
            rheld_ok = plat_reg_read(rhive, rkey, &rheld_text);
        if (!rheld_ok || plat_reg_lookup(rheld_text, name, rvalbuf, sizeof rvalbuf) != PLAT_REG_OK)
            return nullptr;
        return rvalbuf;
    }
    if (plat_reg_query(rhive, rkey, name, rvalbuf, sizeof rvalbuf) != PLAT_REG_OK)
        return nullptr;
    return rvalbuf;
}

static unsigned rheld_gen = 0;

unsigned rval_held() { return rheld ? rheld_gen : 0; }

void rval_hold(int on)
{
    // Zero means not held, so the counter skips it on wrapping.
    if (++rheld_gen == 0)
        rheld_gen = 1;
    rheld = on != 0;
    rheld_ok = false;
    rheld_text.clear();
}

int rclrkey()
{
    rheld_ok = false;
    // Only a heap copy may be freed; rkeybuf is static.
    if (rkeyset && rkey != rkeybuf)
        plat_free(rkey);
    rkey = nullptr;
    rkeyset = 0;
    return 0;
}

const char *rkeypath() { return rkeyset ? rkey : nullptr; }
int rkeyhive() { return rkeyset ? rhive : -1; }

// Repeats the look-up with its own text and buffer, so a pointer from rgetval and the held reading
// both survive the call.
bool rkeywhy(const char *name, std::string *file, std::string *why, bool *readable)
{
    *readable = false;
    if (!rkeyset)
        return false;
    if (!plat_reg_keyfile(rhive, rkey, file)) {
        *file = rkey;
        *why = rhive == PLAT_HIVE_MACHINE
                   ? "key path names no key file (an empty, \".\" or \"..\" part)"
                   : "key path names no key file (an empty, \".\" or \"..\" part, or no registry root: "
                     "EJMT_REG_USER, XDG_CONFIG_HOME and HOME unset)";
        return true;
    }
    std::string text;
    if (!plat_reg_read(rhive, rkey, &text)) {
        *why = "key file cannot be read: " + plat_errtext(errno);
        return true;
    }
    *readable = true;
    char buf[RVAL_BUFSZ];
    int r = plat_reg_lookup(text, name, buf, sizeof buf);
    *why = r == PLAT_REG_MOREDATA ? "key file's " + std::string(name) + " is 256 bytes or longer"
                                  : "key file has no " + std::string(name);
    return true;
}
