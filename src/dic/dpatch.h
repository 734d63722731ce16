// The patch dictionary: corrected entries of the common dictionary, held
// in memory whole.  A look-up in a common dictionary decodes a found record
// again from the patch entry of the same headword and part of speech (or of
// the same part-of-speech family).  The file layout is in dpatch_layout.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dic/dpatch_layout.h"

struct dpatchinf {
    uint32_t count;
    uint8_t *index;   // count * 8 bytes
    uint8_t *data;
    size_t datasize;
    bool loaded;
};
extern dpatchinf dpatch;

// Loads the patch dictionary from `path` (the caller finds "ejpatch.dic"
// along the base search path).  A missing file, or one that is not a
// regular file, leaves it unloaded silently; a bad version, a short read or
// an entry that leaves the data block leaves it unloaded with the two-line
// diagnostic.
void dpatch_load(const char *path);
// 1 with *rec and *len (bytes readable from *rec) naming the patch record
// of the headword and part of speech, pos rewritten (at most 4 bytes) for a
// family match; 0 when there is none or no patch dictionary.
int dpatch_find(const char *head, char *pos, const uint8_t **rec, size_t *len);
void dpatch_free();
