// What the files of the user-dictionary code share: the image's reader and
// check (dfile_image.cpp), the page-image editor (dfile.cpp) and the commit
// and edit of the open main user dictionary (dfile_commit.cpp).  The editor
// decodes and encodes pages with the reader's records and readers
// (dfile_detail); all three read translations and the verb-and-flags forms
// the same way.  Nothing outside src/maint/dfile*.cpp includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dic/dicfile_layout.h"
#include "maint/dfile.h"

namespace dfile_detail {

struct rec {
    uint8_t slot[DIC_SLOT];
    std::string text;  // the entry's bytes from its headword on
};

struct dirrec {
    uint8_t prefix[DDIR_PREFIX];
    int page;
};

struct hdr {
    int dirblock, dirblocks, datablock, nrecs, freehead, npages, nblocks;
};

// The header's block numbers and counts.
hdr hdr_get(const dimg &m);

inline int dir_capacity(const hdr &x) { return x.dirblocks * DIC_BLOCK / DDIR_REC; }

inline size_t page_at(const hdr &x, int p) { return (static_cast<size_t>(x.datablock) + static_cast<size_t>(p) * DIC_PAGE_BLOCKS) * DIC_BLOCK; }

// The directory records in use (the header's count of them).
std::vector<dirrec> dir_get(const dimg &m, const hdr &x);

// Length of the text at p up to its NUL, or room + 1 when no NUL is within
// `room` bytes.
size_t cstrlen(const uint8_t *p, size_t room);

// Page p of the image, or nullptr when p is negative or the page ends
// beyond the image.
const uint8_t *page_ptr(const dimg &m, const hdr &x, int p);

// Whether directory record i is the continuation of a long entry.
bool rec_istail(const dimg &m, const hdr &x, const std::vector<dirrec> &d, size_t i);

// Decodes the unit starting at directory record i into its entries: the
// number of records it spans (1, or 2 for a long entry and its
// continuation), or 0 when its slots or texts do not hold together.
int unit_get(const dimg &m, const hdr &x, const std::vector<dirrec> &d, size_t i, std::vector<rec> *out);

inline std::string_view rec_head(const rec &r) { return std::string_view(r.text.c_str()); }
// The entry's translation text, "" when it has none.
std::string rec_target(const rec &r);

// Whether h is a headword an entry may have: at most DIC_HEADMAX bytes of
// words of 1 to DIC_WORDMAX printable characters, one blank apart; *words
// takes the number of words.
bool head_ok(std::string_view h, int *words);

}  // namespace dfile_detail

// The items of a translation text, split at blanks and newlines.
std::vector<std::string> dfile_split_targets(std::string_view t);
// Whether stored item `s` is translation `t`: the same text, or `t`
// carrying a leading counter ("*" and one character) or particle mark
// ("+...+") that `s` holds after a TAB at its end.
bool dfile_trans_equal(std::string_view s, std::string_view t);
// The fields of the verb-and-flags forms: the verb, and for flags >= 0 the
// flag word with the attribute, level and flag masks set.
dfile_fields dfile_verb_fields(std::string_view verb, int32_t flags);
