// Search paths: the order of ';' lists, the fall-back to EJPATH, absolute
// names, bounded path buffers, and the failure log's lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfg_fixture.h"
#include "env/cpath.h"
#include "env/dsw.h"
#include "env/rval.h"
#include "plat/plat_testing.h"

using namespace cfgt;

namespace {

class SearchPaths : public ::testing::Test {
protected:
    tempdir tmp;
    void SetUp() override
    {
        rclrkey();
        clear_cfg_env();
        sysmode = 0;
    }
    void TearDown() override { clear_cfg_env(); }
    std::string log() { return read_file(tmp / "fail.log"); }
};

struct order_case {
    const char *list;       // value of EJPATH_USER, folders relative to the temp folder
    const char *present;    // folders holding the file, ',' separated
    const char *found;      // folder expected in the result ("" = not found)
};

const order_case order_cases[] = {
    {"a;;b", "b", "b"},
    {"a;;b", "a,b", "a"},
    {";a;b;", "b", "b"},
    {"a/;b", "a", "a"},
    {"a;b", "", ""},
    {"a;dirf;b", "b", "b"},    // a folder named like the file is passed over
};

// A file found in a search folder lies in that folder once links are
// resolved: a name whose folder part leads out is not found there, while
// a file that is itself a link to elsewhere, or lies in a sub-folder, is.
TEST_F(SearchPaths, FoundFilesStayInTheirFolder)
{
    write_file(tmp / "base/in.txt", "in");
    write_file(tmp / "base/sub/deep.txt", "deep");
    write_file(tmp / "outside/out.txt", "out");
    std::filesystem::create_directory_symlink(tmp / "outside", tmp / "base/away");
    std::filesystem::create_symlink(tmp / "outside/out.txt", tmp / "base/link.txt");
    put_env("EJPATH", tmp / "base");
    struct {
        const char *name;
        bool found;
    } cases[] = {
        {"in.txt", true},  {"sub/deep.txt", true}, {"link.txt", true},
        {"../outside/out.txt", false}, {"away/out.txt", false}, {"sub/../../outside/out.txt", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char out[4096];
        EXPECT_EQ(cfindfile(c.name, out), c.found ? 1 : 0);
    }
}

TEST_F(SearchPaths, ListsAreSearchedInOrder)
{
    for (const order_case &c : order_cases) {
        SCOPED_TRACE(c.list);
        std::filesystem::remove_all(tmp / "d");
        std::string list;
        for (std::string_view rest = c.list;;) {
            size_t cut = rest.find(';');
            std::string_view e = rest.substr(0, cut);
            if (!e.empty())
                list += (tmp / "d/") + std::string(e);
            if (cut == std::string_view::npos)
                break;
            list += ';';
            rest.remove_prefix(cut + 1);
        }
        std::filesystem::create_directories(tmp / "d/a");
        std::filesystem::create_directories(tmp / "d/b");
        std::filesystem::create_directories(tmp / "d/dirf/f.dat");
        for (std::string_view rest = c.present; !rest.empty();) {
            size_t cut = rest.find(',');
            write_file(tmp / ("d/" + std::string(rest.substr(0, cut)) + "/f.dat"), "x");
            rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        }
        put_env("EJPATH_USER", list);
        char out[512];
        int found = cfindfile_k("f.dat", out, CPATH_USER);
        if (*c.found) {
            EXPECT_EQ(found, 1);
            EXPECT_EQ(std::string(out), tmp / ("d/" + std::string(c.found) + "/f.dat"));
        } else {
            EXPECT_EQ(found, 0);
        }
    }
}

TEST_F(SearchPaths, KindsFallBackToTheBasePath)
{
    write_file(tmp / "base/f.dat", "x");
    put_env("EJPATH", tmp / "base");
    char out[512];
    for (int kind : {CPATH_BASE, CPATH_TECH, CPATH_USER, CPATH_CTL}) {
        EXPECT_EQ(cfindfile_k("f.dat", out, kind), 1) << kind;
        EXPECT_EQ(std::string(out), tmp / "base/f.dat");
    }
    put_env("EJPATH_TECH", "");
    EXPECT_EQ(cfindfile_k("f.dat", out, CPATH_TECH), 1);
    put_env("EJPATH_TECH", tmp / "tech");
    EXPECT_EQ(cfindfile_k("f.dat", out, CPATH_TECH), 0);
    EXPECT_EQ(cfindfile("f.dat", out), 1);
}

TEST_F(SearchPaths, DirectionsReadTheirOwnValues)
{
    put_env("EJPATH", "ej");
    put_env("JEPATH", "je");
    put_env("CJPATH", "cj");
    put_env("JEPATH_USER", "jeuser");
    EXPECT_STREQ(cgetpath(0, CPATH_USER), "ej");
    EXPECT_STREQ(cgetpath(1, CPATH_USER), "jeuser");
    EXPECT_STREQ(cgetpath(2, CPATH_USER), "jeuser");
    EXPECT_STREQ(cgetpath(1, CPATH_TECH), "je");
    EXPECT_STREQ(cgetpath(2, CPATH_TECH), "cj");
    EXPECT_STREQ(cgetpath(0, 7), "ej");
    ::unsetenv("EJPATH");
    EXPECT_EQ(cgetpath(0, CPATH_CTL), nullptr);
}

TEST_F(SearchPaths, AbsoluteNamesAreTriedAfterTheList)
{
    write_file(tmp / "abs/f.dat", "x");
    write_file(tmp / "list" + tmp.str() + "/abs/f.dat", "y");
    put_env("EJPATH", tmp / "empty");
    char out[1024];
    std::string abs = tmp / "abs/f.dat";
    EXPECT_EQ(cfindfile(abs.c_str(), out), 1);
    EXPECT_EQ(std::string(out), abs);
    // A folder of the list that holds the name below it comes first.
    put_env("EJPATH", tmp / "list");
    EXPECT_EQ(cfindfile(abs.c_str(), out), 1);
    EXPECT_EQ(std::string(out), (tmp / "list") + "/" + abs);
}

TEST_F(SearchPaths, WithoutAnyPathTheNameIsOpenedAsGiven)
{
    write_file(tmp / "f.dat", "x");
    put_env("INIT_LOG_FILE", tmp / "fail.log");
    std::string name = tmp / "f.dat";
    char out[1024];
    EXPECT_EQ(cfindfile(name.c_str(), out), 1);
    EXPECT_EQ(std::string(out), name);
    EXPECT_EQ(cfindfile("no-such-file.dat", out), 0);
    EXPECT_STREQ(out, "no-such-file.dat");
    EXPECT_EQ(log(), "no-such-file.dat\n");
}

TEST_F(SearchPaths, FailureLogGetsTheLastPathTriedPerFailure)
{
    put_env("EJPATH_USER", (tmp / "a") + ";" + (tmp / "b/"));
    put_env("EJPATH", tmp / "base");
    put_env("INIT_LOG_FILE", tmp / "fail.log");
    char out[512];
    EXPECT_EQ(cfindfile_k("one.dic", out, CPATH_USER), 0);
    EXPECT_EQ(std::string(out), tmp / "b/one.dic");
    EXPECT_EQ(cfindfile("two.dic", out), 0);
    FILE *fp = copenfile("three.dic");
    EXPECT_EQ(fp, nullptr);
    EXPECT_EQ(log(), (tmp / "b/one.dic") + "\n" + (tmp / "base/two.dic") + "\n" +
                         (tmp / "base/three.dic") + "\n");
    write_file(tmp / "b/one.dic", "x");
    EXPECT_EQ(cfindfile_k("one.dic", out, CPATH_USER), 1);
    EXPECT_EQ(log().size(), (3 * tmp.str().size()) + std::strlen("/b/one.dic\n/base/two.dic\n/base/three.dic\n"));
}

// A file that is there but cannot be opened is logged as that file with
// what the system said, never as the last path tried; an optional file
// that is simply absent is logged as every other (the host knows which
// files it can do without).
TEST_F(SearchPaths, FilesThatAreThereButCannotBeOpenedAreLoggedWithTheReason)
{
    put_env("EJPATH_USER", (tmp / "a") + ";" + (tmp / "b"));
    put_env("INIT_LOG_FILE", tmp / "fail.log");
    std::filesystem::create_directories(tmp / "a/folder.dic");   // a folder where a file should be
    write_file(tmp / "a/denied.dic", "x");
    write_file(tmp / "b/later.dic", "x");
    const struct {
        const char *name;
        int inject;            // errno of an injected failure of the first open, 0 none
        int found;
        std::string out, line; // the path given back and the log line ("" none)
    } cases[] = {
        {"folder.dic", 0, 0, tmp / "a/folder.dic", (tmp / "a/folder.dic") + "\tis a directory\n"},
        {"denied.dic", EACCES, 0, tmp / "a/denied.dic", (tmp / "a/denied.dic") + "\tpermission denied\n"},
        {"later.dic", EACCES, 1, tmp / "b/later.dic", ""},   // a blocked candidate is passed over: b/ serves
        {"absent.dic", 0, 0, tmp / "b/absent.dic", (tmp / "b/absent.dic") + "\n"},
        {"denied.dic", ENOENT, 0, tmp / "b/denied.dic", (tmp / "b/denied.dic") + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.inject));
        std::filesystem::remove(tmp / "fail.log");
        char out[512];
        if (c.inject)
            plat_inject_fail(PLAT_OPEN, 1, c.inject);
        int found = cfindfile_k(c.name, out, CPATH_USER);
        plat_inject_reset();
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(std::string(out), c.out);
        EXPECT_EQ(log(), c.line);
    }
    std::filesystem::remove(tmp / "fail.log");
    EXPECT_EQ(clogfail_why("p", ""), 0);
    EXPECT_EQ(clogfail_why("q", nullptr), 0);
    EXPECT_EQ(clogfail_why("r", "why"), 0);
    EXPECT_EQ(log(), "p\nq\nr\twhy\n");
}

TEST_F(SearchPaths, NoLogWithoutInitLogFile)
{
    put_env("EJPATH", tmp / "base");
    char out[512];
    EXPECT_EQ(cfindfile("x.dic", out), 0);
    EXPECT_EQ(clogfail("x"), 1);
    put_env("INIT_LOG_FILE", "");
    EXPECT_EQ(clogfail("x"), 1);
    put_env("INIT_LOG_FILE", tmp / "no/such/folder/log");
    EXPECT_EQ(clogfail("x"), 1);
    EXPECT_FALSE(std::filesystem::exists(tmp / "fail.log"));
}

TEST_F(SearchPaths, CandidatesLongerThanTheBufferAreSkipped)
{
    std::string longdir = tmp / std::string(200, 'L');
    write_file(longdir + "/f.dat", "x");
    write_file(tmp / "s/f.dat", "x");
    put_env("EJPATH", longdir + ";" + (tmp / "s"));
    std::string want = tmp / "s/f.dat";
    std::vector<char> out(want.size() + 1, '#');
    out.push_back('!');   // guard byte beyond the size given
    EXPECT_EQ(cfindfile("f.dat", out.data(), want.size() + 1), 1);
    EXPECT_EQ(std::string(out.data()), want);
    EXPECT_EQ(out.back(), '!');
    // Nothing fits: not found, and the buffer stays terminated.
    char tiny[4];
    EXPECT_EQ(cfindfile("f.dat", tiny), 0);
    EXPECT_EQ(std::strlen(tiny), 0u);
}

} // namespace
