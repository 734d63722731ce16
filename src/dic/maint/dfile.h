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
// a page that holds no entry goes onto the free-page list of the header.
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
    DFE_SAME = 192,     // the translation already stands: nothing changed
};

constexpr int DFILE_TARGETMAX = 500;  // translation list with its NUL

// Takes a scrambled file; 0, or 1 when it is no user dictionary this editor
// can change (sizes, counts or offsets out of bounds).
int dimg_load(const uint8_t *file, size_t n, dimg *img);
// The scrambled bytes of the image, ready to be written.
void dimg_store(const dimg &img, std::vector<uint8_t> *out);

// Verifies the structure: counts against the size, directory order and
// prefixes, slots and texts within each page, headword order across pages,
// an acyclic free list apart from the directory's pages.  0, or 1 with the
// first fault in *fault.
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
// its translations, or as a new entry with verb field `verb`.  `flags`,
// unless -1, gives bits 2-15 of the entry's flag word (level, marks, number
// class; an extended entry takes them too).  DFE_* codes; on any code but
// DFE_OK the image is unchanged.
int dfile_insert(dimg &img, std::string_view head, std::string_view target, std::string_view pos,
                 std::string_view verb, int32_t flags = -1);
// Removes translation `target` of the entry; the whole entry when it was its
// only one, the page when it was its only entry.  DFE_OK, DFE_NOTFOUND,
// DFE_HEAD, DFE_TARGET, DFE_POS; the image is unchanged unless DFE_OK.
int dfile_delete(dimg &img, std::string_view head, std::string_view target, std::string_view pos);

// Writes the image as the new content of `path` in one atomic replacement
// (fresh file, sync, rename, folder sync; mode bits kept, a link written
// through).  0, or -1 with the file as it was.
int dfile_commit(const char *path, const dimg &img);
// After a commit: list slot `index` reopened in place on the new file (list
// position kept) and its cached pages dropped.  0, or -1.
int dfile_reopen(int index);

// One edit of the main user dictionary (list slot 2, open for update): the
// current file is read, the edit made on its image and committed, and the
// slot reopened in place.  `del` removes, else inserts.  The DFE_* code of
// the edit (nothing written unless DFE_OK), or -1 when no user dictionary
// is open for update or reading, committing or reopening fails.
int dfile_user_edit(bool del, std::string_view head, std::string_view target, std::string_view pos,
                    std::string_view verb, int32_t flags = -1);
