// The word lattice of one sentence: one node per reading of a span of the
// sentence, a start node (0) and an end node.  The per-word analysis adds
// nodes, the end-of-sentence stages change and drop them, the series
// driver links them, the path search weights the links and the analysis
// driver turns the nodes into result records.  One lattice exists; every
// sentence overwrites it.
//
// Beside the nodes lie per-node tables the morphology keeps for itself and
// its stages (marks, levels, linking ranges, source spans, side records),
// and orgswbuf, which keeps the whole text of words of 40 characters or
// more (offset 0 is never handed out; its used length is rewound with the
// lattice).
#pragma once

#include <cstdint>

#include "dic/dlookup.h"
#include "prop/pclist.h"

constexpr int SWMAX = 200;      // nodes; at most 199 readings, the last slot kept for the end node
constexpr int SWLINKS = 20;     // link list slots: up to 19 node numbers, then SWEND
constexpr uint8_t SWEND = 255;  // ends every link list
constexpr int SWSECT = 8;       // section slots: sect[i] is section i, slots 6 and 7 always -1
constexpr uint16_t SW_FLAGMASK = 0xDF7F;  // sentence-word bits a node keeps

struct swrec {
    uint32_t dref;            // entry the reading comes from, 0 none
    uint8_t position;         // first sentence position covered
    uint8_t span;             // positions covered; 0 = dropped
    uint16_t flags;           // sentence word flags (0x0080 and 0x2000 cleared) and stage bits
    char word[40];            // at most 39 characters; longer texts whole in orgswbuf
    char pos[5];              // part-of-speech code
    char second[5];           // inflection-class code of the entry, "" none
    uint16_t pclist;          // property-list handle, 65535 empty
    char target[600];         // target words of the entry
    char number;              // 'c', 'b', 's', 'p' or 0
    char gender;              // 'd', 'n', 'f', 'm' or 0
    char revkey[6];           // empty in the English-to-Japanese direction
    int32_t sect[SWSECT];     // trbuf offsets of the record sections, -1 none
    uint8_t next[SWLINKS];    // following nodes, SWEND ends
    uint8_t prio[SWLINKS];    // one priority byte per following node
    uint8_t prev[SWLINKS];    // preceding nodes, SWEND ends
    int16_t longoff;          // orgswbuf offset of the full text, -1 none
};

extern swrec swlist[SWMAX];
extern uint8_t swnum;         // nodes in use

// Readers above the morphology (the interface and maintenance layers) go
// through these instead of the array, so that the record's layout can
// change in one place.
//   for (int n = 1; n < msw_count(); ++n) use(n, msw_node(n));
//   for (const swrec &r : msw_nodes(1)) use(r);
inline int msw_count() { return swnum; }
// Node n, 0 <= n < SWMAX (nodes at msw_count() and after are left-overs).
inline const swrec &msw_node(int n) { return swlist[n]; }
// The nodes in use from node `from` on, for a range for-loop.
struct msw_range {
    const swrec *first, *last;
    const swrec *begin() const { return first; }
    const swrec *end() const { return last; }
};
inline msw_range msw_nodes(int from)
{
    int n = swnum < SWMAX ? swnum : SWMAX;
    return {swlist + (from < n ? from : n), swlist + n};
}
// Sets the node count to n (0..SWMAX); nodes from n on are dropped.
void msw_setcount(int n);
// Empties the part-of-speech and inflection-class codes of the first n
// nodes (at most SWMAX), used and left-over alike.
void msw_clearcodes(int n);

// Side record of a node.
struct swside_t {
    int32_t irg;       // irregular-table row the reading came from, -1 none
    char text[6];      // first five characters of the word a rule matched
    uint16_t savepos;  // position saved at the end of the sentence
    uint16_t count;    // positions the reading covers (1 when built)
    uint16_t flags;    // bit 8: target text taken from the key table
};

extern char swmark[SWMAX];        // entry mark '0', '1' or 0
extern uint8_t swlevel[SWMAX];    // level of the look-up record
extern uint8_t swdpos[SWMAX];     // default-part-of-speech mark
extern uint8_t swabbr[SWMAX];     // abbreviation mark
extern int32_t swrange[SWMAX][2]; // linking range: from, to (-1 end node)
extern int32_t swspan[SWMAX][4];  // first word, offset, last word, last offset (-1 end)
extern swside_t swside[SWMAX];

// A working copy of one look-up record.
struct mcand {
    uint32_t dref;
    uint16_t flags;
    char word[40];
    char pos[5];
    char second[5];
    pclist pc;
    char target[600];
    char number, gender;
};
// The texts a rule or irregular record gives a new node (resolved texts).
struct mrule6 {
    const char *word, *pos, *second, *prop;
    char number, gender;
};
// What the candidate matcher hands on: the headword capture and the POS capture.
struct mcapt {
    char text[40];
    char code[8];
};

// Appends a plain node: 0, or -1 when the lattice is full.
int mswadd(const char *word, const char *pos, int position, uint16_t flags);
// Appends a node built from a candidate and a rule: 0 added, 1 not added
// (the rule's part of speech would pass 4 characters), -1 lattice full.
// With reg set the record's sections are stored in trbuf.
int mswadd_cand(const mcand *cand, const mrule6 *rule, const mcapt *src, const drec *rec,
                char mark, uint8_t level, int reg, const char *source);
// Builds every node's links: 0, or -1 (a node without a link, or too many).
int mswlink();
// Resets the start node (node 0) and the node count to 1.
void mswinit();
// Makes node k a blank node like the start node (the end node's form).
void mswinit_node(int k);
void mnode_reinit(int node, int position, int span);
void mnode_copymarks(int to, int from);
// Updates property NAME of node n's list (pcupdate's modes); a failure is
// traced and leaves the list as the update left it.
void mnode_setprop(int n, const char *name, const char *value, int mode);
// Side record cleared: index -1, count 1.
void mside_clear(int node);

// Source span of a node and its text: the sentence words from the first
// word and offset to the last word and offset, a blank before each later
// word lacking the no-blank bit.  The text is cut to size bytes.
void mspan_set(int node, int32_t w0, int32_t o0, int32_t w1, int32_t o1);
void mspan_text(int node, char *out, int size);
// Leading characters of the node's word equal to its source text.
int mspan_match(int node);

// The node's whole text as written (also when longer than the word field).
const char *morgsw_get(int node);
// Stores a text in orgswbuf: its offset, or -1 (no memory, or the buffer
// would pass 32,767 bytes).
int morgsw_add(const char *text);
// The orgswbuf text at an offset returned by morgsw_add ("" otherwise).
const char *morgsw_ptr(int offset);
int16_t morgsw_len();
void morgsw_setlen(int16_t n);
void morgsw_free();

// The chosen path: node numbers from the node after the start to the end
// node.
extern uint8_t posseq[128];
