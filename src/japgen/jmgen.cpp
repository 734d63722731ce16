// The generation rule machine: runs the program of japmrl.dic for the chosen
// target word and renders the word with the morphemes the program pushed.
//
// A program is a chain of rule sets; the head whose code pattern matches the
// word's inflection code starts the set, and its statements run in order:
//
//   head '@' --> tw / push / swap / feature (+ alt...) / test / call --> '@' or return
//                                                 |                     |
//                                      call: return point saved     depth 0: render
//                                      (at most 5), continue         deeper: back after
//                                      after the label record        the call
//
// Statements push morpheme numbers (or 200, the word itself) on a stack of
// 64.  Rendering walks the stack from its top down: each morpheme is written
// with its connection for the class of what follows it and hands its own
// class to what stands before it; the word takes the ending of that class
// from its inflection row.  The text grows from the end of a 200-byte buffer
// towards its start.
//
// Conditions are lists of 16-byte records (see the layout header).  A record
// of depth d > 0 opens a group that runs to the next record of the
// enclosing depth; the group is evaluated as a condition of its own with its
// depths lowered by one and the negation bytes of its later records shifted
// down one bit.  The state of that recursion is a context: the record range,
// how far depths are lowered, and how far the first and the other records'
// negation bytes are shifted.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "env/custom.h"
#include "env/dsw.h"
#include "env/wcmatch.h"
#include "japgen/japgen.h"
#include "japgen/jmtab.h"
#include "japgen/jmwork.h"

jm_workrec jm_work;
jm_twrow jm_twtbl[JM_TWROWS];
int jm_twcnt;

namespace {

constexpr int JM_STACK = 64, JM_CALLS = 5, JM_LABELS = 20;
constexpr long JM_STEPS = 200000;   // statements one run may execute

struct jm_label {
    char name[JM_LABELSZ];
    uint16_t value;
};

uint16_t outstk[JM_STACK];
int outcnt;
uint16_t pushstk[JM_CALLS];
int calldepth;
jm_label glbtbl[JM_LABELS];
int glbcnt;
jm_label lbltbl[JM_CALLS + 1][JM_LABELS];   // one table per call depth 0..5
int lblcnt[JM_CALLS + 1];
char rbuf[JM_FORMSZ];
int rpos;
const jm_twrow *currow;

const char *pooltext(uint16_t off) { return jrulepool + off; }

void jm_perr(int r)
{
    switch (r) {
    case 3: dtrace("Property Value Overflow!\n"); break;
    case 4: dtrace("Property Area (Cell) Overflow! [japmorph]\n"); break;
    case 5: dtrace("Property Area (Buffer) Overflow!\n"); break;
    case -1: dtrace("Property Abnormal Format!\n"); break;
    case -2: dtrace("Property Abnormal Name!\n"); break;
    case -3: dtrace("Property Abnormal Value!\n"); break;
    default: break;
    }
}

// The working list's value at path into out (PC_TEXTMAX bytes): true when
// there is one.
bool jm_pcget(const char *path, char *out)
{
    int r = pcstring(&jm_work.pc, path, out);
    if (r != 0 && r != 1)
        jm_perr(r);
    return r == 0 || r == 3;
}

void jm_prepend(const char *text)
{
    int n = static_cast<int>(std::strlen(text));
    if (n > rpos)
        return;
    rpos -= n;
    std::memcpy(rbuf + rpos, text, static_cast<size_t>(n));
}

void push(uint16_t v)
{
    if (outcnt < JM_STACK)
        outstk[outcnt++] = v;
}

void swaptop(uint16_t v)
{
    if (outcnt == 0)
        push(v);
    else
        outstk[outcnt - 1] = v;
}

// ---------------------------------------------------------------- features

// Evaluates a feature expression into out (PC_TEXTMAX bytes): true with a value.
bool jm_feat(const char *e, char *out)
{
    out[0] = '\0';
    if (e[0] == '^') {
        int n = 0;
        for (const char *p = e + 1; *p; ++p) {
            if (!std::isdigit(static_cast<unsigned char>(*p)) || n > 100)
                return false;
            n = n * 10 + (*p - '0');
        }
        int at = outcnt - 1 - n;
        if (at < 0)
            return false;
        uint16_t v = outstk[at];
        std::strcpy(out, v == JM_TWENTRY ? "TW" : omortbl[v].name);
        return true;
    }
    if (e[0] == '$') {
        if (std::isupper(static_cast<unsigned char>(e[1])))
            return cget_env(e + 1, out) == 1;
        int r = pcgstring(e + 1, out);
        return r == 0 || r == 3;
    }
    if (!std::strcmp(e, "TW")) {
        std::strcpy(out, currow->body);
        return true;
    }
    if (!std::strcmp(e, "TWinf")) {
        std::strcpy(out, std::strcmp(currow->code, "...") ? currow->code : "");
        return true;
    }
    if (!std::strncmp(e, "TW.", 3)) {
        char v[TW_ITEMSZ];
        if (jm_twattr(*currow, e + 3, v) != 1)
            return false;
        twcopy(out, PC_TEXTMAX, v, std::strlen(v));
        return true;
    }
    if (const char *d = std::strchr(e, '$')) {
        if (d - e != 3 || std::strncmp(e, "asp", 3)) {
            dtrace("Unknown feature : %s\n", e);
            return false;
        }
        int n = std::atoi(d + 1);
        char v[PC_TEXTMAX];
        if (!jm_pcget("asp", v) || n < 1)
            return false;
        const char *p = v;
        for (int k = 1;; ++k) {
            while (*p == ' ')
                ++p;
            if (!*p)
                return false;
            const char *w = p;
            while (*p && *p != ' ')
                ++p;
            if (k == n) {
                std::memcpy(out, w, static_cast<size_t>(p - w));
                out[p - w] = '\0';
                return true;
            }
        }
    }
    return jm_pcget(e, out);
}

// One character of text at t: its code and length.
unsigned unit(const char *t, int *len)
{
    *len = twcharlen(t);
    const unsigned char *u = reinterpret_cast<const unsigned char *>(t);
    return *len == 2 ? (u[0] << 8 | u[1]) : u[0];
}

// Pattern match of rule sets and '=': '*' makes it a wildcard match;
// otherwise '.' any character, [set], [a-z], [^...], literal characters,
// and both ends must meet.
bool jm_match(const char *t, const char *p)
{
    if (std::strchr(p, '*'))
        return wcmatch(t, p) == 0;
    while (*p) {
        if (!*t)
            return false;
        int tl, pl;
        unsigned tc = unit(t, &tl);
        if (*p == '.') {
            t += tl;
            ++p;
            continue;
        }
        if (*p == '[' && std::strchr(p + 1, ']')) {
            const char *q = p + 1;
            bool neg = *q == '^';
            if (neg)
                ++q;
            bool hit = false;
            while (*q && *q != ']') {
                unsigned a = unit(q, &pl);
                q += pl;
                if (*q == '-' && q[1] && q[1] != ']') {
                    unsigned b = unit(q + 1, &pl);
                    q += 1 + pl;
                    hit = hit || (tc >= a && tc <= b);
                } else {
                    hit = hit || tc == a;
                }
            }
            if (hit == neg)
                return false;
            t += tl;
            p = *q ? q + 1 : q;
            continue;
        }
        unsigned pc = unit(p, &pl);
        if (pc != tc)
            return false;
        t += tl;
        p += pl;
    }
    return !*t;
}

// Whether elem is an element of the set "(a;b;...)".
bool jm_inset(const char *elem, const char *set)
{
    const char *p = set;
    if (*p == '(')
        ++p;
    const char *close = std::strchr(p, ')');
    if (!close)
        dtrace(dmsglang ? "\xcd\xd7\xc1\xc7\xbd\xb8\xb9\xe7\xa4\xac')'\xa4\xc7\xbd\xaa\xa4\xef\xa4\xc3\xa4\xc6\xa4\xa4\xa4\xca"
                          "\xa4\xa4: %s\n"
                        : "element set does not end with ')': %s\n",
               set);
    const char *end = close ? close : p + std::strlen(p);
    size_t el = std::strlen(elem);
    while (p <= end) {
        const char *s = p;
        while (p < end && *p != ';')
            ++p;
        if (static_cast<size_t>(p - s) == el && !std::memcmp(s, elem, el))
            return true;
        ++p;
    }
    return false;
}

// text turned into a set: blanks to ';', in parentheses (out PC_TEXTMAX + 2).
void jm_setfmt(const char *text, char *out)
{
    size_t o = 0;
    out[o++] = '(';
    for (const char *p = text; *p && o < PC_TEXTMAX; ++p)
        out[o++] = *p == ' ' ? ';' : *p;
    out[o++] = ')';
    out[o] = '\0';
}

bool jm_inlist(const char *v, const char *list)
{
    bool neg = *list == '!';
    const char *p = neg ? list + 1 : list;
    size_t vl = std::strlen(v);
    bool found = false;
    for (;;) {
        const char *s = p;
        while (*p && *p != ',')
            ++p;
        if (static_cast<size_t>(p - s) == vl && !std::memcmp(s, v, vl))
            found = true;
        if (!*p)
            break;
        ++p;
    }
    return neg ? !found : found;
}

// ---------------------------------------------------------------- labels

void jm_lbl_set(const char *name, bool v)
{
    bool glb = std::isupper(static_cast<unsigned char>(name[0]));
    jm_label *tbl = glb ? glbtbl : lbltbl[calldepth];
    int &cnt = glb ? glbcnt : lblcnt[calldepth];
    char key[JM_LABELSZ];
    twcopy(key, sizeof key, name, std::strlen(name));
    for (int i = 0; i < cnt; ++i)
        if (!std::strcmp(tbl[i].name, key)) {
            tbl[i].value = v;
            return;
        }
    if (cnt >= JM_LABELS) {
        dtrace(glb ? "global labeled logic table overflow!\n" : "labeled logic table overflow!\n");
        return;
    }
    std::strcpy(tbl[cnt].name, key);
    tbl[cnt++].value = v;
}

bool jm_lbl_get(const char *name)
{
    bool glb = std::isupper(static_cast<unsigned char>(name[0]));
    const jm_label *tbl = glb ? glbtbl : lbltbl[calldepth];
    int cnt = glb ? glbcnt : lblcnt[calldepth];
    char key[JM_LABELSZ];
    twcopy(key, sizeof key, name, std::strlen(name));
    for (int i = 0; i < cnt; ++i)
        if (!std::strcmp(tbl[i].name, key))
            return tbl[i].value != 0;
    if (glb)
        dtrace("#%s is not found in glblogictbl\n", key);
    else
        dtrace("#%s is not found in logictbl[%d]\n", key, calldepth);
    return false;
}

// ---------------------------------------------------------------- conditions

struct jm_ctx {
    int lo, hi;       // record range
    int lower;        // depths are lowered by this much
    int fshift;       // negation shift of record lo
    int rshift;       // negation shift of the other records
};

bool jm_cond_ctx(const jm_ctx &x);

bool jm_logterm(int i)
{
    const jm_cnd &c = jcndtbl[i];
    uint8_t kind = c.kind & 0x7F;
    bool neg = c.kind & JC_NEG;
    const char *left = jleft_tbl + c.left;
    if (kind == JC_LABEL) {
        bool v = jm_lbl_get(left);
        return neg ? !v : v;
    }
    bool cached = kind != JC_UNCACHED;
    if (cached && (jcndres[c.slot] == 1 || jcndres[c.slot] == 2))
        return jcndres[c.slot] == 1;
    char lv[PC_TEXTMAX];
    bool has = jm_feat(left, lv), v;
    if (c.op == 0) {
        v = neg ? !has : has;
    } else {
        char rv[PC_TEXTMAX];
        bool rhas;
        if (c.rkind == 1 || c.rkind == 2) {
            twcopy(rv, sizeof rv, jright_tbl + c.right, std::strlen(jright_tbl + c.right));
            rhas = true;
        } else {
            rhas = jm_feat(jright_tbl + c.right, rv);
        }
        bool bang = c.op == '!';
        char op = bang ? c.op2 : c.op;
        if (!has || !rhas) {
            v = bang;
        } else {
            if (op == '=') {
                v = jm_match(lv, rv);
            } else if (op == '<') {
                v = jm_inset(lv, rv);
            } else {
                char set[PC_TEXTMAX + 4];
                jm_setfmt(lv, set);
                v = jm_inset(rv, set);
            }
            if (bang)
                v = !v;
        }
    }
    if (cached)
        jcndres[c.slot] = v ? 1 : 2;
    return v;
}

int reldepth(int i, const jm_ctx &x) { return jcndtbl[i].depth - x.lower; }

// The group of records [g, end) opened at g inside x.
bool jm_group(int g, int end, const jm_ctx &x)
{
    int shift = g == x.lo ? x.fshift : x.rshift;
    int d = reldepth(g, x);
    bool v = jm_cond_ctx(jm_ctx{g, end, x.lower + 1, shift, x.rshift + 1});
    if (d >= 1 && ((jcndtbl[g].neg >> shift) >> (d - 1)) & 1)
        v = !v;
    return v;
}

// All terms of the alternative [a, e) hold.
bool jm_conj(int a, int e, const jm_ctx &x)
{
    for (int i = a; i < e;) {
        const jm_cnd &c = jcndtbl[i];
        if (reldepth(i, x) > 0) {
            int end = i + 1;
            while (end < e && reldepth(end, x) > 0)
                ++end;
            if (!jm_group(i, end, x))
                return false;
            i = end;
            continue;
        }
        if ((c.kind & 0x7F) == JC_LABEL && c.link == JC_LINK_LABEL) {
            int end = i + 1;
            while (end < e && reldepth(end, x) > 0)
                ++end;
            bool v = end > i + 1 && jm_group(i + 1, end, x);
            jm_lbl_set(jleft_tbl + c.left, v);
            if (!v)
                return false;
            i = end;
            continue;
        }
        if (!jm_logterm(i))
            return false;
        ++i;
    }
    return true;
}

bool jm_cond_ctx(const jm_ctx &x)
{
    for (int a = x.lo; a < x.hi;) {
        int b = a;
        for (;; ++b) {
            const jm_cnd &c = jcndtbl[b];
            if (b == x.hi - 1 || c.link == JC_LINK_END)
                break;
            if (c.link == JC_LINK_OR && (reldepth(b, x) == 0 || c.depth != jcndtbl[b + 1].depth))
                break;
        }
        if (jm_conj(a, b + 1, x))
            return true;
        a = b + 1;
    }
    return false;
}

// The condition starting at record `first` holds (-1: no condition).
bool jm_cond(int16_t first)
{
    if (first < 0)
        return true;
    return jm_cond_ctx(jm_ctx{first, jcndlast[first] + 1, 0, 0, 0});
}

// ---------------------------------------------------------------- rendering

// Full-width digits 0-9: the digit, or -1.
int fwdigit(const char *p)
{
    const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
    return (u[0] == 0xA3 && u[1] >= 0xB0 && u[1] <= 0xB9) ? u[1] - 0xB0 : -1;
}

// Writes digits as units of ten thousand (１万２３４５): false when the body
// has no run of full-width digits or one of more than 20 digits.
bool jm_digits(const char *body, char *out, size_t outsz)
{
    const char *p = body;
    while (*p && fwdigit(p) < 0)
        p += twcharlen(p);
    if (!*p)
        return false;
    const char *run = p;
    int nd = 0;
    while (*p && fwdigit(p) >= 0) {
        p += 2;
        ++nd;
    }
    if (nd > 20)
        return false;
    static const char *const units[] = {"", "\xcb\xfc", "\xb2\xaf", "\xc3\xfb", "\xb5\xfe"};  // 万 億 兆 京
    std::string s(body, static_cast<size_t>(run - body));
    int groups = (nd + 3) / 4;
    bool any = false;
    for (int k = groups - 1; k >= 0; --k) {
        int hi = nd - 4 * k, lo = hi - 4 < 0 ? 0 : hi - 4;
        int first = lo;
        while (first < hi && fwdigit(run + 2 * first) == 0)
            ++first;
        if (first == hi)
            continue;
        s.append(run + 2 * first, static_cast<size_t>(2 * (hi - first)));
        s += units[k];
        any = true;
    }
    if (!any)
        s += "\xa3\xb0";
    s += p;
    twcopy(out, outsz, s.c_str(), s.size());
    return true;
}

// One to four full-width digits as hours and minutes (９時３０分): false
// for other bodies.
bool jm_time(const char *body, char *out, size_t outsz)
{
    int nd = 0;
    for (const char *p = body; *p; p += 2, ++nd)
        if (fwdigit(p) < 0)
            return false;
    if (nd < 1 || nd > 4)
        return false;
    int hd = nd <= 2 ? nd : nd - 2;
    std::string s;
    int from = (hd == 2 && fwdigit(body) == 0) ? 1 : 0;
    s.append(body + 2 * from, static_cast<size_t>(2 * (hd - from)));
    s += "\xbb\xfe";  // 時
    if (nd > 2 && !(fwdigit(body + 2 * hd) == 0 && fwdigit(body + 2 * hd + 2) == 0)) {
        s.append(body + 2 * hd, 4);
        s += "\xca\xac";  // 分
    }
    twcopy(out, outsz, s.c_str(), s.size());
    return true;
}

// The word in class c into out (TW_ITEMSZ bytes): 0, or -1 when its code
// names no inflection row (the body is still written).
int jm_twform(int mode, int c, char *out)
{
    const jm_twrow &row = *currow;
    if (!(jm_work.flags & 0x0800)) {
        if (pcmatch(&jm_work.pc, "dig", "alp") == 0 && jm_digits(row.body, out, TW_ITEMSZ))
            return 0;
        if (pcmatch(&jm_work.pc, "time", "y") == 0 && jm_time(row.body, out, TW_ITEMSZ))
            return 0;
    }
    jm_twbody(row, mode, c, out);
    if (!std::strcmp(row.code, "...") || c <= 0)
        return 0;
    int r = jm_inflfind(row.code);
    if (r < 0)
        return -1;
    if (c > static_cast<int>(JM_NCLASS))
        return 0;
    const char *end = jinfltbl[r].end[c - 1];
    if (!std::strcmp(end, "-"))
        return 0;
    for (; *end == 'X'; ++end) {
        size_t n = std::strlen(out);
        if (n > 1)
            out[n - 2] = '\0';
    }
    size_t n = std::strlen(out);
    twcopy(out + n, TW_ITEMSZ - n, end, std::strlen(end));
    return 0;
}

// Morpheme m in class c into out (64 bytes); c becomes the morpheme's class
// unless its connection for c is "-".
void jm_morph(int m, int *c, char *out)
{
    const jm_morphrow &row = omortbl[m];
    std::strcpy(out, row.text);
    if (*c > 0 && *c < static_cast<int>(JM_NCONN)) {
        const char *conn = row.conn[*c];
        if (!std::strcmp(conn, "-")) {
            out[0] = '\0';
            return;
        }
        std::strcat(out, conn);
    }
    *c = row.cls;
}

int jm_defclass() { return wcmatch(jm_work.pos, "adv*") == 0 ? 8 : 10; }

void jm_render(int mode)
{
    int c = jm_defclass();
    char v[PC_TEXTMAX];
    int r = pcstring(&jm_work.pc, "cnj", v);
    if (r == 0) {
        char *e;
        long n = std::strtol(v, &e, 10);
        if (e != v && !*e && n > -1000 && n < 1000)
            c = static_cast<int>(n);
    } else if (r != 1) {
        dtrace("pcstring error : %s ( %d )\n", "cnj", r);
    }
    for (int e = outcnt - 1; e >= 0; --e) {
        char text[TW_ITEMSZ];
        if (outstk[e] == JM_TWENTRY)
            jm_twform(mode, c, text);
        else
            jm_morph(outstk[e], &c, text);
        jm_prepend(text);
    }
}

// The first head from record 0 whose pattern matches code, or -1.
int jm_findset(const char *code)
{
    for (int h = 0; h < jrulecnt;) {
        if (jm_match(code, pooltext(jrule[h].value)))
            return h;
        uint16_t next = jrule[h].next;
        if (next == JM_NONE || next <= h || next >= jrulecnt)
            break;
        h = next;
    }
    return -1;
}

void jm_unknown_morph(const char *name)
{
    dtrace(dmsglang ? "\a\xb7\xc1\xc2\xd6\xc1\xc7 \"%s\" \xa4\xac %s \xa4\xcb\xc5\xd0\xcf\xbf\xa4\xb5\xa4\xec\xa4\xc6"
                      "\xa4\xa4\xa4\xde\xa4\xbb\xa4\xf3\xa1\xa3\n"
                    : "\aMorpheme \"%s\" is not registered in %s.\n",
           name, "omortbl.dic");
}

// Runs the statements of the set whose head is `head`, then renders.
void jm_exec(int head, int mode)
{
    long steps = 0;
    for (int r = head + 1;; ++steps) {
        if (steps > JM_STEPS) {
            jm_render(mode);
            return;
        }
        static const jm_rule end_of_table{JR_RETURN, 0, JM_NONE, -1};
        const jm_rule &rec = r < jrulecnt ? jrule[r] : end_of_table;
        switch (rec.stat) {
        case JR_TW:
            push(JM_TWENTRY);
            ++r;
            continue;
        case JR_PUSH:
            if (jm_cond(rec.cond))
                push(rec.value);
            ++r;
            continue;
        case JR_SWAP:
            if (jm_cond(rec.cond))
                swaptop(rec.value);
            ++r;
            continue;
        case JR_TEST:
            jm_cond(rec.cond);
            ++r;
            continue;
        case JR_FEAT: {
            int j = r + 1;
            if (jm_cond(rec.cond)) {
                char v[PC_TEXTMAX];
                if (jm_feat(pooltext(rec.value), v) && std::strcmp(v, "d") &&
                    (rec.next == JM_NONE || jm_inlist(v, pooltext(rec.next)))) {
                    int m = jm_omorfind(v);
                    if (m < 0)
                        jm_unknown_morph(v);
                    uint16_t pending = m < 0 ? JM_NONE : static_cast<uint16_t>(m);
                    bool replace = false;
                    for (; j < jrulecnt && (jrule[j].stat == JR_ALT || jrule[j].stat == JR_ALTSWAP); ++j)
                        if (jm_cond(jrule[j].cond)) {
                            pending = jrule[j].value == JM_ALTNONE ? JM_NONE : jrule[j].value;
                            replace = jrule[j].stat == JR_ALTSWAP;
                            break;
                        }
                    if (pending != JM_NONE) {
                        if (replace)
                            swaptop(pending);
                        else
                            push(pending);
                    }
                }
            }
            while (j < jrulecnt && (jrule[j].stat == JR_ALT || jrule[j].stat == JR_ALTSWAP))
                ++j;
            r = j;
            continue;
        }
        case JR_CALL:
            if (jm_cond(rec.cond) && calldepth < JM_CALLS) {
                pushstk[calldepth++] = static_cast<uint16_t>(r);
                if (calldepth == JM_CALLS)
                    dtrace("\aPush_stack overflow!\n");
                lblcnt[calldepth] = 0;
                r = rec.next + 1;
            } else {
                ++r;
            }
            continue;
        default:
            break;
        }
        if (rec.stat & JR_RETBITS) {
            if (calldepth == 0) {
                jm_render(mode);
                return;
            }
            lblcnt[calldepth] = 0;
            r = pushstk[--calldepth] + 1;
            continue;
        }
        dtrace("\aUnknown rule : jrule[%d].stat = 0x%x\n", r, rec.stat);
        ++r;
    }
}

} // namespace

int jm_twattr(const jm_twrow &row, const char *name, char *out)
{
    size_t nl = std::strlen(name);
    out[0] = '\0';
    for (const char *p = row.attr; *p;) {
        const char *e = std::strchr(p, '\x01');
        size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
        if (len >= nl && !std::memcmp(p, name, nl) && (len == nl || p[nl] == '=')) {
            if (len == nl)
                std::strcpy(out, "Yes");
            else
                twcopy(out, TW_ITEMSZ, p + nl + 1, len - nl - 1);
            return 1;
        }
        if (!e)
            break;
        p = e + 1;
    }
    return 0;
}

void jm_twbody(const jm_twrow &row, int mode, int c, char *out)
{
    size_t o = 0;
    auto put = [&](const char *s, size_t n) {
        if (o + n < TW_ITEMSZ) {
            std::memcpy(out + o, s, n);
            o += n;
        }
    };
    const char *end = row.body;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\x02')
        ++end;
    for (const char *s = row.body; s < end;) {
        if (*s == '\'') {
            ++s;
            if (s >= end)
                break;
            size_t l = static_cast<size_t>(twcharlen(s));
            if (s + l > end)
                l = static_cast<size_t>(end - s);
            bool keep;
            if (l == 2 && !std::memcmp(s, "\xa1\xa6", 2))       // middle dot
                keep = mode & JMO_CHUTEN;
            else if (l == 2 && !std::memcmp(s, "\xa1\xbc", 2))  // long-vowel mark
                keep = mode & JMO_CHOUON;
            else
                keep = l != 2 || (mode & JMO_OKURI);
            if (keep)
                put(s, l);
            s += l;
            continue;
        }
        if (*s == '<') {
            const char *g = s + 1;
            while (g < end && *g != '>')
                ++g;
            size_t n = static_cast<size_t>(g - s - 1);
            if (n > 4) {
                dtrace("\aalterchar length overflow!\n");
            } else if (n == 2 && !std::memcmp(s + 1, "\xa4\xce", 2)) {  // no
                put(c == 10 ? "\xa4\xce" : "\xa4\xac", 2);          // stays, or becomes ga
            } else {
                char alt[8];
                std::memcpy(alt, s + 1, n);
                alt[n] = '\0';
                dtrace(dmsglang ? "\a\"%s\"\xa4\xcf\xca\xd1\xb9\xb9\xb2\xc4\xc7\xbd\xca\xb8\xbb\xfa\xa4\xc8\xa4\xb7"
                                  "\xa4\xc6\xbd\xe8\xcd\xfd\xa4\xc7\xa4\xad\xa4\xde\xa4\xbb\xa4\xf3\xa1\xa3\n"
                                : "\a\"%s\" cannot be handled as an alternation character.\n",
                       alt);
            }
            s = g < end ? g + 1 : end;
            continue;
        }
        size_t l = static_cast<size_t>(twcharlen(s));
        if (s + l > end)
            l = static_cast<size_t>(end - s);
        put(s, l);
        s += l;
    }
    out[o] = '\0';
}

int jm_opts()
{
    int o = 0;
    if (!cenv_cmp("JAPM_CHUTEN", "Yes"))
        o |= JMO_CHUTEN;
    if (!cenv_cmp("JAPM_CHOUON", "Yes"))
        o |= JMO_CHOUON;
    if (!cenv_cmp("JAPM_OKURI", "Yes"))
        o |= JMO_OKURI;
    return o;
}

// Renders row `row` in mode byte `mode` into rbuf[rpos..]: 1 rendered, 0 no
// rule set for the word's code.
int jm_run(int row, int mode, char *)
{
    glbcnt = 0;
    for (int &n : lblcnt)
        n = 0;
    outcnt = 0;
    calldepth = 0;
    rpos = JM_FORMSZ - 1;
    rbuf[rpos] = '\0';
    jm_twrow &tw = jm_twtbl[row];
    currow = &tw;
    int c = jm_defclass();
    if ((mode & 15) == 0) {
        if (tw.code[0]) {
            int h = jm_findset(tw.code);
            if (h >= 0 && h + 1 < jrulecnt && jrule[h + 1].stat == JR_TW && jrule[h + 1].next != JM_NONE) {
                char text[64];
                jm_morph(jrule[h + 1].next, &c, text);
                jm_prepend(text);
            }
        }
        char text[TW_ITEMSZ];
        jm_twform(mode, c, text);
        jm_prepend(text);
        return 1;
    }
    if (djstylesw == 0 ? (mode & 1) : cenv_cmp("JAPM_STYLE", "polite") != 0)
        pcdelete(&jm_work.pc, "style", "dm");
    if (!tw.code[0])
        std::strcpy(tw.code, "...");
    if (jrulecnt > 0 && jrule[0].stat != JR_HEAD)
        dtrace("jrule not begin with _INF\n");
    int h = jm_findset(tw.code);
    if (h < 0)
        return 0;
    jm_exec(h, mode);
    return 1;
}

namespace {

void jm_propinit(const jm_cand *cand)
{
    jm_work.ref = cand->dref & 0x7FFFFFFu;
    jm_work.flags = cand->flags;
    twcopy(jm_work.target, sizeof jm_work.target, cand->target, sizeof cand->target);
    twcopy(jm_work.word, sizeof jm_work.word, cand->word, sizeof cand->word);
    twcopy(jm_work.pos, sizeof jm_work.pos, cand->pos, sizeof cand->pos);
    jm_work.pc = PC_EMPTY;
    if (int r = pccopy(&jm_work.pc, &cand->pc))
        jm_perr(r);
}

} // namespace

int jm_gen(jm_cand *cand, int16_t *index, int mode, jm_form *form, jm_choice *choice)
{
    uint8_t mb = static_cast<uint8_t>((mode & 15) | jm_opts());
    if (jcndcnt)
        std::memset(jcndres, 0xFF, static_cast<size_t>(jcndcnt));
    jm_propinit(cand);
    bool given = *index != -1;
    int row = 0, status = 0;
    int n = jm_twchoose(cand, index, &row, &status);
    if (n <= 0) {
        pcempty(&jm_work.pc);
        return n;
    }
    jm_twrow &tw = jm_twtbl[row];
    std::strcpy(choice->code, tw.code);
    std::strcpy(choice->label, tw.label);
    choice->how = given ? -3 : status == 2 ? static_cast<int16_t>(row) : -1;
    bool done = status != 0 && jm_run(row, mb, rbuf) == 1;
    form->form[0] = '\0';
    form->casemk[0] = '\0';
    form->ref = 0;
    if (done) {
        size_t i = 0;
        for (const char *p = rbuf + rpos; *p && i < sizeof form->form - 1; ++p)
            form->form[i++] = static_cast<char>(*p & 0x7F);
        form->form[i] = '\0';
        if (jm_work.ref && !std::strcmp(form->form, "!!"))
            form->form[0] = '\0';
        std::strcpy(form->casemk, tw.casemk);
        form->ref = tw.ref;
    }
    char spc[TW_ITEMSZ];
    if (jm_twattr(tw, "spc", spc) == 1) {
        char text[TW_ITEMSZ + 8];
        std::snprintf(text, sizeof text, "(spc %s)", spc);
        if (int r = pcupdate(&cand->pc, "jtw", text, PC_MODIFY))
            jm_perr(r);
    }
    pcempty(&jm_work.pc);
    return n;
}
