// The loaded input text and its character source, the shared output
// buffer, and the message pump.
//
// The host loads a whole text; the sentence reader pulls it one character
// at a time across analysis calls through dapi_getc:
//
//   byte ─► returned as 1..255          line feed ─► 0 (a line end)
//   empty line (LF LF) ─► 0, paragraph flag set: then -1 until the
//                         driver clears the flag (a new sentence starts)
//   NUL ─► 0 once (end of text), then -1 for ever
//
// -1 means "nothing more before the next call of the driver"; since the
// result is an int, a text byte 0xFF is never taken for it.
#include <cstdlib>
#include <cstring>

#include "env/dtext.h"
#include "env/denv.h"
#include "env/derr.h"
#include "env/kcode.h"
#include "env/dsw.h"
#include "plat/plat.h"
#include "plat/plat_pump.h"

namespace {

char *dtxtbuf = nullptr;      // the loaded text, EUC-JP, NUL-terminated
size_t dtxtsize = 0;          // its allocated size (0 = none)
size_t dtxtpos = 0;           // read position
uint8_t dtxtend = 0;          // the terminating NUL has been delivered
uint32_t dparaflag = 0;       // an empty line was read
uint8_t dfirstflag = 0;       // next sentence starts a new text or paragraph
uint8_t djemark = 0;          // JE direction: the second half of a paragraph mark is due

constexpr size_t TXT_START = 3000;
constexpr size_t OUT_START = 10000;

} // namespace

char *doutbuf = nullptr;
int doutsize = 0;
uint32_t dconsumed = 0;
uint32_t dtotalchars = 0;
uint32_t dpumpflag = 1;
uint32_t dpumping = 0;

int dapi_txtgrow(size_t n)
{
    char *p = static_cast<char *>(plat_realloc(dtxtbuf, n));
    if (!p)
        return 1;
    if (!dtxtbuf)
        p[0] = '\0';
    dtxtbuf = p;
    dtxtsize = n;
    return 0;
}

int dapi_outgrow(size_t n)
{
    if (n > static_cast<size_t>(INT32_MAX))
        return 1;
    char *p = static_cast<char *>(plat_realloc(doutbuf, n));
    if (!p)
        return 1;
    if (!doutbuf)
        p[0] = '\0';
    doutbuf = p;
    doutsize = static_cast<int>(n);
    return 0;
}

int dapi_txtneed(size_t n)
{
    if (n + 4 > dtxtsize && dapi_txtgrow(n + 4))
        return derr_set(DERR_NOMEM);
    return 0;
}

int dapi_bufinit()
{
    if (dtxtsize < TXT_START && dapi_txtgrow(TXT_START))
        return 1;
    if (doutsize < static_cast<int>(OUT_START) && dapi_outgrow(OUT_START))
        return 1;
    return 0;
}

int dapi_buffree()
{
    plat_free(dtxtbuf);
    dtxtbuf = nullptr;
    dtxtsize = 0;
    dtxtpos = 0;
    plat_free(doutbuf);
    doutbuf = nullptr;
    doutsize = 0;
    return denv_listfree();
}

int dapi_bufcat(char **buf, int *size, const char *text, int *used)
{
    size_t len = std::strlen(text);
    size_t end = static_cast<size_t>(*used) + len;
    if (end >= static_cast<size_t>(*size)) {
        size_t grown = end + 1000;
        if (grown > static_cast<size_t>(INT32_MAX))
            return 1;
        char *p = static_cast<char *>(plat_realloc(*buf, grown));
        if (!p)
            return 1;
        *buf = p;
        *size = static_cast<int>(grown);
    }
    std::memcpy(*buf + *used, text, len + 1);
    *used = static_cast<int>(end);
    return 0;
}

int dapi_settext(const char *text)
{
    if (!text)
        text = "";
    dtxtpos = 0;
    dtxtend = 0;
    dparaflag = 0;
    djemark = 0;
    dfirstflag = 1;
    dconsumed = 0;

    size_t need = std::strlen(text) + static_cast<size_t>(kc_hkcnt(text)) + 5;
    // Every failure below is a shortage of memory (the buffer was sized for
    // the converted text): one code, recorded and returned.
    if (need > dtxtsize && dapi_txtgrow(need))
        return derr_set(DERR_NOMEM);
    if (kc_in(text, dtxtbuf, dtxtsize)) {
        dtxtbuf[0] = '\0';
        return derr_set(DERR_NOMEM);
    }
    if (kc_normin(dtxtbuf, dtxtsize) == 1) {
        dtxtbuf[0] = '\0';
        return derr_set(DERR_NOMEM);
    }
    if (sysmode == 0 && kc_z2a(dtxtbuf)) {
        dtxtbuf[0] = '\0';
        return derr_set(DERR_NOMEM);
    }
    dtotalchars = dapi_cntchar(dtxtbuf);
    dpumpflag = 1;
    return 0;
}

int dapi_getc()
{
    if (djemark) {
        djemark = 0;
        return 0xB6;
    }
    if (dparaflag || !dtxtbuf)
        return -1;
    unsigned char c = static_cast<unsigned char>(dtxtbuf[dtxtpos]);
    if (c == 0) {
        if (dtxtend)
            return -1;
        dtxtend = 1;
        return 0;
    }
    if (c == '\n') {
        bool empty_line = dtxtpos > 0 && dtxtbuf[dtxtpos - 1] == '\n';
        ++dtxtpos;
        if (empty_line) {
            if (sysmode == 0) {
                dparaflag = 1;
                return 0;
            }
            djemark = 1;
            return 0xA2;
        }
        return 0;
    }
    ++dtxtpos;
    return c;
}

int dapi_getfirst() { return dfirstflag; }
void dapi_setfirst(int v) { dfirstflag = static_cast<uint8_t>(v); }
bool dapi_textended() { return dtxtend != 0 || !dtxtbuf; }
void dapi_clrpara() { dparaflag = 0; }

uint32_t dapi_cntchar(const char *text)
{
    uint32_t n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        if (*p & 0x80) {
            if (!p[1])
                break;
            if (!(p[0] == 0xA1 && p[1] == 0xA1))
                ++n;
            p += 2;
        } else {
            if (*p > 0x20)
                ++n;
            ++p;
        }
    }
    return n;
}

int dapi_pump()
{
    if (dpumpflag) {
        ++dpumping;
        plat_pump_one();
        --dpumping;
    }
    return 0;
}

void dapi_yield(int) { dapi_pump(); }
void dapi_setpump(uint32_t v) { dpumpflag = v; }
