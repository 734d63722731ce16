// The phrase indexes of the open dictionaries (dicfile_layout.h): whether
// any dictionary of the look-up's lists has a headword ending with a given
// sequence of key words.  The morphology asks before it extends a phrase
// key by another word: when no dictionary can hold a headword ending with
// the key's first words, the look-up never reads the key's later slots, so
// they need not be built; when none ends with the key's first word, the
// look-up finds nothing and stops at once (no records, no word matched), so
// it need not be asked; and a key of two words or more whose first two
// words end no headword stops, in every dictionary that has headwords
// ending with its first word, at one sorting after it (no records, one
// word matched) when the second word sorts below the highest second word
// the index keeps for the first.
//
// The answer holds only for the whole set: dphx_ready() is false while
// any open dictionary lacks an index (an old file, a user dictionary
// edited since it was built, one reread in place), and then every key is
// built and looked up as without indexes.  EJMORPH_PHRASEIDX=0 in the
// environment (read once) turns the indexes off.
#pragma once

#include <cstdint>
#include <string_view>

#include "dic/dicfile_layout.h"

// True when the indexes may be used: the switch is on and every dictionary
// in the user, common and technical lists carries one.
bool dphx_ready();
// False when no dictionary of the lists has a headword whose words, from
// its last backwards, begin with the sequence of value h (dic_phx_step of
// one word or more); true when one may.  Meaningful only while
// dphx_ready().
bool dphx_may(uint32_t h);
// True when a look-up of any key whose first word is w (value h of w alone)
// and second word x, the two ending no headword of any dictionary, finds
// nothing and matches one word: in every dictionary either no headword
// ends with w, or one of two words or more does whose second word sorts
// above x and below the run-out word, and the latter in the first user or
// common dictionary at least (those the look-up always asks).  False when
// that is not sure.  Meaningful only while dphx_ready().
bool dphx_stop1(uint32_t h, std::string_view w, std::string_view x);
