// Corpus learning: nouns, compounds and noun pairs counted from analysed
// sentences into process-wide ordered maps, and the renewal that merges
// related keys and commits the counts into the open database.
//
// Keys (bytes, compared bytewise): a noun t; a compound a + " " + b
// (English) or a + b (Japanese); an adjacent pair a + "==" + b (weight
// only); a co-occurrence a + "--" + b.  `cnt` grows by one per sentence
// holding a key (the noun + noun compound and the co-occurrence key by one
// per occurrence), `wcnt` by one per occurrence (co-occurrence keys 1.0,
// 1.2 or 1.8 by their count in the sentence).
//
// A renewal works on copies of the maps, reading every count as it was
// when the renewal began, and keeps them only when the commit succeeds:
//
//   maps ──copy──► merge / pair / chain on the copy ──commit──► 0: maps emptied
//                                                      └──► failure: maps as before
//
// A learning step that starts a renewal (more than 5,000 counted keys)
// and sees it fail takes its own sentence back out of the maps, so a step
// that answers failure has learnt nothing.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "ejmtdic.h"

extern std::map<std::string, int32_t> crl_cntmap;
extern std::map<std::string, double> crl_wcntmap;
extern std::multimap<std::string, std::string> crl_adjmap;
extern uint32_t crl_pending;  // sentences and merges not yet in the database
// The Japanese part-of-speech names (Shift_JIS) that count as nouns on the
// Japanese side; empty unless filled.
extern std::set<std::string> crl_jnouns;

constexpr size_t CRL_THRESHOLD = 5000;

// Learns one analysed sentence (direction 1 Japanese, any other English):
// 0 learnt; 1 no database open or no record; otherwise the failed result
// of the renewal the step started (the sentence then not learnt).
int crl_make(int dir, const ejmtdic_dbrec *record);
// Merges and commits the maps: 0 done or nothing to do; 1 no database or
// the commit failed; -1 the database is full.  The maps are emptied only
// on success.
int crl_renew(int dir);
// Empties the maps and the pending count.
void crl_clear();

bool crl_isnoun(int dir, const std::string &code);
bool crl_ispre(const std::string &code);
bool crl_ispost(const std::string &code);
