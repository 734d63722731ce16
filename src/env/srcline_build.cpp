// The builders' shared line reader (see srcline_build.h).
#include "env/srcline_build.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

} // namespace

std::string_view ejd_trim(std::string_view s)
{
    // Only the view's ends move; the text is not copied, so the result lives no longer than the
    // caller's text.
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string> ejd_words(std::string_view s)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && blank(s[i]))
            ++i;
        size_t j = i;
        while (j < s.size() && !blank(s[j]))
            ++j;
        // Trailing blanks leave j equal to i, so no empty word is stored: " a  b " gives "a" and
        // "b".
        if (j > i)
            w.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

bool ejd_srcline(std::string_view *rest, int *lineno, std::string_view *line)
{
    while (!rest->empty()) {
        size_t nl = rest->find('\n');
        // Without a newline nl is npos, and substr takes all that is left as the last line.
        std::string_view ln = ejd_trim(rest->substr(0, nl));
        *rest = nl == std::string_view::npos ? std::string_view() : rest->substr(nl + 1);
        // Counted before the test below, so skipped lines count too.
        ++*lineno;
        if (!ln.empty() && ln[0] != '#') {
            *line = ln;
            return true;
        }
    }
    return false;
}
