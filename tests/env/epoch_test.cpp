// The epochs, the memos' declarations and the one hash of the in-memory
// tables.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "env/epoch.h"

namespace {

// A memo's caller is told to clear it exactly once after one of its own
// epochs moves, never for another epoch, and the first question clears.
TEST(Epoch, AMemoIsStaleOnceForItsOwnEpochsOnly)
{
    ep_memo m{"test memo", ep_bit(EP_RULES) | ep_bit(EP_SETTINGS)};
    EXPECT_EQ(ep_memo_use(m), EP_CLEAR);
    EXPECT_EQ(ep_memo_use(m), EP_USE);
    ep_move(EP_DICSET);
    ep_move(EP_MORPHTBL);
    EXPECT_EQ(ep_memo_use(m), EP_USE);
    ep_move(EP_SETTINGS);
    EXPECT_EQ(ep_memo_use(m), EP_CLEAR);
    EXPECT_EQ(ep_memo_use(m), EP_USE);
    ep_move(EP_RULES);
    ep_move(EP_RULES);
    EXPECT_EQ(ep_memo_use(m), EP_CLEAR);
    EXPECT_EQ(ep_memo_use(m), EP_USE);
}

// Off, a memo is skipped (and its tag matches no entry); on again, its
// caller is told to clear it before it answers.
TEST(Epoch, ASwitchedMemoIsSkippedThenCleared)
{
    ep_memo m{"test memo", ep_bit(EP_RULES)};
    ASSERT_EQ(ep_memo_use(m), EP_CLEAR);
    ASSERT_NE(ep_memo_tag(m), 0u);
    ep_memo_switch(m, false);
    EXPECT_EQ(ep_memo_use(m), EP_SKIP);
    EXPECT_EQ(ep_memo_tag(m), 0u);
    ep_move(EP_RULES);
    EXPECT_EQ(ep_memo_use(m), EP_SKIP);
    ep_memo_switch(m, true);
    EXPECT_EQ(ep_memo_use(m), EP_CLEAR);
    EXPECT_EQ(ep_memo_use(m), EP_USE);
}

// A tagged memo's tag changes whenever one of its epochs moves and only
// then, so an entry kept before a move never answers after it.
TEST(Epoch, ATagMovesWithEveryEpochOfTheMemo)
{
    ep_memo m{"test memo", ep_bit(EP_MORPHTBL) | ep_bit(EP_USERIRG)};
    std::vector<uint32_t> seen{ep_memo_tag(m)};
    for (ep_kind k : {EP_MORPHTBL, EP_USERIRG, EP_DICSET, EP_USERIRG, EP_RULES, EP_MORPHTBL}) {
        uint32_t before = ep_memo_tag(m);
        ep_move(k);
        bool own = k == EP_MORPHTBL || k == EP_USERIRG;
        EXPECT_EQ(ep_memo_tag(m) != before, own) << "epoch " << k;
        if (own) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), ep_memo_tag(m)), 0) << "a tag came back";
            seen.push_back(ep_memo_tag(m));
        }
    }
}

// The hash reads exactly the bytes it is given: a key whose last byte is
// the last of a readable page (the next one is not mapped) hashes as the
// same bytes anywhere else, for every length up to three words.
TEST(EpHash, ReadsNoByteBeyondTheKey)
{
    long page = sysconf(_SC_PAGESIZE);
    auto *area = static_cast<char *>(
        mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area + page, static_cast<size_t>(page), PROT_NONE), 0);
    const std::string text = "the property list of a word, read at the end of a page";
    for (size_t n = 0; n <= 24; ++n) {
        char *key = area + page - n;
        std::memcpy(key, text.data(), n);
        std::string copy = std::string(text, 0, n) + "tail bytes that must not count";
        EXPECT_EQ(ep_hash(key, n), ep_hash(copy.data(), n)) << n << " bytes";
        EXPECT_EQ(ep_hash_add(EP_HASH_SEED, key, n), ep_hash_add(EP_HASH_SEED, copy.data(), n));
    }
    munmap(area, static_cast<size_t>(2 * page));
}

// Keys that differ in one byte, in their length, or only in how they are
// cut into pieces hash apart; a text hashes as its bytes.
TEST(EpHash, KeysThatDifferHashApart)
{
    const std::string k = "look up";
    EXPECT_EQ(ep_hash_text(k.c_str()), ep_hash(k.data(), k.size()));
    EXPECT_NE(ep_hash(k.data(), k.size()), ep_hash(k.data(), k.size() - 1));
    EXPECT_NE(ep_hash("", 0), ep_hash("\0", 1));
    EXPECT_NE(ep_hash("ab\0", 3), ep_hash("ab", 2));
    for (size_t i = 0; i < k.size(); ++i) {
        std::string o = k;
        o[i] ^= 1;
        EXPECT_NE(ep_hash(o.data(), o.size()), ep_hash(k.data(), k.size())) << "byte " << i;
    }
    uint64_t whole = ep_hash_add(EP_HASH_SEED, "lookup", 6);
    uint64_t cut = ep_hash_add(ep_hash_add(EP_HASH_SEED, "look", 4), "up", 2);
    uint64_t cut2 = ep_hash_add(ep_hash_add(EP_HASH_SEED, "loo", 3), "kup", 3);
    EXPECT_NE(ep_hash_end(whole), ep_hash_end(cut));
    EXPECT_NE(ep_hash_end(cut), ep_hash_end(cut2));
    EXPECT_NE(ep_hash_end(ep_hash_num(EP_HASH_SEED, 1)), ep_hash_end(ep_hash_num(EP_HASH_SEED, 2)));
}

// The tables mask the low bits: words as alike as a dictionary's fill the
// 4096 buckets of such a mask about evenly (about 12 a bucket; no bucket
// holds three times that).
TEST(EpHash, AlikeWordsSpreadOverTheLowBits)
{
    std::vector<int> load(4096);
    int keys = 0;
    for (const char *stem : {"run", "walk", "a", "look up", "ab"})
        for (int i = 0; i < 10000; ++i) {
            std::string w = stem + std::to_string(i);
            ++load[ep_hash(w.data(), w.size()) & 4095];
            ++keys;
        }
    EXPECT_LT(*std::max_element(load.begin(), load.end()), 3 * keys / 4096);
    EXPECT_GT(*std::min_element(load.begin(), load.end()), 0);
}

} // namespace
