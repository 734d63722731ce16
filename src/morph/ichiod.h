// The ordering rule evaluator: the pass that runs the common, lexical and
// final rules over the lattice and sets the priority codes of its links,
// and the rule-language readers it shares with the rule compiler.
#pragma once

#include <cstdint>

// Evaluation results.
enum {
    ICH_OK = 0,       // the test holds
    ICH_FAIL = 1,
    ICH_NOROOM = 3,   // no room to save the frontier
    ICH_ERROR = 4,    // rule error: bad operand, operator or program
};

// Checks a program's structure (n program bytes): every node reached from
// the root lies inside, children after parents, texts of 1-255 bytes
// inside the program.  0, or ICH_ERROR.
int ichiod_check(const uint8_t *prog, uint32_t n);

// Runs the ordering pass over the current lattice: always 0.
int ichiji_exec();

// The steps of the pass, for tests and the benchmark: ichiod_begin starts
// a pass on the current lattice (levels, chain, mode 'O'), ichiod_start
// puts the frontier on one node, ichiod_run evaluates a checked program
// from its root (the result above), ichiod_end leaves the pass.
void ichiod_begin();
void ichiod_start(int node);
int ichiod_run(const uint8_t *prog, uint32_t n);
void ichiod_end();
// Runs a checked program on every node of the chain as the pass runs a
// common rule: the number of nodes where it returned ICH_ERROR.
int ichiod_rule(const uint8_t *prog, uint32_t n);
// A priority byte after an action code (set 0x30, inc 0x20, dec 0x10 with
// the value; 0xF0 clear; 0x70 / 0xB0 set / clear the entry mark).
int ichiod_apply(int prio, int code);

// Checks a search, test or action text (kind 5, 9 or 6) with the
// evaluator's own readers, as the ordering pass would read it: 0, or
// ICH_ERROR with a reason in why (whysz bytes).
int ichiod_syntax(int kind, const uint8_t *text, int n, char *why, int whysz);

// Turns the node tests' kept answers (by part of speech) on or off (on at
// start-up; EMORPH_MEMO=N turns them off with the other memos): off, every
// test runs on every node, and the output must not change.
void ich_nt_memo(int on);
