// The lexical rule table ejlextbl.dic: technical fields and their
// priorities, read by the display ordering and the target-word choice.
#pragma once

// Sets the field priority list from '/'-separated field names.
void lxfld_setprio(const char *list);
// Priority of a field code: 10 for the first listed item down to 0.
int lxfld_prio(const char *code);
