// The host's output formats (see ejmt_format.h and docs/output.md).
//
// Conversion: the records are EUC-JP and the output UTF-8.  A field of
// plain ASCII is the same in both and is copied; the other fields of one
// sentence are joined and converted in one call (`conv_batch`), so a
// sentence costs at most one converter, whatever its number of nodes.
//
// Placing the words of the chosen path in the input (`place_tokens`).  The
// text handed to the engine is known, the words come in order, and each
// carries its written form in the property `suw` where the analysis noted
// one (the word as written, "reads"; a phrase, "looked up"; a contraction,
// "She's"), else its own text (".", "Mr.", "3.5").  So each word is looked
// for from where the one before ended, after blanks:
//   1. at that point, its written form, else its text, else its word;
//      a blank of the form stands for any run of blanks of the input (a
//      phrase across a line break), letters match in either case, and a
//      character of the input that the conversion gave the engine in
//      another form ('?' for a character without an EUC-JP form, "ABC"
//      for full-width letters) matches any character;
//   2. else a little further on (a joining hyphen the engine drops, as in
//      "Well-known"), where a word may start (not inside a word);
//   3. else it is the rest of the input's word at that point, up to where
//      the next word of the path would start ("2.25M", read as 2250000).
// A word that the morphology cuts in two positions ("don't" as do + not,
// "gonna" as going + to) gives both readings the same written form; two
// readings share one written word only as far as the input writes that
// form fewer times in a row than there are such readings (`cuts_here`:
// "They'll they'll" is two words of two readings each, "go-go" read as
// go + go two words of one), and the word is cut where English cuts such
// words (`cut_point`), "do" + "n't", "gon" + "na", "can" + "not".  A
// blank is an ASCII blank or control byte, or a Unicode blank (the
// no-break and typographic spaces), which the engine also got as a blank.
// A word that cannot be placed at all is printed without a place.
#include "host/ejmt_format.h"

#ifndef EJ_MEMO_CHECK
#define EJ_MEMO_CHECK 0   // the check build (see src/env/memocheck.h)
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "progs/common/ejconv.h"
#include "progs/common/ejmt_conv.h"
#include "progs/common/ejmt_report.h"
#include "src/env/ephash.h"

namespace {

constexpr size_t npos = std::string::npos;

// The JSON of a property-list text (ejmt_prop_json), valid until the next
// call.
std::string_view prop_json_cached(std::string_view text);

bool ascii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// True when the 8 bytes at p are all below 0x80.
inline bool ascii8(const unsigned char *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080ULL) == 0;
}

bool ascii_fast(std::string_view s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    size_t n = s.size(), i = 0;
    for (; i + 8 <= n; i += 8)
        if (!ascii8(p + i))
            return false;
    for (; i < n; ++i)
        if (p[i] >= 0x80)
            return false;
    return true;
}

// EUC-JP fields to UTF-8, all of one batch in one conversion: add() every
// field, run(), then read each by its number.  A field of plain ASCII is
// the same in both codes and is not copied: it is read where it lies, in
// the caller's text (which must stay put until the batch has been read) or
// in the batch's own store; the others are converted into the store.
struct conv_batch {
    struct field {
        const char *at;   // the caller's text; null: from `off` in `store`
        size_t off, n;
    };
    std::vector<field> f;
    std::vector<size_t> pending;   // fields with bytes beyond ASCII, still EUC-JP
    std::string store;             // fields kept or converted by the batch
    std::string joined, u;

    // Empties the batch, keeping its room for the next one.
    void reset()
    {
        f.clear();
        pending.clear();
        store.clear();
    }

    // A field read in place.
    size_t add(std::string_view euc) { return take({euc.data(), 0, euc.size()}); }

    // A field copied into the store.
    size_t add_copy(std::string_view euc)
    {
        size_t off = store.size();
        store.append(euc);
        return add_stored(off);
    }

    // The bytes the caller appended to the store from `off` on, as a field.
    size_t add_stored(size_t off) { return take({nullptr, off, store.size() - off}); }

    std::string_view operator[](size_t i) const
    {
        const field &x = f[i];
        return {x.at ? x.at : store.data() + x.off, x.n};
    }

    // Converts the pending fields, joined by line feeds (which no field
    // holds and which convert to themselves), into the store.
    void run()
    {
        if (pending.empty())
            return;
        joined.clear();
        for (size_t i : pending) {
            joined += (*this)[i];
            joined += '\n';
        }
        u.clear();
        ejconv_subst(EJCONV_EUCJP, EJCONV_UTF8, joined, &u, '?');
        size_t at = 0, k = 0;
        for (; k < pending.size(); ++k) {
            size_t e = u.find('\n', at);
            if (e == npos)
                break;
            f[pending[k]] = {nullptr, store.size(), e - at};
            store.append(u, at, e - at);
            at = e + 1;
        }
        for (; k < pending.size(); ++k)   // never expected: one by one instead
            convert_alone(pending[k]);
        pending.clear();
    }

private:
    size_t take(field x)
    {
        f.push_back(x);
        size_t i = f.size() - 1;
        std::string_view euc = (*this)[i];
        if (!ascii_fast(euc)) {
            if (euc.find('\n') == npos)
                pending.push_back(i);
            else
                convert_alone(i);
        }
        return i;
    }

    void convert_alone(size_t i)
    {
        std::string t = ejmt_conv(std::string((*this)[i]), "UTF-8", "EUC-JP");
        f[i] = {nullptr, store.size(), t.size()};
        store += t;
    }
};

// Output written through a pointer into a buffer of the thread's, kept
// with its room from one sentence to the next: need(n) makes room for n
// bytes more, done() appends what was written to the output string.
struct jout {
    std::string *out;
    std::vector<char> &b;
    char *p, *end;

    explicit jout(std::string *o) : out(o), b(buffer())
    {
        if (b.empty())
            b.resize(64 * 1024);
        point(0);
    }
    static std::vector<char> &buffer()
    {
        thread_local std::vector<char> v;
        return v;
    }
    void point(size_t at)
    {
        p = b.data() + at;
        end = b.data() + b.size();
    }
    void need(size_t n)
    {
        if (static_cast<size_t>(end - p) < n)
            grow(n);
    }
    [[gnu::noinline]] void grow(size_t n)
    {
        size_t at = static_cast<size_t>(p - b.data());
        b.resize(std::max(2 * b.size(), at + n));
        point(at);
    }
    void lit(std::string_view v)
    {
        need(v.size());
        std::memcpy(p, v.data(), v.size());
        p += v.size();
    }
    void ch(char c)
    {
        need(1);
        *p++ = c;
    }
    // A JSON string.
    void str(std::string_view v)
    {
        need(ejmt_json_room(v.size()));
        p = ejmt_json_write(p, v);
    }
    // The decimal digits of v, as "%d" writes them.
    void num(int v)
    {
        need(12);
        if (v >= 0 && v < 10) {
            *p++ = static_cast<char>('0' + v);
            return;
        }
        char b[12];
        char *e = b + sizeof b, *q = e;
        unsigned u = v < 0 ? 0U - static_cast<unsigned>(v) : static_cast<unsigned>(v);
        do {
            *--q = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0)
            *--q = '-';
        std::memcpy(p, q, static_cast<size_t>(e - q));
        p += e - q;
    }
    void done() { out->append(b.data(), static_cast<size_t>(p - b.data())); }
};

// The properties the lattice and JSON show per node.  The exports read a
// property list by name only, so the host asks for the names the engine's
// analysis sets.
constexpr std::string_view shown_props[] = {
    "frm", "tns", "spcl", "asp", "cnj", "sem", "ssem", "dig", "digstr", "time", "style",
    "capinf", "infhd", "drvpos", "ppos", "phpos", "istpos", "suw", "skind", "jtw", "IDW",
    "mcend", "occon", "ichcats", "frd", "def_pos", "psn",
};

// The handle of the empty property list: no name is found in it.
constexpr uint16_t empty_list = 65535;

// Appends "(name value)" for every shown property the node has (EUC-JP)
// to *t.
void props_text(const uint16_t *handle, std::string *t)
{
    if (*handle == empty_list)
        return;
    char val[512];
    for (std::string_view name : shown_props)
        if (ejmtdic_pcstring(handle, name.data(), val) == 0) {
            char item[sizeof val + 40];   // "(" name " " value ")"
            size_t k = 0, n = std::strlen(val);
            item[k++] = '(';
            std::memcpy(item + k, name.data(), name.size());
            k += name.size();
            item[k++] = ' ';
            std::memcpy(item + k, val, n);
            k += n;
            item[k++] = ')';
            t->append(item, k);
        }
}

// One property's value (EUC-JP), "" when the node has none.
std::string prop_value(const uint16_t *handle, const char *name)
{
    if (*handle == empty_list)
        return std::string();
    char val[512];
    return ejmtdic_pcstring(handle, name, val) == 0 ? std::string(val) : std::string();
}

// The marked sentence: the engine sets bit 7 on the bytes of marked words;
// they are shown as plain characters inside brackets.  The text itself is
// EUC-JP, so a complete two- or three-byte character is text, shown in
// UTF-8; only another byte with bit 7 is a marked one.  Without
// `brackets`, the sentence's text alone.
std::string marks(const char *marked, bool brackets = true)
{
    std::string o, run;   // run: EUC-JP characters not yet converted
    bool in = false;
    auto flush = [&] {
        if (!run.empty())
            o += ejmt_conv(run, "UTF-8", "EUC-JP");
        run.clear();
    };
    auto b = [](const unsigned char *p) { return *p >= 0xA1 && *p <= 0xFE; };
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(marked); *p;) {
        size_t k = b(p) && b(p + 1) ? 2
                   : p[0] == 0x8E && p[1] >= 0xA1 && p[1] <= 0xDF ? 2
                   : p[0] == 0x8F && b(p + 1) && b(p + 2) ? 3
                                                           : 0;
        bool m = !k && (*p & 0x80) != 0;
        if (m != in && brackets) {
            flush();
            o += m ? '[' : ']';
        }
        in = m;
        if (k) {
            run.append(reinterpret_cast<const char *>(p), k);
            p += k;
        } else {
            flush();
            o += static_cast<char>(*p & 0x7F);
            ++p;
        }
    }
    flush();
    if (in && brackets)
        o += ']';
    return o;
}

// The chosen path: node numbers up to the end node (the first whose word
// is empty), at most 100.
std::vector<int> chosen(int count, const marec *recs, const uint8_t *path)
{
    std::vector<int> p;
    for (int i = 0; i < 100 && path[i] < count; ++i) {
        p.push_back(path[i]);
        if (!recs[path[i]].word[0])
            break;
    }
    return p;
}

// The decimal digits of v, as "%lld" writes them.
void append_int(std::string *out, long long v)
{
    char b[24];
    char *e = b + sizeof b, *p = e;
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        *--p = '-';
    out->append(p, static_cast<size_t>(e - p));
}

// Adds each node's word, text and properties to the batch, in this order.
void node_fields(conv_batch &c, int count, const marec *recs)
{
    c.reset();
    for (int i = 0; i < count; ++i) {
        c.add(recs[i].word);
        c.add(recs[i].text);
        size_t off = c.store.size();
        props_text(&recs[i].pclist, &c.store);
        c.add_stored(off);
    }
    c.run();
}

// False when no word of the chosen path holds more than blanks and control
// bytes (a page break on a line of its own): such a sentence is printed
// only in the JSON, which shows the records as they are.
bool path_has_word(int count, const marec *recs, const uint8_t *path)
{
    for (int n : chosen(count, recs, path)) {
        std::string_view w = recs[n].word;
        for (unsigned char c : w)
            if (c > 0x20 && c != 0x7F)
                return true;
    }
    return false;
}

void lattice(int count, const marec *recs, const uint8_t *path, std::string *out)
{
    if (!path_has_word(count, recs, path))
        return;
    thread_local conv_batch c;
    node_fields(c, count, recs);
    for (int i = 0; i < count; ++i) {
        const marec &m = recs[i];
        append_int(out, i);
        *out += '\t';
        *out += c[3 * i];
        *out += '\t';
        *out += c[3 * i + 1];
        *out += '\t';
        append_int(out, m.position);
        *out += '\t';
        append_int(out, m.span);
        *out += '\t';
        *out += m.pos;
        *out += '\t';
        *out += m.classtag;
        *out += '\t';
        *out += m.infltag;
        *out += '\t';
        *out += c[3 * i + 2];
        *out += '\n';
    }
    *out += "EOS";
    std::vector<int> p = chosen(count, recs, path);
    for (size_t i = 0; i < p.size(); ++i) {
        *out += i ? ' ' : '\t';
        append_int(out, p[i]);
    }
    *out += "\n";
}

void json(int nsent, int count, const marec *recs, const uint8_t *path, const char *marked, std::string *out)
{
    thread_local conv_batch c;
    node_fields(c, count, recs);
    jout w(out);
    w.lit("{\"sentence\":");
    w.num(nsent);
    w.lit(",\"marked\":");
    w.str(marks(marked));
    w.lit(",\"path\":[");
    std::vector<int> p = chosen(count, recs, path);
    for (size_t i = 0; i < p.size(); ++i) {
        if (i)
            w.ch(',');
        w.num(p[i]);
    }
    w.lit("],\"nodes\":[");
    for (int i = 0; i < count; ++i) {
        const marec &m = recs[i];
        std::string_view pt = c[3 * i + 2];
        w.lit(i ? ",{\"node\":" : "{\"node\":");
        w.num(i);
        w.lit(",\"word\":");
        w.str(c[3 * i]);
        w.lit(",\"text\":");
        w.str(c[3 * i + 1]);
        w.lit(",\"position\":");
        w.num(m.position);
        w.lit(",\"span\":");
        w.num(m.span);
        w.lit(",\"pos\":");
        w.str(m.pos);
        w.lit(",\"class\":");
        w.str(m.classtag);
        w.lit(",\"infl\":");
        w.str(m.infltag);
        w.lit(",\"props\":");
        w.str(pt);
        w.lit(",\"prop\":");
        w.lit(prop_json_cached(pt));
        w.ch('}');
    }
    w.lit("]}\n");
    w.done();
}

// ---- Placing the words in the input ----

// The length of the blank at s[i], 0 when there is none there: a byte up
// to 0x20, DEL, a C1 control character (U+0080-U+009F), which the engine
// got as a blank, or a Unicode blank: the no-break space, the typographic
// spaces U+2000-U+200A, the narrow no-break, medium mathematical, ogham and
// ideographic spaces and the line and paragraph separators, which reached
// the engine as blanks or as its own blank (U+3000) and stand between
// words as an ASCII blank does.
size_t blank_at(std::string_view s, size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c <= 0x20 || c == 0x7F)
        return 1;
    if (c < 0xC2 || c > 0xE3 || i + 1 >= s.size())
        return 0;
    unsigned char d = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xC2)
        return d >= 0x80 && d <= 0xA0 ? 2 : 0;
    if (i + 2 >= s.size())
        return 0;
    unsigned char e = static_cast<unsigned char>(s[i + 2]);
    bool b = false;
    if (c == 0xE1)
        b = d == 0x9A && e == 0x80;   // U+1680
    else if (c == 0xE2)
        b = (d == 0x80 && ((e >= 0x80 && e <= 0x8A) || e == 0xA8 || e == 0xA9 || e == 0xAF)) ||
            (d == 0x81 && e == 0x9F);   // U+2000-U+200A, U+2028, U+2029, U+202F, U+205F
    else if (c == 0xE3)
        b = d == 0x80 && e == 0x80;   // U+3000
    return b ? 3 : 0;
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the character (or of the bad sequence, as the converter counts
// it) at s[i].
size_t unit(std::string_view s, size_t i)
{
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    size_t len = 1;
    std::string_view r = s.substr(i, 4);
    if (ejconv_utf8_check(r, &len) == 0)
        return len ? len : 1;
    size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return n < s.size() - i ? n : s.size() - i;
}

size_t skip_blanks(std::string_view s, size_t i)
{
    for (size_t n; i < s.size() && (n = blank_at(s, i)) != 0;)
        i += n;
    return i;
}

// The length of input `in` from `at` that the written form `w` (UTF-8)
// matches (rule 1 of the top comment), or npos.
size_t match_at(std::string_view in, size_t at, std::string_view w)
{
    static const std::string geta = "\xe3\x80\x93";   // what the engine may get for a character without a form
    size_t i = at, k = 0;
    while (k < w.size()) {
        if (blank_at(w, k)) {
            size_t e = skip_blanks(w, k);
            if (e == w.size())
                break;   // blanks after the form take nothing of the input
            if (k == 0) {
                k = e;   // nor blanks before it (a word is looked for past blanks)
                continue;
            }
            if (i >= in.size() || !blank_at(in, i))
                return npos;
            i = skip_blanks(in, i);
            k = e;
            continue;
        }
        if (i >= in.size())
            return npos;
        unsigned char ib = static_cast<unsigned char>(in[i]), wb = static_cast<unsigned char>(w[k]);
        if (ib < 0x80) {
            if (wb >= 0x80 || lower(static_cast<char>(ib)) != lower(static_cast<char>(wb)) || blank_at(in, i))
                return npos;
            ++i;
            ++k;
            continue;
        }
        size_t il = unit(in, i), wl = unit(w, k);
        if (blank_at(in, i) || (in.substr(i, il) != w.substr(k, wl) && wb >= 0x80 && w.substr(k, wl) != geta))
            return npos;
        i += il;
        k += wl;
    }
    return i - at;
}

// One word of the path: what is known of it, and where it was placed.
struct token {
    int node;
    std::string form;   // written form noted by the analysis (UTF-8), may be empty
    std::string text;   // the node's text (UTF-8): its base form
    std::string word;
    size_t start = npos, len = 0;   // in the piece's text; npos: not placed
};

// Where token t matches at `at`: the length, and which of its forms; npos
// when none does.
size_t match_token(std::string_view in, size_t at, const token &t, int *which = nullptr)
{
    const std::string *forms[] = {&t.form, &t.text, &t.word};
    for (int f = 0; f < 3; ++f) {
        if (forms[f]->empty())
            continue;
        size_t n = match_at(in, at, *forms[f]);
        if (n != npos && n > 0) {
            if (which)
                *which = f;
            return n;
        }
    }
    return npos;
}

// Where the first of two readings of one cut word ends in its written
// text w, from the readings' base forms: before the second's ("cannot"),
// else before "n't" ("don't", "won't"), else before the last two letters
// when the second is "to" ("gonna", "gotta"), else after the letters the
// first shares with its base form; one character at least on each side.
size_t cut_point(std::string_view w, std::string_view first, std::string_view second)
{
    size_t n = w.size();
    auto ends = [&](std::string_view e) {
        if (e.empty() || e.size() >= n)
            return false;
        for (size_t k = 0; k < e.size(); ++k)
            if (lower(w[n - e.size() + k]) != lower(e[k]))
                return false;
        return true;
    };
    size_t k = 0;
    if (ends(second))
        k = n - second.size();
    else if (ends("n't"))
        k = n - 3;
    else if (second == "to" && n > 3 && ascii(w))
        k = n - 2;
    else
        while (k < n && k < first.size() && lower(w[k]) == lower(first[k]))
            ++k;
    if (k == 0)
        k = unit(w, 0);
    while (k < n && (static_cast<unsigned char>(w[k]) & 0xC0) == 0x80)
        ++k;
    return k < n ? k : (n > 1 ? n - unit(w, n - 1) : n);
}

constexpr size_t look_ahead = 256;   // how far rule 2 looks for a word
constexpr size_t skip_search = 64 * 1024;   // how far a sentence after a left-out one is looked for

// True when the text is nothing but blanks and control bytes (a word the
// engine made of a control byte).
bool all_blank(std::string_view w)
{
    for (size_t i = 0, n; i < w.size(); i += n)
        if ((n = blank_at(w, i)) == 0)
            return false;
    return true;
}

// The end of the sentence whose text (as the engine read it) is `plain`
// and that starts at or after `from` in the input: found by matching the
// whole text there; npos when it does not match.
size_t sentence_end(std::string_view in, size_t from, std::string_view plain)
{
    size_t at = skip_blanks(in, from);
    size_t n = match_at(in, at, plain);
    if (n == npos || n == 0)
        return npos;
    // Blanks and control bytes that end the text are the sentence's too.
    bool blank_end = false;
    for (size_t k = 1; k <= 3 && k <= plain.size() && !blank_end; ++k)
        blank_end = blank_at(plain, plain.size() - k) == k;
    return blank_end ? skip_blanks(in, at + n) : at + n;
}

// True when the written forms a and b are the same, letters in either case.
bool same_form(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (lower(a[k]) != lower(b[k]))
            return false;
    return true;
}

// True for what may stand between two written words that follow each
// other without being a word's letter: blanks, ASCII punctuation ("go-go",
// "don't, don't") and the general punctuation of U+2000-U+207F (a dash,
// a quote mark).
size_t joint_at(std::string_view s, size_t i)
{
    if (size_t b = blank_at(s, i))
        return b;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return alnum(c) ? 0 : 1;
    if (c == 0xE2 && i + 2 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xFE) == 0x80)
        return 3;
    return 0;
}

// Whether the word of the path toks[i], placed by its written form at
// [at, at + n) of the input, shares that written word with toks[i + 1]
// (the two readings of one cut word: "They'll" as they + will, "don't" as
// do + not).  The readings that follow one another over adjacent positions
// with the same written form (a run) are set against the times that form
// is written in a row from `at` on: each written word holds one reading of
// the run or two; as many hold two as the run has readings more than
// written words, the first of them where the reading's base form is not
// the written word itself ("they" of "they'll", not "go" of "go-go") or
// where every word left must hold two.  Written words in a row stand
// apart by blanks or by marks that the next word of the path does not
// take.
bool cuts_here(std::string_view in, size_t at, size_t n, const std::vector<token> &toks, size_t i,
               const marec *recs)
{
    const std::string &form = toks[i].form;
    size_t run = 1;
    while (i + run < toks.size() && same_form(toks[i + run].form, form)) {
        const marec &a = recs[toks[i + run - 1].node], &b = recs[toks[i + run].node];
        if (b.position != a.position + a.span)
            break;
        ++run;
    }
    if (run < 2)
        return false;
    size_t words = 1;
    for (size_t p = at + n; words < run && p < in.size();) {
        size_t m = match_at(in, p, form), j;
        if (m != npos && m != 0) {
            ++words;
            p += m;
        } else if ((j = joint_at(in, p)) != 0 &&
                   (j == blank_at(in, p) || i + run >= toks.size() || match_token(in, p, toks[i + run]) == npos)) {
            p += j;   // a mark that is no word of the path ("-" of "go-go", not "," of "can't, can't")
        } else {
            break;
        }
    }
    return run > words && (run >= 2 * words || !same_form(toks[i].text, form));
}

// After a sentence that was left out, the next sentence is looked for
// where its text stands, from the cursor on (within a bound, so a text of
// refused sentences stays linear); the cursor moves there when it is found.
void find_after_skip(ejmt_source *src, std::string_view plain)
{
    src->skipped = false;
    if (plain.empty() || sentence_end(src->text, src->cursor, plain) != npos)
        return;
    std::string_view in = src->text;
    for (size_t p = src->cursor + 1; p < in.size() && p < src->cursor + skip_search; ++p) {
        if (blank_at(in, p - 1) == 0 || blank_at(in, p) != 0)
            continue;   // a sentence starts after a blank
        if (sentence_end(in, p, plain) != npos) {
            src->cursor = p;
            return;
        }
    }
}

void place_tokens(std::vector<token> &toks, const marec *recs, ejmt_source *src, std::string_view plain)
{
    if (src->skipped)
        find_after_skip(src, plain);
    // A word is looked for only inside its own sentence.
    size_t end = sentence_end(src->text, src->cursor, plain);
    std::string_view in = end == npos ? src->text : src->text.substr(0, end);
    size_t cur = src->cursor;
    for (size_t i = 0; i < toks.size(); ++i) {
        token &t = toks[i];
        if (all_blank(t.word)) {
            // A control byte the engine made a word of stands where it is,
            // among the blanks before the next word.
            size_t p = cur;
            while (p < in.size() && blank_at(in, p) && in.substr(p, t.word.size()) != t.word)
                p += blank_at(in, p);
            if (!t.word.empty() && in.substr(p, t.word.size()) == t.word) {
                t.start = p;
                t.len = t.word.size();
                cur = p + t.len;
            }
            continue;
        }
        size_t at = skip_blanks(in, cur);
        int which = -1;
        size_t n = match_token(in, at, t, &which);
        // Rule 2: a little further on, where a word may start.
        for (size_t p = at + 1; n == npos && p < in.size() && p < at + look_ahead; ++p) {
            unsigned char prev = static_cast<unsigned char>(in[p - 1]), c = static_cast<unsigned char>(in[p]);
            if ((c & 0xC0) == 0x80 || (alnum(prev) && alnum(c)))
                continue;
            n = match_token(in, p, t, &which);
            if (n != npos)
                at = p;
        }
        if (n == npos) {
            // Rule 3: the rest of the input's word, up to the next word
            // (within a bound, so a text without blanks stays linear).
            size_t e = at;
            while (e < in.size() && e < at + look_ahead && !blank_at(in, e))
                e += unit(in, e);
            if (i + 1 < toks.size())
                for (size_t p = at; p < e; p += unit(in, p))
                    if (match_token(in, p, toks[i + 1]) != npos) {
                        e = p;
                        break;
                    }
            if (e <= at)
                continue;   // not placed; the cursor stays
            n = e - at;
        }
        // A reading over more positions than its written form shows (the
        // possessive "rivals'" noted as "rivals") takes in what is attached
        // to it, up to the next word.
        if (recs[t.node].span > 1 && which >= 0)
            for (size_t e = at + n; e < in.size() && !blank_at(in, e); e += unit(in, e)) {
                if (i + 1 < toks.size() && match_token(in, e, toks[i + 1]) != npos)
                    break;
                n = e + unit(in, e) - at;
            }
        t.start = at;
        t.len = n;
        cur = at + n;
        // Two readings of one cut word, both with this written form.
        if (which == 0 && n > 1 && i + 1 < toks.size()) {
            token &u = toks[i + 1];
            if (cuts_here(in, at, n, toks, i, recs)) {
                size_t k = cut_point(in.substr(at, n), t.text, u.text);
                t.len = k;
                u.start = at + k;
                u.len = n - k;
                ++i;
            }
        }
    }
    src->cursor = end == npos || end < cur ? cur : end;
}

// The tokens of the chosen path, placed in the input.
std::vector<token> path_tokens(int count, const marec *recs, const uint8_t *path, const char *marked,
                               ejmt_source *src)
{
    std::vector<token> toks;
    thread_local conv_batch c;
    c.reset();
    std::vector<size_t> at;
    for (int n : chosen(count, recs, path)) {
        if (!recs[n].word[0])
            continue;
        toks.push_back({n, "", "", "", npos, 0});
        at.push_back(c.add_copy(prop_value(&recs[n].pclist, "suw")));
        at.push_back(c.add(recs[n].text));
        at.push_back(c.add(recs[n].word));
    }
    c.run();
    for (size_t i = 0; i < toks.size(); ++i) {
        toks[i].form = c[at[3 * i]];
        toks[i].text = c[at[3 * i + 1]];
        toks[i].word = c[at[3 * i + 2]];
    }
    place_tokens(toks, recs, src, marked ? marks(marked, false) : std::string());
    return toks;
}

// A field of a line of tab-separated fields: blanks, tabs, line breaks and
// control bytes as one blank each run; an empty text as `empty`.
std::string field(std::string_view s, const char *empty)
{
    std::string o;
    for (size_t i = 0; i < s.size();) {
        if (size_t n = blank_at(s, i)) {
            if (o.empty() || o.back() != ' ')
                o += ' ';
            i += n;
        } else {
            o += s[i++];
        }
    }
    while (!o.empty() && o.back() == ' ')
        o.pop_back();
    while (!o.empty() && o[0] == ' ')
        o.erase(0, 1);
    return o.empty() ? empty : o;
}

// Input bytes made valid UTF-8 for the output: a bad byte as U+FFFD.
std::string valid_utf8(std::string_view s)
{
    if (ejconv_utf8_check(s) == std::string_view::npos)
        return std::string(s);
    std::string o;
    for (size_t i = 0; i < s.size();) {
        size_t l = unit(s, i);
        o += ejconv_utf8_check(s.substr(i, l)) == std::string_view::npos ? std::string(s.substr(i, l))
                                                                           : "\xef\xbf\xbd";
        i += l;
    }
    return o;
}

// What a token shows as written: the input's text where it was placed,
// else what the analysis noted.
std::string surface(std::string_view in, const token &t)
{
    if (t.start == npos)
        return t.form.empty() ? t.text : t.form;
    return valid_utf8(in.substr(t.start, t.len));
}

// Line number and byte offset in its line of the piece's byte `at`; the
// bytes are counted on from the last call while `at` grows.
void line_of(ejmt_source *src, size_t at, uint64_t *line, uint64_t *off)
{
    if (at < src->scan_at) {
        src->scan_at = src->scan_start = 0;
        src->scan_line = src->line;
    }
    for (; src->scan_at < at; ++src->scan_at)
        if (src->text[src->scan_at] == '\n') {
            ++src->scan_line;
            src->scan_start = src->scan_at + 1;
        }
    *line = src->scan_line;
    *off = at - src->scan_start + (src->scan_line == src->line ? src->column : 0);
}

// True for a word of the path made of blanks and control bytes alone (a
// page break on a line of its own), which the token formats leave out.
bool blank_token(const token &t, std::string_view in)
{
    return all_blank(t.start == npos ? (t.form.empty() ? t.text : t.form) : in.substr(t.start, t.len));
}

void tokens(int count, const marec *recs, const uint8_t *path, const char *marked, ejmt_source *src,
            std::string *out)
{
    std::vector<token> toks = path_tokens(count, recs, path, marked, src);
    bool any = false;   // a sentence left with no word is not printed
    for (const token &t : toks) {
        if (blank_token(t, src->text))
            continue;
        any = true;
        const marec &m = recs[t.node];
        *out += field(surface(src->text, t), "_") + "\t" + field(t.text, "_") + "\t" + m.pos + "\t" + m.classtag +
                "\t" + m.infltag;
        if (t.start == npos) {
            *out += "\t-\t-\t-\n";
            continue;
        }
        uint64_t line, off;
        line_of(src, t.start, &line, &off);
        *out += "\t" + std::to_string(off) + "\t" + std::to_string(t.len) + "\t" + std::to_string(line) + "\n";
    }
    if (any)
        *out += "\n";
}

// ---- CoNLL-U ----

// The universal part of speech of one of our codes: the first row whose
// pattern (a prefix when it ends in '*') the code matches.
struct upos_row {
    const char *pattern;
    const char *upos;
};
constexpr upos_row upos_table[] = {
    {"vb", "AUX"},   {"psb", "AUX"},   {"ppb", "AUX"},  {"aux", "AUX"},    {"v*", "VERB"},
    {"pp*", "VERB"}, {"ps*", "VERB"},  {"adj*", "ADJ"}, {"adb", "ADJ"},    {"adv*", "ADV"},
    {"*dig*", "NUM"}, {"nam*", "PROPN"}, {"mr", "PROPN"}, {"np*", "PRON"}, {"w*", "PRON"},
    {"n*", "NOUN"},  {"g", "NOUN"},    {"det", "DET"},  {"deny", "PART"},  {"iot", "PART"},   {"pre*", "ADP"},
    {"cjs*", "SCONJ"}, {"cj*", "CCONJ"}, {"int", "INTJ"}, {"pnc", "PUNCT"}, {"cmm", "PUNCT"},
};

bool code_matches(std::string_view code, std::string_view pat)
{
    if (pat.size() > 1 && pat.front() == '*' && pat.back() == '*')
        return code.find(pat.substr(1, pat.size() - 2)) != std::string_view::npos;
    if (!pat.empty() && pat.back() == '*')
        return code.substr(0, pat.size() - 1) == pat.substr(0, pat.size() - 1);
    return code == pat;
}

const char *upos_of(const marec &m)
{
    // A word of punctuation only is punctuation, or a symbol, whatever its
    // code (the engine reads a quote mark as an unknown noun).
    std::string_view w = m.word;
    bool punct = !w.empty(), sym = false;
    for (unsigned char c : w) {
        if (c >= 0x80 || alnum(c) || c <= 0x20)
            punct = false;
        if (std::strchr("$%&@#+=<>|~^*/\\", c))
            sym = true;
    }
    if (punct)
        return sym ? "SYM" : "PUNCT";
    for (const upos_row &r : upos_table)
        if (code_matches(m.pos, r.pattern))
            return r.upos;
    return "X";
}

// The features of an inflection tag, "_" for none.
const char *feats_of(std::string_view tag)
{
    struct row {
        const char *tag, *feats;
    };
    static constexpr row rows[] = {
        {"PS", "Tense=Pres|VerbForm=Part"},
        {"PP", "Tense=Past|VerbForm=Part"},
        {"PAST", "Mood=Ind|Tense=Past|VerbForm=Fin"},
        {"3SP", "Mood=Ind|Number=Sing|Person=3|Tense=Pres|VerbForm=Fin"},
        {"CMP", "Degree=Cmp"},
        {"SUP", "Degree=Sup"},
        {"P", "Number=Plur"},
        {"G", "Poss=Yes"},
        {"PG", "Number=Plur|Poss=Yes"},
    };
    for (const row &r : rows)
        if (tag == r.tag)
            return r.feats;
    return "_";
}

// One word of a CoNLL-U sentence: a word of the path, or a piece of the
// input that no word of the path took (a joining hyphen the reader drops,
// a symbol it passes over) standing alone between blanks.
struct cword {
    const token *t = nullptr;   // nullptr: a piece of the input of its own
    size_t start = npos, len = 0;
};

// The part of speech of a piece of the input that no word took.
const char *piece_upos(std::string_view p)
{
    bool punct = true, sym = false;
    for (unsigned char c : p) {
        if (c >= 0x80 || alnum(c))
            punct = false;
        if (std::strchr("$%&@#+=<>|~^*/\\", c))
            sym = true;
    }
    return !punct ? "X" : sym ? "SYM" : "PUNCT";
}

// The universal part of speech of the I-th word of a sentence: that of its
// code, except that "have" (`vh`, or `psh`: "having") before a past
// participle, with only adverbs or a negation between, is the perfect's
// auxiliary ("I have not yet eaten"), as "be" always is.
const char *upos_at(const std::vector<cword> &words, size_t i, const marec *recs)
{
    const marec &m = recs[words[i].t->node];
    const char *upos = upos_of(m);
    if (std::strcmp(m.pos, "vh") != 0 && std::strcmp(m.pos, "psh") != 0)
        return upos;
    for (size_t j = i + 1; j < words.size() && words[j].t; ++j) {
        std::string_view next = recs[words[j].t->node].pos;
        if (code_matches(next, "pp*"))
            return "AUX";
        if (!code_matches(next, "adv*") && next != "deny")
            break;
    }
    return upos;
}

// The words of a CoNLL-U sentence, so that every character of the
// sentence's input [from, end) that is not a blank belongs to one: the words of the
// path except those of control bytes alone, each placed word taking in
// the characters up to the next blank or word (the hyphen of "non-free"
// after "non"), what stands alone between blanks a word of its own.
std::vector<cword> conllu_words(const std::vector<token> &toks, std::string_view in, size_t from, size_t end)
{
    std::vector<cword> w;
    bool placed = false;
    for (const token &t : toks)
        if (!blank_token(t, in)) {
            w.push_back({&t, t.start, t.len});
            placed = placed || t.start != npos;
        }
    if (!placed)
        return w;
    std::vector<cword> o;
    size_t prev = npos;   // index in o of the last placed word
    for (size_t i = 0; i <= w.size(); ++i) {
        if (i < w.size() && w[i].start == npos) {
            o.push_back(w[i]);
            continue;
        }
        // The gap between the last placed word and this one (or the end).
        size_t gap = prev == npos ? from : o[prev].start + o[prev].len;
        size_t stop = i < w.size() ? w[i].start : end;
        if (stop == npos || stop < gap)
            stop = gap;
        for (size_t p = gap; p < stop;) {
            if (size_t b = blank_at(in, p)) {
                p += b;
                continue;
            }
            size_t e = p;
            while (e < stop && !blank_at(in, e))
                e += unit(in, e);
            e = e < stop ? e : stop;
            if (prev != npos && p == o[prev].start + o[prev].len) {
                o[prev].len = e - o[prev].start;   // attached to the word before
            } else if (i < w.size() && e == stop) {
                w[i].len += w[i].start - p;        // attached to the word after
                w[i].start = p;
            } else {
                o.push_back({nullptr, p, e - p});
                prev = o.size() - 1;
            }
            p = e;
        }
        if (i < w.size()) {
            o.push_back(w[i]);
            prev = o.size() - 1;
        }
    }
    return o;
}

void conllu(int nsent, int count, const marec *recs, const uint8_t *path, const char *marked, ejmt_source *src,
            std::string *out)
{
    // The sentence's input: from where the one before ended (or, after one
    // left out, where this one's text stands) to where the next is looked for.
    if (src->skipped)
        find_after_skip(src, marked ? marks(marked, false) : std::string());
    size_t from = src->cursor;
    std::vector<token> toks = path_tokens(count, recs, path, marked, src);
    std::string_view in = src->text;
    size_t end = src->cursor <= in.size() ? src->cursor : in.size();
    std::vector<cword> words = conllu_words(toks, in, from <= end ? from : end, end);
    if (words.empty())
        return;   // a sentence holds one word at least
    size_t first = npos, last = 0;
    bool all_placed = true;
    for (const cword &c : words)
        if (c.start != npos) {
            first = first == npos ? c.start : first;
            last = c.start + c.len;
        } else {
            all_placed = false;
        }
    // SpaceAfter=No: the next byte of the input is not a blank.
    auto touches = [&](const cword &c) {
        return c.start != npos && c.start + c.len < in.size() &&
               !blank_at(in, c.start + c.len);
    };
    std::string text;
    if (all_placed) {
        text = valid_utf8(in.substr(first, last - first));
    } else {
        // A word not found: the text is the words as printed, so that it
        // still is what they join to.
        for (size_t i = 0; i < words.size(); ++i) {
            const cword &c = words[i];
            text += field(c.start != npos ? valid_utf8(in.substr(c.start, c.len)) : surface(in, *c.t), "_");
            if (i + 1 < words.size() && !touches(c))
                text += ' ';
        }
    }
    if (!src->newdoc.empty()) {
        *out += "# newdoc id = " + field(src->newdoc, "_") + "\n";
        src->newdoc.clear();
    }
    *out += "# sent_id = " + std::to_string(nsent) + "\n# text = " + field(text, "") + "\n";
    int id = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const cword &c = words[i];
        std::string misc;
        if (c.start != npos) {
            uint64_t line, off;
            line_of(src, c.start, &line, &off);
            misc = "Line=" + std::to_string(line) + "|Offset=" + std::to_string(off) +
                   "|Length=" + std::to_string(c.len);
            if (touches(c))
                misc += "|SpaceAfter=No";
        }
        std::string form = c.start != npos ? valid_utf8(in.substr(c.start, c.len)) : surface(in, *c.t);
        *out += std::to_string(++id) + "\t" + field(form, "_") + "\t";
        if (c.t) {
            const marec &m = recs[c.t->node];
            *out += field(c.t->text, "_") + "\t" + upos_at(words, i, recs) + "\t" + field(m.pos, "_") + "\t" +
                    feats_of(m.infltag);
        } else {
            *out += field(form, "_") + "\t" + piece_upos(form) + "\t_\t_";
        }
        *out += "\t_\t_\t_\t" + (misc.empty() ? "_" : misc) + "\n";
    }
    *out += "\n";
}

// ---- Property lists as JSON ----

// A parser of the text form of a property list: items separated by one
// blank (none between ")" and "("), a group "(" name blank items ")".
// The items are kept flat, in the order of the text: a group is followed by
// its content, and `end` is the index after its last item (a word's `end`
// is its own index plus one), so the items of one level are reached by
// stepping from `end` to `end`.
struct prop_parser {
    std::string_view s;
    size_t i = 0;
    bool bad = false;

    struct item {
        std::string_view name;   // a group's name, empty for a word
        std::string_view word;
        size_t end;
    };
    std::vector<item> v;

    void skip() { while (i < s.size() && s[i] == ' ') ++i; }

    // The first blank or parenthesis from k, or npos.
    size_t stop(size_t k) const
    {
        for (; k < s.size(); ++k)
            if (s[k] == ' ' || s[k] == '(' || s[k] == ')')
                return k;
        return npos;
    }

    // Items up to ")" or the end of the text.
    void items()
    {
        for (skip(); i < s.size() && s[i] != ')' && !bad; skip()) {
            size_t k = v.size();
            v.push_back({{}, {}, 0});
            if (s[i] == '(') {
                size_t e = stop(++i);
                if (e == npos || e == i || s[e] != ' ') {
                    bad = true;
                    break;
                }
                v[k].name = s.substr(i, e - i);
                i = e;
                items();
                if (bad || i >= s.size() || s[i] != ')' || v.size() == k + 1) {
                    bad = true;
                    break;
                }
                ++i;
            } else {
                size_t e = stop(i);
                e = e == npos ? s.size() : e;
                v[k].word = s.substr(i, e - i);
                i = e;
            }
            v[k].end = v.size();
        }
    }

    // The items [b, e) of one level as JSON: an object when they are all
    // groups of distinct names, else an array (a group in it as an object
    // of one member).
    void value(size_t b, size_t e, std::string *o) const
    {
        bool words = true, groups = true;
        for (size_t k = b; k < e; k = v[k].end) {
            if (v[k].name.empty())
                groups = false;
            else
                words = false;
            for (size_t j = b; j < k && groups; j = v[j].end)
                if (v[j].name == v[k].name)
                    groups = false;
        }
        if (groups) {
            *o += '{';
            for (size_t k = b; k < e; k = v[k].end) {
                if (k != b)
                    *o += ',';
                ejmt_json_append(o, v[k].name);
                *o += ':';
                value(k + 1, v[k].end, o);
            }
            *o += '}';
            return;
        }
        *o += '[';
        for (size_t k = b; k < e; k = v[k].end) {
            if (k != b)
                *o += ',';
            if (words || v[k].name.empty()) {
                ejmt_json_append(o, v[k].word);
            } else {
                *o += '{';
                ejmt_json_append(o, v[k].name);
                *o += ':';
                value(k + 1, v[k].end, o);
                *o += '}';
            }
        }
        *o += ']';
    }
};

} // namespace

bool ejmt_format_named(std::string_view name, ejmt_format *f)
{
    static constexpr struct {
        const char *name;
        ejmt_format f;
    } names[] = {
        {"lattice", EJMT_FORMAT_LATTICE},
        {"json", EJMT_FORMAT_JSON},
        {"tokens", EJMT_FORMAT_TOKENS},
        {"conllu", EJMT_FORMAT_CONLLU},
    };
    for (const auto &n : names)
        if (name == n.name) {
            *f = n.f;
            return true;
        }
    return false;
}

void ejmt_source_piece(ejmt_source *s, std::string_view text, uint64_t offset, uint64_t line)
{
    // A piece on the input's first line counts from the input's start (after
    // a byte-order mark that was passed over, the mark counts too).
    s->column = s->end == 0 ? (line == 1 ? offset : 0) : offset == s->end ? s->end_column : 0;
    s->text = text;
    s->line = line;
    s->cursor = 0;
    s->scan_at = s->scan_start = 0;
    s->scan_line = line;
    s->end = offset + text.size();
    size_t nl = text.rfind('\n');
    s->end_column = nl == npos ? s->column + text.size() : text.size() - nl - 1;
}

void ejmt_format_sentence(ejmt_format f, int nsent, int count, const marec *recs, const uint8_t *path,
                          const char *marked, ejmt_source *src, std::string *out)
{
    ejmt_source none;
    if (!src)
        src = &none;
    switch (f) {
    case EJMT_FORMAT_LATTICE:
        lattice(count, recs, path, out);
        break;
    case EJMT_FORMAT_JSON:
        json(nsent, count, recs, path, marked, out);
        break;
    case EJMT_FORMAT_TOKENS:
        tokens(count, recs, path, marked, src, out);
        break;
    case EJMT_FORMAT_CONLLU:
        conllu(nsent, count, recs, path, marked, src, out);
        break;
    }
}

void ejmt_source_pass(int count, const marec *recs, const uint8_t *path, const char *marked, ejmt_source *src)
{
    path_tokens(count, recs, path, marked, src);
}

size_t ejmt_source_next(const ejmt_source *src)
{
    return skip_blanks(src->text, src->cursor);
}

void ejmt_source_skip(ejmt_source *src)
{
    src->skipped = true;
}

namespace {

void prop_json_parse(std::string *out, std::string_view text)
{
    thread_local prop_parser p;
    p.s = text;
    p.i = 0;
    p.bad = false;
    p.v.clear();
    p.items();
    if (p.bad || p.i != text.size()) {
        *out += "null";
        return;
    }
    for (size_t k = 0; k < p.v.size(); k = p.v[k].end)
        if (p.v[k].name.empty()) {
            *out += "null";   // a list holds only groups at its top
            return;
        }
    p.value(0, p.v.size(), out);
}

// The JSON of recent texts, direct-mapped on a hash of the text.  The JSON
// is a function of the text alone, and the texts of a run repeat (every
// "the", every comma has the properties of the one before), so most are
// parsed once.
struct prop_json_memo {
    static constexpr int slot_bits = 12;
    static constexpr size_t slots = size_t{1} << slot_bits;
    struct slot {
        bool used = false;
        std::string text, json;
    };
    std::vector<slot> s = std::vector<slot>(slots);
};

} // namespace

namespace {

std::string_view prop_json_cached(std::string_view text)
{
    thread_local prop_json_memo memo;
    // The slot from the text's hash (the text is compared whole after).
    prop_json_memo::slot &m = memo.s[ep_hash(text.data(), text.size()) & (prop_json_memo::slots - 1)];
    if (!m.used || m.text != text) {
        m.json.clear();
        prop_json_parse(&m.json, text);
        m.used = true;
        m.text.assign(text);
    } else if constexpr (EJ_MEMO_CHECK != 0) {
        // The check build parses a kept text again and stops at a difference.
        std::string slow;
        prop_json_parse(&slow, text);
        if (slow != m.json) {
            std::fprintf(stderr, "memo check: host JSON memo: kept answer %s, slow answer %s\n", m.json.c_str(),
                         slow.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }
    return m.json;
}

} // namespace

void ejmt_prop_json_append(std::string *out, std::string_view text) { out->append(prop_json_cached(text)); }

std::string ejmt_prop_json(std::string_view text)
{
    std::string o;
    ejmt_prop_json_append(&o, text);
    return o;
}

std::string ejmt_query_json(std::string_view cmd, const std::string &text)
{
    // The texts between `open` and `close`: "(u1)(c1)", "[name][name]".
    auto bracketed = [](const std::string &s, char open, char close) {
        std::vector<std::string> v;
        for (size_t a = s.find(open); a != npos; a = s.find(open, a + 1)) {
            size_t b = s.find(close, a + 1);
            if (b == npos)
                break;
            v.push_back(s.substr(a + 1, b - a - 1));
            a = b;
        }
        return v;
    };
    auto list = [](const std::vector<std::string> &v) {
        std::string o = "[";
        for (size_t i = 0; i < v.size(); ++i)
            o += (i ? "," : "") + ejmt_json(v[i]);
        return o + "]";
    };
    if (cmd == "genkei" || cmd == "mpos")
        return list(text.empty() ? std::vector<std::string>() : ejmt_split(text, '\x11'));
    if (cmd == "ypos") {
        std::string t = text, dflt;
        size_t d = t.find('\x14');
        if (d != npos) {
            dflt = t.substr(d + 1);
            t.erase(d);
        }
        return "{\"classes\":" + list(t.empty() ? std::vector<std::string>() : ejmt_split(t, '\x12')) +
               ",\"default\":" + (d == npos ? std::string("null") : ejmt_json(dflt)) + "}";
    }
    if (cmd != "show")
        return ejmt_json(text);
    // One object per entry block: the header fields, then the translations.
    std::string o = "[";
    bool any = false;
    for (const std::string &block : ejmt_split(text, '\x14')) {
        std::vector<std::string> f = ejmt_split(block, '\x11');
        if (f.size() < 9)
            continue;
        o += any ? "," : "";
        any = true;
        o += "{\"word\":" + ejmt_json(f[0]) + ",\"pos\":" + ejmt_json(f[1]) + ",\"posname\":" + ejmt_json(f[6]) +
             ",\"priority\":" + (f[3] == "*" ? "true" : "false") +
             ",\"masked\":" + (f[4] == "#" ? "true" : "false") +
             ",\"translations\":[";
        if (!f[8].empty()) {
            std::vector<std::string> rows = ejmt_split(f[8], '\x13');
            for (size_t r = 0; r < rows.size(); ++r) {
                size_t m = rows[r].find('\x12');
                std::string form = rows[r].substr(0, m);
                std::string rest = m == npos ? "" : rows[r].substr(m + 1);
                size_t bar = rest.find('|');
                std::string marks = rest.substr(0, bar), fields = bar == npos ? "" : rest.substr(bar + 1);
                o += std::string(r ? "," : "") + "{\"form\":" + ejmt_json(form) +
                     ",\"marks\":" + list(bracketed(marks, '(', ')')) +
                     ",\"fields\":" + list(bracketed(fields, '[', ']')) + "}";
            }
        }
        o += "]}";
    }
    return o + "]";
}
