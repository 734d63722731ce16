// The translation-dictionary set: opening the common, technical and user
// dictionaries named by the dictionary list, closing and reloading them,
// the look-up across all of them with merging of the results, and the
// storing of a found entry's sections in trbuf for a lattice node.
//
// Nothing here knows the lattice: what a look-up or a registration needs of
// a node (its section slots, the slots of an earlier node of the same
// entry, the source text of a key word) is handed in by the caller.
#pragma once

#include <cstdint>

#include "dic/dlookup.h"

// Opens the dictionaries named by the common, technical and user settings
// and the patch dictionary; *rulever receives the lexical-rule version
// (-1 none): 0, or -1 (the caller records 212).
int dicopen_all(const char *com, const char *tech, const char *user, int16_t *rulever);
void dicclose_all();
// Rereads the user dictionaries another process changed: 0, or -1.
int dicreload_user();

// ---- the dictionary list ----------------------------------------------------

constexpr int DICLIST_MAX = 24;     // entries before the end entry
constexpr int DICOPT_VALMAX = 200;  // an optional list's value is shorter
constexpr int DICOPT_NAMES = 7;     // names one optional list may give
constexpr int DICOPT_PATH = 200;    // the path slot of an optional dictionary

struct dicent {
    int kind;          // DKIND_*; -1 ends the list
    int rw;            // 1: opened for update (user dictionaries)
    const char *path;
};


// The number of entries of a list: entries 0, 1, 2 common, technical, user,
// later ones of any kind, at most 8 of a kind and 24 in all; else -1.
int dicchklist(const dicent *list);
// Appends the dictionaries of an optional list value ("a/b(open=rw)/c") to
// list[*count...], their paths built in slots[] (DICOPT_PATH bytes each) as
// the folder of `mainpath` (up to its last '/') + name + extension (".dic",
// ".etd", ".eud" by kind).  Empty names are skipped; a technical or user
// name is cut at '(' and rw = 1 when "open=rw" follows it.  0, or -1 when
// the value has 200 characters or more, gives more than 7 names, the main
// path has no '/', or a path does not fit its slot.
int diccomparse(const char *value, const char *mainpath, char (*slots)[DICOPT_PATH],
                dicent *list, int *count);
int dicoptparse(const char *value, const char *mainpath, int kind, char (*slots)[DICOPT_PATH],
                dicent *list, int *count);
// Opens every dictionary of a checked list in order (search mode `mode`),
// allocates the search buffers, resets the page cache and loads the patch
// dictionary (when there is one).  0, or -1 with nothing left open.  A
// patch dictionary that is there but cannot be used is left out
// (dpatch_load) and the set-up goes on.
int dicsetup(const dicent *list, int mode, int16_t *rulever);

// Looks a key up in every open dictionary and merges the answers.  min >= 0:
// the number of records (0-12), or < 0 when no dictionary gave a usable
// answer; min < 0: (user records << 8) | other records.  *matched receives
// the best matched value over all dictionaries.  The merged answers are
// kept across sentences in the look-up memo (dmemo.h); what a caller reads
// is the same with it or without it.
int dlookup_all(const dwords *key, drec *recs, uint8_t *matched, int min);
// The same look-up past the memo, which it neither asks nor adds to: the
// slow twin that the check build holds the fast paths to.
int dlookup_all_slow(const dwords *key, drec *recs, uint8_t *matched, int min);
// Looks a phrase up in user dictionary `number` alone: the number of
// records, or <= 0.
int dlookup_user(const char *phrase, drec *recs, dsrc *labels, int number);
// The text of a key slot's source offset (dwords::src), which the
// placeholder filling of dlookup_all substitutes; the morphology sets it to
// morgsw_ptr.  Without one (the default), placeholders stay as they are.
void dlookup_setsrc(const char *(*srctext)(int offset));

// Stores the sections of a record's binary part in trbuf and fills sect[0..5]
// (sect[i] = section i: -1 no binary part, 0 absent, > 0 the trbuf offset;
// sect[6], sect[7] become -1).  `ref` is the record's entry reference and
// `shared` the slots of the first earlier node of the sentence with the same
// reference (nullptr none); it is used only when ref != 0.  When section 0
// cannot be stored, `target` (DREC_TARGET bytes, the node's target text) is
// filled from the section itself; `source` is the node's source word.
// Returns a bit mask, bit i set when section i could not be stored.
int dtrbuf_regist(const uint8_t *part, uint32_t ref, char *target, const char *source, int extra,
                  const int32_t *shared, int32_t sect[8]);
