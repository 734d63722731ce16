// Japanese generation for display: the rule file japmrl.dic and the rule
// machine that turns a stored target word into its readable forms.
#pragma once

// Loads japmrl.dic: 0, or -1 (240 recorded by the caller).
int jm_load();
void jm_free();
