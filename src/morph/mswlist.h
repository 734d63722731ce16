// The word lattice of one sentence: one node per reading of a span of the
// sentence, a start node (0) and an end node.  The per-word analysis adds
// nodes, the end-of-sentence stages change and drop them, the series
// driver links them, the path search weights the links and the analysis
// driver turns the nodes into result records.  One lattice exists; every
// sentence overwrites it.
#pragma once

#include <cstdint>

constexpr int SWMAX = 200;      // nodes; at most 199 readings, the last slot kept for the end node
constexpr int SWLINKS = 20;     // link list slots: up to 19 node numbers, then SWEND
constexpr uint8_t SWEND = 255;  // ends every link list
constexpr int SWSECT = 8;       // section slots: sect[i] is section i, slots 6 and 7 always -1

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

// The node's whole text as written (also when longer than the word field).
const char *morgsw_get(int node);
// Stores a long text in orgswbuf: its offset, or -1 when it cannot.
int morgsw_add(const char *text);
// The orgswbuf text at an offset returned by morgsw_add.
const char *morgsw_ptr(int offset);

// The chosen path: node numbers from the node after the start to the end
// node.
extern uint8_t posseq[128];
