// Inflection-class fields: the orthographic classes, the labels an
// inflection text sets and the class numbers they give.
#include <gtest/gtest.h>

#include <string>

#include "maint/dinfl.h"

namespace {

TEST(Inflection, SpellingClasses)
{
    struct scase {
        const char *word;
        int pron, end;
    };
    const scase cases[] = {{"apple", 1, 5}, {"box", 2, 11}, {"play", 2, 9}, {"city", 2, 6},
                           {"wait", 2, 9},  {"stop", 2, 8}, {"knife", 2, 4}, {"tie", 2, 3},
                           {"church", 2, 2}, {"bath", 2, 10}, {"hero", 2, 7}, {"radio", 2, 9},
                           {"bus", 2, 1},   {"go", 2, 9},   {"umbrella", 1, 9}, {"month", 2, 10}};
    for (const scase &c : cases) {
        int out[2];
        dspell_class(c.word, out);
        EXPECT_EQ(out[0], c.pron) << c.word;
        EXPECT_EQ(out[1], c.end) << c.word;
    }
}

TEST(Inflection, FieldsAndClassNumbers)
{
    for (dinflfield &f : dinfl_fields)
        f.label[0] = '\0';
    // 複数形 = [ y -> ies ], 発音 = 子音
    std::string text = std::string("\xca\xa3\xbf\xf4\xb7\xc1") + "\x13[ y -> ies ]\x13" +
                       "\xc8\xaf\xb2\xbb\x11\xbb\xd2\xb2\xbb";
    EXPECT_EQ(dinfl_fill(text.c_str()), 4);
    EXPECT_STREQ(dinfl_fields[2].label, "[ y -> ies ]");
    int nums[3];
    ASSERT_EQ(dinfl_classes("n", nums), 3);
    EXPECT_EQ(nums[0], 2);
    EXPECT_EQ(nums[1], 0);
    EXPECT_EQ(nums[2], 9);
    ASSERT_EQ(dinfl_classes("adj", nums), 2);
    EXPECT_EQ(nums[0], 2);
    ASSERT_EQ(dinfl_classes("pre", nums), 1);
    EXPECT_EQ(dinfl_fill("odd"), -1);
    // A label is cut at 63 bytes.
    std::string longer = std::string("\xc8\xaf\xb2\xbb\x13") + std::string(100, 'v');
    EXPECT_EQ(dinfl_fill(longer.c_str()), 2);
    EXPECT_EQ(std::string(dinfl_fields[0].label), std::string(63, 'v'));
    // Menus end with number -1 and keep their placeholders.
    int rows = 0;
    for (const dinflrow *r = dinfl_menu(DMENU_PLURAL); r->number != -1; ++r)
        ++rows;
    EXPECT_EQ(rows, 10);
    EXPECT_STREQ(dinfl_menu(DMENU_PLURAL)[7].label, "__dummy__");
}

} // namespace
