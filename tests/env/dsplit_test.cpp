// The one splitting loop (env/dsplit.h): where the pieces of a text stand
// between its delimiters, with the empty pieces kept (a record of fields,
// where an empty field still has its place) or dropped (a search path or a
// list of targets, where "//" or a doubled blank names nothing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/dsplit.h"

namespace {

struct split_case {
    const char *text;
    const char *seps;
    bool keep_empty;
    std::vector<std::string> pieces;
};

const split_case split_cases[] = {
    {"", "/", true, {""}},
    {"", "/", false, {}},
    {"a", "/", true, {"a"}},
    {"/", "/", true, {"", ""}},
    {"/", "/", false, {}},
    {"a//b/", "/", true, {"a", "", "b", ""}},
    {"//a//b/", "/", false, {"a", "b"}},
    {"one two\nthree", " \n", false, {"one", "two", "three"}},
    {" \n x\n\n", " \n", false, {"x"}},
    {"w\x11p\x11\x11", "\x11", true, {"w", "p", "", ""}},
    {"/usr/lib;/opt", ";", false, {"/usr/lib", "/opt"}},
};

TEST(DSplit, PiecesBetweenTheDelimitersEmptyOnesKeptOrDropped)
{
    for (const split_case &c : split_cases)
        EXPECT_EQ(dsplit(c.text, c.seps, c.keep_empty), c.pieces)
            << "\"" << c.text << "\" at \"" << c.seps << "\" keep_empty " << c.keep_empty;
}

// A NUL delimiter is a byte like any other (a text of NUL-separated items).
TEST(DSplit, NulIsADelimiterLikeAnyOther)
{
    std::string t("a\0\0b", 4);
    EXPECT_EQ(dsplit(t, std::string_view("\0", 1), true), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
