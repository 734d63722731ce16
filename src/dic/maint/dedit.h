// Registration and deletion of words of the main user dictionary, and the
// deletion candidates of a headword.
#pragma once

int dadd_check(int mode, const char *headword, const char *pos, const char *target,
               const char *tclass, const char *fields, char *work, int flag);
// Deletion candidates of a headword into *buf: 0, -3 none, -7 lock refused.
int dkouho_get(const char *word, char **buf, int *size, int mode);
int ddel_word(const char *headword, const char *pos, const char *target);
