// The mask filter of the look-up across dictionaries: a masked headword and
// part of speech disappear from the answer, unless the record carries a
// top-level IDW property; look-ups that ask for every record (min < 0) are
// not filtered.  Answers from the look-up memo are filtered alike, with
// the mask as it is at the look-up, not as it was when the answer was kept.
#include <string>

#include "dic/dicset.h"
#include "dic/dmemo.h"
#include "dic/dmerge.h"
#include "dic/prd.h"
#include "dic_fixture.h"
#include "env/dsw.h"
#include "prd_support.h"

namespace {

struct MaskLookup : ejt::RcFixture {
    void TearDown() override
    {
        maskdic_setready(0);
        dicclose_all();
        ejt::RcFixture::TearDown();
    }
};

std::string heads(const drec *r, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::string(r[i].head) + "/" + r[i].pos + (drec_isidw(&r[i]) ? "/IDW " : " ");
    return s;
}

TEST_F(MaskLookup, MaskedRecordsGoUnlessIdw)
{
    std::string com = dictest::build("m.dic", "light | n | 光\nlight | vt | 照らす\nword | n | 言葉\n",
                                     "--kind common");
    std::string tech = dictest::build("m.etd", "word | n | ワード | prop=(IDW x)\n", "--kind technical");
    std::string user = dictest::build("m.eud", "cat | n | 猫\n", "--kind user");
    dicent list[] = {{DKIND_COMMON, 0, com.c_str()}, {DKIND_TECH, 0, tech.c_str()},
                     {DKIND_USER, 1, user.c_str()}, {-1, 0, nullptr}};
    int16_t ver;
    ASSERT_EQ(dicsetup(list, 0, &ver), 0);
    ASSERT_EQ(maskdic_open(), -6);
    ASSERT_EQ(maskdic_op("light", "vt", "", 2), 0);
    ASSERT_EQ(maskdic_op("word", "n", "", 2), 0);
    dmerge_sw.dicflags = 0;
    static drec recs[DREC_MAX];
    struct mcase {
        const char *key;
        int min, ready;
        int rc;
        const char *heads;
    } const cases[] = {
        {"light", 1, 0, 2, "light/n light/vt "},
        {"light", 1, 1, 1, "light/n "},
        {"word", 1, 1, 1, "word/n/IDW "},
        {"light", -1, 1, 2, "light/n light/vt "},
    };
    for (const mcase &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " min " + std::to_string(c.min) + " ready " + std::to_string(c.ready));
        maskdic_setready(c.ready);
        dwords key[DWORDS_MAX + 1];
        dwords_split(c.key, key);
        uint8_t m;
        int rc = dlookup_all(key, recs, &m, c.min);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(heads(recs, c.min < 0 ? (rc >> 8) + (rc & 0xFF) : rc), c.heads);
    }
}

// A word asked again is answered from the memo: still masked while the
// mask holds it, back once it is unmasked, gone again when masked after its
// answer was kept; the IDW record is never filtered; a maintenance look-up
// (min < 0) sees every record.
TEST_F(MaskLookup, AMemoHitIsMaskedByTheMaskOfNow)
{
    std::string com = dictest::build("m.dic", "light | n | 光\nlight | vt | 照らす\nword | n | 言葉\n",
                                     "--kind common");
    std::string tech = dictest::build("m.etd", "word | n | ワード | prop=(IDW x)\n", "--kind technical");
    std::string user = dictest::build("m.eud", "cat | n | 猫\n", "--kind user");
    dicent list[] = {{DKIND_COMMON, 0, com.c_str()}, {DKIND_TECH, 0, tech.c_str()},
                     {DKIND_USER, 1, user.c_str()}, {-1, 0, nullptr}};
    int16_t ver;
    ASSERT_EQ(dicsetup(list, 0, &ver), 0);
    ASSERT_EQ(maskdic_open(), -6);
    dmerge_sw.dicflags = 0;
    dmemo_set(1);
    maskdic_setready(1);
    static drec recs[DREC_MAX];
    auto ask = [&](const char *word, int min) {
        dwords key[DWORDS_MAX + 1];
        dwords_split(word, key);
        uint8_t m;
        int rc = dlookup_all(key, recs, &m, min);
        return std::to_string(rc) + " " + heads(recs, min < 0 ? (rc >> 8) + (rc & 0xFF) : rc);
    };
    struct step {
        const char *mask, *unmask;  // pair changed before the look-up
        const char *word;
        int min;
        const char *answer;
    } const steps[] = {
        {"vt", nullptr, "light", 1, "1 light/n "},
        {nullptr, nullptr, "light", 1, "1 light/n "},
        {nullptr, nullptr, "light", -1, "2 light/n light/vt "},
        {nullptr, "vt", "light", 1, "2 light/n light/vt "},
        {"n", nullptr, "light", 1, "1 light/vt "},
        {"vt", nullptr, "light", 1, "0 "},
        {nullptr, nullptr, "light", 1, "0 "},
        {nullptr, nullptr, "word", 1, "2 word/n word/n/IDW "},
        {"n", nullptr, "word", 1, "1 word/n/IDW "},
    };
    uint64_t hits = dmemo_counts().hits;
    for (const step &s : steps) {
        SCOPED_TRACE(std::string(s.word) + " min " + std::to_string(s.min));
        if (s.mask) {
            ASSERT_EQ(maskdic_op(s.word, s.mask, "", 2), 0);
        }
        if (s.unmask) {
            ASSERT_EQ(maskdic_op(s.word, s.unmask, "", 3), 0);
        }
        EXPECT_EQ(ask(s.word, s.min), s.answer);
    }
    EXPECT_GE(dmemo_counts().hits - hits, 6u) << "the memo answered";
    dmemo_set(0);
    EXPECT_EQ(ask("light", 1), "0 ");
    dmemo_set(1);
}

} // namespace
