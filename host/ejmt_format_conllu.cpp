// The host's output formats: CoNLL-U, one sentence of words placed in the
// input (see ejmt_format.h and docs/output.md).
#include <cstring>
#include <string>
#include <vector>

#include "host/ejmt_format_int.h"

namespace ejmt_fmt {

namespace {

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

} // namespace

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

} // namespace ejmt_fmt
