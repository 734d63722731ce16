// Single-dictionary look-up: the look-up key, the result records, the page
// cache shared by all open dictionaries, the resident-area searches and the
// decoders that turn an entry into a record.
//
// A look-up (dlookup1) asks the phrase table first, then the word filter,
// then scans the data pages from the one the directory names, and collects
// up to DREC_MAX records of the first item whose headword matches the key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dic/dicfile_layout.h"

// Look-up key: a phrase stored last word first, ended by an empty slot.
constexpr int DWORDS_WORD = 40;
constexpr int DWORDS_MAX = 32;  // words a key may hold before its empty slot
struct dwords {
    char word[DWORDS_WORD];  // at most 39 bytes and NUL
    uint32_t src;            // offset of the word's source text, 0 none
};
static_assert(sizeof(dwords) == 44);

constexpr int DREC_MAX = 12;
constexpr int DREC_HEAD = 132;
constexpr int DREC_TARGET = 600;
constexpr int DREC_PROP = 200;
constexpr int DREC_BIN = 16385;

struct drec {
    uint32_t ref;              // dref of the entry
    char head[DREC_HEAD];      // phrase in normal word order
    char pos[5];               // part-of-speech name
    char second[5];            // second field
    char numl;                 // 's', 'p', 'b', 'c' or 0
    char genl;                 // 'f', 'm', 'n', 'd' or 0
    uint8_t star;              // '*' or 0
    char digit;                // '0', '1' or 0
    uint8_t level;             // 0-15
    char target[DREC_TARGET];  // target words separated by line feeds
    char prop[DREC_PROP];      // property-list text
    uint8_t bin[DREC_BIN];     // binary part; 0x80 0x00 when none
};
static_assert(sizeof(drec) == 17336);

struct dsrc {
    char fr[72];
    char orl[48];
    char mn[4];
};

// Page cache.
constexpr int DCACHE_SLOTS = 100;
extern uint8_t dcache_page[DCACHE_SLOTS][DIC_PAGE];
extern int dcache_tag[DCACHE_SLOTS];
extern int dcache_rr;    // round-robin counter
extern int dcache_last;  // slot used last

void dcache_reset();
// Frees every slot holding a page of list index `index`.
void dcache_drop(int index);
// Brings a page of dictionary `index` into the cache.  A non-empty word
// names the page where entries ending in it begin (*record receives its
// directory record); an empty word names the page of record *record + 1
// (*record is advanced).  Returns the cache slot, -1 (no page: past the
// last record or no records), -2 (read failed or page outside the file;
// 213 recorded).
int dpage_get(int index, const char *word, int *record);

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

// Looks the key up in dictionary `index`: the number of records (1-12), 0
// (no entry), -1 (only a shorter entry matched while the whole key was
// required, or the dictionary is empty), -2 (a page could not be read or
// the dictionary is damaged; 213 recorded).  kind is 0 common, 1 technical,
// 2 user; tag may be null (no source tagging).
int dlookup1(const dwords *key, drec *recs, dsrc *labels, uint8_t *matched, int min, int index,
             int kind, int number, const char *label, const char *tag);

// Decoders; each returns 0, or -1 when the entry's offsets or lengths do
// not fit its page or record (nothing is copied past a field).
// drec_head decodes the fields of slot `slot` of an entry whose bytes are
// ent[0 .. entlen) (entry start at ent, fields at the slot's offsets).
int drec_head(int index, const uint8_t *slot, const uint8_t *ent, size_t entlen, drec *rec);
// A page entry: slot `s` of `page` (continuation page `next` or null).
int drec_fillpg(int index, const uint8_t *page, const uint8_t *next, int s, drec *rec, int pageno,
                int kindcode, int number);
// A resident or patch record; `len` is the number of bytes readable from
// entrec (the record's own length comes from its slot); the headword is
// left as the caller set it.
int drec_fill(int index, const uint8_t *entrec, size_t len, drec *rec, int kindcode, int number);

// Splits a phrase at single blanks into key slots, last word first; words
// longer than 39 bytes are cut.  Returns the number of words, or -1 when
// the phrase has more than DWORDS_MAX words (the key is then empty).
int dwords_split(const char *phrase, dwords *key);

// Source tagging of target words (an item becomes word TAB [props] 0x02
// tag) within `limit` bytes, and of the target-word sections of a binary
// part of at most DREC_BIN bytes.
void dtw_addsrc(char *list, const char *tag, int limit);
void dtw_addsrc_rec(uint8_t *bin, const char *tag);

// Length of a binary part held in `avail` bytes: the end of its farthest
// section; -1 when a directory word or section leaves the bytes.
int dbin_len(const uint8_t *bin, size_t avail);
