// The filter and ordering rule files, the ordering pass over the lattice
// and the part-of-speech path search that uses the weighted links.
#pragma once

#include <cstdint>

// Maps efilrule.dic, ejlextbl.dic and ichie.dic for the dictionaries'
// lexical-rule version (negative: any): 0, or -1.
int filrule_load(int rulever);
// Releases the three files; safe when nothing is loaded.
void filrule_free();
// Maps and checks the ordering rule file (n unused): 0, or -1.
int iichiji(int n);

// Header word i (0-19) of the loaded ordering rule file, 0 when none.
int32_t ich_word(int i);
// Rule record `index` of the offset table: a pointer to its big-endian
// length word, nullptr when no such rule.  Records were checked at load.
const uint8_t *ich_rule(int index);
// The program area of the loaded ordering rule file and its size (nullptr
// and 0 when none), and in *gen the rule files' epoch (EP_RULES), which
// moves whenever the file in use is released or replaced (what was read
// from the area is then stale).
const uint8_t *ich_area(uint32_t *size, uint32_t *gen);
// The filter file's section 6 (budget records) and its size in bytes.
const uint8_t *frl_budgets(uint32_t *size);

// Weights the links and extracts the best path into posseq.  Returns 0
// (posseq holds the path), 1 (single-number sentence, or the path hook
// stopped the search) or -1 (no path was accepted; also the re-entry mode,
// a nonzero first argument, which is not offered).
int posseq_extract(int reentry, int pos);
// The search budget computed for the last sentence.
int posseq_budgetval();

// Empty hooks of the ordering rules; each returns 0.  The path search
// calls hk_nop_b through ps_hook, which tests may point elsewhere.
int hk_nop_a(int a, int b, int c, void *d);
int hk_nop_b(int a, int b, int c, int *step, int start, int f, int arg);
int hk_nop_c(int a, int b, int c, void *d);
int hk_nop_d(int a, int b, int c, void *d);
using ps_hookfn = int (*)(int a, int b, int c, int *step, int start, int f, int arg);
extern ps_hookfn ps_hook;
