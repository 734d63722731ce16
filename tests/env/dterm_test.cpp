// Terminal display: terminal and code choice, control sequences per type,
// and printed text in each kanji code (7-bit JIS checked against glibc's
// ISO-2022-JP).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "env/dterm.h"
#include "iconv_oracle.h"

namespace {

// Test values that the terminal code reads through fake_val in place of real settings. SetUp
// empties the map, so a name that a test has not stored counts as unset.
std::map<std::string, std::string> g_vals;

const char *fake_val(const char *name)
{
    // The returned pointer belongs to the map entry, so it holds only until that entry is changed
    // or the map is cleared. An unset name gives null, which is distinct from an empty value.
    auto it = g_vals.find(name);
    return it == g_vals.end() ? nullptr : it->second.c_str();
}

class Dterm : public ::testing::Test {
protected:
    FILE *out = nullptr;
    void SetUp() override
    {
        g_vals.clear();
        tm_setvalfn(fake_val);
    }
    void TearDown() override
    {
        // The lookup function and output stream are set outside the fixture and outlive a test, so
        // the lookup is reset here. The stream is closed last, after the final tm_ call.
        tm_setvalfn(nullptr);
        tm_init("none");
        if (out)
            std::fclose(out);
    }
    void init(const char *name)
    {
        tm_init(name);
        // A test may call init several times to switch terminals; the same temporary file is kept
        // and handed over again after each tm_init.
        if (!out)
            out = std::tmpfile();
        tm_setout(out);
    }
    // Everything printed since the last call.
    std::string printed()
    {
        // Needs init first, since out is null until then. The file starts empty, so after the
        // flush the write position equals the number of bytes printed.
        std::fflush(out);
        long n = std::ftell(out);
        std::string s(static_cast<size_t>(n), '\0');
        std::rewind(out);
        size_t got = std::fread(s.data(), 1, s.size(), out);
        s.resize(got);
        std::fclose(out);
        // A fresh file makes the next call return only newer output. It must be passed to
        // tm_setout, because the old stream is now closed.
        out = std::tmpfile();
        tm_setout(out);
        return s;
    }
};

TEST_F(Dterm, TerminalAndCodeFromName)
{
    // Rows follow the type here: 24 for type 3, 40 for types 1 and 2, 34 for type 0.
    struct {
        const char *name;
        int type, code, rows, set;
    } rows[] = {
        {"DOSout", 3, 3, 24, 2}, {"Dumb", 3, 19, 24, 0}, {"xterm", 3, 2, 24, 1},
        {"iris", 3, 2, 24, 1},   {"jterm", 3, 2, 24, 1}, {"kterm", 2, 2, 40, 1},
        {"sun", 2, 0, 40, 0},    {"rtuxe", 2, 2, 40, 1}, {"rxvt", 1, 1, 40, 1},
        {"vt100", 0, 0, 34, 0},
    };
    g_vals["KANJI_PRINT_CODE"] = "SJout";  // ignored when a name is given
    for (const auto &r : rows) {
        EXPECT_EQ(tm_init(r.name), r.type) << r.name;
        EXPECT_EQ(tm_code(), r.code) << r.name;
        char kin[8], kout[8];
        int rows_, cols;
        EXPECT_EQ(tm_getset(kin, kout, sizeof kin, &rows_, &cols), r.set) << r.name;
        EXPECT_EQ(rows_, r.rows) << r.name;
        EXPECT_EQ(cols, 80);
        // Only code 1 has shift sequences; for every other code both buffers must come back as
        // empty strings.
        EXPECT_STREQ(kin, r.code == 1 ? "\033$@" : "");
        EXPECT_STREQ(kout, r.code == 1 ? "\033(J" : "");
    }
}

TEST_F(Dterm, TerminalAndCodeFromValues)
{
    // A null column leaves that variable unset. An unknown code name falls back to the terminal's
    // own: "other" with xterm gives 2, as xterm does by name.
    struct {
        const char *term, *kcode;
        int type, code;
    } rows[] = {
        {nullptr, nullptr, 0, 0}, {"sun", "SJout", 2, 3}, {"sun", "Sjis", 2, 19},
        {"sun", "euc", 2, 2},     {"xterm", "JIS", 3, 1}, {"kterm", "raw", 2, 1},
        {nullptr, "E", 0, 2},     {"xterm", "other", 3, 2},
    };
    for (const auto &r : rows) {
        g_vals.clear();
        if (r.term)
            g_vals["TERM"] = r.term;
        if (r.kcode)
            g_vals["KANJI_PRINT_CODE"] = r.kcode;
        EXPECT_EQ(tm_init(""), r.type);
        EXPECT_EQ(tm_code(), r.code);
    }
}

TEST_F(Dterm, NoTerminalPrintsNothing)
{
    init(nullptr);
    EXPECT_EQ(tm_type(), 0);
    EXPECT_EQ(tm_move(3, 4), 0);
    EXPECT_EQ(tm_clreos(), 0);
    EXPECT_EQ(tm_boldon(), 0);
    EXPECT_EQ(tm_newline(), 0);
    EXPECT_EQ(printed(), "");
}

TEST_F(Dterm, ControlSequences)
{
    // t1, t2 and t3 are the bytes expected for terminal types 1, 2 and 3.
    struct {
        int (*fn)();
        const char *t1, *t2, *t3;
    } rows[] = {
        {tm_newline, "\n", "\n", "\n"},
        {tm_clreos, "\033J", "\033[J", "\033[J"},
        {tm_clreol, "\033K", "\033[K", "\033[K"},
        {tm_revon, "\033c", "\033[7m", "\033[7m"},
        {tm_revoff, "\033d", "\033[m", "\033[m"},
        {tm_rev2on, "\033a", "\033[7m", "\033[7m"},
        {tm_rev2off, "\033b", "\033[m", "\033[m"},
        {tm_blinkon, "\033c", "\033[7m", "\033[5m"},
        {tm_blinkoff, "\033d", "\033[m", "\033[m"},
        {tm_ulon, "\033g", "\033[4m", "\033[4m"},
        {tm_uloff, "\033h", "\033[m", "\033[m"},
        {tm_ul2on, "\033i", "\033[6m", "\033[4m"},
        {tm_ul2off, "\033j", "\033[m", "\033[m"},
        {tm_boldon, "\033k", "\033[1m", "\033[7m"},
        {tm_boldoff, "\033l", "\033[m", "\033[m"},
    };
    const char *names[] = {"rxvt", "sun", "xterm"};
    for (int t = 0; t < 3; ++t) {
        init(names[t]);
        // Names are ordered so that index t is type t + 1; a mismatch stops the test, as the wrong
        // column would be compared.
        ASSERT_EQ(tm_type(), t + 1);
        for (const auto &r : rows) {
            const char *want = t == 0 ? r.t1 : t == 1 ? r.t2 : r.t3;
            // Control functions return the number of bytes sent, such as 4 for "\033[7m".
            EXPECT_EQ(r.fn(), static_cast<int>(std::string(want).size()));
            EXPECT_EQ(printed(), want) << names[t];
        }
    }
}

TEST_F(Dterm, CursorMovesStayOnTheScreen)
{
    init("sun");
    tm_move(0, 0);
    EXPECT_EQ(printed(), "\033[1;1H");
    // Positions are row, then column, counted from 1 and clamped: 100, 200 becomes 40, 80 on this
    // 40-row screen, and 0, 0 becomes 1, 1.
    tm_move(100, 200);
    EXPECT_EQ(printed(), "\033[40;80H");
    init("xterm");
    tm_move(30, 5);
    EXPECT_EQ(printed(), "\033[24;5H");
    init("rxvt");
    tm_move(1, 2);
    // Type 1 sends each coordinate as one byte, 31 plus its value: row 1 gives 32 and column 2
    // gives 33.
    EXPECT_EQ(printed(), std::string("\033Y") + static_cast<char>(32) + static_cast<char>(33));
}

// Mixed text prints in runs; code 1 prints 7-bit JIS between its sequences.
TEST_F(Dterm, TextInEachKanjiCode)
{
    std::string text = "ab" + euc("漢字です") + "c\x01\x7f" + euc("。");
    std::string jis;
    ASSERT_TRUE(ic_conv("UTF-8", "ISO-2022-JP", "漢字です", &jis));
    ASSERT_EQ(jis.substr(0, 3), "\033$B");
    // Drops the three-byte sequences at both ends, leaving two bytes per character, 8 for these
    // four. Only the body is compared because the terminal uses other shift sequences than iconv.
    std::string body = jis.substr(3, jis.size() - 6), dot;
    ASSERT_TRUE(ic_conv("UTF-8", "ISO-2022-JP", "。", &dot));
    std::string dotbody = dot.substr(3, dot.size() - 6);

    init("rxvt");
    EXPECT_EQ(tmputs(text.c_str()), 0);
    EXPECT_EQ(printed(), "ab\033$@" + body + "\033(Jc^A[DEL]\033$@" + dotbody + "\033(J");

    init("xterm");
    EXPECT_EQ(tmputs(text.c_str()), 0);
    EXPECT_EQ(printed(), "ab" + euc("漢字です") + "c^A[DEL]" + euc("。"));

    init("DOSout");
    EXPECT_EQ(tmputs(text.c_str()), 0);
    EXPECT_EQ(printed(), "ab" + sjis("漢字です") + "c^A[DEL]" + sjis("。"));

    init("sun");  // no kanji code: Japanese runs print nothing
    EXPECT_EQ(tmputs(text.c_str()), 0);
    EXPECT_EQ(printed(), "abc^A[DEL]");

    init("xterm");
    // Unlike tmputs, which returns 0, tmkanji returns a byte count: two EUC characters make 4.
    EXPECT_EQ(tmkanji(euc("漢字").c_str()), 4);
    EXPECT_EQ(printed(), euc("漢字"));
}

TEST_F(Dterm, LongTextsPrintWhole)
{
    init("DOSout");
    // Each run is thousands of bytes long and most grow when printed: 8500 bytes in become 21500
    // out, so a cut or lost piece at any buffer boundary would show.
    std::string ctl(3000, '\x01'), kanji;
    for (int i = 0; i < 1500; ++i)
        kanji += euc("あ");
    EXPECT_EQ(tmputs((ctl + kanji + std::string(2500, '\x7f')).c_str()), 0);
    std::string want;
    for (int i = 0; i < 3000; ++i)
        want += "^A";
    for (int i = 0; i < 1500; ++i)
        want += sjis("あ");
    for (int i = 0; i < 2500; ++i)
        want += "[DEL]";
    EXPECT_EQ(printed(), want);
}

} // namespace
