// The marked-text tables of a sentence, the tag-token tests and the empty
// hooks of the ordering rules.  The coded sentence is outside the tables'
// control: every read of it is bounded by its size and every write into
// the tables by the slot count.
#include "morph/mtext.h"

#include <cctype>
#include <cstring>

#include "mcon/mcon.h"
#include "morph/mswlist.h"
#include "morph/ordrule.h"
#include "prop/pclist.h"

// Flattens the coded sentence into one running text with a code for each character, and answers
// small questions about tag tokens. A build empties the one shared table, feeds blanks and word
// characters through the bounded append, then writes the terminator itself, so each build replaces
// the text the accessors returned before. The tag tests work on the token alone, except the
// article test, which also reads a lattice node's property list.
mtextarr mtext_tab;

void mtext_reset(mtextarr *t)
{
    t->len = 0;
    t->over = false;
    t->chars[0] = 0;
}

void mtext_addch(mtextarr *t, int reserve, int ch, int16_t code, uint8_t flag, int16_t value)
{
    if (t->over)
        return;
    // With reserve 0 the last free slot is 4094; slot 4095 stays for the terminator and
    // chars[4096] for the closing 0.
    if (t->len >= MTEXT_SLOTS - 1 - reserve) {
        int last = t->len - 1;
        if (reserve == 0) {
            if (last >= 0) {
                t->chars[last] = '*';
                t->codes[last] = MTEXT_OVER;
                t->flags[last] = 0;
            }
        } else {
            // If the last slot but one is the second half of a pair, overwriting it would leave
            // that pair's first half alone. One character is dropped so that "!z" replaces the
            // whole pair.
            if (last >= 2 && (t->flags[last - 1] & 2)) {
                --last;
                t->len = static_cast<int16_t>(t->len - 1);
                t->chars[t->len] = 0;
            }
            if (last >= 1) {
                t->chars[last - 1] = '!';
                t->codes[last - 1] = MTEXT_OVER;
                t->flags[last - 1] = 1;
                t->chars[last] = 'z';
                t->codes[last] = MTEXT_OVER;
                t->flags[last] = 3;
            }
        }
        t->over = true;
        return;
    }
    int i = t->len;
    t->chars[i] = static_cast<uint8_t>(ch);
    t->codes[i] = code;
    t->flags[i] = flag;
    t->bytes[i] = 0;
    t->values[i] = value;
    t->chars[i + 1] = 0;
    t->len = static_cast<int16_t>(i + 1);
}

int mtext_buildcode(const uint8_t *coded, size_t size, int *code)
{
    mtextarr *t = &mtext_tab;
    mtext_reset(t);
    // Word codes run from -2 down to -129, clear of MTEXT_TERM and MTEXT_OVER.
    int16_t cur = -2;
    int last = -1;
    size_t o = 0;
    while (o < size && coded[o] != 0xFF) {
        uint8_t cb = coded[o++];
        // Bit 0x80 of the code byte suppresses the blank. The blank still carries the previous
        // word's code, because cur changes only afterwards.
        if (t->len > 0 && !(cb & 0x80))
            mtext_addch(t, 0, ' ', cur, 0, -1);
        last = cb & 0x7F;
        cur = static_cast<int16_t>(-2 - last);
        // Only a 0 byte ends a word, so 0xFF closes the sentence at a record's start alone. After
        // an overflow the reading goes on and last still advances.
        while (o < size && coded[o] != 0)
            mtext_addch(t, 0, coded[o++], cur, 0, -1);
        if (o < size)
            ++o; // the record's 0 byte
    }
    // The terminator is written past len and not counted in it.
    int n = t->len;
    t->chars[n] = ' ';
    t->codes[n] = MTEXT_TERM;
    t->flags[n] = 0;
    t->bytes[n] = 0;
    t->values[n] = -1;
    t->chars[n + 1] = 0;
    *code = last + 3;
    return n;
}

int mtext_build(int *code)
{
    return mtext_buildcode(reinterpret_cast<const uint8_t *>(mconcode), sizeof mconcode, code);
}

const char *mtext_chars() { return reinterpret_cast<const char *>(mtext_tab.chars); }
const uint8_t *mtext_flags() { return mtext_tab.flags; }

static bool hashed(const char *tok) { return tok && tok[0] == '#'; }
static bool banged(const char *tok) { return tok && tok[0] == '!'; }

int mtag_digit(const char *tok)
{
    return hashed(tok) && std::isdigit(static_cast<unsigned char>(tok[1])) ? 1 : 0;
}
int mtag_letter(const char *tok)
{
    return hashed(tok) && std::isalpha(static_cast<unsigned char>(tok[1])) ? 1 : 0;
}
int mtag_eqclose(const char *tok) { return banged(tok) && (tok[1] == '=' || tok[1] == ']') ? 1 : 0; }
int mtag_ptow(const char *tok) { return banged(tok) && tok[1] >= 'p' && tok[1] <= 'w' ? 1 : 0; }

int mtag_pair(const char *first, const char *second)
{
    // "#3" may be followed by "!=", but "!p" only by a "#" token.
    if (hashed(first) && std::isalnum(static_cast<unsigned char>(first[1])))
        return mtag_digit(second) || mtag_letter(second) || mtag_eqclose(second) ? 1 : 0;
    if (mtag_ptow(first))
        return mtag_digit(second) || mtag_letter(second) ? 1 : 0;
    return 0;
}

int mtag_article(int node, const char *tok)
{
    if (node < 0 || node >= SWMAX || !hashed(tok) || !std::isalnum(static_cast<unsigned char>(tok[1])))
        return 0;
    pclist h = swlist[node].pclist;
    char out[PC_TEXTMAX];
    if (pcstring(&h, "jtw.spc", out) != 0)
        return 0;
    return std::strcmp(out, "r_an") == 0 ? 1 : 0;
}

// The ordering rules' empty hooks: they take their arguments and answer 0.
int hk_nop_a(int, int, int, void *) { return 0; }
// The int pointer is left unwritten.
int hk_nop_b(int, int, int, int *, int, int, int) { return 0; }
int hk_nop_c(int, int, int, void *) { return 0; }
int hk_nop_d(int, int, int, void *) { return 0; }
