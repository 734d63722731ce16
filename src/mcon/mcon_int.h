// State and operations shared by the files of the sentence reader: the
// reader (mcon_read.cpp), the character machine (mcon_char.cpp), the token
// split (mcon_split.cpp), the word predicates (mcon_pred.cpp) and the
// sentence-end and line checks (mcon_check.cpp).  Nothing outside src/mcon
// includes this header; the others use mcon.h and sntw.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mcon/sntw.h"

// Decision codes of the character machine (the reader acts on them).
enum : uint8_t {
    MST_READ = 0,
    MST_END = 1,        // the sentence ends after the last word
    MST_LIMIT = 3,      // a size limit cut the sentence
    MST_HEAD = 4,       // ends before a heading or letter line
    MST_ITEM = 5,       // ends before a list item
    MST_LINE = 8,       // the whole table is a line of its own
    MST_ABBR = 9,       // ends at a full stop, the last word goes over
    MST_NOTRANS = 10,   // a no-translation line ended
    MST_REFUSED = 11,   // the morphology refused a word
    MST_SAMELIST = 12,  // ends before a line with the same list mark
    MST_QUOTE = 13,     // ends at a full stop, two words go over
    MST_NUMITEM = 14,   // ends before a numbered item
    MST_LABEL = 15,     // ends before a label line
    MST_BEFORE = 16,    // ends before the current line (symbols, short)
    MST_PARA = 17,      // ends before a line after an empty line
    MST_LISTEND = 18,   // sentence end followed by a list item
    MST_AGAIN = 19,     // next character without line bookkeeping
};

constexpr int MCON_RAWMAX = 39;   // raw word bytes (38 inside a span)
constexpr int MCON_CODESZ = 4608; // mconcode bytes
constexpr int MCON_PIECES = 30;   // records of one split

// The reader state; mcon_savestate copies all of it with the table.
struct mcon_rstate {
    uint8_t state;
    int16_t pend;           // first word of the current line segment
    uint16_t extra;         // words the morphology cut in this sentence
    char raw[48];           // the word being read
    uint8_t rawlen;
    char saved[40];         // raw word kept when a limit cut the sentence
    // words carried to the next call: from index carryfrom, carryn words;
    // the entry at carryfrom is kept here (the end marker overwrites it)
    char carry[40];
    uint16_t carryflags;
    int16_t carryfrom;
    int16_t carryn;
    uint8_t carrystate;     // the decision that left them
    uint8_t carryline;      // the decision came at a line end (state 17)
    uint32_t charpos;
    uint8_t single;         // 1 while mconstr runs
    uint16_t sentmode;      // 1 normally, 0 while mconstr runs
    uint8_t newtbl;
    int32_t brdepth, qdepth;
    // line counters (saturate at 255)
    uint8_t linechars, lineblank, prevblank, emptyrun, emptysent, emptyaside, lineends;
    uint8_t inlead;         // still in the line's leading blanks
    uint8_t prevdecision;   // the previous line ended with a decision
    uint8_t midend;         // a sentence ended in the middle of the line
    uint8_t wordline;       // a word was stored since the last line end
    uint8_t wordblank;      // a word was stored since the last blank check
    uint8_t notrans;        // a no-translation span is open
    uint8_t dblstage;       // 0, 1 double opening, 2 after the first closing
    uint8_t lastopen;       // the previous byte opened a span
    uint8_t dq, sq;         // quote toggles
    uint8_t markafter;      // the next word directly follows a mark word
    uint8_t attachnext;     // the next stored word gets 0x0200
    uint8_t newblock;       // bit 0 of msentattr pending for this sentence
    uint8_t nextblock;      // ... and for the next one
    uint8_t prevsemi;       // the previous sentence ended with ";" or ":"
    uint8_t lineenddec;     // the decision came at a line end
    // pieces left over when the morphology refused a word
    uint8_t leftn;
    char lefttext[MCON_PIECES][40];
    uint16_t leftflags[MCON_PIECES];
    uint32_t endpos;        // input position of the last sentence's end
};

extern mcon_rstate mcr;
extern uint32_t mcon_wpos[SNTW_MAX];
extern uint8_t mcon_windent[SNTW_MAX];
extern uint8_t mcon_wblank[SNTW_MAX];
extern int mcon_testbase;   // node base of the look-up tests
extern int mcon_testkept;   // node count reached by the last mposdig 1

// --- reader (mcon_read.cpp) ---
int mcon_addword(const char *word, uint16_t flags);
int mcon_wordupd(int index, int cont);
int mcon_lookup(int index, int cont);
// Sets a word's case bits for its look-up from the capitalisation settings;
// a title word is folded under the title setting 2 only when foldtitle.
// true when the bits must be put back after the look-up.
bool mcon_casebits(uint16_t *flags, bool foldtitle);
void mcon_memo_clear();
void mcon_restore(int from);   // re-analyse the words from index `from` on
void mcon_depth(const char *word);
// The suw properties (and attachment bits) of the nodes made for word i.
void mcon_suw(int i);
// Marks the readings of the sentence's last word with mcend "y".
void mcon_endmark();

// --- character machine (mcon_char.cpp) ---
void mconchar(int c);
void mwordend();
void minitial_split();
void mlistmark_fix();
void mcon_linereset();
// The byte's character class: in quote mode 0 the bytes A2 A3 F4 F6 EF EE
// are the mark classes 1 to 6; every other byte is its own class.
int mcon_class(int c);

// --- split (mcon_split.cpp) ---
struct mctok {
    char text[40];
    uint8_t whole;   // 1 reads whole, 0 not; 2 not asked yet (inside the split)
    uint16_t flags;
    int16_t prev, next;
    int32_t pos;
    uint8_t indent, blank;
};
// Splits `raw` into at most 30 pieces: their count (1 or more), or -1.
int mconsplit(const char *raw, mctok *recs, int *counter);
int mcon_pieces(const mctok *recs, int *order);

// --- predicates (mcon_pred.cpp) ---
bool mispunct(int c);
bool misopenbr(int c);
bool misclosebr(int c);
bool mistechsym(int c);
bool misopenmark(const char *w);
bool misclosemark(const char *w);
bool mismarkword(const char *w);
bool misdigits(const char *w);
bool misdecimal(const char *w);
bool mendsdash(const char *w);
bool mendsth(const char *w);
bool misinitials(const char *w);
bool mallpunct(const char *w);
bool malnum(const char *w);
bool malnum_us(const char *w);
bool mone_alpha(const char *w);
bool misroman(const char *w);
bool mthousands(const char *w);
// The comma at w[k] separates thousands: a digit before it, three after.
bool mthousands_comma(const char *w, size_t k);
bool mdigdash(const char *w);
bool mdigsep(const char *w);
bool malnumsep(const char *w);
bool mdigslash(const char *w);
bool mlistnum_dot(const char *w, bool anybyte = false);
bool mlistnum_br(const char *w);
bool mlistnum_par(const char *w);
bool mlistnum_brk(const char *w);
bool mnumlike(const char *w);
bool mlistnum(const char *w);
bool mnumshape(const char *w);
bool mquoted_end(char *w);
bool mclause_start(char *w);
bool misalnumhd(const char *w);
bool mnumword(const char *w);
bool mplural_s(const char *w);
bool misdq(const char *w);    // a double quotation word
bool missq(const char *w);    // a single quotation word
bool mispunct1(const char *w);   // one end-punctuation byte
int mposdig(int index, const char *word, int keep);
// mposdig with the tagged reader's rules when alt: digit words with at most
// one inner "." and "-th" words read as numbers without a look-up, and of
// the number readings only "digy" and "digt".
int mposdig_opt(int index, const char *word, int keep, bool alt);
bool mpiece_ok(const char *w);
bool mpos_fw(const char *w);
bool mpos_det(const char *w);
bool mpos_is(const char *w, const char *pattern);
bool mpos_num(const char *w);
bool mpos_verb(const char *w);
bool mpos_pron(const char *w);
bool mpos_fixp(const char *w);
bool mmorphword(const char *w);
void mlower1(char *dst, const char *src);   // copy with the first letter lowered
bool mislower(int c);
bool misupper(int c);
bool misalpha(int c);
bool misdigit(int c);
// Bytes of the internal-code character that byte b starts: 3 after the
// prefix 0x8F, 2 for any other byte of 0x80 or more, 1 below.
int mchwidth(int b);
// The first n bytes of w up to the start of a character whose bytes are not
// all among them: n when w[0..n) ends on a character boundary.
size_t mchbound(const char *w, size_t n);
// w[0..n) holds a complete multi-byte character.
bool mhasmb(const char *w, size_t n);

// --- checks (mcon_check.cpp) ---
bool msymline();
bool mpara_gap();
bool mheadline_mark();
bool mletter();
bool mabbrev_end();
bool mquote_end();
bool mlistitem();
bool msentend();
bool mlist_same();
bool mnumitem();
bool mlabelline();
bool mshortline();
