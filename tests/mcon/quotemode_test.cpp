// The two quote modes of both readers: which bytes are the mark characters,
// the mark words they become, the marks written back into the coded
// sentence, and multi-byte characters whose second byte has a mark's value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/dsw.h"
#include "mcon/mcon.h"
#include "mcon/mcon_int.h"
#include "mcon_fixture.h"

namespace {

using svec = std::vector<std::string>;

struct mcase {
    const char *name;
    uint32_t mode;
    std::string text;
    svec want;
};

// In quote mode 0 the bytes A2 A3 F4 F6 EF EE are the marks; in mode 1 the
// control bytes 1 to 6 are.  A byte that completes a two-byte character
// (the Japanese comma A1A2 and full stop A1A3, or B0A2) stays in it.
const mcase mark_cases[] = {
    {"pair A in mode 0", 0, "\xA2Hello world\xA3 again.\n", {"\x01 Hello world \x02 again ."}},
    {"pair B in mode 0", 0, "She read \xF4" "Beowulf\xF6 twice.\n", {"She read \x03 Beowulf \x04 twice ."}},
    {"a closing mark at an empty table is dropped in mode 0", 0, "\xA3Hello world.\n", {"Hello world ."}},
    {"a span over two lines in mode 0", 0, "\xEF" "alpha beta\ngamma delta\xEE and more words.\n",
     {"\x05 alpha beta \x06", "\x05 gamma delta \x06 and more words ."}},
    {"pair A in mode 1", 1, "\x01Hello world\x02 again.\n", {"\x01 Hello world \x02 again ."}},
    {"a span over two lines in mode 1", 1, "\x05" "alpha beta\ngamma delta\x06 and more words.\n",
     {"\x05 alpha beta \x06", "\x05 gamma delta \x06 and more words ."}},
    {"mode 1 leaves the mode-0 bytes in their words", 1, "It said \xA1\xA2\xB0\xA2 here.\n",
     {"It said \xA1\xA2\xB0\xA2 here ."}},
    {"second bytes with a mark's value in mode 0", 0, "It said \xA1\xA2\xB0\xA2\xA1\xA3 here.\n",
     {"It said \xA1\xA2\xB0\xA2\xA1\xA3 here ."}},
    {"second bytes of a three-byte character in mode 0", 0, "It said \x8F\xA2\xEE here.\n",
     {"It said \x8F\xA2\xEE here ."}},
    {"a lead byte with a mark's value is a mark in mode 0", 0, "See \xA2Hello now.\n", {"See \x01 Hello now ."}},
};

class QuoteMode : public mct::reader {
protected:
    void TearDown() override
    {
        dqmode = 1;
        mct::reader::TearDown();
    }
};

TEST_F(QuoteMode, MarkBytesOfThePlainReader)
{
    for (const mcase &c : mark_cases) {
        SCOPED_TRACE(c.name);
        dqmode = c.mode;
        auto ss = mct::read_text(c.text);
        EXPECT_EQ(mct::joined(ss), c.want);
        for (const mct::sentence &s : ss)
            for (const mct::word &w : s.words) {
                if (mismarkword(w.text.c_str())) {
                    EXPECT_TRUE(w.flags & SNTW_WHOLE) << int(w.text[0]);
                }
            }
    }
}

TEST_F(QuoteMode, MarkWordsGoBackIntoTheCodeAsTheModesMarks)
{
    struct {
        uint32_t mode;
        std::string text, code;
    } cases[] = {
        {0, "\xF4Go\xF6.\n", std::string("\x01\xF4\0\x82Go\0\x83\xF6\0\x84.\0\xff", 15)},
        {1, "\x03Go\x04.\n", std::string("\x01\x03\0\x82Go\0\x83\x04\0\x84.\0\xff", 15)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        dqmode = c.mode;
        auto ss = mct::read_text(c.text);
        ASSERT_EQ(ss.size(), 1u);
        size_t n = 0;
        while (n + 1 < sizeof mconcode && static_cast<unsigned char>(mconcode[n]) != 0xFF)
            ++n;
        EXPECT_EQ(std::string(mconcode, n + 2), c.code);
    }
}

class TaggedQuoteMode : public mct::tagreader {
protected:
    void TearDown() override
    {
        dqmode = 1;
        mct::tagreader::TearDown();
    }
};

TEST_F(TaggedQuoteMode, MarkBytesOfTheTaggedReader)
{
    const mcase cases[] = {
        {"a closing mark at a line end in mode 0", 0, "one two \xF6\nthree four\n", {"one two \x04", "three four"}},
        {"the same in mode 1", 1, "one two \x04\nthree four\n", {"one two \x04", "three four"}},
        {"a mark byte attached to a word in mode 0", 0, "one \xA2two\xA3 three\n", {"one \x01 two \x02 three"}},
        {"mode 1 leaves the mode-0 bytes in their words", 1, "one \xB0\xA2 two\n", {"one \xB0\xA2 two"}},
        {"second bytes with a mark's value in mode 0", 0, "one \xA1\xA3\xB0\xA2 two\n", {"one \xA1\xA3\xB0\xA2 two"}},
    };
    for (const mcase &c : cases) {
        SCOPED_TRACE(c.name);
        dqmode = c.mode;
        EXPECT_EQ(mct::joined(mct::read_text(c.text)), c.want);
    }
}

} // namespace
