// Builder of the lexical rule table ejlextbl.dic from its readable source:
//   version N                     rule version (default -1: any)
//   name N PROPERTY               node-test name slot N (0-22)
//   field CODE | NAME0 | NAME1    a technical field; NAME1 is its display name
// and the dump that writes a built table back as such a source.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "env/srcline_build.h"
#include "morph/lextbl_layout.h"
#include "morph/rules_build.h"

namespace {

// True when s is 1 to maxlen printable ASCII bytes with no blank and none of the characters | = !
// & ( ). The loop reads the bytes as unsigned, so anything from 0x80 up fails the 0x7F test
// instead of turning negative.
bool ascii_word(std::string_view s, size_t maxlen)
{
    if (s.empty() || s.size() > maxlen)
        return false;
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7F || c == '|' || c == '=' || c == '!' || c == '&' || c == '(' || c == ')')
            return false;
    return true;
}

// Parses the whole of s as a decimal number within lo to hi. *v is written only on success, so a
// caller's default survives a refusal.
bool toint(std::string_view s, long lo, long hi, long *v)
{
    std::string t(s);
    // Eight characters at most keep the value far inside the range of long, whatever its width.
    if (t.empty() || t.size() > 8)
        return false;
    char *end;
    errno = 0;
    long x = std::strtol(t.c_str(), &end, 10);
    // A non-NUL *end means characters were left over, as in "12x", or that no digits were found at
    // all.
    if (*end || errno || x < lo || x > hi)
        return false;
    *v = x;
    return true;
}

// One field line after conversion. The names are held in the byte form that goes into the table,
// so the sorts and the pool work on exactly what is stored.
struct lxfield {
    std::string name0, name1, code;
};

} // namespace

// Works in two phases: it reads and checks every source line, then sorts, pools and lays out the
// image. Returns 0, or 1 with *err naming the source and line. *out is not touched until all lines
// have passed, so a refused source leaves it as it was.
int lxt_build(std::string_view src, const std::string &srcname, ejd_conv_fn conv, std::vector<uint8_t> *out,
              std::string *err)
{
    long version = -1;
    std::string names[LXT_NAMES];
    std::vector<lxfield> fields;
    // One set each for name0, name1 and code: a text may not repeat within its own column, but a
    // code may equal a name.
    std::set<std::string> seen[3];
    int lineno = 0;
    std::string_view line;
    while (ejd_srcline(&src, &lineno, &line)) {
        auto fail = [&](const std::string &why) {
            *err = srcname + ":" + std::to_string(lineno) + ": " + why;
            return 1;
        };
        size_t b = line.find_first_of(" \t");
        std::string_view kw = line.substr(0, b);
        // A keyword standing alone gives an empty rest, which the checks of each branch then
        // refuse.
        std::string_view rest = b == std::string_view::npos ? std::string_view() : ejd_trim(line.substr(b));
        if (kw == "version") {
            if (!toint(rest, -1, 32767, &version))
                return fail("version must be -1 to 32767");
        } else if (kw == "name") {
            size_t c = rest.find_first_of(" \t");
            long n;
            if (c == std::string_view::npos || !toint(rest.substr(0, c), 0, LXT_NAMES - 1, &n))
                return fail("name takes a slot 0-22 and a property name");
            std::string_view nm = ejd_trim(rest.substr(c));
            // The limit of 7 leaves at least one zero byte in the 8-byte slot to end the name.
            if (!ascii_word(nm, LXT_NAMESZ - 1))
                return fail("a property name is 1-7 ASCII characters without blanks or operators");
            // An empty string marks a free slot; this works because ascii_word never lets an empty
            // name through.
            if (!names[n].empty())
                return fail("name slot " + std::to_string(n) + " given twice");
            for (const std::string &o : names)
                if (o == nm)
                    return fail("property '" + std::string(nm) + "' named twice");
            names[n] = std::string(nm);
        } else if (kw == "field") {
            std::string_view parts[3];
            std::string_view r = rest;
            for (int i = 0; i < 3; ++i) {
                // Only the first two bars separate. The third part takes the remainder, so "A | b
                // | c|d" gives NAME1 "c|d".
                size_t bar = i < 2 ? r.find('|') : std::string_view::npos;
                if (i < 2 && bar == std::string_view::npos)
                    return fail("field takes CODE | NAME0 | NAME1");
                parts[i] = ejd_trim(r.substr(0, bar));
                r = bar == std::string_view::npos ? std::string_view() : r.substr(bar + 1);
                if (parts[i].empty())
                    return fail("field parts must not be empty");
            }
            lxfield f;
            if (!ascii_word(parts[0], 39))
                return fail("a field code is 1-39 ASCII characters");
            f.code = std::string(parts[0]);
            for (int i = 1; i < 3; ++i) {
                std::string t(parts[i]);
                // Without a converter the text is kept as it stands and must then be pure ASCII,
                // as the next check demands.
                if (conv && !conv(parts[i], &t))
                    return fail("field name has no EUC-JP form");
                if (!conv && std::any_of(t.begin(), t.end(), [](char ch) { return (unsigned char)ch >= 0x80; }))
                    return fail("field name must be ASCII");
                // Measured after conversion, so the limit counts stored bytes, not source bytes.
                if (t.size() > 99)
                    return fail("field name longer than 99 bytes");
                (i == 1 ? f.name0 : f.name1) = t;
            }
            if (!seen[0].insert(f.name0).second || !seen[1].insert(f.name1).second || !seen[2].insert(f.code).second)
                return fail("field code or name given twice");
            fields.push_back(f);
        } else {
            return fail("unknown line '" + std::string(kw) + "'");
        }
    }
    // This order fixes the record numbers, so it has to come before the offsets and both indexes
    // are made. No two name0 are equal, so the sort has no ties to settle.
    std::sort(fields.begin(), fields.end(), [](const lxfield &a, const lxfield &b) {
        return std::strcmp(a.name0.c_str(), b.name0.c_str()) < 0;
    });
    // Pool: every text once.
    std::string pool;
    std::map<std::string, uint32_t> at;
    // Returns the pool offset of t, appending it with its NUL on first use. Interning "ab", "ab",
    // "x" gives 0, 0, 3 and a 5-byte pool.
    auto intern = [&](const std::string &t) {
        auto it = at.find(t);
        if (it != at.end())
            return it->second;
        uint32_t o = uint32_t(pool.size());
        pool += t;
        pool += '\0';
        at[t] = o;
        return o;
    };
    // Three offsets per record in the order name0, name1, code, which is not the order of the
    // source line. The write loop below reads them back as offs[3 * r + f].
    std::vector<uint32_t> offs;
    for (const lxfield &f : fields) {
        offs.push_back(intern(f.name0));
        offs.push_back(intern(f.name1));
        offs.push_back(intern(f.code));
    }
    uint32_t n = uint32_t(fields.size());
    // Both indexes start as 0 to n-1 and are then sorted by the text each number leads to; the
    // records stay put. Codes "b", "a" in records 0 and 1 give idx2 = {1, 0}.
    std::vector<uint32_t> idx1(n), idx2(n);
    for (uint32_t i = 0; i < n; ++i)
        idx1[i] = idx2[i] = i;
    std::stable_sort(idx1.begin(), idx1.end(), [&](uint32_t a, uint32_t b) {
        return std::strcmp(fields[a].name1.c_str(), fields[b].name1.c_str()) < 0;
    });
    std::stable_sort(idx2.begin(), idx2.end(), [&](uint32_t a, uint32_t b) {
        return std::strcmp(fields[a].code.c_str(), fields[b].code.c_str()) < 0;
    });
    // Each section starts where the previous one ends, rounded up to 4. With one record and a
    // 5-byte pool: rule data at 128, pool at 312, records at 320 (317 rounded up), indexes at 332
    // and 336, 340 bytes in all.
    uint32_t roff = LXT_HEADER, rsz = LXT_NAMETAB;
    uint32_t poff = lxt_align4(roff + rsz), psz = uint32_t(pool.size());
    uint32_t coff = lxt_align4(poff + psz);
    uint32_t i1 = lxt_align4(coff + n * LXT_RECSIZE), i2 = i1 + 4 * n;
    // The zero fill is relied on below: it supplies the alignment gaps, the header slots not
    // written here and the padding behind the version text and the names.
    out->assign(i2 + 4 * n, 0);
    uint8_t *p = out->data();
    std::memcpy(p, LXT_VERSION, sizeof LXT_VERSION);
    wr_le32(p + LXT_ORDER, 1);
    wr_le32(p + LXT_NSECT, LXT_SECTCOUNT);
    // Going through int16_t stores -1 as 0xFFFF, which a signed 16-bit read turns back into -1.
    wr_le16(p + LXT_RULEVER, uint16_t(int16_t(version)));
    wr_le16(p + LXT_EXTVER, 1);
    wr_le32(p + LXT_RULEDATA, roff);
    wr_le32(p + LXT_RULEDATA + 4, rsz);
    wr_le32(p + LXT_POOL, poff);
    wr_le32(p + LXT_POOL + 4, psz);
    wr_le32(p + LXT_RECS, coff);
    wr_le32(p + LXT_RECS + 4, n);
    wr_le32(p + LXT_IDX1, i1);
    wr_le32(p + LXT_IDX1 + 4, n);
    wr_le32(p + LXT_IDX2, i2);
    wr_le32(p + LXT_IDX2 + 4, n);
    for (int s = 0; s < LXT_NAMES; ++s)
        std::memcpy(p + roff + s * LXT_NAMESZ, names[s].data(), names[s].size());
    std::memcpy(p + poff, pool.data(), pool.size());
    for (uint32_t r = 0; r < n; ++r)
        for (int f = 0; f < 3; ++f)
            wr_le32(p + coff + r * LXT_RECSIZE + 4 * f, offs[3 * r + f]);
    for (uint32_t r = 0; r < n; ++r) {
        wr_le32(p + i1 + 4 * r, idx1[r]);
        wr_le32(p + i2 + 4 * r, idx2[r]);
    }
    return 0;
}

// Reads the 23 node-test names out of a built image, giving "" for an empty slot. Returns 1 with
// *err set when the header, the byte-order word or the name table does not hold up.
int ichc_names_of(const std::vector<uint8_t> &img, ichc_names *names, std::string *err)
{
    const uint8_t *p = img.data();
    if (img.size() < LXT_HEADER || rd_le32(p + LXT_ORDER) != 1) {
        *err = "not a lexical rule table";
        return 1;
    }
    uint32_t roff = rd_le32(p + LXT_RULEDATA), rsz = rd_le32(p + LXT_RULEDATA + 4);
    // The size is compared with what remains after roff; adding the two 32-bit values could wrap
    // round and pass.
    if (roff > img.size() || rsz > img.size() - roff || rsz < LXT_NAMETAB) {
        *err = "lexical rule table without its name table";
        return 1;
    }
    for (int s = 0; s < LXT_NAMES; ++s) {
        const char *nm = reinterpret_cast<const char *>(p + roff + s * LXT_NAMESZ);
        // The cap of 7 keeps a slot that lacks its NUL from running into the next one.
        names->name[s].assign(nm, strnlen(nm, LXT_NAMESZ - 1));
    }
    return 0;
}

// Writes the image back as source text, with fields in record order, that is by name0 and not as
// first written. The two indexes are not read, since a build makes them anew. A null back leaves
// the names in their stored bytes.
int lxt_dump(const std::vector<uint8_t> &img, ejd_conv_fn back, std::string *out, std::string *err)
{
    ichc_names names;
    // Also establishes that the image holds the full header, which the reads below depend on.
    if (ichc_names_of(img, &names, err))
        return 1;
    const uint8_t *p = img.data();
    uint32_t fsz = uint32_t(img.size());
    uint32_t poff = rd_le32(p + LXT_POOL), psz = rd_le32(p + LXT_POOL + 4);
    uint32_t coff = rd_le32(p + LXT_RECS), n = rd_le32(p + LXT_RECS + 4);
    // The product is taken in 64 bits so that a huge record count cannot wrap. A pool ending in
    // NUL means any offset below psz leads to a terminated text; an empty pool passes here, but
    // then any record fails the offset check.
    if (poff > fsz || psz > fsz - poff || coff > fsz || uint64_t{n} * LXT_RECSIZE > fsz - coff ||
        (psz && p[poff + psz - 1])) {
        *err = "field sections lie past the end of the file";
        return 1;
    }
    // From here on a failure leaves *out partly filled, so its content counts only when 0 is
    // returned.
    out->clear();
    *out += "version " + std::to_string(rd_les16(p + LXT_RULEVER)) + "\n";
    for (int s = 0; s < LXT_NAMES; ++s)
        if (!names.name[s].empty())
            *out += "name " + std::to_string(s) + " " + names.name[s] + "\n";
    for (uint32_t r = 0; r < n; ++r) {
        std::string f[3];
        for (int k = 0; k < 3; ++k) {
            uint32_t o = rd_le32(p + coff + r * LXT_RECSIZE + 4 * k);
            if (o >= psz) {
                *err = "pool offset past the pool";
                return 1;
            }
            f[k] = reinterpret_cast<const char *>(p + poff + o);
            // Only the two names are converted; the code is ASCII by the builder's rule.
            if (back && k < 2) {
                std::string u;
                if (!back(f[k], &u)) {
                    *err = "field name has no UTF-8 form";
                    return 1;
                }
                f[k] = u;
            }
        }
        *out += "field " + f[2] + " | " + f[0] + " | " + f[1] + "\n";
    }
    return 0;
}
