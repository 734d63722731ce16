// The host program's private registry key.
//
// ejmt names its dictionary folder to the engine through a registry key of
// its own, written in a private root of the registry stand-in (a fresh
// folder under $TMPDIR, made the current user's root through
// EJMT_REG_USER), so nobody edits key files by hand.  Key files are
// "NAME=value" lines (docs/registry.md).  The key serves both start-up
// functions: "HKEY_CURRENT_USER\ejmt" for ejmtdic_initialize and its "\EJ"
// subkey for ejmtdic_initialize_for_db.
//
// The private root is "$TMPDIR/ejmt-reg-<pid>-XXXXXX".  It also holds the
// engine's start-up failure log (unless --log names one) and, when the
// dictionary folder has no writable "tmp" of its own, the work folder:
// nothing is ever created in the dictionary folder.  The root is removed on
// a normal exit and when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the
// program; a process killed outright (SIGKILL) leaves it behind, and every
// setup removes the roots (of this user) whose process no longer exists.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ejmt_keyopts {
    std::string dicdir;    // EJPATH; empty: ejmt_key_defaultdir()
    std::string tmpdir;    // EJTMPDIR (created when missing); empty: <dicdir>/tmp
                           // when it exists and can be written, else a
                           // private one in the root
    std::string logfile;   // INIT_LOG_FILE; empty: one in the private root
    std::vector<std::pair<std::string, std::string>> extra;   // further values
    bool make_user = false;  // make the user's own data folder when missing
                             // (a command that writes user data; ejmt_user.h)
};

// Writes the key and points the current user's root at it; EJPATH_USER
// names the user's own data folder when there is one to use (ejmt_user.h).
// 0 with the key text (to pass to ejmtdic_initialize) in *key; 1 with the
// reason in *err (folder missing, the user folder cannot be made, a value
// holding a line break or 256 bytes or more, the root or a file cannot be
// written).
int ejmt_key_setup(const ejmt_keyopts &opts, std::string *key, std::string *err);
// Engine messages in English unless the locale (LC_ALL, LC_MESSAGES,
// LANG, the first set) asks for Japanese: adds MESSAGE_PRINT_LANG to the
// options' values unless they name it already.
void ejmt_key_locale(ejmt_keyopts *opts);
// The lock folder of the environment: adds EJLOCKDIR from the environment
// to the options' values unless they name it already, so that the
// programs meet the processes of the engine's other hosts (which read it
// there) in one lock folder.
void ejmt_key_lockdir(ejmt_keyopts *opts);
// Adds a "--set NAME=VALUE" value to the options; false (nothing added)
// when there is no '=' or the name is empty.
bool ejmt_key_setting(const std::string &nv, ejmt_keyopts *opts);
// The locale's message language, the lock folder and then the key
// (ejmt_key_locale, ejmt_key_lockdir, ejmt_key_setup): 0 with the key text in *key; 1 after printing
// "WHO: reason" on stderr.
int ejmt_key_prepare(ejmt_keyopts *opts, const char *who, std::string *key);
// Removes the key files and the private root.  Safe to call twice.
void ejmt_key_remove();
// The (absolute) dictionary folder and the failure log the last successful
// setup named; "" before one.
const std::string &ejmt_key_dicdir();
// The folder of the user data the last setup named: the user's own folder,
// or the dictionary folder when that serves; "" before a setup.
const std::string &ejmt_key_userdir();
const std::string &ejmt_key_logfile();
// The dictionary folder the host uses by default: $EJMT_DICDIR when set;
// else the English data set "english" beside the program (the build tree,
// where it is built), else "sample" beside it; else the installed
// share/ejmtdic/english relative to the program, where it is installed,
// else the installed share/ejmtdic/sample.
const char *ejmt_key_defaultdir();
// The compiled sample data the program finds: "sample" beside it (the build
// tree), else the installed share/ejmtdic/sample; "" when neither is there.
std::string ejmt_key_sampledir();
