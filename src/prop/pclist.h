// Property lists: the operations every module uses to read and change them.
//
// A property list is a small tree of named groups and words, written as text
// "(tns pst)(frd (fr X)(or Y))".  The caller keeps a 16-bit handle (`pclist`)
// into the process-wide store (pcstore.h); PC_EMPTY is the empty list.  Lists
// may be shared by several handles (`pccopy`); a write through a handle whose
// list is shared first gives that handle a private copy.  A failed
// `pcupdate`, `pcdelete` or `pccopy` leaves every list as it was (names
// interned on the way stay interned).  `pcreset` empties the whole store; no
// handle survives it.
//
// Paths name a group by the group names on the way to it joined by "."
// ("frd.fr"); "" is the whole list.  Patterns are texts in which "*" stands
// for a possibly empty run of name characters within one word.
//
// Result codes of every operation:
//    0  done; for pcmatch a matching value exists
//    1  the path does not exist (or the list is empty)
//    2  the path exists but no value matches the pattern
//    3  a text would exceed 500 bytes
//    4  out of cells (12,888 in the store, or 500 in one operation)
//    5  out of names (1,000 names or 2,048 bytes of name pool)
//   -1  damaged list or handle
//   -2  bad path
//   -3  bad value or pattern
//   -4  the store is not initialised (no pcreset yet)
#pragma once

#include <cstdint>

typedef uint16_t pclist;

constexpr pclist PC_EMPTY = 65535;
constexpr int PC_TEXTMAX = 500;      // every text buffer: at most 499 characters and a NUL

// pcupdate modes
constexpr int PC_MODIFY = 1;         // replace the values at the path (or the whole list)
constexpr int PC_SET = 2;            // create the path with the value unless it exists
constexpr int PC_APPEND = 64;        // append the items not already present
constexpr int PC_PARSE = 128;        // append the value's groups at the top level

// Empties the store (all cells, names and the global list) and marks it
// initialised.  Always 0.
int pcreset();
void pcempty(pclist *h);

// The text of the whole list (name "") or of the values under the path into
// out (PC_TEXTMAX bytes).  0; 1 empty list with a name, or path missing; 3 the
// text was cut (out holds the items that fit); -1, -2, -4.  out is "" unless
// the result is 0 or 3.
int pcstring(const pclist *h, const char *name, char *out);

// Adds or changes values in one of the four modes above.  0, 3, 4, 5, -1,
// -2 (bad path), -3 (bad value or mode), -4.  On failure the handle and every
// list sharing it are as they were.
int pcupdate(pclist *h, const char *name, const char *value, int mode);

// Deletes every value at the path matching the pattern; an empty pattern
// deletes the group at the path, name and pattern both empty the whole list.
// Groups left empty are removed up to the top.  0, 1 path missing, 2 nothing
// matched, 3, 4 (copy of a shared list), -1, -2, -3, -4.
int pcdelete(pclist *h, const char *name, const char *pattern);
int pcclear(pclist *h);
// pcdelete(h, name, "*"), then, unless value is null, pcupdate(h, name,
// value, mode): the result of the last of the two, and the lists, cells and
// names as they leave them.  Words of name characters set, appended or
// changed (PC_SET, PC_APPEND, PC_MODIFY) under a name of one part that the
// list does not hold, or holds as its last group of such words, are put
// there without either: the group is built directly in the cells the
// update would take.
int pcreplace(pclist *h, const char *name, const char *value, int mode);

// 0 when a value at the path matches the pattern (an empty pattern: the path
// exists); 1, 2, 3, -1, -2, -3, -4.  Changes nothing and reports nothing.
int pcmatch(const pclist *h, const char *name, const char *pattern);
// pcmatch for each of n patterns (n >= 0) at one path, read once:
// results[i] = pcmatch(h, name, patterns[i]).
void pcmatch_each(const pclist *h, const char *name, const char *const *patterns, int n, int *results);

// The destination shares the source's list (a list it held is not
// released).  The 16th share of one list gets a private copy instead.
// 0; 4 the copy failed (destination empty); -1 source not a list; -4.
int pccopy(pclist *dst, const pclist *src);

// The list of a property text, as pcupdate(h, "", text, PC_PARSE) builds it
// onto the empty list *h, shared (pccopy) with the list the same text gave
// earlier since the store was last emptied, so that a text met again is not
// parsed again.  Every result is that pcupdate's; only lists that parsed
// cleanly are kept for sharing, at most PC_SHARED_TEXTS of them, and none
// while the store's free cells run low (see pclist.cpp).
int pcparse_shared(pclist *h, const char *text);
// Gives back the table's shares: the lists kept so far are no longer shared
// into, and those no other handle holds are freed, so that pcfreecount then
// counts only the cells the callers' lists hold.
void pcshared_forget();

// Hands the list over: dst takes the handle, src becomes empty, no share
// count changes.  0; -1 when src holds something that is not a list.
int pcmove(pclist *dst, pclist *src);

// 1 when pcstring gives 0, else 0.
int pcexists(const pclist *h, const char *name, char *out);

// The same operations on the one process-wide list, emptied by pcreset.
int pcgstring(const char *name, char *out);
int pcgupdate(const char *name, const char *value, int mode);
int pcgmatch(const char *name, const char *pattern);
// Commands on the global list: "setf" (mode 2), "apnf" (mode 64), "modf"
// (mode 1; without a value deletes every value at the name), "delf"
// (pcdelete).  Any other command, and "setf"/"apnf" without a value: 0.
int pcgcmd(const char *name, const char *value, const char *command);

// Quoted values: a value text may carry characters the text form forbids,
// quoted and escaped (see pcesc.cpp for the code table).
//
// pcesc: escapes the first n bytes of src into dst (room for dstsize bytes,
// NUL included), copies the rest unchanged.  1 something was escaped, 0
// nothing, -1 malformed quoting or dst too small.
int pcesc(const char *src, char *dst, int n, int dstsize);
// pcunesc: drops the quotes, "/" becomes TAB, codes become characters.
// dst has room for dstsize bytes; the text is cut to fit.  Returns the length.
int pcunesc(const char *src, char *dst, int dstsize);
// pcunesc_u: codes become characters, but a blank is written "_", and a
// backslash or "_" as backslash and itself; *flag = 1 when a code was met.
// Returns the length written (cut to fit dstsize).
int pcunesc_u(const char *src, char *dst, int dstsize, int *flag);
// pcstring, then a text beginning with a double quote is unescaped into out
// (PC_TEXTMAX bytes); other texts are copied.
int pcstring_unq(const pclist *h, const char *name, char *out);
