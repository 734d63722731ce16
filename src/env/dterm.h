// Terminal display of engine text.
//
// A small text-terminal layer: tm_init picks a terminal type and a kanji
// output code from a terminal name (or the configuration values TERM and
// KANJI_PRINT_CODE), tmputs prints EUC-JP text with control characters made
// visible and Japanese characters in the chosen code, and the tm_ control
// functions emit cursor, clearing and attribute sequences.
//
//   terminal type  0 none (control functions print nothing)
//                  1 escape-letter terminal (ESC Y, ESC J ...)
//                  2, 3 ANSI-style terminals (ESC [ ... m)
//   kanji code     0 none, 1 7-bit JIS between "\033$@" and "\033(J",
//                  2 EUC-JP, 3 Shift_JIS, 19 an unrecognised name
//
// The state is process-wide.  Nothing in the engine prints through it.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads a configuration value by name (null when absent); tm_init asks it
// for TERM and KANJI_PRINT_CODE.  Start-up points it at the engine's value
// reader; while it is null both values count as absent.
void tm_setvalfn(const char *(*fn)(const char *name));

// Chooses type and code from name, or from TERM and KANJI_PRINT_CODE when
// name is null or empty; output goes to the standard output.  Returns the type.
int tm_init(const char *name);
// Redirects the output (tm_init resets it to the standard output).
void tm_setout(FILE *out);
int tm_type();
int tm_code();

// Copies the kanji-in and kanji-out sequences (each into seqsize bytes) and
// the screen rows and columns; returns 1 for codes 1-2, 2 for code 3, else 0.
int tm_getset(char *kin, char *kout, size_t seqsize, int *rows, int *cols);

// Prints text: control characters as '^' and the character + 0x40, DEL as
// "[DEL]", Japanese runs through tmkanji.  0, or -1 on an output error.
int tmputs(const char *text);
// Prints EUC-JP text in the kanji code; the number of bytes printed, or -1
// on an output error.
int tmkanji(const char *text);

// Control sequences.  Each flushes the output and returns the number of
// bytes printed (-1 on an output error); types other than 1-3 print nothing
// and return 0.  Rows and columns count from 1 and are limited to the screen.
int tm_newline();
int tm_move(int row, int col);
int tm_clreos();
int tm_clreol();
int tm_revon();
int tm_revoff();
int tm_rev2on();
int tm_rev2off();
int tm_blinkon();
int tm_blinkoff();
int tm_ulon();
int tm_uloff();
int tm_ul2on();
int tm_ul2off();
int tm_boldon();
int tm_boldoff();
