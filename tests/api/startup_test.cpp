// Start-up on prepared folders: each failing step's code, the state left
// behind, and shut-down.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "api/dapi.h"
#include "ejmtdic.h"
#include "env/custom.h"
#include "support/settings_damage.h"
#include "support/testenv.h"

namespace {

struct startup_case {
    const char *name;
    bool ejpath;      // EJPATH set
    const char *path; // what EJPATH names: "dir", "file", "semi"
    bool tmp;         // EJTMPDIR set
    const char *tmpkind;
    int result;
};

TEST(StartUp, DirectoryChecks)
{
    ejt::tmpdir d;
    ejt::write_file(d / "plain.txt", "x");
    std::filesystem::create_directory(d / "tmp");
    auto pick = [&](const std::string &kind) {
        if (kind == "dir")
            return d.str();
        if (kind == "file")
            return d / "plain.txt";
        if (kind == "semi")
            return d.str() + ";" + d.str();
        return d / "missing";
    };
    const startup_case cases[] = {
        {"no EJTMPDIR", true, "dir", false, "", 202},
        {"EJPATH with ';'", true, "semi", true, "dir", 203},
        {"EJTMPDIR with ';'", true, "dir", true, "semi", 203},
        {"EJPATH a file", true, "file", true, "dir", 204},
        {"EJTMPDIR missing folder", true, "dir", true, "missing", 204},
    };
    for (const startup_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> v;
        if (c.ejpath)
            v["EJPATH"] = pick(c.path);
        if (c.tmp)
            v["EJTMPDIR"] = c.tmpkind == std::string("dir") ? d / "tmp" : pick(c.tmpkind);
        std::string key = ejt::make_key(v);
        ejmtdic_enable_morphana();
        EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), c.result);
        EXPECT_EQ(ejmtdic_get_last_error(), c.result);
        EXPECT_EQ(ejmtdic_done_init(), 1);
        EXPECT_EQ(ejmtdic_terminate(), 0);
    }
    ejt::settle_engine();
}

// A key that gives no dictionary folder is refused with 201 and its
// message as ever (Japanese: the key that could choose English gives
// nothing), and the failure log names the key file looked for and why it
// gave none: the log the process environment names when the key cannot be
// read (it names none), the key's own when it can.
TEST(StartUp, AKeyWithoutADictionaryFolderIsNamed)
{
    ejt::make_key({});
    ejt::tmpdir d;
    std::string root = d / "reg", envlog = d / "env.log", keylog = d / "key.log";
    std::filesystem::create_directories(root + "/folder.key");
    ejt::write_file(root + "/noejpath.key", "INIT_LOG_FILE=" + keylog + "\nEJTMPDIR=" + d.str() + "\n");
    setenv("EJMT_REG_USER", root.c_str(), 1);
    setenv("INIT_LOG_FILE", envlog.c_str(), 1);
    setenv("MESSAGE_PRINT_LANG", "english", 1);
    struct {
        const char *key;
        bool fordb;
        bool inkeylog;     // the line goes to the key's own log
        std::string line;  // the line the log holds
    } const cases[] = {
        {"HKEY_CURRENT_USER\\nokey", false, false,
         root + "/nokey.key\tkey file cannot be read: no such file or directory"},
        {"nokey", true, false, root + "/nokey/EJ.key\tkey file cannot be read: no such file or directory"},
        {"HKEY_CURRENT_USER\\folder", false, false, root + "/folder.key\tkey file cannot be read: is a directory"},
        {"HKEY_CURRENT_USER\\a\\..\\b", false, false,
         "a\\..\\b\tkey path names no key file (an empty, \".\" or \"..\" part, or no registry root: "
         "EJMT_REG_USER, XDG_CONFIG_HOME and HOME unset)"},
        {"HKEY_CURRENT_USER\\noejpath", false, true, root + "/noejpath.key\tkey file has no EJPATH"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        std::filesystem::remove(envlog);
        std::filesystem::remove(keylog);
        ejmtdic_enable_morphana();
        ejmtdic_initrec rec = {0, c.key, nullptr, 0, 0, 1};
        EXPECT_EQ(c.fordb ? ejmtdic_initialize_for_db(&rec) : ejmtdic_initialize(c.key, 0), 1);
        EXPECT_EQ(ejmtdic_get_last_error(), 201);
        std::string msg = ejmtdic_get_err_msg(201);
        EXPECT_NE(msg, "Directory path not available");
        EXPECT_TRUE(!msg.empty() && (msg[0] & 0x80)) << msg;
        std::string want = c.line + "\n";
        EXPECT_EQ(ejt::read_file(c.inkeylog ? keylog : envlog), want);
        EXPECT_FALSE(std::filesystem::exists(c.inkeylog ? envlog : keylog));
        ejmtdic_terminate();
    }
    unsetenv("INIT_LOG_FILE");
    unsetenv("MESSAGE_PRINT_LANG");
    ejt::settle_engine();
}

TEST(StartUp, InitializeForDbChecks)
{
    ejt::make_key({});
    ejmtdic_initrec rec = {};
    rec.charcode = 3;
    rec.regkey = "key";
    EXPECT_EQ(ejmtdic_initialize_for_db(&rec), 1);
    EXPECT_EQ(ejmtdic_get_last_error(), 200);
    rec.charcode = 1;
    rec.regkey = "";
    EXPECT_EQ(ejmtdic_initialize_for_db(&rec), 1);
    EXPECT_EQ(ejmtdic_get_last_error(), 201);
    EXPECT_EQ(ejmtdic_initialize_for_db(nullptr), 102);
    EXPECT_EQ(ejmtdic_get_last_error(), 102);
    ejt::settle_engine();
}

} // namespace

namespace {

// Copies the compiled sample settings dictionary, cut or patched.
std::string sample_settings()
{
    std::ifstream f(std::string(EJ_BINARY_DIR) + "/sample/ejcustom.dic", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(StartUp, SettingsDictionaryChecks)
{
    std::string good = sample_settings();
    ASSERT_GT(good.size(), 64u);
    std::string badorder = good;
    badorder[0] ^= 0x7F;  // byte-order word
    struct {
        const char *name;
        const char *content;  // nullptr: no file
        std::string bytes;
        bool pass_settings;
    } cases[] = {
        {"no settings dictionary", nullptr, "", false},
        {"truncated", "", good.substr(0, good.size() / 2), false},
        {"bad byte-order word", "", badorder, false},
        {"garbage", "", std::string(300, '\xEE'), false},
        {"good", "", good, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ejt::tmpdir d;
        std::filesystem::create_directory(d / "tmp");
        if (c.content)
            ejt::write_file(d / "ejcustom.dic", c.bytes);
        std::string log = d / "tmp/init.log";
        std::string key = ejt::make_key({{"EJPATH", d.str()}, {"EJTMPDIR", d / "tmp"}, {"INIT_LOG_FILE", log}});
        ejmtdic_enable_morphana();
        int r = ejmtdic_initialize(key.c_str(), 0);
        if (c.pass_settings)
            EXPECT_NE(r, 211);
        else
            EXPECT_EQ(r, 211);
        EXPECT_EQ(ejmtdic_get_last_error(), r);
        ejmtdic_terminate();
        // The failure log names the settings dictionary, missing or
        // damaged, once.
        std::ifstream f(log);
        int named = 0;
        for (std::string line; std::getline(f, line);)
            named += line == d / "ejcustom.dic";
        EXPECT_EQ(named, c.pass_settings ? 0 : 1);
    }
    ejt::settle_engine();
}

} // namespace

namespace {

// The failure log of a start-up on a copy of the sample folder with one
// file taken away or damaged: the code, and every file the start-up could
// not use with the reason where the file is there ("" for one that is
// absent).  The control file, the patch and the mask dictionary are looked
// for and logged like every other file, also when the start-up succeeds.
TEST(StartUp, FailureLogNamesEachFileWithItsReason)
{
    const std::string garbage(300, '\xEE');
    struct {
        const char *name;
        const char *file;     // the file taken away or damaged
        bool damage;          // damaged (else removed)
        int result;
        const char *logged;   // the file the log must name
        bool reason;          // with a reason (a file that is there)
    } const cases[] = {
        {"damaged morphology", "morph.dic", true, 220, "morph.dic", true},
        {"damaged reading morphology", "morph_rd.dic", true, 220, "morph_rd.dic", true},
        {"damaged generation rules", "japmrl.dic", true, 240, "japmrl.dic", true},
        {"damaged user inflections", "ejuser.eud.irg", true, 214, "ejuser.eud.irg", true},
        {"no technical dictionary", "plindor.etd", false, 319, "plindor.etd", false},
        {"no patch dictionary", "ejpatch.dic", false, 0, "ejpatch.dic", false},
        {"no mask dictionary", "ejmask.dic", false, 0, "ejmask.dic", false},
        {"no control file", nullptr, false, 0, "custom.ctl", false},
    };
    ejt::tmpdir locks;   // one lock folder: a failed start-up keeps the one it read
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ejt::tmpdir d;
        std::string dic = d / "dic";
        std::filesystem::copy(EJ_BINARY_DIR "/sample", dic, std::filesystem::copy_options::recursive);
        std::filesystem::remove(dic + "/custom.ctl");
        if (c.file && c.damage) {
            ejt::write_file(dic + "/" + c.file, garbage);
        } else if (c.file) {
            ASSERT_TRUE(std::filesystem::remove(dic + "/" + c.file));
        }
        std::string log = d / "init.log";
        std::string key = ejt::make_key(
            {{"EJPATH", dic}, {"EJTMPDIR", dic + "/tmp"}, {"EJLOCKDIR", locks.str()}, {"INIT_LOG_FILE", log}});
        ejmtdic_enable_morphana();
        EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), c.result);
        EXPECT_EQ(ejmtdic_get_last_error(), c.result);
        ejmtdic_terminate();
        std::ifstream f(log);
        std::string path = dic + "/" + c.logged, found;
        for (std::string line; std::getline(f, line);)
            if (line.rfind(path, 0) == 0 && (line.size() == path.size() || line[path.size()] == '\t'))
                found = line;
        ASSERT_FALSE(found.empty()) << ejt::read_file(log);
        if (c.reason) {
            EXPECT_GT(found.size(), path.size() + 1) << found;
            // Garbage is damage, never a file of the other byte order.
            EXPECT_EQ(found.find("byte order"), std::string::npos) << found;
        } else {
            EXPECT_EQ(found, path);
        }
    }
    ejt::settle_engine();
}

// A start-up that fails leaves the control file as it found it (absent
// when it was absent), and the failure log names the file that gave the
// value that failed: the damaged settings dictionary, or the control file.
// Once the sound settings dictionary is back, start-up works, and a repair
// the failed start-up held back is written then.
TEST(StartUp, AFailedStartUpLeavesTheControlFileAsItWas)
{
    const std::string good = sample_settings();
    const std::string bad = ejt::damaged_null_default(good);
    ASSERT_FALSE(bad.empty());
    ASSERT_NE(bad, good);
    const std::string nul = "_Nu\xE6l_";
    struct {
        const char *name;
        bool damaged;         // the damaged settings dictionary
        const char *ctl;      // the control file (nullptr: none)
        const char *source;   // the file the log names with the value
        std::string line;     // that line's reason, before the dictionary's path
        const char *after;    // the control file after the sound start-up (nullptr: none)
    } const cases[] = {
        {"damaged default, no control file", true, nullptr, "ejcustom.dic",
         "DICT_COMM_OPTIONAL " + nul + " is the default here; it names ", nullptr},
        {"damaged default, a control file to repair", true, "DICT_PTN gone\n", "ejcustom.dic",
         "DICT_COMM_OPTIONAL " + nul + " is the default here; it names ", "DICT_PTN\t_Null_\n"},
        {"control file naming a missing common dictionary", false, "DICT_PTN gone\nDICT_COMM_OPTIONAL gone\n",
         "custom.ctl", "DICT_COMM_OPTIONAL gone is set here; it names ", nullptr},
    };
    ejt::tmpdir locks;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ejt::tmpdir d;
        std::string dic = d / "dic";
        std::filesystem::copy(EJ_BINARY_DIR "/sample", dic, std::filesystem::copy_options::recursive);
        std::string ctl = dic + "/custom.ctl";
        std::filesystem::remove(ctl);
        if (c.ctl)
            ejt::write_file(ctl, c.ctl);
        ejt::write_file(dic + "/ejcustom.dic", c.damaged ? bad : good);
        std::string log = d / "init.log";
        std::string key = ejt::make_key(
            {{"EJPATH", dic}, {"EJTMPDIR", dic + "/tmp"}, {"EJLOCKDIR", locks.str()}, {"INIT_LOG_FILE", log}});
        ejmtdic_enable_morphana();
        EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 212);
        EXPECT_EQ(ejmtdic_get_last_error(), 212);
        EXPECT_EQ(ejmtdic_done_init(), 1);
        ejmtdic_terminate();
        if (c.ctl)
            EXPECT_EQ(ejt::read_file(ctl), c.ctl);
        else
            EXPECT_FALSE(std::filesystem::exists(ctl));
        std::string missing = dic + (c.damaged ? "/" + nul : std::string("/gone")) + ".dic";
        std::string want = dic + "/" + c.source + "\t" + c.line + missing + ", a dictionary that cannot be opened";
        std::string text = ejt::read_file(log);
        EXPECT_NE(text.find(want + "\n"), std::string::npos) << text;
        if (!c.damaged)
            continue;

        ejt::write_file(dic + "/ejcustom.dic", good);
        std::filesystem::remove(log);
        ejmtdic_enable_morphana();
        EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejt::read_file(log);
        EXPECT_EQ(ejmtdic_terminate(), 0);
        if (c.after) {
            std::string now = ejt::read_file(ctl);
            EXPECT_NE(now.find(c.after), std::string::npos) << now;
            EXPECT_EQ(now.find("gone"), std::string::npos) << now;
            EXPECT_EQ(now.find(nul), std::string::npos) << now;
        } else {
            EXPECT_FALSE(std::filesystem::exists(ctl));
        }
    }
    ejt::settle_engine();
}

// A required dictionary that a setting names and that is not there fails
// the start-up (319), and the failure log names the file that gave the
// setting its value, the control file here, beside the files looked for.
TEST(StartUp, AMissingRequiredDictionaryIsTracedToTheSettingsFile)
{
    ejt::tmpdir locks, d;
    std::string dic = d / "dic";
    std::filesystem::copy(EJ_BINARY_DIR "/sample", dic, std::filesystem::copy_options::recursive);
    std::filesystem::remove(dic + "/plindor.etd");
    std::string ctl = dic + "/custom.ctl";
    ejt::write_file(ctl, "DICT_TECH gone\n");
    std::string log = d / "init.log";
    std::string key = ejt::make_key(
        {{"EJPATH", dic}, {"EJTMPDIR", dic + "/tmp"}, {"EJLOCKDIR", locks.str()}, {"INIT_LOG_FILE", log}});
    ejmtdic_enable_morphana();
    EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 319);
    ejmtdic_terminate();
    EXPECT_EQ(ejt::read_file(ctl), "DICT_TECH gone\n");
    std::string text = ejt::read_file(log);
    EXPECT_NE(text.find(ctl + "\tDICT_TECH gone is set here; it names gone, plindor, not found\n"), std::string::npos)
        << text;
    ejt::settle_engine();
}

// The fixed dictionary set (a caller that never enabled the analysis)
// forces its own dictionary names for the run; the repair that its
// start-up writes at the end holds the control file's names, not those.
TEST(StartUp, TheFixedSetsNamesStayOutOfTheRepairedControlFile)
{
    ejt::tmpdir d;
    std::string dic = d / "dic";
    std::filesystem::copy(EJ_BINARY_DIR "/sample", dic, std::filesystem::copy_options::recursive);
    std::string ctl = dic + "/custom.ctl";
    ejt::write_file(ctl, "DICT_TECH ejtech\nDICT_USER_OPTIONAL ejuser\nDICT_PTN gone\n");
    std::string key = ejt::make_key({{"EJPATH", dic}, {"EJTMPDIR", dic + "/tmp"}, {"EJLOCKDIR", d.str()}});
    const uint32_t was = dmorphsw;
    dmorphsw = 0;
    int r = ejmtdic_initialize(key.c_str(), 0);
    dmorphsw = was;
    EXPECT_EQ(r, 0) << ejmtdic_get_last_error();
    char tech[CENV_VALSZ];
    cget_env("DICT_TECH", tech);
    EXPECT_STREQ(tech, "plindor");
    EXPECT_EQ(ejmtdic_terminate(), 0);
    std::string text = ejt::read_file(ctl);
    for (const char *line : {"DICT_TECH\tejtech\n", "DICT_USER_OPTIONAL\tejuser\n", "DICT_PTN\t_Null_\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    ejt::settle_engine();
}

} // namespace
