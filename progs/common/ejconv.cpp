// The programs' text converter (see ejconv.h), over the system's iconv.
// iconv reports an invalid input and a character without a target form
// alike (EILSEQ); the two are told apart here: UTF-8 input is checked
// before it is converted, and a failing sequence of the other codes is
// tried against UTF-8, which has a form for every character they hold.
#include "progs/common/ejconv.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace {

const char *iconv_name(ejconv_code c)
{
    switch (c) {
    case EJCONV_UTF8:
        return "UTF-8";
    case EJCONV_EUCJP:
        return "EUC-JP";
    case EJCONV_SJIS:
        return "CP932";
    }
    return "UTF-8";
}

// Length in bytes of the (possibly bad) sequence that starts at s[0].
size_t seqlen(ejconv_code from, std::string_view s)
{
    if (s.empty())
        return 0;
    unsigned char b = static_cast<unsigned char>(s[0]);
    size_t n = 1;
    if (from == EJCONV_UTF8) {
        size_t bad;
        if (ejconv_utf8_check(s.substr(0, 4), &bad) == 0)
            return bad;
        n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    } else if (from == EJCONV_EUCJP) {
        // A lead byte and the trail bytes (0xA1-0xFE) that follow it.
        size_t want = b == 0x8F ? 3 : b >= 0x80 ? 2 : 1;
        while (n < want && n < s.size() && static_cast<unsigned char>(s[n]) >= 0xA1 &&
               static_cast<unsigned char>(s[n]) != 0xFF)
            ++n;
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
        // A lead byte and its trail byte, when the next byte can be one.
        unsigned char t = s.size() > 1 ? static_cast<unsigned char>(s[1]) : 0;
        n = (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC) ? 2 : 1;
    }
    return n < s.size() ? n : s.size();
}

// One iconv descriptor per direction, opened at its first use and kept for
// the rest of the process (for each thread its own), so that a program that
// converts a text a paragraph at a time opens one and not one per call.
// nullptr when the system cannot convert between the two codes.
iconv_t *descriptor(ejconv_code from, ejconv_code to)
{
    struct slot {
        iconv_t cd = reinterpret_cast<iconv_t>(-1);
        bool tried = false;
    };
    struct table {
        slot s[3][3];
        ~table()
        {
            for (auto &row : s)
                for (slot &e : row)
                    if (e.cd != reinterpret_cast<iconv_t>(-1))
                        iconv_close(e.cd);
        }
    };
    thread_local table t;
    slot &e = t.s[from][to];
    if (!e.tried) {
        e.tried = true;
        e.cd = iconv_open(iconv_name(to), iconv_name(from));
    }
    return e.cd == reinterpret_cast<iconv_t>(-1) ? nullptr : &e.cd;
}

// Length of the run of ASCII bytes at the start of `s`: they stand for the
// same characters in all three codes, so they are copied, not converted.
size_t ascii_run(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

// The offset of the first C1 control character (U+0080-U+009F) of UTF-8
// text `s` from `at`, s.size() when there is none.
size_t next_c1(std::string_view s, size_t at)
{
    for (size_t p = s.find('\xC2', at); p != std::string_view::npos; p = s.find('\xC2', p + 1))
        if (p + 1 < s.size() && static_cast<unsigned char>(s[p + 1]) <= 0x9F &&
            static_cast<unsigned char>(s[p + 1]) >= 0x80)
            return p;
    return s.size();
}

// Converts `in`, appending to *out, until its end or a sequence that does
// not convert; the offset reached (the whole size at the end).
size_t run(iconv_t *cd, std::string_view in, std::string *out)
{
    size_t plain = ascii_run(in);
    out->append(in.data(), plain);
    if (plain == in.size())
        return plain;
    char buf[4096];
    char *src = const_cast<char *>(in.data()) + plain;
    size_t left = in.size() - plain;
    iconv(*cd, nullptr, nullptr, nullptr, nullptr);
    while (left > 0) {
        char *dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(*cd, &src, &left, &dst, &room);
        out->append(buf, dst);
        if (r == static_cast<size_t>(-1) && errno != E2BIG)
            break;
    }
    // Flush any shift state (none of these codes has one, but be exact).
    char *dst = buf;
    size_t room = sizeof buf;
    iconv(*cd, nullptr, nullptr, &dst, &room);
    out->append(buf, dst);
    return in.size() - left;
}

// Classifies the failing sequence at `at` of a checked-or-not input.
ejconv_fault classify(ejconv_code from, std::string_view in, size_t at)
{
    ejconv_fault f;
    f.offset = at;
    f.length = seqlen(from, in.substr(at));
    if (f.length == 0)
        f.length = 1;
    if (from == EJCONV_UTF8) {
        f.what = EJCONV_NOFORM;  // the input was checked before
        return f;
    }
    iconv_t *probe = descriptor(from, EJCONV_UTF8);
    std::string tmp;
    std::string_view seq = in.substr(at, f.length);
    f.what = probe && run(probe, seq, &tmp) == seq.size() ? EJCONV_NOFORM : EJCONV_INVALID;
    return f;
}

} // namespace

size_t ejconv_utf8_check(std::string_view s, size_t *len)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF)
            n = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            if (b == 0xE0)
                lo = 0xA0;  // no overlong form
            else if (b == 0xED)
                hi = 0x9F;  // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            if (len)
                *len = 1;
            return i;
        }
        size_t k = 1;
        for (; k < n && i + k < s.size(); ++k) {
            unsigned c = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
                break;
        }
        if (k < n) {
            if (len)
                *len = k;  // the lead byte and the good continuation bytes
            return i;
        }
        i += n;
    }
    return std::string_view::npos;
}

int ejconv(ejconv_code from, ejconv_code to, std::string_view in, std::string *out, ejconv_fault *fault)
{
    ejconv_fault f;
    out->clear();
    if (from == EJCONV_UTF8) {
        size_t len;
        size_t bad = ejconv_utf8_check(in, &len);
        if (bad != std::string_view::npos) {
            f = {EJCONV_INVALID, bad, len};
            // What came before the fault still converts, as documented.
            if (to == EJCONV_UTF8)
                out->assign(in.substr(0, bad));
            in = in.substr(0, bad);
        }
    }
    if (from == to && f.what == EJCONV_OK) {
        out->assign(in);
        return EJCONV_OK;
    }
    if (from != to) {
        iconv_t *cd = descriptor(from, to);
        if (!cd) {
            f = {EJCONV_NOCODE, 0, 0};
        } else {
            size_t at = run(cd, in, out);
            if (at < in.size())
                f = classify(from, in, at);
        }
    }
    if (fault)
        *fault = f;
    return f.what;
}

size_t ejconv_subst(ejconv_code from, ejconv_code to, std::string_view in, std::string *out, char sub,
                    ejconv_fault *first)
{
    return ejconv_replace(from, to, in, out, std::string_view(&sub, 1), nullptr, first);
}

size_t ejconv_replace(ejconv_code from, ejconv_code to, std::string_view in, std::string *out,
                      std::string_view sub, ejconv_nearfn nearest, ejconv_fault *first)
{
    out->clear();
    if (first)
        *first = ejconv_fault();
    if (from == to && from != EJCONV_UTF8) {
        out->assign(in);
        return 0;
    }
    iconv_t *cd = descriptor(from, from == to ? EJCONV_EUCJP : to);
    if (from != to && !cd) {
        out->assign(in);
        return 0;
    }
    // Each byte of a UTF-8 input is checked once: `bad` is the first invalid
    // sequence from where the last check began (in.size() when there is
    // none), so a character without a target form does not send the check
    // over the rest of the text again.
    // A C1 control character becomes a blank, as the engine reads a C0
    // control byte; the target codes would give it a byte of its own, which
    // the engine takes for the lead byte of a character.  `c1` is the next
    // one, found as `bad` is.
    size_t n = 0, at = 0, bad = 0, badlen = 0, c1 = 0;
    bool known = false, blank_c1 = from == EJCONV_UTF8 && to != EJCONV_UTF8, c1known = false;
    while (at < in.size()) {
        size_t stop = in.size();
        if (from == EJCONV_UTF8) {
            if (!known || at > bad) {
                size_t b = ejconv_utf8_check(in.substr(at), &badlen);
                bad = b == std::string_view::npos ? in.size() : at + b;
                known = true;
            }
            stop = bad;
        }
        if (blank_c1) {
            if (!c1known || at > c1) {
                c1 = next_c1(in, at);
                c1known = true;
            }
            stop = c1 < stop ? c1 : stop;
        }
        std::string_view part = in.substr(at, stop - at);
        size_t done;
        if (from == to) {
            out->append(part);
            done = part.size();
        } else {
            done = run(cd, part, out);
        }
        if (at + done == in.size())
            break;
        if (blank_c1 && at + done == c1 && c1 < bad) {
            out->push_back(' ');
            at = c1 + 2;
            continue;
        }
        ejconv_fault f;
        if (done == part.size() && from == EJCONV_UTF8)
            f = {EJCONV_INVALID, at + done, badlen};
        else
            f = classify(from, in, at + done);
        if (n == 0 && first)
            *first = f;
        ++n;
        std::string_view near;
        if (nearest && f.what == EJCONV_NOFORM)
            near = nearest(in.substr(f.offset, f.length));
        out->append(near.data() ? near : sub);
        at = f.offset + f.length;
    }
    return n;
}

std::string_view ejconv_nearest_ascii(std::string_view seq)
{
    // Characters of typeset English text that EUC-JP lacks, by their UTF-8.
    static const struct {
        const char *utf8;
        const char *ascii;
    } near[] = {
        {"\xC2\xA0", " "},                                               // no-break space
        {"\xE1\x9A\x80", " "},                                          // ogham space mark
        {"\xE2\x80\x80", " "}, {"\xE2\x80\x81", " "},                    // en, em quad
        {"\xE2\x80\x82", " "}, {"\xE2\x80\x83", " "}, {"\xE2\x80\x84", " "}, // en, em, 1/3 em space
        {"\xE2\x80\x85", " "}, {"\xE2\x80\x86", " "}, {"\xE2\x80\x87", " "}, // 1/4, 1/6 em, figure space
        {"\xE2\x80\x88", " "}, {"\xE2\x80\x89", " "}, {"\xE2\x80\x8A", " "}, // punctuation, thin, hair space
        {"\xE2\x80\xAF", " "},                                          // narrow no-break space
        {"\xE2\x81\x9F", " "},                                          // medium mathematical space
        {"\xE2\x80\xA8", " "}, {"\xE2\x80\xA9", " "},                    // line, paragraph separator
        {"\xE2\x80\x91", "-"},                                          // non-breaking hyphen
        {"\xE2\x80\x92", "-"}, {"\xE2\x80\x93", "-"}, {"\xE2\x80\x94", "-"}, // figure, en, em dash
    };
    for (const auto &e : near)
        if (seq == e.utf8)
            return e.ascii;
    return std::string_view();
}

std::string ejconv_escape(std::string_view s)
{
    std::string r;
    size_t i = 0;
    auto hex = [&](unsigned char b) {
        char t[8];
        std::snprintf(t, sizeof t, "\\x%02X", b);
        r += t;
    };
    while (i < s.size()) {
        size_t len = 1;
        size_t bad = ejconv_utf8_check(s.substr(i), &len);
        size_t good = bad == std::string_view::npos ? s.size() - i : bad;
        for (size_t k = 0; k < good; ++k) {
            unsigned char b = static_cast<unsigned char>(s[i + k]);
            if ((b < 0x20 && b != '\t') || b == 0x7F)
                hex(b);
            else
                r += static_cast<char>(b);
        }
        i += good;
        if (i < s.size()) {
            for (size_t k = 0; k < len && i < s.size(); ++k)
                hex(static_cast<unsigned char>(s[i++]));
        }
    }
    return r;
}

std::string ejconv_describe(std::string_view s, size_t len)
{
    s = s.substr(0, len);
    size_t bad = ejconv_utf8_check(s);
    if (bad != std::string_view::npos || s.empty())
        return ejconv_escape(s);
    // Decode the one character for its number.
    unsigned char b = static_cast<unsigned char>(s[0]);
    unsigned cp = s.size() == 1 ? b : s.size() == 2 ? b & 0x1F : s.size() == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    char t[16];
    std::snprintf(t, sizeof t, "U+%04X", cp);
    return "'" + ejconv_escape(s) + "' (" + t + ")";
}
