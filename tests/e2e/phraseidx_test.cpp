// The analysis does not depend on the dictionaries' phrase indexes: a text
// full of phrases gives byte for byte the same output with the indexes in
// use, turned off (EJMORPH_PHRASEIDX=0), left out of the files, marked
// as an earlier build's (read without them) and damaged (dropped by the
// open, with a warning of the host naming the file), also after a phrase is
// registered into the user dictionary at run time (the edit drops that
// dictionary's index, so the set goes without).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dic/dicfile_layout.h"
#include "support/hostproc.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

using ejt::run;

// Phrases of the sample dictionaries and of the user lexicon below: some
// whose leading words are a phrase too (ice cream / ice cream cone), some
// whose last words are (york city / new york city), phrases in capitals,
// broken by a sentence end and inflected.
const char *const text =
    "We ate ice cream and an ice cream cone in New York City by the way.\n"
    "The trip to York City was a lot of fun, as well as the operating system.\n"
    "I look forward to the machine translation of a lot of source code at first.\n"
    "She looked forward to it. Machine translations of hard disks log in at once.\n"
    "ICE CREAM CONES AND NEW YORK CITY. Kansas city cream cone, york, city.\n"
    "They went to the new york city hall because of the hot dog stand.\n";

const char *const user_phrases =
    "new york city | n | ニューヨーク市 | sem=pl\n"
    "york city | n | ヨーク市 | sem=pl\n"
    "ice cream cone | n | アイスクリームコーン | sem=cn\n"
    "city hall | n | 市役所 | sem=pl\n";

// The sample folder copied to `to` with every translation dictionary
// rebuilt (`opts` added) and the phrases above in the user dictionary.
void sample_copy(const std::string &to, const std::string &opts)
{
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", to, fs::copy_options::recursive);
    const std::string src = EJ_SOURCE_DIR;
    {
        std::ifstream in(src + "/data/ejuser.lex");
        std::ofstream out(to + "/ejuser.lex");
        out << in.rdbuf() << user_phrases;
    }
    const std::pair<std::string, std::string> dics[] = {{"ejcom.dic common", src + "/data/ejcom.lex"},
                                                         {"ejtech.etd technical", src + "/data/ejtech.lex"},
                                                         {"plindor.etd technical", src + "/data/plindor.lex"},
                                                         {"ejuser.eud user", to + "/ejuser.lex"}};
    for (const auto &[out_kind, lex] : dics) {
        std::string out = out_kind.substr(0, out_kind.find(' ')), kind = out_kind.substr(out_kind.find(' ') + 1);
        std::string cmd = std::string(EJDATA_EXE) + " dic -q --kind " + kind + " " + opts +
                          " --lexver 1 --rules " + src + "/data/ichie.rul --lextbl " + src +
                          "/data/ejlextbl.txt --schema " + src + "/data/dictbl.sch -o " + to + "/" + out + " " +
                          lex + " 2>&1";
        std::string msg;
        ASSERT_EQ(run(cmd, &msg), 0) << cmd << "\n" << msg;
    }
}

// The sample copy `from` copied to `to` with the phrase index of each
// translation dictionary marked `mark` as an earlier build stored it
// (scrambled with the file's table, but the last one, "EJP4", plain).
// With `damage` instead its byte at that offset of the area is changed
// (SIZE_MAX: its value table emptied).
void earlier_copy(const std::string &from, const std::string &to, const uint8_t *mark, size_t damage = 0)
{
    fs::copy(from, to, fs::copy_options::recursive);
    int marked = 0;
    for (const char *name : {"ejcom.dic", "ejtech.etd", "plindor.etd", "ejuser.eud"}) {
        std::string path = to + "/" + name;
        std::string b;
        {
            std::ifstream in(path, std::ios::binary);
            b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_GE(b.size(), static_cast<size_t>(DIC_BLOCK)) << path;
        uint8_t inf[DIC_BLOCK];
        std::memcpy(inf, b.data(), DIC_BLOCK);
        dic_key_apply(inf, DINF_TABLE_LEN, +1);
        dic_tbl_apply(inf + DINF_TABLE_LEN, DIC_BLOCK - DINF_TABLE_LEN, inf, +1);
        size_t at = static_cast<size_t>(rd_le16(inf + DINF_PHX_BLOCK)) * DIC_BLOCK;
        ASSERT_GT(at, 0u) << path;
        ASSERT_LE(at + 4, b.size()) << path;
        ASSERT_EQ(std::memcmp(b.data() + at, DPHX_MAGIC, 4), 0) << path << ": stored plain";
        if (!mark) {
            size_t len = static_cast<size_t>(rd_le16(inf + DINF_PHX_NBLOCKS)) * DIC_BLOCK;
            if (damage == SIZE_MAX) {
                // Every slot of the value table emptied: "no headword ends with it".
                uint32_t m = rd_le32(reinterpret_cast<const uint8_t *>(b.data()) + at + DPHX_SLOTS);
                ASSERT_LE(DPHX_TABLE + 4 * static_cast<size_t>(m), len) << path;
                std::memset(b.data() + at + DPHX_TABLE, 0, 4 * static_cast<size_t>(m));
            } else {
                b[at + damage % len] = static_cast<char>(b[at + damage % len] ^ 0x20);
            }
            std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
            ++marked;
            continue;
        }
        uint8_t m[4];
        std::memcpy(m, mark, 4);
        if (mark != DPHX_MAGIC4)
            dic_tbl_apply(m, 4, inf, -1);
        std::memcpy(b.data() + at, m, 4);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
        ++marked;
    }
    EXPECT_EQ(marked, 4);
}

std::string analyse(const std::string &env, const std::string &dir, const std::string &file)
{
    std::string out;
    EXPECT_EQ(run(env + " " + EJMT_EXE + " --user-dir none --json -d " + dir + " " + file, &out), 0);
    return out;
}

TEST(PhraseIndex, AnalysisIsTheSameWithAndWithoutTheIndexes)
{
    ejt::tmpdir tmp;
    std::string file = tmp.str() + "/phrases.txt";
    std::ofstream(file) << text;
    std::string with = tmp.str() + "/with", without = tmp.str() + "/without";
    sample_copy(with, "");
    sample_copy(without, "--no-phrase-index");
    std::string on = analyse("", with, file);
    ASSERT_GT(on.size(), 1000u);
    EXPECT_NE(on.find("\"word\":\"ice cream cone\""), std::string::npos) << "the user phrase was found";
    EXPECT_NE(on.find("\"word\":\"york city\""), std::string::npos);
    EXPECT_NE(on.find("\"word\":\"ice cream\""), std::string::npos);
    EXPECT_TRUE(on == analyse("EJMORPH_PHRASEIDX=0", with, file)) << "index on and switched off differ";
    EXPECT_TRUE(on == analyse("", without, file)) << "with and without indexes differ";
    for (const uint8_t *mark : {DPHX_MAGIC4, DPHX_MAGIC3, DPHX_MAGIC2}) {
        std::string early = tmp.str() + "/early" + std::string(reinterpret_cast<const char *>(mark), 4);
        earlier_copy(with, early, mark);
        EXPECT_TRUE(on == analyse("", early, file)) << "with the indexes and with earlier ones differ";
        std::string err;
        EXPECT_EQ(run(std::string(EJMT_EXE) + " --user-dir none -d " + early + " " + file + " 2>&1 >/dev/null", &err), 0);
        EXPECT_EQ(err, "") << "an earlier index is left out without a word";
    }
    // One byte changed in each index (in its header, its check value, its
    // value table), or its value table emptied: each is dropped, and named
    // in a warning.
    for (size_t at : {size_t{5}, size_t{17}, size_t{1001}, SIZE_MAX}) {
        SCOPED_TRACE(at);
        std::string bad = tmp.str() + "/damaged" + std::to_string(at);
        earlier_copy(with, bad, nullptr, at);
        EXPECT_TRUE(on == analyse("", bad, file)) << "a damaged index changed the analysis";
        std::string err;
        EXPECT_EQ(run(std::string(EJMT_EXE) + " --user-dir none -d " + bad + " " + file + " 2>&1 >/dev/null", &err), 0);
        // The dictionaries the sample's settings open (its technical
        // dictionary is plindor.etd).
        for (const char *name : {"ejcom.dic", "plindor.etd", "ejuser.eud"})
            EXPECT_NE(err.find("ejmt: warning: " + fs::canonical(bad).string() + "/" + name + ": phrase index damaged ("),
                      std::string::npos)
                << name << "\n" << err;
    }

    // A phrase registered at run time: the user dictionary is edited.
    std::string reg = std::string(EJMT_EXE) + " --user-dir none --dic " + with +
                      " add 'hot dog stand' n 屋台 名詞 2>&1";
    std::string msg;
    ASSERT_EQ(run(reg, &msg), 0) << msg;
    ASSERT_EQ(run(std::string(EJMT_EXE) + " --user-dir none --dic " + without +
                      " add 'hot dog stand' n 屋台 名詞 2>&1", &msg), 0) << msg;
    std::string after = analyse("", with, file);
    EXPECT_NE(after.find("\"word\":\"hot dog stand\""), std::string::npos) << "the registered phrase was found";
    EXPECT_EQ(on.find("\"word\":\"hot dog stand\""), std::string::npos);
    EXPECT_TRUE(after == analyse("EJMORPH_PHRASEIDX=0", with, file));
    EXPECT_TRUE(after == analyse("", without, file));
}

// A second user dictionary (from the control file) holding the only
// phrase that ends with its last word: the analysis reads that phrase and
// is the same byte for byte with the indexes switched off.  (The analysis
// asks every user dictionary; the maintenance look-up asks the main one
// alone, which the dictionary tests hold the index's answers to.)
TEST(PhraseIndex, ASecondUserDictionaryReadsAsWithoutTheIndexes)
{
    ejt::tmpdir tmp;
    std::string file = tmp.str() + "/second.txt";
    std::ofstream(file) << "A zorbix and the zorbix saw a yellow zorbix.\nThe old zorbix left.\n";
    std::string with = tmp.str() + "/with";
    sample_copy(with, "");
    std::ofstream(with + "/second.lex") << "yellow zorbix | n | 黄色いゾルビクス | sem=cn\n";
    const std::string src = EJ_SOURCE_DIR;
    std::string cmd = std::string(EJDATA_EXE) + " dic -q --kind user --lexver 1 --rules " + src +
                      "/data/ichie.rul --lextbl " + src + "/data/ejlextbl.txt --schema " + src +
                      "/data/dictbl.sch -o " + with + "/second.eud " + with + "/second.lex 2>&1";
    std::string msg;
    ASSERT_EQ(run(cmd, &msg), 0) << cmd << "\n" << msg;
    std::ofstream(with + "/custom.ctl", std::ios::app) << "DICT_USER_OPTIONAL second\n";
    std::string on = analyse("", with, file);
    EXPECT_NE(on.find("\"word\":\"yellow zorbix\""), std::string::npos) << "the second dictionary's phrase was found";
    EXPECT_TRUE(on == analyse("EJMORPH_PHRASEIDX=0", with, file)) << "index on and switched off differ";
}

} // namespace
