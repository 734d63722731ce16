// The lexical rule table ejlextbl.dic: the node-test name table that the
// ordering rules read, and the technical fields (two names and a code per
// field) with the field priority list used by the display ordering and the
// target-word choice.
#pragma once

#include <cstdint>

// Finds the direction's table along the base path, maps it and checks it.
// rulever: the rule version the dictionaries expect, negative for any.
// 0, or -1 (the table then publishes nothing; a mapping made stays).
int lxload(int rulever);
// Unmaps the table; look-ups then find nothing.
void lxunload();
// 1 when a checked table is published.
int lxloaded();

// The rule data (it opens with the 23 x 8-byte node-test name table) and
// its size; nullptr / 0 while no table is published.
const uint8_t *lxrule_data(uint32_t *size);
// Node-test property name n (0-22), "" when the slot is empty or no table.
const char *lxrule_name(int n, char out[8]);

// 1 and *code = field 2 of the record whose field 1 equals `name`, else of
// the record whose field 0 equals it; 0 when none.
int lxfld_xlat(const char *name, const char **code);
// 1 and fields 0 and 1 of the record whose code equals `code`, else 0.
int lxfld_rev(const char *code, const char **name0, const char **name1);
// Fields 0 and 1 of record `rec` ("" for a record out of range).
void lxfld_get(int rec, const char **name0, const char **name1);
// The record whose code equals `code`, or -1.
int lxfld_idx(const char *code);
// The number of field records (0 when none is published).
int lxfld_count();
// Sets the field priority list from '/'-separated field names.
void lxfld_setprio(const char *list);
// Priority of a field code: 10 for the first listed item down to 0.
int lxfld_prio(const char *code);
// lxfld_prio of record `rec`'s code.
int lxfld_prioidx(int rec);
// Prints every record as "name0;name1;code\n" to standard output.
void lxfld_dump();
