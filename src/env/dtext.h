// The loaded input text and its character source, the shared output
// buffer and the message pump: the services that the interface layer
// offers to every module below it (the sentence reader pulls characters,
// the display operations append to the output buffer, the path search
// lets one window message through).
#pragma once

#include <cstddef>
#include <cstdint>

extern char *doutbuf;         // shared output text
extern int doutsize;          // its allocated size
extern uint32_t dconsumed;    // non-blank characters of the text already learnt
extern uint32_t dtotalchars;  // non-blank characters of the loaded text
extern uint32_t dpumpflag;    // message pump enabled
extern uint32_t dpumping;     // > 0 while a message the engine dispatched runs

// Loads a new text (caller's code) into the input buffer: 0, or
// DERR_NOMEM (recorded) when it cannot be converted or stored.
int dapi_settext(const char *text);
// Next character of the loaded text: 1..255 a byte, 0 a line end or the
// end of the text, -1 nothing more before the driver's next call.
int dapi_getc();
int dapi_getfirst();
void dapi_setfirst(int v);
bool dapi_textended();        // the terminating NUL has been delivered
void dapi_clrpara();          // clear the paragraph flag
// Appends text to a growable buffer: 0, or 1 when it cannot grow.
int dapi_bufcat(char **buf, int *size, const char *text, int *used);
int dapi_txtgrow(size_t n);
int dapi_outgrow(size_t n);
int dapi_txtneed(size_t n);
int dapi_bufinit();
int dapi_buffree();
// Non-blank characters of an EUC-JP text (a full-width blank is blank).
uint32_t dapi_cntchar(const char *text);
// Lets one pending window message through while the pump is enabled.
int dapi_pump();
void dapi_yield(int n);
void dapi_setpump(uint32_t v);
