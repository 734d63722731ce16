// Read-only mappings of whole data files.
//
// The morphology dictionaries and the rule files are used in place through
// such a view (the small settings dictionary is read into a copy instead).  A mapped file must never be
// rewritten in place (a reader of a shrunken mapped file dies of SIGBUS);
// whoever replaces one writes a new file and renames it over the old name.
#pragma once

#include <cstdint>

struct fmaprec {
    const void *view;   // start of the view; nullptr when nothing is mapped
    uint32_t size;      // file size in bytes
};

// Maps `path` read-only.  Returns the view, or nullptr (record zeroed) when
// the file is missing, empty, not a regular file, over 4 GiB, or the
// mapping fails.  A record that still holds a view is closed first.
const void *fmap_open(fmaprec *rec, const char *path);
// Unmaps whatever the record holds and zeroes it; safe on a zero record.
void fmap_close(fmaprec *rec);
uint32_t fmap_size(const fmaprec *rec);
