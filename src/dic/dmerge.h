// Merging of look-up records across dictionaries, the walk of a section's
// transfer-rule area, and the buffers of the multi-dictionary look-up.
//
// A target-word section (0, 2 or 4 of a binary part) holds
//   u16 length (counting itself) | target words, LF-separated, NUL | rule area
// and the rule area is a run of
//   '{' | '}'                                   single markers
//   h0 h1 h2 n, fields of h0, h1, h2 bytes (low 7 bits each), n action bytes
// The action area holds two-byte items (first byte 0xF?; with bit 3 set and
// a second byte 0x?F a counted field follows: a length byte L and L bytes)
// and action groups: a byte b (code b & 0x0F, mode b >> 4) and actions
//   a0 [counted name when a0 & 0x7F == 0x7F] a1 ...
//   a1 bit 7 clear: a1 & 0x3F word numbers follow (63: one more byte + 63)
//   a1 bit 7 set:   [bit 6: nested group] [bit 5: counted field]
//                   x [counted field when x & 0x7F == 0x7F] [bit 4: counted field]
// the group ending after the action whose a0 has bit 7 set.  A nested group
// is a code byte and its actions, at most 8 deep.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dic/dlookup.h"

constexpr int DMERGE_LIMIT = 16384;     // a merged binary part
constexpr int DMERGE_TWLIMIT = 600;     // a merged target text
constexpr int DMERGE_MAXWORDS = 255;    // numbered words of a section
constexpr int DMERGE_CAP = 601;         // sum of word lengths + 1 of an action
constexpr int DRW_DEPTH = 8;            // nesting of action groups

// The switches the multi-dictionary look-up and the merge read, in one
// record.  The look-up memo keeps an answer under the whole record, byte for
// byte (dmemo.cpp), so a switch added here is part of its key by
// construction; one read anywhere else must be added here.
struct dmerge_switches {
    // 0: records of the same item in several dictionaries of a kind are
    // merged (MULTIDIC_SRCH_MODE "Merge_All"); 1: the first dictionary's
    // record is kept.  Set by the set-up and by the morphology before each
    // look-up.
    uint8_t srchmode = 1;
    // bit 0: DICT_TECH names the default "plindor" (the start-up's setting).
    uint8_t dicflags = 0;
    // Joining of source tags when target-word lists are merged (on once the
    // set is open).
    uint8_t jointag = 0;
    // Dictionary positions the search buffers hold (0: none).
    uint8_t bufs = 0;
};
extern dmerge_switches dmerge_sw;
// Search buffers: DREC_MAX records and labels per dictionary position of the
// kind with the most dictionaries (dmerge_sw.bufs positions).
extern drec *dsrchbuf;
extern dsrc *dsrchlab;
// The kr= switch of the target-word merge.
extern int mgkr_enable;

// ---- the transfer-rule walk ---------------------------------------------------

struct drw_words {
    int code, mode;         // of the enclosing group
    uint8_t a0;
    int count;              // word numbers
    const uint8_t *nums;
};
struct drw_struct {
    int code, mode;
    uint8_t a0, a1, x;
};
struct drw_ops {
    // A word-number action: returns the new number of words (< 63) with the
    // numbers in newnums, or -1 to keep it.  May be null.
    int (*words)(void *ctx, const drw_words &w, uint8_t *newnums);
    void (*strct)(void *ctx, const drw_struct &s);
    void *ctx;
};
// Walks a rule area of `len` bytes.  With `out` (capacity outcap) the area is
// written there with the rewritten word actions, every rule's n adjusted; an
// action whose rewrite would make its rule's area pass 255 bytes is kept.
// 0 (*outlen set), -1 when the area is malformed (a field leaves its rule or
// the area, groups nest deeper than 8), -2 when out is too small.
int drw_walk(const uint8_t *area, size_t len, const drw_ops &ops, uint8_t *out, size_t outcap,
             size_t *outlen);

// The six sections of a binary part held in DREC_BIN bytes; a section under
// 2 bytes or leaving the part is absent.  The number of directory words, or
// 0 for a part without sections (0xFF first).
struct dbsect {
    const uint8_t *p;       // the length word; nullptr absent
    int len;                // counting the length word
};
int dbin_sections(const uint8_t *bin, dbsect sect[DBIN_MAXSEC]);

// ---- record merging -----------------------------------------------------------

// Copies a record by the bytes it uses.
void drec_copy(drec *dst, const drec *src);
// Records of one kind from several dictionaries: `src` (m records, label
// srclab) into dest (n records, labels destlab).  The new count.
int dmerge_same(drec *dest, const drec *src, int n, int m, int kind, dsrc *destlab,
                const dsrc *srclab);
// Records of another kind (`others`, n of them) into dest (count records).
int dmerge_kinds(int n, drec *dest, const drec *others, dsrc *destlab, const dsrc *othlab,
                 int count, int kind);
// Merges binary part B and target text TB into A and TA (both DREC_BIN and
// DREC_TARGET bytes).
void dmerge_rules(uint8_t *a, const uint8_t *b, char *ta, const char *tb, int basewins);
// Merges target text s into d (DREC_TARGET bytes).
void dtw_merge(char *d, const char *s);
// Fills the placeholders 《k》 of the records' target words with the k-th
// source word of the key's first n slots, through the source-text function.
void drec_subst(int n, const dwords *key, drec *recs, int count);
int drec_isidw(const drec *rec);
// Appends where a record came from, "(frd (fr F)(or O)(mn M))" of its
// label, to its property text prop (DREC_PROP bytes); a text that would not
// fit is left as it is.
void drec_addsrc(char *prop, const dsrc &label);
int dtw_haskr(const char *list);
// Level order of merges: 1-7 lowest, then 0, then 8-15.
int dlevel_rank(int level);
// Appends whole labels of `add` to a label text of `cap` bytes (fr: blank
// separated; or: letter-number labels run together).
void dsrc_join(char *to, size_t cap, const char *add, bool blank);
