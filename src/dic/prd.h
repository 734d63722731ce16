// The priority dictionary (<user dictionary>.pri) and the mask dictionary
// (ejmask.dic): the user's choices of preferred and hidden translations,
// shared between processes through their named locks.
#pragma once

const char *dpri_fname(const char *user);
// Opens the priority dictionary: 0, or the failure code (231 recorded).
int prd_open(const char *name);
int dpri_close(const char *name, int flag);
// Rereads the priority dictionary when another process changed it: 0, or < 0.
int dpri_reload(const char *name);

const char *dtem_fname(const char *user);
int dtem_close(const char *name);
int dtem_inuse(const char *name);

// Opens the mask dictionary: 0, or < 0 (-6: none to open).
int maskdic_open();
void maskdic_close();
void maskdic_setready(int v);
int maskdic_ready();
int maskdic_op(const char *key1, const char *key2, char *key3, int mode);

// Operation `mode` on the pair (key1, key2) of the priority dictionary;
// mode 3 answers 1 when the pair is held (and makes it the most recent).
int prd_op(int mode, const char *key1, const char *key2);
