// The end-of-sentence stages that the series driver runs on the empty end
// word: default parts of speech and pruning, numbers and amounts, proper
// nouns, quotes, titles and parentheses, words in no dictionary and
// contractions.
#pragma once

int mretry_clr();
int mundef_retry();
// 1 when a node is a part node or the whole-word node of a division.
int mdiv_ispart(int node);
int mdiv_iswhole(int node);
