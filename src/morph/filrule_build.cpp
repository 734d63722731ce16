// Builder of the filter-rule file efilrule.dic: the search-budget table
// (section 6) from `budget LOW HIGH V1 [V2 V3]` lines; sections 1-5 are
// written absent.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "env/srcline_build.h"
#include "morph/filrule_layout.h"
#include "morph/rules_build.h"

namespace {

// Parses a decimal word and stores it only when it lies within lo to hi. The minus sign is refused
// up front because strtoul would accept "-1" and wrap it to a huge value. Ten characters are
// enough for 4294967295.
bool number(const std::string &s, unsigned long lo, unsigned long hi, unsigned long *v)
{
    if (s.empty() || s[0] == '-' || s.size() > 10)
        return false;
    char *end;
    errno = 0;
    unsigned long x = std::strtoul(s.c_str(), &end, 10);
    // Three failures are caught together: trailing characters such as "12x", overflow of unsigned
    // long through errno, and a value out of range.
    if (*end || errno || x < lo || x > hi)
        return false;
    *v = x;
    return true;
}

} // namespace

int frl_build(std::string_view src, const std::string &srcname, std::vector<uint8_t> *out, std::string *err)
{
    std::vector<frl_budget> recs;
    int lineno = 0;
    std::string_view line;
    while (ejd_srcline(&src, &lineno, &line)) {
        auto fail = [&](const std::string &why) {
            *err = srcname + ":" + std::to_string(lineno) + ": " + why;
            return 1;
        };
        std::vector<std::string> w = ejd_words(line);
        if (w[0] != "budget")
            return fail("unknown line '" + w[0] + "'");
        if (w.size() != 4 && w.size() != 6)
            return fail("budget takes LOW HIGH V1 [V2 V3]");
        unsigned long low, high, v[3] = {0, 0, 0};
        // LOW starts at 1 because a record whose first byte is 0 ends the table; a record written
        // with LOW 0 would hide those after it.
        if (!number(w[1], 1, 255, &low) || !number(w[2], 0, 255, &high) || high < low)
            return fail("positions must be 1-255, LOW not above HIGH");
        for (size_t i = 3; i < w.size(); ++i)
            if (!number(w[i], 0, 0xFFFFFFFFul, &v[i - 3]))
                return fail("values must be numbers 0-4294967295");
        recs.push_back({uint8_t(low), uint8_t(high), uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2])});
    }
    // One record more than was read makes room for the end record. Two budget lines give 3 * 16 =
    // 48 bytes of section and a file of 120 bytes.
    uint32_t secsz = uint32_t(recs.size() + 1) * FRL_RECSIZE;
    // The zero fill does real work: it supplies the end record, the NUL padding of the version
    // text and the absent pairs of sections 1 to 5.
    out->assign(FRL_HEADER + secsz, 0);
    uint8_t *p = out->data();
    std::copy(FRL_VERSION, FRL_VERSION + sizeof FRL_VERSION, p);
    wr_le32(p + FRL_ORDER, 1);
    wr_le32(p + FRL_NSECT, FRL_SECTCOUNT);
    // Pair index 5 is section 6, which starts right after the header.
    wr_le32(p + FRL_SECTS + 8 * 5, FRL_HEADER);
    wr_le32(p + FRL_SECTS + 8 * 5 + 4, secsz);
    for (size_t i = 0; i < recs.size(); ++i)
        frl_wrbudget(p + FRL_HEADER + FRL_RECSIZE * i, recs[i]);
    return 0;
}

int frl_dump(const std::vector<uint8_t> &img, std::string *out, std::string *err)
{
    const uint8_t *p = img.data();
    if (img.size() < FRL_HEADER || rd_le32(p + FRL_ORDER) != 1 || rd_le32(p + FRL_NSECT) != FRL_SECTCOUNT) {
        *err = "not a filter-rule file";
        return 1;
    }
    uint32_t off = rd_le32(p + FRL_SECTS + 8 * 5), sz = rd_le32(p + FRL_SECTS + 8 * 5 + 4);
    if (off == 0)
        sz = 0;
    // Comparing the size with what remains after the offset avoids a sum that could wrap in 32
    // bits.
    if (off > img.size() || sz > img.size() - off) {
        *err = "section 6 lies past the end of the file";
        return 1;
    }
    out->clear();
    for (uint32_t r = 0; r + FRL_RECSIZE <= sz && p[off + r]; r += FRL_RECSIZE) {
        frl_budget b = frl_rdbudget(p + off + r);
        *out += "budget " + std::to_string(b.low) + " " + std::to_string(b.high) + " " + std::to_string(b.v1);
        // The last two values are printed as a pair, since the builder takes one value or three.
        // Values 100, 0, 7 give "100 0 7", while 100, 0, 0 give just "100", which is read back as
        // the same record.
        if (b.v2 || b.v3)
            *out += " " + std::to_string(b.v2) + " " + std::to_string(b.v3);
        *out += "\n";
    }
    return 0;
}
