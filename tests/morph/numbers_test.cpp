// Numbers and amounts: the rewriters of written amounts, the digit-shape
// classes and the "30-second" test, as tables; and the number stage on a
// hand-built lattice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mcon/sntw.h"
#include "morph/lattice.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"

namespace {

// Sentence words "$" and the text, the text attached or not.
void money_sentence(const char *prev, const char *text, bool attached)
{
    // Zeroing the whole table leaves the words after index 1 empty and gives the second copy its
    // terminator: strncpy writes none when the text fills the size - 1 characters it may copy.
    std::memset(sntwtbl, 0, sizeof sntwtbl);
    std::strcpy(sntwtbl[0].text, prev);
    std::strncpy(sntwtbl[1].text, text, sizeof sntwtbl[1].text - 1);
    // The flag goes on the word that follows, not on the "$": it says that this word was written
    // with no space before it.
    sntwtbl[1].flags = attached ? SNTW_ATTACHED : 0;
}

struct rw_case {
    // Picks the rewriter in the loop below; a name other than "half" or "money" falls through to
    // the multiplier branch.
    const char *fn;  // "half", "money", "mult"
    const char *code;
    const char *in;
    const char *out;  // nullptr: not rewritten
};

TEST(Amounts, RewritersAsOneTable)
{
    // The decimal point moves and zeros fill what is left: 1.2345678BLN moves nine places over
    // seven decimals, giving 1234567800, while 1.23456789012m moves six and keeps five decimals.
    // The rows with "frac" or "ccar" repeat a text that is rewritten under an empty code, so there
    // the code alone causes the refusal.
    const rw_case cases[] = {
        {"half", "", "half-million", "500000"},
        {"half", "", "half-billion", "500000000"},
        {"half", "", "half-trillion", "500000000000"},
        {"half", "", "half-dozen", nullptr},
        {"half", "", "seven-and-a-half", "7.5"},
        {"half", "", "one-and-a-half", "1.5"},
        {"half", "", "ten-and-a-half", nullptr},
        {"half", "", "-and-a-half", nullptr},
        {"half", "frac", "half-million", nullptr},
        {"money", "", "2.25M", "2250000"},
        {"money", "", "1.5M", "1500000"},
        {"money", "", "3bn", "3000000000"},
        {"money", "", "1.2345678BLN", "1234567800"},
        {"money", "", "1.23456789012m", "1234567.89012"},
        {"money", "", "7mln", "7000000"},
        {"money", "", "1.2.3M", nullptr},
        {"money", "", "3kg", nullptr},
        {"money", "", "3", nullptr},
        {"money", "", "123456789012345678901234567890123bn", nullptr},  // longer than a piece
        {"money", "ccar", "3bn", nullptr},
        {"mult", "", "bn", "1000000000"},
        {"mult", "", "MLN", "1000000"},
        {"mult", "", "Bn", nullptr},
        {"mult", "ccar", "bn", nullptr},
    };
    for (const rw_case &c : cases) {
        char text[40];
        std::strncpy(text, c.in, sizeof text - 1);
        text[sizeof text - 1] = '\0';
        // The rewriters work in place, so the input is kept to check that a refusal leaves the
        // text as it was.
        std::string before = text;
        int r = 0;
        if (!std::strcmp(c.fn, "half")) {
            r = mhalf_amount(c.code, text);
        } else if (!std::strcmp(c.fn, "money")) {
            // The amount is word 1 because the rewriter looks at the word before it, which must be
            // the "$".
            money_sentence("$", c.in, true);
            r = mmoney_amount(1, c.code, text);
        } else {
            // The multiplier is judged by the lattice instead: a digit reading of "3" ends where
            // "bn" starts, at position 2, the last argument of the call.
            ejt::build_lattice("3 | dig | 1 | 1\nbn | x | 2 | 1");
            r = mmult_word(1, c.code, text, 2);
        }
        EXPECT_EQ(r, c.out ? 1 : 0) << c.fn << " " << c.in;
        EXPECT_EQ(std::string(text), c.out ? c.out : before) << c.fn << " " << c.in;
    }
}

TEST(Amounts, MoneyNeedsAttachedDollarNotFirstWord)
{
    // One buffer serves all three calls, so the comparison at the end shows that none of the
    // refusals touched it.
    char text[40];
    std::strcpy(text, "3bn");
    money_sentence("$", "3bn", false);
    EXPECT_EQ(mmoney_amount(1, "", text), 0);
    money_sentence("EUR", "3bn", true);
    EXPECT_EQ(mmoney_amount(1, "", text), 0);
    // Word 0 has no word before it that could be the dollar sign, so it is refused though it is
    // attached.
    money_sentence("3bn", "x", true);
    EXPECT_EQ(mmoney_amount(0, "", text), 0);
    EXPECT_STREQ(text, "3bn");
}

TEST(Amounts, MultiplierNeedsNumberBefore)
{
    char text[40] = "bn";
    // Same shape as the lattice in the table above, but the number is spelled out and read as a
    // noun, not as "dig", so "bn" stays.
    ejt::build_lattice("three | n | 1 | 1\nbn | x | 2 | 1");
    EXPECT_EQ(mmult_word(1, "", text, 2), 0);
    EXPECT_EQ(mmult_word(0, "", text, 2), 0);
    EXPECT_STREQ(text, "bn");
}

TEST(Numbers, DigitClassesAndSecondTest)
{
    // Commas count only between full groups of three, so "1,23" and "1,2345" are "other". A
    // leading zero gives "fxfgs", except for a lone "0" or a zero right before a single decimal
    // point. A minus sign does not change the class.
    const struct {
        const char *text, *cls;
    } cases[] = {
        {"1,234,567", "int"}, {"1,23", "other"}, {"0.5", "dec"},   {"3.14", "dec"},
        {"1.2.3", "decps"},   {"007", "fxfgs"},  {"0", "int"},     {"-42", "int"},
        {"0.1.2", "fxfgs"},   {"12a", "other"},  {"1,2345", "other"}, {"-0.5", "dec"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(mdigit_class(c.text), c.cls) << c.text;
    // Only digits may stand before "-second", at least one of them, and the plural is refused.
    const struct {
        const char *word;
        int want;
    } sec[] = {{"30-second", 1}, {"30-seconds", 0}, {"-second", 0}, {"3a-second", 0}, {"7-second", 1}};
    for (const auto &s : sec) {
        std::memset(sntwtbl, 0, sizeof sntwtbl);
        std::strcpy(sntwtbl[2].text, s.word);
        EXPECT_EQ(mis_secondnum(2), s.want) << s.word;
    }
}

TEST(Numbers, StageClassesDigitReadingsWithNumValue)
{
    // Each of the last two nodes lacks one condition: "007" has the part of speech but no (dig
    // num), "1.2.3" has the property but is a noun.
    ejt::build_lattice("3.5 | dig | 1 | 1 |||(dig num)\n"
                       "1,000 | ndig | 2 | 1 |||(dig num)\n"
                       "007 | dig | 3 | 1\n"
                       "1.2.3 | n | 4 | 1 |||(dig num)");
    mnum_stage();
    // Gives an empty string both for a node without properties and for one without "digstr", so ""
    // below means the stage did not class the node. The list head is copied to a local, so the
    // lookup cannot change the node's own.
    auto digstr = [](int n) {
        char out[PC_TEXTMAX];
        pclist h = swlist[n].pclist;
        return h != PC_EMPTY && pcstring(&h, "digstr", out) == 0 ? std::string(out) : std::string();
    };
    EXPECT_EQ(digstr(1), "dec");
    EXPECT_EQ(digstr(2), "int");
    EXPECT_EQ(digstr(3), "");
    EXPECT_EQ(digstr(4), "");
}

} // namespace
