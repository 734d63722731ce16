// Configuration values: the registry key named by the host, or the
// process environment while no key is set.
//
// This is the one place where the engine reads its directories
// (EJPATH, EJTMPDIR, EJPATH_TECH, EJPATH_USER, EJPATH_CTL), the failure
// log INIT_LOG_FILE, MESSAGE_PRINT_LANG, CHK_CDB_DIR, EMORPH_PROPN and the
// look-up memo's switch EMORPH_MEMO.
//
//   no key --rsetkey(path)--> key set --rclrkey / rsetkey(NULL or "")--> no key
//
// With a key set every value comes from the key alone: a value missing
// there is absent even when the environment defines the name.  The key's
// hive is chosen by its prefix ("HKEY_LOCAL_MACHINE\" or
// "HKEY_CURRENT_USER\", compared case-sensitively); a path without prefix
// goes to the current user's hive unless the environment variable
// QMXMT_HKEY_MODE is set to anything but "USER", which selects the local
// machine's.  Keys live in the registry stand-in of src/plat/plat_reg.h.
#pragma once

#include <string>

constexpr int RVAL_BUFSZ = 256;   // value buffer and static key-path buffer

// Records the key.  0 key set; 1 when path is NULL or empty (the key is
// then cleared) or a long path cannot be copied (no key set).
int rsetkey(const char *path);
// The value of `name`, or nullptr when absent, unreadable, or 256 bytes or
// longer.  A registry value lives in one shared 256-byte buffer, valid
// until the next rgetval; an environment value belongs to the environment.
// Callers copy what they keep and change neither.
const char *rgetval(const char *name);
// Holds the key's values still (start-up, which reads some thirty of them):
// while held, the key is read once and every value comes from that reading;
// rval_hold(0) lets each rgetval read the key again.  Setting or clearing
// the key drops the reading.
void rval_hold(int on);
// 0 while not held, else a number that differs from one hold to the next
// (what other start-up memos of the file system are kept under).
unsigned rval_held();
// Forgets the key; always 0.
int rclrkey();

// The key path below its hive and the hive (PLAT_HIVE_*); nullptr / -1
// while no key is set.
const char *rkeypath();
int rkeyhive();

// Why the key set gives no value of `name`, for the failure log: *file
// receives the key file it was looked for in (the key path itself when it
// names no file) and *why the reason ("key file cannot be read: no such
// file or directory", "key file has no NAME", "key path names no key file
// ..."); false when no key is set.  *readable tells whether the key file
// was read, and so whether its own INIT_LOG_FILE can name the log.
bool rkeywhy(const char *name, std::string *file, std::string *why, bool *readable);
