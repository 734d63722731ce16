// The dictionary settings: the start-up check and repair on prepared
// folders of empty placeholder dictionaries (one table, with the control
// file's bytes afterwards), the control-file lock around load and save,
// names, and the list of dictionaries in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "cfg_fixture.h"
#include "ejmtdic.h"
#include "env/custom.h"
#include "env/denv.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/dsw.h"
#include "env/lk_testing.h"
#include "env/rval.h"
#include "env/rwlk.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"
#include "support/lockenv.h"
#include "support/sweep.h"
#include "support/testenv.h"

using namespace cfgt;

namespace {

// The settings in the test dictionary, in the order the control file is
// written (name order), with their defaults.
const std::vector<std::pair<std::string, std::string>> dict_settings = {
    {"CORPUS_DB", "_Null_"},  {"DICT_COMM_OPTIONAL", "_Null_"}, {"DICT_KYOKI", "_Null_"},
    {"DICT_PTN", "_Null_"},   {"DICT_TECH", "plindor"},         {"DICT_TECH_OPTIONAL", "_Null_"},
    {"DICT_TM", "_Null_"},    {"DICT_TM_SYS", "_Null_"},        {"DICT_USER", "ejuser"},
    {"DICT_USER_OPTIONAL", "_Null_"},
};

// The control file the engine writes for these values (defaults elsewhere).
std::string ctltext(const std::map<std::string, std::string> &v)
{
    std::string t;
    for (const auto &[name, def] : dict_settings) {
        auto it = v.find(name);
        t += name + "\t" + (it == v.end() ? def : it->second) + "\n";
    }
    return t;
}

using settings = std::map<std::string, std::string>;

struct repair_case {
    const char *name;
    std::vector<std::string> files;  // placeholder files under the folder
    settings ctl;                    // the control file's values
    int result;
    bool rewritten;                  // the control file was written back
    settings after;                  // its values then
};

// A main value and an optional list of about 100 and 170 bytes: together
// longer than any fixed field of the check.
std::string gones(const char *prefix, const char *last)
{
    std::string s;
    for (int i = 0; i < 25; ++i)
        s += prefix + std::to_string(i) + "/";
    return s + last;
}
const std::string longtech = gones("g", "tech");
const std::string longopt = gones("gone", "o2");

const repair_case repair_cases[] = {
    {"everything present", {"tech.etd", "ejuser.eud"}, {{"DICT_TECH", "tech"}}, 0, false, {}},
    {"missing optional technical dictionary",
     {"tech.etd", "ejuser.eud"},
     {{"DICT_TECH", "tech"}, {"DICT_TECH_OPTIONAL", "gone"}},
     0,
     true,
     {{"DICT_TECH", "tech"}}},
    {"first kept optional becomes the technical dictionary",
     {"o2.etd", "o3.etd", "ejuser.eud"},
     {{"DICT_TECH", "tech"}, {"DICT_TECH_OPTIONAL", "o1/o2/o3"}},
     0,
     true,
     {{"DICT_TECH", "o2"}, {"DICT_TECH_OPTIONAL", "o3"}}},
    {"long optional list has no fixed buffer",
     {"tech.etd", "o2.etd", "ejuser.eud"},
     {{"DICT_TECH", longtech}, {"DICT_TECH_OPTIONAL", longopt}},
     0,
     true,
     {{"DICT_TECH", "tech"}, {"DICT_TECH_OPTIONAL", "o2"}}},
    {"default technical dictionary",
     {"plindor.etd", "ejuser.eud"},
     {{"DICT_TECH", "tech"}, {"DICT_TECH_OPTIONAL", "o1"}},
     0,
     true,
     {}},
    {"no technical dictionary at all", {"ejuser.eud"}, {{"DICT_TECH", "tech"}}, 319, false, {}},
    {"first user dictionary on disk, case kept",
     {"plindor.etd", "beta.eud", "Zed.eud", "a.b.eud", "sixteen_letters_.eud"},
     {{"DICT_USER", "gone"}, {"DICT_USER_OPTIONAL", "gone2"}},
     0,
     true,
     {{"DICT_USER", "Zed"}}},
    {"no user dictionary at all", {"plindor.etd"}, {}, 319, false, {}},
    {"read-write optional tested without its suffix",
     {"plindor.etd", "ejuser.eud", "x.eud"},
     {{"DICT_USER_OPTIONAL", "x(open=rw)/gone"}},
     0,
     true,
     {{"DICT_USER_OPTIONAL", "x(open=rw)"}}},
    {"missing pattern and co-occurrence dictionaries",
     {"plindor.etd", "ejuser.eud", "k.ekd"},
     {{"DICT_PTN", "p"}, {"DICT_KYOKI", "k"}},
     0,
     true,
     {{"DICT_PTN", "_Null_"}, {"DICT_KYOKI", "k"}}},
    {"missing co-occurrence dictionary",
     {"plindor.etd", "ejuser.eud"},
     {{"DICT_KYOKI", "k"}},
     0,
     true,
     {}},
    {"names that would leave the folder or carry a dot",
     {"plindor.etd", "ejuser.eud", "../outside.epd", "../outside.ekd", "a.b.etd"},
     {{"DICT_PTN", "../outside"}, {"DICT_KYOKI", "../outside"}, {"DICT_TECH", "a.b"}},
     0,
     true,
     {}},
    {"translation memories of both forms",
     {"plindor.etd", "ejuser.eud", "tm2_usr/m1.tmd", "m2.etm", "tm2_sys/s.tmd"},
     {{"DICT_TM", "m1/m2"}, {"DICT_TM_SYS", "s"}},
     0,
     false,
     {}},
    {"missing translation memories",
     {"plindor.etd", "ejuser.eud", "m1.etm"},
     {{"DICT_TM", "m1/gone"}, {"DICT_TM_SYS", "s"}},
     0,
     true,
     {{"DICT_TM", "m1"}, {"DICT_TM_SYS", "_Null_"}}},
};

class DictSettings : public ::testing::Test {
protected:
    tempdir tmp;
    ejt::lockenv locks{tmp / "locks"};
    std::string ctl;

    void SetUp() override
    {
        rclrkey();
        clear_cfg_env();
        ::unsetenv("CHK_CDB_DIR");
        sysmode = 0;
        dset_lockmode(0);
        derr_clear();
        std::string src;
        for (const auto &[name, def] : dict_settings)
            src += name + " " + def + "\n";
        write_file(tmp / "settings.txt", src);
        fs::create_directories(tmp / "base/tm2_usr");
        ASSERT_EQ(ejdata_custom(tmp / "settings.txt", tmp / "base/ejcustom.dic"), 0);
        fs::create_directories(tmp / "base/tm2_usr");
        put_env("EJPATH", tmp / "base");
        ctl = tmp / "base/custom.ctl";
    }
    void TearDown() override
    {
        dlk_release_all();
        cfree_env();
        denv_dicfree();
        clear_cfg_env();
        ::unsetenv("CHK_CDB_DIR");
    }
    std::string get(const char *name)
    {
        char out[CENV_VALSZ];
        cget_env(name, out);
        return out;
    }
};

TEST_F(DictSettings, CheckRepairsTheSettings)
{
    for (const repair_case &c : repair_cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp / "dics");
        fs::create_directories(tmp / "dics/tm2_usr");
        put_env("EJPATH_TECH", tmp / "dics");
        put_env("EJPATH_USER", tmp / "dics");
        for (const std::string &f : c.files)
            write_file(f.rfind("tm2_sys/", 0) == 0 ? tmp / ("base/" + f) : tmp / ("dics/" + f), "");
        std::string before = ctltext(c.ctl);
        write_file(ctl, before);
        derr_clear();
        ASSERT_EQ(denv_load(ctl.c_str()), 0);
        EXPECT_EQ(denv_check(ctl.c_str()), c.result);
        EXPECT_EQ(derr_get(), c.result);
        EXPECT_EQ(read_file(ctl), c.rewritten ? ctltext(c.after) : before);
        EXPECT_EQ(denv_repaired(), c.rewritten ? 1 : 0);
        fs::remove_all(tmp / "base/tm2_sys");
    }
}

TEST_F(DictSettings, StartUpChecksAndRepairs)
{
    fs::create_directories(tmp / "tmp");
    fs::remove_all(tmp / "base/tm2_usr");
    std::string key = ejt::make_key({{"EJPATH", tmp / "base"}, {"EJTMPDIR", tmp / "tmp"}});
    ejmtdic_enable_morphana();
    EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 321);
    EXPECT_EQ(ejmtdic_get_last_error(), 321);
    fs::create_directories(tmp / "base/tm2_usr");
    EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 319);
    EXPECT_EQ(ejmtdic_get_last_error(), 319);
    // Placeholders pass the check (and fail later, when they are opened):
    // the missing user dictionary is replaced in the table, but the
    // start-up fails, so the control file stays as it was.
    write_file(tmp / "base/plindor.etd", "");
    write_file(tmp / "base/mine.eud", "");
    write_file(ctl, ctltext({{"DICT_USER", "gone"}}));
    int rc = ejmtdic_initialize(key.c_str(), 0);
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, 319);
    EXPECT_NE(rc, 321);
    EXPECT_EQ(read_file(ctl), ctltext({{"DICT_USER", "gone"}}));
    EXPECT_EQ(ejmtdic_terminate(), 0);
    rclrkey();
}

TEST_F(DictSettings, RequiredFolders)
{
    write_file(tmp / "base/plindor.etd", "");
    write_file(tmp / "base/ejuser.eud", "");
    ASSERT_EQ(denv_load(nullptr), 0);
    EXPECT_EQ(denv_check(ctl.c_str()), 0);
    put_env("CHK_CDB_DIR", "1");
    EXPECT_EQ(denv_check(ctl.c_str()), 321);
    fs::create_directories(tmp / "base/corpus_db");
    derr_clear();
    EXPECT_EQ(denv_check(ctl.c_str()), 0);
    fs::remove_all(tmp / "base/tm2_usr");
    EXPECT_EQ(denv_check(ctl.c_str()), 321);
    EXPECT_EQ(derr_get(), 321);
}

TEST_F(DictSettings, FailedSaveIsNotMarkedRepaired)
{
    write_file(tmp / "base/plindor.etd", "");
    write_file(tmp / "base/ejuser.eud", "");
    std::string before = ctltext({{"DICT_PTN", "gone"}});
    write_file(ctl, before);
    ASSERT_EQ(denv_load(ctl.c_str()), 0);
    plat_inject_fail(PLAT_RENAME, 1, EIO);
    EXPECT_EQ(denv_check(ctl.c_str()), 0);
    EXPECT_EQ(denv_repaired(), 0);
    EXPECT_EQ(read_file(ctl), before);
    EXPECT_EQ(get("DICT_PTN"), "_Null_");
    plat_inject_reset();
    EXPECT_EQ(denv_save(ctl.c_str()), 0);
    EXPECT_EQ(read_file(ctl), ctltext({}));
}

// Names in a folder that are neither the given files nor folders.
std::vector<std::string> strays(const std::string &dir, const std::vector<std::string> &keep)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (!e.is_directory() && std::find(keep.begin(), keep.end(), n) == keep.end())
            v.push_back(n);
    }
    return v;
}

// The settings loader with every call failing from some point on: the
// table holds the control file's values or, when the control file could
// not be read whole, the dictionary's defaults; or nothing, with 211 (104
// when the control file's lock could not be had).
TEST_F(DictSettings, LoadingFailsCleanlyWhereverACallFails)
{
    write_file(ctl, ctltext({{"DICT_TECH", "tech"}, {"DICT_USER", "mine"}}));
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        dset_lockmode(mode);
        ejt::sweep(
            [&] {
                cfree_env();
                derr_clear();
                for (const auto &n : strays(tmp / "base", {"ejcustom.dic", "custom.ctl"}))
                    fs::remove(tmp / ("base/" + n));
            },
            [&] { return denv_load(ctl.c_str()); },
            [&](uint64_t n, int rc) {
                if (n == 0) {
                    ASSERT_EQ(rc, 0);
                    EXPECT_EQ(get("DICT_TECH"), "tech");
                }
                // (A lock that could not be given back after a good load
                // is recorded, 104, without failing the load.)
                // (104 for a lock not had is recorded as 102 when the
                // system refused the lock file.)
                if (rc != 0) {
                    EXPECT_TRUE(derr_get() == rc || (rc == 104 && derr_get() == 102)) << derr_get();
                }
                if (rc == 0) {
                    std::string t = get("DICT_TECH"), u = get("DICT_USER");
                    bool from_ctl = t == "tech" && u == "mine";
                    bool defaults = t == "plindor" && u == "ejuser";
                    EXPECT_TRUE(from_ctl || defaults) << t << " " << u;
                } else {
                    EXPECT_TRUE(rc == 211 || (rc == 104 && mode == 1)) << rc;
                    EXPECT_EQ(cenv_count(), 0);
                }
            });
    }
}

// The control file's writer with every call failing from some point on:
// the file holds the old or the new text whole, never a mix, and a result
// of 0 means the new text.
TEST_F(DictSettings, SavingFailsCleanlyWhereverACallFails)
{
    std::string before = ctltext({{"DICT_TECH", "tech"}});
    std::string after = ctltext({{"DICT_TECH", "tech"}, {"DICT_USER", "mine"}});
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        dset_lockmode(mode);
        ejt::sweep(
            [&] {
                write_file(ctl, before);
                for (const auto &n : strays(tmp / "base", {"ejcustom.dic", "custom.ctl"}))
                    fs::remove(tmp / ("base/" + n));
                ASSERT_EQ(denv_load(ctl.c_str()), 0);
                ASSERT_EQ(cset_env("DICT_USER", "mine"), 1);
                derr_clear();
            },
            [&] { return denv_save(ctl.c_str()); },
            [&](uint64_t n, int rc) {
                std::string now = read_file(ctl);
                if (n == 0 || rc == 0) {
                    EXPECT_EQ(rc, 0);
                    EXPECT_EQ(now, after);
                } else {
                    EXPECT_TRUE(rc == -1 || (rc == 104 && mode == 1)) << rc;
                    EXPECT_TRUE(now == before || now == after) << now;
                }
            });
    }
}

TEST_F(DictSettings, LoadAndSaveWaitForTheControlFileLock)
{
    write_file(ctl, ctltext({{"DICT_TECH", "tech"}}));
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        dset_lockmode(mode);
        ejt::gate in, go;
        pid_t p = ejt::spawn([&] {
            rwlk_term();
            rwlk_init();
            rwlkent *h = nullptr;
            if (dlk_lock1(0, ctl.c_str(), 1, &h))
                return 1;
            in.raise();
            go.wait();
            return dlk_unlock1(0, ctl.c_str(), 1, &h) ? 2 : 0;
        });
        ASSERT_TRUE(in.wait());
        derr_clear();
        EXPECT_EQ(denv_load(ctl.c_str()), 104);
        EXPECT_EQ(derr_get(), 104);
        derr_clear();
        EXPECT_EQ(denv_save(ctl.c_str()), 104);
        go.raise();
        EXPECT_EQ(ejt::reap(p), 0);
        derr_clear();
        EXPECT_EQ(denv_load(ctl.c_str()), 0);
        EXPECT_EQ(get("DICT_TECH"), "tech");
        EXPECT_EQ(denv_save(ctl.c_str()), 0);
        EXPECT_FALSE(fs::exists(tmp / "base/C.tag-custom"));
    }
}

// Pauses of the lock waits, counted instead of slept.
int pauses = 0;
int count_pause(const struct timespec *, struct timespec *)
{
    ++pauses;
    return 0;
}

// Readers of the control file killed while they hold it leave their count
// in its tag; the next process that must rewrite the file (a start-up
// repair) finds no live holder and goes ahead at once, and its repair is
// written.  A live holder is never overridden, and a repair that cannot
// have the lock is reported.
TEST_F(DictSettings, KilledHoldersOfTheControlFileDoNotWedgeIt)
{
    write_file(tmp / "base/plindor.etd", "");
    write_file(tmp / "base/ejuser.eud", "");
    std::string ctag = tmp / "base/C.tag-custom";
    dset_lockmode(1);
    std::vector<pid_t> readers;
    for (int i = 0; i < 3; ++i) {
        ejt::gate in;
        pid_t p = ejt::spawn([&] {
            dlk_forget();
            rwlk_term();
            rwlk_init();
            rwlkent *h = nullptr;
            if (dlk_lock1(0, ctl.c_str(), 0, &h))
                return 1;
            in.raise();
            for (;;)
                ::pause();
        });
        ASSERT_TRUE(in.wait());
        readers.push_back(p);
    }
    ASSERT_EQ(read_file(ctag), std::string(1, '\3'));
    for (pid_t p : readers) {
        ::kill(p, SIGKILL);
        EXPECT_EQ(ejt::reap(p), 128 + SIGKILL);
    }
    EXPECT_EQ(read_file(ctag), std::string(1, '\3'));   // the dead count stays

    std::string before = ctltext({{"DICT_USER", "gone"}});
    write_file(ctl, before);
    pauses = 0;
    plat_vfs_cur.nanosleep = count_pause;
    derr_clear();
    int load = denv_load(ctl.c_str());
    int check = denv_check(ctl.c_str());
    int waited = pauses;
    plat_vfs_cur = plat_vfs_default;
    EXPECT_EQ(load, 0);
    EXPECT_EQ(check, 0);
    EXPECT_EQ(derr_get(), 0);
    EXPECT_LE(waited, 1);
    EXPECT_EQ(denv_repaired(), 1);
    EXPECT_EQ(read_file(ctl), ctltext({{"DICT_USER", "ejuser"}}));
    EXPECT_FALSE(fs::exists(ctag));

    // A full count of dead holders is started again, never wrapped.
    write_file(ctag, std::string(1, '\xff'));
    EXPECT_EQ(denv_load(ctl.c_str()), 0);
    EXPECT_FALSE(fs::exists(ctag));

    // A live sharer is waited for and not overridden: the repair that
    // cannot have the lock is reported, and the sharer's count is intact.
    ejt::gate in, go;
    pid_t live = ejt::spawn([&] {
        dlk_forget();
        rwlk_term();
        rwlk_init();
        rwlkent *h = nullptr;
        if (dlk_lock1(0, ctl.c_str(), 0, &h))
            return 1;
        in.raise();
        go.wait();
        return dlk_unlock1(0, ctl.c_str(), 0, &h) ? 2 : 0;
    });
    ASSERT_TRUE(in.wait());
    write_file(ctl, before);
    ASSERT_EQ(denv_load(ctl.c_str()), 0);
    plat_vfs_cur.nanosleep = count_pause;
    derr_clear();
    check = denv_check(ctl.c_str());
    plat_vfs_cur = plat_vfs_default;
    EXPECT_EQ(check, 104);
    EXPECT_EQ(derr_get(), 104);
    EXPECT_EQ(denv_repaired(), 0);
    EXPECT_EQ(read_file(ctl), before);
    EXPECT_EQ(read_file(ctag), std::string(1, '\1'));
    go.raise();
    EXPECT_EQ(ejt::reap(live), 0);
    EXPECT_FALSE(fs::exists(ctag));
}

TEST_F(DictSettings, DictionariesInUse)
{
    write_file(ctl, ctltext({{"DICT_TECH", "tech"},
                             {"DICT_TECH_OPTIONAL", "o1/o2"},
                             {"DICT_USER", "u"},
                             {"DICT_USER_OPTIONAL", "x(open=rw)"},
                             {"DICT_COMM_OPTIONAL", "c1"},
                             {"DICT_KYOKI", "k"}}));
    ASSERT_EQ(denv_load(ctl.c_str()), 0);
    ASSERT_EQ(denv_diclist(), 0);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"c", "ejcom"}, {"c1", "c1"}, {"t", "tech"}, {"t1", "o1"},
        {"t2", "o2"},   {"u", "u"},   {"u1", "x(open=rw)"}, {"k", "k"},
    };
    std::vector<std::pair<std::string, std::string>> got;
    for (int i = 0; const denvdic *d = denv_dicent(i); ++i)
        got.emplace_back(d->tag, d->name);
    EXPECT_EQ(got, want);
    EXPECT_EQ(denv_listfree(), 0);
    EXPECT_EQ(denv_dicent(0), nullptr);
}

TEST_F(DictSettings, Names)
{
    const std::pair<const char *, int> cases[] = {
        {"ejuser", 0},        {"fifteen_bytes__", 0}, {"sixteen_bytes___", 1}, {"", 1},
        {"a-b", 1},           {"a b", 1},             {"a.b", 1},              {"a/b", 1},
        {"a?", 1},            {"a*", 1},              {"a\\b", 1},             {"<DO-NOT-USE>", 1},
        {"\xb0\x2d" "a", 0},  // the second byte of a two-byte character is not a "-"
    };
    for (const auto &[name, want] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(denv_namechk(name), want);
    }
    EXPECT_STREQ(denv_kindfn(0, "DICT_USER"), "eud");
    EXPECT_STREQ(denv_kindfn(1, "DICT_TECH"), "jtd");
    EXPECT_EQ(denv_kindfn(0, "DICT_USER_OPTIONAL"), nullptr);
    std::string p;
    EXPECT_EQ(denv_dicpath("DICT_TECH_OPTIONAL", 0, "x", p), 1);
    EXPECT_EQ(denv_dicpath("DICT_PTN", 0, "../x", p), 1);
    EXPECT_EQ(denv_dicpath("DICT_KYOKI", 0, "", p), 1);
    ASSERT_EQ(denv_dicpath("DICT_TM_SYS", 0, "s", p), 0);
    EXPECT_EQ(p, tmp / "base/s.ets");
}

TEST_F(DictSettings, ListsOfAKind)
{
    for (const char *f : {"plindor.etd", "b.etd", "A.etd", "x.eud", "corpus_db/c.cdb", "tm2_usr/t.tmd", "u.etm"})
        write_file(tmp / ("base/" + std::string(f)), "");
    std::string out;
    EXPECT_EQ(denv_listkind("DICT_TECH", out), 2);
    EXPECT_EQ(out, "<DO-NOT-USE>\x12" "A\x12" "b");
    EXPECT_EQ(denv_listkind("DICT_USER", out), 1);
    EXPECT_EQ(out, "x");
    EXPECT_EQ(denv_listkind("CORPUS_DB", out), 1);
    EXPECT_EQ(out, "<DO-NOT-USE>\x12" "c");
    EXPECT_EQ(denv_listkind("DICT_TM", out), 2);
    EXPECT_EQ(out, "<DO-NOT-USE>\x12" "t\x12" "u");
}

} // namespace
