// The host's output formats: the words of the chosen path placed in the
// input, for the token formats (see ejmt_format.h and docs/output.md).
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
//
// A sentence the engine leaves out comes back with nothing of its text, so
// its place is what the text shows: the first one after a sentence that
// was placed starts where the next text after the cursor does; it is taken
// to end after the first full stop, question or exclamation mark (with the
// closing quotes and brackets after it) that a blank or the piece's end
// follows (`left_out_end`), where the next one left out starts.  The
// sentence read after them is looked for there first, then from the cursor
// on (`find_after_skip`).
#include <string>
#include <vector>

#include "host/ejmt_format_int.h"

namespace ejmt_fmt {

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

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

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

namespace {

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

} // namespace

namespace {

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

// Where the text shows that a sentence left out, which starts at `at`,
// ends: just past the first full stop, question or exclamation mark (and
// the closing quotes and brackets after it) that a blank or the text's end
// follows, looked for within a bound; `at` itself when there is none, so
// that a further one left out is named at the same place.
size_t left_out_end(std::string_view in, size_t at)
{
    for (size_t i = at; i < in.size() && i < at + skip_search;) {
        if (in[i] != '.' && in[i] != '?' && in[i] != '!') {
            i += unit(in, i);
            continue;
        }
        size_t e = i + 1;
        for (;;) {
            if (e < in.size() && std::string_view(".?!\"')]}").find(in[e]) != npos)
                ++e;
            else if (in.substr(e, 3) == "\xe2\x80\x99" || in.substr(e, 3) == "\xe2\x80\x9d")
                e += 3;   // a closing single or double quotation mark
            else
                break;
        }
        if (e == in.size() || blank_at(in, e))
            return e;
        i = e;
    }
    return at;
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

} // namespace

// After a sentence that was left out, the next sentence is looked for
// where its text stands: where the text shows the last one left out ends,
// else from the cursor on (within a bound, so a text of refused sentences
// stays linear); the cursor moves there when it is found.
void find_after_skip(ejmt_source *src, std::string_view plain)
{
    src->skipped = false;
    if (plain.empty() || sentence_end(src->text, src->cursor, plain) != npos)
        return;
    if (src->skip_to > src->cursor && sentence_end(src->text, src->skip_to, plain) != npos) {
        src->cursor = src->skip_to;
        return;
    }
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

namespace {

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

} // namespace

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

} // namespace ejmt_fmt

using namespace ejmt_fmt;

void ejmt_source_piece(ejmt_source *s, std::string_view text, uint64_t offset, uint64_t line)
{
    // A piece on the input's first line counts from the input's start (after
    // a byte-order mark that was passed over, the mark counts too).
    s->column = s->end == 0 ? (line == 1 ? offset : 0) : offset == s->end ? s->end_column : 0;
    s->text = text;
    s->line = line;
    s->cursor = 0;
    s->skipped = false;   // the engine reads each piece afresh
    s->skip_to = 0;
    s->scan_at = s->scan_start = 0;
    s->scan_line = line;
    s->end = offset + text.size();
    size_t nl = text.rfind('\n');
    s->end_column = nl == npos ? s->column + text.size() : text.size() - nl - 1;
}

void ejmt_source_pass(int count, const marec *recs, const uint8_t *path, const char *marked, ejmt_source *src)
{
    // Where the sentence's text stands whole from the cursor, its end is
    // where placing its words would leave the cursor (they are looked for
    // only inside it), and no word need be placed.
    std::string plain = marked ? marks(marked, false) : std::string();
    if (!src->skipped && !plain.empty()) {
        size_t end = sentence_end(src->text, src->cursor, plain);
        if (end != npos) {
            src->cursor = end;
            return;
        }
    }
    path_tokens(count, recs, path, marked, src);
}

size_t ejmt_source_next(const ejmt_source *src)
{
    return skip_blanks(src->text, src->skipped ? src->skip_to : src->cursor);
}

size_t ejmt_source_skip(ejmt_source *src)
{
    size_t at = ejmt_source_next(src);
    src->skipped = true;
    src->skip_to = left_out_end(src->text, at);
    return at;
}
