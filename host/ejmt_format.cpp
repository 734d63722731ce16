// The host's output formats (see ejmt_format.h and docs/output.md).
//
// Conversion: the records are EUC-JP and the output UTF-8.  A field of
// plain ASCII is the same in both and is copied; the other fields of one
// sentence are joined and converted in one call (`conv_batch`), so a
// sentence costs at most one converter, whatever its number of nodes.
//
// The parts: this file writes the lattice, JSON and tokens; the words are
// placed in the input by ejmt_format_place.cpp, CoNLL-U is written by
// ejmt_format_conllu.cpp and the property lists and dictionary queries as
// JSON by ejmt_format_prop.cpp; ejmt_format_int.h is what they share.
#include "host/ejmt_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/ejmt_format_int.h"
#include "progs/common/ejmt_report.h"

namespace ejmt_fmt {

namespace {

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

} // namespace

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
std::string marks(const char *marked, bool brackets)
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

namespace {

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

} // namespace

} // namespace ejmt_fmt

using namespace ejmt_fmt;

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
