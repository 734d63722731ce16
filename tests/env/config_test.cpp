// Configuration values: the registry stand-in's hives and key paths,
// QMXMT_HKEY_MODE, the value limit, the environment while no key is set,
// and the host program's private key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfg_fixture.h"
#include "env/custom.h"
#include "env/denv.h"
#include "env/rval.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "plat/plat_reg.h"

// Checks how configuration values are looked up: from key files below two hive folders while a key
// is set, and from the environment while none is. The fixture points both hives into a temporary
// folder, so a test writes a .key file, names it with rsetkey and reads it with rgetval. The
// current key and the environment belong to the whole process, so they are cleared around each
// test. The last two tests go through ejmt_key_setup, compiled in by including its source, which
// makes a private hive root that ejmt_key_remove deletes again.
#define EJMT_SAMPLE_DIR EJ_BINARY_DIR "/sample"
#include "../progs/common/ejmt_key.cpp"
#include "../progs/common/ejmt_user.cpp"

using namespace cfgt;

namespace {

class ConfigValues : public ::testing::Test {
protected:
    // The framework builds a new fixture object for each test, so key files are not shared between
    // tests.
    tempdir tmp;
    void SetUp() override
    {
        rclrkey();
        clear_cfg_env();
        // Key text becomes a path below one of these folders, with .key appended: Soft\EJ in the
        // user hive is user/Soft/EJ.key.
        put_env("EJMT_REG_MACHINE", tmp / "machine");
        put_env("EJMT_REG_USER", tmp / "user");
    }
    void TearDown() override
    {
        rclrkey();
        // An injected failure left armed would strike an allocation in a later test.
        plat_inject_reset();
        clear_cfg_env();
    }
};

struct hive_case {
    const char *key;     // key text given to rsetkey
    const char *mode;    // QMXMT_HKEY_MODE, nullptr = unset
    // The path also serves as the value written into that file, so the value read back tells which
    // file was opened.
    const char *file;    // key file below the temporary folder, nullptr = refused
};

// A hive prefix counts only in exact upper case and with a backslash after it, and then overrides
// the mode; otherwise it is an ordinary key name. Without a prefix, an unset mode or exactly USER
// picks the user hive, while other settings, even "user" or an empty string, pick the machine
// hive. Empty, "." and ".." parts are refused, as is a leading or trailing separator.
const hive_case hive_cases[] = {
    {"HKEY_LOCAL_MACHINE\\Soft\\EJ", nullptr, "machine/Soft/EJ.key"},
    {"HKEY_CURRENT_USER\\Soft\\EJ", nullptr, "user/Soft/EJ.key"},
    {"HKEY_LOCAL_MACHINE\\Soft", "USER", "machine/Soft.key"},
    {"HKEY_CURRENT_USER\\Soft", "MACHINE", "user/Soft.key"},
    {"hkey_local_machine\\Soft", nullptr, "user/hkey_local_machine/Soft.key"},
    {"HKEY_LOCAL_MACHINE", nullptr, "user/HKEY_LOCAL_MACHINE.key"},
    {"Soft\\EJ", nullptr, "user/Soft/EJ.key"},
    {"Soft\\EJ", "USER", "user/Soft/EJ.key"},
    {"Soft\\EJ", "user", "machine/Soft/EJ.key"},
    {"Soft\\EJ", "", "machine/Soft/EJ.key"},
    {"Soft\\EJ", "MACHINE", "machine/Soft/EJ.key"},
    {"Soft/EJ", nullptr, "user/Soft/EJ.key"},
    {"Soft\\..\\..\\machine\\Soft", nullptr, nullptr},
    {"HKEY_CURRENT_USER\\..\\machine\\Soft", nullptr, nullptr},
    {"Soft\\.\\EJ", nullptr, nullptr},
    {"\\Soft", nullptr, nullptr},
    {"/etc/Soft", nullptr, nullptr},
    {"Soft\\\\EJ", nullptr, nullptr},
    {"Soft\\", nullptr, nullptr},
};

TEST_F(ConfigValues, HivePrefixesAndModeChooseTheKeyFile)
{
    for (const hive_case &c : hive_cases) {
        SCOPED_TRACE(std::string("key ") + c.key + " mode " + (c.mode ? c.mode : "(unset)"));
        // Files from the previous row must go, or a wrong path could still find one.
        std::filesystem::remove_all(tmp.path);
        std::filesystem::create_directories(tmp.path);
        if (c.mode)
            put_env("QMXMT_HKEY_MODE", c.mode);
        else
            ::unsetenv("QMXMT_HKEY_MODE");
        // Makes a fall back to the environment visible: a refused key must give null, not this
        // value.
        put_env("EJPATH", "from-environment");
        // A refused path must not reach a file planted where it points.
        write_file(tmp / "machine/Soft.key", "EJPATH=planted\n");
        // Planted before the row's own file, because some rows expect this very path and must
        // overwrite it.
        write_file(tmp / "machine/Soft/EJ.key", "EJPATH=planted\n");
        if (c.file)
            write_file(tmp / c.file, "EJPATH=" + std::string(c.file) + "\n");
        // Even a refused path is accepted here; the refusal shows only when a value is read.
        ASSERT_EQ(rsetkey(c.key), 0);
        const char *v = rgetval("EJPATH");
        if (c.file) {
            ASSERT_NE(v, nullptr);
            EXPECT_STREQ(v, c.file);
        } else {
            EXPECT_EQ(v, nullptr);
        }
        rclrkey();
    }
}

TEST_F(ConfigValues, NoFallBackToTheEnvironmentWhileAKeyIsSet)
{
    write_file(tmp / "user/k.key", "EJPATH=/data\n");
    put_env("EJPATH", "/env/data");
    put_env("EJTMPDIR", "/env/tmp");
    ASSERT_EQ(rsetkey("k"), 0);
    EXPECT_STREQ(rgetval("EJPATH"), "/data");
    // A name missing from the key reads as null even though the environment has it.
    EXPECT_EQ(rgetval("EJTMPDIR"), nullptr);
    EXPECT_EQ(rclrkey(), 0);
    EXPECT_STREQ(rgetval("EJPATH"), "/env/data");
    EXPECT_STREQ(rgetval("EJTMPDIR"), "/env/tmp");
}

TEST_F(ConfigValues, MissingKeyReadsAsAbsent)
{
    put_env("EJPATH", "/env/data");
    // Setting a key does not require its file to exist.
    ASSERT_EQ(rsetkey("no\\such\\key"), 0);
    EXPECT_EQ(rgetval("EJPATH"), nullptr);
}

TEST_F(ConfigValues, EmptyKeyIsRefusedAndClearsTheKey)
{
    write_file(tmp / "user/k.key", "EJPATH=/data\n");
    put_env("EJPATH", "/env/data");
    ASSERT_EQ(rsetkey("k"), 0);
    EXPECT_EQ(rsetkey(""), 1);
    EXPECT_STREQ(rgetval("EJPATH"), "/env/data");
    // Set again so that the null argument, too, has a key to clear.
    ASSERT_EQ(rsetkey("k"), 0);
    EXPECT_EQ(rsetkey(nullptr), 1);
    EXPECT_EQ(rkeypath(), nullptr);
}

TEST_F(ConfigValues, ValueLimitIs255Bytes)
{
    std::string v255(255, 'a'), v256(256, 'b'), v300(300, 'c');
    write_file(tmp / "user/k.key", "A=" + v255 + "\nB=" + v256 + "\nC=" + v300 + "\n");
    ASSERT_EQ(rsetkey("k"), 0);
    const char *a = rgetval("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a), v255);
    // A value one byte over the limit reads as absent and is not cut to 255 bytes.
    EXPECT_EQ(rgetval("B"), nullptr);
    EXPECT_EQ(rgetval("C"), nullptr);
}

TEST_F(ConfigValues, KeyFileLineRules)
{
    write_file(tmp / "user/k.key",
               "# comment\n; comment\n\n  SPACED  =   /x y \r\nNOEQUALS\nDUP=first\nDUP=second\nEMPTY=\n");
    ASSERT_EQ(rsetkey("k"), 0);
    // Blanks around the name and before the value are dropped, as is the carriage return, but the
    // blank after "y" belongs to the value.
    EXPECT_STREQ(rgetval("SPACED"), "/x y ");
    EXPECT_STREQ(rgetval("DUP"), "first");
    // A name with nothing after the equals sign is present and empty, unlike NOEQUALS, which reads
    // as null.
    EXPECT_STREQ(rgetval("EMPTY"), "");
    EXPECT_EQ(rgetval("NOEQUALS"), nullptr);
    EXPECT_EQ(rgetval("# comment"), nullptr);
}

TEST_F(ConfigValues, RegistryReadsShareOneBuffer)
{
    write_file(tmp / "user/k.key", "A=first\nB=second\n");
    ASSERT_EQ(rsetkey("k"), 0);
    const char *a = rgetval("A");
    const char *b = rgetval("B");
    // A caller that needs a value beyond the next read must copy it first.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "second");
}

// Start-up holds the values: the key is read once, and read afresh once
// released or when another key is set.
TEST_F(ConfigValues, HeldValuesComeFromOneReadingOfTheKey)
{
    write_file(tmp / "user/k.key", "A=first\nB=b\n");
    write_file(tmp / "user/j.key", "A=other\n");
    ASSERT_EQ(rsetkey("k"), 0);
    rval_hold(1);
    EXPECT_NE(rval_held(), 0u);
    EXPECT_STREQ(rgetval("A"), "first");
    write_file(tmp / "user/k.key", "A=second\n");
    EXPECT_STREQ(rgetval("A"), "first");
    // B is first asked for after the rewrite removed it, so the whole file was held, not just the
    // values already read.
    EXPECT_STREQ(rgetval("B"), "b");
    ASSERT_EQ(rsetkey("j"), 0);
    EXPECT_STREQ(rgetval("A"), "other");
    // Going to j dropped what was held for k, so coming back reads the rewritten file.
    ASSERT_EQ(rsetkey("k"), 0);
    EXPECT_STREQ(rgetval("A"), "second");
    rval_hold(0);
    EXPECT_EQ(rval_held(), 0u);
    write_file(tmp / "user/k.key", "A=third\n");
    EXPECT_STREQ(rgetval("A"), "third");
    EXPECT_EQ(rgetval("B"), nullptr);
}

TEST_F(ConfigValues, LongKeyPathsAreKept)
{
    // 255 bytes fit the static buffer, 256 are allocated; both must read.
    for (size_t len : {255u, 256u, 600u}) {
        std::string key;
        // Parts are 51 bytes with their backslash, which keeps each file name short enough for the
        // file system. For 255 the loop stops at 204 and 51 q's follow; for 256 it stops at 255
        // and one q follows. The strict comparison leaves room for at least one q, since a key
        // ending in a backslash is refused.
        while (key.size() + 51 < len)
            key += std::string(50, 'p') + "\\";
        key += std::string(len - key.size(), 'q');
        ASSERT_EQ(key.size(), len);
        std::string file = key;
        for (char &ch : file)
            if (ch == '\\')
                ch = '/';
        write_file(tmp / ("user/" + file + ".key"), "EJPATH=long\n");
        ASSERT_EQ(rsetkey(key.c_str()), 0) << len;
        EXPECT_STREQ(rkeypath(), key.c_str());
        EXPECT_STREQ(rgetval("EJPATH"), "long") << len;
    }
}

TEST_F(ConfigValues, OutOfMemoryForALongKeySetsNoKey)
{
    put_env("EJPATH", "/env/data");
    std::string key(300, 'k');
    // A 300-byte key does not fit the static buffer, so rsetkey must allocate, and that first
    // allocation fails.
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(rsetkey(key.c_str()), 1);
    EXPECT_EQ(rkeypath(), nullptr);
    EXPECT_STREQ(rgetval("EJPATH"), "/env/data");
}

TEST_F(ConfigValues, HostKeyNamesTheDictionaryFolder)
{
    std::filesystem::create_directories(tmp / "dic");
    ejmt_keyopts o;
    o.dicdir = tmp / "dic";
    o.logfile = tmp / "fail.log";
    o.extra = {{"MESSAGE_PRINT_LANG", "english"}};
    std::string key, err;
    ASSERT_EQ(ejmt_key_setup(o, &key, &err), 0) << err;
    // The setup has replaced the fixture's user hive with its own root, so the variable is read
    // after the call.
    std::string root = ::getenv("EJMT_REG_USER");
    std::string dic = std::filesystem::canonical(tmp / "dic").string();
    // The key itself and its EJ subkey must give the same values.
    for (std::string k : {key, key + "\\EJ"}) {
        ASSERT_EQ(rsetkey(k.c_str()), 0);
        EXPECT_STREQ(rgetval("EJPATH"), dic.c_str());
        // No "tmp" in the dictionary folder: a private work folder, and
        // none is made there.
        EXPECT_EQ(std::string(rgetval("EJTMPDIR")), std::filesystem::canonical(root).string() + "/tmp");
        EXPECT_STREQ(rgetval("INIT_LOG_FILE"), (tmp / "fail.log").c_str());
        EXPECT_STREQ(rgetval("MESSAGE_PRINT_LANG"), "english");
    }
    EXPECT_FALSE(std::filesystem::exists(dic + "/tmp"));
    EXPECT_EQ(ejmt_key_dicdir(), dic);
    ejmt_key_remove();
    EXPECT_FALSE(std::filesystem::exists(root));

    // The dictionary folder's own work folder is used when it has one; the
    // failure log defaults to one in the private root.
    std::filesystem::create_directories(tmp / "dic/tmp");
    o.logfile.clear();
    ASSERT_EQ(ejmt_key_setup(o, &key, &err), 0) << err;
    // The first root was deleted, so the new one has to be fetched.
    root = ::getenv("EJMT_REG_USER");
    ASSERT_EQ(rsetkey(key.c_str()), 0);
    EXPECT_STREQ(rgetval("EJTMPDIR"), (dic + "/tmp").c_str());
    EXPECT_EQ(std::string(rgetval("INIT_LOG_FILE")), root + "/init.log");
    EXPECT_EQ(ejmt_key_logfile(), root + "/init.log");
    ejmt_key_remove();
    EXPECT_FALSE(std::filesystem::exists(root));
    // Removing the key deletes the private root but leaves the dictionary folder's own work folder
    // alone.
    EXPECT_TRUE(std::filesystem::is_directory(dic + "/tmp"));

    o.dicdir = tmp / "missing";
    EXPECT_EQ(ejmt_key_setup(o, &key, &err), 1);
    o.dicdir = tmp / "dic";
    // Key files hold one value per line, so a line break inside a value is refused.
    o.extra = {{"BAD", "two\nlines"}};
    EXPECT_EQ(ejmt_key_setup(o, &key, &err), 1);
}

TEST_F(ConfigValues, HostKeyDefaultsToTheCompiledSampleSettings)
{
    ejmt_keyopts o;
    std::string key, err;
    ASSERT_EQ(ejmt_key_setup(o, &key, &err), 0) << err;
    ASSERT_EQ(rsetkey(key.c_str()), 0);
    EXPECT_STREQ(rgetval("EJPATH"), std::filesystem::canonical(EJ_BINARY_DIR "/sample").c_str());
    // With no control file named, the settings keep the dictionary's defaults.
    EXPECT_EQ(denv_load(nullptr), 0);
    EXPECT_EQ(cenv_cmp("DICT_TECH", "plindor"), 0);
    EXPECT_EQ(cenv_cmp("TECH_FIELD", "Unknown"), 0);
    // The fixture does not free the settings table, so the test does it here.
    cfree_env();
    ejmt_key_remove();
}

} // namespace
