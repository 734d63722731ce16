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
// the index keeps for the first.  When instead the second word sorts
// above that highest second word in every dictionary having headwords
// ending with the first word (and below the run-out word), every
// dictionary's look-up passes all of those headwords ending with a second
// word below the run-out word and answers alike for every such second
// word (see dphx_past1).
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
// that is not sure.  Meaningful only while dphx_ready().  The engine asks
// dphx_pair, which gives the same answer in two steps; this one-question
// form is kept as the reference: the tests hold dphx_pair's
// DPHX_PAIR_STOP1 to it, and it to the look-up itself.
bool dphx_stop1(uint32_t h, std::string_view w, std::string_view x);

// A second word that sorts below the run-out word and above the second
// words of the keys of DPHX_PAIR_PAST1 below (it stands in for them).
constexpr std::string_view DPHX_PAST("~", 1);
// What a look-up of any key whose first word is w (value h of w alone) and
// second word x, the two ending no headword of any dictionary, is sure to
// give, in one pass over the dictionaries:
//   DPHX_PAIR_STOP1  as dphx_stop1: nothing, one word matched;
//   DPHX_PAIR_PAST1  the same answer as the key with its second word
//                    DPHX_PAST and no later word (the same records, counts
//                    and words matched; the placeholders read the key's
//                    source words, which stay): x is not empty and sorts
//                    below the run-out word, and in every dictionary either
//                    no headword ends with w or the highest second word
//                    below the run-out word of those ending with it sorts
//                    below x and below DPHX_PAST (or there is none).  Each
//                    look-up then passes every headword ending with w and
//                    a second word below the run-out word, compares x with
//                    no other, and reads no word after x;
//   DPHX_PAIR_UNSURE neither is sure.
// Meaningful only while dphx_ready().
enum { DPHX_PAIR_UNSURE = 0, DPHX_PAIR_STOP1 = 1, DPHX_PAIR_PAST1 = 2 };
int dphx_pair(uint32_t h, std::string_view w, std::string_view x);
// The same in two steps, the dictionaries read once for w and the answer
// then given for each second word x: what dphx_pair_prep keeps of them
// (its words stay valid while the set stays open).
struct dphx_pairw {
    bool sure;                // every dictionary has an index, none damaged for w
    bool all;                 // each one with headwords ending with w has a second word
    bool some;                // one of them has: lo and hi are set
    bool asked;               // one of them is a first user or common dictionary
    std::string_view lo, hi;  // the lowest and highest of those second words
};
void dphx_pair_prep(uint32_t h, std::string_view w, dphx_pairw *pw);
int dphx_pair_of(const dphx_pairw &pw, std::string_view x);
