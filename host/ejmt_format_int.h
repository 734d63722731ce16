// What the parts of the host's output formats share, and nothing else
// includes: ejmt_format.cpp (the records' conversion, the lattice, JSON and
// tokens writers), ejmt_format_place.cpp (the placement of the words in the
// input), ejmt_format_conllu.cpp (CoNLL-U) and ejmt_format_prop.cpp (the
// property lists and the dictionary queries as JSON).  Each function's
// contract stands at its definition.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ejmtdic.h"
#include "host/ejmt_format.h"
#include "progs/common/ejconv.h"
#include "progs/common/ejmt_conv.h"

namespace ejmt_fmt {

constexpr size_t npos = std::string::npos;

// True when the 8 bytes at p are all below 0x80.
inline bool ascii8(const unsigned char *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080ULL) == 0;
}

// True when every byte of s is below 0x80 (plain ASCII, the same text in
// UTF-8 and in EUC-JP); eight bytes at a time.
inline bool ascii(std::string_view s)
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
        if (!ascii(euc)) {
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

// ejmt_format.cpp: a node's properties, the marked sentence, the chosen path.
std::string prop_value(const uint16_t *handle, const char *name);
std::string marks(const char *marked, bool brackets = true);
std::vector<int> chosen(int count, const marec *recs, const uint8_t *path);

// ejmt_format_prop.cpp
// The JSON of a property-list text (ejmt_prop_json), valid until the next
// call.
std::string_view prop_json_cached(std::string_view text);

// ejmt_format_place.cpp: blanks and characters of the input, the words of
// the path placed in it, and how a placed word is printed.
size_t blank_at(std::string_view s, size_t i);
inline bool alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
size_t unit(std::string_view s, size_t i);

// One word of the path: what is known of it, and where it was placed.
struct token {
    int node;
    std::string form;   // written form noted by the analysis (UTF-8), may be empty
    std::string text;   // the node's text (UTF-8): its base form
    std::string word;
    size_t start = npos, len = 0;   // in the piece's text; npos: not placed
};

void find_after_skip(ejmt_source *src, std::string_view plain);
std::vector<token> path_tokens(int count, const marec *recs, const uint8_t *path, const char *marked,
                               ejmt_source *src);
std::string field(std::string_view s, const char *empty);
std::string valid_utf8(std::string_view s);
std::string surface(std::string_view in, const token &t);
void line_of(ejmt_source *src, size_t at, uint64_t *line, uint64_t *off);
bool blank_token(const token &t, std::string_view in);

// ejmt_format_conllu.cpp: one sentence in CoNLL-U.
void conllu(int nsent, int count, const marec *recs, const uint8_t *path, const char *marked, ejmt_source *src,
            std::string *out);

} // namespace ejmt_fmt
