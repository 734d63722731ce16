// Text conversion at the edge of the command-line programs (see ejmt_conv.h).
#include "host/ejmt_conv.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

// Feeds the text through iconv in rounds, appending each round's output before looking at the
// error, so what converted ahead of a bad byte is kept.
std::string ejmt_conv(const std::string &in, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    std::string out;
    std::vector<char> buf(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char *dst = buf.data();
        size_t room = buf.size();
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), dst);
        if (r == static_cast<size_t>(-1)) {
            // A full buffer loses nothing: iconv has moved src and left past what it converted,
            // and the next round resumes there.
            if (errno == E2BIG)
                continue;
            out.push_back('?');
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return out;
}
