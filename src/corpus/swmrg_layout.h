// Layout of a guard lock file: one small file beside each guarded file,
// shared by every process that uses that file, and never deleted.
//
//   FILE            BESIDE          GUARDS (slot)
//   NAME.lck        NAME.cdb        cdb_gmain 0, cdb_gptr 1, cdb_gsave 2, cdb_gsaveptr 3
//   nolearn.lck     nolearn.nld     nld_gbody 0, nld_gptr 1
//
// The file holds no data: each guard is a pair of bytes held with
// open-file-description byte-range locks (they may lie past the end of
// the file):
//
//   OFFSET        SIZE  DESCRIPTION
//   2 * slot      1     PEND: the writers' turnstile
//   2 * slot + 1  1     RES: the resource (readers shared, the writer exclusive)
//
// Because the lock file lies beside the guarded file, databases (and
// no-learn lists) of the same name in two folders never share a guard.
#pragma once

constexpr int SWMRG_SLOTS = 4;
constexpr int SWMRG_NAMEMAX = 256;  // a guard's longest name, terminator included

inline constexpr long swmrg_pend(int slot) { return 2L * slot; }
inline constexpr long swmrg_res(int slot) { return 2L * slot + 1; }

static_assert(swmrg_res(SWMRG_SLOTS - 1) < 2L * SWMRG_SLOTS, "guard bytes overlap");
