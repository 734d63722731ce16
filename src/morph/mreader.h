// The morphology as the sentence reader sees it: the table of
// mcon/mcon_morph.h filled with the series driver, its word tests and the
// lattice entries below, bound at the morphology's start.  The lattice
// entries are public so that the reader's fake morphology, which builds the
// same lattice, fills its table with them too.
#pragma once

#include <cstdint>

#include "mcon/mcon_morph.h"

extern const mcon_morph mreader_table;

// Binds mreader_table as the reader's morphology (see mcon_bindmorph).
void mreader_bind();

// The lattice entries of the table (contracts in mcon/mcon_morph.h).
int mlat_nodes();
void mlat_setnodes(int n);
int mlat_node(int k, mcon_node *out);
int mlat_link(int k, int i, int back);
void mlat_flags(int k, uint16_t set, uint16_t clear);
void mlat_pos(int k, const char *pos);
void mlat_prop(int k, const char *name, const char *value, int mode);
