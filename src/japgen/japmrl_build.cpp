// The generation-rule compiler.  Reads the source line by line (blocks
// `infl`, `morph`, `rules`, `sub` and the statements under the last
// `rules` or `sub`), then lays out the rule records: the rule sets first,
// in source order and chained from record 0, then the subroutines.
//
// Conditions are parsed into a small tree and written as condition records.
// The evaluator finds groups by depth alone and ends an alternative at a
// record with link 2 whose depth is that of the enclosing context, or that
// differs from the next record's depth.  The writer keeps to that reading:
//   - `and` between two groups of one level: an always-true test of TW
//     stands between them, so the first group ends before the second;
//   - `or` at the top level between two groups of one depth: an
//     always-false alternative (not TW) stands between them;
//   - `or` inside a group: each alternative starts and ends with a record
//     of the group's own depth (an always-true test of TW is added where it
//     would not), so no depth change is taken for an alternative's end by
//     an outer level.
#include "japgen/japmrl_build.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "env/srcline_build.h"
#include "japgen/japmrl_layout.h"

namespace {

// Thrown by the lexer, parser, readers and writers below to abandon the build. It carries only the
// reason; ejd_build_japmrl catches it and puts the source name and the current line number in
// front, so the line counter has to be right before anything that can throw.
struct bad {
    std::string why;
};

// ---------------------------------------------------------------- pools

struct pool {
    // NUL-terminated texts laid end to end. With an empty pool, adding "TW" gives offset 0 and the
    // next new text starts at 3.
    std::string bytes;
    // Offset of each text already stored. Equal texts share one offset, and compile_cond relies on
    // this when it compares operands by offset alone.
    std::map<std::string, uint16_t> at;
    // Upper limit on the pool's size, terminators included. It has to keep offsets within 16 bits,
    // because add narrows them to uint16_t.
    size_t room;
    const char *what;
    uint16_t add(const std::string &s)
    {
        auto it = at.find(s);
        if (it != at.end())
            return it->second;
        if (bytes.size() + s.size() + 1 > room)
            throw bad{std::string(what) + " over " + std::to_string(room) + " bytes"};
        uint16_t off = static_cast<uint16_t>(bytes.size());
        bytes += s;
        bytes += '\0';
        at[s] = off;
        return off;
    }
};

// ---------------------------------------------------------------- conditions

struct cnode {
    // LEAF is a comparison, an existence test or a label reference; AND and OR hold two or more
    // children; LDEF is a label definition around a single child.
    enum kind_t { LEAF, AND, OR, LDEF } type = LEAF;
    bool neg = false;                 // a negated group (AND, OR, LDEF)
    // leaf
    bool label = false;               // label reference
    bool lneg = false;                // bit 7: negated existence test or label
    std::string left, right;
    // The comparison operator. A plain "A=B" has op '=' and op2 0; "A!=B" has op '!' and op2 '='.
    // An op of 0 marks an existence test, and only then does lneg carry the negation of a test.
    char op = 0, op2 = 0;
    uint8_t rkind = JC_RFEAT;
    // AND / OR children; LDEF: name in left, child 0 the group
    std::vector<std::unique_ptr<cnode>> kids;
};
using cptr = std::unique_ptr<cnode>;

struct tok {
    enum { WORD, STR, LP, RP, DEF, OP, END } t;
    std::string s;
};

// Splits a condition text into tokens. Blanks separate tokens but are not required around
// parentheses, operators or quotes, so "A=B" gives three tokens plus END. Keywords such as "and"
// and "not" come out as plain WORD tokens, and the parser tells them apart.
std::vector<tok> lex_cond(const std::string &text)
{
    std::vector<tok> out;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '(') {
            out.push_back({tok::LP, "("});
            ++i;
        } else if (c == ')') {
            out.push_back({tok::RP, ")"});
            ++i;
        } else if (c == ':' && i + 1 < text.size() && text[i + 1] == '=') {
            // ":=" is the one place a colon is accepted outside quotes. A lone ':' falls through
            // to the word branch, matches no word character and is refused there.
            out.push_back({tok::DEF, ":="});
            i += 2;
        } else if (c == '=' || c == '<' || c == '>') {
            out.push_back({tok::OP, std::string(1, c)});
            ++i;
        } else if (c == '!') {
            if (i + 1 >= text.size() || !std::strchr("=<>", text[i + 1]))
                throw bad{"'!' must be followed by '=', '<' or '>'"};
            out.push_back({tok::OP, text.substr(i, 2)});
            i += 2;
        } else if (c == '"') {
            size_t e = text.find('"', i + 1);
            if (e == std::string::npos)
                throw bad{"unclosed quoted text"};
            // The quotes are dropped and there is no escape for a quote inside the text. The STR
            // type is what later makes the operand a literal instead of a feature.
            out.push_back({tok::STR, text.substr(i + 1, e - i - 1)});
            i = e + 1;
        } else {
            size_t e = i;
            while (e < text.size() && !std::strchr(" \t\r()\"=<>!:", text[e]))
                ++e;
            if (e == i)
                throw bad{std::string("unexpected '") + c + "' in condition"};
            out.push_back({tok::WORD, text.substr(i, e - i)});
            i = e;
        }
    }
    // The closing END token lets the parser look at the current token without a bounds check: no
    // parsing step advances past END, since each one that needs an operand throws on it.
    out.push_back({tok::END, ""});
    return out;
}

// Recursive-descent parser over the tokens. "or" binds loosest, then "and", then "not", so "not a
// and b or c" reads as ((not a) and b) or c. The caller must check that END is reached, because
// expr simply stops at a token it cannot use.
struct cparser {
    std::vector<tok> t;
    size_t i = 0;
    const tok &peek() const { return t[i]; }
    bool word(const char *w) const { return t[i].t == tok::WORD && t[i].s == w; }

    cptr expr()
    {
        // A single term is returned as it is, without an OR node around it, so redundant
        // parentheses add no nesting depth to the records.
        cptr a = conj();
        if (!word("or"))
            return a;
        auto n = std::make_unique<cnode>();
        n->type = cnode::OR;
        add(n.get(), std::move(a));
        while (word("or")) {
            ++i;
            add(n.get(), conj());
        }
        return n;
    }
    cptr conj()
    {
        cptr a = unary();
        if (!word("and"))
            return a;
        auto n = std::make_unique<cnode>();
        n->type = cnode::AND;
        add(n.get(), std::move(a));
        while (word("and")) {
            ++i;
            add(n.get(), unary());
        }
        return n;
    }
    // Adds a child, flattening an un-negated child of the same kind.
    static void add(cnode *n, cptr c)
    {
        // "a and (b and c)" becomes one AND with three children, which saves a depth level. A
        // negated child must stay a node of its own, since its negation applies to the group as a
        // whole.
        if (c->type == n->type && !c->neg) {
            for (auto &k : c->kids)
                n->kids.push_back(std::move(k));
        } else {
            n->kids.push_back(std::move(c));
        }
    }
    // "not" recurses, so it can be repeated; negate toggles, and "not not a" ends up as plain "a".
    cptr unary()
    {
        if (word("not")) {
            ++i;
            cptr c = unary();
            negate(c.get());
            return c;
        }
        return primary();
    }
    // Pushes a negation into the node in place. Groups flip neg; labels and existence tests flip
    // lneg; a comparison moves its operator to op2 behind '!', or back again, so "not A!=B"
    // becomes "A=B". A leaf therefore never gets neg set, which the writer depends on when it
    // tells terms from groups.
    static void negate(cnode *c)
    {
        if (c->type != cnode::LEAF) {
            c->neg = !c->neg;
        } else if (c->label || c->op == 0) {
            c->lneg = !c->lneg;
        } else if (c->op == '!') {
            c->op = c->op2;
            c->op2 = 0;
        } else {
            c->op2 = c->op;
            c->op = '!';
        }
    }
    // Parses one operand: a parenthesised condition, a label reference or definition, an existence
    // test, or a comparison. Words starting with '#' are labels, so they cannot serve as either
    // side of a comparison.
    cptr primary()
    {
        const tok &k = peek();
        if (k.t == tok::LP) {
            ++i;
            cptr e = expr();
            if (peek().t != tok::RP)
                throw bad{"unbalanced parentheses"};
            ++i;
            return e;
        }
        if (k.t != tok::WORD || k.s == "and" || k.s == "or")
            throw bad{k.t == tok::END ? "condition ends too early"
                                      : k.t == tok::RP ? "unbalanced parentheses" : "unexpected '" + k.s + "'"};
        ++i;
        if (k.s[0] == '#') {
            std::string name = k.s.substr(1);
            if (name.empty())
                throw bad{"empty label"};
            // The length limit leaves one byte of JM_LABELSZ for the terminator.
            if (name.size() >= JM_LABELSZ)
                throw bad{"label '" + name + "' over " + std::to_string(JM_LABELSZ - 1) + " bytes"};
            auto n = std::make_unique<cnode>();
            if (peek().t == tok::DEF) {
                ++i;
                if (peek().t != tok::LP)
                    throw bad{"a label definition needs '(' after ':='"};
                // The token is known to be '(', so this call takes the whole parenthesised
                // condition and its closing parenthesis. The child may turn out to be a single
                // leaf; the writer still gives it a level of its own.
                cptr g = primary();
                n->type = cnode::LDEF;
                n->left = name;
                n->kids.push_back(std::move(g));
                return n;
            }
            n->label = true;
            n->left = name;
            return n;
        }
        auto n = std::make_unique<cnode>();
        n->left = k.s;
        if (peek().t == tok::OP) {
            std::string op = peek().s;
            ++i;
            if (op.size() == 2) {
                n->op = '!';
                n->op2 = op[1];
            } else {
                n->op = op[0];
            }
            const tok &r = peek();
            if (r.t == tok::STR) {
                n->rkind = JC_RLIT;
            } else if (r.t == tok::WORD && r.s != "and" && r.s != "or" && r.s != "not" && r.s[0] != '#') {
                // Keywords and labels are refused as right operands, so "A= and B" is reported as
                // a missing operand. The same words in quotes are accepted as literals.
                n->rkind = JC_RFEAT;
            } else {
                throw bad{"comparison without a right operand"};
            }
            n->right = r.s;
            ++i;
        }
        return n;
    }
};

// One condition record being laid out.
struct crec {
    // The default record is thus an always-true test at depth 0, linked by AND, and padding
    // records start from it.
    const cnode *leaf = nullptr;   // nullptr: the TW test (always true; lneg: false)
    bool twneg = false;
    bool ldef = false;
    std::string lname;
    int depth = 0;
    // One record can open several levels at once when a group begins with another group. In "not
    // ((a or b) and c)" the record of a opens level 1, negated, and level 2, not negated.
    std::map<int, bool> opens;     // level -> negation of the groups this record opens
    uint8_t link = JC_LINK_AND;
};

// Turns the tree into a flat list of records with depth and link. alt and seq write at the current
// level, item decides whether a node needs a deeper level, and group opens that level. Each link
// describes how a record joins the one after it, so it is set when the following term is written;
// compile_cond closes the last one.
struct cwriter {
    std::vector<crec> recs;

    void tw(int depth, bool neg)
    {
        crec r;
        r.twneg = neg;
        r.depth = depth;
        recs.push_back(r);
    }

    // Writes c as one term of a conjunction at level k.
    void item(const cnode *c, int k)
    {
        if (c->type == cnode::LEAF && !c->neg) {
            crec r;
            r.leaf = c;
            r.depth = k;
            recs.push_back(r);
            return;
        }
        if (c->type == cnode::LDEF && !c->neg) {
            crec r;
            r.ldef = true;
            r.lname = c->left;
            r.depth = k;
            r.link = JC_LINK_LABEL;
            recs.push_back(r);
            // The body of a label sits one level below its label record even if it is a single
            // leaf, so its extent can be told by depth.
            group(c->kids[0].get(), k + 1, c->kids[0]->neg);
            return;
        }
        group(c, k + 1, c->neg);
    }
    // Writes c as a group of level lvl with negation neg.
    void group(const cnode *c, int lvl, bool neg)
    {
        if (lvl > JM_MAXDEPTH)
            throw bad{"condition nested deeper than " + std::to_string(JM_MAXDEPTH)};
        // Kept as an index, not a reference, because writing the group's contents can reallocate
        // recs.
        size_t start = recs.size();
        if (c->type == cnode::AND || c->type == cnode::OR) {
            seq(c, lvl);
        } else {
            if (c->type == cnode::LDEF) {
                crec r;
                r.ldef = true;
                r.lname = c->left;
                r.depth = lvl;
                r.link = JC_LINK_LABEL;
                recs.push_back(r);
                group(c->kids[0].get(), lvl + 1, c->kids[0]->neg);
            } else {
                crec r;
                r.leaf = c;
                r.depth = lvl;
                recs.push_back(r);
            }
        }
        // Recorded after the contents are written, on the group's first record. If an inner group
        // starts at the same record, its own entry is already there and both are kept.
        recs[start].opens[lvl] = neg;
    }
    // Writes the AND or OR node c at level k.
    void seq(const cnode *c, int k)
    {
        if (c->type == cnode::AND) {
            for (size_t n = 0; n < c->kids.size(); ++n) {
                size_t at = recs.size();
                const cnode *kid = c->kids[n].get();
                bool starts_group = !(kid->type == cnode::LEAF && !kid->neg) && !(kid->type == cnode::LDEF && !kid->neg);
                // Two neighbouring groups would otherwise run together at the same depth. "(a or
                // b) and (c or d)" is written as a and b at depth 1, the true test at depth 0,
                // then c and d at depth 1. ANDing a true test leaves the result unchanged.
                if (n > 0 && starts_group && recs.back().depth > k) {
                    recs.back().link = JC_LINK_AND;
                    tw(k, false);
                    at = recs.size();
                }
                // The previous term's last record takes the link, or the filler if one was just
                // added, which is why at is read again after tw.
                if (n > 0)
                    recs[at - 1].link = JC_LINK_AND;
                item(kid, k);
            }
            return;
        }
        for (size_t n = 0; n < c->kids.size(); ++n) {
            const cnode *kid = c->kids[n].get();
            if (n > 0) {
                // This reference must not be used once tw, alt or insert has run, since they can
                // move the records; the code below goes back to recs by index or back().
                crec &last = recs.back();
                if (k > 0) {
                    // The alternative just written ended inside a deeper group, so a true test at
                    // depth k follows it and carries the OR link. "not (not (b and c) or a)" gives
                    // b and c at depth 2, the filler at 1, then a at 1.
                    if (last.depth > k) {
                        last.link = JC_LINK_AND;
                        tw(k, false);
                    }
                    recs.back().link = JC_LINK_OR;
                    size_t at = recs.size();
                    alt(kid, k);
                    // The depth of the alternative's first record is known only after it is
                    // written, hence the insertion afterwards. "not (a or not (b and c))" gives a
                    // at depth 1, the filler at 1, then b and c at 2. Group openings recorded on
                    // the shifted record move with it.
                    if (recs[at].depth > k) {
                        crec pad;
                        pad.depth = k;
                        pad.link = JC_LINK_AND;
                        recs.insert(recs.begin() + static_cast<long>(at), pad);
                    }
                    continue;
                }
                last.link = JC_LINK_OR;
                size_t at = recs.size();
                alt(kid, k);
                // Top-level case. "not (a and b) or not (c and d)" has both groups at depth 1, so
                // a false test at depth 0 goes between them, linked by OR on both sides. A false
                // alternative cannot change the result, whereas a true one would satisfy the whole
                // condition.
                if (recs[at - 1].depth > 0 && recs[at].depth == recs[at - 1].depth) {
                    crec pad;
                    pad.twneg = true;
                    pad.depth = 0;
                    pad.link = JC_LINK_OR;
                    recs.insert(recs.begin() + static_cast<long>(at), pad);
                }
                continue;
            }
            alt(kid, k);
        }
    }
    // One alternative of an OR at level k.
    void alt(const cnode *c, int k)
    {
        // An un-negated AND is written straight at level k, because its AND links already hold the
        // alternative together. Only a negated one needs its own group.
        if (c->type == cnode::AND && !c->neg)
            seq(c, k);
        else
            item(c, k);
    }
};

// Compiles a condition text: the index of its first record in *cnds.
struct condtables {
    // Shared by the conditions of all rules. Records are appended for each condition, while
    // operand texts and result slots are reused across them.
    std::vector<jm_cnd> cnds;
    // Key of a cacheable test, mapped to the index of the first record that makes the same test.
    std::map<std::string, uint16_t> slots;
    pool left{{}, {}, 65535, "left-operand pool"};
    pool right{{}, {}, 65535, "right-operand pool"};
};

// An operand starting with '^' makes its record JC_UNCACHED in compile_cond, which keeps it out of
// the shared slots. A quoted right operand is not examined, since there '^' is just text.
bool reads_top(const std::string &f) { return !f.empty() && f[0] == '^'; }

int16_t compile_cond(const std::string &text, condtables *ct)
{
    cparser p;
    p.t = lex_cond(text);
    cptr root = p.expr();
    if (p.peek().t != tok::END)
        throw bad{p.peek().t == tok::RP ? "unbalanced parentheses" : "unexpected '" + p.peek().s + "'"};
    cwriter w;
    // Starting with alt at level 0 lets a top-level AND go without a group, so a simple "a and b"
    // has both records at depth 0.
    w.alt(root.get(), 0);
    w.recs.back().link = JC_LINK_END;
    size_t base = ct->cnds.size();
    if (base + w.recs.size() > 65535)
        throw bad{"more than 65,535 condition records"};
    // A rule stores the index of its first condition record as a signed 16-bit number with -1 for
    // no condition, so the start must stay within 32,767 even though the table may run on to
    // 65,535 records.
    if (base > 32767)
        throw bad{"more than 32,767 condition records before this condition"};
    for (size_t n = 0; n < w.recs.size(); ++n) {
        const crec &r = w.recs[n];
        jm_cnd c{};
        c.depth = static_cast<uint8_t>(r.depth);
        if (!r.opens.empty()) {
            // Packs the negations of the levels this record opens. The outermost one opened takes
            // bit depth - 1 and each deeper level the next lower bit. For the record of a in "not
            // ((a or b) and c)", depth is 2 and level 1 is negated, so bit 1 is set and neg is 2.
            int j = r.opens.begin()->first;
            for (auto [m, neg] : r.opens)
                if (neg)
                    c.neg |= static_cast<uint8_t>(1u << (r.depth - 1 - (m - j)));
        }
        c.link = r.link;
        uint16_t idx = static_cast<uint16_t>(base + n);
        if (r.ldef) {
            c.kind = JC_LABEL;
            c.left = ct->left.add(r.lname);
            c.slot = idx;
        } else if (!r.leaf) {
            c.kind = JC_TEST | (r.twneg ? JC_NEG : 0);
            c.left = ct->left.add("TW");
        } else if (r.leaf->label) {
            c.kind = JC_LABEL | (r.leaf->lneg ? JC_NEG : 0);
            c.left = ct->left.add(r.leaf->left);
            c.slot = idx;
        } else {
            const cnode &l = *r.leaf;
            bool top = reads_top(l.left) || (l.op && l.rkind == JC_RFEAT && reads_top(l.right));
            // JC_NEG is set only for existence tests; a negated comparison already says so through
            // op and op2.
            c.kind = (top ? JC_UNCACHED : JC_TEST) | (l.op == 0 && l.lneg ? JC_NEG : 0);
            c.left = ct->left.add(l.left);
            c.op = l.op;
            c.op2 = l.op2;
            if (l.op) {
                c.rkind = l.rkind;
                c.right = ct->right.add(l.right);
            }
            if (top)
                c.slot = idx;
        }
        // Identical tests share the slot of the first one: if records 4 and 9 both test A=B, both
        // get slot 4. The kind in the key includes the negation bit, so a test and its negation
        // keep separate slots. Labels and uncached tests use their own index instead.
        if ((c.kind & 0x7F) == JC_TEST) {
            std::string key = std::to_string(c.kind) + '\x01' + std::to_string(c.left) + '\x01' + c.op + c.op2 +
                              '\x01' + std::to_string(c.rkind) + '\x01' + std::to_string(c.right);
            auto it = ct->slots.find(key);
            if (it == ct->slots.end())
                it = ct->slots.emplace(key, idx).first;
            c.slot = it->second;
        }
        ct->cnds.push_back(c);
    }
    return static_cast<int16_t>(base);
}

// ---------------------------------------------------------------- source

struct stmt {
    int line;
    uint8_t stat;
    // Kept as text until the whole source has been read, so a statement may name a morpheme or
    // subroutine that is declared further down.
    std::string arg, list, cond;   // morpheme / feature / sub name; comparison list; condition text
    bool hascond = false;
};
struct block {
    int line;
    bool sub;
    std::string name;    // pattern or sub name
    std::string morph;   // dictionary-form morpheme
    std::vector<stmt> body;
};

// A TEXT word: `""` stands for the empty text.
std::string textword(const std::string &w) { return w == "\"\"" ? std::string() : w; }

// Throws unless s fits a field of size bytes with its terminator. The strcpy calls that fill table
// rows depend on this check coming first.
void fixed(const std::string &s, size_t size, const char *what)
{
    if (s.size() > size - 1)
        throw bad{std::string(what) + " '" + s + "' over " + std::to_string(size - 1) + " bytes"};
}

// Reads "N:TEXT" items into slots 1..maxn of tbl (size-byte fields).
void classed(const std::vector<std::string> &w, size_t from, size_t first, size_t maxn, char (*tbl)[JM_ENDSZ],
             const char *what)
{
    for (size_t k = from; k < w.size(); ++k) {
        size_t colon = w[k].find(':');
        if (colon == std::string::npos || colon == 0)
            throw bad{"'" + w[k] + "' is not CLASS:TEXT"};
        std::string num = w[k].substr(0, colon), text = w[k].substr(colon + 1);
        for (char c : num)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                throw bad{"'" + num + "' is not a class number"};
        size_t n = std::stoul(num);
        if (n < 1 || n > maxn)
            throw bad{"class " + num + " outside 1-" + std::to_string(maxn)};
        // An empty text after the colon is accepted and differs from the "-" that marks a slot not
        // given. If a class is listed twice, the later text wins.
        fixed(text, JM_ENDSZ, what);
        // first is the class number stored in row 0. For "1:TEXT" an infl row, with first 1, fills
        // entry 0, while a morph row, with first 0, fills entry 1 and leaves entry 0 at "-".
        std::strcpy(tbl[n - first], text.c_str());
    }
}

// Splits "... if COND": the statement words and the condition text.
void split_if(const std::string &line, std::string *head, std::string *cond, bool *has)
{
    size_t pos = std::string::npos;
    // the first " if " outside quotes
    bool q = false;
    for (size_t i = 0; i + 2 <= line.size(); ++i) {
        if (line[i] == '"')
            q = !q;
        // "if" counts only as a separate word: it needs a blank or the line start before it, and a
        // blank, '(' or the line end after it. "if(A=B)" is therefore split, but a name that
        // merely contains "if" is not.
        if (!q && line.compare(i, 2, "if") == 0 && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t') &&
            (i + 2 == line.size() || line[i + 2] == ' ' || line[i + 2] == '\t' || line[i + 2] == '(')) {
            pos = i;
            break;
        }
    }
    *has = pos != std::string::npos;
    *head = *has ? line.substr(0, pos) : line;
    *cond = *has ? line.substr(pos + 2) : "";
}

// Everything the source declares, gathered line by line.
struct jm_src {
    std::vector<jm_inflrow> infl;
    std::vector<jm_morphrow> morphs;
    // Name to row number. Rule records refer to morphemes by these numbers, so the rows must be
    // written to the image in the order they were read.
    std::map<std::string, int> morphix, inflix;
    std::vector<block> blocks;
};

// "infl CODE ENDING...": an inflection row.
void read_infl(const std::vector<std::string> &w, jm_src &m)
{
    if (w.size() < 2)
        throw bad{"infl needs a code"};
    fixed(w[1], JM_INFL_NAMESZ, "inflection code");
    if (m.inflix.count(w[1]))
        throw bad{"inflection code '" + w[1] + "' defined twice"};
    if (m.infl.size() >= JM_INFL_MAX)
        throw bad{"more than " + std::to_string(JM_INFL_MAX) + " infl rows"};
    jm_inflrow r{};
    std::strcpy(r.name, w[1].c_str());
    // Classes the line leaves out keep "-".
    for (auto &e : r.end)
        std::strcpy(e, "-");
    classed(w, 2, 1, JM_NCLASS, r.end, "ending");
    m.inflix[w[1]] = static_cast<int>(m.infl.size());
    m.infl.push_back(r);
}

// "morph NAME CLASS TEXT CONNECTION...": a morpheme row.
void read_morph(const std::vector<std::string> &w, jm_src &m)
{
    if (w.size() < 4)
        throw bad{"morph needs NAME CLASS TEXT"};
    fixed(w[1], JM_MORPH_NAMESZ, "morpheme name");
    if (m.morphix.count(w[1]))
        throw bad{"morpheme '" + w[1] + "' defined twice"};
    if (m.morphs.size() >= JM_MORPH_MAX)
        throw bad{"more than " + std::to_string(JM_MORPH_MAX) + " morph rows"};
    for (char c : w[2])
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw bad{"'" + w[2] + "' is not a class number"};
    // The length is tested first, so stoi sees at most two digits and cannot overflow.
    if (w[2].size() > 2 || std::stoi(w[2]) > 15)
        throw bad{"morpheme class " + w[2] + " over 15"};
    jm_morphrow r{};
    std::strcpy(r.name, w[1].c_str());
    r.cls = static_cast<uint8_t>(std::stoi(w[2]));
    std::string text = textword(w[3]);
    fixed(text, JM_MORPH_TEXTSZ, "morpheme text");
    std::strcpy(r.text, text.c_str());
    for (auto &e : r.conn)
        std::strcpy(e, "-");
    classed(w, 4, 0, JM_NCONN - 1, r.conn, "connection");
    m.morphix[w[1]] = static_cast<int>(m.morphs.size());
    m.morphs.push_back(r);
}

// "rules PATTERN [MORPH]" or "sub NAME": a block the statements after it
// go into.
void read_block(const std::vector<std::string> &w, int lineno, jm_src &m)
{
    bool sub = w[0] == "sub";
    if (w.size() < 2 || w.size() > (sub ? 2u : 3u))
        throw bad{sub ? "sub needs one NAME" : "rules needs PATTERN [MORPH]"};
    // Only subroutines need unique names, because call looks them up by name. Rule sets with the
    // same pattern may repeat.
    if (sub)
        for (const block &b : m.blocks)
            if (b.sub && b.name == w[1])
                throw bad{"sub '" + w[1] + "' defined twice"};
    m.blocks.push_back(block{lineno, sub, w[1], w.size() > 2 ? w[2] : "", {}});
}

// A statement of the last block: "KEYWORD ARGS [if CONDITION]".
void read_stmt(const std::string &kw, const std::string &line, int lineno, jm_src &m)
{
    if (m.blocks.empty())
        throw bad{"statement '" + kw + "' outside rules or sub"};
    std::string head, cond;
    bool has;
    split_if(line, &head, &cond, &has);
    std::vector<std::string> hw = ejd_words(head);
    stmt s{lineno, 0, "", "", cond, has};
    // The count includes the keyword itself, so "tw" alone is 1.
    auto need = [&](size_t n, const char *form) {
        if (hw.size() != n)
            throw bad{std::string("usage: ") + form};
    };
    if (kw == "tw") {
        need(1, "tw [if CONDITION]");
        // A conditional "tw" is stored as a push with no morpheme name, which stmt_rule turns into
        // JM_TWENTRY. Only the unconditional form stays JR_TW, and write_rules relies on that
        // difference.
        s.stat = has ? JR_PUSH : JR_TW;
    } else if (kw == "push" || kw == "swap") {
        need(2, "push|swap MORPHEME [if CONDITION]");
        s.stat = kw == "push" ? JR_PUSH : JR_SWAP;
        s.arg = hw[1];
    } else if (kw == "feature") {
        if (hw.size() != 2 && !(hw.size() == 4 && hw[2] == "in"))
            throw bad{"usage: feature EXPR [in LIST] [if CONDITION]"};
        s.stat = JR_FEAT;
        s.arg = hw[1];
        if (hw.size() == 4)
            s.list = hw[3];
    } else if (kw == "alt" || kw == "altswap") {
        need(2, "alt|altswap MORPHEME|none [if CONDITION]");
        const std::vector<stmt> &b = m.blocks.back().body;
        // Alternatives must directly follow their feature statement or another alternative of it;
        // any other statement in between ends the run.
        if (b.empty() || (b.back().stat != JR_FEAT && b.back().stat != JR_ALT && b.back().stat != JR_ALTSWAP))
            throw bad{kw + " without a feature statement before it"};
        s.stat = kw == "alt" ? JR_ALT : JR_ALTSWAP;
        s.arg = hw[1];
    } else if (kw == "test") {
        need(1, "test if CONDITION");
        if (!has)
            throw bad{"test needs a condition"};
        s.stat = JR_TEST;
    } else if (kw == "call") {
        need(2, "call SUB [if CONDITION]");
        s.stat = JR_CALL;
        s.arg = hw[1];
    } else if (kw == "return") {
        need(1, "return");
        if (has)
            throw bad{"return takes no condition"};
        s.stat = JR_RETURN;
    } else {
        throw bad{"unknown statement '" + kw + "'"};
    }
    if (has && ejd_words(cond).empty())
        throw bad{"'if' without a condition"};
    m.blocks.back().body.push_back(s);
}

// The whole source into m, *lineno counting the lines read.  Blank lines
// and '#' comments are passed over before any conversion, so a comment
// may hold any text; every other line is converted (or, with no
// converter, must be ASCII).
void read_source(std::string_view src, ejd_conv_fn conv, int *lineno, jm_src &m)
{
    std::string_view raw;
    while (ejd_srcline(&src, lineno, &raw)) {
        std::string line;
        if (conv) {
            if (!conv(raw, &line))
                throw bad{"text without an EUC-JP form"};
        } else {
            for (char c : raw)
                if (static_cast<unsigned char>(c) >= 0x80)
                    throw bad{"non-ASCII text and no converter"};
            line.assign(raw);
        }
        std::vector<std::string> w = ejd_words(line);
        if (w.empty())
            continue;
        // infl and morph lines do not close a block: statements after them still go to the last
        // rules or sub.
        const std::string &kw = w[0];
        if (kw == "infl")
            read_infl(w, m);
        else if (kw == "morph")
            read_morph(w, m);
        else if (kw == "rules" || kw == "sub")
            read_block(w, *lineno, m);
        else
            read_stmt(kw, line, *lineno, m);
    }
}

// The order of the blocks in the image (rule sets, then subroutines) and
// the record number of each subroutine in *subat.
std::vector<const block *> block_order(const std::vector<block> &blocks, int *lineno,
                                       std::map<std::string, uint16_t> *subat)
{
    std::vector<const block *> order;
    for (const block &b : blocks)
        if (!b.sub)
            order.push_back(&b);
    for (const block &b : blocks)
        if (b.sub)
            order.push_back(&b);
    size_t nrec = 0;
    for (const block *b : order) {
        // A subroutine's number is the position of its head record, taken before its own records
        // are counted. If one rule set with three statements comes first, it fills records 0 to 3
        // and the subroutine starts at 4. write_rules must emit exactly one head per block and one
        // record per statement, or calls would land on the wrong record.
        if (b->sub)
            (*subat)[b->name] = static_cast<uint16_t>(nrec);
        nrec += 1 + b->body.size();
        if (nrec > JM_RULE_MAX) {
            *lineno = b->line;
            throw bad{"more than " + std::to_string(JM_RULE_MAX) + " rule records"};
        }
    }
    return order;
}

// What the rule records are written with.
struct jm_out {
    // Only a reference is kept, so the jm_src must outlive this object and stay unchanged while
    // the records are written.
    const jm_src &m;
    std::map<std::string, uint16_t> subat;
    pool rpool{{}, {}, JM_POOL_MAX, "rule pool"};
    condtables ct;
    std::vector<jm_rule> rules;

    explicit jm_out(const jm_src &src) : m(src) {}
    uint16_t morphno(const std::string &name) const
    {
        auto it = m.morphix.find(name);
        if (it == m.morphix.end())
            throw bad{"unknown morpheme '" + name + "'"};
        return static_cast<uint16_t>(it->second);
    }
};

// The record of statement k of block b.
jm_rule stmt_rule(jm_out &o, const block &b, size_t k)
{
    const stmt &s = b.body[k];
    // Starts with no value, no next and no condition; the cases below fill in what the statement
    // needs. test and return need nothing more than this and the condition.
    jm_rule r{s.stat, 0, JM_NONE, -1};
    if (s.hascond)
        r.cond = compile_cond(s.cond, &o.ct);
    switch (s.stat) {
    case JR_TW:
        // The dictionary-form morpheme of "rules PATTERN MORPH" is attached to the set's first
        // statement, which write_rules has already checked to be an unconditional tw.
        if (k == 0 && !b.morph.empty())
            r.next = o.morphno(b.morph);
        break;
    case JR_PUSH:
        r.value = s.arg.empty() ? JM_TWENTRY : o.morphno(s.arg);
        break;
    case JR_SWAP:
        r.value = o.morphno(s.arg);
        break;
    case JR_ALT:
    case JR_ALTSWAP:
        r.value = s.arg == "none" ? JM_ALTNONE : o.morphno(s.arg);
        break;
    case JR_FEAT:
        // A feature statement uses next for the offset of its comparison list, while tw uses it
        // for a morpheme number and call for a record number. What next means therefore depends on
        // the statement kind.
        r.value = o.rpool.add(s.arg);
        if (!s.list.empty())
            r.next = o.rpool.add(s.list);
        break;
    case JR_CALL: {
        auto it = o.subat.find(s.arg);
        if (it == o.subat.end())
            throw bad{"undefined sub '" + s.arg + "'"};
        r.next = it->second;
        break;
    }
    default:
        break;
    }
    return r;
}

// The rule records of the blocks in `order`: each block's head, its rule
// sets chained from record 0, then its statements.
void write_rules(jm_out &o, const std::vector<const block *> &order, int *lineno)
{
    // Index of the previous rule set's head, whose next is filled in when the following set
    // begins. The last set keeps JM_NONE, and subroutine heads stay out of the chain. An index is
    // used because the vector moves as it grows.
    int lasthead = -1;
    for (const block *b : order) {
        *lineno = b->line;
        jm_rule h{JR_HEAD, o.rpool.add(b->name), JM_NONE, -1};
        if (!b->sub) {
            if (lasthead >= 0)
                o.rules[lasthead].next = static_cast<uint16_t>(o.rules.size());
            lasthead = static_cast<int>(o.rules.size());
        }
        o.rules.push_back(h);
        if (!b->morph.empty()) {
            if (b->body.empty() || b->body[0].stat != JR_TW)
                throw bad{"the dictionary-form morpheme needs 'tw' without a condition as the set's first statement"};
        }
        for (size_t k = 0; k < b->body.size(); ++k) {
            *lineno = b->body[k].line;
            o.rules.push_back(stmt_rule(o, *b, k));
        }
    }
}

// The image: each table behind its u16 count.
void write_image(const jm_out &o, std::vector<uint8_t> *out)
{
    std::vector<uint8_t> &img = *out;
    img.clear();
    // Row tables are counted in rows, text pools in bytes. The limits enforced earlier keep the
    // condition and operand counts within 16 bits.
    auto count = [&](size_t n) {
        uint8_t b[2];
        wr_le16(b, static_cast<uint16_t>(n));
        img.insert(img.end(), b, b + 2);
    };
    auto rows = [&](const auto &v, size_t size, auto put) {
        count(v.size());
        for (const auto &r : v) {
            // The image is enlarged first and the address taken afterwards, since resize may move
            // the bytes. Each put function writes its row in place within the size bytes reserved
            // for it.
            size_t at = img.size();
            img.resize(at + size);
            put(img.data() + at, r);
        }
    };
    auto bytes = [&](const std::string &s) {
        count(s.size());
        img.insert(img.end(), s.begin(), s.end());
    };
    // The tables carry no tags, so their order here is part of the format and a reader has to take
    // them in the same sequence.
    rows(o.m.infl, JM_INFL_ROW, jm_put_infl);
    rows(o.m.morphs, JM_MORPH_ROW, jm_put_morph);
    rows(o.rules, JM_RULE_REC, jm_put_rule);
    bytes(o.rpool.bytes);
    rows(o.ct.cnds, JM_COND_REC, jm_put_cnd);
    bytes(o.ct.left.bytes);
    bytes(o.ct.right.bytes);
}

} // namespace

// Reads the source completely, numbers the blocks, writes the records and finally the image.
// Returns 0, or 1 with *err set to "name:line: reason". The image is written only after the checks
// that throw bad have passed, so such a failure leaves *out as it was.
int ejd_build_japmrl(std::string_view src, ejd_conv_fn conv, const std::string &srcname,
                     std::vector<uint8_t> *out, std::string *err)
{
    // Shared by the stages: reading counts it up, and the later stages set it back to the block or
    // statement they are working on, so an unknown morpheme is reported at the line that uses it.
    int lineno = 0;
    try {
        jm_src m;
        read_source(src, conv, &lineno, m);
        jm_out o{m};
        // Must come before write_rules, because a call may name a subroutine whose records have
        // not been written yet.
        std::vector<const block *> order = block_order(m.blocks, &lineno, &o.subat);
        write_rules(o, order, &lineno);
        write_image(o, out);
    } catch (const bad &b) {
        *err = srcname + ":" + std::to_string(lineno) + ": " + b.why;
        return 1;
    }
    return 0;
}
