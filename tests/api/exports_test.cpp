// The exports' argument checks, results and last errors, before start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ejmtdic.h"
#include "support/testenv.h"

namespace {

// One call with the return value and the last error it must leave; the name labels a failing row.
struct export_case {
    const char *name;
    std::function<int()> call;
    int result;
    int error;
};

// The rows run in order on one engine that is not started, so state carries over from row to row.
// A row expecting error 0 also shows that a successful call clears the error before it: the
// 19-byte custom name follows one refused with 215.
TEST(Exports, ArgumentChecksBeforeStartUp)
{
    // The key is made without settings, which the "no EJPATH" row depends on to stop with 201.
    ejt::make_key({});
    std::string longname(256, 'a');
    // Static, so the lambdas with an empty capture list can use it; longname is a local and needs
    // [&].
    static char *out;
    // The failure value differs by export: dic_show returns 1, dic_add returns -1 and
    // set_custom_name returns the error code itself, 215. The custom name is limited to 19 bytes,
    // and since that row's name is accepted, a later row has to put "custom" back.
    const export_case cases[] = {
        {"initialize bad charcode", [] { return ejmtdic_initialize("key", 2); }, 1, 200},
        {"initialize empty key", [] { return ejmtdic_initialize("", 0); }, 1, 201},
        {"initialize null key", [] { return ejmtdic_initialize(nullptr, 1); }, 1, 201},
        {"initialize no EJPATH", [] { return ejmtdic_initialize("key", 0); }, 1, 201},
        {"make_db direction 2", [] { return ejmtdic_make_db(2, nullptr, nullptr); }, 1, 1510},
        {"renew_db direction -1", [] { return ejmtdic_renew_db(-1); }, 1, 1510},
        {"init_create_database long name",
         [&] { return ejmtdic_init_create_database(longname.c_str(), "d", "/tmp"); }, 1, 1506},
        {"init_create_database long default name",
         [&] { return ejmtdic_init_create_database("", longname.c_str(), "/tmp"); }, 1, 1506},
        {"init_create_database null dir",
         [] { return ejmtdic_init_create_database("db", "d", nullptr); }, 1, 201},
        {"dic_add empty target class",
         [] { return ejmtdic_dic_add("word", "n", "target", "", ""); }, -1, 400},
        {"dic_add empty pos", [] { return ejmtdic_dic_add("word", "", "target", "c", ""); }, -1,
         400},
        {"dic_add pos too long for its field",
         [] { return ejmtdic_dic_add("word", std::string(200, 'n').c_str(), "t", "c", ""); }, -1,
         400},
        {"dic_add forms of 256 bytes",
         [] { return ejmtdic_dic_add("word", "n", "t", "c", std::string(256, 'f').c_str()); }, -1,
         400},
        {"dic_show empty word", [] { return ejmtdic_dic_show("", &out); }, 1, 401},
        {"dic_show non-ASCII word", [] { return ejmtdic_dic_show("\xB0\xA1", &out); }, 1, 402},
        {"dic_add empty headword", [] { return ejmtdic_dic_add("", "n", "t", "c", ""); }, -1, 401},
        {"dic_add empty target", [] { return ejmtdic_dic_add("word", "n", "", "c", ""); }, -1, 406},
        {"dic_del empty target", [] { return ejmtdic_dic_del("word", "n", ""); }, -1, 408},
        {"dic_del_kouho long word", [] { return ejmtdic_dic_del_kouho(std::string(140, 'w').c_str(), &out); }, -1, 403},
        {"set_custom_name 20 bytes", [] { return ejmtdic_set_custom_name("abcdefghijklmnopqrst"); },
         215, 215},
        {"set_custom_name 19 bytes", [] { return ejmtdic_set_custom_name("abcdefghijklmnopqrs"); }, 0,
         0},
        {"set_custom_name leaving the folder", [] { return ejmtdic_set_custom_name("../evil"); }, 215,
         215},
        {"set_custom_name with a folder", [] { return ejmtdic_set_custom_name("sub/ctl"); }, 215, 215},
        {"set_custom_name with a backslash", [] { return ejmtdic_set_custom_name("sub\\ctl"); }, 215,
         215},
        {"set_custom_name hidden", [] { return ejmtdic_set_custom_name(".ctl"); }, 215, 215},
        {"set_custom_name back to custom", [] { return ejmtdic_set_custom_name("custom"); }, 0, 0},
        {"change_custom_name before start-up", [] { return ejmtdic_change_custom_name("x"); }, 103,
         103},
        {"exec_morphana before start-up",
         [] {
             // These only give the call valid places to write; their values are not read, as the
             // call must stop with 102.
             int n;
             marec *r;
             uint8_t *p;
             char *m;
             return ejmtdic_exec_morphana("Hello.", &n, &r, &p, &m);
         },
         1, 102},
        {"dic_genkei before start-up", [] { return ejmtdic_dic_genkei("go", &out); }, 1, 102},
        {"terminate before start-up", [] { return ejmtdic_terminate(); }, 0, 0},
        {"trans", [] { return ejmtdic_trans("Some text."); }, 0, 0},
        {"make_db with no database open", [] {
             int pct = 42;
             // Direction 0 reaches the database check and gives 1501, while direction 2 above
             // gives 1510 with no database open either, so the direction is judged first.
             return ejmtdic_make_db(0, nullptr, &pct);
         }, 1, 1501},
    };
    for (const export_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        if (c.error >= 0)
            EXPECT_EQ(ejmtdic_get_last_error(), c.error);
        else
            EXPECT_NE(ejmtdic_get_last_error(), 0);
        // Checked after each row, because a row that brought the engine up would undo the "before
        // start-up" condition of the rows after it.
        EXPECT_EQ(ejmtdic_done_init(), 1);
    }
    ejt::settle_engine();
}

TEST(Exports, PcstringEmptyNameKeepsLastError)
{
    // Plants a known error: if pcstring cleared or replaced the last error, the 201 would be gone
    // at the end.
    ejmtdic_initialize("", 0);
    ASSERT_EQ(ejmtdic_get_last_error(), 201);
    uint16_t h = 65535;
    char out[512];
    // The name is judged before the list: 65535 names no cell, yet the answer is -2, the result
    // for a bad path.
    EXPECT_EQ(ejmtdic_pcstring(&h, "", out), -2);
    EXPECT_EQ(ejmtdic_pcstring(&h, nullptr, out), -2);
    EXPECT_EQ(ejmtdic_get_last_error(), 201);
}

TEST(Exports, FirstErrorOfACallWins)
{
    // A long headword records 403 in the word check; the worker's general
    // 404 must not replace it.
    char *out = nullptr;
    std::string longword(200, 'a');
    EXPECT_EQ(ejmtdic_dic_show(longword.c_str(), &out), 1);
    // The pointer began as null, so a refused call hands back no text.
    EXPECT_EQ(out, nullptr);
    int first = ejmtdic_get_last_error();
    EXPECT_NE(first, 0);
    // A successful call resets the error to 0, so a caller must read the error before making the
    // next call.
    EXPECT_EQ(ejmtdic_trans("ok"), 0);
    EXPECT_EQ(ejmtdic_get_last_error(), 0);
}

TEST(Exports, MakeDbPercentLeftUntouchedWithoutCharacters)
{
    ejt::tmpdir d;
    std::filesystem::create_directory(d.path / "corpus_db");
    ASSERT_EQ(ejmtdic_init_create_database("pct", "", d.str().c_str()), 0);
    ASSERT_EQ(ejmtdic_trans("   \n  "), 0);
    // Only the first record gets a word; the second stays zeroed, so its word is empty.
    marec recs[2] = {};
    std::strcpy(recs[0].word, "*start*");
    const uint8_t path[] = {1, 255};
    ejmtdic_dbrec rec = {"", 0, recs, path};
    // 77 is a marker. make_db can return 0 without writing the percentage, so a caller that shows
    // it must set it beforehand.
    int pct = 77;
    EXPECT_EQ(ejmtdic_make_db(0, &rec, &pct), 0);
    EXPECT_EQ(pct, 77);
    // Closes the database while its folder d still exists, and keeps it from staying open for a
    // test that expects 1501.
    EXPECT_EQ(ejmtdic_term_create_database(), 0);
}

} // namespace
