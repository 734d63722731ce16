// Property-list operations: read, update in four modes, delete, match and
// share lists of the store, and the same on the global list.
//
// Every changing operation starts by emptying the store's undo list, so that
// on failure the cells it allocated can be given back (`pcundo`) and the
// caller's handle restored.  The only change an operation makes to cells it
// did not allocate comes last, after everything that can fail -- except the
// share count of a list copied on write, which rollback gives back:
//
//   entry --> checks --> [copy on write] --> look-up --> room --> build --> link
//     ^                                                                     |
//     +---- any failure: pcundo, handle and share count restored <----------+
//
// A deletion of several values frees them one after the other; what it has
// already deleted from a private list stays deleted if a later step fails.
#include "prop/pclist.h"

#include <cstring>

#include "env/dsw.h"
#include "env/ephash.h"
#include "prop/pcstore.h"

static const char *pc_str(const char *s) { return s ? s : ""; }

// The diagnostic for a failed operation (nothing for 1, 2 and -4).
static int pc_report(const char *op, int r, const char *name, const char *value)
{
    switch (r) {
    case -3:
        dtrace("Property Abnormal Value! [%s, \"%s\", \"%s\"]\n", op, name, value);
        break;
    case -2:
        dtrace("Property Abnormal Name! [%s, \"%s\"]\n", op, name);
        break;
    case -1:
        dtrace("Property Abnormal Format!\n");
        break;
    case 3:
        dtrace("Property Value Overflow!\n");
        break;
    case 4:
        if (!pc_msgcell) {
            pc_msgcell = true;
            dtrace("Property Area (Cell) Overflow!\n");
        } else {
            dtrace(".");
        }
        break;
    case 5:
        if (!pc_msgname) {
            pc_msgname = true;
            dtrace("Property Area (Buffer) Overflow!\n");
        } else {
            dtrace(".");
        }
        break;
    default:
        break;
    }
    return r;
}

// Gives up this handle's hold on its list: a shared list loses one sharer,
// a private one is freed.  The handle becomes empty.
static int pc_drop(pclist *h)
{
    if (*h == PC_EMPTY)
        return 0;
    if (!pc_isroot(*h))
        return -1;
    int r = 0;
    int share = pc_share(*h);
    if (share > 0)
        pc_setshare(*h, share - 1);
    else
        r = pcfreel(*h);
    *h = PC_EMPTY;
    return r;
}

// What a failed operation must put back.
struct pc_saved {
    pclist handle;      // the caller's handle on entry
    pclist shared;      // the list copied on write (its sharer is given back), or PC_EMPTY
};

static void pc_rollback(pclist *h, const pc_saved &sv)
{
    pcundo();
    *h = sv.handle;
    if (sv.shared != PC_EMPTY && pc_isroot(sv.shared))
        pc_setshare(sv.shared, pc_share(sv.shared) + 1);
}

// Gives the handle a private copy when its list is shared.  0, 4, -1.
static int pc_private(pclist *h, pc_saved *sv)
{
    int share = pc_share(*h);
    if (share == 0)
        return 0;
    pclist copy;
    int r = pcdup(*h, &copy);
    if (r != 0)
        return r;
    pc_setshare(*h, share - 1);
    sv->shared = *h;
    *h = copy;
    return 0;
}

// Builds text into new cells after the room check.  0, 4, 5, -1.
static int pc_make(const char *text, int *first)
{
    int r = pcroombuild(text, first);
    if (r == 0 && *first == PC_NIL)
        r = -1;
    return r;
}

// "(" parts-with-"("-for-"." " " value ")"... into out.  0, -2 parts too
// long, -3 text too long.
static int pc_compose(const char *parts, const char *value, char *out)
{
    size_t pl = std::strlen(parts);
    if (pl > 497)
        return -2;
    int nparts = 1;
    for (size_t i = 0; i < pl; i++)
        if (parts[i] == '.')
            nparts++;
    size_t vl = std::strlen(value);
    size_t total = 1 + pl + 1 + vl + static_cast<size_t>(nparts);
    if (total >= static_cast<size_t>(PC_TEXTMAX))
        return -3;
    size_t p = 0;
    out[p++] = '(';
    for (size_t i = 0; i < pl; i++)
        out[p++] = parts[i] == '.' ? '(' : parts[i];
    out[p++] = ' ';
    std::memcpy(out + p, value, vl);
    p += vl;
    for (int i = 0; i < nparts; i++)
        out[p++] = ')';
    out[p] = '\0';
    return 0;
}

// Length of the top-level item of a validated text at p (a word, or a group
// to its matching ")").
static int pc_itemlen(const char *t, int p)
{
    int q = p;
    if (t[q] == '(') {
        int depth = 0;
        for (; t[q]; q++) {
            if (t[q] == '(')
                depth++;
            else if (t[q] == ')' && --depth == 0)
                return q + 1 - p;
        }
        return q - p;
    }
    while (t[q] && t[q] != ' ' && t[q] != '(' && t[q] != ')')
        q++;
    return q - p;
}

// Mode 64: keeps in kept the value's items that are not yet among the values
// at the path.  0 with kept set (maybe ""); 1 the path is missing (use the
// whole value); errors of the search.
static int pc_newitems(pclist h, const char *name, const char *value, char *kept)
{
    size_t k = 0;
    kept[0] = '\0';
    for (int p = 0; value[p];) {
        if (value[p] == ' ') {
            p++;
            continue;
        }
        int len = pc_itemlen(value, p);
        char item[PC_TEXTMAX];
        std::memcpy(item, value + p, static_cast<size_t>(len));
        item[len] = '\0';
        pctrail trail;
        int cell;
        int r = pcmatch_do(h, &trail, name, item, &cell);
        if (r == 1)
            return 1;
        if (r == 2) {
            if (k > 0 && !(kept[k - 1] == ')' && item[0] == '('))
                kept[k++] = ' ';
            std::memcpy(kept + k, item, static_cast<size_t>(len));
            k += static_cast<size_t>(len);
            kept[k] = '\0';
        } else if (r != 0) {
            return r;
        }
        p += len;
    }
    return 0;
}

static int pc_update(pclist *h, const char *name, const char *value, int mode, pc_saved *sv)
{
    size_t vlen = strnlen(value, PC_TEXTMAX);
    if (vlen == 0)
        return name[0] ? -3 : 0;
    if (pcnamechk(name) != 0)
        return -2;
    if (vlen >= static_cast<size_t>(PC_TEXTMAX))
        return -3;
    int top = pcparse_top0(value);
    if (top < 0 || (!name[0] && top == 1))
        return -3;
    if (mode != PC_MODIFY && mode != PC_SET && mode != PC_APPEND && mode != PC_PARSE)
        return -3;
    if (*h != PC_EMPTY && !pc_isroot(*h))
        return -1;

    int first, r;
    if (mode == PC_MODIFY && !name[0]) {
        r = pc_make(value, &first);
        if (r != 0)
            return r;
        pc_touch();
        pc_cell[first] |= PC_ROOT;
        pc_drop(h);
        *h = static_cast<pclist>(first);
        return 0;
    }

    char kept[PC_TEXTMAX];
    if (mode == PC_APPEND && *h != PC_EMPTY) {
        r = pc_newitems(*h, name, value, kept);
        if (r == 0) {
            if (!kept[0])
                return 0;
            value = kept;
        } else if (r != 1) {
            return r;
        }
    }

    char composed[PC_TEXTMAX];
    if (*h == PC_EMPTY) {
        const char *text = value;
        if (name[0]) {
            r = pc_compose(name, value, composed);
            if (r != 0)
                return r;
            text = composed;
        }
        r = pc_make(text, &first);
        if (r != 0)
            return r;
        pc_touch();
        pc_cell[first] |= PC_ROOT;
        *h = static_cast<pclist>(first);
        return 0;
    }
    if (mode == PC_SET) {
        if (!name[0])
            return 0;
        // an existing path changes nothing, so look before copying
        pctrail trail;
        int found, pos;
        r = pcpath(*h, name, &found, &trail, &pos);
        if (r < 0)
            return r;
        if (r == 1)
            return 0;
    }

    r = pc_private(h, sv);
    if (r != 0)
        return r;

    int where, pos = 0;
    bool found = false;
    pctrail trail;
    if (name[0] && mode != PC_PARSE) {
        r = pcpath(*h, name, &where, &trail, &pos);
        if (r < 0)
            return r;
        found = r == 1;
    } else {
        r = pclast(*h, &where);
        if (r != 0)
            return r;
    }

    const char *text = value;
    if ((name[0] && mode != PC_PARSE && !found) || (mode == PC_PARSE && name[0])) {
        r = pc_compose(mode == PC_PARSE ? name : name + pos, value, composed);
        if (r != 0)
            return r;
        text = composed;
    }
    r = pc_make(text, &first);
    if (r != 0)
        return r;

    pc_touch();
    if (found) {
        if (mode == PC_MODIFY) {
            pcfreel(pc_child[where]);
            pc_child[where] = static_cast<uint16_t>(first);
        } else {
            int last;
            r = pclast(pc_child[where], &last);
            if (r != 0)
                return r;
            pc_setnext(last, first);
        }
    } else {
        pc_setnext(where, first);
    }
    return 0;
}

int pcupdate(pclist *h, const char *name, const char *value, int mode)
{
    if (!pc_inited)
        return -4;
    name = pc_str(name);
    value = pc_str(value);
    if (!h)
        return pc_report("pcupdate", -1, name, value);
    pcundo_forget();
    pc_saved sv{*h, PC_EMPTY};
    int r = pc_update(h, name, value, mode, &sv);
    if (r != 0)
        pc_rollback(h, sv);
    return pc_report("pcupdate", r, name, value);
}

static int pc_delete(pclist *h, const char *name, const char *pattern, pc_saved *sv)
{
    if (*h == PC_EMPTY)
        return (!name[0] && !pattern[0]) ? 0 : 1;
    if (!pc_isroot(*h))
        return -1;
    if (!name[0] && !pattern[0])
        return pc_drop(h);

    // Search once before copying a shared list, so that a deletion that
    // deletes nothing costs no cells.
    pctrail trail;
    int cell;
    int r = pcmatch_do(*h, &trail, name, pattern, &cell);
    if (r != 0)
        return r;
    r = pc_private(h, sv);
    if (r != 0)
        return r;

    for (int rounds = 0; rounds <= PC_NCELLS; rounds++) {
        r = pcmatch_do(*h, &trail, name, pattern, &cell);
        if (r == 1 || r == 2)
            return 0;
        if (r != 0)
            return r;
        if (!pattern[0])
            trail.n--;   // the group at the path goes, from the chain above it
        r = pcfree(cell);
        if (r != 0)
            return r;
        r = pcunlink(cell, &trail, h);
        if (r == 1)
            return 0;
        if (r != 0)
            return r;
    }
    return -1;
}

int pcdelete(pclist *h, const char *name, const char *pattern)
{
    if (!pc_inited)
        return -4;
    name = pc_str(name);
    pattern = pc_str(pattern);
    if (!h)
        return pc_report("pcdelete", -1, name, pattern);
    pcundo_forget();
    pc_saved sv{*h, PC_EMPTY};
    int r = pc_delete(h, name, pattern, &sv);
    if (r < 0 || r > 2)
        pc_rollback(h, sv);
    return pc_report("pcdelete", r, name, pattern);
}

int pcclear(pclist *h) { return pcdelete(h, "", ""); }

// The value of pcreplace's quick build: words of name characters, one
// blank between two.  Their number (and *len the value's length), or 0
// when the value is anything else.
static int pc_plainwords(const char *value, size_t *len)
{
    int n = 0;
    size_t i = 0;
    for (;;) {
        size_t start = i;
        while (i < static_cast<size_t>(PC_TEXTMAX) && pc_namech(static_cast<unsigned char>(value[i])))
            i++;
        if (i == start || i >= static_cast<size_t>(PC_TEXTMAX))
            return 0;
        n++;
        if (!value[i]) {
            *len = i;
            return n;
        }
        if (value[i] != ' ')
            return 0;
        i++;
    }
}

// The name pcreplace was last given and its symbol, kept while the store's
// names stay (pcstoregen), so that a name met again is neither checked nor
// looked up again.  Only an interned name is kept.
struct pc_rname_t {
    uint32_t gen;
    int sym;
    int len;
    char text[64];
};
static pc_rname_t pc_rname{0, -1, 0, ""};

// The symbol of name for pcreplace: >= 0, or -1 when the name is not
// interned (so that no list holds it); -2 when it is not a name of one part
// under 64 bytes.
static int pc_replname(const char *name, int *len)
{
    if (pc_rname.gen == pcstoregen() && std::strcmp(pc_rname.text, name) == 0) {
        *len = pc_rname.len;
        return pc_rname.sym;
    }
    size_t n = std::strlen(name);
    if (n == 0 || n >= sizeof pc_rname.text || !pcisname(name))
        return -2;
    *len = static_cast<int>(n);
    int s = pclookup(name, *len);
    if (s >= 0) {
        pc_rname.gen = pcstoregen();
        pc_rname.sym = s;
        pc_rname.len = *len;
        std::memcpy(pc_rname.text, name, n + 1);
    }
    return s;
}

// The top level of list h holds a group of symbol sym (-1: none can): 1,
// with *last the cell before the first such group (PC_NIL: it is the
// first) and *hit the group; 0 when not, with *last the level's last cell;
// -1 where pcpath finds damage.
static int pc_topfind(pclist h, int sym, int *last, int *hit)
{
    int steps = 0;
    *last = PC_NIL;
    for (int c = h; c != PC_NIL; c = pc_next(c)) {
        if (!pc_ok(c) || ++steps > PC_NCELLS)
            return -1;
        if (pc_isgroup(c)) {
            int s = pc_symof(c);
            if (!pc_symok(s))
                return -1;
            if (s == sym) {
                *hit = c;
                return 1;
            }
        }
        *last = c;
    }
    return *last == PC_NIL ? -1 : 0;
}

// The group g holds sound words of name characters only, each of which
// the pattern "*" matches.
static bool pc_plaingroup(int g)
{
    int steps = 0;
    for (int c = pc_child[g]; c != PC_NIL; c = pc_next(c)) {
        if (!pc_ok(c) || pc_isgroup(c) || ++steps > PC_NCELLS)
            return false;
        const char *t;
        int len;
        if (!pcsymtext(pc_symof(c), &t, &len) || len + 2 >= PC_TEXTMAX)
            return false;
        for (int i = 0; i < len; i++)
            if (!pc_namech(static_cast<unsigned char>(t[i])))
                return false;
    }
    return pc_child[g] != PC_NIL;
}

// The group "(name value)" built into new cells as pc_make builds its text:
// the names interned in text order (the name's symbol is sym when it is
// one already), then the group cell and its words in that order.  0, 4, 5;
// 1 when the room is not plain to see (the caller builds the text instead,
// which may first give cells back).
static int pc_makegroup(const char *name, int namelen, int sym, const char *value, int nwords, int *first)
{
    int syms[PC_TEXTMAX / 2 + 1];
    int s = sym >= 0 ? sym : pcintern(name, namelen);
    if (s < 0)
        return 5;
    syms[0] = s;
    const char *p = value;
    for (int k = 1; k <= nwords; ++k) {
        const char *q = p;
        while (*q && *q != ' ')
            q++;
        s = pcintern(p, static_cast<int>(q - p));
        if (s < 0)
            return 5;
        syms[k] = s;
        p = *q ? q + 1 : q;
    }
    if (nwords + 1 > PC_NCELLS - pc_hwm)
        return 1;
    int prev = PC_NIL;
    for (int k = 0; k <= nwords; ++k) {
        int c = pcalloc();
        if (c < 0)
            return 4;
        pc_touch();
        pc_cell[c] = (pc_cell[c] & ~PC_SYM_MASK) | (static_cast<uint32_t>(syms[k]) << PC_SYM_SHIFT);
        if (k == 0) {
            pc_cell[c] |= PC_GROUP;
            *first = c;
        } else if (k == 1) {
            pc_child[*first] = static_cast<uint16_t>(c);
        } else {
            pc_setnext(prev, c);
        }
        prev = c;
    }
    return 0;
}

// What pcreplace asks of its quick build.
struct pc_repl {
    const char *name;
    int namelen, sym;     // sym: the name's symbol, or -1 not interned
    const char *value;
    int nwords;
    int last;             // the last top-level cell of the list (before a copy)
};

// pcreplace's update when the list holds no group of the name (so that the
// deletion before it deleted nothing) and the value is plain words:
// pcupdate's steps for a missing path, the group built directly.
static int pc_addgroup(pclist *h, const pc_repl &q, pc_saved *sv)
{
    char composed[PC_TEXTMAX];
    int first, r, where = q.last;
    if (*h != PC_EMPTY) {
        r = pc_private(h, sv);
        if (r != 0)
            return r;
        if (*h != sv->handle) {
            r = pclast(*h, &where);
            if (r != 0)
                return r;
        }
    }
    r = pc_makegroup(q.name, q.namelen, q.sym, q.value, q.nwords, &first);
    if (r == 1) {
        r = pc_compose(q.name, q.value, composed);
        if (r == 0)
            r = pc_make(composed, &first);
    }
    if (r != 0)
        return r;
    pc_touch();
    if (*h == PC_EMPTY) {
        pc_cell[first] |= PC_ROOT;
        *h = static_cast<pclist>(first);
    } else {
        pc_setnext(where, first);
    }
    return 0;
}

// pcreplace's deletion of the group g, the last of the list's top level
// and not its first, whose values are all plain words: what pcdelete(h,
// name, "*") does to it, the copy of a shared list included.  0 with
// *before the cell now last; else pcdelete's failure, rolled back and
// reported.
static int pc_droplast(pclist *h, const char *name, int *before)
{
    pcundo_forget();
    pc_saved sv{*h, PC_EMPTY};
    int r = pc_private(h, &sv);
    if (r != 0) {
        pc_rollback(h, sv);
        return pc_report("pcdelete", r, name, "*");
    }
    if (*h != sv.handle) {
        // the copy's last cell and the one before it
        int prev = PC_NIL, last = *h;
        while (pc_next(last) != PC_NIL) {
            prev = last;
            last = pc_next(last);
        }
        *before = prev;
    }
    int g = pc_next(*before);
    r = pcfree(g);
    if (r != 0) {
        pc_rollback(h, sv);
        return pc_report("pcdelete", r, name, "*");
    }
    pc_setnext(*before, PC_NIL);
    return 0;
}

int pcreplace(pclist *h, const char *name, const char *value, int mode)
{
    // The quick way: plain words under a name of one part that the list
    // does not hold yet, or holds as its last group, of plain words too.
    // The update then meets a missing path, for which a set, an append and
    // a change all append the group.
    if (pc_inited && h && name && (mode == PC_SET || mode == PC_APPEND || mode == PC_MODIFY) &&
        (*h == PC_EMPTY || pc_isroot(*h))) {
        pc_repl q{name, 0, -1, value, 0, PC_NIL};
        q.sym = pc_replname(name, &q.namelen);
        int hit = PC_NIL;
        int r = q.sym < -1 ? -1 : *h == PC_EMPTY ? 0 : pc_topfind(*h, q.sym, &q.last, &hit);
        size_t vlen = 0;
        if (value)
            q.nwords = pc_plainwords(value, &vlen);
        bool plain = !value || (q.nwords > 0 && static_cast<size_t>(q.namelen) + vlen + 3 < static_cast<size_t>(PC_TEXTMAX));
        if (r == 1 && plain && q.last != PC_NIL && pc_next(hit) == PC_NIL && pc_plaingroup(hit)) {
            r = pc_droplast(h, name, &q.last);
            if (r != 0)
                return value ? pcupdate(h, name, value, mode) : r;
            if (!value)
                return 0;
            r = 0;
        }
        if (r == 0 && plain) {
            if (!value)
                return 1;
            pcundo_forget();
            pc_saved sv{*h, PC_EMPTY};
            r = pc_addgroup(h, q, &sv);
            if (r != 0)
                pc_rollback(h, sv);
            return pc_report("pcupdate", r, name, value);
        }
    }
    int r = pcdelete(h, name, "*");
    if (value)
        r = pcupdate(h, name, value, mode);
    return r;
}

int pcmatch(const pclist *h, const char *name, const char *pattern)
{
    if (!pc_inited)
        return -4;
    if (!h)
        return -1;
    return pcmatch_top(*h, pc_str(name), pc_str(pattern));
}

void pcmatch_each(const pclist *h, const char *name, const char *const *patterns, int n, int *results)
{
    if (!pc_inited || !h) {
        for (int i = 0; i < n; i++)
            results[i] = !pc_inited ? -4 : -1;
        return;
    }
    // A null pattern is read as the empty one, as pcmatch reads it.
    pcmatch_top_each(*h, pc_str(name), patterns, n, results);
}

static int pc_string(const pclist *h, const char *name, char *out)
{
    if (*h == PC_EMPTY)
        return name[0] ? 1 : 0;
    if (name[0])
        return pcstring_top(*h, name, out);   // which refuses a handle that names no list (-1) itself
    if (!pc_isroot(*h))
        return -1;
    int pos = 0;
    int r = pcprint(*h, out, &pos);
    if (r != 0 && r != 3)
        out[0] = '\0';
    return r;
}

int pcstring(const pclist *h, const char *name, char *out)
{
    if (out)
        out[0] = '\0';
    if (!pc_inited)
        return -4;
    name = pc_str(name);
    if (!h || !out)
        return pc_report("pcstring", -1, name, "");
    int r = pc_string(h, name, out);
    return r == 0 || r == 1 ? r : pc_report("pcstring", r, name, "");   // 0 and 1 are not reported
}

int pcexists(const pclist *h, const char *name, char *out)
{
    return pcstring(h, name, out) == 0 ? 1 : 0;
}

int pccopy(pclist *dst, const pclist *src)
{
    if (!pc_inited)
        return -4;
    if (!dst || !src)
        return -1;
    pcundo_forget();
    if (dst == src)
        return 0;
    *dst = PC_EMPTY;
    pclist s = *src;
    if (s == PC_EMPTY)
        return 0;
    if (!pc_isroot(s))
        return -1;
    int share = pc_share(s);
    if (share < PC_SHAREMAX) {
        pc_setshare(s, share + 1);
        *dst = s;
        return 0;
    }
    pclist copy;
    int r = pcdup(s, &copy);
    if (r != 0) {
        pcundo();
        return r;
    }
    *dst = copy;
    return 0;
}

// The parsed texts kept for sharing: a direct-mapped table on a hash of
// the text, each entry holding one share of its list, valid while the store
// has not been emptied since.  Sharing is invisible to every caller (a write
// through a shared handle copies first); what it changes is the number of
// cells in use: fewer, as a text met again takes no cells, but the table
// holds its lists even after their other handles are gone.  So that this
// never makes an allocation fail, the table gives its lists back the moment
// the store could run out: the first time pcalloc finds the mark at the end
// (pcshared_release), and stays off until the next reset.  From then on
// lists shared earlier only ever use fewer cells than parsing each text.
// pcalloc may call the release inside any operation: the lists it frees are
// those no handle but the table's holds, which no operation is working on.
namespace {

constexpr int PC_SHARED_TEXTS = 32;
constexpr int PC_SHARED_LEN = 256;

struct pc_shent {
    uint32_t gen;   // pcstoregen() when kept; 0 free
    uint16_t len;
    pclist list;
    char text[PC_SHARED_LEN];
};
pc_shent pc_shtab[PC_SHARED_TEXTS];
uint32_t pc_shoff = 0;  // pcstoregen() at the last release: the table is off

} // namespace

void pcshared_forget()
{
    uint32_t g = pcstoregen();
    for (pc_shent &e : pc_shtab) {
        if (e.gen == g)
            pc_drop(&e.list);
        e.gen = 0;
    }
}

void pcshared_release()
{
    uint32_t g = pcstoregen();
    if (pc_shoff == g)
        return;
    pc_shoff = g;
    pcshared_forget();
}

int pcparse_shared(pclist *h, const char *text)
{
    uint32_t g = pcstoregen();
    if (!pc_inited || !h || *h != PC_EMPTY || !text || pc_shoff == g)
        return pcupdate(h, "", text, PC_PARSE);
    size_t n = strnlen(text, PC_SHARED_LEN);
    if (n == 0 || n >= PC_SHARED_LEN)
        return pcupdate(h, "", text, PC_PARSE);
    pc_shent &e = pc_shtab[ep_hash(text, n) % PC_SHARED_TEXTS];
    if (e.gen == g && e.len == n && std::memcmp(e.text, text, n) == 0 && pc_isroot(e.list) &&
        pccopy(h, &e.list) == 0) {
        if (*h != e.list && e.gen == g) {
            // The list had all the sharers it can have: its copy is kept instead.
            pc_drop(&e.list);
            if (pccopy(&e.list, h) != 0 || e.list != *h) {
                pc_drop(&e.list);
                e.gen = 0;
            }
        }
        return 0;
    }
    int r = pcupdate(h, "", text, PC_PARSE);
    if (r != 0 || *h == PC_EMPTY || pc_shoff == g)
        return r;
    if (e.gen == g)
        pc_drop(&e.list);
    e.gen = 0;
    if (pccopy(&e.list, h) != 0)
        return r;
    if (e.list != *h) {
        pc_drop(&e.list);
        return r;
    }
    std::memcpy(e.text, text, n);
    e.len = static_cast<uint16_t>(n);
    e.gen = g;
    return r;
}

int pcmove(pclist *dst, pclist *src)
{
    if (!dst || !src)
        return -1;
    if (dst == src)
        return 0;
    if (*src != PC_EMPTY && !pc_isroot(*src))
        return -1;
    *dst = *src;
    *src = PC_EMPTY;
    return 0;
}

int pcgstring(const char *name, char *out) { return pcstring(&pc_global, name, out); }
int pcgupdate(const char *name, const char *value, int mode) { return pcupdate(&pc_global, name, value, mode); }
int pcgmatch(const char *name, const char *pattern) { return pcmatch(&pc_global, name, pattern); }

int pcgcmd(const char *name, const char *value, const char *command)
{
    if (!pc_inited)
        return -4;
    command = pc_str(command);
    bool hasval = value && value[0];
    if (std::strcmp(command, "setf") == 0)
        return hasval ? pcgupdate(name, value, PC_SET) : 0;
    if (std::strcmp(command, "apnf") == 0)
        return hasval ? pcgupdate(name, value, PC_APPEND) : 0;
    if (std::strcmp(command, "modf") == 0)
        return hasval ? pcgupdate(name, value, PC_MODIFY) : pcdelete(&pc_global, name, "*");
    if (std::strcmp(command, "delf") == 0)
        return pcdelete(&pc_global, name, value);
    return 0;
}
