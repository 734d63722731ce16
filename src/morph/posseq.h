// The steps of the part-of-speech path search that tests and the
// benchmark drive one by one (posseq_extract runs them all).
#pragma once

#include <cstdint>

// Priority codes to absolute values, links sorted, ranks, level list.
void posseq_levels();
// Stable sort of one node's links by descending priority byte.
void posseq_linksort(uint8_t *next, uint8_t *prio);
// Replaces every link's absolute value by its rank 1-15.
void posseq_rank();
// Counts the nodes covering each position.
void posseq_cover();
// Sets the search budget from the filter file's section 6.
void posseq_budget();
// The level list of the last posseq_levels, ended by 0.
const uint8_t *posseq_levellist();
// Complete paths built by the last search, and its search calls since
// the last accepted path.
int posseq_pathcount();
int posseq_callcount();
