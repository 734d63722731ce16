// Settings dictionary builder: parses the readable source, sorts the
// settings by name and writes the layout of custom_layout.h.
#include "env/custom_build.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "env/custom_layout.h"
#include "env/srcline_build.h"
#include "plat/plat_file.h"

namespace {

// Each source line becomes one csrc_row, and the rows stay in memory until the whole source has
// been accepted. cbuild_image then sorts them, pools their texts and computes every section's
// place before it sizes the image, so a refused source leaves *image untouched. The sort has to
// come before the pooling, because the offset and count arrays are matched to the rows by index
// alone. cbuild_dic wraps this with reading the source and replacing the output file.
struct csrc_row {
    std::string name, defval;
    int number = -1;        // -1: the row's place in the source, from 1
    int value = 0;
    int group = 0;
    std::vector<std::string> choices;
    int line = 0;           // source line, for messages
};

// Accepts decimal digits with an optional leading minus; a plus sign is refused. *out changes only
// on success, so a refused text leaves the row's preset value.
bool parse_i16(std::string_view s, int *out)
{
    // Six characters are enough for "-32768" and also keep v from overflowing: the largest input,
    // "999999", still fits an int and is refused by the range test below.
    if (s.empty() || s.size() > 6)
        return false;
    int v = 0, sign = 1;
    size_t i = 0;
    if (s[0] == '-') {
        sign = -1;
        i = 1;
    }
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    v *= sign;
    if (v < -32768 || v > 32767)
        return false;
    *out = v;
    return true;
}

bool printable(std::string_view s)
{
    // The bytes are taken as unsigned so that 0x80 and above, as in multi-byte characters, pass
    // instead of comparing as negative.
    for (unsigned char c : s)
        if (c < 0x21 || c == 0x7f)
            return false;
    return true;
}

// Pool of NUL-terminated texts, each stored once.
struct cpool_builder {
    std::string bytes;
    std::map<std::string, int> at;
    // Returns the offset of s in the pool, appending it only on first sight: adding "on", "off",
    // "on" gives 0, 3, 0.
    int add(const std::string &s)
    {
        auto it = at.find(s);
        if (it != at.end())
            return it->second;
        int off = static_cast<int>(bytes.size());
        bytes += s;
        bytes += '\0';
        at.emplace(s, off);
        return off;
    }
};

} // namespace

// A source without settings is accepted and gives the bare 64-byte header with zero counts.
int cbuild_image(std::string_view text, const std::string &srcname, std::vector<uint8_t> *image, std::string *err)
{
    std::vector<csrc_row> rows;
    std::string_view all(text);
    int lineno = 0;
    // Captures lineno by reference, so a message names the line being parsed at that moment; with
    // lineno 0 the number is left out. It returns 1 so that callers can return its result
    // directly.
    auto fail = [&](const std::string &what) {
        *err = srcname + (lineno ? ":" + std::to_string(lineno) : std::string()) + ": " + what;
        return 1;
    };
    std::string_view line;
    while (ejd_srcline(&all, &lineno, &line)) {
        std::vector<std::string> w = ejd_words(line);
        if (w.size() < 2)
            return fail("a setting needs a name and a default value");
        csrc_row r;
        r.line = lineno;
        r.name = w[0];
        r.defval = w[1];
        if (r.name.size() > CENV_NAMEMAX || !printable(r.name))
            return fail("bad setting name '" + r.name + "' (1 to 49 visible characters)");
        // The test is >= here but > for the name, because CENV_VALSZ counts the closing NUL and
        // CENV_NAMEMAX does not.
        if (r.defval.size() >= CENV_VALSZ || !printable(r.defval))
            return fail("bad default of " + r.name + " (1 to 199 visible characters)");
        for (size_t i = 2; i < w.size(); ++i) {
            std::string_view a = w[i];
            // A word starting with "#" ends the attributes; the rest of the line is ignored.
            if (a[0] == '#')
                break;
            size_t eq = a.find('=');
            std::string_view key = a.substr(0, eq), val = eq == std::string_view::npos ? "" : a.substr(eq + 1);
            bool ok = eq != std::string_view::npos;
            if (ok && key == "number")
                ok = parse_i16(val, &r.number);
            else if (ok && key == "value")
                ok = parse_i16(val, &r.value);
            else if (ok && key == "group")
                ok = parse_i16(val, &r.group);
            else if (ok && key == "choices") {
                // Cuts val at each bar: "on|off" gives "on", then "off". An empty item, as in
                // "a||b", is refused, but one trailing bar is accepted because val is then empty
                // and the loop ends.
                while (ok && !val.empty()) {
                    size_t bar = val.find('|');
                    std::string_view c = val.substr(0, bar);
                    ok = !c.empty() && c.size() < CENV_VALSZ;
                    r.choices.emplace_back(c);
                    val.remove_prefix(bar == std::string_view::npos ? val.size() : bar + 1);
                }
            } else
                ok = false;
            if (!ok)
                return fail("bad attribute '" + std::string(a) + "'");
        }
        // The loader refuses a default that is none of the setting's choices.
        if (!r.choices.empty() && std::find(r.choices.begin(), r.choices.end(), r.defval) == r.choices.end())
            return fail("default " + r.defval + " of " + r.name + " is none of its choices");
        // Done before the sort, so the number follows source order: the third row, with two rows
        // stored, gets 3. An explicit negative number is replaced in the same way.
        if (r.number < 0)
            r.number = static_cast<int>(rows.size()) + 1;
        rows.push_back(std::move(r));
    }
    // The checks from here on concern the whole source, so their messages carry no line number.
    lineno = 0;
    if (rows.size() > static_cast<size_t>(CENV_MAXSET))
        return fail("more than 99 settings");
    // strcmp compares bytes as unsigned, which gives the ascending order the layout requires.
    // Stability keeps equal names in source order, so the message below names the earlier line as
    // the first.
    std::stable_sort(rows.begin(), rows.end(), [](const csrc_row &a, const csrc_row &b) {
        return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].name == rows[i - 1].name) {
            lineno = rows[i].line;
            return fail("setting " + rows[i].name + " given twice (first on line " +
                        std::to_string(rows[i - 1].line) + ")");
        }

    cpool_builder pool;
    std::vector<int> nameoff, defoff, choiceoff;
    std::vector<int> first(rows.size()), count(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        nameoff.push_back(pool.add(rows[i].name));
        defoff.push_back(pool.add(rows[i].defval));
        // Indexes the shared choice table: settings with 2, 0 and 3 choices get first 0, 0, 2 and
        // count 2, 0, 3.
        first[i] = rows[i].choices.empty() ? 0 : static_cast<int>(choiceoff.size());
        count[i] = static_cast<int>(rows[i].choices.size());
        for (auto &c : rows[i].choices)
            choiceoff.push_back(pool.add(c));
    }
    // Keeps every pool offset within a signed 16-bit field; the next check does the same for
    // choice indexes and counts.
    if (pool.bytes.size() > CDIC_POOL_MAX)
        return fail("the string pool passes 32,767 bytes");
    if (choiceoff.size() > 32767)
        return fail("too many choices");

    const uint32_t n = static_cast<uint32_t>(rows.size());
    // Sections follow one another without padding: with 2 settings and a 30-byte pool they start
    // at 64, 72, 104 and 134.
    const uint32_t o_rule = CDIC_HEADER_SIZE;
    const uint32_t o_rec = o_rule + n * CDIC_RULEMAP_SIZE;
    const uint32_t o_pool = o_rec + n * CDIC_RECORD_SIZE;
    const uint32_t o_choice = o_pool + static_cast<uint32_t>(pool.bytes.size());
    const uint32_t total = o_choice + static_cast<uint32_t>(choiceoff.size() * CDIC_CHOICE_SIZE);
    std::vector<uint8_t> &out = *image;
    // The zero fill also supplies the NUL padding after the version text, which is shorter than
    // its 16-byte field.
    out.assign(total, 0);
    uint8_t *p = out.data();
    std::memcpy(p + CDIC_OFF_VERSION, CDIC_VERSION, sizeof CDIC_VERSION);
    wr_le32(p + CDIC_OFF_BYTEORDER, CDIC_BYTEORDER);
    wr_le32(p + CDIC_OFF_NSECT, CDIC_NSECT);
    // Entries follow the CDIC_SECT_ order. Section 0 has no data of its own, so it borrows the
    // rule map's offset with count 0.
    const uint32_t offs[CDIC_NSECT] = {o_rule, o_rule, o_rec, o_pool, o_choice};
    const uint32_t cnts[CDIC_NSECT] = {0, n, n, static_cast<uint32_t>(pool.bytes.size()),
                                       static_cast<uint32_t>(choiceoff.size())};
    for (int i = 0; i < static_cast<int>(CDIC_NSECT); ++i) {
        wr_le32(p + cdic_sect_off(i), offs[i]);
        wr_le32(p + cdic_sect_cnt(i), cnts[i]);
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t *m = p + o_rule + i * CDIC_RULEMAP_SIZE;
        wr_le16(m, static_cast<uint16_t>(nameoff[i]));
        // Rule map and records share the sorted order, so entry i points to record i.
        wr_le16(m + 2, static_cast<uint16_t>(i));
        uint8_t *r = p + o_rec + i * CDIC_RECORD_SIZE;
        wr_le16(r + CDIC_REC_NAME, static_cast<uint16_t>(nameoff[i]));
        wr_le16(r + CDIC_REC_DEFAULT, static_cast<uint16_t>(defoff[i]));
        wr_le16(r + CDIC_REC_UNUSED, 0);
        wr_le16(r + CDIC_REC_NUMBER, static_cast<uint16_t>(rows[i].number));
        // The cast keeps the two's complement bits, so -1 is stored as FF FF and reads back as -1
        // through a signed 16-bit read.
        wr_le16(r + CDIC_REC_VALUE, static_cast<uint16_t>(rows[i].value));
        wr_le16(r + CDIC_REC_GROUP, static_cast<uint16_t>(rows[i].group));
        wr_le16(r + CDIC_REC_CHOICE1, static_cast<uint16_t>(first[i]));
        wr_le16(r + CDIC_REC_NCHOICE, static_cast<uint16_t>(count[i]));
    }
    std::memcpy(p + o_pool, pool.bytes.data(), pool.bytes.size());
    for (size_t i = 0; i < choiceoff.size(); ++i)
        wr_le16(p + o_choice + i * CDIC_CHOICE_SIZE, static_cast<uint16_t>(choiceoff[i]));
    return 0;
}

int cbuild_dic(const char *srcpath, const char *outpath, std::string *err)
{
    std::string text;
    std::vector<uint8_t> out;
    if (!plat_read_file(srcpath, &text, 1 << 20)) {
        *err = "cannot read " + std::string(srcpath) + ": " + std::strerror(errno);
        return 1;
    }
    // *err has already been filled in by cbuild_image, and outpath has not been touched, so an
    // existing dictionary survives a refused source.
    if (cbuild_image(text, srcpath, &out, err))
        return 1;
    if (plat_write_file_atomic(outpath, out.data(), out.size()) != 0) {
        *err = "cannot write " + std::string(outpath) + ": " + std::strerror(errno);
        return 1;
    }
    return 0;
}
