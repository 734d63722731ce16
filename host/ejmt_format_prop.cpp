// The host's output formats: property lists and the dictionary queries'
// texts as JSON (see ejmt_format.h and docs/output.md).
#include "host/ejmt_format.h"

#ifndef EJ_MEMO_CHECK
#define EJ_MEMO_CHECK 0   // the check build (see src/env/memocheck.h)
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/ejmt_format_int.h"
#include "progs/common/ejmt_report.h"
#include "src/env/ephash.h"

namespace ejmt_fmt {

namespace {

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

} // namespace ejmt_fmt

using namespace ejmt_fmt;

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
