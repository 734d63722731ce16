// Terminal display: terminal choice, visible control characters, Japanese
// output in the terminal's code and the control sequences.  See dterm.h.
#include "env/dterm.h"

#include <cstdint>
#include <cstring>

#include "env/jcode.h"
#include "plat/plat.h"

namespace {

using u8 = uint8_t;

// tm_init does not reset this pointer, so it has to be set before tm_init for TERM and
// KANJI_PRINT_CODE to be seen.
const char *(*tm_valfn)(const char *) = nullptr;
FILE *tm_out = nullptr;
int tm_ttype = 0;            // terminal type
int tm_kcode = 0;            // kanji output code
char tm_kin[8] = "";         // kanji-in sequence (code 1)
char tm_kout[8] = "";        // kanji-out sequence (code 1)
int tm_rows = 34, tm_cols = 80;
int16_t tm_result = 0;       // result of the last print

constexpr size_t TM_BUFSIZE = 2039;

// A null tm_out means standard output, so printing works before tm_init and after
// tm_setout(nullptr).
FILE *tm_stream() { return tm_out ? tm_out : stdout; }

const char *tm_val(const char *name) { return tm_valfn ? tm_valfn(name) : nullptr; }

// Sets the code and both sequences together, since tmkanji brackets each kanji run with them when
// the code is 1. Each sequence takes four bytes with its NUL.
void tm_setjis()
{
    tm_kcode = 1;
    std::strcpy(tm_kin, "\033$@");
    std::strcpy(tm_kout, "\033(J");
}

// Writes n bytes; the count, or -1 on an output error.
int tm_write(const char *s, size_t n)
{
    if (n == 0)
        return 0;
    // A short write counts as an error, not as a smaller count.
    if (plat_fwrite(s, n, tm_stream()) != n)
        return -1;
    return static_cast<int>(n);
}

int tm_ctl(const char *t1, const char *t2, const char *t3)
{
    // The caller supplies one string per terminal type; type 0 selects null and returns before
    // anything is written or flushed.
    const char *s = tm_ttype == 1 ? t1 : tm_ttype == 2 ? t2 : tm_ttype == 3 ? t3 : nullptr;
    if (!s)
        return 0;
    int r = tm_write(s, std::strlen(s));
    // A failed flush replaces the byte count, because buffered bytes may not have reached the
    // output.
    if (plat_fflush(tm_stream()) != 0)
        r = -1;
    tm_result = static_cast<int16_t>(r);
    return r;
}

} // namespace

void tm_setvalfn(const char *(*fn)(const char *name)) { tm_valfn = fn; }
void tm_setout(FILE *out) { tm_out = out; }
int tm_type() { return tm_ttype; }
int tm_code() { return tm_kcode; }

int tm_init(const char *name)
{
    // Everything a former call chose is cleared first, so the switch below only has to set what
    // differs from type 0 and code 0.
    tm_out = stdout;
    tm_ttype = tm_kcode = 0;
    tm_kin[0] = tm_kout[0] = '\0';
    // A given name shuts out both configuration values, not only TERM.
    bool named = name && *name;
    const char *w = named ? name : tm_val("TERM");
    if (w && *w) {
        switch (w[0]) {
        case 'D':
            tm_ttype = 3;
            // Only the exact name DOSout gives code 3; other names in D get 19, with which tmkanji
            // prints nothing.
            tm_kcode = std::strcmp(w, "DOSout") == 0 ? 3 : 19;
            break;
        case 'i': case 'j': case 'x':
            tm_ttype = 3;
            tm_kcode = 2;
            break;
        case 'k':
            tm_ttype = 2;
            tm_kcode = 2;
            break;
        case 's':
            // Sets the type alone: the code stays 0 unless KANJI_PRINT_CODE supplies one below.
            tm_ttype = 2;
            break;
        case 'r':
            if (std::strcmp(w, "rtuxe") == 0) {
                tm_ttype = 2;
                tm_kcode = 2;
            } else {
                tm_ttype = 1;
                tm_setjis();
            }
            break;
        default:
            break;
        }
    }
    if (!named) {
        // Overrides only the code that TERM led to; the terminal type stays. An unlisted first
        // letter keeps the code as it was.
        const char *v = tm_val("KANJI_PRINT_CODE");
        if (v && *v) {
            switch (v[0]) {
            case 'E': case 'e':
                tm_kcode = 2;
                break;
            case 'J': case 'j': case 'R': case 'r':
                tm_setjis();
                break;
            case 'S':
                tm_kcode = std::strcmp(v, "SJout") == 0 ? 3 : 19;
                break;
            default:
                break;
            }
        }
    }
    tm_rows = (tm_ttype == 1 || tm_ttype == 2) ? 40 : tm_ttype == 3 ? 24 : 34;
    tm_cols = 80;
    return tm_ttype;
}

int tm_getset(char *kin, char *kout, size_t seqsize, int *rows, int *cols)
{
    // With seqsize 0 neither kin nor kout is touched; otherwise both are cut to fit and
    // terminated. The rows and cols pointers are written in either case.
    if (seqsize > 0) {
        std::snprintf(kin, seqsize, "%s", tm_kin);
        std::snprintf(kout, seqsize, "%s", tm_kout);
    }
    *rows = tm_rows;
    *cols = tm_cols;
    return (tm_kcode == 1 || tm_kcode == 2) ? 1 : tm_kcode == 3 ? 2 : 0;
}

int tmkanji(const char *text)
{
    // Codes 0 and 19 print nothing and count as success.
    if (tm_kcode < 1 || tm_kcode > 3)
        return 0;
    // Converted in pieces through a small buffer; a unit becomes at most
    // eight bytes (a shift sequence and a character).
    char buf[256];
    size_t n = 0;
    int total = 0;
    bool kanji = false;  // code 1: between the kanji-in and kanji-out sequences
    // Once a write fails, total stays -1, though later pieces are still tried.
    auto flush = [&]() {
        int r = tm_write(buf, n);
        n = 0;
        if (r < 0 || total < 0)
            total = -1;
        else
            total += r;
    };
    // Makes room before copying: with 255 bytes held, a 2-byte character would reach 257, so the
    // 255 go out first. A piece must itself fit in buf.
    auto put = [&](const char *s, size_t len) {
        if (n + len > sizeof buf)
            flush();
        std::memcpy(buf + n, s, len);
        n += len;
    };
    for (const u8 *p = reinterpret_cast<const u8 *>(text); *p;) {
        if (*p < 0x80) {
            // Single-byte text must follow the kanji-out sequence, or the terminal would read it
            // as halves of kanji.
            if (kanji) {
                put(tm_kout, std::strlen(tm_kout));
                kanji = false;
            }
            put(reinterpret_cast<const char *>(p), 1);
            ++p;
            continue;
        }
        // A lead byte right before the NUL ends the text; stepping two bytes over it would pass
        // the terminator.
        if (!p[1])
            break;
        u8 out[2];
        // len counts output bytes and used input bytes; they are kept apart because a conversion
        // may change either.
        int len = 2, used = 2;
        if (tm_kcode == 3) {
            bool bad;
            used = jc_eucunit(p, out, &len, &bad);
            if (used == 0)
                break;
        } else if (tm_kcode == 2) {
            out[0] = p[0] | 0x80;
            out[1] = p[1] | 0x80;
        } else {
            // The 7-bit form has no place for the 0x8E and 0x8F prefixes, so these units are
            // replaced by a two-byte character first. A second byte without its high bit gives the
            // JC_GETA pair too, and is consumed with its lead byte.
            if (p[0] == 0x8E) {
                jchan2zen(p[1], out);
            } else if (p[0] == 0x8F || (p[1] & 0x80) == 0) {
                out[0] = JC_GETA_EUC1;
                out[1] = JC_GETA_EUC2;
                if (p[0] == 0x8F)
                    used = jc_euclen(p);
            } else {
                out[0] = p[0];
                out[1] = p[1];
            }
            // Dropping the high bits turns EUC-JP into JIS: 0xB0 0xA1 becomes 0x30 0x21.
            out[0] &= 0x7F;
            out[1] &= 0x7F;
            // The sequence opens once per run, so two adjacent kanji cost 3 + 4 + 3 = 10 bytes.
            if (!kanji) {
                put(tm_kin, std::strlen(tm_kin));
                kanji = true;
            }
        }
        put(reinterpret_cast<const char *>(out), static_cast<size_t>(len));
        p += used;
    }
    // Text that ends in kanji, or was cut short by a break above, still has to return the terminal
    // to single-byte mode.
    if (kanji)
        put(tm_kout, std::strlen(tm_kout));
    flush();
    tm_result = static_cast<int16_t>(total);
    return total;
}

// Splits the text into runs of Japanese and single-byte characters, collects each in buf and sends
// it by the matching route. After an error rc stays -1, but the remaining runs are still printed.
int tmputs(const char *text)
{
    char buf[TM_BUFSIZE];
    size_t n = 0;
    bool kanji = false;
    int rc = 0;
    auto flush = [&]() {
        // tmkanji takes a terminated string, so the run needs its NUL.
        buf[n] = '\0';
        int r = kanji ? tmkanji(buf) : tm_write(buf, n);
        if (r < 0)
            rc = -1;
        else if (!kanji)
            tm_result = static_cast<int16_t>(r);
        n = 0;
    };
    for (const u8 *p = reinterpret_cast<const u8 *>(text); *p;) {
        bool k = *p >= 0x80;
        if (k && !p[1])
            break;
        // The old run must go out before kanji changes, because flush chooses the route by it.
        if (n && k != kanji)
            flush();
        // After this test n is at most 2032, so even the five bytes of [DEL] leave room for the
        // NUL that flush adds.
        if (n + 6 >= TM_BUFSIZE)
            flush();
        kanji = k;
        if (k) {
            // The unit is copied whole after the room test, so a flush never splits a character
            // between two tmkanji calls.
            int used = jc_euclen(p);
            for (int i = 0; i < used; ++i)
                buf[n++] = static_cast<char>(*p++);
        } else if (*p < 0x20) {
            buf[n++] = '^';
            buf[n++] = static_cast<char>(*p++ + 0x40);
        } else if (*p == 0x7F) {
            std::memcpy(buf + n, "[DEL]", 5);
            n += 5;
            ++p;
        } else {
            buf[n++] = static_cast<char>(*p++);
        }
    }
    if (n)
        flush();
    // The stream is flushed once here, since tm_write and tmkanji leave that to their callers.
    if (plat_fflush(tm_stream()) != 0)
        rc = -1;
    return rc;
}

int tm_newline() { return tm_ctl("\n", "\n", "\n"); }

int tm_move(int row, int col)
{
    if (tm_ttype < 1 || tm_ttype > 3)
        return 0;
    // Values are clamped, not refused: row 50 on a 40-row terminal becomes 40, and 0 becomes 1.
    auto lim = [](int v, int max) { return v < 1 ? 1 : v > max ? max : v; };
    row = lim(row, tm_rows);
    col = lim(col, tm_cols);
    char s[32];
    // Type 1 takes each coordinate as one character offset by 31: row 10, column 80 sends ')' (41)
    // and 'o' (111).
    if (tm_ttype == 1)
        std::snprintf(s, sizeof s, "\033Y%c%c", row + 31, col + 31);
    else
        std::snprintf(s, sizeof s, "\033[%d;%dH", row, col);
    // The string already suits the current type, so it fills all three places.
    return tm_ctl(s, s, s);
}

int tm_clreos() { return tm_ctl("\033J", "\033[J", "\033[J"); }
int tm_clreol() { return tm_ctl("\033K", "\033[K", "\033[K"); }
int tm_revon() { return tm_ctl("\033c", "\033[7m", "\033[7m"); }
// On types 2 and 3 the off sequence resets all attributes, so ending one also ends the others.
int tm_revoff() { return tm_ctl("\033d", "\033[m", "\033[m"); }
int tm_rev2on() { return tm_ctl("\033a", "\033[7m", "\033[7m"); }
int tm_rev2off() { return tm_ctl("\033b", "\033[m", "\033[m"); }
// Only type 3 gets the blink attribute; types 1 and 2 receive the same sequence as tm_revon.
int tm_blinkon() { return tm_ctl("\033c", "\033[7m", "\033[5m"); }
int tm_blinkoff() { return tm_ctl("\033d", "\033[m", "\033[m"); }
int tm_ulon() { return tm_ctl("\033g", "\033[4m", "\033[4m"); }
int tm_uloff() { return tm_ctl("\033h", "\033[m", "\033[m"); }
int tm_ul2on() { return tm_ctl("\033i", "\033[6m", "\033[4m"); }
int tm_ul2off() { return tm_ctl("\033j", "\033[m", "\033[m"); }
// Type 3 shows bold as reverse video.
int tm_boldon() { return tm_ctl("\033k", "\033[1m", "\033[7m"); }
int tm_boldoff() { return tm_ctl("\033l", "\033[m", "\033[m"); }
