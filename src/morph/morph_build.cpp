// Builder of morph.dic and morph_rd.dic: reads the sectioned sources of
// docs/morph-source.md line by line, checks every limit the layouts of
// morphfile_layout.h impose, and writes the images.  Errors name the source
// file and line.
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
    [[noreturn]] void fail(const std::string &m) const
    {
        throw mb_err{o->srcname + ":" + std::to_string(line) + ": " + m};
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

} // namespace

int mbuild_morph(std::string_view src, const mb_opts &o, std::vector<uint8_t> *out,
                 std::string *err)
{
    mb_ctx c{&o};
    try {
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
        std::vector<mb_block *> open{&root};
        std::vector<int> openline{0};  // where each open block began
        std::string sect;

        std::string_view rest = src, view;
        while (ejd_srcline(&rest, &c.line, &view)) {
            std::string ln(view);
            if (mb_section(c, ln, &sect)) {
                if (open.size() > 1)
                    c.fail("block of the tree not closed");
                continue;
            }
            std::vector<std::string> w = ejd_words(ln);
            if (sect == "words") {
                for (const auto &x : w) {
                    if (x.size() > 39)
                        c.fail("word over 39 characters: " + x);
                    wordlist.insert(x);
                }
            } else if (sect == "cut") {
                need(c, w, 4, 64, "WORD FIRST LENGTH PART...");
                if (w.size() > 3 + MF_CUTALT)
                    c.fail("more than 4 alternative parts: " + w[0]);
                mb_cut k{w[0], w[1], std::atoi(w[2].c_str()), {w.begin() + 3, w.end()}};
                if (k.len < 1 || k.len > 15 || k.len >= static_cast<int>(k.word.size()))
                    c.fail("first-position length must be 1-15 and below the word's length");
                for (const auto &a : k.alts)
                    if (a.size() > 39)
                        c.fail("part over 39 characters");
                cuts.push_back(k);
            } else if (sect == "inflection") {
                if (w[0] == "%double") {
                    need(c, w, 4, 4, "%double LETTERS ENDING CODE");
                    for (char l : w[1])
                        infl.push_back({std::string(2, l) + w[2], std::string(1, l), w[3]});
                } else {
                    need(c, w, 3, 3, "ENDING REPLACEMENT CODE");
                    if (dash(w[0]).empty())
                        c.fail("empty ending");
                    if (w[2].size() > 7)
                        c.fail("code over 7 characters");
                    infl.push_back({w[0], dash(w[1]), w[2]});
                }
            } else if (sect == "irregular") {
                size_t semi = ln.find(';');
                std::vector<std::string> h = ejd_words(ln.substr(0, semi));
                std::string opts = semi == std::string::npos ? "" : ln.substr(semi + 1);
                auto add = [&](const std::string &form, const std::string &base,
                               const std::string &more) {
                    mb_rec r;
                    r.line = c.line;
                    r.base = form;
                    r.hw = base;
                    rec_opts(c, &r, more + ";" + opts);
                    if (form.size() > 39 || base.size() > 39)
                        c.fail("word over 39 characters");
                    irg.push_back(r);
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
                } else if (h[0] == "%adj") {
                    need(c, h, 4, 4, "%adj BASE COMPARATIVE SUPERLATIVE");
                    add(h[2], h[1], "hpos=ad*;prop=(frm cmp)");
                    add(h[3], h[1], "hpos=ad*;prop=(frm sup)");
                } else {
                    need(c, h, 2, 2, "FORM BASE ; OPTIONS");
                    add(h[0], h[1], "");
                }
            } else if (sect == "tree") {
                std::string l = ln;
                if (l == "}") {
                    if (open.size() < 2)
                        c.fail("'}' without a block");
                    open.pop_back();
                    openline.pop_back();
                    continue;
                }
                bool one = false;  // when C { rule ... }
                if (l.rfind("when ", 0) == 0) {
                    size_t br = l.find('{');
                    if (br == std::string::npos)
                        c.fail("'{' missing");
                    std::string cs = trim(l.substr(5, br - 5));
                    std::string rest = trim(l.substr(br + 1));
                    auto b = std::make_unique<mb_block>();
                    mb_condparse cp{c, cs};
                    b->cond = cp.expr();
                    cp.blanks();
                    if (cp.i != cs.size())
                        c.fail("condition: unexpected '" + cs.substr(cp.i) + "'");
                    mb_block *bp = b.get();
                    open.back()->items.push_back({-1, std::move(b)});
                    open.push_back(bp);
                    openline.push_back(c.line);
                    if (rest.empty())
                        continue;
                    if (rest.back() != '}')
                        c.fail("one-line block must end with '}'");
                    l = trim(rest.substr(0, rest.size() - 1));
                    one = true;
                }
                if (l.rfind("rule ", 0) == 0) {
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
                    open.back()->items.push_back({static_cast<int>(rules.size()), nullptr});
                    rules.push_back(r);
                } else if (!l.empty()) {
                    c.fail("tree: when, rule or '}' expected");
                }
                if (one) {
                    open.pop_back();
                    openline.pop_back();
                }
            } else if (sect == "numbers") {
                need(c, w, 3, 3, "DIGITS CARDINAL ORDINAL");
                if (w[0].find_first_not_of("0123456789") != std::string::npos)
                    c.fail("digits expected: " + w[0]);
                nums.push_back({w[0], w[1], w[2]});
            } else if (sect == "prefix") {
                need(c, w, 2, 2, "PREFIX POS-PATTERN");
                pfx.emplace_back(w[0], w[1]);
            } else if (sect == "suffix") {
                need(c, w, 5, 5, "ENDING REPLACEMENT SUFFIX BASE-PATTERN POS");
                sfx.push_back({w[0], dash(w[1]), dash(w[2]), dash(w[3]), dash(w[4])});
            } else if (sect.rfind("name ", 0) == 0 || sect == "keys") {
                size_t eq = ln.find(" = ");
                std::string k = trim(ln.substr(0, eq)), v;
                if (eq != std::string::npos)
                    v = c.conv(trim(ln.substr(eq + 3)));
                if (k.size() > 131)
                    c.fail("key over 131 characters");
                if (sect == "keys") {
                    if (!keys.emplace(k, v).second)
                        c.fail("key listed twice: " + k);
                    continue;
                }
                int n = std::atoi(sect.c_str() + 5);
                if (n < 0 || n >= MF_NAMELISTS || sect.size() != 6)
                    c.fail("name lists are 0 to 4");
                if (!names[n].emplace(k, v).second)
                    c.fail("name listed twice: " + k);
            } else {
                c.fail(sect.empty() ? "line outside a section" : "unknown section [" + sect + "]");
            }
        }
        if (open.size() > 1) {
            c.line = openline.back();
            c.fail("block of the tree not closed");
        }
        c.line = 0;

        std::vector<uint8_t> s[MS_COUNT];
        auto pool16 = [&](const mb_pool &p, const char *what) {
            if (p.s.size() > 0x7FFF)
                c.fail(std::string(what) + ": texts over 32,767 bytes");
            return bytes(p.s);
        };

        // Cut words, sorted by word.
        std::sort(cuts.begin(), cuts.end(), [](auto &a, auto &b) { return a.word < b.word; });
        if (cuts.size() > 255)
            c.fail("more than 255 cut words");
        {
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
            s[MS_CUTTXT] = pool16(p, "cut words");
        }
        // Irregular records, sorted by headword (stable).
        std::stable_sort(irg.begin(), irg.end(), [](auto &a, auto &b) { return a.base < b.base; });
        uint32_t irgpool;
        {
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
            irgpool = static_cast<uint32_t>(p.s.size());
            s[MS_IRGTXT] = bytes(p.s);
        }
        // Inflection rows in table order, and the reversed-ending index.
        if (infl.size() > MF_INFLMAX)
            c.fail("more than 255 inflection rules");
        {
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
            put16(s[MS_INFL], -1);
            put16(s[MS_INFL], 0);
            s[MS_INFLTXT] = pool16(p, "inflection");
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
            s[MS_REVTXT] = pool16(rp, "reversed endings");
        }
        // Rules.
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
            s[MS_RULETXT] = pool16(p, "rules");
        }
        // Number words, sorted by cardinal word.
        std::sort(nums.begin(), nums.end(), [](auto &a, auto &b) { return a.card < b.card; });
        {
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
            put16(s[MS_NUM], -1);
            put16(s[MS_NUM], 0);
            s[MS_NUMTXT] = pool16(p, "number words");
        }
        // Word list.
        {
            mb_pool p;
            for (const auto &x : wordlist) {
                put16(s[MS_WORD], static_cast<int16_t>(p.add(x)));
                put16(s[MS_WORD], 0);
            }
            put16(s[MS_WORD], -1);
            put16(s[MS_WORD], 0);
            s[MS_WORDTXT] = pool16(p, "word list");
        }
        // Prefixes (sorted) and suffixation rules (table order).
        std::sort(pfx.begin(), pfx.end());
        {
            mb_pool p;
            for (const auto &[t, pat] : pfx) {
                uint32_t base = p.add(t), r = p.add(pat) - base;
                if (r > 255)
                    c.fail("prefix texts over 255 bytes");
                put16(s[MS_PFX], static_cast<int16_t>(base));
                s[MS_PFX].push_back(static_cast<uint8_t>(r));
                s[MS_PFX].push_back(0);
            }
            put16(s[MS_PFX], -1);
            put16(s[MS_PFX], 0);
            s[MS_PFXTXT] = pool16(p, "prefixes");
        }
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
            put16(s[MS_SFX], -1);
            put16(s[MS_SFX], 0);
            put32(s[MS_SFX], 0);
            s[MS_SFXTXT] = pool16(p, "suffixes");
        }
        // Rule tree and conditions.
        mb_tree t;
        t.chain(c, root);
        for (const auto &n : t.nodes) {
            put16(s[MS_TREE], n.cond);
            put16(s[MS_TREE], n.child);
            put16(s[MS_TREE], n.last);
            put16(s[MS_TREE], n.sib);
        }
        for (int16_t x : t.cond)
            put16(s[MS_COND], x);
        s[MS_CONDTXT] = bytes(t.ctext.s);
        // Name lists: transformed keys sorted by their stored bytes.
        {
            mb_pool p;
            for (int n = 0; n < MF_NAMELISTS; ++n) {
                std::vector<std::pair<std::string, std::string>> l;
                for (const auto &[k, v] : names[n]) {
                    std::string tk(k.size() + 1, '\0'), tv(v.size() + 1, '\0');
                    mt_text(k.c_str(), tk.data(), static_cast<int>(tk.size()), false);
                    mt_text(v.c_str(), tv.data(), static_cast<int>(tv.size()), false);
                    tk.resize(k.size());
                    tv.resize(v.size());
                    l.emplace_back(tk, tv);
                }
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
        // Key table.
        {
            mb_pool p;
            for (const auto &[k, v] : keys) {
                uint32_t off = p.add(k);
                p.s += v;
                p.s += '\0';
                put16(s[MS_KEY], static_cast<int16_t>(off));
            }
            s[MS_KEYTXT] = pool16(p, "key table");
        }

        // Assemble.
        std::vector<uint8_t> img(MF_HEADER, 0);
        std::memcpy(img.data(), MF_VERSION, sizeof MF_VERSION);
        for (int k = 0; k < MS_COUNT; ++k) {
            img.resize(align4(static_cast<uint32_t>(img.size())), 0);
            wr_le32(&img[static_cast<size_t>(MF_SECT[k])], static_cast<uint32_t>(img.size()));
            img.insert(img.end(), s[k].begin(), s[k].end());
        }
        img.resize(align4(static_cast<uint32_t>(img.size())), 0);
        img[MF_CUTCNT] = static_cast<uint8_t>(cuts.size());
        wr_le32(&img[MF_IRGCNT], static_cast<uint32_t>(irg.size()));
        wr_le32(&img[MF_IRGPOOL], irgpool);
        wr_le32(&img[MF_NUMCNT], static_cast<uint32_t>(nums.size()));
        wr_le32(&img[MF_RULECNT], static_cast<uint32_t>(rules.size()));
        wr_le32(&img[MF_TREECNT], static_cast<uint32_t>(t.nodes.size()));
        wr_le32(&img[MF_CONDCNT], static_cast<uint32_t>(t.cond.size()));
        wr_le32(&img[MF_LETCNT], static_cast<uint32_t>(s[MS_LET].size() / MF_LETROW));
        wr_le32(&img[MF_KEYCNT], static_cast<uint32_t>(keys.size()));
        *out = std::move(img);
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
        std::vector<std::pair<std::string, std::string>> endings[MRD_CLASSES];
        std::map<std::string, std::string> names;  // transformed key -> value
        std::string sect;
        std::string_view rest = src, view;
        while (ejd_srcline(&rest, &c.line, &view)) {
            std::string ln(view);
            if (mb_section(c, ln, &sect))
                continue;
            if (sect.rfind("endings ", 0) == 0) {
                int k = std::atoi(sect.c_str() + 8);
                if (k < 0 || k >= MRD_CLASSES || sect.size() != 9)
                    c.fail("ending classes are 0 to 2");
                std::vector<std::string> w = ejd_words(ln);
                need(c, w, 2, 2, "ENDING REPLACEMENT");
                endings[k].emplace_back(dash(w[0]), c.conv(dash(w[1])));
            } else if (sect == "names") {
                size_t eq = ln.find(" = ");
                if (eq == std::string::npos)
                    c.fail("KEY = VALUE expected");
                std::string k = trim(ln.substr(0, eq)), v = c.conv(trim(ln.substr(eq + 3)));
                if (k.empty() || k.size() > 39)
                    c.fail("key of 1 to 39 characters expected");
                std::string tk(k.size() + 1, '\0');
                mt_text(k.c_str(), tk.data(), static_cast<int>(tk.size()), false);
                tk.resize(k.size());
                if (!names.emplace(tk, v).second)
                    c.fail("name listed twice: " + k);
            } else {
                c.fail(sect.empty() ? "line outside a section" : "unknown section [" + sect + "]");
            }
        }
        c.line = 0;
        std::vector<uint8_t> s[MRD_SECTS];
        mb_pool et;
        uint32_t npair = 0;
        for (int k = 0; k < MRD_CLASSES; ++k) {
            put32(s[MRS_CLASS], npair);
            put32(s[MRS_CLASS], static_cast<uint32_t>(endings[k].size()));
            for (const auto &[e, r] : endings[k]) {
                std::string te(e.size() + 1, '\0'), tr(r.size() + 1, '\0');
                mt_text(e.c_str(), te.data(), static_cast<int>(te.size()), false);
                mt_text(r.c_str(), tr.data(), static_cast<int>(tr.size()), false);
                te.resize(e.size());
                tr.resize(r.size());
                uint32_t eo = et.add(te), ro = et.add(tr);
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
        // Blocks.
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
        for (const auto &[tk, v] : names) {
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
