// Hooks that answer for features this engine leaves out.  Each keeps the
// place of a feature that a caller expects to find and gives the fixed
// answer of "not there"; nothing here has state.
#pragma once

// The default-expansion hook of the series analysis: -1, nothing expanded.
int dstub_neg1();
// The hook of the target-word choice: does nothing.
void dstub_void();
// The two hooks of the sentence text tables: 0.
int dstub_zero1();
int dstub_zero2();
// The two end-of-sentence hooks of the series analysis: do nothing.
void mstub_nop1();
void mstub_nop2();
