// The one loop that cuts a text into the pieces between its delimiters: a
// search path at its '/' or ';', a list of targets at its blanks, a record
// at its field separators.  Header only, so that the programs' shared code
// and the user dictionary's image reader (the one file of the core that the
// host links) use it without linking anything more.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces of `s` between the bytes of `seps`, in order.  With
// `keep_empty` every piece, the empty ones too (n delimiters give n + 1
// pieces, so "" gives one empty piece); without it only the pieces that are
// not empty ("" gives none).
inline std::vector<std::string> dsplit(std::string_view s, std::string_view seps, bool keep_empty)
{
    std::vector<std::string> v;
    for (size_t at = 0;;) {
        size_t e = s.find_first_of(seps, at);
        size_t end = e == std::string_view::npos ? s.size() : e;
        if (keep_empty || end > at)
            v.emplace_back(s.substr(at, end - at));
        if (e == std::string_view::npos)
            return v;
        at = e + 1;
    }
}
