// The process-wide last error.
//
// Exports clear it on entry; the first code recorded after that stays, so a
// detailed code recorded deep inside a worker wins over the general code
// its caller records later.
#pragma once

#include <cstdint>

#include "env/derrcode.h"

void derr_clear();
// Stores code only while no error is recorded; always returns code.
int derr_set(int code);
int derr_get();
