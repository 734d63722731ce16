// Layout of the patch dictionary file (ejpatch.dic), shared by its loader
// (dpatch.cpp) and its builder (dicfile_build.cpp).
//
// Integers little-endian, read and written through env/byteorder.h:
//   OFFSET   SIZE      DESCRIPTION
//   0        16        version text, NUL-terminated: "1.0"
//   16       4         number of entries N
//   20       4         size of the data block
//   24       8N        index: u32 offset of the entry in the data block, u32 0
//   24 + 8N  size      data block
// An entry: headword NUL, part-of-speech name NUL, a resident-layout
// record (dicfile_layout.h) whose slot gives its length.
#pragma once

#include <cstdint>

#include "env/byteorder.h"

constexpr char DPATCH_VERSION[] = "1.0";
constexpr int DPATCH_VERLEN = 16;     // version field
constexpr int DPATCH_NENTRIES = 16;   // u32 entry count
constexpr int DPATCH_DATASIZE = 20;   // u32 size of the data block
constexpr int DPATCH_HDR = 24;        // header size; the index follows
constexpr int DPATCH_IDXREC = 8;      // one index record
static_assert(DPATCH_NENTRIES == DPATCH_VERLEN && DPATCH_DATASIZE == DPATCH_NENTRIES + 4 &&
              DPATCH_HDR == DPATCH_DATASIZE + 4);
