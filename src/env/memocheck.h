// The check build (EJ_MEMO_CHECK=1): every cache hit also computes the
// answer the slow path gives, and every fast path with a slow twin runs the
// twin; the first difference stops the process with the cache's name and
// both answers.  In other builds memo_check is false and the checks are
// compiled out (they are written `if constexpr (memo_check)`, so that they
// are still compiled and kept building).
#pragma once

#include <string>

#ifndef EJ_MEMO_CHECK
#define EJ_MEMO_CHECK 0
#endif

constexpr bool memo_check = EJ_MEMO_CHECK != 0;

// Writes "memo check: <cache>: kept answer <fast>, slow answer <slow>" to
// the standard error and aborts.
[[noreturn]] void memocheck_fail(const char *cache, const std::string &fast, const std::string &slow);
