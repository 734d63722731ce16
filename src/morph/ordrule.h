// The filter and ordering rule files and the part-of-speech path search
// that uses them to weight the lattice's links.
#pragma once

// Maps efilrule.dic, ejlextbl.dic and ichie.dic for the dictionaries'
// lexical-rule version: 0, or -1.
int filrule_load(int rulever);
void filrule_free();
// Weights the links and extracts the best path into posseq: 0, or < 0.
int posseq_extract(int a, int b);
