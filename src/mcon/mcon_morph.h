// The one way the sentence reader reaches the morphological analysis: a
// table of functions, which the morphology fills with its own and binds at
// its start (mcon_bindmorph), and which tests replace with a fake.
//
// The first entries analyse: the series driver is called once per word of
// the sentence word table and leaves that word's readings as lattice nodes;
// the word tests answer for one text.  The lattice entries below them are
// all the reader reads and writes of the lattice: its node count (rewound
// after a trial analysis and replayed by the reader's memo), a small view of
// one node, the links between nodes, and the three marks the reader puts on
// a node (flag bits, a part-of-speech code, a property).  Every entry is
// called per word or per node, never per character.
//
// Until a morphology is bound the table answers as if none were there: the
// series driver fails, the tests answer no, the lattice is empty.
#pragma once

#include <cstdint>

// What the reader reads of one lattice node.
struct mcon_node {
    const char *word;  // the node's word ("" for the start and end nodes)
    const char *pos;   // part-of-speech code
    uint32_t dref;     // entry the reading comes from, 0 none
    int position;      // first sentence position covered
    int span;          // positions covered; 0 = dropped
};

struct mcon_morph {
    int (*series)(int word, int cont);       // mana_series
    int (*first)();                          // mres_first
    int (*count)();                          // mres_count
    int (*cut)(int word);                    // mcut_get
    int (*wflag)(int word);                  // mwflag_get
    int (*pwlpos)(int position, int word);   // mpwl_pos
    int (*morphword)(const char *word);      // mis_morphword
    int (*name4)(const char *word);          // mis_name4
    int (*numstr)(const char *word);         // mis_numstr
    int (*name0)(const char *word);          // mis_name0

    // Nodes in use (the start node included).
    int (*nodes)();
    // Sets the node count to n (0 .. the lattice's size): nodes from n on
    // are dropped; raising it again gives back nodes left in place since.
    void (*setnodes)(int n);
    // 0 and *out filled for node k (also past the count: a dropped node
    // reads as it was left), -1 when k lies outside the lattice.
    int (*node)(int k, mcon_node *out);
    // The i-th node following k (back 0) or preceding it (back 1): the node
    // number, or -1 past the last link (or k outside the lattice).
    int (*link)(int k, int i, int back);
    // Sets the bits of set, then clears those of clear, in node k's flags.
    void (*nodeflags)(int k, uint16_t set, uint16_t clear);
    // Node k's part-of-speech code becomes pos (at most 4 characters).
    void (*nodepos)(int k, const char *pos);
    // Drops every value of property name from node k's list, then, unless
    // value is null, updates it with value in the list's mode (PC_SET ...).
    void (*nodeprop)(int k, const char *name, const char *value, int mode);
};

// The table in use; mcon_setmorph(nullptr) restores the bound morphology's.
extern const mcon_morph *mcon_mtab;
void mcon_setmorph(const mcon_morph *table);
// The morphology binds its own table at its start; a table installed in
// its place (a test's fake) stays in use until mcon_setmorph(nullptr).
void mcon_bindmorph(const mcon_morph *table);
