// Source tagging of target words: each target word of a record learns the
// label of the dictionary it came from.
#pragma once

#include <cstdint>

// Source tagging of target words (an item becomes word TAB [props] 0x02
// tag) within `limit` bytes, and of the target-word sections of a binary
// part of at most DREC_BIN bytes.
void dtw_addsrc(char *list, const char *tag, int limit);
void dtw_addsrc_rec(uint8_t *bin, const char *tag);
