// The user's own data folder of the host program.
//
// The dictionary folder (the installed sample data, or --dic DIR) is the
// system's: shared, perhaps read-only, replaced by the next install.  What
// a user changes lives in a folder of the user's own, handed to the engine
// as its user-data path (EJPATH_USER):
//
//   $XDG_DATA_HOME/ejmtdic, else $HOME/.local/share/ejmtdic  (--user-dir DIR
//   chooses another; --user-dir none keeps the user data in the dictionary
//   folder itself, for a private writable folder)
//     ejuser.eud   the user dictionary (add, del), started empty from the
//                  dictionary folder's ejuser.master
//     tm2_usr/     the user translation-memory folder the engine requires
//     corpus_db/   the corpus databases of `ejmt learn`
//
// The folder is made (mode 0700, missing parents 0700 too) by the first
// command that writes user data (add, del, batch, learn into its default
// corpus folder); until then analysis and queries use the dictionary folder
// alone.  A folder that holds a user dictionary is used over the dictionary
// folder's.  Two processes making it at once both end with the same folder:
// every piece is made only when missing, the dictionary by a link that
// never replaces one already there.
//
// A folder somebody else could write would let that user replace the
// user's dictionary or plant a link where the next file is written: the
// folder (and tm2_usr/, corpus_db/ in it) must be the user's own (a link
// to it too) and writable by nobody else, and each folder above it root's
// or the user's and, unless it has the sticky bit (as /tmp), writable by
// nobody else, else it is refused with the reason, for analysis as for
// edits.  A group's write counts as the user's own only where the group is
// the user's primary group and no other account has it, as a member (of
// any group entry of that number) or as its primary group; root's group
// above it only where no account but root has it.  An ACL entry granting
// another user or group write counts as others' write.  The path is resolved once, every link on the way
// looked at: a link another user than root owns is refused (its owner
// could point it elsewhere at any time), as is a link of tm2_usr/ or
// corpus_db/ (which the engine follows at each open) whose way passes
// through a folder another may change, and the engine is given the
// resolved folder, so no link is followed again; the checks are made on
// that folder too, each part of its path as it is (a part replaced by a
// link meanwhile is refused).  Its files are made
// afresh (O_EXCL|O_NOFOLLOW), never through a link; the user dictionary is
// started from a copy of ejuser.master only when the copy passes the
// dictionary editor's check of its structure, its definition table and
// every area the engine's open reads included, and carries no other
// lexical-rule version than the dictionary folder's ejcom.dic (a damaged
// master, one of another version, or one that is no regular file, is
// refused with its path, and no copy is left; an old-format one is checked
// as the engine converts it, and copied as it is).
#pragma once

#include <string>

// The user dictionary's name in the user folder.
constexpr const char *EJMT_USERDIC = "ejuser.eud";

// Takes "--user-dir DIR" and "--user-dir=DIR" out of the arguments (up to a
// "--"), the last one counting.  0, or 2 after a usage message when the
// value is missing or empty.
int ejmt_user_option(int *argc, char **argv);

// Chooses the folder `dir` as "--user-dir DIR" does ("" as "--user-dir
// none"): a value EJPATH_USER given to the engine by hand ("--set
// EJPATH_USER=DIR") is the user folder, checked and resolved as any.
void ejmt_user_choose(const std::string &dir);

// Whether "--set EJPATH_USER=`value`" may stand beside the command line's
// "--user-dir": true when none was given or both name one folder (the same
// path, or the same folder by two paths; "" as "none"); false with a usage
// message naming both in *err.
bool ejmt_user_agrees(const std::string &value, std::string *err);

// The user-data folder for a session on dictionary folder `dicdir`: 0 with
// the folder in *user, or "" when the dictionary folder serves (--user-dir
// none, or no user folder made yet and `make` false).  With `make` the
// folder is made when missing, with an empty user dictionary copied from
// `dicdir`/ejuser.master.  1 with the reason in *err: no home folder, the
// folder or its parts cannot be made or are not the user's own alone, a
// link of another user on the way, no sound ejuser.master to start from.
// *user is the folder with its links resolved.
int ejmt_user_resolve(const std::string &dicdir, bool make, std::string *user, std::string *err);

// Makes the file `path` of the user folder afresh for writing (mode 0600),
// never through a link or over a file there: the descriptor, or -1 with
// errno.
int ejmt_user_create(const std::string &path);

// The folder the user data would go to: the --user-dir value, else the
// default above ("" when no home folder can be named), or "none".
std::string ejmt_user_target();
