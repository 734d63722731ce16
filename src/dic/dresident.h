// Searches of a dictionary's resident area: the word filter that tells
// whether a last word can occur at all, and the phrase table that answers
// a phrase key without reading a data page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dic/drec.h"

// 1 when the word filter may hold the word as a last word, 0 when it does
// not, -1 when the dictionary has no filter.
int dexist2(int index, const char *word);

// Phrase-table search: 0 (no phrase table, or slot 0 is not a root word),
// 1 (answered without an entry: *result holds 0 or -1), 2 (entries found:
// *node is the node's offset in the resident area and head its phrase).
// A damaged table answers 1 with *result -2 and records 213.
int didiom_srch(const dwords *key, uint8_t *matched, int min, int index, int *result,
                char head[DREC_HEAD], size_t *node);

// Entries of the phrase node at resident offset `node`: their count (0-63)
// with *first the offset of the first record, or -1 when the node does not
// fit the area.
int dnode_entries(int index, size_t node, size_t *first);
