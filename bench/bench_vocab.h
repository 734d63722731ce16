// The generated vocabulary of the dictionary benchmarks: random lower-case
// headwords, 80,000 single words and phrases of two or three of them up to
// 100,000 headwords in all, and the lexicon source and schema that make a
// dictionary of any of them.  Seeded, so every run measures the same words.
#pragma once

#include <random>
#include <set>
#include <string>
#include <vector>

struct benchvocab {
    std::set<std::string> heads;                   // every headword
    std::vector<std::string> singles;              // the single words, as drawn
    std::vector<std::string> pairs, triples;       // the phrases, as drawn
};

// A word of 2 to 10 random letters.
inline std::string bv_word(std::mt19937 &rng)
{
    std::string w;
    int len = 2 + static_cast<int>(rng() % 9);
    for (int i = 0; i < len; ++i)
        w += static_cast<char>('a' + rng() % 26);
    return w;
}

// Draws the vocabulary from rng.
inline benchvocab bv_make(std::mt19937 &rng)
{
    benchvocab v;
    while (v.singles.size() < 80000) {
        std::string w = bv_word(rng);
        if (v.heads.insert(w).second)
            v.singles.push_back(w);
    }
    while (v.heads.size() < 100000) {
        int n = rng() % 4 == 0 ? 3 : 2;
        std::string p = v.singles[rng() % v.singles.size()];
        for (int i = 1; i < n; ++i)
            p += " " + v.singles[rng() % v.singles.size()];
        if (v.heads.insert(p).second)
            (n == 2 ? v.pairs : v.triples).push_back(p);
    }
    return v;
}

// The lexicon source of the headwords in their order: parts of speech in
// turn, two numbered targets each, the first section named.
template <class Heads>
std::string bv_lexicon(const Heads &heads)
{
    std::string lex;
    const char *poss[] = {"n", "vt", "vi", "adj", "adv"};
    int i = 0;
    for (const std::string &h : heads) {
        ++i;
        lex += h + " | " + poss[i % 5] + " | tw" + std::to_string(i) + " tx" + std::to_string(i) + " | sec0=tw\n";
    }
    return lex;
}

// The schema of those parts of speech.
constexpr const char *BV_SCHEMA = "pos 1 n\npos 10 vt\npos 11 vi\npos 20 adj\npos 21 adv\n"
                                  "attr sem 0 4\nvalue 1 hm\nvalue 2 an\n";
