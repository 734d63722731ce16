// In-place repairs of older technical and user dictionaries, applied while
// a file is opened (dicopen1): the old-format conversion of the data pages
// and the upgrade of a user dictionary's definition table.
#pragma once

#include <cstdint>

// Clears bits 0-1 of every slot's word 6 in the data pages of the file open
// as `fd` (plain directory `dir`, plain info block `inf`), skipping the
// continuation page of a long entry and rewriting only pages that changed;
// the pages are synced, then the current-format flag is set in the file's
// info block and in `inf`.  0, or -1 on a read, write or sync failure
// (pages already written stay converted; the flag is not set, so the next
// open converts again).
int dicoldconv(int fd, const uint8_t *dir, uint8_t *inf);

// Definition-table upgrade, on a plain 12,288-byte table.
// 1 when the table has an attribute "sem" that lacks the value "hs la",
// else 0 (a table without "sem" has nothing to add).
int dictbl_chksem(const uint8_t *tbl);
// Adds the value "hs la" to "sem": 1 added, 0 nothing changed (no "sem",
// already there, or no room left in the string area or the value table).
int dictbl_addsem(uint8_t *tbl);
// Adds the attribute "infhd" (values "1" ... "7", three bits after the last
// attribute), or turns a last attribute "phpos" into it: 1 when it changed
// the table, 0 when "infhd" exists, the bits or the room are not there.
int dictbl_fixinfhd(uint8_t *tbl);
