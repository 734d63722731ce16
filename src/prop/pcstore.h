// The property-list store: the cell pool, the interned names, the undo list
// and the primitives that the operations of pclist.h are built from.
//
// Everything is static and process-wide.  One cell is a 32-bit word plus a
// 16-bit child number:
//
//    31   30   29   28  27..24   23........14   13..........0
//   +----+----+----+---+-------+-------------+--------------+
//   |used|root|grp | 0 | share |   symbol    |  next cell   |     child: first
//   +----+----+----+---+-------+-------------+--------------+     cell of a group
//
// A list is a chain of group cells linked by `next` (PC_NIL ends a chain);
// a group's content, reached through its child, is a chain of word and group
// cells and is never empty.  The handle names the first top-level cell, which
// carries the root bit and the share count (the number of further handles on
// the same list, 0..15).
//
//   handle --> [root grp "a"] --next--> [grp "b"] --next--> NIL
//                   |child                  |child
//                   v                       v
//               ["x"] -> NIL            [grp "c"] -> ["z"] -> NIL
//                                           |child
//                                           v
//                                         ["y"] -> NIL        = (a x)(b (c y) z)
//
// Cells below the high-water mark have been handed out since the last reset;
// once the mark reaches the end, free cells (used bit clear) are searched
// from the cursor, wrapping.  Every allocation is noted in the undo list so a
// failed operation can give its cells back (`pcundo`); one operation may
// allocate at most 500 cells.  Names are interned once into a 2,048-byte pool
// (1,000 names at most, hash chains over 1,009 heads) and never removed until
// the next reset.
//
// Nothing here trusts a cell number: every walk checks the mark and the used
// bit (result -1, a damaged list), chain walks are bounded by the pool size
// and recursion by PC_MAXDEPTH, and every write into a text buffer stays
// inside PC_TEXTMAX bytes.
#pragma once

#include <cstdint>

#include "prop/pclist.h"
#include "env/ephash.h"
#include "env/jcode.h"

constexpr int PC_NCELLS = 12888;
constexpr int PC_NIL = 16383;                // end of a chain, no child
constexpr uint32_t PC_USED = 0x80000000u;
constexpr uint32_t PC_ROOT = 0x40000000u;
constexpr uint32_t PC_GROUP = 0x20000000u;
constexpr int PC_SHARE_SHIFT = 24;
constexpr uint32_t PC_SHARE_MASK = 0x0F000000u;
constexpr int PC_SYM_SHIFT = 14;
constexpr uint32_t PC_SYM_MASK = 0x00FFC000u;
constexpr uint32_t PC_NEXT_MASK = 0x00003FFFu;
constexpr int PC_SHAREMAX = 15;
constexpr int PC_UNDOMAX = 500;              // cells one operation may allocate
constexpr int PC_NSYMS = 1000;
constexpr int PC_NHASH = 1009;
constexpr int PC_POOLSIZE = 2048;
constexpr int PC_MAXDEPTH = 600;             // nesting a sound list can reach is far below
constexpr int PC_MAXTRAIL = 256;             // a path under 500 bytes has at most 250 parts

static_assert(PC_NCELLS < PC_NIL, "cell numbers must fit the next field");
static_assert(PC_NSYMS <= (PC_SYM_MASK >> PC_SYM_SHIFT) + 1, "symbol numbers must fit");

struct pcsym {
    int16_t next;    // next symbol of the same hash chain, -1 ends
    int16_t off;     // text offset in the name pool
    int16_t len;
    int16_t num;
};

// The groups on the way to a path's target: cell[0] is the handle (the top
// level), cell[1..n-1] the groups named by the path's parts.
struct pctrail {
    uint16_t cell[PC_MAXTRAIL];
    int n;
};

extern uint32_t pc_cell[PC_NCELLS];
extern uint16_t pc_child[PC_NCELLS];
extern int16_t pc_hwm;                       // high-water mark
extern uint16_t pc_cursor;                   // free-search cursor
extern uint16_t pc_undo[PC_UNDOMAX];
extern int pc_nundo;
extern pcsym pc_syms[PC_NSYMS];
extern int16_t pc_hash[PC_NHASH];
extern char pc_pool[PC_POOLSIZE];
extern int16_t pc_poolused;
extern int16_t pc_nsym;
extern pclist pc_global;
extern bool pc_inited;
extern bool pc_msgcell;                      // "Cell" overflow message printed since reset
extern bool pc_msgname;                      // "Buffer" overflow message printed since reset

// The store's change count.  Every function of the store that writes a
// cell, a child, the mark or the names (pcstore.cpp and pclist.cpp, the
// inline writers below included) bumps it before it writes, so that what
// was derived from the store (the index of a list's top level that
// pcpath_top keeps) holds exactly while the count stays.  The store's own
// per-list tags keep this 64-bit count, as it cannot wrap; no cache outside
// the store depends on it, so it moves no epoch (env/epoch.h).
extern uint64_t pc_gen;
inline void pc_touch() { ++pc_gen; }

inline bool pc_ok(int c) { return c >= 0 && c < pc_hwm && (pc_cell[c] & PC_USED) != 0; }
inline int pc_next(int c) { return static_cast<int>(pc_cell[c] & PC_NEXT_MASK); }
inline void pc_setnext(int c, int n)
{
    pc_touch();
    pc_cell[c] = (pc_cell[c] & ~PC_NEXT_MASK) | (static_cast<uint32_t>(n) & PC_NEXT_MASK);
}
inline bool pc_isgroup(int c) { return (pc_cell[c] & PC_GROUP) != 0; }
inline int pc_symof(int c) { return static_cast<int>((pc_cell[c] & PC_SYM_MASK) >> PC_SYM_SHIFT); }
// A symbol number that names a text wholly inside the pool.
inline bool pc_symok(int sym)
{
    if (sym < 0 || sym >= pc_nsym)
        return false;
    const pcsym &r = pc_syms[sym];
    return r.off >= 0 && r.len > 0 && r.off + r.len < PC_POOLSIZE;
}
inline int pc_share(int c) { return static_cast<int>((pc_cell[c] & PC_SHARE_MASK) >> PC_SHARE_SHIFT); }
inline void pc_setshare(int c, int n)
{
    pc_touch();
    pc_cell[c] = (pc_cell[c] & ~PC_SHARE_MASK) | ((static_cast<uint32_t>(n) << PC_SHARE_SHIFT) & PC_SHARE_MASK);
}
// True when h names a list: below the mark, used, root and group.
inline bool pc_isroot(int h)
{
    const uint32_t want = PC_USED | PC_ROOT | PC_GROUP;
    return h >= 0 && h < pc_hwm && (pc_cell[h] & want) == want;
}
// Name characters: 0x21..0x7E except ( ) * .
constexpr bool pc_namech(unsigned char b)
{
    return b >= 0x21 && b <= 0x7E && b != '(' && b != ')' && b != '*' && b != '.';
}

// Names.  pchash -> 0..1008.  pcintern -> symbol number, or -1 when the
// pool or the symbol table is full (or the length is 0 or too long).
// pclookup -> symbol number or -1.  pcsymtext: false for a bad number.
int pchash(const char *text, int len);
int pcintern(const char *text, int len);
int pclookup(const char *text, int len);
bool pcsymtext(int sym, const char **text, int *len);
void pcsymreset();
void pcerrreset();

// Validation of a NUL-terminated text from *pos (pattern != 0 allows "*").
// -1 invalid, 0 valid with groups only at this level, 1 with words.  *pos is
// left on the ")" or NUL that ended the level.
int pcparse(int pattern, const char *text, int *pos);
// The whole text (under PC_TEXTMAX bytes) must be valid and used up.
int pcparse_top(int pattern, const char *text);
// 0 when the path is under PC_TEXTMAX bytes and every "."-separated part is
// a non-empty run of name characters, else -1.
int pcnamechk(const char *path);
// 1 when the text is empty or made only of name characters, else 0.
int pcisname(const char *text);

// Appends the text of a chain to buf (PC_TEXTMAX bytes) at *pos, keeping it
// NUL-terminated.  0; 3 the 500-byte limit was reached (buf holds what
// fitted); -1 a cell unused or beyond the mark, or a group without content.
int pcprint(int chain, char *buf, int *pos);
// The text of one cell alone, from position 0 of buf.
int pcprint_cell(int cell, char *buf);

// Finds the group addressed by path.  1 found (*found = the group, or the
// handle for ""); 0 not found (*found = last cell of the chain where the
// search stopped, *pos = start of the first missing part); -1 bad handle or
// damaged chain; -2 bad path.  The trail gets the handle and each group passed.
int pcpath(pclist h, const char *path, int *found, pctrail *trail, int *pos);

// pcpath for a path of one part, without the trail: 1 found (*found = the
// group), 0 not found, -1, -2, as pcpath gives them.  The top level of the
// last list asked about is kept as an index from name to group while the
// store does not change (pc_gen), so that asking one list for many names
// walks its top level once.
int pcpath_top(pclist h, const char *name, int *found);
// pcstring on list h (not empty) for a name that is not empty: the group
// of the path found as pcpath_top finds it, and its content printed into
// out (PC_TEXTMAX bytes).  0; 1 path missing; 3 the text was cut; -1, -2;
// out as pcstring leaves it.
int pcstring_top(pclist h, const char *name, char *out);

// 0 when text matches pattern, 1 when not.
int pcwild(const char *text, const char *pattern);

// The common search: 0 a value at the path matches (*cell = it; an empty
// pattern: *cell = the group at the path); 1 empty list or path missing;
// 2 nothing matched; 3 a value too long to compare; -1; -2; -3 bad pattern.
int pcmatch_do(pclist h, pctrail *trail, const char *path, const char *pattern, int *cell);
// pcmatch_do's result when neither the trail nor the cell is wanted.
int pcmatch_top(pclist h, const char *path, const char *pattern);
// pcmatch_top for each of n patterns at one path, the path looked up once:
// results[i] = pcmatch_top(h, path, patterns[i]).
void pcmatch_top_each(pclist h, const char *path, const char *const *patterns, int n, int *results);

// Allocation and building.  pcalloc -> cell or -1.  pcsetsym: 0, 5 name
// table full, -1 empty name.  pcbuild (from a validated text, also accepting
// a name directly followed by "("): 0, 4, 5, -1.  pcroom: 0, 4, 5.
int pcalloc();
int pcsetsym(int cell, const char *text, int *pos);
int pcbuild(const char *text, int *pos, int *first);
int pcroom(const char *text);
// pcroom, then pcbuild from position 0 taking the names the room check
// interned (each name is looked up once).  0, 4, 5, -1.
int pcroombuild(const char *text, int *first);
// pcparse_top(0, text), answered from the shape pcroombuild kept for the
// same text when there is one.
int pcparse_top0(const char *text);
// Copies: 0, 4 out of cells, -1 damaged source.  pcdup sets the root bit.
int pccopyl(int chain, int *first);
int pcdup(pclist h, pclist *copy);
// Freeing: 0, -1 for a cell unused or beyond the mark.
int pcfree(int cell);
int pcfreel(int chain);
// Removes a freed cell from the chain holding it (the content of the last
// trail group, or the top level), and every group left empty above it.
// 0; 1 the list became empty (*h = PC_EMPTY); -1 damaged.
int pcunlink(int cell, const pctrail *trail, pclist *h);
int pclast(int chain, int *last);
// Gives back every cell allocated since the undo list was last emptied.
void pcundo();
// Empties the undo list, keeping its cells (the start of an operation).
void pcundo_forget();
// Cells that could still be allocated (free below the mark and above it).
int pcfreecount();
// Changes whenever the store's cells or names are emptied: a handle noted
// under the same value still names the list it named.
uint32_t pcstoregen();
// Gives back the lists the shared-text table of pcparse_shared holds and
// keeps it off until the store is next emptied.  Called by pcalloc when the
// mark has reached the end, before it searches for a free cell.
void pcshared_release();
