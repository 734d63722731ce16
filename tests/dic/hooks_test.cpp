// The learning and priority hooks: file names beside the user dictionary,
// the priority mark update, the re-read answer and the stubs.
#include <cstring>
#include <string>

#include "dic/dhooks.h"
#include "dic/prd_support.h"

namespace {

struct Hooks : ejt::RcFixture {};

TEST_F(Hooks, FileNamesUseTheFirstUserFolder)
{
    struct namecase {
        // An empty string stands for an unset variable, so the loop removes it from the
        // environment instead of setting it to "".
        const char *userpath;  // EJPATH_USER ("" unset)
        const char *base;      // EJPATH ("" unset)
        const char *pri;
    } cases[] = {
        {"/u/a", "", "/u/a/ejuser.pri"},
        {"/u/a/", "", "/u/a/ejuser.pri"},
        {"/u/a;/u/b", "", "/u/a/ejuser.pri"},
        {";/u/b;/u/c", "", "/u/b/ejuser.pri"},
        {"", "/base", "/base/ejuser.pri"},
        {"", "", "ejuser.pri"},
    };
    for (const namecase &c : cases) {
        SCOPED_TRACE(c.userpath);
        // Both variables are set or removed on every pass, so no case sees a value left by the one
        // before.
        for (auto [n, v] : {std::pair{"EJPATH_USER", c.userpath}, std::pair{"EJPATH", c.base}}) {
            if (v[0])
                setenv(n, v, 1);
            else
                unsetenv(n);
        }
        EXPECT_STREQ(dpri_fname("ejuser"), c.pri);
        // The .tem name must differ from the .pri name only in its last three characters:
        // "/u/a/ejuser.pri" gives "/u/a/ejuser.tem".
        std::string tem = c.pri;
        tem.replace(tem.size() - 3, 3, "tem");
        EXPECT_STREQ(dtem_fname("ejuser"), tem.c_str());
    }
    unsetenv("EJPATH");
}

TEST_F(Hooks, BothNamesShareOneBuffer)
{
    setenv("EJPATH_USER", "/u", 1);
    const char *tem = dtem_fname("ejuser");
    const char *pri = dpri_fname("ejuser");
    // This compares addresses, not text: the second call has overwritten the first result, so tem
    // now reads as the .pri name. A caller that needs both names must copy the first.
    EXPECT_EQ(tem, pri);
    EXPECT_STREQ(tem, "/u/ejuser.pri");
    // A name that cannot fit gives "".
    std::string huge(5000, 'x');
    EXPECT_STREQ(dpri_fname(huge.c_str()), "");
}

TEST_F(Hooks, PriorityUpdateDeletesOnlyForALeadingBlank)
{
    ASSERT_EQ(dpri_open(pri.c_str()), 0);
    struct upd {
        const char *flag;
        // The order matters, as each case starts from the pair the previous one left: "*" enters
        // it, " " removes it, "" enters it again. " *" removes it because only the first character
        // counts, and "x " keeps it.
        int found;  // the pair afterwards
    } cases[] = {{"*", 1}, {" ", 0}, {"", 1}, {" *", 0}, {nullptr, 1}, {"x ", 1}};
    for (const upd &c : cases) {
        SCOPED_TRACE(c.flag ? c.flag : "null");
        EXPECT_EQ(dpri_update("that", "cjs", c.flag), 0);
        EXPECT_EQ(prd_op(3, "that", "cjs"), c.found);
    }
    // A failed change answers -1.
    std::string longword(300, 'w');
    EXPECT_EQ(dpri_update(longword.c_str(), "n", "*"), -1);
    EXPECT_EQ(dpri_close(nullptr, 0), 0);
    // Closing empties the table, and an update after it is refused with -1.
    EXPECT_EQ(prd_count(), 0);
    EXPECT_EQ(dpri_update("that", "cjs", "*"), -1);
}

TEST_F(Hooks, StubsAnswerNothing)
{
    // The preset text shows that the stub leaves the caller's buffer untouched.
    char out[8] = "keep";
    EXPECT_EQ(tdstub_ref("run", "vt", out, sizeof out), 0);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(dspstub("run", "vt"), 0);
    EXPECT_EQ(addstub("run", "vt", "走る"), 0);
    delstub("run", "vt");
    updstub("run", "vt");
    EXPECT_EQ(opnstub(), 0);
    EXPECT_EQ(clsstub(), 0);
    EXPECT_EQ(fldstub_a("run", "vt"), 0);
    EXPECT_EQ(fldstub_b("run", "vt"), 0);
    EXPECT_EQ(tststub_a(), 0);
    EXPECT_EQ(tststub_b(), 0);
    EXPECT_EQ(dtem_open(), 0);
    EXPECT_EQ(dtem_close("x"), 0);
    EXPECT_EQ(dtem_inuse("x"), 0);
    EXPECT_EQ(dtem_hook(), 0);
    // With nothing open the re-read has nothing to do.
    EXPECT_EQ(dpri_reload(nullptr), 0);
}

} // namespace
