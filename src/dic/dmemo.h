// The look-up memo: the merged answer of the multi-dictionary look-up for
// a key, kept across sentences, so that a word met again is answered
// without asking the phrase tables, word filters and pages of every open
// dictionary once more.
//
// What is kept is the answer before the mask filter and the placeholders
// (those run on every look-up, memo or not, so that the mask's recency
// order and the key's source words stay live), with the records already
// finished by the source-property step (which reads nothing but a record
// and its source label): the result, the user and other counts, the matched
// value, the records by the bytes they use with their source items
// appended and whether each carries a top-level IDW property, and the
// merge's kr= switch as the look-up left it.  A hit decodes only the
// records the mask filter keeps.
//
// Validity is one process-wide generation number.  Everything that can
// change an answer bumps it: opening, rereading or closing a dictionary
// (start-up, shut-down, a reload at the next lock after another process's
// edit, a reopen after this process's registration or deletion), resetting
// or dropping pages of the page cache, loading or freeing the patch
// dictionary.  An entry also carries the whole record of the switches the
// merge reads (dmerge_switches of dmerge.h: search mode, default technical
// dictionary, tag joining, search buffers).  A
// look-up during which an error was recorded (damaged data, a failed page
// read) is never kept.  The mask itself is not part of an answer, so a
// change of the mask dictionary needs no bump.
//
// An answer is kept for the key slots the look-up read (dkey_reach): the
// morphology asks for a word with up to 31 words before it, and most
// answers depend on the word and one or two before.  A look-up tries the
// key's prefixes from the shortest; the answer kept for a prefix is the
// answer for every key that begins with it.
//
// Memory is fixed: a two-way table of DMEMO_SLOTS entries (a key takes its
// hash's slot or the neighbour, so two keys of one slot are both kept) and a ring
// of DMEMO_RING bytes for their key bytes and records; an entry whose
// bytes the ring has since overwritten is a miss.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dic/drec.h"

constexpr int DMEMO_SLOTS = 32768;
constexpr size_t DMEMO_RING = size_t{8} << 20;

// The state of one merged answer (before mask and placeholders).
struct dmemo_ans {
    int result;     // as the merge left it
    int ucount;     // user records (or -1)
    int other;      // other records (or < 0)
    uint8_t matched;
    int mgkr;       // the merge's kr= switch after the look-up
    int nrec;       // records held in recs / labels
};

// Bumps the generation: every answer kept so far is stale.
void dmemo_changed();
// The current generation while the memo is on, 0 while it is off: the tag
// of other answers kept under the same rules (the word filter's).
uint32_t dmemo_tag();
// Turns the memo on (1, the default) or off (0); off also forgets all.
void dmemo_set(int on);
int dmemo_on();
// The name the memo's declaration gives it (the check build's reports).
const char *dmemo_name();

// Finds the answer for (key, min): true with *ans and its finished records
// in recs[0 .. *kept), as the look-up that was kept left them, each with
// its source item appended (drec_addsrc).  When drop is given it is asked,
// in the records' order, of every record without a top-level IDW property,
// and the records it answers true for are left out.
bool dmemo_get(const dwords *key, int min, dmemo_ans *ans, drec *recs,
               bool (*drop)(const drec &rec), int *kept);
// Keeps the answer of a look-up that read key slots 0 .. reach: its
// records recs[0 .. ans.nrec) finished with the source items of labels.
// An answer whose bytes do not fit the ring or whose binary part is
// damaged is not kept.
void dmemo_put(const dwords *key, int min, int reach, const dmemo_ans &ans, const drec *recs,
               const dsrc *labels);

// Counters (tests and benchmarks): look-ups asked, answered from the memo,
// kept.
struct dmemo_stats {
    uint64_t asked, hits, kept;
};
dmemo_stats dmemo_counts();
