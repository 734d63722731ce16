// The patch dictionary: a common-dictionary record is decoded again from
// the patch entry of its headword and part of speech, or of its
// part-of-speech family, keeping its reference.
#include "dic_fixture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "env/derrcode.h"
#include "env/dsw.h"
#include "plat/plat_testing.h"

using namespace dictest;

namespace {

const char *common_lex = "run | vt | 走らせる\n"
                         "light | adj | 軽い\n"
                         "sing | s | 歌う文\n"
                         "walk | vt | 歩かせる\n";

struct patchcase {
    const char *name;
    const char *patch;     // patch lexicon
    const char *key;
    const char *want_pos;  // part of speech after patching
    const char *want_tw;   // target words after patching (UTF-8)
};

const patchcase patch_cases[] = {
    {"exact wins over family", "run | vi | 走る\nrun | vt | 経営する\n", "run", "vt", "経営する"},
    {"family v", "run | vi | 走る\n", "run", "vi", "走る"},
    {"adj and adv differ", "light | adv | 軽く\n", "light", "adj", "軽い"},
    {"no family: exact only", "sing | vt | 歌う\n", "sing", "s", "歌う文"},
    {"no family: exact", "sing | s | 歌います\n", "sing", "s", "歌います"},
    {"other headword", "walker | vt | 歩く人\n", "walk", "vt", "歩かせる"},
};

TEST(DicPatch, ReplacementFollowsTheFamilies)
{
    std::string com = build("patch-com.dic", common_lex, "--kind common");
    for (const patchcase &c : patch_cases) {
        SCOPED_TRACE(c.name);
        std::string p = build_patch("ejpatch.dic", c.patch);
        dpatch_load(p.c_str());
        ASSERT_TRUE(dpatch.loaded);
        open_at(0, com);
        static drec recs[DREC_MAX];
        answer a = lookup(0, c.key, -1, 0, recs);
        ASSERT_EQ(a.rc, 1);
        EXPECT_STREQ(recs[0].pos, c.want_pos);
        EXPECT_EQ(std::string(recs[0].target), euc(c.want_tw));
        EXPECT_EQ(recs[0].ref, (1u << 19) | (recs[0].ref & 0x7FFFF));
        EXPECT_LT(recs[0].ref & 0x7FFFF, 1u << 18);  // a page reference, kept
        // Technical and user dictionaries are never patched.
        dicfile_close(0);
        ASSERT_EQ(dicfile_open(com.c_str(), 1, DKIND_TECH, false), 0);
        a = lookup(1, c.key, -1, 1, recs);
        ASSERT_EQ(a.rc, 1);
        EXPECT_EQ(std::string(recs[0].target), euc(strcmp(c.key, "run") == 0 ? "走らせる" :
                                                    strcmp(c.key, "light") == 0 ? "軽い" :
                                                    strcmp(c.key, "sing") == 0 ? "歌う文" : "歩かせる"));
        dicfile_close_all();
        dpatch_free();
    }
}

TEST(DicPatch, BadFilesLeaveItUnloaded)
{
    std::string good = build_patch("ejpatch.dic", "run | vi | 走る\n");
    std::string img = read_text(good);
    struct badcase {
        const char *name;
        size_t at;
        std::string bytes;
        size_t cut;  // truncate to this length (0: keep)
    } cases[] = {
        {"version 1.1", 2, "1", 0},
        {"version empty", 0, std::string(1, '\0'), 0},
        {"entry count too large", 16, std::string("\xff\xff\x00\x00", 4), 0},
        {"data size too large", 20, std::string("\x00\x10\x00\x00", 4), 0},
        {"index offset past the data", 24, std::string("\x00\x01\x00\x00", 4), 0},
        {"record length past the data", 24 + 8 + 7, std::string("\xff\x7f", 2), 0},
        {"truncated", 0, "", 30},
    };
    for (const badcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = img;
        b.replace(c.at, c.bytes.size(), c.bytes);
        if (c.cut)
            b.resize(c.cut);
        std::string path = tmpdir() + "/badpatch.dic";
        write_text(path, b);
        derr_clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(dpatch_load(path.c_str()), 1);
        // The two lines whatever the trace switch (off here).
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string(c.at == 2 || (c.at == 0 && !c.cut) ? "***** Patch dictionary version error\n"
                                                               : "***** Patch dictionary read error\n") +
                      "\tThe patch dictionary will not be used.\n");
        EXPECT_EQ(derr_get(), 0) << "the set-up goes on without it";
        EXPECT_FALSE(dpatch.loaded);
        const uint8_t *r;
        size_t len;
        char pos[5] = "vi";
        EXPECT_EQ(dpatch_find("run", pos, &r, &len), 0);
    }
    // No patch dictionary at all is no fault.
    derr_clear();
    EXPECT_EQ(dpatch_load((tmpdir() + "/no-such-patch.dic").c_str()), 0);
    EXPECT_FALSE(dpatch.loaded);
    EXPECT_EQ(dpatch_load(good.c_str()), 0);
    EXPECT_TRUE(dpatch.loaded);
    EXPECT_EQ(derr_get(), 0);
    dpatch_free();
}

// Memory running out while a sound patch dictionary is loaded leaves it
// out as a damaged one is: the read error's two lines on the standard
// error stream (the trace switch off), the file and the reason in the
// failure log, no error recorded, and the set-up goes on.
TEST(DicPatch, OutOfMemoryLeavesItOutAndTheSetUpGoesOn)
{
    std::string good = build_patch("ejpatch.dic", "run | vi | 走る\n");
    std::string log = tmpdir() + "/patch-oom.log";
    setenv("INIT_LOG_FILE", log.c_str(), 1);
    dtracesw = 0;
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        std::remove(log.c_str());
        derr_clear();
        testing::internal::CaptureStderr();
        plat_inject_fail(PLAT_MALLOC, n, ENOMEM);
        EXPECT_EQ(dpatch_load(good.c_str()), 1);
        plat_inject_reset();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "***** Patch dictionary read error\n\tThe patch dictionary will not be used.\n");
        EXPECT_EQ(derr_get(), 0);
        EXPECT_FALSE(dpatch.loaded);
        EXPECT_EQ(read_text(log), good + "\tpatch dictionary read error: out of memory; the patch dictionary will "
                                         "not be used\n");
    }
    unsetenv("INIT_LOG_FILE");
    derr_clear();
    EXPECT_EQ(dpatch_load(good.c_str()), 0);
    EXPECT_TRUE(dpatch.loaded);
    dpatch_free();
}

} // namespace
