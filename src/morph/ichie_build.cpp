// Compiler of the ordering rule language into rule programs and the
// ordering rule file ichie.dic, and the dump back to source.
//
// Source (docs/rules.md): lines `common|final|lexical NAME EXPR`, an EXPR
// running over several lines until its parentheses close:
//   (if A B [C])  (and A B ...)  (or A B ...)  (both A B ...)
//   (find "T")    (test "T")     (do "T")
// and/or/both with more than two operands nest to the right.  Leaf texts
// are checked with the evaluator's readers; the node test after "%" of a
// find or test text is compiled here from its readable form
//   NAME=V | NAME!=V joined by & and | (& binds tighter), groups (...)
//   joined by && and ||, further elements `with any|sameword|otherword|
//   samespan ITEMS`.
#include <cstring>
#include <set>

#include "morph/ichie_layout.h"
#include "morph/ichiod.h"
#include "morph/lextbl_layout.h"
#include "morph/rules_build.h"

namespace {

// Items whose names are built in. item_number and item_name both search this table, so an entry
// added here works for compiling and dumping alike.
const struct {
    const char *name;
    int num;
} fixed_items[] = {
    {"sw", ICH_IT_SW},         {"pos", ICH_IT_POS},       {"katsuyo", ICH_IT_KATSUYO},
    {"keitai", ICH_IT_KEITAI}, {"number", ICH_IT_NUMBER}, {"gender", ICH_IT_GENDER},
    {"swcnt", ICH_IT_SWCNT},   {"merge", ICH_IT_MERGE},   {"flag", ICH_IT_FLAG},
};

// Selector words of the further elements of a node test. The codes must not be 0, because
// nt_compile takes 0 as "not found" and gives it to the first element.
const struct {
    const char *name;
    uint16_t sel;
} selectors[] = {
    {"any", ICH_SEL_ANY},
    {"sameword", ICH_SEL_SAMEWORD},
    {"otherword", ICH_SEL_OTHERWORD},
    {"samespan", ICH_SEL_SAMESPAN},
};

// Built-in names are tried first, so a table name spelled the same is not reached. Empty table
// slots are skipped, and -1 reports an unknown name.
int item_number(const std::string &name, const ichc_names &names)
{
    for (const auto &f : fixed_items)
        if (name == f.name)
            return f.num;
    for (int i = 0; i < LXT_NAMES; ++i)
        if (!names.name[i].empty() && names.name[i] == name)
            return i;
    return -1;
}

std::string item_name(int num, const ichc_names &names)
{
    for (const auto &f : fixed_items)
        if (num == f.num)
            return f.name;
    return num >= 0 && num < LXT_NAMES ? names.name[num] : std::string();
}

// One NAME=V comparison before encoding. The OR and GROUP bits describe the join in front of this
// item, not the one after it.
struct ntitem {
    int num;
    uint16_t bits;   // ICH_IT_NEG | ICH_IT_OR | ICH_IT_GROUP
    std::string value;
};

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Parses one element's items (blanks already removed).
bool parse_items(const std::string &s, const ichc_names &names, std::vector<ntitem> *items, std::string *err)
{
    size_t i = 0;
    // Holds the join just read until the next item is stored. In (pos=1|sw=2)&&(flag=3) the pos
    // item gets no join bit, sw gets ICH_IT_OR and flag gets ICH_IT_GROUP.
    uint16_t next_bits = 0;
    bool first_group = true;
    while (i < s.size()) {
        bool paren = s[i] == '(';
        if (paren)
            ++i;
        // The join between groups belongs to the first item of the new group. The first group has
        // nothing before it and gets 0.
        uint16_t join = first_group ? 0 : next_bits;
        first_group = false;
        bool first_item = true;
        for (;;) {
            size_t st = i;
            while (i < s.size() && is_name_char(s[i]))
                ++i;
            std::string name = s.substr(st, i - st);
            bool neg = false;
            if (i + 1 < s.size() && s[i] == '!' && s[i + 1] == '=') {
                neg = true;
                i += 2;
            } else if (i < s.size() && s[i] == '=') {
                ++i;
            } else {
                *err = "node test: expected NAME=VALUE or NAME!=VALUE at '" + s.substr(st) + "'";
                return false;
            }
            int num = item_number(name, names);
            if (num < 0) {
                *err = "node test: unknown name '" + name + "'";
                return false;
            }
            size_t vs = i;
            // A value runs up to the next operator or parenthesis, so it may be empty but cannot
            // contain &, |, ( or ).
            while (i < s.size() && s[i] != '&' && s[i] != '|' && s[i] != ')' && s[i] != '(')
                ++i;
            ntitem it{num, uint16_t((neg ? ICH_IT_NEG : 0) | (first_item ? join : 0)), s.substr(vs, i - vs)};
            if (!first_item)
                it.bits |= next_bits;
            items->push_back(it);
            first_item = false;
            if (i >= s.size())
                break;
            if (s[i] == ')') {
                if (!paren) {
                    *err = "node test: ')' without '('";
                    return false;
                }
                ++i;
                // Clearing the flag records that the group was closed. If the text ends first the
                // flag stays set, and the check after the loop reports the missing parenthesis.
                paren = false;
                break;
            }
            if (s[i] == '(') {
                *err = "node test: '(' inside a group";
                return false;
            }
            bool two = i + 1 < s.size() && s[i + 1] == s[i];
            // A doubled operator ends a group written without parentheses, so pos=1&&sw=2 forms
            // two groups. The operator is left unread for the code after the loop.
            if (two && !paren) {
                break;   // a group join, read below
            }
            if (two) {
                *err = "node test: '&&' or '||' inside a group";
                return false;
            }
            // A single operator joins items within the group. If the text ends right after it, the
            // outer loop ends the item loop's next pass with an empty name and thus the NAME=VALUE
            // error.
            next_bits = s[i] == '|' ? ICH_IT_OR : 0;
            ++i;
        }
        if (paren) {
            *err = "node test: '(' without ')'";
            return false;
        }
        if (i >= s.size())
            break;
        // Between groups only a doubled operator is accepted, so (pos=1)&sw=2 is an error.
        if (i + 1 < s.size() && (s[i] == '&' || s[i] == '|') && s[i + 1] == s[i]) {
            next_bits = uint16_t(ICH_IT_GROUP | (s[i] == '|' ? ICH_IT_OR : 0));
            i += 2;
            if (i >= s.size()) {
                *err = "node test: nothing after '" + s.substr(i - 2, 2) + "'";
                return false;
            }
        } else {
            *err = "node test: expected '&&' or '||' at '" + s.substr(i) + "'";
            return false;
        }
    }
    return true;
}

// Compiles a readable node test into its bytes.
bool nt_compile(const std::string &src, const ichc_names &names, std::string *out, std::string *err)
{
    // Split into blank-separated words, then into elements at "with".
    std::vector<std::string> w;
    for (size_t i = 0; i < src.size();) {
        while (i < src.size() && (src[i] == ' ' || src[i] == '\t' || src[i] == '\n'))
            ++i;
        size_t j = i;
        while (j < src.size() && src[j] != ' ' && src[j] != '\t' && src[j] != '\n')
            ++j;
        if (j > i)
            w.push_back(src.substr(i, j - i));
        i = j;
    }
    struct elem {
        uint16_t sel;
        std::string text;
    };
    // The first element exists from the start with selector 0, as it has no "with" in front. Each
    // "with" adds one more.
    std::vector<elem> elems{{0, ""}};
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == "with") {
            if (i + 1 >= w.size()) {
                *err = "node test: 'with' without a selector";
                return false;
            }
            const std::string &sel = w[++i];
            uint16_t code = 0;
            for (const auto &s : selectors)
                if (sel == s.name)
                    code = s.sel;
            if (!code) {
                *err = "node test: unknown selector '" + sel + "' (any, sameword, otherword, samespan)";
                return false;
            }
            elems.push_back({code, ""});
        } else {
            // Words are glued together without blanks, so "pos = 1" reads as pos=1. A blank inside
            // a value is lost in the same way.
            elems.back().text += w[i];
        }
    }
    if (elems.size() > size_t(ICH_MAXELEM)) {
        *err = "node test: more than 8 elements";
        return false;
    }
    // The encoded test starts with three zero bytes and the element count in byte 3. Then come the
    // words of all elements, and after them the value texts, which are gathered separately because
    // their start is known only at the end.
    std::string head(3, '\0'), values;
    head += char(elems.size());
    for (const elem &e : elems) {
        std::vector<ntitem> items;
        if (!parse_items(e.text, names, &items, err))
            return false;
        if (items.size() > size_t(ICH_MAXITEMS)) {
            *err = "node test: more than 10 items in one element";
            return false;
        }
        // The length counts the header word itself, the items and a closing zero word. Two items
        // give 4; a full element of 10 items has no closing word and gives 11.
        uint16_t nwords = uint16_t(1 + items.size() + (items.size() < size_t(ICH_MAXITEMS) ? 1 : 0));
        uint16_t hdr = uint16_t(e.sel | nwords);
        head += char(hdr >> 8);
        head += char(hdr & 0xFF);
        for (const ntitem &it : items) {
            // Value positions count from 1 so that a low byte of 0 can mean the end of the items.
            // With the values "12" and "3", the first is at 1 and the second at 4, after two
            // characters and a NUL. A position must fit in one byte, hence the limit of 255.
            size_t k = values.size() + 1;
            if (k > 255) {
                *err = "node test: value texts longer than 254 bytes";
                return false;
            }
            values += it.value;
            values += '\0';
            // The low byte is the value position, the item number sits above it from bit 8, and
            // the negation and join flags are added on top.
            uint16_t word = uint16_t(k | (it.num << 8) | it.bits);
            head += char(word >> 8);
            head += char(word & 0xFF);
        }
        if (items.size() < size_t(ICH_MAXITEMS))
            head += std::string(2, '\0');
    }
    *out = head + values;
    return true;
}

// The readable form of node-test bytes; false when they are malformed.
bool nt_decompile(std::string_view b, const ichc_names &names, std::string *out)
{
    // Byte 3 is the element count. Where char is signed, a byte of 128 or more is negative here
    // and fails the lower bound.
    if (b.size() < 4 || b[3] < 1 || b[3] > ICH_MAXELEM)
        return false;
    int count = b[3];
    size_t pos = 4;
    struct raw {
        uint16_t sel;
        std::vector<uint16_t> words;
    };
    std::vector<raw> elems;
    for (int e = 0; e < count; ++e) {
        if (pos + 2 > b.size())
            return false;
        uint16_t hdr = rd_be16(reinterpret_cast<const uint8_t *>(b.data() + pos));
        size_t len = hdr & ICH_ELEN_MASK;
        // A length of 0 is malformed because the length includes the header word. The second test
        // keeps all the element's words inside the input before they are read.
        if (len < 1 || pos + 2 * len > b.size())
            return false;
        raw r{uint16_t(hdr & ICH_SEL_MASK), {}};
        for (size_t k = 1; k < len; ++k) {
            uint16_t wd = rd_be16(reinterpret_cast<const uint8_t *>(b.data() + pos + 2 * k));
            // A zero position byte closes the item list early. The step to the next element still
            // uses the full length from the header.
            if ((wd & 0xFF) == 0)
                break;
            r.words.push_back(wd);
        }
        elems.push_back(r);
        pos += 2 * len;
    }
    // The value texts start where the last element ends, so this is known only once every element
    // has been walked.
    size_t area = pos;
    out->clear();
    for (size_t e = 0; e < elems.size(); ++e) {
        const raw &r = elems[e];
        if (e) {
            const char *sel = nullptr;
            for (const auto &s : selectors)
                if (r.sel == s.sel)
                    sel = s.name;
            if (!sel)
                return false;
            *out += std::string(" with ") + sel + (r.words.empty() ? "" : " ");
        }
        // Parentheses are printed only when some item starts a new group. A single group comes out
        // bare, and both forms compile to the same bytes.
        bool groups = false;
        for (uint16_t wd : r.words)
            groups |= (wd & ICH_IT_GROUP) != 0;
        if (groups)
            *out += "(";
        for (size_t k = 0; k < r.words.size(); ++k) {
            uint16_t wd = r.words[k];
            if (k) {
                // The join bits of the first item are not looked at, since nothing stands before
                // it. A group join closes one parenthesis and opens the next.
                if (wd & ICH_IT_GROUP)
                    *out += (wd & ICH_IT_OR) ? ")||(" : ")&&(";
                else
                    *out += (wd & ICH_IT_OR) ? "|" : "&";
            }
            std::string nm = item_name((wd >> 8) & 0x1F, names);
            // Undoes the 1-based position: a low byte of 1 is the first byte of the value area.
            size_t v = area + (wd & 0xFF) - 1;
            if (nm.empty() || v >= b.size())
                return false;
            // The value must end in a NUL inside the input; otherwise the bytes are malformed.
            size_t end = b.find('\0', v);
            if (end == std::string_view::npos)
                return false;
            *out += nm + ((wd & ICH_IT_NEG) ? "!=" : "=") + std::string(b.substr(v, end - v));
        }
        if (groups)
            *out += ")";
    }
    return true;
}

// ---- rule source reader ----------------------------------------------------

struct token {
    enum { OPEN, CLOSE, ATOM, STRING, END } kind;
    std::string text;
    int line;
};

// Splits rule source into tokens and counts lines for error messages. It holds a view, so the
// source text must outlive it.
struct lexer {
    std::string_view s;
    size_t i = 0;
    int line = 1;
    std::string err;

    // Next token; END at the end; ATOM with empty text and err set on a bad string.
    token next()
    {
        for (;;) {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) {
                if (s[i] == '\n')
                    ++line;
                ++i;
            }
            // Both # and ; start a comment when they stand where a token could begin. The newline
            // is left in place so that the blank loop counts it.
            if (i < s.size() && (s[i] == '#' || s[i] == ';')) {
                while (i < s.size() && s[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        if (i >= s.size())
            return {token::END, "", line};
        char c = s[i];
        if (c == '(' || c == ')') {
            ++i;
            return {c == '(' ? token::OPEN : token::CLOSE, std::string(1, c), line};
        }
        if (c == '"') {
            int l = line;
            std::string t;
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\n') {
                    err = "string runs past the end of its line";
                    return {token::ATOM, "", l};
                }
                // A backslash is dropped only before a quote or another backslash. Before any
                // other character it stays in the text, so "a\n" keeps both characters.
                if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\'))
                    ++i;
                t += s[i++];
            }
            if (i >= s.size()) {
                err = "string not closed";
                return {token::ATOM, "", l};
            }
            ++i;
            return {token::STRING, t, l};
        }
        // An atom ends at a blank, a parenthesis or a quote, so # and ; inside it are ordinary
        // characters. It has at least one character here, which is why an empty ATOM can stand for
        // a bad string.
        size_t st = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n' && s[i] != '(' &&
               s[i] != ')' && s[i] != '"')
            ++i;
        return {token::ATOM, std::string(s.substr(st, i - st)), line};
    }
};

// Recursive-descent compiler for one source text. Each expression is compiled as a program of its
// own, with offsets counted from its first byte, and is moved into place when its parent is built.
struct compiler {
    lexer lx;
    const ichc_names *names;
    ejd_conv_fn conv;
    std::string srcname;
    std::string err;
    int errline = 0;

    // Keeps the first error and its line; later calls while the recursion unwinds do not replace
    // it. The result is false so that callers can return the call directly.
    bool fail(int line, const std::string &why)
    {
        if (err.empty()) {
            err = why;
            errline = line;
        }
        return false;
    }

    // Compiles a leaf text of kind k into the bytes stored after [k][n].
    bool leaf(int k, const token &t, std::string *bytes)
    {
        // The conversion runs before the text is taken apart, so node-test values are stored in
        // converted form. Without a conversion function the text is used as written.
        std::string text = t.text;
        if (conv && !conv(t.text, &text))
            return fail(t.line, "text has no EUC-JP form");
        if (k == ICH_FIND || k == ICH_TEST) {
            std::string body = text;
            // Outer parentheses around a find text are dropped unless it contains & or |, so "(x)"
            // is stored as "x" while "(x&y)" stays as it is.
            if (k == ICH_FIND && body.size() >= 2 && body.front() == '(' && body.back() == ')' &&
                body.find_first_of("&|") == std::string::npos)
                body = body.substr(1, body.size() - 2);
            size_t pc = body.find('%');
            bool plain = body.size() == 1 || (!body.empty() && body[0] == '$');
            if (!plain && pc != std::string::npos) {
                std::string nt, why;
                if (!nt_compile(body.substr(pc + 1), *names, &nt, &why))
                    return fail(t.line, why);
                // The part up to and including % stays text; the compiled node test follows it as
                // binary bytes.
                text = body.substr(0, pc + 1) + nt;
            } else {
                text = body;
            }
        }
        // The limit applies to the compiled form, because that length is stored in a single byte
        // in front of the text.
        if (text.empty() || text.size() > 255)
            return fail(t.line, "a leaf text must be 1-255 bytes once compiled");
        char why[200] = "";
        // The finished bytes go through the evaluator's own syntax check, where a nonzero result
        // is a refusal. The message quotes the source text, since the compiled one may hold binary
        // bytes.
        if (ichiod_syntax(k, reinterpret_cast<const uint8_t *>(text.data()), int(text.size()), why, sizeof why))
            return fail(t.line, std::string("bad ") + (k == ICH_DO ? "action" : k == ICH_FIND ? "search" : "test") +
                                    " text \"" + t.text + "\"" + (why[0] ? std::string(": ") + why : ""));
        *bytes = text;
        return true;
    }

    static void put16(std::string &p, size_t at, size_t v)
    {
        p[at] = char(v >> 8);
        p[at + 1] = char(v & 0xFF);
    }

    // Compiles one EXPR (its "(" already read) into p; false on error.
    bool expr(std::string &p, int line)
    {
        token head = lx.next();
        // An empty ATOM is the lexer's sign of a bad string, so its own message is preferred when
        // there is one.
        if (head.kind != token::ATOM || head.text.empty())
            return fail(head.line, lx.err.empty() ? "expected an operator after '('" : lx.err);
        const std::string &op = head.text;
        if (op == "find" || op == "test" || op == "do") {
            token t = lx.next();
            if (t.kind != token::STRING)
                return fail(t.line, lx.err.empty() ? "(" + op + " ...) takes one string" : lx.err);
            int k = op == "find" ? ICH_FIND : op == "test" ? ICH_TEST : ICH_DO;
            std::string bytes;
            if (!leaf(k, t, &bytes))
                return false;
            // A leaf is its kind, its length and its bytes. It holds no offsets, so moving it
            // needs no changes.
            p += char(k);
            p += char(bytes.size());
            p += bytes;
            token c = lx.next();
            if (c.kind != token::CLOSE)
                return fail(c.line, "(" + op + " ...) takes one string");
            return true;
        }
        if (op != "if" && op != "and" && op != "or" && op != "both")
            return fail(head.line, "unknown operator '" + op + "'");
        // Read the operands' source spans by compiling them one by one.
        std::vector<std::string> subs;
        for (;;) {
            token t = lx.next();
            if (t.kind == token::CLOSE)
                break;
            if (t.kind != token::OPEN)
                return fail(t.line, t.kind == token::END ? "expression not closed" : "expected '(' or ')'");
            // A fresh string for each operand makes its offsets start at 0, which place relies on.
            std::string sub;
            if (!expr(sub, t.line))
                return false;
            subs.push_back(sub);
        }
        if (op == "if") {
            if (subs.size() != 2 && subs.size() != 3)
                return fail(line, "(if A B [C]) takes two or three operands");
            int k = subs.size() == 3 ? ICH_IFELSE : ICH_IF;
            return place(p, k, subs, line);
        }
        if (subs.size() < 2)
            return fail(line, "(" + op + " ...) takes at least two operands");
        // These kinds take exactly two operands in the program, so longer lists are built up from
        // the last operand.
        int k = op == "and" ? ICH_AND : op == "or" ? ICH_OR : ICH_BOTH;
        // Nest to the right: (op A B C) = (op A (op B C)).
        std::string right = subs.back();
        // Runs from the last operand but one down to index 1; operand 0 is joined after the loop.
        // For A B C D it builds (C D), then (B (C D)), and the final call adds A. With two
        // operands the loop does nothing.
        for (size_t i = subs.size() - 1; i-- > 1;) {
            std::string node;
            if (!place(node, k, {subs[i], right}, line))
                return false;
            right = node;
        }
        return place(p, k, {subs[0], right}, line);
    }

    // Appends a control node of kind k whose operands are the compiled
    // subprograms (each relocated after the node).
    bool place(std::string &p, int k, const std::vector<std::string> &subs, int line)
    {
        // A control node is one kind byte and a two-byte offset per operand, followed by the
        // operands themselves. An and of a 5-byte A and a 4-byte B has a 5-byte head, offsets 5
        // and 10, and 14 bytes in all.
        std::string node(1 + 2 * subs.size(), '\0');
        node[0] = char(k);
        size_t at = node.size();
        std::vector<size_t> offs;
        for (const std::string &s : subs) {
            offs.push_back(at);
            at += s.size();
        }
        // The limit also keeps each operand offset within the 16 bits that put16 can store.
        if (at > ICH_PROGMAX)
            return fail(line, "rule program longer than 65000 bytes");
        for (size_t i = 0; i < subs.size(); ++i)
            node += relocate(subs[i], offs[i]);
        // Offsets count from this node; a parent relocates them again.
        for (size_t i = 0; i < offs.size(); ++i)
            put16(node, 1 + 2 * i, offs[i]);
        // Offsets count from the node's first byte, so p must be empty on entry. All callers pass
        // a fresh string; appending after other bytes would leave the offsets wrong.
        p += node;
        return true;
    }

    // A compiled subprogram's operand offsets moved by `base` bytes.
    static std::string relocate(const std::string &sub, size_t base)
    {
        std::string s = sub;
        // Walks the nodes in storage order instead of following offsets. This works because place
        // lays subprograms end to end without gaps, so each node's size leads to the next.
        size_t o = 0;
        while (o < s.size()) {
            int k = uint8_t(s[o]);
            int n = ich_kind_operands(k);
            if (n) {
                for (int i = 0; i < n; ++i) {
                    size_t v = (uint8_t(s[o + 1 + 2 * i]) << 8) | uint8_t(s[o + 2 + 2 * i]);
                    // An offset of 0 is left alone; others move with the subprogram. Offset 5 in a
                    // subprogram placed at 7 becomes 12.
                    if (v)
                        put16(s, o + 1 + 2 * i, v + base);
                }
                o += 1 + 2 * n;
            } else if (ich_kind_text(k)) {
                // Leaves are skipped by their length byte, so text bytes are not mistaken for
                // kinds or offsets.
                o += 2 + uint8_t(s[o + 1]);
            } else {
                o += 1;
            }
        }
        return s;
    }
};

// Escapes quotes and backslashes, the two characters the lexer unescapes, so a dumped text reads
// back unchanged.
std::string quote(const std::string &t)
{
    std::string q = "\"";
    for (char c : t) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// Writes the node at offset o, and the nodes below it, as source. Failure is reported by clearing
// *ok, which is never set back, so a failure deep down reaches the first caller even though outer
// levels go on building text.
std::string decompile_at(std::string_view prog, size_t o, const ichc_names &names, ejd_conv_fn back, bool *ok,
                         int depth)
{
    if (o >= prog.size() || depth > 200) {
        *ok = false;
        return "";
    }
    int k = uint8_t(prog[o]);
    int n = ich_kind_operands(k);
    auto at = [&](int i) {
        return size_t((uint8_t(prog[o + 1 + 2 * i]) << 8) | uint8_t(prog[o + 2 + 2 * i]));
    };
    if (n) {
        // The whole operand list must lie inside the program before the offsets are read from it.
        if (o + 1 + 2 * n > prog.size()) {
            *ok = false;
            return "";
        }
        // Chains come out in their nested two-operand form, (and A (and B C)), which compiles to
        // the same bytes as (and A B C).
        const char *name = k == ICH_IFELSE || k == ICH_IF ? "if" : k == ICH_AND ? "and" : k == ICH_OR ? "or" : "both";
        std::string s = std::string("(") + name;
        for (int i = 0; i < n; ++i) {
            size_t c = at(i);
            // An operand must lie after its parent. This rules out offset 0 and endless recursion
            // through offsets that point back.
            if (c <= o) {
                *ok = false;
                return "";
            }
            s += " " + decompile_at(prog, c, names, back, ok, depth + 1);
        }
        return s + ")";
    }
    // The tests run in this order so that the length byte is known to exist before it is used.
    if (!ich_kind_text(k) || o + 2 > prog.size() || o + 2 + uint8_t(prog[o + 1]) > prog.size()) {
        *ok = false;
        return "";
    }
    std::string text(prog.substr(o + 2, uint8_t(prog[o + 1])));
    // The same exception as in leaf: a one-character text or one starting with $ has no node test
    // to expand.
    if (k != ICH_DO && !(text.size() == 1 || text[0] == '$')) {
        size_t pc = text.find('%');
        if (pc != std::string::npos) {
            std::string nt;
            if (!nt_decompile(std::string_view(text).substr(pc + 1), names, &nt)) {
                *ok = false;
                return "";
            }
            text = text.substr(0, pc + 1) + nt;
        }
    }
    // Text is converted back after the node test has become readable, the reverse of leaf, so the
    // conversion does not meet the binary bytes.
    if (back) {
        std::string u;
        if (!back(text, &u)) {
            *ok = false;
            return "";
        }
        text = u;
    }
    return std::string("(") + (k == ICH_FIND ? "find " : k == ICH_TEST ? "test " : "do ") + quote(text) + ")";
}

} // namespace

// Compiles the whole source and stops at the first error, returning 1 with the source name, line
// and reason in *err. Rules compiled before the error remain in *out, so callers should use it
// only after a return of 0.
int ichc_compile(std::string_view src, const std::string &srcname, const ichc_names &names, ejd_conv_fn conv,
                 ichc_rules *out, std::string *err)
{
    compiler c;
    c.lx.s = src;
    c.names = &names;
    c.conv = conv;
    c.srcname = srcname;
    std::set<std::string> seen;
    *out = ichc_rules();
    auto failed = [&]() {
        *err = srcname + ":" + std::to_string(c.errline) + ": " + c.err;
        return 1;
    };
    for (;;) {
        token cls = c.lx.next();
        if (cls.kind == token::END)
            break;
        if (cls.kind != token::ATOM || (cls.text != "common" && cls.text != "final" && cls.text != "lexical")) {
            c.fail(cls.line, "expected 'common', 'final' or 'lexical'");
            return failed();
        }
        token name = c.lx.next();
        if (name.kind != token::ATOM || name.text.empty()) {
            c.fail(name.line, "expected a rule name");
            return failed();
        }
        // Names are unique across all three classes, so a common and a lexical rule cannot share
        // one.
        if (!seen.insert(name.text).second) {
            c.fail(name.line, "rule '" + name.text + "' defined twice");
            return failed();
        }
        token open = c.lx.next();
        if (open.kind != token::OPEN) {
            c.fail(open.line, c.lx.err.empty() ? "expected '(' to start the rule" : c.lx.err);
            return failed();
        }
        std::string prog;
        if (!c.expr(prog, open.line))
            return failed();
        // A last check of the complete program, offsets included; the leaf texts were checked one
        // at a time as they were compiled.
        if (ichiod_check(reinterpret_cast<const uint8_t *>(prog.data()), uint32_t(prog.size()))) {
            c.fail(open.line, "rule program is not sound");
            return failed();
        }
        // Common and final rules keep their source order but lose their names. Lexical rules are
        // stored under theirs.
        if (cls.text == "common")
            out->common.push_back(prog);
        else if (cls.text == "final")
            out->final.push_back(prog);
        else
            out->lexical[name.text] = prog;
    }
    return 0;
}

// Builds the file image from the common and final rules; lexical rules are not written. Common
// rules come first in the offset table, so each class is described by a first index and a count.
void ichc_image(const ichc_rules &rules, std::vector<uint8_t> *out)
{
    std::vector<const std::string *> all;
    for (const std::string &p : rules.common)
        all.push_back(&p);
    for (const std::string &p : rules.final)
        all.push_back(&p);
    std::string area;
    std::vector<uint32_t> offs;
    for (const std::string *p : all) {
        offs.push_back(uint32_t(area.size()));
        // The stored length includes its own two bytes: a 5-byte program gives a record length of
        // 7, and the next record starts 7 bytes on. With programs held to 65000 bytes the sum fits
        // in 16 bits.
        size_t len = p->size() + 2;
        area += char(len >> 8);
        area += char(len & 0xFF);
        area += *p;
    }
    uint32_t n = uint32_t(all.size());
    // The image is the fixed header, 4 bytes of offset per rule, then the program area. Header
    // words not set below stay 0.
    out->assign(ICH_TABLE + 4 * n + area.size(), 0);
    uint8_t *b = out->data();
    std::memcpy(b, ICH_HEADER_TEXT, sizeof ICH_HEADER_TEXT);
    auto word = [&](int i, uint32_t v) { wr_le32(b + ICH_WORDS + 4 * i, v); };
    word(ICH_W_COMFIRST, 0);
    word(ICH_W_COMCOUNT, uint32_t(rules.common.size()));
    // Final rules start where the common ones end. With 3 common and 2 final rules, the first
    // final index is 3 and the table has 5 entries.
    word(ICH_W_FINFIRST, uint32_t(rules.common.size()));
    word(ICH_W_FINCOUNT, uint32_t(rules.final.size()));
    word(18, n);
    word(ICH_W_AREA, uint32_t(area.size()));
    // Offsets count from the start of the program area, not of the file, and ichc_dump adds the
    // same base.
    for (uint32_t i = 0; i < n; ++i)
        wr_le32(b + ICH_TABLE + 4 * i, offs[i]);
    std::memcpy(b + ICH_TABLE + 4 * n, area.data(), area.size());
}

std::string ichc_decompile(std::string_view prog, const ichc_names &names, ejd_conv_fn back, std::string *err)
{
    bool ok = true;
    std::string s = decompile_at(prog, 0, names, back, &ok, 0);
    if (!ok) {
        *err = "rule program cannot be written as source";
        return "";
    }
    return s;
}

int ichc_dump(const std::vector<uint8_t> &img, const ichc_names &names, ejd_conv_fn back, std::string *out,
              std::string *err)
{
    const uint8_t *p = img.data();
    size_t n = img.size();
    // The size test comes first so that the header comparison and the word reads stay inside the
    // image.
    if (n < ICH_TABLE || std::memcmp(p, ICH_HEADER_TEXT, sizeof ICH_HEADER_TEXT)) {
        *err = "not an ordering rule file";
        return 1;
    }
    int32_t w[ICH_NWORDS];
    for (int i = 0; i < ICH_NWORDS; ++i)
        w[i] = rd_les32(p + ICH_WORDS + 4 * i);
    int32_t entries = w[18], area = w[ICH_W_AREA];
    // The sum is made in 64 bits because 4 times a large entry count would overflow 32. Negative
    // counts are refused before the conversion to unsigned.
    if (entries < 0 || area < 0 || ICH_TABLE + 4 * uint64_t(entries) + uint64_t(area) > n) {
        *err = "header words do not fit the file";
        return 1;
    }
    const uint8_t *ar = p + ICH_TABLE + 4 * size_t(entries);
    out->clear();
    // Dumps one class of rules. The file holds no rule names, so they are made from class and
    // position, such as common1 and common2, which are unique and let the output be compiled
    // again.
    auto rules = [&](const char *cls, int32_t first, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            int32_t e = first + i;
            if (e < 0 || e >= entries) {
                *err = "rule index past the offset table";
                return false;
            }
            uint32_t off = rd_le32(p + ICH_TABLE + 4 * size_t(e));
            if (off + 2 > uint32_t(area) || rd_be16(ar + off) < 3 || rd_be16(ar + off) > uint32_t(area) - off) {
                *err = "rule record past the program area";
                return false;
            }
            // The record length counts its own two bytes, so the program is two shorter.
            std::string_view prog(reinterpret_cast<const char *>(ar + off + 2), rd_be16(ar + off) - 2);
            std::string s = ichc_decompile(prog, names, back, err);
            if (s.empty())
                return false;
            *out += std::string(cls) + " " + cls + std::to_string(i + 1) + " " + s + "\n";
        }
        return true;
    };
    // Common rules are written before final ones, and a failure in the first class skips the
    // second. Text already added to *out stays there when 1 is returned.
    if (!rules("common", w[ICH_W_COMFIRST], w[ICH_W_COMCOUNT]) || !rules("final", w[ICH_W_FINFIRST], w[ICH_W_FINCOUNT]))
        return 1;
    return 0;
}
