// The corpus learning database: counts of nouns, noun pairs and compounds
// learnt from analysed sentences, committed into a shared database file.
#pragma once

// Opens (creating when asked) the database `name` in `directory`: 0, or
// the failure code.
int cdb_init_create(int dir, const char *name, const char *directory, int create);
int cdb_term(int flag);
// Learns one analysed sentence's record: 0, or the failure code.
int crl_make(int dir, const void *record);
// Commits the learnt counts: 0, or the failure code.
int crl_renew(int dir);
