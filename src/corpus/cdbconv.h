// The corpus files' text conversions between the caller's Shift_JIS and
// the EUC-JP that the database, the learner and the no-learn list keep:
// below all three, so that none of them reaches into another for them.
#pragma once

#include <cstddef>
#include <string>

// Shift_JIS to EUC-JP and back into `size` bytes: 0, or nonzero when cut
// or not convertible (the output holds what came before).
int cdb_sjis2euc(const char *sj, char *out, size_t size);
int cdb_euc2sjis(const char *euc, char *out, size_t size);
// EUC-JP to Shift_JIS as a string (never cut: Shift_JIS is never longer).
std::string cdb_euc2sjis_str(const std::string &euc);
