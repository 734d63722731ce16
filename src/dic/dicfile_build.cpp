// The dictionary builder (see dicfile_build.h): parses the schema and the
// lexicon, encodes each entry, sorts the entries in headword order, packs
// the data pages (continuation pages for long entries), builds the
// resident area (word filter and phrase table) of common and technical
// dictionaries and the in-place-editing layout of user dictionaries, and
// scrambles the image.
//
// Layouts written:
//   common/technical: info | directory | pages | definition table | resident
//                     | phrase index
//   user:             info | directory (with spare records) | definition
//                     table | phrase index | pages (filled partly, so entries
//                     can be added)
#include "dic/dicfile_build.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "dic/dicfile_layout.h"
#include "dic/drec.h"
#include "dic/dpatch.h"
#include "plat/plat.h"
#include "plat/plat_file.h"
#include "env/srcline_build.h"

namespace {

using bytes = std::string;  // byte strings built by the encoder

// ---- schema ---------------------------------------------------------------

struct battr {
    std::string name;
    // base is the attribute's first slot in the shared value table, set by parse_schema once all
    // values are known. Value v lives at base + v, and the slot at base itself stays zero for "no
    // value". With attributes of 3 and 2 values the bases are 0 and 4, so their values take slots
    // 1-3 and 5-6.
    int shift, width, base;
    std::vector<std::string> values;  // value v is values[v - 1]
};

// Part-of-speech names are held both ways, by code and by name, and parse_schema fills the two
// together, so an entry in one has its partner in the other. The order of attrs is the order of
// the rows in the definition table.
struct bschema {
    std::string posname[256];
    std::map<std::string, int> poscode;
    std::vector<battr> attrs;
};

// parse_options tests these names before it searches the schema's attributes, so an attribute with
// one of them could not be set from the lexicon. An option added to parse_options belongs here
// too.
const char *const reserved_opts[] = {"lv", "code", "num", "gen", "star", "mark", "prop",
                                     "propitems", "propgap", "bits", "sec0", "sec1", "sec2",
                                     "sec3", "sec4", "sec5"};

// Next line of text; false at the end.
bool nextline(std::string_view &text, std::string_view *line)
{
    // Text that ends in a line feed yields no extra empty line, because what remains after that
    // line feed is empty. A last line without a line feed is still returned.
    if (text.empty())
        return false;
    size_t nl = text.find('\n');
    *line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    return true;
}

// Splits off the first blank-separated word.
std::string_view firstword(std::string_view &s)
{
    // s is advanced past the word, which lets callers loop until it is empty, or test it
    // afterwards to find words left over on a line.
    s = ejd_trim(s);
    size_t b = s.find_first_of(" \t");
    std::string_view w = s.substr(0, b);
    s = b == std::string_view::npos ? std::string_view() : ejd_trim(s.substr(b));
    return w;
}

// Succeeds only if the whole of s is one number within lo to hi; *v is left alone on failure, so
// callers must not read it then.
bool toint(std::string_view s, long lo, long hi, long *v)
{
    if (s.empty() || s.size() > 12)
        return false;
    std::string t(s);
    char *end;
    errno = 0;
    // Base 0 takes the radix from the prefix: "31" and "0x1F" both give 31, while "010" gives 8.
    // unhex relies on this by putting "0x" before each digit pair.
    long x = std::strtol(t.c_str(), &end, 0);
    // *end catches trailing characters, errno a value too large for long; the caller's range is
    // checked last.
    if (*end || errno || x < lo || x > hi)
        return false;
    *v = x;
    return true;
}

bool ascii(std::string_view s)
{
    // The bytes are read as unsigned; with a signed char the high bytes would be negative and pass
    // the comparison.
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Fills *sc line by line and returns 0, or 1 with *err naming the line. A value line belongs to
// the attr line most recently read, so the order of lines matters; the bases follow in a second
// pass, when the value counts are final.
int parse_schema(std::string_view text, bschema *sc, std::string *err)
{
    std::string_view line;
    int lineno = 0;
    // Points into sc->attrs, whose elements can move when an attribute is appended; it is
    // therefore set again after each push_back.
    battr *cur = nullptr;
    auto fail = [&](const std::string &why) {
        *err = "schema:" + std::to_string(lineno) + ": " + why;
        return 1;
    };
    while (ejd_srcline(&text, &lineno, &line)) {
        if (!ascii(line))
            return fail("schema text must be ASCII");
        std::string_view rest = line;
        std::string_view kw = firstword(rest);
        if (kw == "pos") {
            long code;
            std::string_view name = firstword(rest);
            // Code 0 must stay out of the schema: pack_pages writes 0 into the part-of-speech byte
            // of slot 1 to mark a page that has a continuation.
            if (!toint(name, 1, 254, &code))
                return fail("part-of-speech code must be 1-254");
            name = firstword(rest);
            if (name.empty() || name.size() > DIC_CODEMAX || !rest.empty())
                return fail("part-of-speech name must be 1-4 characters");
            // Refusing a repeated code as well as a repeated name keeps the two lookups
            // one-to-one.
            if (!sc->posname[code].empty() || sc->poscode.count(std::string(name)))
                return fail("part of speech defined twice: " + std::string(name));
            sc->posname[code] = std::string(name);
            sc->poscode[std::string(name)] = static_cast<int>(code);
        } else if (kw == "attr") {
            battr a;
            a.name = std::string(firstword(rest));
            long sh, wd;
            // The operands are evaluated left to right and each firstword call consumes a word, so
            // their order is the order of the fields on the line. Shift 28 with width 3 uses bits
            // 28-30 and passes; width 4 makes 32 and is refused.
            if (a.name.empty() || !toint(firstword(rest), 0, 30, &sh) ||
                !toint(firstword(rest), 1, 31, &wd) || sh + wd > 31 || !rest.empty())
                return fail("attr needs a name, a shift and a width within bits 0-30");
            for (const char *r : reserved_opts)
                if (a.name == r)
                    return fail("attribute name is reserved: " + a.name);
            for (const battr &o : sc->attrs)
                if (o.name == a.name)
                    return fail("attribute defined twice: " + a.name);
            // At least one row stays unused, and encode_table leaves it all zero after the last
            // attribute.
            if (sc->attrs.size() + 1 >= DTBL_NROWS)
                return fail("too many attributes");
            a.shift = static_cast<int>(sh);
            a.width = static_cast<int>(wd);
            sc->attrs.push_back(a);
            cur = &sc->attrs.back();
        } else if (kw == "value") {
            long v;
            if (!cur)
                return fail("value before any attr");
            // Numbering without gaps makes a value's number its index in values plus one, which is
            // how parse_options and encode_table compute it.
            if (!toint(firstword(rest), 1, 65535, &v) ||
                v != static_cast<long>(cur->values.size()) + 1)
                return fail("values must be numbered 1, 2, ... in order");
            // A width of 2 admits the values 1 to 3. The number 0 cannot be declared, since a
            // field of 0 stands for an attribute that was not given.
            if (rest.empty() || (v >> cur->width) != 0)
                return fail("value needs a name and must fit the attribute's width");
            // The whole rest of the line is the name, so a value name may contain blanks.
            cur->values.emplace_back(rest);
        } else {
            return fail("unknown keyword: " + std::string(kw));
        }
    }
    int base = 0;
    for (battr &a : sc->attrs) {
        // One slot more than the number of values is reserved per attribute, the extra one being
        // the empty slot at its base.
        a.base = base;
        base += static_cast<int>(a.values.size()) + 1;
    }
    if (base + 1 > DTBL_NVALUES)
        return fail("too many attribute values");
    return 0;
}

// The 12,288-byte definition table of a schema; false when the names do
// not fit the string area.
bool encode_table(const bschema &sc, uint8_t *tbl, std::string *err)
{
    // The zero fill does real work: name offsets that are never written stay 0, the empty name,
    // and the bytes after each copied string serve as its terminating NUL.
    std::memset(tbl, 0, DTBL_SIZE);
    size_t used = 1;  // offset 0 is the empty name
    // Appends a name and returns its offset in the string area, or -1 with nothing changed when it
    // and its NUL do not fit. A first name of one letter gets offset 1 and moves used to 3.
    auto addstr = [&](const std::string &s) -> int {
        if (used + s.size() + 1 > DTBL_STRLEN)
            return -1;
        std::memcpy(tbl + DTBL_STRINGS + used, s.data(), s.size());
        int off = static_cast<int>(used);
        used += s.size() + 1;
        return off;
    };
    for (int c = 0; c < 256; ++c) {
        int off = 0;
        if (!sc.posname[c].empty() && (off = addstr(sc.posname[c])) < 0)
            break;
        wr_le16(tbl + DTBL_POSNAMES + 2 * c, static_cast<uint16_t>(off));
    }
    int r = 0;
    for (const battr &a : sc.attrs) {
        uint8_t *row = tbl + DTBL_ROWS + r * DTBL_ROW;
        int off = addstr(a.name);
        if (off < 0) {
            used = DTBL_STRLEN + 1;
            break;
        }
        wr_le16(row, static_cast<uint16_t>(off));
        wr_le16(row + 2, static_cast<uint16_t>(a.base));
        // The mask covers the attribute's bits in place: width 3 and shift 4 give (8 - 1) << 4,
        // which is 0x70.
        wr_le32(row + 4, ((1u << a.width) - 1) << a.shift);
        row[8] = static_cast<uint8_t>(a.shift);
        row[9] = static_cast<uint8_t>(a.width);
        for (size_t v = 0; v < a.values.size(); ++v) {
            int vo = addstr(a.values[v]);
            if (vo < 0) {
                // The break leaves only the value loop. Setting used past the limit makes later
                // addstr calls fail as well and lets the check after the loops report the
                // overflow.
                used = DTBL_STRLEN + 1;
                break;
            }
            // v counts from 0 here, hence the 1: the first value of an attribute with base 4 goes
            // to slot 5.
            wr_le16(tbl + DTBL_VALUES + 2 * (a.base + 1 + v), static_cast<uint16_t>(vo));
        }
        ++r;
    }
    if (used > DTBL_STRLEN) {
        *err = "schema: names do not fit the definition table's string area";
        return false;
    }
    return true;
}

// ---- lexicon --------------------------------------------------------------

struct bentry {
    std::string head;     // normal word order, single blanks
    int line = 0;
    uint8_t pos = 0;
    std::string posname;
    std::string second;
    std::string target;   // EUC-JP, items joined by line feeds
    uint16_t word6 = 0;   // level and marks (binary-offset bits added later)
    uint32_t attr = 0;
    bytes bin;            // binary part, empty for none
    std::string prop;     // property text, EUC-JP
    bytes propitems;
    // hasprop asks for a property block even when its text and items are empty. propgap moves that
    // block from the end of the entry to just before the target words, and parse_lexicon then
    // leaves DSLOT_ATTR_PROP unset.
    bool hasprop = false, propgap = false;
};

// What the parsing and encoding steps share. It owns nothing: options, schema and message string
// belong to the caller and must outlive it, and sc is null until prepare has parsed the schema.
struct bctx {
    const ejd_dicopts *o;
    const bschema *sc;
    std::string *err;
};

// Returns 1 so that a caller can record the message and fail in one return statement.
int entry_fail(bctx &c, const bentry &e, const std::string &why)
{
    *c.err = c.o->srcname + ":" + std::to_string(e.line) + ": entry '" + e.head + "': " + why;
    return 1;
}

bool conv(bctx &c, std::string_view in, std::string *out)
{
    // ASCII text has the same bytes in EUC-JP, so the converter is needed only for other text; a
    // build without one still accepts an all-ASCII lexicon.
    if (ascii(in)) {
        *out = std::string(in);
        return true;
    }
    return c.o->conv && c.o->conv(in, out);
}

// Blanks between digits are dropped before pairing, so "0a 1b" and "0a1b" are the same two bytes.
// Empty input succeeds with no bytes; after a failure *out may hold the pairs already read.
bool unhex(std::string_view h, bytes *out)
{
    out->clear();
    std::string s;
    for (char ch : h)
        if (ch != ' ')
            s += ch;
    if (s.size() % 2)
        return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        long v;
        if (!toint("0x" + s.substr(i, 2), 0, 255, &v))
            return false;
        out->push_back(static_cast<char>(v));
    }
    return true;
}

// Section 0 style data of a target list: the list, NUL, and one rule whose
// word-index action (group code 1, mode 1) names every word.
bytes tw_section(const std::string &target)
{
    // For the target "a", line feed, "b" the result is those 3 bytes and a NUL, three zero bytes,
    // the rule length 5, and the rule 11 80 02 00 01 in hex: 13 bytes in all.
    bytes s = target;
    s.push_back(0);
    int n = 1;
    for (char ch : target)
        if (ch == '\n')
            ++n;
    // The count of line feeds plus one would give one word for an empty list, so that case is set
    // to none.
    if (target.empty())
        n = 0;
    // The cap keeps the rule at 65 bytes or fewer, well within its one-byte length; words past the
    // 62nd stay in the list but are not indexed by the rule.
    if (n > 62)
        n = 62;
    bytes rule;
    rule += '\x11';
    rule += '\x80';
    rule += static_cast<char>(n);
    for (int i = 0; i < n; ++i)
        rule += static_cast<char>(i);
    s += '\0';
    s += '\0';
    s += '\0';
    s += static_cast<char>(rule.size());
    s += rule;
    return s;
}

// Applies options from left to right to e and to the section arrays. Options that own a field of
// word 6 clear it first, so a later one replaces an earlier one, which lets an entry override its
// defaults. e.target must be filled beforehand, because "tw" is built from it.
int parse_options(bctx &c, bentry &e, std::string_view opts, bytes sec[DBIN_MAXSEC], bool hassec[DBIN_MAXSEC])
{
    while (!opts.empty()) {
        size_t semi = opts.find(';');
        std::string_view opt = ejd_trim(opts.substr(0, semi));
        opts = semi == std::string_view::npos ? std::string_view() : opts.substr(semi + 1);
        // Empty options are normal: parse_lexicon puts a semicolon between the defaults and the
        // entry's own options even when there are no defaults.
        if (opt.empty())
            continue;
        size_t eq = opt.find('=');
        std::string name(ejd_trim(opt.substr(0, eq)));
        std::string_view val = eq == std::string_view::npos ? std::string_view() : ejd_trim(opt.substr(eq + 1));
        long v;
        if (name == "lv") {
            if (!toint(val, 0, 15, &v))
                return entry_fail(c, e, "level must be 0-15");
            // The level occupies bits 2-5; level 5 is stored as 0x14. Bits 0-1 are left clear for
            // the high bits of the binary part's offset.
            e.word6 = static_cast<uint16_t>((e.word6 & ~(15 << 2)) | (v << 2));
        } else if (name == "code") {
            if (val.empty() || val.size() > DIC_CODEMAX || !ascii(val))
                return entry_fail(c, e, "second code must be 1-4 ASCII characters");
            e.second = std::string(val);
        } else if (name == "num") {
            static const std::string_view ls = "spbc";
            size_t i = val.size() == 1 ? ls.find(val[0]) : std::string_view::npos;
            if (i == std::string_view::npos)
                return entry_fail(c, e, "num must be s, p, b or c");
            // The position in the list plus one goes into bits 13-15, leaving 0 for "not given".
            // For "b" the index is 2, so 3 << 13, or 0x6000, is stored.
            e.word6 = static_cast<uint16_t>((e.word6 & ~(7 << 13)) | ((i + 1) << 13));
        } else if (name == "gen") {
            static const std::string_view ls = "fmnd";
            size_t i = val.size() == 1 ? ls.find(val[0]) : std::string_view::npos;
            if (i == std::string_view::npos)
                return entry_fail(c, e, "gen must be f, m, n or d");
            // Same scheme in bits 10-12: "m" has index 1 and is stored as 2 << 10, which is 0x800.
            e.word6 = static_cast<uint16_t>((e.word6 & ~(7 << 10)) | ((i + 1) << 10));
        } else if (name == "star") {
            e.word6 = static_cast<uint16_t>((e.word6 & ~(3 << 8)) | (1 << 8));
        } else if (name == "mark") {
            if (val != "0" && val != "1")
                return entry_fail(c, e, "mark must be 0 or 1");
            // Both settings are stored as non-zero so that mark=0 differs from no mark: mark=0
            // sets 0x40, mark=1 sets 0x80 in bits 6-7.
            e.word6 = static_cast<uint16_t>((e.word6 & ~(3 << 6)) | ((val == "0" ? 1 : 2) << 6));
        } else if (name == "prop") {
            if (!conv(c, val, &e.prop))
                return entry_fail(c, e, "property text has no EUC-JP form");
            // The length counts EUC-JP bytes after conversion, and leaves one byte for the NUL
            // that prop_block adds.
            if (e.prop.size() >= DREC_PROP)
                return entry_fail(c, e, "property text longer than 199 bytes");
            {
                // Stopping at the first negative depth leaves it at -1, so ")(" is refused
                // although its counts match. The bytes of a multi-byte EUC-JP character have the
                // high bit set and cannot be taken for a parenthesis.
                int depth = 0;
                for (char ch : e.prop)
                    if ((depth += ch == '(' ? 1 : ch == ')' ? -1 : 0) < 0)
                        break;
                if (depth != 0)
                    return entry_fail(c, e, "property text has unbalanced parentheses");
            }
            e.hasprop = true;
        } else if (name == "propitems") {
            if (!unhex(val, &e.propitems) || e.propitems.size() % 3)
                return entry_fail(c, e, "propitems must be hex bytes, three per item");
            // prop_block ends the items with a zero byte. An item beginning with 00 or 80 has no
            // bits in the low seven and would be taken for that end.
            for (size_t i = 0; i < e.propitems.size(); i += 3)
                if ((e.propitems[i] & 0x7F) == 0)
                    return entry_fail(c, e, "an item's first byte must not end the block");
            e.hasprop = true;
        } else if (name == "propgap") {
            e.propgap = true;
        } else if (name == "bits") {
            if (!toint(val, 0, 0x7FFFFFFF, &v))
                return entry_fail(c, e, "bits must be a number below 2^31");
            e.attr |= static_cast<uint32_t>(v);
        } else if (name.size() == 4 && name.compare(0, 3, "sec") == 0 && name[3] >= '0' && name[3] <= '5') {
            int i = name[3] - '0';
            // Presence is recorded apart from the bytes, so a section given with empty content
            // still gets its place in the section directory.
            hassec[i] = true;
            if (val == "tw") {
                sec[i] = tw_section(e.target);
            } else if (val.substr(0, 4) == "hex:") {
                if (!unhex(val.substr(4), &sec[i]))
                    return entry_fail(c, e, "bad hex bytes in " + name);
            } else if (val.substr(0, 5) == "text:") {
                std::string t;
                if (!conv(c, val.substr(5), &t))
                    return entry_fail(c, e, name + " text has no EUC-JP form");
                sec[i] = t;
                sec[i].push_back(0);
            } else if (i == 3 && val.substr(0, 5) == "rule:") {
                if (!c.o->sec3rule)
                    return entry_fail(c, e, "sec3=rule:... needs the rule sources");
                std::string why;
                if (!c.o->sec3rule(c.o->sec3ctx, val.substr(5), &sec[i], &why))
                    return entry_fail(c, e, why);
            } else {
                return entry_fail(c, e, name + " must be tw, hex:..., text:... or (sec3) rule:...");
            }
        } else {
            const battr *a = nullptr;
            for (const battr &x : c.sc->attrs)
                if (x.name == name)
                    a = &x;
            if (!a)
                return entry_fail(c, e, "unknown option: " + name);
            size_t vi = 0;
            while (vi < a->values.size() && a->values[vi] != val)
                ++vi;
            if (vi == a->values.size())
                return entry_fail(c, e, "attribute " + name + " has no value '" + std::string(val) + "'");
            // The index plus one is the value's number in the schema: the third value of an
            // attribute with shift 4 contributes 3 << 4, or 0x30.
            e.attr |= static_cast<uint32_t>(vi + 1) << a->shift;
        }
    }
    return 0;
}

// Works in two passes. The first joins indented lines to the entry before them and notes the
// defaults in force; the second splits each joined line into fields and builds one entry from it.
// The first error ends the run with 1, and entries already appended stay in *out.
int parse_lexicon(bctx &c, std::string_view text, std::vector<bentry> *out)
{
    struct lline {
        int no;
        // Each logical line carries its own copy of the defaults, so a later %defaults line does
        // not reach back to entries above it.
        std::string text, defaults;
    };
    std::vector<lline> lines;  // logical lines
    std::string_view line;
    std::string defaults;
    int lineno = 0;
    while (nextline(text, &line)) {
        ++lineno;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view t = ejd_trim(line);
        // The test is on the trimmed line, so an indented comment is skipped too and may stand
        // between an entry and its continuation lines.
        if (t.empty() || t[0] == '#')
            continue;
        if (t.substr(0, 9) == "%defaults") {
            // New defaults replace the old ones entirely; a bare %defaults clears them.
            defaults = std::string(ejd_trim(t.substr(9)));
            continue;
        }
        // Indentation is looked up in the untrimmed line. The semicolon added below makes the text
        // start a new option when the entry already has its options field. An indented line before
        // the first entry is read as an entry itself.
        if ((line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
            lines.back().text += ";";
            lines.back().text += std::string(t);
            continue;
        }
        lines.push_back({lineno, std::string(t), defaults});
    }
    for (const lline &ll : lines) {
        int ln = ll.no;
        const std::string &l = ll.text;
        bentry e;
        e.line = ln;
        std::string_view f[4];
        std::string_view rest = l;
        int nf = 0;
        while (nf < 4) {
            // Only the first three bars separate fields; the fourth field takes the rest of the
            // line, so option text may contain further bars.
            size_t bar = nf < 3 ? rest.find('|') : std::string_view::npos;
            f[nf++] = ejd_trim(rest.substr(0, bar));
            if (bar == std::string_view::npos)
                break;
            rest = rest.substr(bar + 1);
        }
        // Headword: single blanks between words.
        std::string_view h = f[0];
        while (!h.empty()) {
            std::string_view w = firstword(h);
            if (!e.head.empty())
                e.head += ' ';
            e.head += std::string(w);
        }
        if (e.head.empty() || nf < 2) {
            *c.err = c.o->srcname + ":" + std::to_string(ln) + ": a line needs a headword and a part of speech";
            return 1;
        }
        if (!ascii(e.head))
            return entry_fail(c, e, "headword must be ASCII");
        if (e.head.size() > DIC_HEADMAX)
            return entry_fail(c, e, "headword longer than 131 bytes");
        {
            std::string_view h2 = e.head;
            while (!h2.empty())
                if (firstword(h2).size() > DIC_WORDMAX)
                    return entry_fail(c, e, "a word longer than 39 bytes");
            if (e.head.find('|') != std::string::npos)
                return entry_fail(c, e, "headword must not contain '|'");
        }
        e.posname = std::string(f[1]);
        auto pc = c.sc->poscode.find(e.posname);
        if (pc == c.sc->poscode.end())
            return entry_fail(c, e, "unknown part of speech '" + e.posname + "'");
        e.pos = static_cast<uint8_t>(pc->second);
        if (nf > 2 && !f[2].empty()) {
            std::string raw;
            std::string_view tw = f[2];
            while (!tw.empty()) {
                std::string_view item = firstword(tw);
                if (!raw.empty())
                    raw += '\n';
                for (size_t i = 0; i < item.size(); ++i) {
                    // Blanks separate the target items, so a tab inside an item is written as a
                    // backslash and "t". The field "a\tb c" becomes "a", tab, "b", line feed, "c".
                    if (item[i] == '\\' && i + 1 < item.size() && item[i + 1] == 't') {
                        raw += '\t';
                        ++i;
                    } else {
                        raw += item[i];
                    }
                }
            }
            if (!conv(c, raw, &e.target))
                return entry_fail(c, e, "target words have no EUC-JP form");
            // Checked after conversion, since it is the EUC-JP bytes that are stored.
            if (e.target.size() > DIC_TARGETMAX)
                return entry_fail(c, e, "target text of " + std::to_string(e.target.size()) +
                                            " bytes is longer than 599");
        }
        bytes sec[DBIN_MAXSEC];
        bool hassec[DBIN_MAXSEC] = {};
        // Defaults come first so that the entry's own options, handled later, can replace them.
        std::string opts = ll.defaults;
        if (nf > 3)
            opts += ";" + std::string(f[3]);
        if (parse_options(c, e, opts, sec, hassec))
            return 1;
        int last = -1;
        for (int i = 0; i < DBIN_MAXSEC; ++i)
            if (hassec[i])
                last = i;
        if (last >= 0) {
            // The section directory has a two-byte word for each section up to the last one given,
            // zero for those left out. With 3 bytes in section 0 and 4 in section 2 it takes 6
            // bytes; section 0 starts at offset 6, section 2 at 11, and the binary part ends at
            // 17.
            size_t dirlen = 2 * static_cast<size_t>(last + 1);
            e.bin.assign(dirlen, '\0');
            for (int i = 0; i <= last; ++i) {
                uint16_t w = 0;
                if (hassec[i]) {
                    // The offset counts from the start of the binary part, and the length includes
                    // its own two bytes. Both are stored high byte first, unlike the little-endian
                    // slot fields.
                    size_t off = e.bin.size(), len = sec[i].size() + 2;
                    if (off > 0x7FFF || len > 0xFFFF)
                        return entry_fail(c, e, "binary part too long");
                    w = static_cast<uint16_t>(off);
                    e.bin.push_back(static_cast<char>(len >> 8));
                    e.bin.push_back(static_cast<char>(len));
                    e.bin += sec[i];
                }
                // The last section is present by construction, so the end mark goes onto a word
                // that also holds a real offset.
                if (i == last)
                    w |= DBIN_LAST;
                e.bin[2 * i] = static_cast<char>(w >> 8);
                e.bin[2 * i + 1] = static_cast<char>(w);
            }
            if (e.bin.size() > DREC_BIN)
                return entry_fail(c, e, "binary part longer than 16,385 bytes");
        }
        if (e.propgap && e.target.empty())
            return entry_fail(c, e, "propgap needs target words");
        if (e.propgap && !e.hasprop)
            e.hasprop = true;
        // The flag is set only for a block at the end of the entry; one placed before the target
        // words goes without it.
        if (e.hasprop && !e.propgap)
            e.attr |= DSLOT_ATTR_PROP;
        out->push_back(std::move(e));
    }
    return 0;
}

// ---- entry encoding -------------------------------------------------------

bytes prop_block(const bentry &e)
{
    // Layout: items, a zero byte, the big-endian distance k, text, NUL. k counts the items and
    // their zero byte, so with two items (6 bytes) it is 7. With neither items nor text the block
    // is 00 00 01 00.
    bytes b = e.propitems;
    b.push_back(0);
    uint16_t k = static_cast<uint16_t>(e.propitems.size() + 1);
    b.push_back(static_cast<char>(k >> 8));
    b.push_back(static_cast<char>(k));
    b += e.prop;
    b.push_back(0);
    return b;
}

// Encodes an entry: for a page entry the text (headword first) and its
// slot; for a resident record the whole record (slot and reference
// included).  1 with a message when an offset or length does not fit.
int encode_entry(bctx &c, const bentry &e, bool resident, uint32_t ref, bytes *out, uint8_t slot[DIC_SLOT])
{
    // Fields are appended to b and the slot records where each begins. In a page entry offsets
    // count from the headword: "run" takes 4 bytes, a second code "v1" lies at 4 and the target at
    // 7. In a resident record they count from the record's start, where room for slot and
    // reference is reserved.
    bytes b;
    if (resident)
        b.assign(DREC_FIELDS, '\0');
    else {
        b = e.head;
        b.push_back(0);
    }
    // Offset 0 means the field is absent. No real field can have it, because the headword or the
    // reserved bytes come first.
    std::memset(slot, 0, DIC_SLOT);
    slot[DSLOT_POS] = e.pos;
    if (!e.second.empty()) {
        if (b.size() > 255)
            return entry_fail(c, e, "second field offset beyond 255");
        slot[DSLOT_SECOND] = static_cast<uint8_t>(b.size());
        b += e.second;
        b.push_back(0);
    }
    if (e.propgap)
        b += prop_block(e);
    if (!e.target.empty()) {
        // The offset is a single byte, so what precedes the target may take 255 bytes at most. A
        // property block placed before the target counts towards that.
        if (b.size() > 255)
            return entry_fail(c, e, "target text offset beyond 255");
        slot[DSLOT_TARGET] = static_cast<uint8_t>(b.size());
        b += e.target;
        b.push_back(0);
    }
    uint16_t w6 = e.word6;
    if (!e.bin.empty()) {
        if (b.size() > DBIN_MAXOFF)
            return entry_fail(c, e, "binary part offset beyond 1023");
        // The offset has ten bits: the low eight go here, the upper two into bits 0-1 of word 6.
        // Offset 700 is 0x2BC, stored as 0xBC and 2.
        slot[DSLOT_BINLO] = static_cast<uint8_t>(b.size());
        w6 = static_cast<uint16_t>(w6 | ((b.size() >> 8) & 3));
        b += e.bin;
    }
    if (e.hasprop && !e.propgap)
        b += prop_block(e);
    wr_le16(slot + DSLOT_WORD, w6);
    wr_le32(slot + DSLOT_ATTR, e.attr);
    if (resident) {
        if (b.size() > 0x7FFF)
            return entry_fail(c, e, "resident record longer than 32,767 bytes");
        // In a resident record this field holds the record's length. For a page entry it is the
        // text's offset in the page, which pack_pages fills in.
        wr_le16(slot + DSLOT_TEXT, static_cast<uint16_t>(b.size()));
        std::memcpy(&b[0], slot, DIC_SLOT);
        uint8_t rb[2];
        dic_resref_put(rb, ref);
        b[DREC_REFBYTES] = static_cast<char>(rb[0]);
        b[DREC_REFBYTES + 1] = static_cast<char>(rb[1]);
    } else if (b.size() > DIC_CONT_TEXT_LEN) {
        return entry_fail(c, e, "entry of " + std::to_string(b.size()) +
                                    " bytes does not fit a page and its continuation (3,664)");
    }
    *out = std::move(b);
    return 0;
}

// ---- pages and directory --------------------------------------------------

struct bpage {
    uint8_t data[DIC_PAGE];
    std::string prefix;  // directory key prefix
};

void page_init(bpage &p)
{
    // A slot is free when its text offset is 0xFFFF and its part-of-speech byte is
    // DSLOT_POS_EMPTY. The zero fill alone would not do, as 0 in that byte is the continuation
    // mark.
    std::memset(p.data, 0, DIC_PAGE);
    for (int s = 0; s < DIC_NSLOT; ++s) {
        wr_le16(p.data + s * DIC_SLOT + DSLOT_TEXT, 0xFFFF);
        p.data[s * DIC_SLOT + DSLOT_POS] = DSLOT_POS_EMPTY;
    }
}

// Packs the sorted page entries; slots and text bytes per page are capped
// for user dictionaries to leave room for editing.
int pack_pages(bctx &c, const std::vector<const bentry *> &ents, int maxslots, int maxtext,
               std::vector<bpage> *pages)
{
    // Starting as if a page were full makes the first entry open one, so pages->back() is not used
    // while the list is empty.
    int slot = DIC_NSLOT, used = DIC_TEXT_LEN;
    for (const bentry *e : ents) {
        bytes text;
        uint8_t sl[DIC_SLOT];
        if (encode_entry(c, *e, false, 0, &text, sl))
            return 1;
        int len = static_cast<int>(text.size());
        // The test is against the real text area, not maxtext. An entry above the cap but within
        // the text area gets a normal page, and the next entry then opens another.
        if (len > DIC_TEXT_LEN) {
            // A long entry: a page of its own and a continuation page.
            pages->emplace_back();
            bpage &p = pages->back();
            page_init(p);
            wr_le16(sl + DSLOT_TEXT, 0);
            std::memcpy(p.data, sl, DIC_SLOT);
            p.data[DIC_SLOT + DSLOT_POS] = 0;  // slot 1: continuation mark
            std::memcpy(p.data + DIC_TEXT_OFF, text.data(), DIC_TEXT_LEN);
            p.prefix = std::string(dic_lastword(e->head)).substr(0, DDIR_PREFIX);
            // Copied because the emplace_back that follows can move the pages and leave p
            // dangling.
            std::string pre = p.prefix;
            pages->emplace_back();
            bpage &q = pages->back();
            std::memset(q.data, 0, DIC_PAGE);
            // Slot 0 of the continuation page is marked empty so that it does not pass for an
            // entry; the rest of the text begins at DIC_CONT_SKIP.
            wr_le16(q.data + DSLOT_TEXT, 0xFFFF);
            q.data[DSLOT_POS] = DSLOT_POS_EMPTY;
            std::memcpy(q.data + DIC_CONT_SKIP, text.data() + DIC_TEXT_LEN,
                        static_cast<size_t>(len - DIC_TEXT_LEN));
            // The continuation page gets a directory record of its own, with the same prefix, so
            // record and page numbers stay equal.
            q.prefix = pre;
            // Counts as a full page again: the next entry must not be packed into the continuation
            // page.
            slot = DIC_NSLOT;
            used = DIC_TEXT_LEN;
            continue;
        }
        if (slot >= maxslots || used + len > maxtext) {
            pages->emplace_back();
            page_init(pages->back());
            // The directory key comes from the first entry of the page, which works because the
            // entries arrive sorted.
            pages->back().prefix = std::string(dic_lastword(e->head)).substr(0, DDIR_PREFIX);
            slot = 0;
            used = 0;
        }
        bpage &p = pages->back();
        wr_le16(sl + DSLOT_TEXT, static_cast<uint16_t>(used));
        std::memcpy(p.data + slot * DIC_SLOT, sl, DIC_SLOT);
        std::memcpy(p.data + DIC_TEXT_OFF + used, text.data(), text.size());
        used += len;
        ++slot;
    }
    if (pages->size() > static_cast<size_t>(DDIR_MAXPAGE) + 1) {
        *c.err = c.o->srcname + ": " + std::to_string(pages->size()) +
                 " pages; a dictionary holds at most 8,191";
        return 1;
    }
    return 0;
}

// Record r describes page r. Prefixes shorter than the key field rely on the caller having zeroed
// these records, and dir needs room for one record more than there are pages, for the sentinel
// that load_dir looks for.
void put_dir(uint8_t *dir, const std::vector<bpage> &pages)
{
    for (size_t r = 0; r < pages.size(); ++r) {
        uint8_t *rec = dir + r * DDIR_REC;
        std::memcpy(rec, pages[r].prefix.data(), pages[r].prefix.size());
        wr_le16(rec + DDIR_PAGE, static_cast<uint16_t>(r));
    }
    dir[pages.size() * DDIR_REC] = DDIR_SENTINEL;
}

// ---- resident area ---------------------------------------------------------

// Word filter blocks over the sorted, distinct words.
bytes build_filter(const std::vector<std::string> &words)
{
    // Groups grow from the front of a block while the table of their starts is kept for its end,
    // and both must fit. Front coding does not cross a block: each one opens with a full word.
    bytes out;
    size_t i = 0;
    while (i < words.size()) {
        uint8_t blk[DIC_BLOCK];
        std::memset(blk, 0, sizeof blk);
        std::vector<uint8_t> starts;
        size_t used = 0;
        while (i < words.size()) {
            // One group: a full word, then front-coded words, then 0xFF.
            size_t gstart = used;
            // Counts the table as it would be with this group: the starts so far, one for this
            // group unless it is the block's first, and the count byte. The group's start must
            // also fit in one byte.
            size_t tabl = starts.size() + (gstart ? 1 : 0) + 1;  // offsets + g byte
            size_t need = words[i].size() + 1 + 1;
            if (gstart + need + tabl > DIC_BLOCK || gstart > 254)
                break;
            std::memcpy(blk + used, words[i].data(), words[i].size());
            used += words[i].size() + 1;
            const std::string *prev = &words[i];
            ++i;
            int n = 1;
            while (i < words.size() && n < DFILT_GROUP_MAX) {
                // Each word is coded against the one just before it, not the group's first. After
                // "walk", "walking" is stored as the byte 4, "ing" and a NUL: 5 bytes.
                size_t sh = 0;
                while (sh < prev->size() && sh < words[i].size() && (*prev)[sh] == words[i][sh])
                    ++sh;
                size_t add = 1 + words[i].size() - sh + 1;
                // The further 1 in the test keeps room for the byte that closes the group.
                if (used + add + 1 + tabl > DIC_BLOCK)
                    break;
                blk[used++] = static_cast<uint8_t>(sh);
                std::memcpy(blk + used, words[i].data() + sh, words[i].size() - sh);
                used += words[i].size() - sh + 1;
                prev = &words[i];
                ++i;
                ++n;
            }
            // Stands where the next shared length would be; words have at most 39 bytes, so it
            // cannot be mistaken for one.
            blk[used++] = DFILT_END;
            if (gstart)
                starts.push_back(static_cast<uint8_t>(gstart));
        }
        // The first group starts at 0 and is not listed. With further groups at 60 and 130 the
        // block ends in the bytes 60, 130, 2.
        int g = static_cast<int>(starts.size());
        blk[DIC_BLOCK - 1] = static_cast<uint8_t>(g);
        for (int k = 0; k < g; ++k)
            blk[DIC_BLOCK - 1 - g + k] = starts[k];
        out.append(reinterpret_cast<const char *>(blk), DIC_BLOCK);
    }
    return out;
}

// One word on a path that runs from a headword's last word to its first: "big red dog" is dog,
// then red, then big. ents holds the entries whose headword is complete at this node, and is empty
// for a node that is only passed through.
struct pnode {
    std::string word;
    std::vector<const bentry *> ents;
    std::map<std::string, pnode> kids;  // ascending by word
};

// Writes the subtree of n in pre-order; 1 when a link or count does not fit.
int emit_node(bctx &c, const pnode &n, bool sibling, uint32_t *ref, bytes *out, size_t *nodestart)
{
    // A node is its word length, a flag byte, the word with a NUL, the links it needs, its records
    // and then its children. Links are distances from this start and are filled in once the target
    // is reached.
    size_t start = out->size();
    *nodestart = start;
    // The count shares a byte with the child and sibling flags, which limits it to 63.
    if (n.ents.size() > DNODE_COUNT)
        return entry_fail(c, *n.ents[0], "more than 63 entries with one headword in the phrase table");
    uint8_t flags = static_cast<uint8_t>(n.ents.size());
    if (!n.kids.empty())
        flags |= DNODE_CHILD;
    if (sibling)
        flags |= DNODE_SIBLING;
    out->push_back(static_cast<char>(n.word.size()));
    out->push_back(static_cast<char>(flags));
    *out += n.word;
    out->push_back(0);
    size_t childat = 0, sibat = 0;
    if (!n.kids.empty()) {
        // Kept as an index rather than a pointer, because out grows and may move before the link
        // is filled in.
        childat = out->size();
        out->append(2, '\0');
    }
    if (sibling) {
        sibat = out->size();
        out->append(2, '\0');
    }
    for (const bentry *e : n.ents) {
        bytes rec;
        uint8_t sl[DIC_SLOT];
        // References are handed out downwards in the order the records are written, so the same
        // tree yields the same numbers.
        if (encode_entry(c, *e, true, (*ref)--, &rec, sl))
            return 1;
        *out += rec;
    }
    if (!n.kids.empty()) {
        size_t link = out->size() - start;
        if (link > 0xFFFF) {
            *c.err = c.o->srcname + ": phrase-table child link beyond 65,535 bytes at word '" + n.word + "'";
            return 1;
        }
        wr_be16(reinterpret_cast<uint8_t *>(&(*out)[childat]), static_cast<uint16_t>(link));
        size_t count = n.kids.size(), k = 0;
        for (const auto &kv : n.kids) {
            size_t ks;
            // All children but the last are told that a sibling follows.
            if (emit_node(c, kv.second, ++k < count, ref, out, &ks))
                return 1;
        }
    }
    if (sibling) {
        // The whole subtree has been written by now, so the end of out is where the caller places
        // the next sibling.
        size_t link = out->size() - start;
        if (link > 0xFFFF) {
            *c.err = c.o->srcname + ": phrase-table sibling link beyond 65,535 bytes at word '" + n.word + "'";
            return 1;
        }
        wr_be16(reinterpret_cast<uint8_t *>(&(*out)[sibat]), static_cast<uint16_t>(link));
    }
    return 0;
}

// The outer remainder makes a string that already ends on a block boundary, or is empty, grow by
// nothing.
void pad_block(bytes *b) { b->append((DIC_BLOCK - b->size() % DIC_BLOCK) % DIC_BLOCK, '\0'); }

// Adds entry e under its root word of the phrase tree (words last first).
void tree_add(std::map<std::string, pnode> *roots, const bentry *e)
{
    std::vector<std::string> w;
    std::string_view h = e->head;
    while (!h.empty())
        w.emplace_back(firstword(h));
    pnode *n = &(*roots)[w.back()];
    n->word = w.back();
    // The last word is already the root, so the walk goes from the word before it to the first:
    // for "big red dog" that is red, then big.
    for (size_t i = w.size() - 1; i-- > 0;) {
        n = &n->kids[w[i]];
        n->word = w[i];
    }
    n->ents.push_back(e);
}

// Builds the resident area: the header block, the filter blocks given, the
// phrase nodes of the resident entries, the root table and the root words.
// 1 with *c.err when a count, link or size passes what the format holds.
int build_resident(bctx &c, const std::vector<const bentry *> &res, const bytes &filter, bytes *out)
{
    std::map<std::string, pnode> roots;
    for (const bentry *e : res)
        tree_add(&roots, e);
    if (roots.size() > 65535) {
        *c.err = c.o->srcname + ": more than 65,535 root words in the phrase table";
        return 1;
    }
    if (res.size() > DREF_RESMAX - DREF_RESMIN + 1) {
        *c.err = c.o->srcname + ": more than 65,535 resident entries";
        return 1;
    }
    // The parts are appended one after another, each on a block boundary, and the header block
    // takes their block numbers counted from the start of the area. hdr looks up its address on
    // each call because area may have moved.
    bytes area(DIC_BLOCK, '\0');
    auto hdr = [&](int at, size_t v) { wr_le16(reinterpret_cast<uint8_t *>(&area[at]), static_cast<uint16_t>(v)); };
    hdr(DRES_FILTER_BLOCK, area.size() / DIC_BLOCK);
    hdr(DRES_FILTER_NBLOCKS, filter.size() / DIC_BLOCK);
    area += filter;
    bytes nodes, strs, rootoffs, stroffs;
    uint32_t ref = DREF_RESMAX;
    // The roots come in ascending order, and position i in both offset tables belongs to the same
    // root. They are written without siblings, since the root table reaches each directly.
    for (const auto &[w, n] : roots) {
        size_t at;
        if (emit_node(c, n, false, &ref, &nodes, &at))
            return 1;
        uint8_t b[4];
        wr_le32(b, static_cast<uint32_t>(at));
        rootoffs.append(reinterpret_cast<char *>(b), 4);
        wr_le32(b, static_cast<uint32_t>(strs.size()));
        stroffs.append(reinterpret_cast<char *>(b), 4);
        strs += w;
        strs.push_back(0);
    }
    hdr(DRES_NODE_BLOCK, area.size() / DIC_BLOCK);
    area += nodes;
    pad_block(&area);
    hdr(DRES_ROOT_BLOCK, area.size() / DIC_BLOCK);
    hdr(DRES_NROOTS, roots.size());
    area += rootoffs;
    pad_block(&area);
    hdr(DRES_STR_BLOCK, area.size() / DIC_BLOCK);
    area += strs;
    pad_block(&area);
    hdr(DRES_STROFF_BLOCK, area.size() / DIC_BLOCK);
    area += stroffs;
    pad_block(&area);
    // hdr cuts values to 16 bits, so this check is what keeps an area with truncated block numbers
    // from being returned.
    if (area.size() / DIC_BLOCK > 65535) {
        *c.err = c.o->srcname + ": resident area beyond 65,535 blocks";
        return 1;
    }
    *out = std::move(area);
    return 0;
}

// The root words of an automatic phrase table.  Candidates are the last
// words that end a phrase of two words or more; a root takes every entry
// ending in its word, since the look-up of such a word asks the phrase
// table alone.  When the candidates hold more than the area can (65,535
// entries, 65,535 roots, 65,535 blocks), the words that end the most
// phrases are kept first (the commonest words end the most phrases, so
// the most look-ups are answered from memory), and the rest stay in the
// pages, where the look-up finds them alike.  A root whose subtree the
// format cannot hold (more than 63 entries of one headword, a link beyond
// 65,535 bytes) stays in the pages; one whose entries fit no page goes
// first.  `ents` are sorted; `filter` is the word filter's size in bytes.
std::set<std::string> choose_roots(bctx &c, const std::vector<bentry> &ents, size_t filter)
{
    struct cand {
        size_t first, count, phrases, bytes;
        bool pageless;  // some entry fits no page and its continuation
    };
    std::vector<cand> cands;
    // The trial encodings below write error messages for roots that are merely passed over; the
    // saved text is put back after each trial.
    std::string keep = *c.err;
    for (size_t i = 0; i < ents.size();) {
        std::string_view lw = dic_lastword(ents[i].head);
        // Sorting puts headwords with the same last word next to each other, so one run from i to
        // j is the complete set for a root.
        cand k{i, 0, 0, 0, false};
        size_t j = i;
        for (; j < ents.size() && dic_lastword(ents[j].head) == lw; ++j)
            if (ents[j].head.size() != lw.size())
                ++k.phrases;
        k.count = j - i;
        i = j;
        if (!k.phrases || k.count > DREF_RESMAX - DREF_RESMIN + 1)
            continue;
        std::map<std::string, pnode> tree;
        for (size_t e = k.first; e < k.first + k.count; ++e)
            tree_add(&tree, &ents[e]);
        bytes nodes;
        uint32_t ref = DREF_RESMAX;
        size_t at;
        // Writes the subtree into a scratch buffer, which tests the format's limits and measures
        // its size in one go. The tree has a single root, as its entries share their last word.
        bool fits = !emit_node(c, tree.begin()->second, false, &ref, &nodes, &at);
        for (size_t e = k.first; fits && e < k.first + k.count && !k.pageless; ++e) {
            bytes text;
            uint8_t sl[DIC_SLOT];
            k.pageless = encode_entry(c, ents[e], false, 0, &text, sl) != 0;
        }
        *c.err = keep;
        if (!fits)
            continue;
        k.bytes = nodes.size() + 8 + lw.size() + 1;  // nodes, two table words, root word
        cands.push_back(k);
    }
    // Roots with an entry that fits no page lead because they have nowhere else to go. Among equal
    // phrase counts the one with fewer entries costs less room, and remaining ties keep headword
    // order, so the choice is repeatable.
    std::stable_sort(cands.begin(), cands.end(), [](const cand &a, const cand &b) {
        if (a.pageless != b.pageless)
            return a.pageless;
        if (a.phrases != b.phrases)
            return a.phrases > b.phrases;
        return a.count < b.count;
    });
    // Area bytes besides the nodes and root tables: the header block, the
    // filter and a block of padding after each of the four tables.
    const size_t areamax = size_t{65535} * DIC_BLOCK - DIC_BLOCK - filter - 4 * DIC_BLOCK;
    size_t nents = 0, nbytes = 0, nroots = 0;
    std::set<std::string> roots;
    for (const cand &k : cands) {
        // A root that does not fit is skipped without ending the search, since a smaller one may
        // still fit. With 60,000 entries taken, one of 6,000 is passed over and a later one of
        // 5,000 brings the total to 65,000.
        if (nents + k.count > DREF_RESMAX - DREF_RESMIN + 1 || nroots + 1 > 65535 || nbytes + k.bytes > areamax)
            continue;
        nents += k.count;
        nbytes += k.bytes;
        ++nroots;
        roots.emplace(dic_lastword(ents[k.first].head));
    }
    return roots;
}

// ---- whole file -------------------------------------------------------------

uint32_t fnv(std::string_view a, uint32_t h = 2166136261u)
{
    // FNV-1a. Passing an earlier result as h continues that hash, so two calls can cover two texts
    // as if joined.
    for (unsigned char ch : a)
        h = (h ^ ch) * 16777619u;
    return h;
}

// An open-addressing table of `m` slots of `width` bytes at tbl, the
// first u32 of a slot its value: the slot value v goes to.
uint32_t phx_place(const uint8_t *tbl, uint32_t m, int width, uint32_t v)
{
    // A slot whose value is 0 counts as free. The probe wraps by masking, which needs m to be a
    // power of two (from slot 7 of 8 it goes to 0), and it ends because phx_slots leaves at least
    // half the table empty.
    uint32_t s = dic_phx_slot(v, m);
    while (rd_le32(tbl + static_cast<size_t>(width) * s))
        s = (s + 1) & (m - 1);
    return s;
}

uint32_t phx_slots(size_t n)
{
    uint32_t m = DPHX_MINSLOTS;
    while (m < 2 * n)
        m *= 2;
    return m;
}

// The phrase index of the entries (dicfile_layout.h): the values of every
// word sequence that ends a headword, read from its last word backwards,
// and each phrase-ending word's highest second word below the run-out
// word, in tables at most half full.
bytes build_phx(const std::vector<bentry> &ents)
{
    // The set removes duplicate values and gives them in ascending order, so the table's layout
    // does not depend on the order of the entries.
    std::set<uint32_t> vals;
    std::map<std::string, std::string> second;  // last word -> highest second word
    const std::string_view runout(&DPHX_RUNOUT, 1);
    for (const bentry &e : ents) {
        std::string_view hw = e.head;
        size_t end = hw.size(), b = hw.rfind(' ');
        std::string_view last = hw.substr(b == std::string_view::npos ? 0 : b + 1);
        // The value grows backwards from the last word: "big red dog" adds the values for "dog",
        // then "red dog", then "big red dog".
        uint32_t h = dic_phx_step(DPHX_SEED, last);
        vals.insert(dic_phx_value(h));
        if (b == std::string_view::npos)
            continue;
        for (bool first = true;; first = false) {
            // end is the blank after the next word to the left and b the blank before it. In "big
            // red dog" the loop starts with b at 7 and takes 4-6, "red", then 0-2, "big", and
            // stops as no blank is left.
            end = b;
            b = end ? hw.rfind(' ', end - 1) : std::string_view::npos;
            size_t start = b == std::string_view::npos ? 0 : b + 1;
            std::string_view w = hw.substr(start, end - start);
            // Only the word directly before the last one counts as second word; the later rounds
            // just extend the value.
            if (first && !w.empty() && dic_wordcmp(w, runout) < 0) {
                auto it = second.find(std::string(last));
                if (it == second.end())
                    second.emplace(std::string(last), std::string(w));
                else if (dic_wordcmp(w, it->second) > 0)
                    it->second = std::string(w);
            }
            h = dic_phx_step(h, w);
            vals.insert(dic_phx_value(h));
            if (b == std::string_view::npos)
                break;
        }
    }
    uint32_t m = phx_slots(vals.size()), my = phx_slots(second.size());
    std::string text;
    // The pairs are written in the map's order, and the loop that fills the second table repeats
    // it, adding both lengths and two NULs to its running offset. The two loops must stay in step.
    for (const auto &[w, y] : second) {
        text += w;
        text += '\0';
        text += y;
        text += '\0';
    }
    text.append((4 - text.size() % 4) % 4, '\0');
    size_t t = DPHX_TABLE + 4 * static_cast<size_t>(m);
    // Allocated in full so that p, tbl and ytbl stay valid while the tables are filled. The
    // padding appended later may move the string, so those pointers must not be used after it.
    bytes out(t + DPHX_Y_TABLE + 8 * static_cast<size_t>(my) + text.size(), '\0');
    auto *p = reinterpret_cast<uint8_t *>(out.data());
    uint8_t *tbl = p + DPHX_TABLE;
    for (uint32_t v : vals)
        wr_le32(tbl + 4u * phx_place(tbl, m, 4, v), v);
    uint8_t *ytbl = p + t + DPHX_Y_TABLE;
    size_t off = 0;
    for (const auto &[w, y] : second) {
        // The key is the value of the last word alone, the same one that entered the first table
        // for it.
        uint32_t v = dic_phx_value(dic_phx_step(DPHX_SEED, w));
        uint8_t *slot = ytbl + 8u * phx_place(ytbl, my, 8, v);
        wr_le32(slot, v);
        wr_le32(slot + 4, static_cast<uint32_t>(off));
        off += w.size() + y.size() + 2;
    }
    std::memcpy(ytbl + 8u * my, text.data(), text.size());
    std::memcpy(p, DPHX_MAGIC, sizeof DPHX_MAGIC);
    wr_le32(p + DPHX_SLOTS, m);
    wr_le32(p + DPHX_COUNT, static_cast<uint32_t>(vals.size()));
    wr_le32(p + t + DPHX_Y_SLOTS, my);
    wr_le32(p + t + DPHX_Y_COUNT, static_cast<uint32_t>(second.size()));
    wr_le32(p + t + DPHX_Y_TEXT, static_cast<uint32_t>(text.size()));
    out.append((DIC_BLOCK - out.size() % DIC_BLOCK) % DIC_BLOCK, '\0');
    // The check value over the whole area as stored (its blocks).
    dic_phx_seal(reinterpret_cast<uint8_t *>(out.data()), out.size());
    return out;
}

void scramble(std::vector<uint8_t> &img, const uint8_t *table)
{
    // table has to be a copy: the image's own first bytes hold the same table and are themselves
    // scrambled here. load_inf undoes both steps, the table bytes first, since the rest cannot be
    // read without them.
    dic_tbl_apply(img.data() + DINF_TABLE_LEN, img.size() - DINF_TABLE_LEN, table, -1);
    // The offsets of the bytes after 128 restart the table at each 128.
    dic_key_apply(img.data(), DINF_TABLE_LEN, -1);
}

// Warns of entries identical to an earlier one of their headword and of a
// headword's entries beyond the most one look-up returns (sorted entries).
void warn_entries(bctx &c, const std::vector<bentry> &ents)
{
    auto where = [&](const bentry &e) { return c.o->srcname + ":" + std::to_string(e.line) + ": entry '" + e.head + "': "; };
    for (size_t i = 0; i < ents.size();) {
        size_t j = i;
        std::map<std::string, int> seen;  // an entry's content -> its line
        while (j < ents.size() && ents[j].head == ents[i].head) {
            const bentry &e = ents[j];
            // Holds every field that reaches the file; NULs between them keep, say, "ab" and "c"
            // apart from "a" and "bc". The line number is left out, as it differs between true
            // duplicates.
            std::string key = e.posname + '\0' + e.second + '\0' + e.target + '\0' + e.bin + '\0' + e.prop + '\0' +
                              e.propitems + '\0' + std::to_string(e.word6) + ' ' + std::to_string(e.attr) +
                              (e.propgap ? "g" : "") + (e.hasprop ? "p" : "");
            // emplace leaves an existing key alone, so later copies are reported against the line
            // of the first one.
            auto [it, fresh] = seen.emplace(key, e.line);
            if (!fresh)
                c.o->warnings->push_back(where(e) + "the same entry as on line " + std::to_string(it->second));
            ++j;
        }
        if (j - i > static_cast<size_t>(DREC_MAX))
            c.o->warnings->push_back(where(ents[i + DREC_MAX]) + std::to_string(j - i) +
                                     " entries of this headword; a look-up returns only the first " +
                                     std::to_string(DREC_MAX));
        i = j;
    }
}

// Parses the schema first, because the lexicon's parts of speech and attributes are resolved
// through it, then sorts the entries. c.sc is left pointing at the caller's *sc.
int prepare(bctx &c, std::string_view lex, std::string_view schema, bschema *sc, std::vector<bentry> *ents)
{
    if (parse_schema(schema, sc, c.err))
        return 1;
    c.sc = sc;
    if (parse_lexicon(c, lex, ents))
        return 1;
    // The stable sort keeps entries of one headword in lexicon order, which decides which of them
    // a look-up returns when there are too many. The later steps need this order for their runs of
    // equal last words.
    std::stable_sort(ents->begin(), ents->end(),
                     [](const bentry &a, const bentry &b) { return dic_headcmp(a.head, b.head) < 0; });
    if (c.o->warnings)
        warn_entries(c, *ents);
    return 0;
}

} // namespace

std::string ejd_tw_section(const std::string &target) { return tw_section(target); }

// Parses and sorts, divides the entries between pages and phrase table, lays out the parts, fills
// a plain image and scrambles it last. Returns 0, or 1 with *err set; *out is assigned only on
// success.
int ejd_build_dic(std::string_view lex, std::string_view schema, const ejd_dicopts &o,
                  std::vector<uint8_t> *out, std::string *err)
{
    bctx c{&o, nullptr, err};
    bschema sc;
    std::vector<bentry> ents;
    if (o.kind < 0 || o.kind > 2) {
        *err = "kind must be common, technical or user";
        return 1;
    }
    if (prepare(c, lex, schema, &sc, &ents))
        return 1;
    bool user = o.kind == 2;

    // Resident choice: whole last words go to the phrase table.
    std::vector<std::string> filt;
    // Comparing neighbours is enough to find the distinct last words, as equal ones are adjacent.
    // The filter takes them from all entries, whether they end up in pages or in the phrase table.
    for (size_t i = 0; i < ents.size(); ++i)
        if (i == 0 || dic_lastword(ents[i].head) != dic_lastword(ents[i - 1].head))
            filt.emplace_back(dic_lastword(ents[i].head));
    bytes filter = user ? bytes() : build_filter(filt);
    std::set<std::string> rootset;
    if (!user && o.phrases == EJD_PHR_ALL)
        rootset.insert(filt.begin(), filt.end());
    else if (!user && o.phrases == EJD_PHR_AUTO)
        rootset = choose_roots(c, ents, filter.size());
    std::vector<const bentry *> paged, resident;
    for (const bentry &e : ents)
        (rootset.count(std::string(dic_lastword(e.head))) ? resident : paged).push_back(&e);
    std::vector<bpage> pages;
    // For a user dictionary a page is filled only to 24 slots and 1,200 text bytes, so additions
    // find room without moving entries.
    if (pack_pages(c, paged, user ? 24 : DIC_NSLOT, user ? 1200 : DIC_TEXT_LEN, &pages))
        return 1;

    uint8_t tbl[DTBL_SIZE];
    if (!encode_table(sc, tbl, err))
        return 1;
    bytes resarea;
    // Built even when no entry is resident, because the area also carries the word filter.
    if (!user && !ents.empty()) {
        if (build_resident(c, resident, filter, &resarea))
            return 1;
    }

    bytes phx = o.phrase_index ? build_phx(ents) : bytes();

    size_t nrecs = pages.size();
    // A user dictionary's directory keeps room for pages to come (the
    // sentinel record included): twice the pages built and some, or room
    // for the pages asked for.
    size_t dircap = user ? std::max<size_t>(64, 2 * nrecs + 16) : nrecs + 1;
    // The request is held between the pages already built and the format's maximum, with one
    // record added for the sentinel. For 100 pages the default capacity is 216 records; a room of
    // 500 gives 501, a room of 50 gives 101.
    if (user && o.room > 0)
        dircap = std::max(nrecs, static_cast<size_t>(std::min(o.room, DDIR_MAXPAGE))) + 1;
    size_t dirblocks = (dircap * DDIR_REC + DIC_BLOCK - 1) / DIC_BLOCK;
    // Block 0 is the info block, so the directory starts at 1.
    size_t dirblk = 1, datablk, tblblk, resblk = 0, phxblk, total;
    // A user dictionary's pages stay last, where editing adds pages; its
    // phrase index lies before them (an edit leaves it unused).
    if (user) {
        tblblk = dirblk + dirblocks;
        phxblk = tblblk + DTBL_BLOCKS;
        datablk = phxblk + phx.size() / DIC_BLOCK;
        total = datablk + pages.size() * DIC_PAGE_BLOCKS;
    } else {
        datablk = dirblk + dirblocks;
        tblblk = datablk + pages.size() * DIC_PAGE_BLOCKS;
        resblk = tblblk + DTBL_BLOCKS;
        phxblk = resblk + resarea.size() / DIC_BLOCK;
        total = phxblk + phx.size() / DIC_BLOCK;
    }
    // The info block stores block numbers and counts in 16 bits; the casts further down depend on
    // this check.
    if (total > 65535) {
        *err = o.srcname + ": the dictionary would need " + std::to_string(total) +
               " blocks; block numbers stop at 65,535";
        return 1;
    }
    std::vector<uint8_t> img(total * DIC_BLOCK, 0);
    uint8_t *inf = img.data();
    // Without a given seed it is derived from the lexicon, the schema and the kind, so building
    // the same sources twice gives the same bytes.
    uint32_t seed = o.seed ? o.seed : fnv(schema, fnv(lex)) ^ static_cast<uint32_t>(o.kind);
    // Fills the table with bytes from a xorshift generator, bits 11-18 of each state. These bytes
    // open the info block and the rest of the image is scrambled with them.
    for (int i = 0; i < DINF_TABLE_LEN; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        inf[i] = static_cast<uint8_t>(seed >> 11);
    }
    // load upgrades a definition table only when this byte is '1', so a freshly built file keeps
    // its table as written.
    inf[DINF_TBLUPG] = '0';
    inf[DINF_DIRECTION] = 0;
    // Marks the file as current, so opening it does not start the conversion of old data pages.
    inf[DINF_FLAGS] = DINF_FLAG_CURRENT;
    wr_le16(inf + DINF_NBLOCKS, static_cast<uint16_t>(total));
    wr_le16(inf + DINF_DIR_BLOCK, static_cast<uint16_t>(dirblk));
    wr_le16(inf + DINF_DIR_NBLOCKS, static_cast<uint16_t>(dirblocks));
    wr_le16(inf + DINF_DATA_BLOCK, static_cast<uint16_t>(datablk));
    wr_le16(inf + DINF_NRECS, static_cast<uint16_t>(nrecs));
    if (user) {
        wr_le16(inf + DINF_RES_BLOCK, DINF_NONE);  // free-page list empty
        // In a user dictionary the two resident-area fields have other uses, here the number of
        // pages. load reads a resident area only when DINF_USER is 0.
        wr_le16(inf + DINF_RES_NBLOCKS, static_cast<uint16_t>(pages.size()));
    } else if (resarea.empty()) {
        wr_le16(inf + DINF_RES_BLOCK, DINF_NONE);
        wr_le16(inf + DINF_RES_NBLOCKS, 0);
    } else {
        wr_le16(inf + DINF_RES_BLOCK, static_cast<uint16_t>(resblk));
        wr_le16(inf + DINF_RES_NBLOCKS, static_cast<uint16_t>(resarea.size() / DIC_BLOCK));
    }
    // Without an index both fields stay 0, and load_phx takes block 0 as "no phrase index".
    if (!phx.empty()) {
        wr_le16(inf + DINF_PHX_BLOCK, static_cast<uint16_t>(phxblk));
        wr_le16(inf + DINF_PHX_NBLOCKS, static_cast<uint16_t>(phx.size() / DIC_BLOCK));
    }
    wr_le16(inf + DINF_TBL_BLOCK, static_cast<uint16_t>(tblblk));
    wr_le16(inf + DINF_TBL_NBLOCKS, DTBL_BLOCKS);
    // Any negative version is stored as -1. load compares only non-negative versions, so such a
    // file can be opened together with any set.
    wr_le16(inf + DINF_LEXVER, static_cast<uint16_t>(static_cast<int16_t>(o.lexver < 0 ? -1 : o.lexver)));
    inf[DINF_USER] = user ? 1 : 0;

    std::fill(img.begin() + dirblk * DIC_BLOCK, img.begin() + (dirblk + dirblocks) * DIC_BLOCK, 0xFF);
    // The second fill must follow the first: spare records stay 0xFF, while those in use are
    // zeroed so that put_dir's short prefixes are padded with zeros.
    std::fill(img.begin() + dirblk * DIC_BLOCK, img.begin() + (dirblk * DIC_BLOCK + nrecs * DDIR_REC), 0);
    put_dir(img.data() + dirblk * DIC_BLOCK, pages);
    for (size_t p = 0; p < pages.size(); ++p)
        std::memcpy(img.data() + (datablk + p * DIC_PAGE_BLOCKS) * DIC_BLOCK, pages[p].data, DIC_PAGE);
    std::memcpy(img.data() + tblblk * DIC_BLOCK, tbl, DTBL_SIZE);
    if (!resarea.empty())
        std::memcpy(img.data() + resblk * DIC_BLOCK, resarea.data(), resarea.size());
    uint8_t table[DINF_TABLE_LEN];
    // Taken before scrambling, which overwrites the table inside the image.
    std::memcpy(table, inf, DINF_TABLE_LEN);
    scramble(img, table);
    // The phrase index alone is stored plain (the reader maps it).
    if (!phx.empty())
        std::memcpy(img.data() + phxblk * DIC_BLOCK, phx.data(), phx.size());
    *out = std::move(img);
    if (o.stats) {
        o.stats->entries = ents.size();
        o.stats->resident = resident.size();
        o.stats->pages = pages.size();
    }
    return 0;
}

// Writes a patch file: a header, one 8-byte index record per entry, then the data. All entries are
// encoded as resident records in headword order, and nothing is scrambled. Fails with 1 and *err
// set, leaving *out as it was.
int ejd_build_patch(std::string_view lex, std::string_view schema, const ejd_dicopts &o,
                    std::vector<uint8_t> *out, std::string *err)
{
    bctx c{&o, nullptr, err};
    bschema sc;
    std::vector<bentry> ents;
    if (prepare(c, lex, schema, &sc, &ents))
        return 1;
    if (ents.size() > DREF_RESMAX - DREF_RESMIN + 1) {
        *err = o.srcname + ": more than 65,535 patch entries";
        return 1;
    }
    bytes index, data;
    uint32_t ref = DREF_RESMAX;
    for (const bentry &e : ents) {
        bytes rec;
        uint8_t sl[DIC_SLOT];
        if (encode_entry(c, e, true, ref--, &rec, sl))
            return 1;
        // Only the first four bytes are filled, with the entry's offset from the start of the
        // data; the other four stay zero. The data holds headword, NUL, part-of-speech name, NUL
        // and the record.
        uint8_t b[8] = {};
        wr_le32(b, static_cast<uint32_t>(data.size()));
        index.append(reinterpret_cast<char *>(b), 8);
        data += e.head;
        data.push_back(0);
        data += e.posname;
        data.push_back(0);
        data += rec;
    }
    std::vector<uint8_t> img(DPATCH_HDR, 0);
    std::memcpy(img.data(), DPATCH_VERSION, sizeof DPATCH_VERSION);
    wr_le32(img.data() + DPATCH_NENTRIES, static_cast<uint32_t>(ents.size()));
    wr_le32(img.data() + DPATCH_DATASIZE, static_cast<uint32_t>(data.size()));
    img.insert(img.end(), index.begin(), index.end());
    img.insert(img.end(), data.begin(), data.end());
    *out = std::move(img);
    if (o.stats) {
        o.stats->entries = ents.size();
        o.stats->resident = ents.size();
        o.stats->pages = 0;
    }
    return 0;
}

bool ejd_read_file(const char *path, std::string *text, std::string *err)
{
    if (plat_read_file(path, text, EJD_SOURCE_MAX))
        return true;
    // The system's own text is the default; the cases below replace it where a plainer reason can
    // be given.
    std::string why = std::strerror(errno);
    if (errno == EINVAL || errno == EISDIR)
        why = "not a regular file";
    else if (errno == EFBIG)
        why = "larger than " + std::to_string(EJD_SOURCE_MAX) + " bytes";
    *err = std::string(path) + ": " + why;
    return false;
}

bool ejd_write_file(const char *path, const std::vector<uint8_t> &data, std::string *err)
{
    if (plat_write_file_atomic(path, data.data(), data.size()) != 0) {
        *err = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
