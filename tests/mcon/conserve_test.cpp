// Conservation: whatever the text, every non-blank byte comes out of the
// reader once and in order (in the coded sentences), no sentence is empty
// and the text is read to its end.  Run over the sample text, seeded random
// texts (ASCII, and with runs of Japanese mixed in) and, when the folder
// exists, the benchmark's licence texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "mcon/mcon_int.h"
#include "mcon_fixture.h"
#include "support/missing.h"

namespace {

bool dropped(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || (c >= 1 && c <= 6); }

std::string keep(const std::string &s)
{
    std::string out;
    for (unsigned char c : s)
        if (!dropped(c))
            out.push_back(static_cast<char>(c));
    return out;
}

// The texts of the coded sentence, joined.
std::string code_text()
{
    std::string out;
    size_t i = 0;
    while (i < sizeof mconcode && static_cast<unsigned char>(mconcode[i]) != 0xFF) {
        ++i;   // position byte
        while (i < sizeof mconcode && mconcode[i])
            out.push_back(mconcode[i++]);
        ++i;
    }
    return out;
}

// Every word of the coded sentences ends on a character boundary.
void whole_characters(const std::string &what)
{
    size_t i = 0;
    while (i < sizeof mconcode && static_cast<unsigned char>(mconcode[i]) != 0xFF) {
        ++i;
        size_t n = strnlen(mconcode + i, sizeof mconcode - i);
        EXPECT_EQ(mchbound(mconcode + i, n), n) << what << ": " << std::string(mconcode + i, n);
        i += n + 1;
    }
}

void conserve(const std::string &text, const std::string &what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(dapi_settext(text.c_str()), 0);
    dapi_setfirst(1);
    std::string got;
    int sentences = 0;
    for (;;) {
        int r = dapi_readsent();
        if (r == 1)
            break;
        ASSERT_NE(r, -2);
        ++sentences;
        if (r == 0) {
            ASSERT_TRUE(sntwtbl[0].text[0]) << "empty sentence " << sentences;
            got += code_text();
            whole_characters(what);
        }
        ASSERT_LT(sentences, 1000000);
    }
    EXPECT_TRUE(dapi_textended());
    std::string want = keep(text), have = keep(got);
    if (want != have) {
        size_t k = 0;
        while (k < want.size() && k < have.size() && want[k] == have[k])
            ++k;
        FAIL() << "bytes differ at " << k << ": want \"" << want.substr(k > 20 ? k - 20 : 0, 60) << "\" got \""
               << have.substr(k > 20 ? k - 20 : 0, 60) << "\"";
    }
}

std::string random_text(unsigned seed, size_t words)
{
    static const char *const vocab[] = {
        "the", "book", "reads", "Engine", "Mr.", "e.g.", "No.", "1,000", "3.5", "(3)", "well-known", "zork",
        "run(<-vt)", "user@host", "20kg", "$5", "don't", "'90s.", "a/b", "*note", "--", "-", "o", "1.", "A.",
        "Dear", "Yours", "truly,", "Installation", "Notes", "HELLO", "I", "x-ray-like", "50%", "10:30", "U.S.",
    };
    static const char *const punct[] = {".", ",", "!", "?", ";", ":", "\"", "'", "(", ")", "[", "]", "..."};
    static const char *const gaps[] = {" ", " ", " ", " ", "  ", "\t", "\n", "\r", "\r\n", "\n\n", "\r\r"};
    static const char *const marks[] = {"\x01", "\x02", "\x03", "\x04", "\x05", "\x06"};
    std::mt19937 rng(seed);
    std::string s;
    for (size_t i = 0; i < words; ++i) {
        unsigned k = rng() % 100;
        if (k < 60)
            s += vocab[rng() % (sizeof vocab / sizeof *vocab)];
        else if (k < 75)
            s += std::to_string(rng() % 5000);
        else if (k < 80)
            s += std::string(1 + rng() % 50, static_cast<char>('a' + rng() % 26));
        else if (k < 83)
            s += marks[rng() % 6];
        if (rng() % 4 == 0)
            s += punct[rng() % (sizeof punct / sizeof *punct)];
        s += gaps[rng() % (sizeof gaps / sizeof *gaps)];
    }
    return s;
}

// Random text with runs of multi-byte characters (two- and three-byte,
// 1 to 60 of them) standing alone, glued to words and punctuation, or inside
// no-translation spans.
std::string random_mixed(unsigned seed, size_t words)
{
    static const char *const chars[] = {"\xA4\xA2", "\xB4\xC1", "\xA1\xA3", "\xA5\xA2", "\x8F\xB0\xA1"};
    std::mt19937 rng(seed);
    std::string base = random_text(seed, words), s;
    for (char c : base) {
        if (rng() % 8 == 0) {
            size_t n = 1 + rng() % 60;
            std::string run;
            for (size_t i = 0; i < n; ++i)
                run += chars[rng() % 5];
            if (rng() % 6 == 0)
                run = "\x05" + run + "\x06";
            s += run;
        }
        s.push_back(c);
    }
    return s;
}

class Conserve : public mct::reader {};

TEST_F(Conserve, SampleText)
{
    std::ifstream f(std::string(EJ_SOURCE_DIR) + "/data/sample.txt", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    ASSERT_FALSE(ss.str().empty());
    conserve(ss.str(), "data/sample.txt");
}

TEST_F(Conserve, SeededRandomTexts)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
        conserve(random_text(seed, 400), "seed " + std::to_string(seed));
}

TEST_F(Conserve, SeededRandomTextsWithJapaneseRuns)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
        conserve(random_mixed(seed, 300), "mixed seed " + std::to_string(seed));
}

TEST_F(Conserve, LicenceTexts)
{
    namespace fs = std::filesystem;
    const fs::path dir = "/usr/share/common-licenses";
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        EJT_MISSING(dir.string() + " is absent (Debian: base-files)");
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && !e.is_symlink())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &p : files) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string t = ss.str();
        // the licence texts are ASCII apart from a few names; keep them ASCII
        for (char &c : t)
            if (static_cast<unsigned char>(c) >= 0x80 || (static_cast<unsigned char>(c) < 0x20 && c != '\n'))
                c = ' ';
        conserve(t, p.filename().string());
    }
}

} // namespace
