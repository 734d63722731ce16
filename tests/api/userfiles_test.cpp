// Start-up loads the user-side files beside the user dictionary: the
// priority dictionary and the mask dictionary, and shut-down closes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dic/prd.h"
#include "env/lk_testing.h"
#include "env/rwlk.h"
#include "support/forkproc.h"
#include "morph/morph.h"
#include "morph/mswlist.h"
#include "env/byteorder.h"
#include "ejmtdic.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

// Whether the active irregular table holds the form.
bool irregular(const char *form)
{
    for (uint32_t i = 0; i < mirg_num; ++i) {
        uint32_t k = rd_le32(mirg_rec + size_t{i} * MIRG_RECSIZE);
        if (k < mirg_txtsize && std::string(mirg_txt + k) == form)
            return true;
    }
    return false;
}

// A copy of the compiled sample folder, so that changes stay private.
struct SampleCopy : ::testing::Test {
    ejt::tmpdir d;
    std::string key;
    void SetUp() override
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", d / "dic", fs::copy_options::recursive);
        fs::create_directories(d / "tmp");
        key = ejt::make_key({{"EJPATH", d / "dic"}, {"EJTMPDIR", d / "tmp"}, {"EJLOCKDIR", d / "locks"}});
    }
    void TearDown() override { ejmtdic_terminate(); }
};

TEST_F(SampleCopy, StartUpLoadsPriorityAndMaskDictionaries)
{
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
    EXPECT_EQ(prd_count(), 5);
    EXPECT_EQ(prd_op(3, "that", "cjs"), 1);
    EXPECT_EQ(maskdic_count(), 2);
    EXPECT_EQ(maskdic_ready(), 1);
    EXPECT_EQ(std::string(maskdic_path()), d / "dic/ejmask.dic");
    EXPECT_EQ(maskdic_op("no", "adv", nullptr, 4), 1);
    EXPECT_EQ(ejmtdic_terminate(), 0);
    EXPECT_EQ(prd_count(), 0);
    EXPECT_EQ(maskdic_count(), 0);
    EXPECT_EQ(maskdic_ready(), 0);
}

TEST_F(SampleCopy, StartUpMergesTheUserIrregularFormsAndShutDownDropsThem)
{
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
    for (const char *f : {"learnt", "spelt", "dreamt", "leapt", "spake"})
        EXPECT_TRUE(irregular(f)) << f;
    EXPECT_EQ(mirg_num, mirg_sysnum + 9);
    EXPECT_EQ(ejmtdic_terminate(), 0);
    EXPECT_EQ(mirg_rec, mirg_sysrec);
    EXPECT_EQ(mirg_num, mirg_sysnum);
    EXPECT_FALSE(irregular("learnt"));
}

// The merged forms reach the analysis of a word: the user's irregular
// past and participle lead to the base form's entry.
TEST_F(SampleCopy, AUserIrregularFormIsAnalysedAsItsBaseForm)
{
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
    struct wcase {
        const char *form, *base;
    } cases[] = {{"learnt", "learn"}, {"spelt", "spell"}, {"dreamt", "dream"}, {"leapt", "leap"}, {"spake", "speak"}};
    for (const wcase &c : cases) {
        SCOPED_TRACE(c.form);
        ASSERT_EQ(mana_word(c.form), 0);
        std::vector<std::string> got;
        for (int i = 1; i < swnum; ++i)
            if (swlist[i].dref)
                got.push_back(std::string(swlist[i].word) + "/" + swlist[i].pos);
        ASSERT_FALSE(got.empty());
        for (const std::string &g : got) {
            EXPECT_EQ(g.substr(0, g.find('/')), c.base);
            EXPECT_TRUE(g.find("/ps") != std::string::npos || g.find("/pp") != std::string::npos) << g;
        }
    }
}

TEST_F(SampleCopy, ACutIrregularFileFailsStartUpWith214AMissingOneIsFine)
{
    std::string irg = d / "dic/ejuser.eud.irg";
    std::string whole;
    {
        std::ifstream f(irg, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(f), {});
    }
    ASSERT_GT(whole.size(), 40u);
    ejt::write_file(irg, whole.substr(0, whole.size() - 7));
    ejmtdic_enable_morphana();
    EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 214);
    EXPECT_EQ(ejmtdic_get_last_error(), 214);
    EXPECT_EQ(ejmtdic_done_init(), 1);
    EXPECT_EQ(mirg_rec, mirg_sysrec);
    ejmtdic_terminate();
    fs::remove(irg);
    ejmtdic_enable_morphana();
    EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 0);
    EXPECT_EQ(ejmtdic_get_last_error(), 0);
    EXPECT_FALSE(irregular("learnt"));
}

// The display refuses with -2 when the priority dictionary cannot be
// re-read, here because another process holds its writer lock.
TEST_F(SampleCopy, DisplayRefusesWhileThePriorityDictionaryCannotBeReread)
{
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
    lkwait saved = lkwaits;
    lkwaits.limit_ms = 300;
    std::string pri = d / "dic/ejuser.pri";
    ejt::gate held, done;
    pid_t h = ejt::spawn([&] {
        rwlk_term();
        rwlk_init();
        if (rwlk_lock(RWLK_PRI, pri.c_str(), 1))
            return 1;
        held.raise();
        done.wait();
        return 0;
    });
    ASSERT_TRUE(held.wait());
    char *out = nullptr;
    EXPECT_EQ(ejmtdic_dic_show("that", &out), -2);
    EXPECT_EQ(ejmtdic_get_last_error(), 104);
    done.raise();
    EXPECT_EQ(ejt::reap(h), 0);
    EXPECT_NE(ejmtdic_dic_show("that", &out), -2);
    lkwaits = saved;
}

TEST_F(SampleCopy, MissingUserFilesDoNotStopStartUp)
{
    fs::remove(d / "dic/ejuser.pri");
    fs::remove(d / "dic/ejmask.dic");
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
    EXPECT_EQ(prd_count(), 0);
    EXPECT_EQ(maskdic_count(), 0);
    EXPECT_EQ(maskdic_ready(), 1);
    // The first change creates each file beside the user dictionary.
    EXPECT_EQ(prd_op(1, "that", "cjs"), 0);
    EXPECT_EQ(maskdic_op("no", "adv", "", 2), 0);
    EXPECT_TRUE(fs::exists(d / "dic/ejuser.pri"));
    EXPECT_TRUE(fs::exists(d / "dic/ejmask.dic"));
}

TEST_F(SampleCopy, UnreadableUserFilesFailStartUp)
{
    struct bad {
        const char *file;
        int code;
    } cases[] = {{"ejuser.pri", 231}, {"ejmask.dic", 312}};
    for (const bad &c : cases) {
        SCOPED_TRACE(c.file);
        fs::copy_file(std::string(EJ_BINARY_DIR) + "/sample/" + c.file, d / "keep", fs::copy_options::overwrite_existing);
        fs::resize_file(d / ("dic/" + std::string(c.file)), size_t{17} << 20);  // larger than any such file
        ejmtdic_enable_morphana();
        EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), c.code);
        EXPECT_EQ(ejmtdic_get_last_error(), c.code);
        ejmtdic_terminate();
        fs::copy_file(d / "keep", d / ("dic/" + std::string(c.file)), fs::copy_options::overwrite_existing);
    }
    // A failed start-up keeps what it had taken until a start-up succeeds:
    // one on the mended folder does, and the shut-down after the test then
    // leaves nothing behind for the next one.
    ejmtdic_enable_morphana();
    EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
}

} // namespace
