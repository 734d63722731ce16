// The host's dictionary queries: "show", "genkei", "mpos" and "ypos" print
// what the engine's headword display, base-form, part-of-speech and
// target-class exports answer.
#pragma once

#include <string>

// When the first argument that is not an option names a query, runs it and
// stores the exit status in *status (0 done, also when nothing is found;
// 1 failure; 2 bad arguments): true.  Any other command line: false.
bool ejmt_query(int argc, char **argv, int *status);
// The readable form of a headword display text (UTF-8): per entry
// WORD<TAB>POS<TAB>POSNAME<TAB>FLAGS, per translation <TAB>FORM<TAB>MARKS.
std::string ejmt_show_text(const std::string &text);
