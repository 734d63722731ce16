// Names and files from outside kept in their place: control names that
// would leave the dictionary folder, and a control file that is a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "ejmtdic.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

// A copy of the sample folder with a work folder beside it.
struct sample_copy {
    ejt::tmpdir d;
    std::string dic = d / "dic", key;
    sample_copy()
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
        fs::create_directories(d.path / "tmp");
        key = ejt::make_key({{"EJPATH", dic}, {"EJTMPDIR", d / "tmp"}, {"EJLOCKDIR", d / "tmp"}});
    }
};

TEST(Hardening, ControlNamesLeavingTheFolderAreRefused)
{
    sample_copy s;
    std::string outside = s.d / "out.ctl";
    ejt::write_file(outside, "DICT_USER gone\n");
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(s.key.c_str(), 0), 0) << ejmtdic_get_last_error();
    for (const char *bad : {"../out", "tmp/../../out", "..\\out", ".out"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ejmtdic_change_custom_name(bad), 215);
        EXPECT_EQ(ejmtdic_get_last_error(), 215);
        EXPECT_EQ(ejmtdic_set_custom_name(bad), 215);
    }
    // The file outside was neither read (its repair would rewrite it) nor
    // written.
    EXPECT_EQ(ejt::read_file(outside), "DICT_USER gone\n");
    // A good name still works.
    ejt::write_file(s.dic + "/mine.ctl", "DICT_USER ejuser\n");
    EXPECT_EQ(ejmtdic_change_custom_name("mine"), 0);
    EXPECT_EQ(ejmtdic_terminate(), 0);
    ejmtdic_set_custom_name("custom");
}

TEST(Hardening, ControlFileThatIsALinkStaysALink)
{
    sample_copy s;
    std::string real = s.d / "elsewhere/real.ctl";
    ejt::write_file(real, "DICT_USER gone\n");
    ASSERT_EQ(::symlink(real.c_str(), (s.dic + "/custom.ctl").c_str()), 0);
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(s.key.c_str(), 0), 0) << ejmtdic_get_last_error();
    EXPECT_EQ(ejmtdic_terminate(), 0);
    // The repair wrote the link's target; the link is still there.
    struct stat st;
    ASSERT_EQ(::lstat((s.dic + "/custom.ctl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string text = ejt::read_file(real);
    EXPECT_NE(text.find("DICT_USER\tejuser\n"), std::string::npos) << text;
    for (const auto &e : fs::directory_iterator(s.d / "elsewhere"))
        EXPECT_EQ(e.path().filename(), "real.ctl");
    // An edit of the target is seen by the next start-up.
    ejt::write_file(real, "DICT_USER ejuser\nTECH_FIELD Medicine\n");
    ASSERT_EQ(ejmtdic_initialize(s.key.c_str(), 0), 0);
    EXPECT_EQ(ejmtdic_terminate(), 0);
    EXPECT_EQ(ejt::read_file(real), "DICT_USER ejuser\nTECH_FIELD Medicine\n");
}

} // namespace
