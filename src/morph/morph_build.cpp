// Builder of morph.dic and morph_rd.dic: reads the sectioned sources of
// docs/morph-source.md line by line, checks every limit the layouts of
// morphfile_layout.h impose, and writes the images.  Errors name the source
// file and line.
//
// Two stages.  The readers (rd_*) take the source a line at a time, one
// reader per section, and gather what it says in mb_src: word lists,
// cut words, inflection rows, irregular and rule records, name lists and
// the rule tree.  The tree section keeps the stack of blocks still open
// ("when C {" pushes one, "}" pops it), each block holding its condition
// and its items in source order.  Then the writers (wr_*) turn each
// gathered list into its table and text pool, one writer per table, in the
// order of MF_SECT: they sort where the loader's binary searches need it,
// refuse duplicates and texts too far for their offset fields, and the
// tree writer numbers nodes and conditions so that every link points above
// itself.  mb_assemble lays the sections out 4-aligned behind the header
// and fills in the counts.
//
//     source --rd_line--> mb_src --wr_*--> sections --mb_assemble--> image
//
// A failure anywhere throws mb_err carrying "file:line: reason" (line 0 for
// a fault found while writing, except in the records, which keep their
// own line); the two entry points catch it and hand the message back with
// result 1.  morph_rd.dic goes the same way in three steps: mrd_read, the
// ending pairs, the name blocks.
#include "morph/morph_build.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "env/srcline_build.h"
#include "morph/morphfile_layout.h"

namespace {

struct mb_err {
    std::string msg;
};

struct mb_ctx {
    const mb_opts *o;
    int line = 0;
    int sect_line = 0;   // the line of the section's "[name]"
    [[noreturn]] void fail(const std::string &m) const
    {
        throw mb_err{o->srcname + ":" + std::to_string(line) + ": " + m};
    }
    // A line of a section the source does not know: told at its "[name]".
    [[noreturn]] void fail_section(const std::string &sect) const
    {
        if (sect.empty())
            fail("line outside a section");
        throw mb_err{o->srcname + ":" + std::to_string(sect_line) + ": unknown section [" + sect + "]"};
    }
    // Source text (UTF-8) to the engine's code.
    std::string conv(const std::string &s) const
    {
        bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii)
            return s;
        std::string e;
        if (!o->conv || !o->conv(s, &e))
            fail("text without an EUC-JP form: " + s);
        return e;
    }
};

std::string trim(std::string_view s) { return std::string(ejd_trim(s)); }

std::string dash(const std::string &s) { return s == "-" ? "" : s; }

// A "[name]" line: the section's name into *sect.  false for any other line.
bool mb_section(const mb_ctx &c, const std::string &ln, std::string *sect)
{
    if (ln[0] != '[')
        return false;
    if (ln.back() != ']')
        c.fail("section name not closed");
    *sect = trim(ln.substr(1, ln.size() - 2));
    return true;
}

// A growing text pool that starts with a NUL.
struct mb_pool {
    std::string s = std::string(1, '\0');
    uint32_t add(const std::string &t)
    {
        auto off = static_cast<uint32_t>(s.size());
        s += t;
        s += '\0';
        return off;
    }
};

void put16(std::vector<uint8_t> &v, int16_t x)
{
    uint8_t b[2];
    wr_le16(b, static_cast<uint16_t>(x));
    v.insert(v.end(), b, b + 2);
}
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    uint8_t b[4];
    wr_le32(b, x);
    v.insert(v.end(), b, b + 4);
}
std::vector<uint8_t> bytes(const std::string &s) { return {s.begin(), s.end()}; }

// ---- rule and irregular records ------------------------------------------

struct mb_rec {
    int line = 0;
    int kind = 0;
    std::string base;  // rule: code pattern; irregular: headword
    std::string hw, hpos, flags, word, pos, second, prop;
    char l1 = 0, l2 = 0, num = 0, gen = 0;
};

void rec_opts(const mb_ctx &c, mb_rec *r, const std::string &opts)
{
    size_t i = 0;
    while (i <= opts.size()) {
        size_t j = opts.find(';', i);
        if (j == std::string::npos)
            j = opts.size();
        std::string o = trim(opts.substr(i, j - i));
        i = j + 1;
        if (o.empty())
            continue;
        size_t eq = o.find('=');
        if (eq == std::string::npos)
            c.fail("option without '=': " + o);
        std::string k = trim(o.substr(0, eq)), v = trim(o.substr(eq + 1));
        auto letter = [&](char *dst) {
            if (v.size() != 1)
                c.fail("option " + k + " takes one letter");
            *dst = v[0];
        };
        if (k == "hw")
            r->hw = v;
        else if (k == "hpos")
            r->hpos = v;
        else if (k == "flags")
            r->flags = v;
        else if (k == "word")
            r->word = v;
        else if (k == "pos")
            r->pos = v;
        else if (k == "second")
            r->second = v;
        else if (k == "prop")
            r->prop = c.conv(v);
        else if (k == "l1")
            letter(&r->l1);
        else if (k == "l2")
            letter(&r->l2);
        else if (k == "num")
            letter(&r->num);
        else if (k == "gen")
            letter(&r->gen);
        else
            c.fail("unknown option " + k);
    }
    // A pattern of the output POS wider than 4 characters can never be
    // stored in a node; refuse it here rather than lose the node later.
    std::string p = r->pos;
    if (p.size() > 4 + (p.find('*') != std::string::npos ? 1 : 0))
        c.fail("part of speech over 4 characters: " + p);
}

// Writes the record's texts (base first) into the pool and its bytes 4-19.
void rec_emit(const mb_ctx &c, const mb_rec &r, mb_pool &pool, uint8_t rec[MF_RECSIZE],
              uint32_t *baseoff)
{
    *baseoff = pool.add(r.base);
    auto rel = [&](const std::string &t) -> uint8_t {
        if (t.empty())
            return static_cast<uint8_t>(r.base.size());
        uint32_t off = pool.add(t) - *baseoff;
        if (off > 255)
            c.fail("texts of one record over 255 bytes");
        return static_cast<uint8_t>(off);
    };
    if (r.base.size() > 255)
        c.fail("text over 255 bytes: " + r.base);
    rec[MR_HEAD] = rel(r.hw);
    rec[MR_HPOS] = rel(r.hpos);
    rec[MR_FLAGS] = rel(r.flags);
    rec[MR_L1] = static_cast<uint8_t>(r.l1);
    rec[MR_L2] = static_cast<uint8_t>(r.l2);
    rec[MR_WORD] = rel(r.word);
    rec[MR_POS] = rel(r.pos);
    rec[MR_SECOND] = rel(r.second);
    rec[MR_NUMBER] = static_cast<uint8_t>(r.num);
    rec[MR_GENDER] = static_cast<uint8_t>(r.gen);
    rec[MR_PROP] = rel(r.prop);
}

// ---- rule tree -------------------------------------------------------------

struct mb_cond {  // parsed condition
    int op = 0;   // 0 test, 1 or, 2 and
    int field = 0;
    bool neg = false;
    std::string pat;
    std::unique_ptr<mb_cond> a, b;
};

struct mb_block {
    std::unique_ptr<mb_cond> cond;  // null: always
    struct item {
        int rule = -1;  // rule number, or -1 for a child block
        std::unique_ptr<mb_block> child;
    };
    std::vector<item> items;
};

struct mb_condparse {
    const mb_ctx &c;
    const std::string &s;
    size_t i = 0;
    void blanks()
    {
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    // Operands read by `operand` and joined by the byte sym, left to right,
    // into nodes of operator op.
    std::unique_ptr<mb_cond> joined(char sym, int op, std::unique_ptr<mb_cond> (mb_condparse::*operand)())
    {
        auto l = (this->*operand)();
        blanks();
        while (i < s.size() && s[i] == sym) {
            ++i;
            auto n = std::make_unique<mb_cond>();
            n->op = op;
            n->a = std::move(l);
            n->b = (this->*operand)();
            l = std::move(n);
            blanks();
        }
        return l;
    }
    std::unique_ptr<mb_cond> expr() { return joined('|', 1, &mb_condparse::term); }
    std::unique_ptr<mb_cond> term() { return joined('&', 2, &mb_condparse::factor); }
    std::unique_ptr<mb_cond> factor()
    {
        blanks();
        if (i < s.size() && s[i] == '(') {
            ++i;
            auto e = expr();
            blanks();
            if (i >= s.size() || s[i] != ')')
                c.fail("condition: ')' missing");
            ++i;
            return e;
        }
        auto t = std::make_unique<mb_cond>();
        if (i < s.size() && s[i] == '!') {
            t->neg = true;
            ++i;
            blanks();
            if (i < s.size() && s[i] == '(')
                c.fail("condition: '!' applies to one test");
        }
        size_t eq = s.find('=', i);
        if (eq == std::string::npos)
            c.fail("condition: field=pattern expected");
        std::string f = trim(s.substr(i, eq - i));
        t->field = f == "code" ? 0 : f == "pos" ? 1 : f == "head" ? 2 : -1;
        if (t->field < 0)
            c.fail("condition: unknown field " + f);
        i = eq + 1;
        size_t j = i;
        while (j < s.size() && s[j] != '|' && s[j] != '&' && s[j] != ')' && s[j] != ' ')
            ++j;
        t->pat = s.substr(i, j - i);
        i = j;
        return t;
    }
};

struct mb_tree {
    std::vector<int16_t> cond;
    mb_pool ctext;
    struct node {
        int16_t cond, child, last, sib;
    };
    std::vector<node> nodes;

    // Fills condition slot `slot` with `e`; operands go to a fresh pair.
    void fill(const mb_ctx &c, int slot, const mb_cond &e)
    {
        if (e.op == 0) {
            std::string t(1, static_cast<char>((e.neg ? MC_NOT : MC_SEL) + e.field));
            uint32_t off = ctext.add(t + e.pat);
            if (off > MC_LOW)
                c.fail("condition texts over 16,383 bytes");
            cond[static_cast<size_t>(slot)] = static_cast<int16_t>(off);
            return;
        }
        auto pair = static_cast<int>(cond.size());
        if (pair + 2 > MC_LOW)
            c.fail("too many conditions");
        cond.resize(cond.size() + 2);
        cond[static_cast<size_t>(slot)] =
            static_cast<int16_t>((e.op == 1 ? MC_OR : MC_AND) | static_cast<uint16_t>(pair));
        fill(c, pair, *e.a);
        fill(c, pair + 1, *e.b);
    }
    int16_t addcond(const mb_ctx &c, const mb_cond *e)
    {
        if (!e)
            return -1;
        auto slot = static_cast<int>(cond.size());
        cond.push_back(0);
        fill(c, slot, *e);
        return static_cast<int16_t>(slot);
    }
    // Emits a chain of siblings for the block's items; its first node.
    int chain(const mb_ctx &c, const mb_block &b)
    {
        struct grp {
            int first, last;
            const mb_block *child;
        };
        std::vector<grp> g;
        for (const auto &it : b.items) {
            if (it.child)
                g.push_back({0, -1, it.child.get()});
            else if (!g.empty() && !g.back().child && g.back().last == it.rule - 1)
                g.back().last = it.rule;
            else
                g.push_back({it.rule, it.rule, nullptr});
        }
        if (g.empty())
            g.push_back({0, -1, nullptr});
        auto first = static_cast<int>(nodes.size());
        if (first + static_cast<int>(g.size()) > 0x7FFF)
            c.fail("too many tree nodes");
        for (size_t k = 0; k < g.size(); ++k)
            nodes.push_back({-1, static_cast<int16_t>(g[k].first), static_cast<int16_t>(g[k].last),
                             static_cast<int16_t>(k + 1 < g.size() ? first + static_cast<int>(k) + 1 : -1)});
        for (size_t k = 0; k < g.size(); ++k)
            if (g[k].child) {
                int16_t cn = addcond(c, g[k].child->cond.get());
                int ch = chain(c, *g[k].child);
                auto &n = nodes[static_cast<size_t>(first) + k];
                n.cond = cn;
                n.child = static_cast<int16_t>(MT_CHILD | static_cast<uint16_t>(ch));
                n.last = -1;
            }
        return first;
    }
};

// ---- the morph.dic source --------------------------------------------------

struct mb_cut {
    std::string word, first;
    int len;
    std::vector<std::string> alts;
};
struct mb_infl {
    std::string end, repl, code;
};
struct mb_num {
    std::string digits, card, ord;
};
struct mb_sfx {
    std::string end, repl, sfx, basepat, dpos;
};

void need(const mb_ctx &c, const std::vector<std::string> &w, size_t lo, size_t hi,
          const char *what)
{
    if (w.size() < lo || w.size() > hi)
        c.fail(std::string("expected ") + what);
}

uint32_t align4(uint32_t n) { return (n + 3) & ~3u; }

// ---- reading the morph.dic source, section by section -----------------------

// Everything the morph.dic source holds, gathered line by line.
struct mb_src {
    std::set<std::string> wordlist;
    std::vector<mb_cut> cuts;
    std::vector<mb_infl> infl;
    std::vector<mb_rec> irg, rules;
    std::vector<mb_num> nums;
    std::vector<std::pair<std::string, std::string>> pfx;
    std::vector<mb_sfx> sfx;
    std::map<std::string, std::string> names[MF_NAMELISTS];
    std::map<std::string, std::string> keys;
    mb_block root;
    std::vector<mb_block *> open{&root};  // blocks of the tree being read
    std::vector<int> openline{0};         // where each open block began
};

// [words]: every word of the line into the word list.
void rd_words(const mb_ctx &c, const std::vector<std::string> &w, mb_src &m)
{
    for (const auto &x : w) {
        if (x.size() > 39)
            c.fail("word over 39 characters: " + x);
        m.wordlist.insert(x);
    }
}

// [cut]: WORD FIRST LENGTH PART... into the cut words.
void rd_cut(const mb_ctx &c, const std::vector<std::string> &w, mb_src &m)
{
    need(c, w, 4, 64, "WORD FIRST LENGTH PART...");
    if (w.size() > 3 + MF_CUTALT)
        c.fail("more than 4 alternative parts: " + w[0]);
    mb_cut k{w[0], w[1], std::atoi(w[2].c_str()), {w.begin() + 3, w.end()}};
    if (k.len < 1 || k.len > 15 || k.len >= static_cast<int>(k.word.size()))
        c.fail("first-position length must be 1-15 and below the word's length");
    for (const auto &a : k.alts)
        if (a.size() > 39)
            c.fail("part over 39 characters");
    m.cuts.push_back(k);
}

// [inflection]: ENDING REPLACEMENT CODE, or %double LETTERS ENDING CODE
// (one row per letter, the ending after the doubled letter).
void rd_inflection(const mb_ctx &c, const std::vector<std::string> &w, mb_src &m)
{
    if (w[0] == "%double") {
        need(c, w, 4, 4, "%double LETTERS ENDING CODE");
        for (char l : w[1])
            m.infl.push_back({std::string(2, l) + w[2], std::string(1, l), w[3]});
        return;
    }
    need(c, w, 3, 3, "ENDING REPLACEMENT CODE");
    if (dash(w[0]).empty())
        c.fail("empty ending");
    if (w[2].size() > 7)
        c.fail("code over 7 characters");
    m.infl.push_back({w[0], dash(w[1]), w[2]});
}

// [irregular]: FORM BASE ; OPTIONS, or one of the %verb, %noun and %adj
// shorthands, each giving its forms with their usual options.
void rd_irregular(const mb_ctx &c, const std::string &ln, mb_src &m)
{
    size_t semi = ln.find(';');
    std::vector<std::string> h = ejd_words(ln.substr(0, semi));
    std::string opts = semi == std::string::npos ? "" : ln.substr(semi + 1);
    auto add = [&](const std::string &form, const std::string &base, const std::string &more) {
        mb_rec r;
        r.line = c.line;
        r.base = form;
        r.hw = base;
        rec_opts(c, &r, more + ";" + opts);
        if (form.size() > 39 || base.size() > 39)
            c.fail("word over 39 characters");
        m.irg.push_back(r);
    };
    if (h.empty())
        c.fail("empty irregular line");
    if (h[0] == "%verb") {
        need(c, h, 4, 4, "%verb BASE PAST PARTICIPLE");
        add(h[2], h[1], "hpos=v*;prop=(tns pst)(spcl x3)");
        add(h[3], h[1], "hpos=v*;pos=pp*");
    } else if (h[0] == "%noun") {
        need(c, h, 3, 3, "%noun BASE PLURAL");
        add(h[2], h[1], "hpos=n*;num=p");
        // Its possessive as a regular plural's: children's, and analyses'
        // for a plural in -s (left out where it would be over 39 characters).
        std::string pg = h[2] + (h[2].back() == 's' ? "'" : "'s");
        if (pg.size() <= 39)
            add(pg, h[1], "hpos=n*;num=p;prop=(frm pos)");
    } else if (h[0] == "%adj") {
        need(c, h, 4, 4, "%adj BASE COMPARATIVE SUPERLATIVE");
        add(h[2], h[1], "hpos=ad*;prop=(frm cmp)");
        add(h[3], h[1], "hpos=ad*;prop=(frm sup)");
    } else {
        need(c, h, 2, 2, "FORM BASE ; OPTIONS");
        add(h[0], h[1], "");
    }
}

// "when C {": a block under condition C opened in the innermost open one.
// true for a one-line block "when C { ... }", its inner text in *rest.
bool rd_when(const mb_ctx &c, const std::string &l, mb_src &m, std::string *rest)
{
    size_t br = l.find('{');
    if (br == std::string::npos)
        c.fail("'{' missing");
    std::string cs = trim(l.substr(5, br - 5));
    *rest = trim(l.substr(br + 1));
    auto b = std::make_unique<mb_block>();
    mb_condparse cp{c, cs};
    b->cond = cp.expr();
    cp.blanks();
    if (cp.i != cs.size())
        c.fail("condition: unexpected '" + cs.substr(cp.i) + "'");
    mb_block *bp = b.get();
    m.open.back()->items.push_back({-1, std::move(b)});
    m.open.push_back(bp);
    m.openline.push_back(c.line);
    if (rest->empty())
        return false;
    if (rest->back() != '}')
        c.fail("one-line block must end with '}'");
    *rest = trim(rest->substr(0, rest->size() - 1));
    return true;
}

// "rule KIND CODE ; OPTIONS": a rule record, listed in the open block.
void rd_rule(const mb_ctx &c, const std::string &l, mb_src &m)
{
    size_t semi = l.find(';');
    std::vector<std::string> h = ejd_words(l.substr(0, semi));
    need(c, h, 3, 3, "rule KIND CODE ; OPTIONS");
    mb_rec r;
    r.line = c.line;
    r.kind = h[1] == "go" ? 0 : h[1] == "stop" ? MR_STOP : h[1] == "last" ? MR_ADDSTOP : -1;
    if (r.kind < 0)
        c.fail("rule kind must be go, stop or last");
    r.base = dash(h[2]);
    rec_opts(c, &r, semi == std::string::npos ? "" : l.substr(semi + 1));
    m.open.back()->items.push_back({static_cast<int>(m.rules.size()), nullptr});
    m.rules.push_back(r);
}

// [tree]: "when C {", "when C { rule ... }", "rule ..." or "}".
void rd_tree(const mb_ctx &c, const std::string &ln, mb_src &m)
{
    std::string l = ln;
    if (l == "}") {
        if (m.open.size() < 2)
            c.fail("'}' without a block");
        m.open.pop_back();
        m.openline.pop_back();
        return;
    }
    bool one = false;  // when C { rule ... }
    if (l.rfind("when ", 0) == 0) {
        std::string rest;
        if (!rd_when(c, l, m, &rest))
            return;
        l = rest;
        one = true;
    }
    if (l.rfind("rule ", 0) == 0)
        rd_rule(c, l, m);
    else if (!l.empty())
        c.fail("tree: when, rule or '}' expected");
    if (one) {
        m.open.pop_back();
        m.openline.pop_back();
    }
}

// [name N] and [keys]: KEY = VALUE (the value may be left out).
void rd_name(const mb_ctx &c, const std::string &sect, const std::string &ln, mb_src &m)
{
    size_t eq = ln.find(" = ");
    std::string k = trim(ln.substr(0, eq)), v;
    if (eq != std::string::npos)
        v = c.conv(trim(ln.substr(eq + 3)));
    if (k.size() > 131)
        c.fail("key over 131 characters");
    if (sect == "keys") {
        if (!m.keys.emplace(k, v).second)
            c.fail("key listed twice: " + k);
        return;
    }
    int n = std::atoi(sect.c_str() + 5);
    if (n < 0 || n >= MF_NAMELISTS || sect.size() != 6)
        c.fail("name lists are 0 to 4");
    if (!m.names[n].emplace(k, v).second)
        c.fail("name listed twice: " + k);
}

// One line of section `sect` into m.
void rd_line(const mb_ctx &c, const std::string &sect, const std::string &ln, mb_src &m)
{
    std::vector<std::string> w = ejd_words(ln);
    if (sect == "words") {
        rd_words(c, w, m);
    } else if (sect == "cut") {
        rd_cut(c, w, m);
    } else if (sect == "inflection") {
        rd_inflection(c, w, m);
    } else if (sect == "irregular") {
        rd_irregular(c, ln, m);
    } else if (sect == "tree") {
        rd_tree(c, ln, m);
    } else if (sect == "numbers") {
        need(c, w, 3, 3, "DIGITS CARDINAL ORDINAL");
        if (w[0].find_first_not_of("0123456789") != std::string::npos)
            c.fail("digits expected: " + w[0]);
        m.nums.push_back({w[0], w[1], w[2]});
    } else if (sect == "prefix") {
        need(c, w, 2, 2, "PREFIX POS-PATTERN");
        m.pfx.emplace_back(w[0], w[1]);
    } else if (sect == "suffix") {
        need(c, w, 5, 5, "ENDING REPLACEMENT SUFFIX BASE-PATTERN POS");
        m.sfx.push_back({w[0], dash(w[1]), dash(w[2]), dash(w[3]), dash(w[4])});
    } else if (sect.rfind("name ", 0) == 0 || sect == "keys") {
        rd_name(c, sect, ln, m);
    } else {
        c.fail_section(sect);
    }
}

// The whole source into m; a block of the tree left open fails at the line
// that opened it.  c.line is 0 afterwards.
void rd_source(mb_ctx &c, std::string_view src, mb_src &m)
{
    std::string sect;
    std::string_view rest = src, view;
    while (ejd_srcline(&rest, &c.line, &view)) {
        std::string ln(view);
        if (mb_section(c, ln, &sect)) {
            if (m.open.size() > 1)
                c.fail("block of the tree not closed");
            c.sect_line = c.line;
            continue;
        }
        rd_line(c, sect, ln, m);
    }
    if (m.open.size() > 1) {
        c.line = m.openline.back();
        c.fail("block of the tree not closed");
    }
    c.line = 0;
}

// ---- writing the morph.dic tables ------------------------------------------

using mb_sects = std::vector<uint8_t>[MS_COUNT];

// The bytes of a pool whose offsets are stored as s16.
std::vector<uint8_t> pool16(const mb_ctx &c, const mb_pool &p, const char *what)
{
    if (p.s.size() > 0x7FFF)
        c.fail(std::string(what) + ": texts over 32,767 bytes");
    return bytes(p.s);
}

// The end row of a table ended by a negative s16: -1, 0.
void put_end(std::vector<uint8_t> &v)
{
    put16(v, -1);
    put16(v, 0);
}

// Cut words, sorted by word.
void wr_cuts(const mb_ctx &c, std::vector<mb_cut> &cuts, mb_sects &s)
{
    std::sort(cuts.begin(), cuts.end(), [](auto &a, auto &b) { return a.word < b.word; });
    if (cuts.size() > 255)
        c.fail("more than 255 cut words");
    mb_pool p;
    for (size_t k = 0; k < cuts.size(); ++k) {
        const mb_cut &cw = cuts[k];
        if (k && cw.word == cuts[k - 1].word)
            c.fail("cut word listed twice: " + cw.word);
        uint32_t base = p.add(cw.word);
        uint8_t row[MF_CUTROW] = {};
        auto rel = [&](const std::string &t) {
            uint32_t r = p.add(t) - base;
            if (r > 255)
                c.fail("texts of a cut word over 255 bytes");
            return static_cast<uint8_t>(r);
        };
        wr_le16(row, static_cast<uint16_t>(base));
        row[2] = static_cast<uint8_t>((cw.len << 4) | static_cast<int>(cw.alts.size()));
        row[3] = rel(cw.first);
        for (size_t a = 0; a < cw.alts.size(); ++a)
            row[4 + a] = rel(cw.alts[a]);
        s[MS_CUT].insert(s[MS_CUT].end(), row, row + MF_CUTROW);
    }
    s[MS_CUTTXT] = pool16(c, p, "cut words");
}

// Irregular records, sorted by headword (stable): the size of their pool.
uint32_t wr_irregular(mb_ctx &c, std::vector<mb_rec> &irg, mb_sects &s)
{
    std::stable_sort(irg.begin(), irg.end(), [](auto &a, auto &b) { return a.base < b.base; });
    mb_pool p;
    for (const mb_rec &r : irg) {
        c.line = r.line;
        uint8_t rec[MF_RECSIZE] = {};
        uint32_t base;
        rec_emit(c, r, p, rec, &base);
        wr_le32(rec, base);
        s[MS_IRG].insert(s[MS_IRG].end(), rec, rec + MF_RECSIZE);
    }
    c.line = 0;
    s[MS_IRGTXT] = bytes(p.s);
    return static_cast<uint32_t>(p.s.size());
}

// Inflection rows in table order, and the reversed-ending index with its
// letter rows.
void wr_inflection(const mb_ctx &c, const std::vector<mb_infl> &infl, mb_sects &s)
{
    if (infl.size() > MF_INFLMAX)
        c.fail("more than 255 inflection rules");
    mb_pool p, rp;
    struct rev {
        std::string r;
        int row;
    };
    std::vector<rev> revs;
    for (size_t k = 0; k < infl.size(); ++k) {
        const mb_infl &f = infl[k];
        uint32_t base = p.add(f.end);
        uint32_t rr = f.repl.empty() ? static_cast<uint32_t>(f.end.size()) : p.add(f.repl) - base;
        uint32_t rc = p.add(f.code) - base;
        if (rr > 255 || rc > 255)
            c.fail("inflection texts over 255 bytes");
        put16(s[MS_INFL], static_cast<int16_t>(base));
        s[MS_INFL].push_back(static_cast<uint8_t>(rr));
        s[MS_INFL].push_back(static_cast<uint8_t>(rc));
        std::string r(f.end.rbegin(), f.end.rend());
        for (char &ch : r)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        revs.push_back({r, static_cast<int>(k)});
    }
    put_end(s[MS_INFL]);
    s[MS_INFLTXT] = pool16(c, p, "inflection");
    std::stable_sort(revs.begin(), revs.end(), [](auto &a, auto &b) { return a.r < b.r; });
    for (size_t k = 0; k < revs.size(); ++k) {
        put16(s[MS_REV], static_cast<int16_t>(rp.add(revs[k].r)));
        s[MS_REV].push_back(static_cast<uint8_t>(revs[k].row));
        s[MS_REV].push_back(0);
        if (k == 0 || revs[k].r[0] != revs[k - 1].r[0]) {
            uint8_t row[MF_LETROW] = {static_cast<uint8_t>(revs[k].r[0]), 0};
            wr_le16(row + 2, static_cast<uint16_t>(k));
            wr_le16(row + 4, static_cast<uint16_t>(k));
            s[MS_LET].insert(s[MS_LET].end(), row, row + MF_LETROW);
        } else {
            wr_le16(&s[MS_LET][s[MS_LET].size() - 2], static_cast<uint16_t>(k));
        }
    }
    s[MS_REVTXT] = pool16(c, rp, "reversed endings");
}

// Rule records in the order the tree lists them.
void wr_rules(mb_ctx &c, const std::vector<mb_rec> &rules, mb_sects &s)
{
    mb_pool p;
    for (const mb_rec &r : rules) {
        c.line = r.line;
        uint8_t rec[MF_RECSIZE] = {};
        uint32_t base;
        rec_emit(c, r, p, rec, &base);
        rec[MR_KIND] = static_cast<uint8_t>(r.kind);
        if (base > 0x7FFF)
            c.fail("rule texts over 32,767 bytes");
        wr_le16(rec + MR_TEXTS, static_cast<uint16_t>(base));
        s[MS_RULE].insert(s[MS_RULE].end(), rec, rec + MF_RECSIZE);
    }
    c.line = 0;
    s[MS_RULETXT] = pool16(c, p, "rules");
}

// Number words, sorted by cardinal word.
void wr_numbers(const mb_ctx &c, std::vector<mb_num> &nums, mb_sects &s)
{
    std::sort(nums.begin(), nums.end(), [](auto &a, auto &b) { return a.card < b.card; });
    mb_pool p;
    for (size_t k = 0; k < nums.size(); ++k) {
        if (k && nums[k].card == nums[k - 1].card)
            c.fail("number word listed twice: " + nums[k].card);
        uint32_t base = p.add(nums[k].digits);
        uint32_t rc = p.add(nums[k].card) - base, ro = p.add(nums[k].ord) - base;
        if (ro > 255)
            c.fail("number texts over 255 bytes");
        put16(s[MS_NUM], static_cast<int16_t>(base));
        s[MS_NUM].push_back(static_cast<uint8_t>(rc));
        s[MS_NUM].push_back(static_cast<uint8_t>(ro));
    }
    put_end(s[MS_NUM]);
    s[MS_NUMTXT] = pool16(c, p, "number words");
}

// The word list (a set, so sorted).
void wr_words(const mb_ctx &c, const std::set<std::string> &wordlist, mb_sects &s)
{
    mb_pool p;
    for (const auto &x : wordlist) {
        put16(s[MS_WORD], static_cast<int16_t>(p.add(x)));
        put16(s[MS_WORD], 0);
    }
    put_end(s[MS_WORD]);
    s[MS_WORDTXT] = pool16(c, p, "word list");
}

// Prefixes, sorted.
void wr_prefixes(const mb_ctx &c, std::vector<std::pair<std::string, std::string>> &pfx,
                 mb_sects &s)
{
    std::sort(pfx.begin(), pfx.end());
    mb_pool p;
    for (const auto &[t, pat] : pfx) {
        uint32_t base = p.add(t), r = p.add(pat) - base;
        if (r > 255)
            c.fail("prefix texts over 255 bytes");
        put16(s[MS_PFX], static_cast<int16_t>(base));
        s[MS_PFX].push_back(static_cast<uint8_t>(r));
        s[MS_PFX].push_back(0);
    }
    put_end(s[MS_PFX]);
    s[MS_PFXTXT] = pool16(c, p, "prefixes");
}

// Suffixation rules in table order.
void wr_suffixes(const mb_ctx &c, const std::vector<mb_sfx> &sfx, mb_sects &s)
{
    mb_pool p;
    for (const mb_sfx &f : sfx) {
        uint32_t base = p.add(f.end);
        auto rel = [&](const std::string &t) {
            uint32_t r = t.empty() ? static_cast<uint32_t>(f.end.size()) : p.add(t) - base;
            if (r > 255)
                c.fail("suffix texts over 255 bytes");
            return static_cast<uint8_t>(r);
        };
        uint8_t row[MF_SFXROW] = {};
        wr_le16(row, static_cast<uint16_t>(base));
        row[2] = rel(f.repl);
        row[3] = rel(f.sfx);
        row[5] = rel(f.basepat);
        row[6] = rel(f.dpos);
        s[MS_SFX].insert(s[MS_SFX].end(), row, row + MF_SFXROW);
    }
    put_end(s[MS_SFX]);
    put32(s[MS_SFX], 0);
    s[MS_SFXTXT] = pool16(c, p, "suffixes");
}

// The rule tree from its root block, and its conditions, into *t and s.
void wr_tree(const mb_ctx &c, const mb_block &root, mb_tree *t, mb_sects &s)
{
    t->chain(c, root);
    for (const auto &n : t->nodes) {
        put16(s[MS_TREE], n.cond);
        put16(s[MS_TREE], n.child);
        put16(s[MS_TREE], n.last);
        put16(s[MS_TREE], n.sib);
    }
    for (int16_t x : t->cond)
        put16(s[MS_COND], x);
    s[MS_CONDTXT] = bytes(t->ctext.s);
}

// A name-list or ending text as it is stored: transformed.
std::string stored_text(const std::string &k)
{
    std::string tk(k.size() + 1, '\0');
    mt_text(k.c_str(), tk.data(), static_cast<int>(tk.size()), false);
    tk.resize(k.size());
    return tk;
}

// The name lists: keys and values transformed, each list sorted by its
// stored keys.
void wr_names(const mb_ctx &c, const std::map<std::string, std::string> (&names)[MF_NAMELISTS],
              mb_sects &s)
{
    mb_pool p;
    for (int n = 0; n < MF_NAMELISTS; ++n) {
        std::vector<std::pair<std::string, std::string>> l;
        for (const auto &[k, v] : names[n])
            l.emplace_back(stored_text(k), stored_text(v));
        std::sort(l.begin(), l.end());
        put32(s[MS_NAMECNT], static_cast<uint32_t>(l.size()));
        for (const auto &[tk, tv] : l) {
            uint32_t ko = p.add(tk), vo = tv.empty() ? 0 : p.add(tv);
            if (p.s.size() > 0xFFFF)
                c.fail("name-list texts over 65,535 bytes");
            uint8_t e[4];
            wr_le16(e, static_cast<uint16_t>(ko));
            wr_le16(e + 2, static_cast<uint16_t>(vo));
            s[MS_NAME].insert(s[MS_NAME].end(), e, e + 4);
        }
    }
    s[MS_NAMETXT] = bytes(p.s);
}

// The key table (a map, so sorted): each text is the key, NUL, the value.
void wr_keys(const mb_ctx &c, const std::map<std::string, std::string> &keys, mb_sects &s)
{
    mb_pool p;
    for (const auto &[k, v] : keys) {
        uint32_t off = p.add(k);
        p.s += v;
        p.s += '\0';
        put16(s[MS_KEY], static_cast<int16_t>(off));
    }
    s[MS_KEYTXT] = pool16(c, p, "key table");
}

// The image: header, then the sections 4-aligned in order, and the counts.
std::vector<uint8_t> mb_assemble(const mb_src &m, uint32_t irgpool, const mb_tree &t,
                                 const mb_sects &s)
{
    std::vector<uint8_t> img(MF_HEADER, 0);
    std::memcpy(img.data(), MF_VERSION, sizeof MF_VERSION);
    for (int k = 0; k < MS_COUNT; ++k) {
        img.resize(align4(static_cast<uint32_t>(img.size())), 0);
        wr_le32(&img[static_cast<size_t>(MF_SECT[k])], static_cast<uint32_t>(img.size()));
        img.insert(img.end(), s[k].begin(), s[k].end());
    }
    img.resize(align4(static_cast<uint32_t>(img.size())), 0);
    img[MF_CUTCNT] = static_cast<uint8_t>(m.cuts.size());
    wr_le32(&img[MF_IRGCNT], static_cast<uint32_t>(m.irg.size()));
    wr_le32(&img[MF_IRGPOOL], irgpool);
    wr_le32(&img[MF_NUMCNT], static_cast<uint32_t>(m.nums.size()));
    wr_le32(&img[MF_RULECNT], static_cast<uint32_t>(m.rules.size()));
    wr_le32(&img[MF_TREECNT], static_cast<uint32_t>(t.nodes.size()));
    wr_le32(&img[MF_CONDCNT], static_cast<uint32_t>(t.cond.size()));
    wr_le32(&img[MF_LETCNT], static_cast<uint32_t>(s[MS_LET].size() / MF_LETROW));
    wr_le32(&img[MF_KEYCNT], static_cast<uint32_t>(m.keys.size()));
    return img;
}

// ---- morph_rd.dic ------------------------------------------------------------

// Everything the morph_rd.dic source holds.
struct mrd_src {
    std::vector<std::pair<std::string, std::string>> endings[MRD_CLASSES];
    std::map<std::string, std::string> names;  // transformed key -> value
};

// The sections [endings 0-2] (ENDING REPLACEMENT) and [names] (KEY = VALUE)
// into m.  c.line is 0 afterwards.
void mrd_read(mb_ctx &c, std::string_view src, mrd_src &m)
{
    std::string sect;
    std::string_view rest = src, view;
    while (ejd_srcline(&rest, &c.line, &view)) {
        std::string ln(view);
        if (mb_section(c, ln, &sect)) {
            c.sect_line = c.line;
            continue;
        }
        if (sect.rfind("endings ", 0) == 0) {
            int k = std::atoi(sect.c_str() + 8);
            if (k < 0 || k >= MRD_CLASSES || sect.size() != 9)
                c.fail("ending classes are 0 to 2");
            std::vector<std::string> w = ejd_words(ln);
            need(c, w, 2, 2, "ENDING REPLACEMENT");
            m.endings[k].emplace_back(dash(w[0]), c.conv(dash(w[1])));
        } else if (sect == "names") {
            size_t eq = ln.find(" = ");
            if (eq == std::string::npos)
                c.fail("KEY = VALUE expected");
            std::string k = trim(ln.substr(0, eq)), v = c.conv(trim(ln.substr(eq + 3)));
            if (k.empty() || k.size() > 39)
                c.fail("key of 1 to 39 characters expected");
            if (!m.names.emplace(stored_text(k), v).second)
                c.fail("name listed twice: " + k);
        } else {
            c.fail_section(sect);
        }
    }
    c.line = 0;
}

// The class rows, the ending pairs and their texts (transformed).
void mrd_write_endings(const mb_ctx &c, const mrd_src &m, std::vector<uint8_t> *s)
{
    mb_pool et;
    uint32_t npair = 0;
    for (int k = 0; k < MRD_CLASSES; ++k) {
        put32(s[MRS_CLASS], npair);
        put32(s[MRS_CLASS], static_cast<uint32_t>(m.endings[k].size()));
        for (const auto &[e, r] : m.endings[k]) {
            uint32_t eo = et.add(stored_text(e)), ro = et.add(stored_text(r));
            if (et.s.size() > 0xFFFF)
                c.fail("ending texts over 65,535 bytes");
            uint8_t p[4];
            wr_le16(p, static_cast<uint16_t>(eo));
            wr_le16(p + 2, static_cast<uint16_t>(ro));
            s[MRS_PAIR].insert(s[MRS_PAIR].end(), p, p + 4);
            ++npair;
        }
    }
    s[MRS_ENDTXT] = bytes(et.s);
}

// The name blocks in key order, their index of first keys and the hash
// bitmap: the number of blocks.
uint32_t mrd_write_blocks(const mb_ctx &c, const mrd_src &m, std::vector<uint8_t> *s)
{
    mb_pool it;
    std::vector<uint8_t> bitmap(MRD_BITMAP, 0);
    std::vector<uint8_t> blk;
    std::vector<uint16_t> offs;
    uint32_t nblk = 0;
    auto flush = [&]() {
        if (offs.empty())
            return;
        blk.resize(MRD_BLOCK, 0);
        for (size_t k = 0; k < offs.size(); ++k)
            wr_be16(&blk[MRD_BLOCK - 1 - 2 * offs.size() + 2 * k], offs[k]);
        blk[MRD_BLOCK - 1] = static_cast<uint8_t>(offs.size());
        for (int k = 0; k < MRD_BLOCK; k += 4)
            blk[static_cast<size_t>(k)] = static_cast<uint8_t>(blk[static_cast<size_t>(k)] + MRD_KB);
        s[MRS_BLOCK].insert(s[MRS_BLOCK].end(), blk.begin(), blk.end());
        blk.clear();
        offs.clear();
        ++nblk;
    };
    for (const auto &[tk, v] : m.names) {
        size_t need_ = tk.size() + v.size() + 2;
        if (need_ + 3 > MRD_BLOCK)
            c.fail("name entry over one block: value of " + std::to_string(v.size()) + " bytes");
        if (blk.size() + need_ + 2 * (offs.size() + 1) + 1 > MRD_BLOCK || offs.size() == 255)
            flush();
        if (offs.empty())
            put32(s[MRS_INDEX], it.add(tk));
        offs.push_back(static_cast<uint16_t>(blk.size()));
        blk.insert(blk.end(), tk.begin(), tk.end());
        blk.push_back(0);
        blk.insert(blk.end(), v.begin(), v.end());
        blk.push_back(0);
        uint32_t h = mrd_hash(tk.c_str());
        bitmap[h / 8] = static_cast<uint8_t>(bitmap[h / 8] | (1u << (h % 8)));
    }
    flush();
    s[MRS_INDEXTXT] = bytes(it.s);
    s[MRS_BITMAP] = bitmap;
    return nblk;
}

} // namespace

int mbuild_morph(std::string_view src, const mb_opts &o, std::vector<uint8_t> *out,
                 std::string *err)
{
    mb_ctx c{&o};
    try {
        mb_src m;
        rd_source(c, src, m);
        mb_sects s;
        wr_cuts(c, m.cuts, s);
        uint32_t irgpool = wr_irregular(c, m.irg, s);
        wr_inflection(c, m.infl, s);
        wr_rules(c, m.rules, s);
        wr_numbers(c, m.nums, s);
        wr_words(c, m.wordlist, s);
        wr_prefixes(c, m.pfx, s);
        wr_suffixes(c, m.sfx, s);
        mb_tree t;
        wr_tree(c, m.root, &t, s);
        wr_names(c, m.names, s);
        wr_keys(c, m.keys, s);
        *out = mb_assemble(m, irgpool, t, s);
        return 0;
    } catch (const mb_err &e) {
        *err = e.msg;
        return 1;
    }
}

int mbuild_morphrd(std::string_view src, const mb_opts &o, std::vector<uint8_t> *out,
                   std::string *err)
{
    mb_ctx c{&o};
    try {
        mrd_src m;
        mrd_read(c, src, m);
        std::vector<uint8_t> s[MRD_SECTS];
        mrd_write_endings(c, m, s);
        uint32_t nblk = mrd_write_blocks(c, m, s);
        std::vector<uint8_t> img(MRD_HEADER, 0);
        std::memcpy(img.data(), MRD_VERSION, sizeof MRD_VERSION);
        wr_le32(&img[MRD_ORDER], 1);
        wr_le32(&img[MRD_NSECT], MRD_SECTS);
        for (int k = 0; k < MRD_SECTS; ++k) {
            img.resize(align4(static_cast<uint32_t>(img.size())), 0);
            wr_le32(&img[static_cast<size_t>(MRD_SECT + 8 * k)], static_cast<uint32_t>(img.size()));
            wr_le32(&img[static_cast<size_t>(MRD_SECT + 8 * k + 4)],
                    k == MRS_INDEX ? nblk : static_cast<uint32_t>(s[k].size()));
            img.insert(img.end(), s[k].begin(), s[k].end());
        }
        *out = std::move(img);
        return 0;
    } catch (const mb_err &e) {
        *err = e.msg;
        return 1;
    }
}
