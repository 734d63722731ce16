// Engine-wide switches and the trace output.
//
// These are process-wide values that every layer reads: the translation
// direction, the caller's character code, the lock mode, the quote and
// style options and the trace switch.  They live at the bottom of the
// engine so that lower modules can read them; start-up (src/api) sets them.
#pragma once

#include <cstdint>

extern uint8_t sysmode;       // translation direction: 0 EJ, 1 JE, 2 CJ
extern uint32_t dcharcode;    // caller code: 0 EUC-JP, 1 Shift_JIS
extern uint32_t dlockmode;    // 0 no locks, 1 lock files, 2 named locks
extern uint32_t dqmode;       // quote-character mode
extern uint32_t dqmodeval;    // quote option waiting for start-up (start 1)
extern uint32_t djstylesw;    // 1: Japanese style taken from JAPM_STYLE
extern uint32_t dtracesw;     // 1: print diagnostics
extern uint32_t dmsglang;     // language of diagnostic texts (start 1)
extern uint32_t dtagreadsw;   // 1: the sentence reader reads tagged text (nothing sets it)
extern uint32_t dtagbacksw;   // 1: the tagged reader writes its tags back into mconcode (nothing sets it)

// dset_charcode: 0 on success; a value outside 0..1 records 200, returns 200
// and leaves the switch as it was.
int dset_charcode(int v);
void dset_lockmode(int v);    // outside 0..2 stores 0
void dset_qmode(int v);       // outside 0..1 stores 0
void dset_jstyle(int v);      // outside 0..1 stores 0
int dapi_setqmode(int v);     // dqmodeval = (v == 1 ? 0 : 1); returns 0

// Prints a diagnostic to standard output when the trace switch is on.
void dtrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
