// Every call of the dictionary opening and of the patch loading made to
// fail, from each point on: the result is the error of its kind, the slot
// or the patch table is left empty, and nothing stays open.
#include "dic_fixture.h"

#include <cerrno>

#include "plat/plat_testing.h"
#include "support/sweep.h"

using namespace dictest;

namespace {

const char *lex = "run | vt | 走らせる\n"
                  "run out | vi | 尽きる\n"
                  "light | adj | 軽い\n"
                  "walk | vt | 歩かせる\n";

TEST(DicSweep, OpeningFailsCleanlyWhereverACallFails)
{
    std::string com = build("sweep-com.dic", lex, "--kind common --phrases all");
    int before = dkindcnt[DKIND_COMMON];
    {
        ejt::sweep(
            [] {
                dicfile_close_all();
                dcache_reset();
                derr_clear();
            },
            [&] { return dicfile_open(com.c_str(), 0, DKIND_COMMON, false); },
            [&](uint64_t n, int rc) {
                if (n == 0 || rc == 0) {
                    // Success is only right when every call that mattered
                    // succeeded: the dictionary answers as usual.
                    ASSERT_EQ(rc, 0);
                    EXPECT_EQ(derr_get(), 0);
                    EXPECT_EQ(lookup(0, "run out", -1).heads, std::vector<std::string>{"run out/vi"});
                    dicfile_close(0);
                    return;
                }
                EXPECT_EQ(rc, -1);
                // A file that cannot be opened records nothing; a failure
                // once it is open is a read error, or memory.
                int e = derr_get();
                EXPECT_TRUE(e == 0 || e == 213 || e == 101) << e;
                EXPECT_EQ(dicfiles[0].fd, -1);
                EXPECT_EQ(dicfiles[0].dir, nullptr);
                EXPECT_EQ(dicfiles[0].tbl, nullptr);
                EXPECT_EQ(dicfiles[0].res, nullptr);
                EXPECT_EQ(dkindcnt[DKIND_COMMON], before);
            });
    }
    // Memory running out is told apart from a damaged file.
    dicfile_close_all();
    derr_clear();
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(dicfile_open(com.c_str(), 0, DKIND_COMMON, false), -1);
    plat_inject_reset();
    EXPECT_EQ(derr_get(), 101);
}

TEST(DicSweep, PatchLoadingFailsCleanlyWhereverACallFails)
{
    std::string p = build_patch("sweep-patch.dic", "run | vi | 走る\nwalk | vi | 歩く\n");
    ejt::sweep([] { dpatch_free(); },
               [&] {
                   dpatch_load(p.c_str());
                   return dpatch.loaded;
               },
               [&](uint64_t n, bool loaded) {
                   if (n == 0 || loaded) {
                       ASSERT_TRUE(loaded);
                       EXPECT_EQ(dpatch.count, 2u);
                       char pos[5] = "vi";
                       const uint8_t *rec;
                       size_t len;
                       EXPECT_EQ(dpatch_find("walk", pos, &rec, &len), 1);
                       return;
                   }
                   EXPECT_EQ(dpatch.index, nullptr);
                   EXPECT_EQ(dpatch.data, nullptr);
                   EXPECT_EQ(dpatch.count, 0u);
               });
    dpatch_free();
}

} // namespace
