// How the host programs report: JSON strings for --json output, and the
// diagnostics of a failed engine call or start-up on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text as a JSON string, quotes included: '"' and '\' escaped, control
// bytes as \u00XX, every other byte as it is (the text is UTF-8).
std::string ejmt_json(std::string_view s);
// The same appended to *out (no temporary string).
void ejmt_json_append(std::string *out, std::string_view s);
// The same written at p, which has room for ejmt_json_room(s.size())
// bytes; returns the end of what was written.
char *ejmt_json_write(char *p, std::string_view s);
constexpr size_t ejmt_json_room(size_t n) { return 6 * n + 2; }

// Prints "PROG: WHAT failed: error N: MESSAGE" for the engine's last error
// (its message in UTF-8); returns 1, the exit status to give.
int ejmt_engine_error(const char *prog, const char *what);

// True for an analysis error that concerns one sentence alone (913: the
// engine's tables cannot hold it): the engine has passed that sentence, and
// the next call goes on after it.
bool ejmt_sentence_refused(int code);
// Prints "PROG: WHERE" "a sentence is left out: error N: MESSAGE" for the
// engine's last error; WHERE is "NAME:LINE: byte offset N: ".
void ejmt_sentence_left_out(const char *prog, const std::string &where);
// True when `refused` sentences refused in a row (left out, or of control
// bytes alone) in a text of `bytes` bytes, as the engine reads it, show
// that the engine reads no further: each sentence it refuses takes at least
// a byte of the text with it.
bool ejmt_refusals_stuck(long refused, size_t bytes);
// Prints "PROG: WHERE" "the engine refused N sentences in a row without
// reading further; the rest of the input is not REST".
void ejmt_refusals_stop(const char *prog, const std::string &where, long refused, const char *rest);
// At the end of a run that left sentences out: "PROG: N sentence(s) left
// out, M analysed" on standard error; returns 1, the exit status to give.
int ejmt_left_out_status(const char *prog, int left_out, int analysed);

// The size of the failure log the key names, to call before start-up:
// what the engine appends after it belongs to this start-up.
int64_t ejmt_log_mark();
// A failed start-up: the engine's error, the dictionary folder, and each
// file the failure log names since `mark`: "not found: PATH" for a file
// that is absent, "PATH: REASON" for one that is there but could not be
// used, with what the system or the engine's check said about it.  An
// optional file that is simply absent (a control file, the patch or the
// mask dictionary) is not listed.  After error 213 naming the user
// folder's user dictionary, how to start again with an empty one (as
// ejmt_damaged_refusal says it).  Returns 1.
int ejmt_startup_error(const char *prog, int64_t mark);
// Prints each file the failure log names since `mark` as the start-up
// error does ("PROG: not found: PATH", "PROG: PATH: REASON").
void ejmt_log_report(const char *prog, int64_t mark);
// After a start-up that succeeded: each file the failure log names since
// `mark` with a reason (one that is there but was left out, such as a
// damaged priority dictionary) as "PROG: warning: PATH: REASON".  Files that
// are merely absent are not shown, nor a patch dictionary left out, which
// the engine has told on standard error itself (both reports).
void ejmt_startup_warnings(const char *prog, int64_t mark);
// After a refused edit (WHAT is "add" or "del"): when the failure log says
// since `mark` that the user dictionary is read-only, prints "PROG: WHAT
// refused: PATH is read-only (REASON)" and returns true; else false,
// nothing printed.
bool ejmt_readonly_refusal(const char *prog, const char *what, int64_t mark);
// The same when the failure log says since `mark` that the user dictionary
// is damaged: "PROG: WHAT refused: PATH is damaged (FAULT)", then how to
// start again with an empty one from the dictionary folder's
// ejuser.master; true, or false with nothing printed.
bool ejmt_damaged_refusal(const char *prog, const char *what, int64_t mark);
