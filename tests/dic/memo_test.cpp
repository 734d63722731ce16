// The look-up memo of the look-up across dictionaries: answers from the
// memo are byte for byte those of a look-up without it, over a table of keys
// and switches; a registration or deletion by this process, an edit by
// another process seen at the next lock, a reload and a search-mode change
// are seen at the next look-up; an answer spoiled by a failed page read is
// not kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dic/dic_fixture.h"
#include "dic/dicset.h"
#include "dic/dmemo.h"
#include "dic/dresident.h"
#include "dic/dmerge.h"
#include "maint/dfile.h"
#include "env/custom.h"
#include "env/dlk.h"
#include "env/dsw.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"
#include "support/lockenv.h"

using namespace dictest;

namespace {

const char *const com_lex = R"(%defaults sec0=tw
word | n | 言葉
translation | n | 翻訳
machine | n | 機械
light | n | 光
light | vt | 照らす
light | adj | 明るい
mister | n | 《１》さん
run | vi | 走る | lv=3
go | vi | 行く | lv=8
stay | vi | 滞在する
look up | vt | 調べる
look | vi | 見る
)";
const char *const user_lex = R"(%defaults sec0=tw
word | n | 語 単語
machine translation | n | 機械翻訳
light | n | 明かり
light | adj | 軽い
run | vi | 駆ける
go | vi | 進む
stay | vi | 泊まる | lv=2
shared | n | 共有
pre | pre | 前の | prop=(kr=n)
)";
const char *const user1_lex = "shared | n | 共用\nshared | adj | 共通の\npre | pre | 先の\n";
const char *const tech_lex = "kernel | n | カーネル\nword | n | ワード | prop=(IDW x)\nlight | n | ライト\n";

// Everything a caller can read of an answer: the result, the matched
// value, the merge's kr= switch, and each record by the bytes it uses (a
// field's bytes after its NUL are whatever the buffer held before, with
// the memo or without).
std::string answer_of(const std::string &phrase, int min)
{
    static drec recs[DREC_MAX];
    dwords key[DWORDS_MAX + 1];
    dwords_split(phrase.c_str(), key);
    uint8_t m = 0xEE;
    int rc = dlookup_all(key, recs, &m, min);
    std::string s = "rc " + std::to_string(rc) + " m " + std::to_string(m) + " kr " +
                    std::to_string(mgkr_enable) + "\n";
    int n = min < 0 ? (rc >> 8) + (rc & 0xFF) : (rc > 0 ? rc : 0);
    for (int i = 0; i < n; ++i) {
        const drec &r = recs[i];
        int bl = r.bin[0] == 0xFF || (r.bin[0] == 0x80 && r.bin[1] == 0) ? 2 : dbin_len(r.bin, DREC_BIN);
        s += std::to_string(r.ref) + "|" + std::string(r.head, strnlen(r.head, DREC_HEAD)) + "|" +
             std::string(r.pos, strnlen(r.pos, 5)) + "/" +
             std::string(r.second, strnlen(r.second, 5)) + "/" + r.numl + r.genl +
             static_cast<char>(r.star) + r.digit + std::to_string(r.level) + "|" +
             std::string(r.target, strnlen(r.target, DREC_TARGET)) + "|" +
             std::string(r.prop, strnlen(r.prop, DREC_PROP)) + "|" +
             std::string(reinterpret_cast<const char *>(r.bin), bl > 0 ? bl : 0) + "\n";
    }
    return s;
}

struct MemoLookup : ::testing::Test {
    std::string com, tech, user, user1;
    void SetUp() override
    {
        com = build("mm.dic", com_lex, "--kind common");
        tech = build("mm.etd", tech_lex, "--kind technical");
        user = build("mm.eud", user_lex, "--kind user");
        user1 = build("mm1.eud", user1_lex, "--kind user");
        dmemo_set(1);
    }
    void TearDown() override
    {
        plat_inject_reset();
        dmemo_set(1);
        dicclose_all();
        dmerge_sw.dicflags = 0;
        derr_clear();
    }
    void open(int mode, bool second_user)
    {
        dicent list[] = {{DKIND_COMMON, 0, com.c_str()},
                         {DKIND_TECH, 0, tech.c_str()},
                         {DKIND_USER, 1, user.c_str()},
                         {second_user ? DKIND_USER : -1, 0, user1.c_str()},
                         {-1, 0, nullptr}};
        int16_t ver;
        ASSERT_EQ(dicsetup(list, mode, &ver), 0);
    }
};

const char *const keys[] = {"word", "machine translation", "translation", "light", "mister",
                            "run", "go", "stay", "look up", "look", "kernel", "shared",
                            "pre", "zzz", "up", "light machine"};

// Over every key, min, search mode, user-dictionary count and technical
// switch: the answer with the memo off, the memo's first answer (kept) and
// its second (from the memo) are the same, asked in two orders so that
// the memo answers after look-ups of other keys and min values.
TEST_F(MemoLookup, AnswersAreThoseWithoutTheMemo)
{
    for (int mode : {0, 1})
        for (bool two : {false, true})
            for (int flags : {0, 1}) {
                open(mode, two);
                dmerge_sw.dicflags = static_cast<uint8_t>(flags);
                std::vector<std::string> plain;
                dmemo_set(0);
                for (const char *k : keys)
                    for (int min : {1, 2, 0, -1})
                        plain.push_back(answer_of(k, min));
                dmemo_set(1);
                uint64_t hits = dmemo_counts().hits;
                for (int round = 0; round < 3; ++round) {
                    size_t i = 0;
                    for (const char *k : keys)
                        for (int min : {1, 2, 0, -1}) {
                            SCOPED_TRACE(std::string(k) + " min " + std::to_string(min) + " mode " +
                                         std::to_string(mode) + " users " + std::to_string(two + 1) +
                                         " flags " + std::to_string(flags) + " round " +
                                         std::to_string(round));
                            EXPECT_EQ(answer_of(k, min), plain[i]);
                            ++i;
                        }
                }
                EXPECT_GE(dmemo_counts().hits - hits, 2 * plain.size()) << "the memo answered";
                dicclose_all();
            }
}

// The switches the merge reads are part of what an answer is kept for:
// the technical dictionary left out after a look-up with it.
TEST_F(MemoLookup, ASwitchChangeIsSeen)
{
    open(0, false);
    dmerge_sw.dicflags = 0;
    std::string with = answer_of("kernel", 1);
    EXPECT_NE(with.find("kernel"), std::string::npos);
    dmerge_sw.dicflags = 1;
    EXPECT_EQ(answer_of("kernel", 1).find("kernel"), std::string::npos);
    dmerge_sw.dicflags = 0;
    EXPECT_EQ(answer_of("kernel", 1), with);
}

// A page read that fails records 213 and spoils that answer; the next
// look-up reads the page again and gives the real answer.
TEST_F(MemoLookup, AnAnswerWithAFailedReadIsNotKept)
{
    open(0, false);
    dmemo_set(0);
    std::string good = answer_of("translation", 1);
    dmemo_set(1);
    dcache_reset();
    derr_clear();
    plat_inject_from(PLAT_PREAD, 1, EIO);
    std::string bad = answer_of("translation", 1);
    plat_inject_reset();
    EXPECT_EQ(derr_get(), 213);
    EXPECT_NE(bad, good);
    derr_clear();
    EXPECT_EQ(answer_of("translation", 1), good);
    EXPECT_EQ(answer_of("translation", 1), good);
}

// Closing and opening another set: the answers are the new set's.
TEST_F(MemoLookup, AnotherSetIsSeen)
{
    open(0, true);
    std::string two = answer_of("shared", 1);
    dicclose_all();
    open(0, false);
    std::string one = answer_of("shared", 1);
    EXPECT_NE(one, two);
    dmemo_set(0);
    EXPECT_EQ(answer_of("shared", 1), one);
}

// An answer kept before a change answers no more, though a later answer
// of the same first word at the same depth brings the bucket of that word
// up to date again: the entry's own tag is what turns it away.  Kept
// answers of words "x a" and "x a b" (slot 0 the last word, "x"); a
// change; answers kept again for "x c" and "x c d", then the old keys
// are asked.
TEST(MemoTags, AnAnswerKeptBeforeAChangeIsNotGiven)
{
    dmemo_set(1);  // on, and nothing kept
    auto key = [](std::vector<const char *> words) {
        std::vector<dwords> k(DWORDS_MAX + 1);
        for (size_t i = 0; i < words.size(); ++i)
            std::strcpy(k[i].word, words[i]);
        return k;
    };
    auto put = [](const std::vector<dwords> &k, int depth, int result) {
        dmemo_ans a = {result, 0, 0, 1, 0, 0};
        dmemo_put(k.data(), 1, depth, a, nullptr, nullptr);
    };
    // The result the memo gives for the key, or -1 for none.
    auto got = [](const std::vector<dwords> &k) {
        dmemo_ans a{};
        static drec recs[DREC_MAX];
        int kept = 0;
        return dmemo_get(k.data(), 1, &a, recs, nullptr, &kept) ? a.result : -1;
    };
    const auto xa = key({"x", "a"}), xab = key({"x", "a", "b"}), xc = key({"x", "c"}),
               xcd = key({"x", "c", "d"});
    put(xa, 1, 11);
    put(xab, 2, 12);
    ASSERT_EQ(got(xa), 11);
    ASSERT_EQ(got(xab), 11) << "the answer of its first two words";
    dmemo_changed();
    put(xc, 1, 21);
    put(xcd, 2, 22);
    EXPECT_EQ(got(xc), 21);
    EXPECT_EQ(got(xcd), 21);
    EXPECT_EQ(got(xa), -1) << "an answer kept before the change";
    EXPECT_EQ(got(xab), -1) << "an answer kept before the change";
    put(xab, 2, 32);
    EXPECT_EQ(got(xab), 32);
    EXPECT_EQ(got(xa), -1);
    dmemo_set(1);
}

// Edits of the main user dictionary, with the set open as at start-up and
// the user dictionaries reloaded at the next lock after another process's
// edit.
struct MemoEdits : MemoLookup {
    ejt::tmpdir dir;
    ejt::lockenv locks{dir / "locks"};
    std::string upath;
    void SetUp() override
    {
        MemoLookup::SetUp();
        ASSERT_EQ(cload_env(EJ_BINARY_DIR "/sample/ejcustom.dic"), 0);
        ASSERT_EQ(cset_env("DICT_USER_OPTIONAL", "_Null_"), 1);
        upath = dir / "user.eud";
        write_text(upath, read_text(user));
        dicent list[] = {{DKIND_COMMON, 0, com.c_str()},
                         {DKIND_TECH, 0, tech.c_str()},
                         {DKIND_USER, 1, upath.c_str()},
                         {-1, 0, nullptr}};
        int16_t ver;
        ASSERT_EQ(dicsetup(list, 0, &ver), 0);
    }
    void TearDown() override
    {
        dlk_clear();
        dlk_set_reload(nullptr);
        MemoLookup::TearDown();
        cfree_env();
    }
    bool finds(const std::string &head, const std::string &target)
    {
        return answer_of(head, 1).find(euc(target)) != std::string::npos;
    }
};

TEST_F(MemoEdits, ThisProcesssEditIsSeenAtTheNextLookup)
{
    EXPECT_FALSE(finds("fork", "フォーク"));
    EXPECT_FALSE(finds("fork", "フォーク"));
    EXPECT_TRUE(finds("light", "明かり"));
    ASSERT_EQ(dfile_user_insert("fork", euc("フォーク"), "n", {}), DFE_OK);
    EXPECT_TRUE(finds("fork", "フォーク"));
    ASSERT_EQ(dfile_user_delete("light", euc("明かり"), "n"), DFE_OK);
    EXPECT_FALSE(finds("light", "明かり"));
    EXPECT_TRUE(finds("light", "光"));
}

TEST_F(MemoEdits, AnotherProcesssEditIsSeenAtTheNextLock)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        dlk_clear();
        dset_lockmode(mode);
        ASSERT_EQ(dlk_regist(upath.c_str()), 0);
        dlk_set_reload(dicreload_user);
        for (bool del : {false, true}) {
            bool before = finds("spoon", "スプーン");
            EXPECT_EQ(before, del);
            EXPECT_EQ(finds("spoon", "スプーン"), del);
            pid_t p = ejt::spawn([&] {
                dlk_forget();
                rwlk_term();
                rwlk_init();
                dset_lockmode(mode);
                dlk_regist(upath.c_str());
                dlk_set_reload(dicreload_user);
                return del ? dfile_user_delete("spoon", euc("スプーン"), "n")
                           : dfile_user_insert("spoon", euc("スプーン"), "n", {});
            });
            ASSERT_EQ(ejt::reap(p), 0);
            ASSERT_EQ(dlk_lock('R'), 0);
            EXPECT_EQ(finds("spoon", "スプーン"), !del);
            ASSERT_EQ(dlk_unlock('R'), 0);
            EXPECT_EQ(finds("spoon", "スプーン"), !del);
        }
    }
}

// A reload of the user dictionaries (the file replaced meanwhile) is seen
// even with the memo holding the old answer.
TEST_F(MemoEdits, AReloadIsSeen)
{
    EXPECT_TRUE(finds("run", "駆ける"));
    EXPECT_TRUE(finds("run", "駆ける"));
    std::string tmp = upath + ".new";
    write_text(tmp, read_text(build("mm2.eud", "run | vi | 走り回る\n", "--kind user")));
    ASSERT_EQ(plat_rename(tmp.c_str(), upath.c_str()), 0);
    EXPECT_TRUE(finds("run", "駆ける")) << "the old view until the reload";
    ASSERT_EQ(dicreload_user(), 0);
    EXPECT_FALSE(finds("run", "駆ける"));
    EXPECT_TRUE(finds("run", "走り回る"));
}

} // namespace

namespace {

// The word filter's kept answers: the same as the filter's own over a table
// of words asked twice, and those of the file open now after another file
// is opened into the same slot.
TEST_F(MemoLookup, TheWordFiltersKeptAnswersFollowTheFile)
{
    const char *const words[] = {"word", "light", "zzz", "machine", "translation", "up",
                                 "lights", "", "a", "kernel", "shared"};
    for (const std::string &path : {com, tech}) {
        open_at(0, path, path == com ? DKIND_COMMON : DKIND_TECH);
        std::vector<int> plain;
        dmemo_set(0);
        for (const char *w : words)
            plain.push_back(dexist2(0, w));
        dmemo_set(1);
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < std::size(words); ++i)
                EXPECT_EQ(dexist2(0, words[i]), plain[i]) << path << " " << words[i];
    }
    open_at(0, com);
    EXPECT_EQ(dexist2(0, "translation"), 1);
    open_at(0, tech, DKIND_TECH);
    EXPECT_EQ(dexist2(0, "translation"), 0) << "the technical file's filter";
    EXPECT_EQ(dexist2(0, "kernel"), 1);
    dicfile_close(0);
}

} // namespace
