// Test oracle: glibc's iconv converters, used to state expected texts as
// readable UTF-8 and to check the engine's own conversions code by code.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <string>
#include <string_view>

// Converts in from one code to another; false when iconv refuses any of it.
inline bool ic_conv(const char *from, const char *to, std::string_view in, std::string *out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string res(in.size() * 4 + 16, '\0');
    char *ip = const_cast<char *>(in.data());
    size_t il = in.size();
    char *op = res.data();
    size_t ol = res.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    bool ok = r != static_cast<size_t>(-1) && il == 0;
    if (ok) {
        r = iconv(cd, nullptr, nullptr, &op, &ol);
        ok = r != static_cast<size_t>(-1);
    }
    iconv_close(cd);
    if (!ok)
        return false;
    res.resize(res.size() - ol);
    *out = res;
    return true;
}

// A reusable converter for code-by-code loops.
struct ic_conv_t {
    iconv_t cd;
    ic_conv_t(const char *from, const char *to) : cd(iconv_open(to, from)) {}
    ~ic_conv_t()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    bool run(std::string_view in, std::string *out)
    {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char buf[64];
        char *ip = const_cast<char *>(in.data());
        size_t il = in.size();
        char *op = buf;
        size_t ol = sizeof buf;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
            return false;
        if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
            return false;
        out->assign(buf, sizeof buf - ol);
        return true;
    }
};

// UTF-8 literal to EUC-JP / Shift_JIS (empty on failure, which the tests notice).
inline std::string euc(std::string_view u8)
{
    std::string out;
    return ic_conv("UTF-8", "EUC-JP", u8, &out) ? out : std::string("<iconv failed>");
}
inline std::string sjis(std::string_view u8)
{
    std::string out;
    return ic_conv("UTF-8", "SHIFT_JIS", u8, &out) ? out : std::string("<iconv failed>");
}
inline std::string cp932(std::string_view u8)
{
    std::string out;
    return ic_conv("UTF-8", "CP932", u8, &out) ? out : std::string("<iconv failed>");
}

// Bytes as hex, for readable failure messages.
inline std::string hex(std::string_view s)
{
    static const char d[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        r += d[c >> 4];
        r += d[c & 15];
        r += ' ';
    }
    return r;
}
