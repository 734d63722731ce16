// Layout of the user irregular-inflection file (<user dictionary>.irg):
// irregular word forms a user adds to the morphology's irregular table.
// Shared by the engine's reader and merge (maint/dirg.cpp) and the
// builder and dumper of the data tool (maint/dirg_build.cpp).
//
// File (integers little-endian; every part padded with zero bytes up to a
// multiple of 4 of its own length):
//   OFFSET      SIZE    DESCRIPTION
//   0           4       N, number of records
//   4           4       P, bytes of the text pool
//   8           20 N    records
//   8 + 20 N    P       the pool: NUL-terminated texts (EUC-JP or ASCII)
//   ...         pad     up to a multiple of 4 of P
//
// Record:
//   OFFSET  SIZE  DESCRIPTION
//   0       4     pool offset of the form text (blank-separated base forms)
//   4       4     pool offset of the second text (the base's POS pattern)
//   8       1     kind (IRG_*)
//   9       3     0
//   12      4     pool offset of the key, the irregular form looked up;
//                 IRG_DELETED marks a deleted record
//   16      1     word index: which word of the form text applies (0 and
//                 1 the first; beyond the last, the last)
//   17      3     0
// Records are in ascending byte order of their keys; deleted ones follow.
// Every offset of a record that is not deleted lies inside the pool, with
// a NUL before the pool's end.
//
// Merging a record into the morphology's irregular table appends, from
// the record's key on: the key, the chosen base form, the second text,
// then by kind the POS pattern and the property text below, each with its
// NUL; their offsets from the key are stored in bytes, so none may exceed
// 255 (irg_convrel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "env/byteorder.h"

constexpr size_t IRG_HDR = 8;
constexpr size_t IRG_RECSIZE = 20;
constexpr uint32_t IRG_DELETED = 0xFFFFFFFFu;

// Record fields.
constexpr size_t IRG_FORM = 0, IRG_SECOND = 4, IRG_KIND = 8, IRG_KEY = 12, IRG_INDEX = 16;

// Kinds.
enum {
    IRG_NONE = 1,      // never merged
    IRG_PRES3 = 2,     // third person present
    IRG_PAST = 3,      // past
    IRG_PASTX = 4,     // past, not first or third person singular
    IRG_PASTPART = 5,  // past participle
    IRG_COMP = 6,      // comparative
    IRG_SUP = 7,       // superlative
};

inline size_t irg_pad4(size_t n) { return (n + 3) & ~size_t{3}; }

// What merging adds by kind: a POS pattern, a property text, the number
// letter (nullptr / 0: nothing).
inline const char *irg_kindpos(int kind)
{
    return kind == IRG_PAST ? "ps*" : kind == IRG_PASTPART ? "pp*" : nullptr;
}
inline const char *irg_kindprop(int kind)
{
    switch (kind) {
    case IRG_PRES3:
        return "(tns prs)(psn 3)(spcl 3sp)";
    case IRG_PASTX:
        return "(tns pst)(spcl x3)";
    case IRG_COMP:
        return "(frm cmp)";
    case IRG_SUP:
        return "(frm sup)";
    default:
        return nullptr;
    }
}
inline char irg_kindnum(int kind) { return kind == IRG_PRES3 ? 's' : 0; }

// The word of a blank-separated form text that word index `index` picks:
// the whole text when it has no blank; index 0 and 1 the first word, n
// the n-th, the last when there are fewer.
inline std::string_view irg_pickword(std::string_view form, int index)
{
    if (index < 1)
        index = 1;
    std::string_view word;
    size_t i = 0;
    for (int n = 0; n < index; ++n) {
        while (i < form.size() && form[i] == ' ')
            ++i;
        if (i >= form.size())
            break;
        size_t e = form.find(' ', i);
        if (e == std::string_view::npos)
            e = form.size();
        word = form.substr(i, e - i);
        i = e;
    }
    return word;
}

// The largest offset from the key that merging a record stores (the key's
// own length included, which names the empty text at its end).
inline size_t irg_convrel(size_t keylen, size_t wordlen, size_t secondlen, int kind)
{
    size_t at = keylen + 1 + wordlen + 1;  // the second text
    size_t top = at;
    at += secondlen + 1;
    if (const char *p = irg_kindpos(kind)) {
        top = at;
        at += std::strlen(p) + 1;
    }
    if (irg_kindprop(kind))
        top = at;
    return top > keylen ? top : keylen;
}
