// A fault inside an export's worker comes back as the export's fault
// result with error 102, and the engine goes on working.
#include <gtest/gtest.h>

#include <filesystem>

#include "ejmtdic.h"
#include "plat/plat_guard.h"
#include "support/testenv.h"

namespace {

TEST(Fault, BadResultPointerInsideAnalysis)
{
    // Without the guard the write through the bad pointer would end the whole test process.
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    ejt::tmpdir d;
    std::string key = ejt::make_key({{"EJPATH", std::string(EJ_BINARY_DIR) + "/sample"},
                                     {"EJTMPDIR", d.str()}, {"EJLOCKDIR", d.str()}});
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
    marec *recs;
    uint8_t *path;
    char *marked;
    // Not null, but within the lowest page, which is normally unmapped, so a write there faults
    // instead of damaging live data.
    int *bad = reinterpret_cast<int *>(16);
    EXPECT_EQ(ejmtdic_exec_morphana("A text.", bad, &recs, &path, &marked), 1);
    EXPECT_EQ(ejmtdic_get_last_error(), 102);
    int n = -1;
    // The same text with a good pointer: success here shows that the fault left the engine usable,
    // and the 102 is cleared.
    EXPECT_EQ(ejmtdic_exec_morphana("A text.", &n, &recs, &path, &marked), 0);
    EXPECT_EQ(ejmtdic_get_last_error(), 0);
    EXPECT_EQ(ejmtdic_terminate(), 0);
    EXPECT_EQ(ejmtdic_done_init(), 1);
}

} // namespace

namespace {

TEST(Fault, PcstringBadHandleAnswersMinusFourAndRecordsNothing)
{
    char out[512];
    // Stands before the skip because a null handle must give -4 even in a build without the guard.
    EXPECT_EQ(ejmtdic_pcstring(nullptr, "tns", out), -4);
    if (!plat_guard_enabled())
        GTEST_SKIP() << "fault guard is built out";
    ejmtdic_trans("x");  // clears the last error
    EXPECT_EQ(ejmtdic_pcstring(reinterpret_cast<const uint16_t *>(8), "tns", out), -4);
    // Unlike exec_morphana, whose fault records 102, this export reports a fault by its result
    // alone.
    EXPECT_EQ(ejmtdic_get_last_error(), 0);
}

} // namespace
