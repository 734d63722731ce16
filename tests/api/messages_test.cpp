// Error messages: English and Japanese rows, the fallback texts, the
// language switch and the caller's character code.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "ejmtdic.h"
#include "env/iconv_oracle.h"
#include "support/testenv.h"

namespace {

struct msg_case {
    int code;
    const char *english;
};

// Every test starts from the same engine state, whatever ran before it:
// the settings are read from the test key (a start-up that stops for want
// of EJPATH keeps its key in use) and the caller is an EUC-JP one.
struct Messages : ::testing::Test {
    void SetUp() override
    {
        std::string key = ejt::make_key({});
        ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 1);
        ASSERT_EQ(ejmtdic_get_last_error(), 201);
    }
};

TEST_F(Messages, EnglishRowsAndFallback)
{
    ejt::make_key({{"MESSAGE_PRINT_LANG", "english"}});
    const msg_case cases[] = {
        {101, "Out of Memory"},
        {103, "Initialzation not completed"},
        {104, "Dictionary is locked"},
        {322, "Fail to open a user-defined transfer dictionary"},
        {411, "Fail to delete froma a user dictionary (Data check error)"},
        {1512, "Corpus DB version error"},
        {202, "Error detected (Error No = 202)"},
        {0, "Error detected (Error No = 0)"},
        {-5, "Error detected (Error No = -5)"},
        {416, "Error detected (Error No = 416)"},
    };
    for (const msg_case &c : cases)
        EXPECT_STREQ(ejmtdic_get_err_msg(c.code), c.english) << c.code;
}

TEST_F(Messages, LanguageValueMustMatchExactly)
{
    ejt::make_key({});
    ASSERT_EQ(ejmtdic_initialize("", 0), 1);  // an EUC-JP caller
    // "他のプロセスが辞書を使用中です。" in EUC-JP.
    const char want[] = "\xC2\xBE\xA4\xCE\xA5\xD7\xA5\xED\xA5\xBB\xA5\xB9\xA4\xAC\xBC\xAD\xBD\xF1"
                        "\xA4\xF2\xBB\xC8\xCD\xD1\xC3\xE6\xA4\xC7\xA4\xB9\xA1\xA3";
    ejt::make_key({{"MESSAGE_PRINT_LANG", "English"}});
    EXPECT_STREQ(ejmtdic_get_err_msg(104), want);
    ejt::make_key({});
    EXPECT_STREQ(ejmtdic_get_err_msg(104), want);
    ejt::make_key({{"MESSAGE_PRINT_LANG", "english"}});
    EXPECT_STREQ(ejmtdic_get_err_msg(104), "Dictionary is locked");
}

TEST_F(Messages, JapaneseForShiftJisCallerIsStoredBytes)
{
    ejt::make_key({});
    ASSERT_EQ(ejmtdic_initialize("", 1), 1);  // sets the caller code, then fails on the key
    // "他のプロセスが辞書を使用中です。" in Shift_JIS.
    const char want[] = "\x91\xBC\x82\xCC\x83\x76\x83\x8D\x83\x5A\x83\x58\x82\xAA\x8E\xAB\x8F\x91"
                        "\x82\xF0\x8E\x67\x97\x70\x92\x86\x82\xC5\x82\xB7\x81\x42";
    EXPECT_STREQ(ejmtdic_get_err_msg(104), want);
    ASSERT_EQ(ejmtdic_initialize("", 0), 1);
}

// The UTF-8 text in EUC-JP.
std::string to_euc(const std::string &u)
{
    std::string out;
    EXPECT_TRUE(ic_conv("UTF-8", "EUC-JP", u, &out)) << u;
    return out;
}

TEST_F(Messages, EveryTextFitsTheBuffer)
{
    for (const char *lang : {"english", ""}) {
        ejt::make_key({{"MESSAGE_PRINT_LANG", lang}});
        for (int code = -1; code < 2000; ++code)
            ASSERT_LT(std::strlen(ejmtdic_get_err_msg(code)), 128u) << code;
    }
    // Every row of the message table comes back whole, in both languages
    // (the first row of a code is the one found); a code listed without a
    // Japanese text has no row and gives the fallback.
    ejt::make_key({});
    ASSERT_EQ(ejmtdic_initialize("", 0), 1);
    std::ifstream src(std::string(EJ_SOURCE_DIR) + "/tools/errmsg/errmsg.txt");
    std::set<int> seen;
    int rows = 0, rowless = 0;
    for (std::string line; std::getline(src, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
        ASSERT_NE(c, std::string::npos) << line;
        int code = std::stoi(line.substr(0, a));
        if (!seen.insert(code).second)
            continue;
        std::string english = line.substr(b + 1, c - b - 1), japanese = line.substr(c + 1);
        if (japanese.empty()) {
            ++rowless;
            english = "Error detected (Error No = " + std::to_string(code) + ")";
        } else {
            ++rows;
        }
        ejt::make_key({{"MESSAGE_PRINT_LANG", "english"}});
        EXPECT_EQ(ejmtdic_get_err_msg(code), english) << code;
        if (japanese.empty())
            continue;
        ejt::make_key({});
        EXPECT_EQ(ejmtdic_get_err_msg(code), to_euc(japanese)) << code;
    }
    EXPECT_GT(rows, 100);
    EXPECT_GT(rowless, 0);
}

} // namespace

namespace {

TEST_F(Messages, EucCallerGetsEveryCharacterConverted)
{
    ejt::make_key({});
    ASSERT_EQ(ejmtdic_initialize("", 1), 1);
    std::string sjis = ejmtdic_get_err_msg(212);
    ASSERT_EQ(ejmtdic_initialize("", 0), 1);
    std::string euc = ejmtdic_get_err_msg(212);
    ASSERT_EQ(sjis.size(), euc.size());
    ASSERT_NE(sjis, euc);
    // "辞書がオープンできません。(翻訳辞書)" in EUC-JP.
    EXPECT_EQ(euc, "\xBC\xAD\xBD\xF1\xA4\xAC\xA5\xAA\xA1\xBC\xA5\xD7\xA5\xF3\xA4\xC7\xA4\xAD\xA4\xDE"
                   "\xA4\xBB\xA4\xF3\xA1\xA3(\xCB\xDD\xCC\xF5\xBC\xAD\xBD\xF1)");
}

} // namespace
