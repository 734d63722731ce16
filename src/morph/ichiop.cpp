// Rule operands and node tests of the ordering rules: the operand reader
// igetfn, value operands, node features read and written by name, the
// comparison operators with their item lists, and the compiled node test
// (items, elements, alternatives).
//
// Everything read here comes from rule programs, which may come from
// dictionaries: every text is bounded, every offset checked, and a
// malformed test is a rule error (4), never a read past its end.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "env/custom.h"
#include "env/epoch.h"
#include "env/memocheck.h"
#include "env/dsw.h"
#include "env/wcmatch.h"
#include "morph/ichie_layout.h"
#include "morph/ichiod.h"
#include "morph/ichiod_int.h"
#include "morph/lextbl.h"
#include "prop/pclist.h"

namespace {

bool isop(char c) { return c == '!' || c == '<' || c == '=' || c == '>' || c == '?' || c == '^'; }

// Copies at most cap-1 bytes and NUL.
void copy_cut(char *to, const char *from, size_t cap)
{
    size_t n = std::strlen(from);
    if (n >= cap)
        n = cap - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

bool valid_node(int n) { return n >= 0 && n < swnum; }

int nlinks(int n)
{
    int k = 0;
    while (k < SWLINKS - 1 && swlist[n].next[k] != SWEND)
        ++k;
    return k;
}

// Is node n on one of the current paths?
bool on_paths(int n)
{
    const ichgen *g = ich.gen;
    for (int p = 0; g && p < g->count; ++p)
        for (int i = 0; i < g->path[p].n; ++i)
            if (g->path[p].node[i] == n)
                return true;
    return false;
}

} // namespace

int ich_anchor_node(int anchor)
{
    switch (anchor) {
    case ICH_A_CUR:
        return ich.cur;
    case ICH_A_START:
        return ich.mode == 'O' ? (swlist[0].next[0] == SWEND ? -1 : swlist[0].next[0]) : 0;
    case ICH_A_END:
        return ich.lastnode;
    default:
        break;
    }
    if (anchor < 0 || anchor >= ICH_REGS || ich.nreg[anchor] == 0)
        return -1;
    int v = ich.reg[anchor][ich.regcur[anchor]];
    if (ich.mode == 'O' && ich.nreg[anchor] > 1 && !on_paths(v)) {
        for (int i = 0; i < ich.nreg[anchor]; ++i)
            if (ich.reg[anchor][i] != v && on_paths(ich.reg[anchor][i]))
                return ich.reg[anchor][i];
    }
    return v;
}

int igetfn(int mode, const char *text, int *len, int *anchor, int *dist, char *feature)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    feature[0] = 0;
    switch (*p) {
    case '*':
        *anchor = ICH_A_CUR;
        ++p;
        break;
    case 's':
        if (!std::strncmp(p, "setf", 4))
            return ICH_ERROR;
        if (mode == 0 && ich.mode != 'O') {
            dtrace("*** ivget.c: You cannot use search to start (s) in '%c' mode\n", ich.mode ? ich.mode : ' ');
            return ICH_ERROR;
        }
        *anchor = ICH_A_START;
        ++p;
        break;
    case 'e':
        if (mode == 0 && ich.mode != 'O') {
            dtrace("*** ivget.c: You cannot use search to end (e) in '%c' mode\n", ich.mode ? ich.mode : ' ');
            return ICH_ERROR;
        }
        *anchor = ICH_A_END;
        ++p;
        break;
    case 'r':
        ++p;
        if (*p >= '1' && *p <= '3')
            *anchor = *p++ - '0';
        else
            *anchor = 0;
        break;
    default: {
        if (dtracesw) {
            char name[64];
            size_t k = 0;
            while (p[k] && p[k] != '=' && k < sizeof name - 1) {
                name[k] = p[k];
                ++k;
            }
            name[k] = 0;
            if (!cenv_value(name))
                dtrace("*** ivget.c: unexpected operand for igetfn[%s]\n", text);
            if (*p == '0')
                dtrace("* 'O' may be a correct character. This cahracter is '0'(zero). \n");
        }
        return ICH_ERROR;
    }
    }
    // Distance up to '.' or '%'.
    const char *d = p;
    while (*p && *p != '.' && *p != '%' && p - d <= 50)
        ++p;
    if (p - d > 50 || !*p) {
        dtrace("*** ivget.c: Too long (more than 50) or illegal operand ('.' not found) for igetfn[%s]\n", text);
        return ICH_ERROR;
    }
    char num[64];
    size_t nl = 0;
    for (const char *q = d; q < p; ++q)
        if (*q != ' ')
            num[nl++] = *q;
    num[nl] = 0;
    if (nl == 0) {
        *dist = 0;
    } else {
        size_t k = (num[0] == '+' || num[0] == '-') ? 1 : 0;
        if (k == nl)
            return ICH_ERROR;
        for (size_t q = k; q < nl; ++q)
            if (!std::isdigit(static_cast<unsigned char>(num[q])))
                return ICH_ERROR;
        long v = std::strtol(num, nullptr, 10);
        if (v > 200 || v < -200)
            return ICH_ERROR;
        *dist = int(v);
    }
    if (*p == '%') {
        *len = int(p + 1 - text);
        return 1;
    }
    ++p;   // '.'
    size_t fl = 0;
    while (*p && !isop(*p)) {
        if (*p != ' ') {
            if (fl >= 31)
                return ICH_ERROR;
            feature[fl++] = *p;
        }
        ++p;
    }
    feature[fl] = 0;
    if (fl == 0)
        return ICH_ERROR;
    *len = int(p - text);
    return 0;
}

int ich_node_at(int a, int dist)
{
    if (!valid_node(a))
        return -1;
    if (dist == 0)
        return a;
    // The node the first current path holds at that level.
    const ichgen *g = ich.gen;
    if (g && g->count > 0) {
        const ichpath &p = g->path[0];
        for (int i = 0; i < p.n; ++i)
            if (p.node[i] == a) {
                int j = i + dist;
                if (j >= 0 && j < p.n)
                    return p.node[j];
                break;
            }
    }
    // Else the one reached by first links.
    int cur = a;
    for (int k = 0; k < (dist > 0 ? dist : -dist); ++k) {
        int nx = dist > 0 ? swlist[cur].next[0] : swlist[cur].prev[0];
        if (!valid_node(nx))
            return -1;
        cur = nx;
    }
    return cur;
}

int ichiod_value(int mode, char *out, const char *text, int *len)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    out[0] = 0;
    if (*p == '"' || *p == '`') {
        char q = *p++;
        const char *e = std::strchr(p, q);
        size_t n = e ? size_t(e - p) : std::strlen(p);
        if (n > ICH_VALSZ - 3)
            return 1;
        size_t o = 0;
        if (q == '`')
            out[o++] = '(';
        std::memcpy(out + o, p, n);
        o += n;
        if (q == '`')
            out[o++] = ')';
        out[o] = 0;
        *len = int(p + n + (e ? 1 : 0) - text);
        return 0;
    }
    if (*p == '$') {
        ++p;
        char name[32];
        size_t n = 0;
        while ((std::isalnum(static_cast<unsigned char>(p[n])) || p[n] == '_') && n < sizeof name - 1) {
            name[n] = p[n];
            ++n;
        }
        name[n] = 0;
        *len = int(p + n - text);
        if (n == 0)
            return 1;
        if (std::isupper(static_cast<unsigned char>(name[0]))) {
            char v[CENV_VALSZ];
            if (!cget_env(name, v))
                return 1;
            copy_cut(out, v, ICH_VALSZ);
            return 0;
        }
        if (std::islower(static_cast<unsigned char>(name[0]))) {
            char v[PC_TEXTMAX];
            if (pcgstring(name, v) != 0)
                return 1;
            copy_cut(out, v, ICH_VALSZ);
            return 0;
        }
        return 1;
    }
    int anchor, dist, l;
    char feat[32];
    int r = igetfn(mode, p, &l, &anchor, &dist, feat);
    if (r != 0)
        return ICH_ERROR;
    *len = int(p + l - text);
    int a = ich_anchor_node(anchor);
    if (a < 0)
        return 1;
    int node = ich_node_at(a, dist);
    if (node < 0)
        return 1;
    return ichiod_getfeat(node, feat, out) ? 1 : 0;
}

int ichiod_getfeat(int node, const char *name, char *out)
{
    if (!valid_node(node))
        return 1;
    const swrec &s = swlist[node];
    if (!std::strcmp(name, "sw")) {
        copy_cut(out, s.word, ICH_VALSZ);
    } else if (!std::strcmp(name, "pos")) {
        copy_cut(out, s.pos, sizeof s.pos);
    } else if (!std::strcmp(name, "katsuyo")) {
        copy_cut(out, s.second, sizeof s.second);
    } else if (!std::strcmp(name, "keitai")) {
        copy_cut(out, s.revkey, sizeof s.revkey);
    } else if (!std::strcmp(name, "merge")) {
        out[0] = char(ich.merge[node]);
        out[1] = 0;
    } else if (!std::strcmp(name, "swcnt")) {
        out[0] = char(s.span);
        out[1] = 0;
    } else if (!std::strcmp(name, "lev")) {
        int idx = uint8_t(out[0]);
        if (idx >= nlinks(node))
            return 1;
        out[0] = char(s.prio[idx]);
        out[1] = 0;
    } else if (!std::strcmp(name, "number")) {
        out[0] = s.number;
        out[1] = 0;
    } else if (!std::strcmp(name, "gender")) {
        out[0] = s.gender;
        out[1] = 0;
    } else if (!std::strcmp(name, "fuzoku")) {
        return 1;
    } else if (!std::strcmp(name, "xtw")) {
        std::strcpy(out, s.target[0] ? "Y" : "N");
    } else {
        char v[PC_TEXTMAX];
        if (pcstring(&s.pclist, name, v) != 0)
            return 1;
        copy_cut(out, v, ICH_VALSZ);
    }
    return 0;
}

int ichiod_setfeat(int node, const char *name, const char *value)
{
    if (!valid_node(node))
        return 1;
    swrec &s = swlist[node];
    size_t vl = std::strlen(value);
    auto code = [&](char *field, size_t cap) {
        if (vl >= cap)
            return 1;   // a code that does not fit is refused
        std::memcpy(field, value, vl + 1);
        return 0;
    };
    if (!std::strcmp(name, "sw")) {
        copy_cut(s.word, value, sizeof s.word);
        return 0;
    }
    if (!std::strcmp(name, "pos")) {
        ich.posslot[node] = 0;   // its code number is found again
        ich.posid[node] = 0;
        ++ich.posgen;
        return code(s.pos, sizeof s.pos);
    }
    if (!std::strcmp(name, "katsuyo"))
        return code(s.second, sizeof s.second);
    if (!std::strcmp(name, "keitai"))
        return code(s.revkey, sizeof s.revkey);
    if (!std::strcmp(name, "merge")) {
        ich.merge[node] = uint8_t(value[0]);
        return 0;
    }
    if (!std::strcmp(name, "swcnt")) {
        s.span = uint8_t(value[0]);
        return 0;
    }
    if (!std::strcmp(name, "lev")) {
        int idx = uint8_t(value[0]);
        if (vl < 2 || idx >= nlinks(node))
            return 1;
        s.prio[idx] = uint8_t(value[1]);
        return 0;
    }
    if (!std::strcmp(name, "number")) {
        s.number = value[0];
        return 0;
    }
    if (!std::strcmp(name, "gender")) {
        s.gender = value[0];
        return 0;
    }
    if (!std::strcmp(name, "fuzoku") || !std::strcmp(name, "xtw"))
        return 1;
    return pcupdate(&s.pclist, name, value, PC_SET) == 0 ? 0 : 1;
}

int ich_operator(const char *text, char op[3])
{
    static const char *const ops[] = {"!=", "!>", "!<", "==", "=", ">", "<", "^", "?", "!"};
    for (const char *o : ops)
        if (!std::strncmp(text, o, std::strlen(o))) {
            std::strcpy(op, o);
            return int(std::strlen(o));
        }
    op[0] = 0;
    return 0;
}

int pcontain(const char *value, char items[][ICH_ITEMSZ])
{
    char buf[ICH_VALSZ + 2];
    copy_cut(buf, value, sizeof buf);
    char *s = buf;
    while (*s == ' ')
        ++s;
    bool list = *s == '(';
    if (list) {
        ++s;
        char *close = std::strrchr(s, ')');
        if (close)
            *close = 0;
    }
    char sep = std::strchr(s, ';') ? ';' : (std::strchr(s, ' ') ? ' ' : 0);
    int n = 0;
    char *p = s;
    for (;;) {
        char *e = sep ? std::strchr(p, sep) : nullptr;
        size_t len = e ? size_t(e - p) : std::strlen(p);
        while (len && p[0] == ' ') {
            ++p;
            --len;
        }
        while (len && p[len - 1] == ' ')
            --len;
        if (len) {
            if (len >= ICH_ITEMSZ || n >= ICH_LISTMAX)
                return -1;
            std::memcpy(items[n], p, len);
            items[n][len] = 0;
            ++n;
        }
        if (!e)
            break;
        p = e + 1;
    }
    if (n == 0) {
        dtrace("Error in pcontain. Illegal value.[%s]\n", value);
        return -1;
    }
    return n;
}

namespace {

// Every item of `need` matches (either way, as wildcards) some item of `have`.
bool contains(const char *have, const char *need, bool *bad)
{
    char a[ICH_LISTMAX][ICH_ITEMSZ], b[ICH_LISTMAX][ICH_ITEMSZ];
    int na = pcontain(have, a), nb = pcontain(need, b);
    if (na < 0 || nb < 0) {
        *bad = true;
        return false;
    }
    for (int j = 0; j < nb; ++j) {
        bool found = false;
        for (int i = 0; i < na && !found; ++i)
            found = wcmatch(a[i], b[j]) == 0 || wcmatch(b[j], a[i]) == 0;
        if (!found)
            return false;
    }
    return true;
}

const char *lastword(const char *s)
{
    const char *e = s + std::strlen(s);
    while (e > s && e[-1] == ' ')
        --e;
    const char *b = e;
    while (b > s && b[-1] != ' ')
        --b;
    static char w[ICH_VALSZ];
    size_t n = size_t(e - b) < sizeof w ? size_t(e - b) : sizeof w - 1;
    std::memcpy(w, b, n);
    w[n] = 0;
    return w;
}

} // namespace

int ichiod_cmp(const char *op, const char *a, const char *b)
{
    bool bad = false;
    bool r;
    if (!std::strcmp(op, "="))
        r = wcmatch(a, b) == 0;
    else if (!std::strcmp(op, "!="))
        r = wcmatch(a, b) != 0;
    else if (!std::strcmp(op, ">"))
        r = contains(a, b, &bad);
    else if (!std::strcmp(op, "<"))
        r = contains(b, a, &bad);
    else if (!std::strcmp(op, "!>"))
        r = !contains(a, b, &bad);
    else if (!std::strcmp(op, "!<"))
        r = !contains(b, a, &bad);
    else if (!std::strcmp(op, "==")) {
        char la[ICH_VALSZ];
        copy_cut(la, lastword(a), sizeof la);
        r = !std::strcmp(la, lastword(b));
    } else if (!std::strcmp(op, "^")) {
        char ia[ICH_LISTMAX][ICH_ITEMSZ], ib[ICH_LISTMAX][ICH_ITEMSZ];
        int na = 0;
        // Blank-separated items of a.
        {
            char buf[ICH_VALSZ];
            copy_cut(buf, a, sizeof buf);
            for (char *t = std::strtok(buf, " "); t; t = std::strtok(nullptr, " ")) {
                if (std::strlen(t) >= ICH_ITEMSZ || na >= ICH_LISTMAX)
                    return 1;
                std::strcpy(ia[na++], t);
            }
        }
        int nb = pcontain(b, ib);
        if (nb < 0)
            return 1;
        r = false;
        for (int i = 0; i < na && !r; ++i)
            for (int j = 0; j < nb && !r; ++j)
                r = !std::strcmp(ia[i], ib[j]);
    } else {
        dtrace("\xa4\xb3\xa4\xce\xa5\xaa\xa5\xda\xa5\xec\xa1\xbc\xa5\xbf\xa1\xbc\xa4\xcf\xa1\xa2\xc4\xea\xb5\xc1\xa4\xb5"
               "\xa4\xec\xa4\xc6\xa4\xa4\xa4\xde\xa4\xbb\xa4\xf3\xa1\xa3");
        return 1;
    }
    if (bad)
        return 1;   // a list that cannot be read fails the comparison
    return r ? 0 : 1;
}

// ---- node tests -----------------------------------------------------------

namespace {
char namecache[23][8];
} // namespace

void ich_names_reload()
{
    for (int i = 0; i < 23; ++i)
        lxrule_name(i, namecache[i]);
}

const char (*ich_names())[8] { return namecache; }

namespace {
// A property test whose read failed (m not 0, 1 or 2) fails, negated or not.
int rl_prop_error(int m)
{
    if (dtracesw == 1)
        dtrace("*** property compare error %d\n", m);
    return 0;
}
} // namespace

int rlmatch(int node, int item, const char *value, int negate, const char names[][8])
{
    const swrec &s = swlist[node];
    int r = 0;
    if (item < 23) {
        if (!names[item][0]) {
            r = 0;
        } else {
            int m = pcmatch(&s.pclist, names[item], value);
            if (m != 0 && m != 1 && m != 2)
                return rl_prop_error(m);
            r = m == 0;
        }
    } else {
        switch (item) {
        case ICH_IT_SW:
            r = wcmatch(s.word, value) == 0;
            break;
        case ICH_IT_POS:
            r = wcmatch(s.pos, value) == 0;
            break;
        case ICH_IT_KEITAI:
            r = wcmatch(s.revkey, value) == 0;
            break;
        case ICH_IT_KATSUYO: {
            size_t nl = strnlen(s.second, sizeof s.second), vl = std::strlen(value);
            r = 1;
            for (size_t i = 0; i < 5 && r; ++i) {
                uint8_t nb = i < nl ? uint8_t(s.second[i]) : 0x40;
                uint8_t vb = i < vl ? uint8_t(value[i]) : 0x40;
                r = (nb & vb) == vb;
            }
            break;
        }
        case ICH_IT_NUMBER:
        case ICH_IT_GENDER:
            if (std::strlen(value) > 1) {
                dtrace(item == ICH_IT_NUMBER ? "*** Found Error in rlmatch (number=%s)\n"
                                             : "*** Found Error in rlmatch (gender=%s)\n",
                       value);
                return 0;
            }
            r = (item == ICH_IT_NUMBER ? s.number : s.gender) == value[0];
            break;
        case ICH_IT_SWCNT: {
            char *end;
            long v = std::strtol(value, &end, 10);
            r = *value && !*end && v == s.span;
            break;
        }
        case ICH_IT_MERGE:
            r = !std::strcmp(value, "NO") ? ich.merge[node] == 0 : (value[0] && uint8_t(value[0]) == ich.merge[node]);
            break;
        case ICH_IT_FLAG: {
            static const struct {
                char c;
                uint16_t mask;
            } flags[] = {{'A', 0x0080}, {'B', 0x0010}, {'C', 0x0200}, {'D', 0x2000}, {'E', 0x0400}, {'F', 0x1000},
                         {'H', 0x8000}, {'I', 0x0030}, {'K', 0x0040}, {'N', 0x0800}, {'P', 0x0100}, {'T', 0x4000}};
            char c = char(std::toupper(static_cast<unsigned char>(value[0])));
            r = 0;
            for (const auto &f : flags)
                if (f.c == c && value[0])
                    r = (s.flags & f.mask) != 0;
            if (!r) {
                bool known = false;
                for (const auto &f : flags)
                    known |= f.c == c;
                if (!known)
                    return 0;   // other letters fail, negated or not
            }
            break;
        }
        default:
            return 0;
        }
    }
    return negate ? !r : r;
}

namespace {

// Set when the node test being run has read anything but the tested
// node's part of speech (another field, a property, an alternative).
bool nt_other;

// The element inode_run is running, and the answers of its property items
// read so far (rl_memo[i] for the bit of item i in rl_known); inode_run
// does not nest, so one set serves.
const ntelem *rl_el;
unsigned rl_known;
int rl_memo[ICH_MAXITEMS];

// rlmatch for a property item it of rl_el; when it is one of several in
// the element reading the same property, its first run answers every one
// of them from it on by one read, later runs take their answers from
// rl_memo.  Apart from rlmatch_item, so that the walk keeps it inline.
[[gnu::noinline]] int rl_prop_item(int node, const ntitem &it, int item, const char names[][8])
{
    if (it.same < 2 || !names[item][0])
        return rlmatch(node, item, it.value, (it.w & ICH_IT_NEG) != 0, names);
    const ntelem &el = *rl_el;
    const int i = int(&it - el.it);
    if (!(rl_known >> i & 1u)) {
        const char *pats[ICH_MAXITEMS] = {};
        int at[ICH_MAXITEMS], res[ICH_MAXITEMS], n = 0;
        for (int k = i; k < el.nitems && n < it.same; ++k)
            if (((el.it[k].w >> 8) & 0x1F) == item) {
                at[n] = k;
                pats[n++] = el.it[k].value;
            }
        pcmatch_each(&swlist[node].pclist, names[item], pats, n, res);
        for (int k = 0; k < n; ++k) {
            rl_memo[at[k]] = res[k];
            rl_known |= 1u << at[k];
        }
    }
    int m = rl_memo[i];
    if (m != 0 && m != 1 && m != 2)
        return rl_prop_error(m);
    return (it.w & ICH_IT_NEG) != 0 ? m != 0 : m == 0;
}

// rlmatch on an unpacked item: the wildcard items through their prepared
// patterns, one of several items reading one property through
// rl_prop_item, the others as rlmatch reads them.
int rlmatch_item(int node, const ntitem &it, const char names[][8])
{
    int item = (it.w >> 8) & 0x1F;
    bool negate = (it.w & ICH_IT_NEG) != 0;
    if (item != ICH_IT_POS)
        nt_other = true;
    const swrec &s = swlist[node];
    const char *text;
    switch (item) {
    case ICH_IT_SW:
        text = s.word;
        break;
    case ICH_IT_POS:
        text = s.pos;
        break;
    case ICH_IT_KEITAI:
        text = s.revkey;
        break;
    default:
        return rl_prop_item(node, it, item, names);
    }
    bool r = wcprep_match(&it.pat, text) == 0;
    return negate ? !r : r;
}

// The and/or combination of a node test's items, left to right: word(i)
// gives item i's flag word, test(i) runs it.  An item without flags ANDs
// with the one before, ICH_IT_OR ORs within its group, ICH_IT_GROUP with
// ICH_IT_OR ORs two groups and ICH_IT_GROUP alone ANDs them; an answer
// settled early skips the items it no longer needs.
template <class Word, class Test>
int items_combine(int nitems, Word word, Test test)
{
    if (nitems == 0)
        return 1;
    int r = test(0);
    int i = 1;
    while (i < nitems) {
        uint16_t w = word(i);
        bool orb = (w & ICH_IT_OR) != 0, grp = (w & ICH_IT_GROUP) != 0;
        if (!grp && !orb) {   // AND
            if (r) {
                r = test(i++);
                continue;
            }
            ++i;
            while (i < nitems && !(word(i) & (ICH_IT_OR | ICH_IT_GROUP)))
                ++i;
            if (i >= nitems)
                return 0;
            continue;
        }
        if (orb && !grp) {    // OR
            if (!r) {
                r = test(i++);
                continue;
            }
            ++i;
            while (i < nitems && !(word(i) & ICH_IT_GROUP))
                ++i;
            if (i >= nitems)
                return 1;
            continue;
        }
        if (orb) {            // OR between groups
            if (r)
                return 1;
            r = test(i++);
            continue;
        }
        if (r) {              // AND between groups
            r = test(i++);
            continue;
        }
        ++i;
        while (i < nitems && (word(i) & (ICH_IT_OR | ICH_IT_GROUP)) != (ICH_IT_OR | ICH_IT_GROUP))
            ++i;
        if (i >= nitems)
            return 0;
        r = test(i++);
    }
    return r;
}

} // namespace

// inode_test on an unpacked element, step for step.  The items that read
// one property (an or-group of values of one name, the common case) are
// answered by one read of it when the first of them is run: pcmatch
// changes nothing, so the answers of the items the walk then skips are
// never seen, and each item run gives what rlmatch gives for it.
int inode_run(const ntelem &el, int node, const char names[][8])
{
    rl_el = &el;
    rl_known = 0;
    return items_combine(
        el.nitems, [&](int i) { return el.it[i].w; },
        [&](int i) { return rlmatch_item(node, el.it[i], names); });
}

int inode_test(const uint8_t *items, int nitems, int node, const uint8_t *data, int datasz, const char names[][8])
{
    auto word = [&](int i) { return rd_be16(items + 2 * i); };
    auto test = [&](int i) {
        uint16_t w = word(i);
        int k = w & 0xFF;
        int off = k - 1;
        if (k == 0 || off >= datasz)
            return 0;
        const char *v = reinterpret_cast<const char *>(data + off);
        return rlmatch(node, (w >> 8) & 0x1F, v, (w & ICH_IT_NEG) != 0, names);
    };
    return items_combine(nitems, word, test);
}

namespace {

// Unpacks a node test: element count, or -1 when malformed.
int nt_parse(const uint8_t *t, int n, ntelem *el, const uint8_t **data, int *datasz)
{
    if (n < 4 || t[0] || t[1] || t[2])
        return -1;
    int count = t[3];
    if (count < 1 || count > ICH_MAXELEM)
        return -1;
    int pos = 4;
    for (int e = 0; e < count; ++e) {
        if (pos + 2 > n)
            return -1;
        uint16_t hdr = rd_be16(t + pos);
        int len = hdr & ICH_ELEN_MASK;
        if (len < 1 || pos + 2 * len > n)
            return -1;
        el[e].sel = hdr & ICH_SEL_MASK;
        if (e == 0 ? el[e].sel != 0 : el[e].sel == 0)
            return -1;
        el[e].items = t + pos + 2;
        int k = 0;
        while (k < len - 1 && k < ICH_MAXITEMS && (rd_be16(el[e].items + 2 * k) & 0xFF) != 0)
            ++k;
        el[e].nitems = k;
        el[e].emptyneg = k == 0 && len > 1 && (rd_be16(el[e].items) & ICH_IT_NEG);
        pos += 2 * len;
    }
    *data = t + pos;
    *datasz = n - pos;
    // Every item's value text lies in the value area, NUL-terminated.
    for (int e = 0; e < count; ++e)
        for (int k = 0; k < el[e].nitems; ++k) {
            uint16_t w = rd_be16(el[e].items + 2 * k);
            int off = (w & 0xFF) - 1;
            if (off >= *datasz || !std::memchr(*data + off, 0, size_t(*datasz - off)))
                return -1;
            ntitem &it = el[e].it[k];
            it.w = w;
            it.value = reinterpret_cast<const char *>(*data + off);
            int item = (w >> 8) & 0x1F;
            if (item == ICH_IT_SW || item == ICH_IT_POS || item == ICH_IT_KEITAI)
                wcprep_init(&it.pat, it.value);
        }
    // The items reading one property, counted from each on.
    for (int e = 0; e < count; ++e)
        for (int k = el[e].nitems - 1; k >= 0; --k) {
            ntitem &it = el[e].it[k];
            int item = (it.w >> 8) & 0x1F;
            it.same = 0;
            if (item >= 23)
                continue;
            it.same = 1;
            for (int j = k + 1; j < el[e].nitems; ++j)
                if (((el[e].it[j].w >> 8) & 0x1F) == item) {
                    it.same = uint8_t(el[e].it[j].same + 1);
                    break;
                }
        }
    return count;
}

// The alternatives of a node: other nodes that follow one of its
// preceding nodes, each once, in the order found.
void build_alts(int node)
{
    if (ich.altbuilt[node])
        return;
    ich.altbuilt[node] = true;
    int n = 0;
    const swrec &s = swlist[node];
    for (int k = 0; k < SWLINKS - 1 && s.prev[k] != SWEND; ++k) {
        int p = s.prev[k];
        if (!valid_node(p))
            continue;
        for (int j = 0; j < SWLINKS - 1 && swlist[p].next[j] != SWEND; ++j) {
            int a = swlist[p].next[j];
            if (a == node || !valid_node(a))
                continue;
            bool dup = false;
            for (int i = 0; i < n && !dup; ++i)
                dup = ich.alt[node][i] == a;
            if (!dup && n < 64)
                ich.alt[node][n++] = uint8_t(a);
        }
    }
    ich.nalt[node] = uint8_t(n);
}

bool admits(uint16_t sel, int node, int a)
{
    switch (sel) {
    case ICH_SEL_ANY:
        return true;
    case ICH_SEL_SAMEWORD:
        return !std::strcmp(swlist[a].word, swlist[node].word);
    case ICH_SEL_OTHERWORD:
        return std::strcmp(swlist[a].word, swlist[node].word) != 0;
    case ICH_SEL_SAMESPAN:
        return swlist[a].span == swlist[node].span;
    default:
        return false;
    }
}

// Matches elements k..n-1 against the alternatives not yet taken.
bool seq_rest(const ntelem *el, int k, int n, int node, const uint8_t *data, int datasz, const char names[][8],
              bool *taken)
{
    if (k >= n)
        return true;
    bool any = false;
    for (int i = 0; i < ich.nalt[node]; ++i) {
        int a = ich.alt[node][i];
        if (taken[i] || !admits(el[k].sel, node, a))
            continue;
        any = true;
        if (el[k].emptyneg || !inode_run(el[k], a, names))
            continue;
        taken[i] = true;
        if (seq_rest(el, k + 1, n, node, data, datasz, names, taken))
            return true;
        taken[i] = false;
    }
    if (!any && el[k].nitems == 0)
        return seq_rest(el, k + 1, n, node, data, datasz, names, taken);
    return false;
}

} // namespace

// 0 when the elements match on the node, 1 when not.
int iseq_match(const ntelem *el, const uint8_t *data, int datasz, int node, int n, const char names[][8])
{
    if (el[0].emptyneg || !inode_run(el[0], node, names))
        return 1;
    if (n == 1)
        return 0;
    nt_other = true;
    build_alts(node);
    bool taken[64] = {};
    return seq_rest(el, 1, n, node, data, datasz, names, taken) ? 0 : 1;
}

int ich_nt_parse(const uint8_t *t, int n, ich_nt *nt)
{
    std::memset(nt->bypos, 0, sizeof nt->bypos);
    nt->count = nt_parse(t, n, nt->el, &nt->data, &nt->datasz);
    return nt->count < 0 ? ICH_ERROR : 0;
}

namespace {
// The numbered codes: an open-addressed table of keys (the code's bytes
// after a 1 bit, so that no key is 0, the free mark) and their numbers.
constexpr uint32_t POSKEYS = 512;
uint64_t poskey[POSKEYS];
uint8_t posnum[POSKEYS];
int nposnums;
} // namespace

int ich_pos_id(const char pos[5])
{
    uint64_t key = 1;
    int i = 0;
    for (; i < 5 && pos[i]; ++i)
        key = key << 8 | uint8_t(pos[i]);
    if (i == 5)
        return 0;
    uint32_t h = uint32_t((key * 0x9E3779B97F4A7C15ull) >> 55);   // 9 bits
    for (; poskey[h]; h = (h + 1) % POSKEYS)
        if (poskey[h] == key)
            return posnum[h];
    if (nposnums >= ICH_POSIDS - 1)
        return 0;
    poskey[h] = key;
    posnum[h] = uint8_t(++nposnums);
    return nposnums;
}

namespace {
int node_pos_id(int node)
{
    const char *pos = swlist[node].pos;
    if (ich.posslot[node] && !std::memcmp(ich.posraw[node], pos, 5))
        return ich.posslot[node] - 1;
    int id = ich_pos_id(pos);
    std::memcpy(ich.posraw[node], pos, 5);
    ich.posslot[node] = uint16_t(id + 1);
    if (ich.posid[node] != id) {
        ich.posid[node] = uint8_t(id);
        ++ich.posgen;
    }
    return id;
}
} // namespace

void ich_pos_ids(const uint8_t *nodes, int n)
{
    for (int i = 0; i < n; ++i)
        if (valid_node(nodes[i]))
            node_pos_id(nodes[i]);
}

void ich_nt_begin()
{
    std::memset(ich.posslot, 0, sizeof ich.posslot);
    std::memset(ich.posid, 0, sizeof ich.posid);
    ++ich.posgen;
}

// A test that read only the node's part of speech follows the same steps,
// and so gives the same answer, on every node with that code: the answer
// is kept by the code.  Any other read (a field, a property, an
// alternative) leaves the answer unkept, so nothing kept can go stale when
// actions change nodes, and a kept answer runs no item that could trace.
namespace {

// The answers' declaration: they live in the unpacked tests, which the
// kept readings hold, so they are cleared with them (kept_memo, on the
// same epoch) and never asked here.  Off (EMORPH_MEMO=N, ich_nt_memo), no
// answer is kept; one kept before stays true, since it depends on the
// unpacked test alone.
ep_memo nt_memo{"node-test answer", ep_bit(EP_RULES)};

// The test's own answer on a valid node: 1 passes, 0 fails; nt_other
// tells whether it read more than the node's part of speech.
int nt_eval(const ich_nt &nt, int node)
{
    nt_other = false;
    // A test of one element is iseq_match's first step alone.
    return nt.count == 1 ? !nt.el[0].emptyneg && inode_run(nt.el[0], node, namecache)
                         : iseq_match(nt.el, nt.data, nt.datasz, node, nt.count, namecache) == 0;
}

} // namespace

void ich_nt_memo(int on) { ep_memo_switch(nt_memo, on != 0); }

int ich_nt_slow(const ich_nt &nt, int node)
{
    if (!valid_node(node))
        return 0;
    bool other = nt_other;
    int r = nt_eval(nt, node);
    nt_other = other;
    return r;
}

void ich_nt_check(const ich_nt &nt, int node, uint8_t v)
{
    int r = ich_nt_slow(nt, node);
    if (v != 1 + r)
        memocheck_fail(nt_memo.name, std::to_string(v - 1) + " on node " + std::to_string(node),
                       std::to_string(r));
}

int ich_nt_run(const ich_nt &nt, int node)
{
    if (!valid_node(node))
        return 0;
    int id = node_pos_id(node);
    if (id && nt.bypos[id]) {
        if constexpr (memo_check)
            ich_nt_check(nt, node, nt.bypos[id]);
        return nt.bypos[id] - 1;
    }
    int r = nt_eval(nt, node);
    if (id && !nt_other && nt_memo.on)
        nt.bypos[id] = uint8_t(1 + r);
    return r;
}

int ich_nodetest_check(const uint8_t *t, int n)
{
    ntelem el[ICH_MAXELEM];
    const uint8_t *data;
    int datasz;
    return nt_parse(t, n, el, &data, &datasz) < 0 ? ICH_ERROR : 0;
}

int ichiod_nodetest(const uint8_t *t, int n, int node)
{
    ntelem el[ICH_MAXELEM];
    const uint8_t *data;
    int datasz;
    int count = nt_parse(t, n, el, &data, &datasz);
    if (count < 0)
        return ICH_ERROR;
    if (!valid_node(node))
        return 0;
    return iseq_match(el, data, datasz, node, count, ich_names()) == 0 ? 1 : 0;
}
