// The part-of-speech categories and the section decoder: sections are
// written as readable hex (with the texts spelled out) into trbuf and
// decoded from there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maint/dlink.h"
#include "env/trbuf.h"

namespace {

// A section: length word, the texts joined by LF and a NUL, then records.
std::string section(const std::vector<std::string> &texts, const std::string &records)
{
    // The length word is stored high byte first and counts its own two bytes. Three one-letter
    // texts make six bytes with their line feeds and the NUL, and a record with a six-byte body
    // takes ten, so the word is 6 + 10 + 2 = 18, or 00 12.
    std::string body;
    for (size_t i = 0; i < texts.size(); ++i)
        body += (i ? "\n" : "") + texts[i];
    body.push_back('\0');
    body += records;
    size_t len = body.size() + 2;
    return std::string(1, char(len >> 8)) + char(len & 0xFF) + body;
}

// One record whose body is `b` (the three leading parts empty).
std::string record(const std::string &b) { return std::string(3, '\0') + char(b.size()) + b; }

std::vector<std::string> decode(const std::string &sect, int max = 100)
{
    // The buffer is started afresh for each section, so no case sees bytes of an earlier one. The
    // lines are copied into the vector because the static array is reused by the next call. max
    // must not exceed its 300 rows.
    trbuf_init();
    int off = trbuf_append(sect.data(), static_cast<int>(sect.size()));
    static char lines[300][DLINK_LINE];
    int n = dlink_lines(off, lines, max);
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.emplace_back(lines[i]);
    return v;
}

using sv = std::vector<std::string>;

// Bytes from hex pairs separated by blanks.
std::string H(const char *hex)
{
    // The result is a std::string filled byte by byte, so 00 pairs stay in it. A C string would
    // end at the first one.
    std::string out;
    for (const char *p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

TEST(PosCategory, CodesAndNames)
{
    struct ccase {
        const char *pos;
        int cat;
    };
    // An unlisted code falls back to a shorter beginning: vtx counts as vt, and vp as plain v.
    // Where nothing fits, as for x or the empty string, the category is 0.
    const ccase cases[] = {{"vt", 1},    {"vtx", 1}, {"v", 9},   {"vp", 9},  {"nam", 11},
                           {"ntiu", 10}, {"nu", 10}, {"adjp", 12}, {"x", 0}, {"", 0},
                           {"cj", 15},   {"vl", 8}};
    for (const ccase &c : cases)
        EXPECT_EQ(dposcat_code(0, c.pos), c.cat) << c.pos;
    EXPECT_EQ(dposcat_code(1, "vt"), 1);
    EXPECT_EQ(dposcat_code(1, "n"), 0);
    EXPECT_STREQ(dposcat_name(0, 9), "vdf");
    EXPECT_STREQ(dposcat_name(0, 0), "dflt");
    EXPECT_EQ(dposcat_name(0, -1), nullptr);
}

TEST(SectionDecoder, Translations)
{
    // Body bytes in hex: a kind byte, then tag/value elements.
    const std::string tw = H("11 80 03 00 01 02");
    struct dcase {
        const char *name;
        std::string sect;
        sv want;
    };
    // In "11 80 03 00 01 02" the kind byte 11 is followed by tag 0, whose high bit marks the last
    // element, then a count of 3 and the string numbers 0, 1 and 2. C0 in place of a count opens a
    // nested list, whose strings come out where it stands. A string named again is listed once, at
    // its first mention. Damaged input yields what could be read before the damage, which may be
    // nothing.
    const dcase cases[] = {
        {"three strings", section({"a", "b", "c"}, record(tw)), {"a", "b", "c"}},
        {"a string named twice", section({"x", "y"}, record(H("11 00 02 00 01 80 02 01 00"))),
         {"x", "y"}},
        {"records last first",
         section({"x", "y"}, record(H("11 80 01 00")) + "{" + record(H("11 80 01 01")) + "}"),
         {"y", "x"}},
        {"nested list", section({"p", "q"}, record(H("11 01 C0 80 01 01 80 01 00"))), {"q", "p"}},
        {"items skipped", section({"s"}, record(H("F0 01 F8 0F 02 AA BB 11 80 01 00"))), {"s"}},
        {"kind 2 names none", section({"s", "t"}, record(H("12 80 02 00 01"))), {}},
        {"only tag 0 counts", section({"s", "t", "u"}, record(H("11 01 02 00 01 80 01 02"))), {"u"}},
        {"extended tag", section({"s", "t"}, record(H("11 7F 02 AA BB 01 01 00 B0 01 FF 7F 01 EE 01 CC 80 01 00"))), {"s"}},
        {"empty string skipped", section({"", "z"}, record(H("11 80 02 00 01"))), {"z"}},
        {"index beyond the table", section({"z"}, record(H("11 80 02 05 00"))), {"z"}},
        {"length 2", H("00 02"), {}},
        {"length 0", H("00 00 00"), {}},
        {"cut record", section({"a"}, record(tw)).substr(0, 10), {}},
        {"count beyond the body", section({"a", "b"}, record(H("11 80 05 00"))), {"a"}},
    };
    for (const dcase &c : cases)
        EXPECT_EQ(decode(c.sect), c.want) << c.name;
}

TEST(SectionDecoder, LimitsDepthAndLongStrings)
{
    std::vector<std::string> texts;
    std::string list = "\x11\x80";
    list += char(0x3F);  // 63 + the next byte
    list += char(120 - 63);
    // The texts all differ, since repeated ones would be merged and the count of 120 would not be
    // reached.
    for (int i = 0; i < 120; ++i) {
        texts.push_back("w" + std::to_string(i));
        list += char(i);
    }
    std::string sect = section(texts, record(list));
    EXPECT_EQ(decode(sect, 100).size(), 100u);
    EXPECT_EQ(decode(sect, 200).size(), 120u);
    // Sixteen enclosing lists are followed, seventeen are not.
    auto deep = [](int levels) {
        // Each "80 C0" opens one more list inside the previous one, and the innermost list names
        // the string. The record's own list counts too, so 15 levels here make the sixteen that
        // are still followed.
        std::string b = "\x11";
        for (int i = 0; i < levels; ++i)
            b += H("80 C0");
        b += H("80 01 00");
        return section({"d"}, record(b));
    };
    EXPECT_EQ(decode(deep(15)), sv{"d"});
    EXPECT_EQ(decode(deep(16)), sv{});
    // A string over 599 bytes is cut whole characters at most 599 bytes.
    std::string jp;
    for (int i = 0; i < 400; ++i)
        jp += "\xb8\xec";
    // The text is 801 bytes long. The single byte a plus 299 two-byte characters fill exactly 599
    // bytes.
    std::string cut = decode(section({"a" + jp}, record(H("11 80 01 00"))))[0];
    EXPECT_EQ(cut.size(), 599u);
    EXPECT_EQ(cut.substr(0, 3), "a\xb8\xec");
    // Without the leading a, 599 bytes would end in the middle of a character, so the cut falls
    // after 299 characters, at 598.
    std::string even = decode(section({jp}, record(H("11 80 01 00"))))[0];
    EXPECT_EQ(even.size(), 598u);
}

} // namespace
