// The analysis driver's class and inflection tags, and the message pump.
#include <gtest/gtest.h>

#include <cstring>

#include "api/dapi.h"
#include "morph/mswlist.h"
#include "ejmsgq.h"
#include "ejmtdic.h"

namespace {

// One row: a code for the entry's pos field, then the class and inflection tags that dapi_fmttag
// must write for it.
struct tag_case {
    const char *pos;
    const char *classtag;
    const char *infltag;
};

TEST(Fmttag, ClassTagByFirstMatchingPattern)
{
    // Near misses stand beside real codes: "adb" gives ADJ but "adbx" gives OTHR, and "pd" gives
    // DET but "pdx" gives OTHR, so a longer code must not match on its beginning alone.
    const tag_case cases[] = {
        {"vt", "VB", ""},      {"psv", "VB", "PS"},  {"ppv", "VB", "PP"},  {"adj", "ADJ", ""},
        {"adb", "ADJ", ""},    {"adv", "ADV", ""},   {"ti", "ADV", ""},    {"ndig", "DIG", ""},
        {"nam", "NAM", ""},    {"np", "PRN", ""},    {"detp", "PRN", ""},  {"n", "N", ""},
        {"g", "N", ""},        {"aux", "AUX", ""},   {"deny", "DENY", ""}, {"det", "DET", ""},
        {"pd", "DET", ""},     {"w", "WH", ""},      {"cj", "CJ", ""},     {"ie", "CJ", ""},
        {"prep", "PREP", ""},  {"iont", "PREP", ""}, {"iot", "PREP", ""},  {"prcd", "PREP", ""},
        {"cmm", "CMM", ""},    {"pnc", "PNC", ""},   {"x", "OTHR", ""},    {"", "OTHR", ""},
        {"adbx", "OTHR", ""},   {"pdx", "OTHR", ""},
        // the schema's other punctuation codes
        {"parl", "PNC", ""},   {"parr", "PNC", ""},  {"sbrl", "PNC", ""},  {"sbcr", "PNC", ""},
        {"sbsc", "PNC", ""},   {"sbcn", "PNC", ""},  {"wq", "PNC", ""},    {"sq", "PNC", ""},
        {"sbhy", "PNC", ""},   {"sbdh", "PNC", ""},  {"sbel", "PNC", ""},  {"slsh", "PNC", ""},
        {"s", "OTHR", ""},     {"wqx", "OTHR", ""},
    };
    for (const tag_case &c : cases) {
        std::memset(&swlist[1], 0, sizeof swlist[1]);
        std::strcpy(swlist[1].pos, c.pos);
        // The memset leaves 0 here, which can be a real cell number; 65535 lies beyond the store's
        // 12,888 cells.
        swlist[1].pclist = 65535;
        // The "?" shows whether an empty tag was really written: for "vt" the inflection must
        // change from "?" to "". Five bytes hold the longest class tags, such as "PREP", with
        // their NUL.
        char ct[5] = "?", it[5] = "?";
        dapi_fmttag(ct, 1, it);
        EXPECT_STREQ(ct, c.classtag) << c.pos;
        EXPECT_STREQ(it, c.infltag) << c.pos;
    }
}

TEST(Fmttag, PluralNounGetsP)
{
    std::memset(&swlist[2], 0, sizeof swlist[2]);
    std::strcpy(swlist[2].pos, "namp");
    swlist[2].number = 'p';
    swlist[2].pclist = 65535;
    char ct[5], it[5];
    dapi_fmttag(ct, 2, it);
    EXPECT_STREQ(ct, "NAM");
    EXPECT_STREQ(it, "P");
}

int dispatched = 0;
int inner_result = 0, inner_error = 0;

// Message 1 is only counted; message 2 calls the engine from inside the dispatch. A handler
// returns nothing, so the inner result and error go out through the globals.
void reenter(const ejmsg *msg, void *)
{
    ++dispatched;
    if (msg->message == 2) {
        inner_result = ejmtdic_trans("re-entered");
        inner_error = ejmtdic_get_last_error();
    }
}

TEST(Pump, OneMessagePerCallAndNoReentry)
{
    ejmsg_set_dispatch(reenter, nullptr);
    ejmsg m1 = {1, 0, 0}, m2 = {2, 0, 0};
    ASSERT_EQ(ejmsg_post(&m1), 0);
    ASSERT_EQ(ejmsg_post(&m2), 0);
    dispatched = 0;
    ejmtdic_initialize("", 0);  // leaves 201 as the last error
    dapi_setpump(1);
    dapi_pump();
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(ejmsg_pending(), 1);
    dapi_setpump(0);
    dapi_pump();
    EXPECT_EQ(dispatched, 1);  // switched off: nothing dispatched
    // Message 2 stayed queued while the pump was off and is dispatched now, with its handler
    // running inside dapi_pump.
    dapi_setpump(1);
    dapi_pump();
    EXPECT_EQ(dispatched, 2);
    EXPECT_EQ(inner_result, 1);     // refused
    EXPECT_EQ(inner_error, 201);    // and the dispatching call's error kept
    EXPECT_EQ(ejmtdic_get_last_error(), 201);

    // The host's own message loop may call the engine from a handler.
    ASSERT_EQ(ejmsg_post(&m2), 0);
    // The same message and handler, but pumped by ejmsg_pump_one: the inner call now succeeds and
    // clears the 201.
    EXPECT_EQ(ejmsg_pump_one(), 1);
    EXPECT_EQ(inner_result, 0);
    EXPECT_EQ(inner_error, 0);
    // Takes reenter out again so that messages posted by later tests do not reach it.
    ejmsg_set_dispatch(nullptr, nullptr);
}

} // namespace
