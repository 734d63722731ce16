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
// along the base search path).  0 loaded, or no file there (the patch
// dictionary is optional).  1 when a file is there but cannot be used (not
// a regular file, unreadable, another version, cut short, an entry that
// leaves the data block, or more than memory can hold): it stays unloaded,
// the two-line message goes to the standard error stream, the path goes to
// the failure log with the reason (the host warns from it), and no error
// is recorded: the set-up goes on without it.
int dpatch_load(const char *path);
// 1 with *rec and *len (bytes readable from *rec) naming the patch record
// of the headword and part of speech, pos rewritten (at most 4 bytes) for a
// family match; 0 when there is none or no patch dictionary.
int dpatch_find(const char *head, char *pos, const uint8_t **rec, size_t *len);
void dpatch_free();
