// The property-list store: cells, names, undo list and the primitives of
// validation, printing, path look-up, matching, building, copying, freeing
// and unlinking (see pcstore.h for the cell layout and invariants).
#include "prop/pcstore.h"

#include <array>
#include <cstring>
#include <string>

#include "env/ephash.h"
#include "env/memocheck.h"

uint32_t pc_cell[PC_NCELLS];
uint16_t pc_child[PC_NCELLS];
int16_t pc_hwm = 0;
uint16_t pc_cursor = 0;
uint16_t pc_undo[PC_UNDOMAX];
int pc_nundo = 0;
pcsym pc_syms[PC_NSYMS];
int16_t pc_hash[PC_NHASH];
char pc_pool[PC_POOLSIZE];
int16_t pc_poolused = 0;
int16_t pc_nsym = 0;
pclist pc_global = PC_EMPTY;
bool pc_inited = false;
bool pc_msgcell = false;
bool pc_msgname = false;
// The store's invariant: everything derived from the cells and names (the
// top-level index pc_tix, the last missed list pc_mmiss, the kept shapes'
// symbol numbers) holds exactly while pc_gen (or, for names, pc_symgen)
// stays what it was when it was derived; every writer calls pc_touch()
// before it writes, never after.  A kept shape (pc_tcache) depends on its
// text alone and stays.  The check build holds each index answer to
// pcpath's walk and each kept shape's names and top-level check to a fresh
// reading.
uint64_t pc_gen = 1;

// Bumped whenever the names are emptied: a symbol number noted under the
// same generation still names the same text (names are never removed
// otherwise).
static uint32_t pc_symgen = 1;

// Emptying the store clears only the cells below the high-water mark: no
// cell at or above it has been written since the last reset (cells are
// handed out at the mark), so the store ends exactly as a clear of every
// cell would leave it.  The first reset clears them all.
int pcreset()
{
    static bool cleared_once = false;
    int n = cleared_once ? pc_hwm : PC_NCELLS;
    if (n < 0 || n > PC_NCELLS)
        n = PC_NCELLS;
    cleared_once = true;
    pc_touch();
    std::memset(pc_cell, 0, sizeof pc_cell[0] * static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
        pc_child[c] = PC_NIL;
    pc_global = PC_EMPTY;
    for (auto &h : pc_hash)
        h = -1;
    ++pc_symgen;
    pc_poolused = 0;
    pc_hwm = 0;
    pc_cursor = 0;
    pc_nsym = 0;
    pc_nundo = 0;
    pc_msgcell = false;
    pc_msgname = false;
    pc_inited = true;
    return 0;
}

void pcempty(pclist *h)
{
    if (h)
        *h = PC_EMPTY;
}

void pcsymreset()
{
    pc_touch();
    ++pc_symgen;
    for (auto &h : pc_hash)
        h = -1;
    pc_nsym = 0;
}

void pcerrreset()
{
    pc_msgcell = false;
    pc_msgname = false;
}

// ---------------------------------------------------------------- names

int pchash(const char *text, int len)
{
    if (len <= 0)
        return 0;
    uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[0])));
    for (int i = 1; i < len; i++)
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i])));
    return static_cast<int>(h % PC_NHASH);
}

bool pcsymtext(int sym, const char **text, int *len)
{
    if (sym < 0 || sym >= pc_nsym)
        return false;
    const pcsym &s = pc_syms[sym];
    if (s.off < 0 || s.len <= 0 || s.off + s.len >= PC_POOLSIZE)
        return false;
    *text = pc_pool + s.off;
    *len = s.len;
    return true;
}

static int pc_find(const char *text, int len, int h);

int pclookup(const char *text, int len)
{
    if (len <= 0 || len >= PC_POOLSIZE)
        return -1;
    return pc_find(text, len, pchash(text, len));
}

// The chain walk of pclookup on a hash already computed.
static int pc_find(const char *text, int len, int h)
{
    int steps = 0;
    for (int s = pc_hash[h]; s >= 0 && s < pc_nsym; s = pc_syms[s].next) {
        if (++steps > PC_NSYMS)
            return -1;
        const pcsym &r = pc_syms[s];
        if (r.len == len && std::memcmp(pc_pool + r.off, text, static_cast<size_t>(len)) == 0)
            return r.num;
    }
    return -1;
}

// pcintern with the text's hash already computed (h = pchash(text, len)).
static int pc_intern_h(const char *text, int len, int h);

int pcintern(const char *text, int len)
{
    if (len <= 0 || len >= PC_POOLSIZE)
        return -1;
    return pc_intern_h(text, len, pchash(text, len));
}

static int pc_intern_h(const char *text, int len, int h)
{
    if (len <= 0 || len >= PC_POOLSIZE)
        return -1;
    int found = pc_find(text, len, h);
    if (found >= 0)
        return found;
    if (pc_poolused + len + 1 >= PC_POOLSIZE || pc_nsym >= PC_NSYMS)
        return -1;
    pc_touch();
    pcsym &r = pc_syms[pc_nsym];
    r.next = pc_hash[h];
    r.off = pc_poolused;
    r.len = static_cast<int16_t>(len);
    r.num = pc_nsym;
    std::memcpy(pc_pool + pc_poolused, text, static_cast<size_t>(len));
    pc_pool[pc_poolused + len] = '\0';
    pc_hash[h] = pc_nsym;
    pc_poolused = static_cast<int16_t>(pc_poolused + len + 1);
    return pc_nsym++;
}

// ----------------------------------------------------------- validation

static bool pc_runend(unsigned char b) { return b == ' ' || b == '(' || b == ')' || b == '\0'; }

// End of the name or word run at p, or -1 when a byte of it is not allowed.
static int pc_scanrun(int pattern, const char *t, int p)
{
    while (!pc_runend(static_cast<unsigned char>(t[p]))) {
        unsigned char b = static_cast<unsigned char>(t[p]);
        if (pc_namech(b) || (pattern && b == '*'))
            p++;
        else if (int k = jc_eucmblen(t + p))
            p += k;
        else
            return -1;
    }
    return p;
}

static int pc_parse_level(int pattern, const char *t, int *pos, int depth)
{
    int p = *pos;
    bool words = false;
    if (depth > PC_MAXDEPTH || t[p] == ')')
        return -1;
    while (t[p] != ')' && t[p] != '\0') {
        if (t[p] == '(') {
            int q = pc_scanrun(pattern, t, p + 1);
            if (q < 0 || q == p + 1 || t[q] != ' ')
                return -1;
            p = q + 1;
            if (pc_parse_level(pattern, t, &p, depth + 1) < 0 || t[p] != ')')
                return -1;
            p++;
            if (t[p] == ' ') {
                // after a group only a word may follow a blank
                p++;
                if (pc_runend(static_cast<unsigned char>(t[p])))
                    return -1;
            } else if (t[p] != '(' && t[p] != ')' && t[p] != '\0') {
                return -1;
            }
        } else {
            int q = pc_scanrun(pattern, t, p);
            if (q < 0 || q == p)
                return -1;
            words = true;
            p = q;
            if (t[p] == '(')
                return -1;
            if (t[p] == ' ') {
                p++;
                if (t[p] == ' ' || t[p] == ')' || t[p] == '\0')
                    return -1;   // a doubled blank, or a blank ending the content
            }
        }
    }
    *pos = p;
    return words ? 1 : 0;
}

int pcparse(int pattern, const char *text, int *pos)
{
    if (!text || !pos || *pos < 0)
        return -1;
    return pc_parse_level(pattern, text, pos, 0);
}

int pcparse_top(int pattern, const char *text)
{
    if (!text || strnlen(text, PC_TEXTMAX) >= static_cast<size_t>(PC_TEXTMAX))
        return -1;
    int p = 0;
    int r = pc_parse_level(pattern, text, &p, 0);
    if (r < 0 || text[p] != '\0')
        return -1;
    return r;
}

// Bytes by class for the quick scans: 2 the scan's one special byte, 1 a
// name character, 0 any other.
template <char Special>
struct pc_byteclass {
    uint8_t c[256];
    constexpr pc_byteclass() : c()
    {
        for (int b = 0; b < 256; ++b)
            c[b] = b == static_cast<unsigned char>(Special) ? 2 : pc_namech(static_cast<unsigned char>(b)) ? 1 : 0;
    }
};

// The bytes of a path by class: 0 refused (NUL ends the path), 1 a name
// character, 2 the part separator '.'.
static constexpr pc_byteclass<'.'> pc_pathcls;

// One pass over the path: it ends at its NUL, which must come before
// PC_TEXTMAX bytes; every part is non-empty and of name characters.  Also
// gives the end of the first part (the index of the first '.', or of the
// NUL), so that pcpath checks the path and finds its first part in one scan.
static int pc_pathchk(const char *path, int *first_end)
{
    if (!path[0]) {
        *first_end = 0;
        return 0;
    }
    int dot = -1;
    int i = 0;
    for (;;) {
        int start = i;
        while (i < PC_TEXTMAX && pc_pathcls.c[static_cast<unsigned char>(path[i])] == 1)
            i++;
        if (i == start || i >= PC_TEXTMAX)
            return -1;   // an empty part, a byte that is no name character, or no NUL in time
        if (!path[i])
            break;
        if (path[i] != '.')
            return -1;
        if (dot < 0)
            dot = i;
        i++;
    }
    *first_end = dot < 0 ? i : dot;
    return 0;
}

int pcnamechk(const char *path)
{
    if (!path)
        return -1;
    int end;
    return pc_pathchk(path, &end);
}

int pcisname(const char *text)
{
    if (!text)
        return 1;
    for (const char *p = text; *p; p++)
        if (!pc_namech(static_cast<unsigned char>(*p)))
            return 0;
    return 1;
}

// ------------------------------------------------------------- printing

static int pc_print_chain(int chain, char *buf, int *pos, int depth);

// Copies a name into a print buffer: names are a few bytes long, so they
// are copied here rather than by a call of memcpy.
static inline void pc_putname(char *dst, const char *src, int len)
{
    for (int i = 0; i < len; i++)
        dst[i] = src[i];
}

static int pc_print_one(int c, char *buf, int *pos, int depth)
{
    const char *s;
    int len;
    if (!pc_ok(c) || depth > PC_MAXDEPTH || !pcsymtext(pc_symof(c), &s, &len))
        return -1;
    int p = *pos;
    if (pc_isgroup(c)) {
        if (p + len + 3 >= PC_TEXTMAX)
            return 3;
        if (p != 0 && buf[p - 1] != ')')
            buf[p++] = ' ';
        buf[p++] = '(';
        pc_putname(buf + p, s, len);
        p += len;
        buf[p] = '\0';
        *pos = p;
        int ch = pc_child[c];
        if (ch == PC_NIL)
            return -1;
        int r = pc_print_chain(ch, buf, pos, depth + 1);
        if (r != 0)
            return r;
        p = *pos;
        if (p + 1 >= PC_TEXTMAX)
            return 3;
        buf[p++] = ')';
        buf[p] = '\0';
        *pos = p;
    } else {
        if (p + len + 2 >= PC_TEXTMAX)
            return 3;
        if (p != 0)
            buf[p++] = ' ';
        pc_putname(buf + p, s, len);
        p += len;
        buf[p] = '\0';
        *pos = p;
    }
    return 0;
}

static int pc_print_chain(int chain, char *buf, int *pos, int depth)
{
    int steps = 0;
    for (int c = chain; c != PC_NIL; c = pc_next(c)) {
        if (++steps > PC_NCELLS)
            return -1;
        int r = pc_print_one(c, buf, pos, depth);
        if (r != 0)
            return r;
    }
    return 0;
}

int pcprint(int chain, char *buf, int *pos)
{
    if (!buf || !pos || *pos < 0 || *pos >= PC_TEXTMAX)
        return -1;
    buf[*pos] = '\0';
    int steps = 0;
    for (int c = chain; c != PC_NIL; c = pc_next(c)) {
        if (++steps > PC_NCELLS)
            return -1;
        int start = *pos;
        int r = pc_print_one(c, buf, pos, 0);
        if (r == 3) {
            // keep only the items that fitted whole
            *pos = start;
            buf[start] = '\0';
        }
        if (r != 0)
            return r;
    }
    return 0;
}

int pcprint_cell(int cell, char *buf)
{
    int pos = 0;
    buf[0] = '\0';
    return pc_print_one(cell, buf, &pos, 0);
}

// ---------------------------------------------------------- path look-up

// 1 when the cell's symbol text equals text[0..len), 0 when not, -1 damaged.
// Inline, as pcpath calls it for every group it passes: the names compared
// are a few bytes long, so the bytes are compared here rather than by a
// call of memcmp.
static inline int pc_symeq(int c, const char *text, int len)
{
    int sym = pc_symof(c);
    if (!pc_symok(sym))
        return -1;
    const pcsym &r = pc_syms[sym];
    if (r.len != len)
        return 0;
    const char *s = pc_pool + r.off;
    for (int i = 0; i < len; i++)
        if (s[i] != text[i])
            return 0;
    return 1;
}

int pcpath(pclist h, const char *path, int *found, pctrail *trail, int *pos)
{
    if (!pc_isroot(h))
        return -1;
    trail->n = 0;
    trail->cell[trail->n++] = h;
    *pos = 0;
    if (!path || !path[0]) {
        *found = h;
        return 1;
    }
    int end;
    if (pc_pathchk(path, &end) != 0)
        return -2;
    int part = 0;
    int chain = h;
    for (;;) {
        int hit = PC_NIL, last = PC_NIL, steps = 0;
        for (int c = chain; c != PC_NIL; c = pc_next(c)) {
            if (!pc_ok(c) || ++steps > PC_NCELLS)
                return -1;
            if (pc_isgroup(c)) {
                int eq = pc_symeq(c, path + part, end - part);
                if (eq < 0)
                    return -1;
                if (eq) {
                    hit = c;
                    break;
                }
            }
            last = c;
        }
        if (hit == PC_NIL) {
            if (last == PC_NIL)
                return -1;
            *found = last;
            *pos = part;
            return 0;
        }
        if (trail->n >= PC_MAXTRAIL)
            return -2;
        trail->cell[trail->n++] = static_cast<uint16_t>(hit);
        if (!path[end]) {
            *found = hit;
            *pos = end;
            return 1;
        }
        part = end + 1;
        end = part;
        while (path[end] && path[end] != '.')
            end++;
        chain = pc_child[hit];
        if (chain == PC_NIL)
            return -1;
    }
}

// The top level of the last list pcpath_top was asked about: its groups in
// chain order, each with its name, and the last cell of the chain.  Built
// only from a top level that pcpath would walk without finding damage
// (every cell used and below the mark, every group's name sound, at most
// PC_TOPIX cells), so that the answers from it are pcpath's; valid while
// the store's change count is `gen`.  `names` has the bit pc_namebit of
// every group's name set, so that most names the list does not hold are
// told without comparing any.
constexpr int PC_TOPIX = 32;
struct pc_topindex {
    pclist h = PC_EMPTY;
    uint64_t gen = 0;
    int n = 0;
    int last = PC_NIL;
    uint64_t names = 0;
    int16_t len[PC_TOPIX];
    const char *text[PC_TOPIX];
    uint16_t cell[PC_TOPIX];
};
static pc_topindex pc_tix;

// One of 64 bits for a name of length len (at least 1), from its length
// and its first and last bytes.
static inline uint64_t pc_namebit(const char *text, int len)
{
    unsigned v = static_cast<unsigned>(len) * 7u + static_cast<unsigned char>(text[0]) * 3u +
                 static_cast<unsigned char>(text[len - 1]);
    return uint64_t{1} << (v & 63u);
}

// Builds pc_tix for root h; false (no index) when the top level is longer
// than PC_TOPIX cells or pcpath would find it damaged.
[[gnu::noinline]] static bool pc_topbuild(pclist h)
{
    pc_tix.h = PC_EMPTY;
    pc_tix.gen = 0;   // no list held: pc_gen is never 0
    int n = 0, cells = 0, last = PC_NIL;
    uint64_t names = 0;
    for (int c = h; c != PC_NIL; c = pc_next(c)) {
        if (!pc_ok(c) || ++cells > PC_TOPIX)
            return false;
        if (pc_isgroup(c)) {
            int sym = pc_symof(c);
            if (!pc_symok(sym))
                return false;
            const pcsym &r = pc_syms[sym];
            pc_tix.len[n] = r.len;
            pc_tix.text[n] = pc_pool + r.off;
            pc_tix.cell[n] = static_cast<uint16_t>(c);
            names |= pc_namebit(pc_tix.text[n], r.len);
            n++;
        }
        last = c;
    }
    pc_tix.n = n;
    pc_tix.last = last;
    pc_tix.names = names;
    pc_tix.gen = pc_gen;
    pc_tix.h = h;
    return true;
}

// pcpath_top where no index answers: a path of several parts, a bad one,
// or a top level kept in no index.  Apart, so that the common case does not
// set up the trail's frame.
[[gnu::noinline]] static int pc_path_walk(pclist h, const char *name, int *found)
{
    pctrail trail;
    int pos;
    return pcpath(h, name, found, &trail, &pos);
}

// The length of the run of name characters at the start of name, at most
// PC_TEXTMAX (four bytes a step: PC_TEXTMAX is a multiple of 4, so no byte
// at or past it is read).
static inline int pc_namerun(const char *name)
{
    static_assert(PC_TEXTMAX % 4 == 0, "the scan steps four bytes");
    const auto *n = reinterpret_cast<const unsigned char *>(name);
    int len = 0;
    while (len < PC_TEXTMAX) {
        if (pc_pathcls.c[n[len]] != 1)
            return len;
        if (pc_pathcls.c[n[len + 1]] != 1)
            return len + 1;
        if (pc_pathcls.c[n[len + 2]] != 1)
            return len + 2;
        if (pc_pathcls.c[n[len + 3]] != 1)
            return len + 3;
        len += 4;
    }
    return len;
}

static inline int pc_top_index(const char *name, int len, int *found);
static void pc_top_check(const char *name, int r, int found);

// The answer of the index for a name of one part (len bytes).
static inline int pc_top_lookup(const char *name, int len, int *found)
{
    if constexpr (memo_check) {
        int r = pc_top_index(name, len, found);
        pc_top_check(name, r, *found);
        return r;
    }
    return pc_top_index(name, len, found);
}

// The check build's twin of an index answer (r, found): pcpath's walk of
// the list the index holds.
[[maybe_unused]] static void pc_top_check(const char *name, int r, int found)
{
    int f = PC_NIL;
    int s = pc_path_walk(pc_tix.h, name, &f);
    if (s != r || f != found)
        memocheck_fail("property top-level index",
                       std::to_string(r) + " cell " + std::to_string(found) + " for " + name,
                       std::to_string(s) + " cell " + std::to_string(f));
}

// pc_top_lookup itself.
static inline int pc_top_index(const char *name, int len, int *found)
{
    if (pc_tix.names & pc_namebit(name, len)) {
        const int n = pc_tix.n;
        for (int k = 0; k < n; k++) {
            if (pc_tix.len[k] != len)
                continue;
            const char *t = pc_tix.text[k];
            int i = 0;
            while (i < len && t[i] == name[i])
                i++;
            if (i == len) {
                *found = pc_tix.cell[k];
                return 1;
            }
        }
    }
    *found = pc_tix.last;
    return 0;
}

// pcpath_top when the index does not hold h: the root check, the index
// built, or the walk of pcpath where no index can answer.
[[gnu::noinline]] static int pc_top_slow(pclist h, const char *name, int *found)
{
    if (!pc_isroot(h))
        return -1;
    int len = pc_namerun(name);
    if (len == 0 || len >= PC_TEXTMAX || name[len] || !pc_topbuild(h))
        return pc_path_walk(h, name, found);
    return pc_top_lookup(name, len, found);
}

// pcpath_top itself, inline for pcstring_top.  The index holds h, so h is
// a list (it was when the index was built, and the store has not changed
// since).
static inline int pc_top_find(pclist h, const char *name, int *found)
{
    if (pc_tix.h != h || pc_tix.gen != pc_gen)
        return pc_top_slow(h, name, found);
    int len = pc_namerun(name);
    if (len == 0 || len >= PC_TEXTMAX || name[len])
        return pc_path_walk(h, name, found);
    return pc_top_lookup(name, len, found);
}

int pcpath_top(pclist h, const char *name, int *found) { return pc_top_find(h, name, found); }

// pcpath for a sound name of one part (len bytes) on root h, without the
// trail: the top level walked until the name is found, with pcpath's checks.
static int pc_top_walk(pclist h, const char *name, int len, int *found)
{
    int last = PC_NIL, steps = 0;
    for (int c = h; c != PC_NIL; c = pc_next(c)) {
        if (!pc_ok(c) || ++steps > PC_NCELLS)
            return -1;
        if (pc_isgroup(c)) {
            int eq = pc_symeq(c, name, len);
            if (eq < 0)
                return -1;
            if (eq) {
                *found = c;
                return 1;
            }
        }
        last = c;
    }
    if (last == PC_NIL)
        return -1;
    *found = last;
    return 0;
}

// The list the last match outside the index was asked of, and the store's
// change count then.
static pclist pc_mmiss = PC_EMPTY;
static uint64_t pc_mmissgen = 0;

// pcpath_top for the matches (pcmatch, pcmatch_each) when the index does
// not hold h: the first ask of a list walks its top level for the name, and
// only a second ask of it while the store stays builds the index.  A match
// is often the one read of a node's list (a test run on each node of a
// sentence in turn), which would pay for a build it never uses.
[[gnu::noinline]] static int pc_match_miss(pclist h, const char *name, int *found)
{
    if (!pc_isroot(h))
        return -1;
    int len = pc_namerun(name);
    if (len == 0 || len >= PC_TEXTMAX || name[len])
        return pc_path_walk(h, name, found);
    if (pc_mmiss != h || pc_mmissgen != pc_gen) {
        pc_mmiss = h;
        pc_mmissgen = pc_gen;
        return pc_top_walk(h, name, len, found);
    }
    if (!pc_topbuild(h))
        return pc_path_walk(h, name, found);
    return pc_top_lookup(name, len, found);
}

static inline int pc_match_find(pclist h, const char *name, int *found)
{
    if (pc_tix.h != h || pc_tix.gen != pc_gen)
        return pc_match_miss(h, name, found);
    return pc_top_find(h, name, found);
}

int pcstring_top(pclist h, const char *name, char *out)
{
    int found;
    int r = pc_top_find(h, name, &found);
    if (r <= 0)
        return r < 0 ? r : 1;
    int pos = 0;
    r = pcprint(pc_child[found], out, &pos);
    if (r != 0 && r != 3)
        out[0] = '\0';
    return r;
}

// ------------------------------------------------------------- patterns

// Failed (pattern index, text index) pairs of the current pcwild call, so
// that runs of "*" cannot make the search exponential.
static uint8_t pc_wmemo[(PC_TEXTMAX + 1) * (PC_TEXTMAX + 1) / 8 + 1];

static bool pc_wstop(const char *t, int tl, int q)
{
    unsigned char b = static_cast<unsigned char>(t[q]);
    if (pc_namech(b))
        return false;
    int k = jc_eucmblen(t + q);
    return !(k && q + k <= tl);
}

static bool pc_wild_at(const char *t, int tl, const char *p, int pl, int pi, int ti)
{
    int s = pi;
    while (s < pl && p[s] != '*')
        s++;
    if (s == pl)
        return pl - pi == tl - ti && std::memcmp(p + pi, t + ti, static_cast<size_t>(pl - pi)) == 0;
    int pre = s - pi;
    if (tl - ti < pre || std::memcmp(p + pi, t + ti, static_cast<size_t>(pre)) != 0)
        return false;
    ti += pre;
    while (s < pl && p[s] == '*')
        s++;
    if (s == pl)
        return true;
    for (int q = ti;;) {
        int idx = s * (tl + 1) + q;
        if (!(pc_wmemo[idx >> 3] & (1u << (idx & 7)))) {
            if (pc_wild_at(t, tl, p, pl, s, q))
                return true;
            pc_wmemo[idx >> 3] = static_cast<uint8_t>(pc_wmemo[idx >> 3] | (1u << (idx & 7)));
        }
        if (q >= tl || pc_wstop(t, tl, q))
            return false;
        int k = jc_eucmblen(t + q);
        q += k ? k : 1;
    }
}

// pcwild on texts of known lengths (each under PC_TEXTMAX).
static int pc_wild_len(const char *text, int tl, const char *pattern, int pl)
{
    size_t bits = static_cast<size_t>(pl + 1) * static_cast<size_t>(tl + 1);
    std::memset(pc_wmemo, 0, bits / 8 + 1);
    return pc_wild_at(text, tl, pattern, pl, 0, 0) ? 0 : 1;
}

int pcwild(const char *text, const char *pattern)
{
    if (!text || !pattern)
        return 1;
    size_t tl = strnlen(text, PC_TEXTMAX), pl = strnlen(pattern, PC_TEXTMAX);
    if (tl >= static_cast<size_t>(PC_TEXTMAX) || pl >= static_cast<size_t>(PC_TEXTMAX))
        return 1;
    return pc_wild_len(text, static_cast<int>(tl), pattern, static_cast<int>(pl));
}

// The bytes of a pattern by class for pc_patscan: 0 ends the quick scan
// (NUL, a blank, a parenthesis, a byte outside 0x21..0x7E), 1 a name
// character, 2 "*".
static constexpr pc_byteclass<'*'> pc_patcls;

// pcparse_top(1, pattern) with the pattern's length and whether it holds
// a "*".  A pattern of one run of name characters and "*" (the common case:
// a single word) is valid with words, as the full validation finds it; any
// other text is judged by that validation.
static int pc_patcheck(const char *pattern, int *len, bool *star)
{
    int i = 0;
    unsigned seen = 0;
    while (i < PC_TEXTMAX) {
        unsigned k = pc_patcls.c[static_cast<unsigned char>(pattern[i])];
        if (k == 0)
            break;
        seen |= k;
        i++;
    }
    if (i > 0 && i < PC_TEXTMAX && !pattern[i]) {
        *len = i;
        *star = (seen & 2) != 0;
        return 1;
    }
    int r = pcparse_top(1, pattern);
    if (r < 0)
        return r;
    *len = static_cast<int>(std::strlen(pattern));
    *star = std::strchr(pattern, '*') != nullptr;
    return r;
}

// pcwild(pcprint_cell(c), pattern) for a sound word cell c, read in place:
// its text is its name alone.  0 a match, 1 none, 3 a text pcprint_cell
// would refuse as too long, -1 a bad name.
static int pc_wordwild(int c, const char *pattern, int pl, bool star)
{
    const char *s;
    int len;
    if (!pcsymtext(pc_symof(c), &s, &len))
        return -1;
    if (len + 2 >= PC_TEXTMAX)
        return 3;
    if (!star) {
        // The pattern has no NUL: it equals the text when its bytes begin
        // the name and the name's text (to its first NUL) ends there.
        if (pl > len)
            return 1;
        for (int i = 0; i < pl; i++)
            if (s[i] != pattern[i])
                return 1;
        return pl == len || !s[pl] ? 0 : 1;
    }
    int tl = 0;
    while (tl < len && s[tl])
        tl++;
    return pc_wild_len(s, tl, pattern, pl);
}

// A group value compared with the pattern through its printed text:
// pcprint_cell's result when it fails, else 0 and *m = pcwild's.  Apart,
// so that the scan of word values carries no text buffer.
[[gnu::noinline]] static int pc_groupwild(int c, const char *pattern, int *m)
{
    char text[PC_TEXTMAX];
    int r = pcprint_cell(c, text);
    if (r != 0)
        return r;
    *m = pcwild(text, pattern);
    return 0;
}

// The values of chain against the pattern, the second half of pc_match's
// search (*cell is left alone unless a value matches).
static int pc_match_scan(int chain, const char *pattern, int *cell)
{
    if (!pattern || !pattern[0])
        return 0;
    int pl;
    bool star;
    if (pc_patcheck(pattern, &pl, &star) < 0)
        return -3;
    int steps = 0;
    for (int c = chain; c != PC_NIL; c = pc_next(c)) {
        if (++steps > PC_NCELLS)
            return -1;
        if (!pc_ok(c))
            return -1;
        int m;
        if (pc_isgroup(c)) {
            int r = pc_groupwild(c, pattern, &m);
            if (r != 0)
                return r;
        } else {
            m = pc_wordwild(c, pattern, pl, star);
            if (m != 0 && m != 1)
                return m;
        }
        if (m == 0) {
            *cell = c;
            return 0;
        }
    }
    return 2;
}

// The values a match scans: 0 with *chain the path's values (the list's
// top level without a path) and *cell the path's cell; else the match's
// answer (1 an empty list or a path not found, negative a damaged one).
static inline int pc_match_chain(pclist h, pctrail *trail, const char *path, int *chain, int *cell)
{
    if (h == PC_EMPTY)
        return 1;
    if (!pc_isroot(h))
        return -1;
    *chain = h;
    if (trail) {
        trail->n = 0;
        trail->cell[trail->n++] = h;
    }
    *cell = h;
    if (path && path[0]) {
        int found, pos;
        int r = trail ? pcpath(h, path, &found, trail, &pos) : pc_match_find(h, path, &found);
        if (r < 0)
            return r;
        if (r == 0)
            return 1;
        *cell = found;
        *chain = pc_child[found];
    }
    return 0;
}

// The search of pcmatch_do; without a trail the path is looked up by
// pcpath_top, whose answers are pcpath's.  A word cell is compared with the
// pattern in place; a group is printed and its text compared.
static int pc_match(pclist h, pctrail *trail, const char *path, const char *pattern, int *cell)
{
    int chain;
    int r = pc_match_chain(h, trail, path, &chain, cell);
    return r != 0 ? r : pc_match_scan(chain, pattern, cell);
}

int pcmatch_do(pclist h, pctrail *trail, const char *path, const char *pattern, int *cell)
{
    return pc_match(h, trail, path, pattern, cell);
}

int pcmatch_top(pclist h, const char *path, const char *pattern)
{
    int cell;
    return pc_match(h, nullptr, path, pattern, &cell);
}

void pcmatch_top_each(pclist h, const char *path, const char *const *patterns, int n, int *results)
{
    int chain = h, cell;
    int r = pc_match_chain(h, nullptr, path, &chain, &cell);
    for (int i = 0; i < n; i++)
        results[i] = r != 0 ? r : pc_match_scan(chain, patterns[i], &cell);
}

// ------------------------------------------------------------ allocation

int pcalloc()
{
    if (pc_nundo >= PC_UNDOMAX)
        return -1;
    int c;
    if (pc_hwm < PC_NCELLS) {
        c = pc_hwm++;
    } else {
        pcshared_release();
        c = -1;
        for (int i = 0; i < PC_NCELLS; i++) {
            int k = (pc_cursor + i) % PC_NCELLS;
            if (!(pc_cell[k] & PC_USED)) {
                c = k;
                break;
            }
        }
        if (c < 0)
            return -1;
        pc_cursor = static_cast<uint16_t>(c);
    }
    pc_touch();
    pc_undo[pc_nundo++] = static_cast<uint16_t>(c);
    pc_cell[c] = PC_USED | PC_NIL;
    pc_child[c] = PC_NIL;
    return c;
}

uint32_t pcstoregen() { return pc_symgen; }

int pcfreecount()
{
    int n = PC_NCELLS - pc_hwm;
    for (int c = 0; c < pc_hwm; c++)
        if (!(pc_cell[c] & PC_USED))
            n++;
    return n;
}

void pcundo()
{
    pc_touch();
    for (int i = 0; i < pc_nundo; i++)
        pc_cell[pc_undo[i]] &= ~PC_USED;
    pc_nundo = 0;
}

void pcundo_forget()
{
    pc_touch();   // the start of every changing operation of pclist.cpp
    pc_nundo = 0;
}

// The names a room check interned, in text order, with the offset of each
// run, so that the build that follows takes them instead of interning the
// same runs again.  A build finding no recorded run at its offset interns.
struct pc_runs {
    const int16_t *sym;
    const int16_t *off;
    const int16_t *end;
    int n;
    int next;
    bool missed;   // a build interned a run itself
};

// The shape of a text's build, so that the same text is built again
// without scanning it: cell k (in allocation order) holds run k, a group or
// a word, and is linked as the next of cell prev[k], else as the first child
// of cell parent[k], else it is the first cell.  Runs are kept with their
// offset, length and hash, so the names are interned in the same order.
constexpr int PC_TRUNS = 64;        // texts of more runs are not kept
constexpr int PC_TCACHE = 256;      // texts kept, direct-mapped on a hash of the text
struct pc_tmpl {
    uint32_t key;
    int16_t len;                    // text length; 0 an empty slot
    int16_t n;
    int8_t top0;                    // pcparse_top(0, text)
    uint32_t symgen;                // generation of the names noted in sym, 0 none
    int16_t symmax;                 // the largest of them
    int16_t sym[PC_TRUNS];
    int16_t off[PC_TRUNS], rlen[PC_TRUNS], hash[PC_TRUNS], prev[PC_TRUNS], parent[PC_TRUNS];
    uint8_t group[PC_TRUNS];
    char text[PC_TEXTMAX];
};
static pc_tmpl pc_tcache[PC_TCACHE];

// What a build writes into the shape it is recording (nullptr: not recording).
struct pc_rec {
    pc_tmpl *t;
    int ncell;
    bool over;                      // more cells than PC_TRUNS
};

static int pc_setsym_runs(int cell, const char *text, int *pos, pc_runs *runs)
{
    int p = *pos, q = p, s;
    if (runs && runs->next < runs->n && runs->off[runs->next] == p) {
        q = runs->end[runs->next];
        s = runs->sym[runs->next++];
    } else {
        if (runs)
            runs->missed = true;
        while (!pc_runend(static_cast<unsigned char>(text[q])))
            q++;
        if (q == p)
            return -1;
        s = pcintern(text + p, q - p);
    }
    if (s < 0)
        return 5;
    pc_touch();
    pc_cell[cell] = (pc_cell[cell] & ~PC_SYM_MASK) | (static_cast<uint32_t>(s) << PC_SYM_SHIFT);
    while (text[q] == ' ')
        q++;
    *pos = q;
    return 0;
}

int pcsetsym(int cell, const char *text, int *pos) { return pc_setsym_runs(cell, text, pos, nullptr); }

static int pc_build_level(const char *t, int *pos, int *first, int depth, pc_runs *runs,
                          pc_rec *rec, int parent)
{
    int p = *pos, prev = PC_NIL, previdx = -1;
    *first = PC_NIL;
    if (depth > PC_MAXDEPTH)
        return -1;
    while (t[p] != '\0' && t[p] != ')') {
        int c = pcalloc();
        if (c < 0)
            return 4;
        if (prev == PC_NIL)
            *first = c;
        else
            pc_setnext(prev, c);
        prev = c;
        int idx = -1;
        if (rec) {
            idx = rec->ncell++;
            if (idx >= PC_TRUNS) {
                rec->over = true;
            } else {
                rec->t->prev[idx] = static_cast<int16_t>(previdx);
                rec->t->parent[idx] = static_cast<int16_t>(previdx < 0 ? parent : -1);
                rec->t->group[idx] = t[p] == '(';
            }
        }
        previdx = idx;
        if (t[p] == '(') {
            p++;
            int r = pc_setsym_runs(c, t, &p, runs);
            if (r != 0)
                return r;
            pc_touch();
            pc_cell[c] |= PC_GROUP;
            int ch;
            r = pc_build_level(t, &p, &ch, depth + 1, runs, rec, idx);
            if (r != 0)
                return r;
            if (ch == PC_NIL)
                return -1;
            pc_touch();
            pc_child[c] = static_cast<uint16_t>(ch);
        } else {
            int r = pc_setsym_runs(c, t, &p, runs);
            if (r != 0)
                return r;
        }
    }
    if (t[p] == ')') {
        p++;
        while (t[p] == ' ')
            p++;
    }
    *pos = p;
    return 0;
}

int pcbuild(const char *text, int *pos, int *first)
{
    return pc_build_level(text, pos, first, 0, nullptr, nullptr, -1);
}

// Bytes that end a name or word run.
static constexpr auto pc_endtbl = [] {
    std::array<bool, 256> t{};
    t[' '] = t['('] = t[')'] = t[0] = true;
    return t;
}();

// The cells an operation needing more than those above the mark can still
// have: the shared-text table gives its lists back first (pcshared_release),
// as the store may be about to run out.
static int pc_freecells()
{
    pcshared_release();
    return pcfreecount();
}

// The room check of pcroom; when syms/offs/ends are given, each run's
// symbol, start and end are recorded there (room for PC_TEXTMAX / 2 + 1
// runs) and *n gets their number.  Each run is hashed as it is scanned.
static int pc_room(const char *text, int16_t *syms, int16_t *offs, int16_t *ends, int *n)
{
    int count = 0;
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    for (int p = 0; t[p];) {
        if (pc_endtbl[t[p]]) {
            p++;
            continue;
        }
        // the hash of pchash, as the run is scanned
        uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(t[p])));
        int q = p + 1;
        for (; !pc_endtbl[t[q]]; q++)
            h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(t[q])));
        int s = pc_intern_h(text + p, q - p, static_cast<int>(h % PC_NHASH));
        if (s < 0)
            return 5;
        if (syms && count < PC_TEXTMAX / 2 + 1 && q < PC_TEXTMAX) {
            syms[count] = static_cast<int16_t>(s);
            offs[count] = static_cast<int16_t>(p);
            ends[count] = static_cast<int16_t>(q);
            *n = count + 1;
        }
        count++;
        p = q;
    }
    int avail = PC_NCELLS - pc_hwm;
    if (count > avail)
        avail = pc_freecells();
    return count > avail ? 4 : 0;
}

int pcroom(const char *text) { return pc_room(text, nullptr, nullptr, nullptr, nullptr); }

// The kept shape of text (length len, hash key), or nullptr.
static pc_tmpl *pc_tfind(const char *text, int len, uint32_t key)
{
    pc_tmpl &t = pc_tcache[key % PC_TCACHE];
    if (t.len == len && t.key == key && std::memcmp(t.text, text, static_cast<size_t>(len)) == 0)
        return &t;
    return nullptr;
}

// The build of a kept shape: the same interning, room check and cell
// allocations, in the same order, as the build of its text.  0, 4, 5.
static int pc_treplay(pc_tmpl &t, int *first)
{
    const int16_t *syms = t.sym;
    int cells[PC_TRUNS];
    // Names noted since the last reset are interned already: interning them
    // again would change nothing, so it is skipped.
    bool stale = t.symgen != pc_symgen || t.symmax >= pc_nsym;
    if constexpr (memo_check) {
        if (!stale)
            for (int k = 0; k < t.n; ++k) {
                int s = pc_find(t.text + t.off[k], t.rlen[k], t.hash[k]);
                if (s != t.sym[k])
                    memocheck_fail("property kept shape's names",
                                   std::to_string(t.sym[k]) + " for " + std::string(t.text + t.off[k], size_t(t.rlen[k])),
                                   std::to_string(s));
            }
    }
    if (stale) {
        int16_t mx = -1;
        t.symgen = 0;
        for (int k = 0; k < t.n; ++k) {
            int s = pc_intern_h(t.text + t.off[k], t.rlen[k], t.hash[k]);
            if (s < 0)
                return 5;
            t.sym[k] = static_cast<int16_t>(s);
            if (s > mx)
                mx = static_cast<int16_t>(s);
        }
        t.symgen = pc_symgen;
        t.symmax = mx;
    }
    int avail = PC_NCELLS - pc_hwm;
    if (t.n > avail)
        avail = pc_freecells();
    if (t.n > avail)
        return 4;
    pc_touch();
    *first = PC_NIL;
    for (int k = 0; k < t.n; ++k) {
        int c = pcalloc();
        if (c < 0)
            return 4;
        cells[k] = c;
        if (t.prev[k] >= 0)
            pc_setnext(cells[t.prev[k]], c);
        else if (t.parent[k] >= 0)
            pc_child[cells[t.parent[k]]] = static_cast<uint16_t>(c);
        else
            *first = c;
        pc_cell[c] = (pc_cell[c] & ~PC_SYM_MASK) | (static_cast<uint32_t>(syms[k]) << PC_SYM_SHIFT);
        if (t.group[k])
            pc_cell[c] |= PC_GROUP;
    }
    return 0;
}

// The text's hash (ep_hash), which also gives its length (at most
// PC_TEXTMAX).
static uint32_t pc_tkey(const char *text, int *len)
{
    size_t n = strnlen(text, PC_TEXTMAX);
    *len = static_cast<int>(n);
    return ep_hash(text, n);
}

static int pc_top0_fast(const char *text);

int pcparse_top0(const char *text)
{
    int r = pc_top0_fast(text);
    if constexpr (memo_check) {
        int s = text ? pcparse_top(0, text) : -1;
        if (r != s)
            memocheck_fail("property kept shape's top-level check", std::to_string(r) + " for " + text,
                           std::to_string(s));
    }
    return r;
}

// pcparse_top0 by the one-word rule or a kept shape where one answers.
static int pc_top0_fast(const char *text)
{
    if (!text)
        return -1;
    // One word of name characters (most values) is valid with words.
    int run = pc_namerun(text);
    if (run > 0 && run < PC_TEXTMAX && !text[run])
        return 1;
    int len;
    uint32_t key = pc_tkey(text, &len);
    if (len > 0 && len < PC_TEXTMAX)
        if (const pc_tmpl *t = pc_tfind(text, len, key))
            return t->top0;
    return pcparse_top(0, text);
}

int pcroombuild(const char *text, int *first)
{
    int len;
    uint32_t key = pc_tkey(text, &len);
    bool keep = len > 0 && len < PC_TEXTMAX && !text[len];
    if (keep)
        if (pc_tmpl *t = pc_tfind(text, len, key))
            return pc_treplay(*t, first);

    int16_t syms[PC_TEXTMAX / 2 + 1], offs[PC_TEXTMAX / 2 + 1], ends[PC_TEXTMAX / 2 + 1];
    pc_runs runs{syms, offs, ends, 0, 0, false};
    int r = pc_room(text, syms, offs, ends, &runs.n);
    if (r != 0)
        return r;
    // the slot is recorded into directly, and holds a shape again only
    // once the build has succeeded
    pc_tmpl &t = pc_tcache[key % PC_TCACHE];
    if (keep)
        t.len = 0;
    pc_rec rec{&t, 0, false};
    int pos = 0;
    r = pc_build_level(text, &pos, first, 0, &runs, keep ? &rec : nullptr, -1);
    if (r == 0 && keep && !rec.over && !runs.missed && rec.ncell == runs.n && runs.next == runs.n &&
        *first != PC_NIL) {
        t.key = key;
        t.len = static_cast<int16_t>(len);
        t.n = static_cast<int16_t>(rec.ncell);
        t.top0 = static_cast<int8_t>(pcparse_top(0, text));
        t.symgen = 0;
        std::memcpy(t.text, text, static_cast<size_t>(len));
        for (int k = 0; k < t.n; ++k) {
            t.off[k] = offs[k];
            t.rlen[k] = static_cast<int16_t>(ends[k] - offs[k]);
            t.hash[k] = static_cast<int16_t>(pchash(text + offs[k], ends[k] - offs[k]));
        }
    }
    return r;
}

// --------------------------------------------------------------- copying

static int pc_copy_level(int chain, int *first, int depth)
{
    pc_touch();
    int prev = PC_NIL, steps = 0;
    *first = PC_NIL;
    if (depth > PC_MAXDEPTH)
        return -1;
    for (int c = chain; c != PC_NIL; c = pc_next(c)) {
        if (!pc_ok(c) || ++steps > PC_NCELLS)
            return -1;
        int n = pcalloc();
        if (n < 0)
            return 4;
        pc_cell[n] = PC_USED | (pc_cell[c] & (PC_GROUP | PC_SYM_MASK)) | PC_NIL;
        if (prev == PC_NIL)
            *first = n;
        else
            pc_setnext(prev, n);
        prev = n;
        if (pc_isgroup(c)) {
            int ch;
            int r = pc_copy_level(pc_child[c], &ch, depth + 1);
            if (r != 0)
                return r;
            if (ch == PC_NIL)
                return -1;
            pc_child[n] = static_cast<uint16_t>(ch);
        }
    }
    return 0;
}

int pccopyl(int chain, int *first) { return pc_copy_level(chain, first, 0); }

int pcdup(pclist h, pclist *copy)
{
    int first;
    int r = pccopyl(h, &first);
    if (r != 0)
        return r;
    if (first == PC_NIL)
        return -1;
    pc_touch();
    pc_cell[first] |= PC_ROOT;
    *copy = static_cast<pclist>(first);
    return 0;
}

// --------------------------------------------------------------- freeing

static int pc_free_level(int chain, int depth);

static int pc_free_one(int c, int depth)
{
    if (!pc_ok(c) || depth > PC_MAXDEPTH)
        return -1;
    pc_touch();
    pc_cell[c] &= ~PC_USED;
    if (pc_isgroup(c))
        return pc_free_level(pc_child[c], depth + 1);
    return 0;
}

static int pc_free_level(int chain, int depth)
{
    int steps = 0;
    for (int c = chain; c != PC_NIL; c = pc_next(c)) {
        if (++steps > PC_NCELLS)
            return -1;
        int r = pc_free_one(c, depth);
        if (r != 0)
            return r;
    }
    return 0;
}

int pcfree(int cell) { return pc_free_one(cell, 0); }
int pcfreel(int chain) { return pc_free_level(chain, 0); }

int pclast(int chain, int *last)
{
    int steps = 0;
    *last = PC_NIL;
    for (int c = chain; c != PC_NIL; c = pc_next(c)) {
        if (!pc_ok(c) || ++steps > PC_NCELLS)
            return -1;
        *last = c;
    }
    return *last == PC_NIL ? -1 : 0;
}

// Removes cell from the chain starting at *first (which it may be).
static int pc_unchain(int cell, int *first)
{
    if (*first == cell) {
        *first = pc_next(cell);
        return 0;
    }
    int steps = 0;
    for (int p = *first; p != PC_NIL; p = pc_next(p)) {
        if (!pc_ok(p) || ++steps > PC_NCELLS)
            return -1;
        if (pc_next(p) == cell) {
            pc_setnext(p, pc_next(cell));
            return 0;
        }
    }
    return -1;
}

int pcunlink(int cell, const pctrail *trail, pclist *h)
{
    pc_touch();
    for (int level = trail->n - 1; level >= 0; level--) {
        if (level == 0) {
            int first = *h;
            int share = first < PC_NCELLS ? pc_share(first) : 0;
            if (pc_unchain(cell, &first) != 0)
                return -1;
            if (first == PC_NIL) {
                *h = PC_EMPTY;
                return 1;
            }
            if (first != *h) {
                if (!pc_ok(first))
                    return -1;
                pc_cell[first] |= PC_ROOT;
                pc_setshare(first, share);
                *h = static_cast<pclist>(first);
            }
            return 0;
        }
        int holder = trail->cell[level];
        if (!pc_ok(holder) || !pc_isgroup(holder))
            return -1;
        int first = pc_child[holder];
        if (pc_unchain(cell, &first) != 0)
            return -1;
        pc_child[holder] = static_cast<uint16_t>(first);
        if (first != PC_NIL)
            return 0;
        // the group is empty now: it goes too, from the chain one level up
        pc_cell[holder] &= ~PC_USED;
        cell = holder;
    }
    return -1;
}
