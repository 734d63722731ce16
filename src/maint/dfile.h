// In-place editing of a user dictionary held as one plain (unscrambled)
// image of the whole file.
//
// An edit never touches the file piece by piece: the caller loads the file
// into a `dimg`, inserts or removes entries there, scrambles the whole image
// into a fresh buffer and writes it with one atomic replacement.  A failure
// at any point before the replacement leaves the file as it was.
//
// Layout and scrambling are those of dic/dicfile_layout.h.  Entries are kept
// in headword order (dic_headcmp) across the pages named by the directory;
// a page that holds no entry goes onto the free-page list of the header.  A
// long entry with its continuation page is edited like any other.
//
// The edit of the open main user dictionary (dfile_user_*) takes the
// dictionaries' write lock and the file's edit lock itself: callers hold
// neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct dimg {
    std::vector<uint8_t> b;  // plain bytes of the whole file
};

// One entry as listed from an image.
struct dimg_entry {
    std::string head;
    int pos = 0;                 // part-of-speech index
    std::string second;          // verb field, "" none
    std::vector<std::string> targets;  // translations in stored order
    uint16_t flag = 0;           // slot flag word
    uint32_t attr = 0;           // attribute word
    uint8_t slot[12] = {};       // the entry's slot as stored
    std::string text;            // the entry's bytes from its headword on
};

// Result codes of the image edits.
enum {
    DFE_OK = 0,
    DFE_ROOM = 1,       // no room (directory full, page beyond 8,190) or a bad position
    DFE_NOTFOUND = 2,   // removal: no such translation
    DFE_HEAD = 3,       // bad headword
    DFE_TARGET = 4,     // bad translation, or translation too long
    DFE_POS = 5,        // bad part of speech
    DFE_TOTAL = 6,      // translations of the entry beyond 500 bytes
    DFE_VERB = 8,       // verb field beyond 4 bytes
    DFE_PROP = 9,       // property text malformed or of 200 bytes or more
    DFE_RECLEN = 10,    // headword, verb field and property block beyond 255 bytes
    DFE_SAME = 192,     // the translation already stands: nothing changed
    DFE_IO = -1,        // no open user dictionary, or reading or committing failed
    DFE_LOCKED = -7,    // the write lock or the edit lock not had (error 104 recorded)
    DFE_READONLY = -2,  // the user dictionary (or its folder) may not be written by
                        // this process; logged with the reason, nothing written
};

constexpr int DFILE_TARGETMAX = 500;  // translation list with its NUL
constexpr int DFILE_PROPMAX = 200;    // property text: shorter than this
constexpr uint16_t DFILE_LVLBITS = 0x003C;  // level bits of the flag word
constexpr uint16_t DFILE_HIBITS = 0xFFC0;   // bits 6-15 of the flag word

// Field mask of an insertion: the odd bits act on an entry that is
// extended (the translation added to it), the even ones on a new entry.
enum : uint8_t {
    DFM_ATTRCLR = 0x01,  // extended: clear its attribute word
    DFM_ATTR = 0x02,     // new: take the attribute word and the property text
    DFM_VERB = 0x08,     // new: take the verb field
    DFM_LVLOLD = 0x10,   // extended: replace its level bits
    DFM_LVL = 0x20,      // new: take the level bits
    DFM_FLAGOLD = 0x40,  // extended: replace bits 6-15 of its flag word
    DFM_FLAG = 0x80,     // new: take bits 6-15 of the flag word
    DFM_REGIST = 0xAA,   // what a registration passes
};

// What an insertion takes besides headword, translation and part of speech.
struct dfile_fields {
    uint16_t flag = 0;        // flag word (level bits 2-5, marks in bits 6-15)
    std::string_view verb;    // verb field, at most 4 bytes
    std::string_view prop;    // property text "(name value)...", names of the table
    uint32_t attr = 0;        // attribute word (bit 31 is the file's, never taken)
    uint8_t mask = DFM_VERB;  // DFM_* bits
};

// Takes a scrambled file; 0, or 1 when it is no user dictionary this editor
// can change (sizes, counts or offsets out of bounds).
int dimg_load(const uint8_t *file, size_t n, dimg *img);
// The same with the reason of a refusal in *fault.
int dimg_load(const uint8_t *file, size_t n, dimg *img, std::string *fault);
// As that, also taking an old-format file (the format flag clear), which the
// opening of a user dictionary converts in place: its pages are converted
// in the image as that conversion converts them on disk, and *old (when
// not null) is set.
int dimg_load_old(const uint8_t *file, size_t n, dimg *img, bool *old, std::string *fault);
// The lexical-rule version that the info block of a dictionary file as
// stored (its first n bytes at `file`) carries; -1 when it carries none or
// n is shorter than a block.
int dimg_lexver(const uint8_t *file, size_t n);
// Makes the image declare no phrase index: an edited image need not match
// the one it was built with.
void dimg_drop_phx(dimg *img);
// The scrambled bytes of the image, ready to be written, declaring no
// phrase index (dimg_drop_phx).
void dimg_store(const dimg &img, std::vector<uint8_t> *out);

// Verifies the structure: counts against the size, directory order and
// prefixes, the definition table (its part-of-speech names and attribute
// rows whole), slots and texts within each page, headword order across
// pages, every entry's part of speech named by the table, an acyclic free
// list apart from the directory's pages, and every area that the opening
// of a dictionary reads (directory, definition table, phrase index) within
// the file by the open's own bounds (dic_inf_fault), and a phrase index
// that the open uses (dic_phx_judge), so that a file that passes opens as
// it was built.  0, or 1 with the first fault in *fault.
int dimg_check(const dimg &img, std::string *fault);
// Every entry in dictionary order; 0, or 1 when a page cannot be decoded.
int dimg_list(const dimg &img, std::vector<dimg_entry> *out);

// Index of a part-of-speech name in the image's definition table, -1 none.
int dimg_posindex(const dimg &img, std::string_view name);
// Name of part-of-speech index i ("" when none).
std::string dimg_posname(const dimg &img, int i);
// Whether a stored code belongs to the family of a new code.
bool dpos_family(std::string_view newcode, std::string_view stored);

// Checks a headword, translation and part of speech of an edit: 0, or
// DFE_HEAD, DFE_TARGET, DFE_POS.  *words takes the number of words.
int dent_check(const dimg &img, std::string_view head, std::string_view target,
               std::string_view pos, int *words);

// Inserts translation `target` (EUC-JP) for headword and part of speech:
// into the entry of the same headword and part-of-speech family, in front of
// its translations, or as a new entry with the fields of `f` as its mask
// says.  DFE_OK, DFE_SAME, DFE_ROOM, DFE_HEAD, DFE_TARGET (also over 500
// bytes), DFE_POS, DFE_TOTAL, DFE_VERB, DFE_PROP, DFE_RECLEN; on any code
// but DFE_OK the image is unchanged.
int dfile_insert(dimg &img, std::string_view head, std::string_view target, std::string_view pos,
                 const dfile_fields &f);
// The same with a verb field and, unless `flags` is -1, bits 2-15 of the
// flag word (level, marks, number class), which an extended entry takes
// too, and the attribute bit of the mask (the attribute word 0 here).
int dfile_insert(dimg &img, std::string_view head, std::string_view target, std::string_view pos,
                 std::string_view verb, int32_t flags = -1);
// Removes translation `target` of the entry; the whole entry when it was its
// only one, the page when it was its only entry.  DFE_OK, DFE_NOTFOUND,
// DFE_HEAD, DFE_TARGET, DFE_POS; the image is unchanged unless DFE_OK.
int dfile_delete(dimg &img, std::string_view head, std::string_view target, std::string_view pos);

// Writes the image as the new content of `path` in one atomic replacement
// (fresh file, sync, rename, folder sync; mode bits kept, a link written
// through).  0 (also when only the folder's sync after the rename failed:
// the new content is in place), or -1 with the file as it was (errno
// what the system said).
int dfile_commit(const char *path, const dimg &img);
// After a commit: list slot `index` reopened in place on the new file (list
// position kept) and its cached pages dropped.  0, or -1.
int dfile_reopen(int index);

// What the open dictionaries already hold for an edit (dfile_find).
struct dfile_state {
    bool user = false;       // a user record of the headword in the same family
    std::string userpos;     // its stored code
    int total = 0;           // bytes of its translations
    bool same = false;       // the translation already stands in a user record
    bool other = false;      // a record of another dictionary whose code begins with the new one
    uint32_t attr = 0;       // attribute word of the first matching record (bit 31 cleared)
};
// Looks `head` up in every open dictionary (user records first) and fills
// *st for an insertion (mode 1) or a deletion (mode 0: user records only).
// Translations compare as in the image editor (a counter or particle mark
// in front matches the stored form that carries it after a TAB).  Nonzero
// when a matching record was found.
int dfile_find(std::string_view head, std::string_view target, std::string_view pos, int mode,
               dfile_state *st);

// One edit of the main user dictionary (list slot 2, open for update), under
// the write lock and the edit lock, from the current file: the file is read,
// the edit made on its image and committed, and the slot reopened in place.
// The DFE_* code of the edit (nothing written unless DFE_OK); DFE_LOCKED
// when a lock is not had; DFE_READONLY when the user dictionary is open
// read-only, or its folder refuses the new file (no permission, a read-only
// file system), the path and "read-only (REASON)" appended to the failure
// log; DFE_IO when no user dictionary is open or reading or committing
// fails (the file as it was; a read or commit that the system refused, a
// full disk or the file-size limit for one, puts the path and the system's
// reason in the failure log), and when the file read, or the image the
// edit made of it, fails dimg_check (the path and "damaged (FAULT)" for
// the file read in the failure log).
// With DFM_ATTR in the mask an insertion takes the attribute word of the
// first matching record that dfile_find finds (f.attr is not used).
int dfile_user_insert(std::string_view head, std::string_view target, std::string_view pos,
                      const dfile_fields &f);
int dfile_user_delete(std::string_view head, std::string_view target, std::string_view pos);
// The same: `del` removes, else inserts with verb field `verb` and flag
// bits `flags` as the dfile_insert above; with `flags` given (a
// registration) a new entry takes the attribute word of the first matching
// record.
int dfile_user_edit(bool del, std::string_view head, std::string_view target, std::string_view pos,
                    std::string_view verb, int32_t flags = -1);
