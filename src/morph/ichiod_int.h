// Shared state and helpers of the ordering rule evaluator (ichiod.cpp:
// the pass, control nodes, searches and actions; ichiop.cpp: operands,
// features, comparisons and node tests).  Private to the two files and
// their tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "env/memocheck.h"
#include "env/wcmatch.h"
#include "morph/ichie_layout.h"
#include "morph/mswlist.h"

constexpr int ICTR_PATHS = 64;     // paths per frontier generation
constexpr int ICTR_NODES = 100;    // nodes per path
constexpr int ICH_REGS = 4;        // r, r1, r2, r3
constexpr int ICH_CAPS = 5;        // captures per register
constexpr int ICH_ITEMSZ = 40;     // one list item: 39 characters and NUL
constexpr int ICH_LISTMAX = 30;    // items per compared list
constexpr int ICH_VALSZ = 600;     // a read value (the target text is the largest)

// One path of the frontier: nodes at consecutive levels from `base`, and
// for each node after the first the index of the link that joins it to
// the node before.
struct ichpath {
    int16_t n;
    int16_t base;
    uint8_t node[ICTR_NODES];
    uint8_t link[ICTR_NODES];
};

// A generation: the current paths, their level window and the level the
// last successful search reached.
struct ichgen {
    int count;
    int16_t lo, hi, rec;
    ichpath path[ICTR_PATHS];
};

struct ichstate {
    char mode;                     // 'O' while the ordering pass runs, else 0
    int16_t level[SWMAX];          // node levels, -1 unreached
    uint8_t chain[SWMAX];
    int nchain;
    // The chain nodes at levels 1..maxlevel, in chain order: the nodes a
    // test of the current node alone can pass on.
    uint8_t tested[SWMAX];
    int ntested;
    int maxlevel;
    int lastnode;                  // the node before the end node, -1 none
    int cur;                       // node the rule is applied to
    ichgen *gen;                   // current generation
    uint8_t reg[ICH_REGS][ICH_CAPS];
    uint8_t nreg[ICH_REGS];
    uint8_t regcur[ICH_REGS];      // index of each register's current capture
    uint8_t merge[SWMAX];          // merge byte per node
    int metaskip;                  // -1 not read yet this pass, 0 off, 1 on
    bool altbuilt[SWMAX];
    uint8_t alt[SWMAX][64];        // alternatives of a node (see ichiop.cpp)
    uint8_t nalt[SWMAX];
    // The part-of-speech code number of each node as last found in the
    // pass (ich_pos_id), by the field's 5 bytes it was found for.  A field
    // changes in the pass only by an action (ichiod_setfeat), which drops
    // the node's number; ich_nt_run still checks the bytes.
    char posraw[SWMAX][5];
    uint16_t posslot[SWMAX];       // the number + 1, 0 not found yet
    uint8_t posid[SWMAX];          // the number, 0 none or not found yet
    uint32_t posgen;               // counts the changes of posid
};
extern ichstate ich;

// Operand reader: anchor 0-3 the registers r, r1, r2, r3, ICH_A_CUR, ...
enum { ICH_A_CUR = 10, ICH_A_START = 11, ICH_A_END = 12 };
// Reads an operand: 0 with the feature name (up to 31 characters), 1 when
// "%" ends it, ICH_ERROR.  *len is the number of characters read.
int igetfn(int mode, const char *text, int *len, int *anchor, int *dist, char *feature);
// The node an anchor stands for, or -1.
int ich_anchor_node(int anchor);
// The node at distance `dist` from node `a` as a value operand reads it.
int ich_node_at(int a, int dist);
// Reads a value operand into out (ICH_VALSZ bytes): 0, 1 (no value), 4.
// *len receives the characters read.
int ichiod_value(int mode, char *out, const char *text, int *len);
int ichiod_getfeat(int node, const char *name, char *out);
int ichiod_setfeat(int node, const char *name, const char *value);
// Reads an operator at text: its length (0 none) and the operator text.
int ich_operator(const char *text, char op[3]);
int ichiod_cmp(const char *op, const char *a, const char *b);
// Splits a value into items: their count (0-30), or -1 when the value
// yields no item, too many or one too long.
int pcontain(const char *value, char items[][ICH_ITEMSZ]);
// One item of an element as its test was unpacked: the item word, its
// value text, and for the items matched by wildcard (sw, pos, keitai) the
// value's prepared pattern.
struct ntitem {
    uint16_t w;
    const char *value;
    wcprep pat;
    // A property item: the items from this one on in the element that read
    // the same property, this one included (0 for the other items).
    uint8_t same;
};
// One element of a node test: its selector and item words.
struct ntelem {
    uint16_t sel;
    const uint8_t *items;
    int nitems;
    bool emptyneg;   // no item, and the end word carries the negation bit
    ntitem it[ICH_MAXITEMS];
};
// Part-of-speech codes numbered for the memo of node tests (1-255; 0:
// none, the memo is not used).
constexpr int ICH_POSIDS = 256;
// An unpacked node test (pointers into the test's bytes), with the memo of
// its answers by the tested node's part of speech: 0 unknown, 1 fails,
// 2 passes, kept for the codes where the answer read nothing else
// (bypos[0], for no number, stays 0).
struct ich_nt {
    ntelem el[8];
    int count;
    const uint8_t *data;
    int datasz;
    mutable uint8_t bypos[ICH_POSIDS];
};
// Unpacks a node test: 0, or ICH_ERROR when malformed.
int ich_nt_parse(const uint8_t *t, int n, ich_nt *nt);
// Runs an unpacked test on a node: 1 passes, 0 fails.
int ich_nt_run(const ich_nt &nt, int node);
// The same without the kept answers, keeping none (the check build's slow
// twin of a kept answer).
int ich_nt_slow(const ich_nt &nt, int node);
// The check build's stop when the kept answer v (1 fails, 2 passes) of a
// test on a node is not the test's own.
void ich_nt_check(const ich_nt &nt, int node, uint8_t v);
// The number of a part-of-speech field's code (1-255), 0 when the field
// holds no NUL or the numbers are used up.  Numbers last for the process.
int ich_pos_id(const char pos[5]);
// Starts the node tests on a new lattice (the pass begins).
void ich_nt_begin();
// Finds the code numbers of the nodes' parts of speech (ich.posid) ahead
// of their first test; the numbers only key the kept answers, so the
// order they are given in changes no answer.
void ich_pos_ids(const uint8_t *nodes, int n);
// The answer ich_nt_run keeps for the test on a chain node by its part of
// speech: 1 passes, 0 fails, -1 none kept yet (run the test).
inline int ich_nt_kept(const ich_nt &nt, int node)
{
    uint16_t slot = ich.posslot[node];
    if (slot < 2)
        return -1;
    uint8_t v = nt.bypos[slot - 1];
    if constexpr (memo_check) {
        if (v)
            ich_nt_check(nt, node, v);
    }
    return v ? v - 1 : -1;
}
// A node test's bytes (after "%"): 0 well formed, ICH_ERROR.
int ich_nodetest_check(const uint8_t *t, int n);
// Runs a node test on a node: 1 passes, 0 fails, ICH_ERROR malformed.
int ichiod_nodetest(const uint8_t *t, int n, int node);
// One element's items: 1 passes, 0 fails; inode_run the same on an
// element unpacked by ich_nt_parse.
int inode_run(const ntelem &el, int node, const char names[][8]);
int inode_test(const uint8_t *items, int nitems, int node, const uint8_t *data, int datasz,
               const char names[][8]);
int rlmatch(int node, int item, const char *value, int negate, const char names[][8]);
// The node-test property names (23 slots) as last read from the lexical
// table by ich_names_reload (the pass reloads them).
const char (*ich_names())[8];
void ich_names_reload();
