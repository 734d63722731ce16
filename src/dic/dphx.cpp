// The phrase-index questions of the open set (see dphx.h).
#include "dic/dphx.h"

#include <cstring>

#include "dic/dicfile.h"
#include "plat/plat_reg.h"

namespace {

// -1 not yet read, 0 off, 1 on.
int phx_switch = -1;

// The highest second word below the run-out word of the headwords of
// dictionary d ending with w (value v): 1 with *y, 0 when the table has
// no entry for w (an empty slot ends the probe), -1 when the entry read
// is damaged or the probe finds no empty slot (dicfile_layout.h: every
// read stays within the texts).
int second_entry(const dicfile &d, uint32_t v, std::string_view w, std::string_view *y)
{
    uint32_t m = d.phxyslots;
    for (uint32_t s = dic_phx_slot(v, m), k = 0; k < m; ++k, s = (s + 1) & (m - 1)) {
        const uint8_t *e = d.phxy + 8u * s;
        uint32_t x = rd_le32(e);
        if (x == 0)
            return 0;
        if (x != v)
            continue;
        // The last word and its second word, each ended by a NUL before
        // the end of the texts; an entry that is not answers "none".
        uint32_t off = rd_le32(e + 4), len = d.phxtextlen;
        if (off >= len)
            return -1;
        const char *t = d.phxtext + off;
        const void *z = std::memchr(t, 0, len - off);
        if (!z)
            return -1;
        size_t n = static_cast<size_t>(static_cast<const char *>(z) - t);
        if (std::string_view(t, n) != w)
            continue;
        size_t at = off + n + 1;
        const void *z2 = at < len ? std::memchr(d.phxtext + at, 0, len - at) : nullptr;
        if (!z2)
            return -1;
        *y = std::string_view(d.phxtext + at, static_cast<size_t>(static_cast<const char *>(z2) - (d.phxtext + at)));
        return 1;
    }
    return -1;
}

bool second_of(const dicfile &d, uint32_t v, std::string_view w, std::string_view *y)
{
    return second_entry(d, v, w, y) == 1;
}

bool switch_on()
{
    if (phx_switch < 0) {
        const char *v = plat_getenv("EJMORPH_PHRASEIDX");
        phx_switch = v && std::strcmp(v, "0") == 0 ? 0 : 1;
    }
    return phx_switch == 1;
}

} // namespace

bool dphx_ready()
{
    if (!switch_on())
        return false;
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < dkindcnt[kind]; ++i)
            if (!dicfiles[dkindidx[kind][i]].phx)
                return false;
    return true;
}

bool dphx_may(uint32_t h)
{
    uint32_t v = dic_phx_value(h);
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < dkindcnt[kind]; ++i) {
            const dicfile &d = dicfiles[dkindidx[kind][i]];
            if (!d.phx || dic_phx_has(d.phx + DPHX_TABLE, d.phxslots, v))
                return true;
        }
    return false;
}

bool dphx_stop1(uint32_t h, std::string_view w, std::string_view x)
{
    if (x.empty())
        return false;
    uint32_t v = dic_phx_value(h);
    bool stop = false;
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < dkindcnt[kind]; ++i) {
            const dicfile &d = dicfiles[dkindidx[kind][i]];
            if (!d.phx)
                return false;
            if (!dic_phx_has(d.phx + DPHX_TABLE, d.phxslots, v))
                continue;  // no headword ends with w: it stops at once, no word matched
            std::string_view y;
            if (!second_of(d, v, w, &y) || dic_wordcmp(x, y) >= 0)
                return false;
            // The look-up always asks the first user and common
            // dictionaries; the others only by its switches.
            stop = stop || (i == 0 && kind != DKIND_TECH);
        }
    return stop;
}

void dphx_pair_prep(uint32_t h, std::string_view w, dphx_pairw *pw)
{
    *pw = dphx_pairw{};
    pw->sure = true;
    pw->all = true;
    uint32_t v = dic_phx_value(h);
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < dkindcnt[kind]; ++i) {
            const dicfile &d = dicfiles[dkindidx[kind][i]];
            if (!d.phx) {
                pw->sure = false;
                return;
            }
            if (!dic_phx_has(d.phx + DPHX_TABLE, d.phxslots, v))
                continue;  // no headword ends with w: it stops at once, no word matched
            std::string_view y;
            int e = second_entry(d, v, w, &y);
            if (e < 0) {
                pw->sure = false;
                return;
            }
            // No entry: no second word of a headword ending with w lies
            // below the run-out word, and none stops the key there.
            if (e == 0) {
                pw->all = false;
            } else if (!pw->some) {
                pw->lo = pw->hi = y;
                pw->some = true;
            } else {
                if (dic_wordcmp(y, pw->lo) < 0)
                    pw->lo = y;
                if (dic_wordcmp(y, pw->hi) > 0)
                    pw->hi = y;
            }
            // The look-up always asks the first user and common
            // dictionaries; the others only by its switches.
            pw->asked = pw->asked || (i == 0 && kind != DKIND_TECH);
        }
}

int dphx_pair_of(const dphx_pairw &pw, std::string_view x)
{
    static constexpr std::string_view runout(&DPHX_RUNOUT, 1);
    if (!pw.sure || x.empty())
        return DPHX_PAIR_UNSURE;
    if (pw.all && pw.asked && dic_wordcmp(x, pw.lo) < 0)
        return DPHX_PAIR_STOP1;
    if (dic_wordcmp(x, runout) < 0 &&
        (!pw.some || (dic_wordcmp(x, pw.hi) > 0 && dic_wordcmp(pw.hi, DPHX_PAST) < 0)))
        return DPHX_PAIR_PAST1;
    return DPHX_PAIR_UNSURE;
}

int dphx_pair(uint32_t h, std::string_view w, std::string_view x)
{
    dphx_pairw pw;
    dphx_pair_prep(h, w, &pw);
    return dphx_pair_of(pw, x);
}
