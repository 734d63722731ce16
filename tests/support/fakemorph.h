// A fake morphology for the sentence reader's tests, tool and benchmark:
// installed through the reader's morphology table, it builds a small
// lattice for every word the reader hands it.  Words have readings (parts
// of speech, with or without a dictionary entry), optionally a cut mark
// (the word takes two positions) and a multi-word flag; a function-word
// list answers the sorted-word-list test and a title list the name-list-4
// test.  Like the series driver it rewinds the lattice to a word's first
// node when the word is analysed again, and it records every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fakemorph {

struct reading {
    std::string pos;
    bool entry = true;   // from a dictionary entry (a non-zero reference)
};

struct call {
    int index;
    int cont;
    std::string text;
    uint16_t flags;
};

// Installs the fake in the reader's table (and empties it); uninstall gives
// the table back to the morphology bound (none until the engine starts).
// The fake's lattice entries are the morphology's: it fills the same lattice.
void install();
void uninstall();
// Forgets every word, list and call.
void clear();
// A word with its readings; cut: length of its first piece (0 none).
void word(const std::string &w, std::vector<reading> readings, int cut = 0, bool multi = false);
// Shorthand: one reading with an entry.
void word(const std::string &w, const std::string &pos);
void funcword(const std::string &w);
void title(const std::string &w);
// A word of name list 0 (a word that may join or start a name).
void name0(const std::string &w);
// A word the series driver refuses (its look-up fails).
void refuse(const std::string &w);
// A small English vocabulary: articles, pronouns, prepositions, auxiliaries,
// titles and abbreviations, a few nouns and verbs, number words.
void sample();

int calls();                        // calls of the series driver
const std::vector<call> &log();     // the first 100,000 of them
void clear_log();

} // namespace fakemorph
