// The four-key wildcard table: matching, value comparison by target-word
// bodies, bounded key readers, flags and the hash.
#include <gtest/gtest.h>

#include <string>

#include "dic/fk4.h"

namespace {

// A record over its own text.
struct rec {
    std::string text;
    fk4rec r{};
    rec(const std::string &a, const std::string &b, const std::string &c, const std::string &d,
        const std::string &v = "", uint8_t flags = 0)
    {
        // The text must be complete before its address is taken, since a later change could move
        // the string's buffer.
        text = a + b + c + d + v;
        r.text = text.c_str();
        r.flags = flags;
        r.length = static_cast<uint16_t>(text.size());
        // Each end is a running byte offset: "run", "vt", "in", "on" give 3, 5, 7 and 9, and the
        // value starts at 9. They are single bytes, so the four keys together may not pass 255.
        r.end[0] = static_cast<uint8_t>(a.size());
        r.end[1] = static_cast<uint8_t>(a.size() + b.size());
        r.end[2] = static_cast<uint8_t>(a.size() + b.size() + c.size());
        r.end[3] = static_cast<uint8_t>(a.size() + b.size() + c.size() + d.size());
    }
};

TEST(Fk4, MatchCases)
{
    struct mcase {
        const char *rk[4];  // the record's keys
        const char *k[4];   // the keys asked
        int m4, m2;
    } cases[] = {
        // "v" in the second place stands for every verb code.
        {{"run", "v", "in", "on"}, {"run", "vt", "in", "on"}, 1, 1},
        {{"run", "v", "in", "on"}, {"run", "vi", "in", "on"}, 1, 1},
        {{"run", "v", "in", "on"}, {"run", "v", "in", "on"}, 1, 1},
        {{"run", "v", "in", "on"}, {"run", "n", "in", "on"}, 0, 0},
        {{"run", "vt", "in", "on"}, {"run", "v", "in", "on"}, 0, 0},
        {{"run", "vt", "in", "on"}, {"run", "vtx", "in", "on"}, 0, 0},
        {{"run", "vt", "in", "on"}, {"runs", "vt", "in", "on"}, 0, 0},
        {{"run", "vt", "in", "on"}, {"ru", "vt", "in", "on"}, 0, 0},
        // "*" in the third and fourth places matches anything.
        {{"a", "n", "*", "*"}, {"a", "n", "xy", "zw"}, 1, 1},
        {{"a", "n", "*", "*"}, {"a", "n", "x", "z"}, 1, 1},
        {{"a", "n", "*", "*"}, {"a", "n", "", ""}, 1, 1},
        {{"a", "n", "*", "*"}, {"a", "n", "*", "q"}, 1, 1},
        {{"a", "n", "*", "on"}, {"a", "n", "x", "on"}, 1, 1},
        {{"a", "n", "*", "on"}, {"a", "n", "x", "at"}, 0, 1},
        {{"a", "n", "*", "on"}, {"a", "n", "x", "o"}, 0, 1},
        // Key 3 equal: key 4 must equal exactly, even "*" is literal.
        {{"a", "n", "x", "*"}, {"a", "n", "x", "y"}, 0, 1},
        {{"a", "n", "x", "*"}, {"a", "n", "x", "*"}, 1, 1},
        {{"a", "n", "x", "on"}, {"a", "n", "x", "on"}, 1, 1},
        {{"a", "n", "x", "on"}, {"a", "n", "y", "on"}, 0, 1},
        {{"a", "n", "x", "on"}, {"a", "n", "xx", "on"}, 0, 1},
        {{"a", "n", "x", "on"}, {"a", "n", nullptr, "on"}, 0, 1},
        {{"", "", "", ""}, {nullptr, nullptr, nullptr, nullptr}, 1, 1},
    };
    for (const mcase &c : cases) {
        rec r(c.rk[0], c.rk[1], c.rk[2], c.rk[3]);
        SCOPED_TRACE(r.text + " <- " + (c.k[0] ? c.k[0] : "") + "/" + (c.k[1] ? c.k[1] : "") + "/" +
                     (c.k[2] ? c.k[2] : "") + "/" + (c.k[3] ? c.k[3] : ""));
        EXPECT_EQ(fk4_match4(&r.r, c.k[0], c.k[1], c.k[2], c.k[3]), c.m4);
        EXPECT_EQ(fk4_match2(&r.r, c.k[0], c.k[1]), c.m2);
    }
}

TEST(Fk4, ValueMatchesByTargetWordBodies)
{
    struct vcase {
        const char *value, *text;
        int m;
    } cases[] = {
        {"本", "本", 1},
        {"-book-*ab+を+/n01本", "本", 1},
        {"本\t\x02u1", "本", 1},
        {"本\x02u1", "+が+本", 1},
        {"本 冊", "本 冊", 1},
        {"本 冊", "本", 0},
        {"本", "冊", 0},
        {"", "", 1},
        {"", "本", 0},
        {"本", "", 0},
        {"", "-x-", 0},
    };
    for (const vcase &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " ~ " + c.text);
        // The keys are only filler here, since the value alone is compared.
        rec r("a", "n", "*", "*", c.value);
        EXPECT_EQ(fk4_valmatch(&r.r, c.text), c.m);
    }
}

TEST(Fk4, KeyReadersAreBoundedByTheCallersSize)
{
    rec r("run", "vt", "in", "on", "走る", 0x14);
    char buf[16];
    EXPECT_EQ(fk4_key(&r.r, 1, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "run");
    EXPECT_EQ(fk4_key(&r.r, 4, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "on");
    // Lengths are counted in bytes: the two characters take three each in UTF-8, so 6 is returned
    // and a buffer of 7 is needed. That is why a size of 6 is refused below.
    EXPECT_EQ(fk4_val(&r.r, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "走る");
    EXPECT_EQ(fk4_key(&r.r, 1, buf, 4), 3);
    // Three letters need four bytes with the closing zero. On refusal the buffer is emptied rather
    // than filled with a cut key.
    EXPECT_EQ(fk4_key(&r.r, 1, buf, 3), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(fk4_val(&r.r, buf, 6), -1);
    EXPECT_EQ(fk4_key(&r.r, 0, buf, sizeof buf), -1);
    EXPECT_EQ(fk4_key(&r.r, 5, buf, sizeof buf), -1);
    // Ends that contradict the length are refused, never read past.
    rec bad("run", "vt", "in", "on");
    // The text is 9 bytes long, so an end of 200 lies outside it. The match reports no match
    // instead of comparing.
    bad.r.end[3] = 200;
    EXPECT_EQ(fk4_key(&bad.r, 4, buf, sizeof buf), -1);
    EXPECT_EQ(fk4_match4(&bad.r, "run", "vt", "in", "on"), 0);
    // The last end is put right first, so that only the second one is wrong: it now lies before
    // the end of key 1, which would give key 2 the length 1 - 3 = -2.
    bad.r.end[3] = 9;
    bad.r.end[1] = 1;
    EXPECT_EQ(fk4_key(&bad.r, 2, buf, sizeof buf), -1);
    // The flag byte 0x14 has bits 2 and 4 set and bit 3 clear, as the three readers show.
    EXPECT_EQ(fk4_flag2(&r.r), 1);
    EXPECT_EQ(fk4_flag3(&r.r), 0);
    EXPECT_EQ(fk4_flag4(&r.r), 1);
}

TEST(Fk4, Hash)
{
    EXPECT_EQ(fk4_hash("", ""), 0u);
    EXPECT_EQ(fk4_hash(nullptr, nullptr), 0u);
    // 97 * 0x9E3779B9 = 4077199129 (mod 2^32), >> 19 = 7776.
    EXPECT_EQ(fk4_hash("a", ""), 7776u);
    // Key b is hashed first: "b" then "a" differs from "a" then "b".
    EXPECT_NE(fk4_hash("a", "b"), fk4_hash("b", "a"));
    // Shifting a 32-bit value right by 19 leaves 13 bits, so the result stays below 8192 however
    // long the word is.
    for (const char *w : {"run", "take", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"})
        EXPECT_LT(fk4_hash(w, "vt"), 8192u);
    EXPECT_EQ(fldstub_c(), 0);
}

} // namespace
