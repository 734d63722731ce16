// The translation-dictionary set: opening the common, technical and user
// dictionaries named by the dictionary list, closing and reloading them,
// and the look-up across all of them with merging of the results.
#pragma once

#include <cstdint>

#include "dic/dlookup.h"

// Opens the dictionaries named by the common, technical and user settings
// and the patch dictionary; *rulever receives the lexical-rule version
// (-1 none): 0, or < 0 (212/213/214 recorded).
int dicopen_all(const char *com, const char *tech, const char *user, int16_t *rulever);
void dicclose_all();
// Rereads the user dictionaries another process changed: 0, or < 0.
int dicreload_user();
// Looks a key up in every open dictionary and merges the answers: the
// number of records (0-12), or < 0 when no dictionary gave a usable answer.
int dlookup_all(const dwords *key, drec *recs, uint8_t *matched, int min);
// Looks a phrase up in user dictionary `number` alone.
int dlookup_user(const char *phrase, drec *recs, dsrc *labels, int number);
// Stores a record's sections in trbuf and fills sect[0..5] (6, 7 become
// -1): a bit mask, bit i set when section i could not be stored.
int dtrbuf_regist(const uint8_t *part, char *target, const char *source, int extra,
                  int32_t sect[8]);
