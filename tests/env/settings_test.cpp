// The settings table: ejcustom.dic built by ejdata and refused when broken
// (211 through denv_load), the control file's line rules, the defaults
// file, look-up and change by name, and writing the control file back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cfg_fixture.h"
#include "env/custom.h"
#include "env/custom_layout.h"
#include "env/denv.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "env/rval.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"

using namespace cfgt;

namespace {

// The longest setting name that is taken and one a character too long. A run of N sorts after
// MCON_CAP_TEXT and before TECH_FIELD, which gives name49 its place as record 4.
const std::string name49(49, 'N');
const std::string name50(50, 'N');

// "/*" sorts before the capitals, so a line starting " /*" can be seen to
// reach it while a comment line does not.
std::string settings_source()
{
    return "# test settings\n"
           "/*             slashstar\n"
           "DICT_TECH      plindor\n"
           "DICT_USER      ejuser      choices=ejuser|other\n"
           "MCON_CAP_TEXT  auto        choices=auto|No|word|all  # trailing comment\n" +
           name49 + "     long\n"
           "TECH_FIELD     Unknown\n";
}

// Each test gets its own temporary folder with a freshly built dictionary, which cload_dic and
// denv_load find through EJPATH. The settings table, the defaults file's name and the injected
// failures live outside the fixture, so they have to be put back around each test.
class Settings : public ::testing::Test {
protected:
    tempdir tmp;
    std::string dic, ctl;
    // The environment is cleared before EJPATH is set, or the new value would be lost. If the
    // dictionary cannot be built, the fatal assertion keeps the test body from running.
    void SetUp() override
    {
        rclrkey();
        clear_cfg_env();
        sysmode = 0;
        cset_defctl(nullptr);
        derr_clear();
        dic = tmp / "ejcustom.dic";
        ctl = tmp / "custom.ctl";
        write_file(tmp / "settings.txt", settings_source());
        ASSERT_EQ(ejdata_custom(tmp / "settings.txt", dic), 0);
        put_env("EJPATH", tmp.str());
    }
    // Runs after a failed assertion too, so a failure still armed by plat_inject_fail or a
    // defaults name still set does not reach the next test.
    void TearDown() override
    {
        cfree_env();
        cset_defctl(nullptr);
        plat_inject_reset();
        clear_cfg_env();
    }
    // The result of cget_env is dropped on purpose: for an unknown name, or with no table loaded,
    // it still writes an empty string, so tests can compare with "" to see that a setting is
    // absent.
    std::string get(const char *name)
    {
        char out[CENV_VALSZ];
        cget_env(name, out);
        return out;
    }
};

TEST_F(Settings, BuiltDictionaryLoadsInNameOrderWithDefaults)
{
    ASSERT_EQ(cload_dic(), 0);
    ASSERT_EQ(cenv_count(), 6);
    const cenvrec *t = cenv_table();
    EXPECT_STREQ(t[0].name, "/*");
    EXPECT_STREQ(t[1].name, "DICT_TECH");
    EXPECT_STREQ(t[2].name, "DICT_USER");
    EXPECT_STREQ(t[3].name, "MCON_CAP_TEXT");
    EXPECT_STREQ(t[4].name, name49.c_str());
    EXPECT_STREQ(t[5].name, "TECH_FIELD");
    // The entry after the last setting has an empty name and ends the table, so
    // cenv_table()[cenv_count()] may be read.
    EXPECT_STREQ(t[6].name, "");
    EXPECT_EQ(get("DICT_TECH"), "plindor");
    EXPECT_EQ(get("MCON_CAP_TEXT"), "auto");
    EXPECT_EQ(get(name49.c_str()), "long");
    EXPECT_STREQ(cenv_name(0), "ejuser");
    // The last choice read as plain "all" also shows that the builder cut the trailing # comment
    // from the source line. One index further there is no choice, and the answer is null.
    EXPECT_STREQ(cenv_name(5), "all");
    EXPECT_EQ(cenv_name(6), nullptr);
    EXPECT_EQ(cenv_name(-1), nullptr);
}

TEST_F(Settings, SampleSourceBuildsAndNamesEverySettingTheEngineReads)
{
    std::string out = tmp / "sample.dic";
    ASSERT_EQ(ejdata_custom(std::string(EJ_SOURCE_DIR) + "/data/ejcustom.txt", out), 0);
    ASSERT_EQ(cload_env(out.c_str()), 0);
    // A null value means that the name is not registered, so this loop catches a setting dropped
    // from or misspelt in the sample source. A setting that is merely given another default passes
    // here.
    for (const char *n : {"DICT_TECH", "DICT_TECH_OPTIONAL", "DICT_USER", "DICT_USER_OPTIONAL",
                          "DICT_COMM_OPTIONAL", "DICT_KYOKI", "DICT_PTN", "DICT_TM", "DICT_TM_SYS",
                          "CORPUS_DB", "MULTIDIC_SRCH_MODE", "TECH_FIELD", "TECH_FIELD_PRIORITY",
                          "DOCU_FIELD", "JAPM_CHUTEN", "JAPM_CHOUON", "JAPM_OKURI", "JAPM_STYLE",
                          "JAPM_ABBRV", "JAPM_CHAR_KIND", "MCON_CAP_TEXT", "MCON_CAP_TYTLE", "META_SKIP"})
        EXPECT_NE(cenv_value(n), nullptr) << n;
    EXPECT_EQ(cenv_cmp("DICT_TECH", "plindor"), 0);
    EXPECT_EQ(cenv_cmp("TECH_FIELD", "Unknown"), 0);
    EXPECT_EQ(cenv_cmp("MULTIDIC_SRCH_MODE", "Merge_All"), 0);
}

// One control file and the settings to check after loading it. Settings left out of want are not
// compared.
struct line_case {
    const char *what;
    std::string text;                                        // the control file
    std::vector<std::pair<std::string, std::string>> want;   // setting, value after the load
};

std::vector<line_case> line_cases()
{
    // The limit is 348 characters without the newline. These lines are padded with blanks to lie
    // exactly on it and one past it, so the short value stays readable. In the CRLF variant the
    // carriage return is the 348th character, hence the padding to 347.
    std::string l348 = "DICT_TECH x348";
    l348 += std::string(348 - l348.size(), ' ');
    std::string l349 = "DICT_TECH x349";
    l349 += std::string(349 - l349.size(), ' ');
    std::string l347cr = "DICT_TECH crlf348";
    l347cr += std::string(347 - l347cr.size(), ' ');
    // The 50-character names show that a long name is refused and not cut: cut to 49 characters,
    // either line would have changed name49 from "long". The NUL case passes its length, 15 with
    // the newline, because a plain literal would end at the NUL and lose the rest of the line.
    return {
        {"plain line", "DICT_TECH abc\n", {{"DICT_TECH", "abc"}}},
        {"tab separated", "DICT_TECH\tt1\n", {{"DICT_TECH", "t1"}}},
        {"348 characters apply", l348 + "\n", {{"DICT_TECH", "x348"}}},
        {"349 characters are skipped, the next line applies", l349 + "\nDICT_USER u2\n",
         {{"DICT_TECH", "plindor"}, {"DICT_USER", "u2"}}},
        {"CR of a 348-character CRLF line is a blank", l347cr + "\r\n", {{"DICT_TECH", "crlf348"}}},
        {"CRLF", "DICT_TECH crlf\r\nDICT_USER u\r\n", {{"DICT_TECH", "crlf"}, {"DICT_USER", "u"}}},
        {"comment", "/* DICT_TECH c\n/*DICT_USER c\n", {{"DICT_TECH", "plindor"}, {"DICT_USER", "ejuser"}, {"/*", "slashstar"}}},
        {"blank before /* is no comment", " /* v1\n", {{"/*", "v1"}}},
        {"two values: the first", "DICT_TECH one two\n", {{"DICT_TECH", "one"}}},
        {"later duplicate wins", "DICT_TECH a\nDICT_USER b\nDICT_TECH c\n", {{"DICT_TECH", "c"}, {"DICT_USER", "b"}}},
        {"last line without newline is skipped", "DICT_USER x\nDICT_TECH last",
         {{"DICT_USER", "x"}, {"DICT_TECH", "plindor"}}},
        {"blank and empty lines", "\n   \n\t\nDICT_TECH e\n", {{"DICT_TECH", "e"}}},
        {"name without value", "DICT_TECH\nDICT_USER  \n", {{"DICT_TECH", "plindor"}, {"DICT_USER", "ejuser"}}},
        {"49-character name", name49 + " n49\n", {{name49, "n49"}}},
        {"50-character name", name50 + " n50\n" + name49 + "x v\n", {{name49, "long"}}},
        {"199-character value", "DICT_TECH " + std::string(199, 'v') + "\n", {{"DICT_TECH", std::string(199, 'v')}}},
        {"200-character value", "DICT_TECH " + std::string(200, 'v') + "\n", {{"DICT_TECH", "plindor"}}},
        {"unregistered names", "AAA a\nZZZZ z\nDICT_TECHX y\n", {{"DICT_TECH", "plindor"}, {"TECH_FIELD", "Unknown"}}},
        {"NUL byte ends the line's text", std::string("DICT_TECH n\0ul\n", 15), {{"DICT_TECH", "n"}}},
    };
}

// All cases load in turn over the same dictionary, so an expected "plindor" or "ejuser" also
// proves that the load went back to the defaults and kept nothing of the case before.
TEST_F(Settings, ControlFileLineRules)
{
    for (const line_case &c : line_cases()) {
        SCOPED_TRACE(c.what);
        write_file(ctl, c.text);
        ASSERT_EQ(cload_table(ctl.c_str()), 0);
        for (auto &[name, value] : c.want)
            EXPECT_EQ(get(name.c_str()), value) << name;
        // A name that is not registered must not become a setting by being written in a control
        // file.
        EXPECT_EQ(get("ZZZZ"), "");
        // Values read from the control file do not count as changes; the flag is raised by
        // cset_env.
        for (int i = 0; i < cenv_count(); ++i)
            EXPECT_EQ(cenv_modified(i), 0);
    }
}

TEST_F(Settings, MissingControlFileStartsFromDefaults)
{
    // The two loaders judge a missing control file differently. cload_table reports -1 but still
    // leaves a usable table of defaults, while denv_load takes that state as success and sets no
    // error. A null path is accepted by denv_load in the same way.
    EXPECT_EQ(cload_table((tmp / "none.ctl").c_str()), -1);
    EXPECT_EQ(get("DICT_USER"), "ejuser");
    EXPECT_EQ(denv_load((tmp / "none.ctl").c_str()), 0);
    EXPECT_EQ(derr_get(), 0);
    EXPECT_EQ(get("DICT_USER"), "ejuser");
    EXPECT_EQ(denv_load(nullptr), 0);
}

// Patches of a good file, each refused with 211.
struct broken_case {
    // The patch changes the file's bytes in place, or shortens them, and the test then writes them
    // out. The lambdas capture nothing, which lets them convert to a plain function pointer.
    const char *what;
    void (*patch)(std::vector<uint8_t> &f);
};

// Offset and count of a section are read from the header of the file at hand, so the patches
// follow the layout the builder chose. They must be read before a patch overwrites those header
// fields.
uint32_t sect_off(const std::vector<uint8_t> &f, int s) { return rd_le32(f.data() + cdic_sect_off(s)); }
uint32_t sect_cnt(const std::vector<uint8_t> &f, int s) { return rd_le32(f.data() + cdic_sect_cnt(s)); }

// Byte i of the pool text that field `field` of record 1 names.
uint8_t &pool_byte(std::vector<uint8_t> &f, size_t field, size_t i)
{
    // The field holds a 16-bit offset relative to the start of the pool, not of the file. Index i
    // is not held to the text's length, and a caller may use it to reach the NUL behind the text.
    // The reference returned ends with any resize of f.
    uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS) + CDIC_RECORD_SIZE;
    return f[sect_off(f, CDIC_SECT_POOL) + static_cast<size_t>(rd_les16(rec + field)) + i];
}

const broken_case broken_cases[] = {
    {"truncated inside the string pool",
     [](std::vector<uint8_t> &f) { f.resize(sect_off(f, CDIC_SECT_POOL) + sect_cnt(f, CDIC_SECT_POOL) / 2); }},
    {"truncated inside the header", [](std::vector<uint8_t> &f) { f.resize(40); }},
    {"name pool offset past its section",
     [](std::vector<uint8_t> &f) {
         // An offset equal to the pool's size is the first one outside it, so this tests the exact
         // edge of the range check.
         uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS) + 2 * CDIC_RECORD_SIZE;
         wr_le16(rec + CDIC_REC_NAME, static_cast<uint16_t>(sect_cnt(f, CDIC_SECT_POOL)));
     }},
    {"negative default offset",
     [](std::vector<uint8_t> &f) {
         // Read as a signed 16-bit number, 0xfff0 is -16, which would point in front of the pool.
         wr_le16(f.data() + sect_off(f, CDIC_SECT_RECORDS) + CDIC_REC_DEFAULT, 0xfff0);
     }},
    {"pool without its last NUL",
     [](std::vector<uint8_t> &f) {
         // The file keeps its length and only the count shrinks by one. The pool then ends on a
         // letter, and its last text would run out of the section.
         wr_le32(f.data() + cdic_sect_cnt(CDIC_SECT_POOL), sect_cnt(f, CDIC_SECT_POOL) - 1);
     }},
    {"records section past the end",
     [](std::vector<uint8_t> &f) { wr_le32(f.data() + cdic_sect_off(CDIC_SECT_RECORDS), 0xfffffff0u); }},
    {"fewer records than settings",
     [](std::vector<uint8_t> &f) { wr_le32(f.data() + cdic_sect_cnt(CDIC_SECT_RECORDS), 2); }},
    {"choice offset past the pool",
     [](std::vector<uint8_t> &f) { wr_le16(f.data() + sect_off(f, CDIC_SECT_CHOICES), 0x7fff); }},
    {"names out of order",
     [](std::vector<uint8_t> &f) {
         // Records 1 and 2 are exchanged whole, so each is still valid by itself and DICT_USER
         // merely comes before DICT_TECH. Look-up by name depends on the order, so this has to be
         // refused.
         uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS);
         uint8_t tmp[CDIC_RECORD_SIZE];
         std::memcpy(tmp, rec + CDIC_RECORD_SIZE, CDIC_RECORD_SIZE);
         std::memcpy(rec + CDIC_RECORD_SIZE, rec + 2 * CDIC_RECORD_SIZE, CDIC_RECORD_SIZE);
         std::memcpy(rec + 2 * CDIC_RECORD_SIZE, tmp, CDIC_RECORD_SIZE);
     }},
    {"empty default",
     [](std::vector<uint8_t> &f) {
         // Point record 1's default at the NUL that ends its name.
         uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS) + CDIC_RECORD_SIZE;
         // The offset of the name plus its length is the position of its NUL, which is inside the
         // pool and correctly ended, but reads as an empty text.
         const char *pool = reinterpret_cast<const char *>(f.data() + sect_off(f, CDIC_SECT_POOL));
         int16_t name = rd_les16(rec + CDIC_REC_NAME);
         wr_le16(rec + CDIC_REC_DEFAULT, static_cast<uint16_t>(name + std::strlen(pool + name)));
     }},
    {"control byte in a name", [](std::vector<uint8_t> &f) { pool_byte(f, CDIC_REC_NAME, 1) = 0x01; }},
    {"blank in a name", [](std::vector<uint8_t> &f) { pool_byte(f, CDIC_REC_NAME, 1) = ' '; }},
    {"control byte in a default", [](std::vector<uint8_t> &f) { pool_byte(f, CDIC_REC_DEFAULT, 0) = 0x1b; }},
    {"delete byte in a default", [](std::vector<uint8_t> &f) { pool_byte(f, CDIC_REC_DEFAULT, 2) = 0x7f; }},
    {"choices past the choice table",
     [](std::vector<uint8_t> &f) {
         // The first choice is the last valid index and the count is 2, so only the second one
         // lies outside: with six choices the range is 5 and 6. A check of the first index alone
         // would miss it.
         uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS) + 3 * CDIC_RECORD_SIZE;
         wr_le16(rec + CDIC_REC_CHOICE1, static_cast<uint16_t>(sect_cnt(f, CDIC_SECT_CHOICES) - 1));
         wr_le16(rec + CDIC_REC_NCHOICE, 2);
     }},
    {"negative first choice",
     [](std::vector<uint8_t> &f) {
         // 0xffff reads as -1. Record 3 is used because it has choices, so its first index
         // matters.
         wr_le16(f.data() + sect_off(f, CDIC_SECT_RECORDS) + 3 * CDIC_RECORD_SIZE + CDIC_REC_CHOICE1, 0xffff);
     }},
    {"empty choice",
     [](std::vector<uint8_t> &f) {
         // Choice 0 pointed at the NUL that ends record 1's name.
         uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS) + CDIC_RECORD_SIZE;
         const char *pool = reinterpret_cast<const char *>(f.data() + sect_off(f, CDIC_SECT_POOL));
         int16_t name = rd_les16(rec + CDIC_REC_NAME);
         wr_le16(f.data() + sect_off(f, CDIC_SECT_CHOICES), static_cast<uint16_t>(name + std::strlen(pool + name)));
     }},
    // A damaged offset of a setting that has choices reads as a text that
    // is none of them ("uto" of auto|No|word|all, DICT_USER's "ejuser"
    // against "juser"|other).
    {"default offset one into its text, none of the choices",
     [](std::vector<uint8_t> &f) {
         // The damaged offset is still a properly ended text inside the pool, so range checks
         // cannot see it. Only the comparison with the setting's own choices does.
         uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS) + 3 * CDIC_RECORD_SIZE;
         wr_le16(rec + CDIC_REC_DEFAULT, static_cast<uint16_t>(rd_les16(rec + CDIC_REC_DEFAULT) + 1));
     }},
    {"choice offset one into its text, the default none of the choices",
     [](std::vector<uint8_t> &f) {
         uint8_t *ch = f.data() + sect_off(f, CDIC_SECT_CHOICES);
         wr_le16(ch, static_cast<uint16_t>(rd_les16(ch) + 1));
     }},
    {"default a whole text that is none of the choices",
     [](std::vector<uint8_t> &f) {
         // MCON_CAP_TEXT is given the default of record 4, "long", a complete and valid text that
         // is simply not one of auto, No, word and all.
         uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS);
         wr_le16(rec + 3 * CDIC_RECORD_SIZE + CDIC_REC_DEFAULT,
                 static_cast<uint16_t>(rd_les16(rec + 4 * CDIC_RECORD_SIZE + CDIC_REC_DEFAULT)));
     }},
    {"byte-order word", [](std::vector<uint8_t> &f) { wr_le32(f.data() + CDIC_OFF_BYTEORDER, 0x01000000); }},
    {"version text", [](std::vector<uint8_t> &f) { f[CDIC_OFF_VERSION + 2] = '1'; }},
    {"section count", [](std::vector<uint8_t> &f) { wr_le32(f.data() + CDIC_OFF_NSECT, 4); }},
};

TEST_F(Settings, BrokenSettingsDictionaryGives211)
{
    // The unbroken file is kept in memory and each case patches a new copy, so damage never adds
    // up from one case to the next.
    std::string good = read_file(dic);
    write_file(ctl, "DICT_TECH fromctl\n");
    // A good load comes first, so that the checks below prove something: each refused file must
    // also remove the table that was there, not leave old values in use.
    ASSERT_EQ(denv_load(ctl.c_str()), 0);
    EXPECT_EQ(get("DICT_TECH"), "fromctl");
    for (const broken_case &c : broken_cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f(good.begin(), good.end());
        c.patch(f);
        write_file(dic, std::string(f.begin(), f.end()));
        // The stored error is cleared before each load, so that the 211 found afterwards comes
        // from this case.
        derr_clear();
        EXPECT_EQ(denv_load(ctl.c_str()), 211);
        EXPECT_EQ(derr_get(), 211);
        EXPECT_EQ(cenv_table(), nullptr);
        EXPECT_EQ(get("DICT_TECH"), "");
    }
    // A dictionary that is not there at all gives the same error as a broken one, unlike a missing
    // control file.
    std::filesystem::remove(dic);
    derr_clear();
    EXPECT_EQ(denv_load(ctl.c_str()), 211);
    EXPECT_EQ(derr_get(), 211);
}

// A pool offset may fall inside a text: it names that text's tail, as a
// builder that shares suffixes writes it.  Each case moves one offset of
// the built file (to `text` + `skip` of the pool) and reads what it names.
struct tail_case {
    // The new offset is the position of text in the pool plus skip. For example "slashstar" with
    // skip 5 passes over "slash" and names "star".
    const char *what;
    int section;        // CDIC_SECT_RECORDS or CDIC_SECT_CHOICES
    int index;          // record or choice
    size_t field;       // record field
    const char *text;   // the pool text the offset moves into
    int skip;
    const char *name;   // the setting read back ("" for a choice)
    const char *want;   // its default (or the choice)
};

// Each move must keep the file acceptable in all other respects. TEXT still sorts after name49, so
// record 5 may take it as its name. Choice 1 is "other", which is not the default of DICT_USER, so
// it may change alone. Choice 2 is the default of MCON_CAP_TEXT, so both have to move together.
const tail_case tail_cases[] = {
    {"default in the tail of another setting's default", CDIC_SECT_RECORDS, 1, CDIC_REC_DEFAULT, "slashstar", 5,
     "DICT_TECH", "star"},
    {"default in the tail of its own name", CDIC_SECT_RECORDS, 5, CDIC_REC_DEFAULT, "TECH_FIELD", 5, "TECH_FIELD",
     "FIELD"},
    {"name in the tail of another name", CDIC_SECT_RECORDS, 5, CDIC_REC_NAME, "MCON_CAP_TEXT", 9, "TEXT",
     "Unknown"},
    {"choice in the tail of a name", CDIC_SECT_CHOICES, 1, 0, "DICT_USER", 5, "", "USER"},
    {"choice and default in the same tail", CDIC_SECT_CHOICES, 2, 0, "slashstar", 5, "", "star"},
};

// Offset in the pool of the whole text `text`.
int pool_offset(const std::vector<uint8_t> &f, const std::string &text)
{
    // Built with an explicit length, since the pool is full of NULs and would otherwise end at the
    // first one.
    std::string pool(reinterpret_cast<const char *>(f.data() + sect_off(f, CDIC_SECT_POOL)),
                     sect_cnt(f, CDIC_SECT_POOL));
    // The NUL in the search text makes the match end where a text ends, and the test below makes
    // it start where one starts. Without the second part a match could be the tail of a longer
    // text, and skip would count from the wrong place.
    for (size_t at = pool.find(text + '\0'); at != std::string::npos; at = pool.find(text + '\0', at + 1))
        if (at == 0 || pool[at - 1] == '\0')
            return static_cast<int>(at);
    return -1;
}

TEST_F(Settings, PoolOffsetInsideATextNamesItsTail)
{
    std::string good = read_file(dic);
    for (const tail_case &c : tail_cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f(good.begin(), good.end());
        int at = pool_offset(f, c.text);
        ASSERT_GE(at, 0);
        // A choice is nothing but an offset, so field is used for records only.
        uint8_t *p = f.data() + sect_off(f, c.section) +
                     (c.section == CDIC_SECT_RECORDS ? c.index * CDIC_RECORD_SIZE + c.field : c.index * CDIC_CHOICE_SIZE);
        wr_le16(p, static_cast<uint16_t>(at + c.skip));
        // The case is recognised by its wording, so this string and the one in tail_cases must be
        // changed together. If they differ, the default stays "auto", is no longer among the
        // choices, and the load below is refused.
        if (std::string(c.what) == "choice and default in the same tail") {
            // MCON_CAP_TEXT's default moves with its first choice.
            uint8_t *rec = f.data() + sect_off(f, CDIC_SECT_RECORDS) + 3 * CDIC_RECORD_SIZE;
            // Makes sure that the choice just moved really is the first one of this record, before
            // its default is moved to match.
            ASSERT_EQ(rd_les16(rec + CDIC_REC_CHOICE1), c.index);
            wr_le16(rec + CDIC_REC_DEFAULT, static_cast<uint16_t>(at + c.skip));
        }
        write_file(dic, std::string(f.begin(), f.end()));
        ASSERT_EQ(cload_env(dic.c_str()), 0);
        // An empty name marks a case about a choice, which is read by index and not through a
        // setting.
        if (c.name[0]) {
            EXPECT_EQ(get(c.name), c.want);
            char def[CENV_VALSZ];
            EXPECT_EQ(cget_envdef(c.name, def), 1);
            EXPECT_STREQ(def, c.want);
        } else {
            ASSERT_NE(cenv_name(c.index), nullptr);
            EXPECT_STREQ(cenv_name(c.index), c.want);
        }
        EXPECT_EQ(cenv_count(), 6);
    }
    // Two texts run together by a lost NUL read the same way: a longer
    // text and its tail.  Nothing tells that from a file that shares the
    // tail: the names change, and the settings looked for are not there.
    std::vector<uint8_t> f(good.begin(), good.end());
    // Index 9 is the NUL after DICT_TECH. Once it is overwritten, the name runs on into the
    // default stored behind it and reads DICT_TECHzplindor, while the default's own offset still
    // names "plindor". The names stay in order, because T sorts before the U of DICT_USER.
    pool_byte(f, CDIC_REC_NAME, std::strlen("DICT_TECH")) = 'z';
    write_file(dic, std::string(f.begin(), f.end()));
    ASSERT_EQ(cload_env(dic.c_str()), 0);
    EXPECT_EQ(get("DICT_TECHzplindor"), "plindor");
    EXPECT_EQ(cenv_value("DICT_TECH"), nullptr);
}

TEST_F(Settings, LoadedTableOutlivesTheFileShrinkingInPlace)
{
    // In a child, so that a read of a vanished page would show as a signal.
    pid_t p = ejt::spawn([&] {
        // Truncating in place keeps the same file, so a table that still pointed into a mapping of
        // it would lose its pages. The child answers 1, 2 or 3 to tell which step failed, and 0
        // when defaults, values and choices could all be read afterwards.
        if (cload_env(dic.c_str()) != 0 || ::truncate(dic.c_str(), 0) != 0)
            return 1;
        char out[CENV_VALSZ];
        cget_envdef("DICT_TECH", out);
        if (std::strcmp(out, "plindor") != 0 || get("TECH_FIELD") != "Unknown")
            return 2;
        const char *c = cenv_name(5);
        return c && std::strcmp(c, "all") == 0 ? 0 : 3;
    });
    EXPECT_EQ(ejt::reap(p), 0);
    // The file as it is now is refused.
    EXPECT_EQ(cload_env(dic.c_str()), -1);
}

TEST_F(Settings, OnlyARegularFileOfBoundedSizeLoads)
{
    // Opening a FIFO for reading normally waits for a writer, so a loader that did not guard
    // against it would hang the test here instead of failing it.
    std::string fifo = tmp / "fifo.dic";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cload_env(fifo.c_str()), -1);  // at once: nobody ever writes to it
    EXPECT_EQ(cload_table(fifo.c_str()), -1);  // nor to a control file of that kind
    EXPECT_EQ(cload_env(tmp.str().c_str()), -1);
    std::string big = read_file(dic);
    // One byte over the limit is refused and exactly the limit is accepted. The second half also
    // shows that zero bytes after the last section do not make a file broken.
    big.resize(CDIC_FILE_MAX + 1, '\0');
    write_file(tmp / "big.dic", big);
    EXPECT_EQ(cload_env((tmp / "big.dic").c_str()), -1);
    big.resize(CDIC_FILE_MAX);
    write_file(tmp / "big.dic", big);
    EXPECT_EQ(cload_env((tmp / "big.dic").c_str()), 0);
}

// A well-formed settings dictionary of n settings "S100", "S101", ...
// with default "v", written field by field as the builder does.
std::vector<uint8_t> dic_of(int n)
{
    // The shared default "v" is put at offset 0, so the names start at 2 and follow five bytes
    // apart: 2, 7, 12 and so on. Three-digit numbers keep numeric and byte order the same, which
    // holds for n up to 900.
    std::string pool = std::string("v") + '\0';
    std::vector<int> nameoff;
    for (int i = 0; i < n; ++i) {
        nameoff.push_back(static_cast<int>(pool.size()));
        pool += "S" + std::to_string(100 + i) + '\0';
    }
    // The sections follow each other as header, rule map, records and pool. The first and last
    // entries of the section table have a count of 0 and only need an offset that lies within the
    // file.
    uint32_t o_rule = CDIC_HEADER_SIZE, o_rec = o_rule + n * CDIC_RULEMAP_SIZE;
    uint32_t o_pool = o_rec + n * CDIC_RECORD_SIZE, end = o_pool + static_cast<uint32_t>(pool.size());
    // Starting from zeros leaves each record without choices, so those fields need not be written
    // below.
    std::vector<uint8_t> f(end, 0);
    std::memcpy(f.data(), CDIC_VERSION, sizeof CDIC_VERSION);
    wr_le32(f.data() + CDIC_OFF_BYTEORDER, 1);
    wr_le32(f.data() + CDIC_OFF_NSECT, 5);
    const uint32_t offs[] = {o_rule, o_rule, o_rec, o_pool, end};
    const uint32_t cnts[] = {0, uint32_t(n), uint32_t(n), uint32_t(pool.size()), 0};
    for (int s = 0; s < 5; ++s) {
        wr_le32(f.data() + cdic_sect_off(s), offs[s]);
        wr_le32(f.data() + cdic_sect_cnt(s), cnts[s]);
    }
    // A rule map entry is the name's offset followed by the record number, and the record repeats
    // the same name offset.
    for (int i = 0; i < n; ++i) {
        wr_le16(f.data() + o_rule + i * CDIC_RULEMAP_SIZE, uint16_t(nameoff[i]));
        wr_le16(f.data() + o_rule + i * CDIC_RULEMAP_SIZE + 2, uint16_t(i));
        wr_le16(f.data() + o_rec + i * CDIC_RECORD_SIZE + CDIC_REC_NAME, uint16_t(nameoff[i]));
        wr_le16(f.data() + o_rec + i * CDIC_RECORD_SIZE + CDIC_REC_DEFAULT, 0);
    }
    std::memcpy(f.data() + o_pool, pool.data(), pool.size());
    return f;
}

TEST_F(Settings, NinetyNineSettingsFitAndAHundredAreRefused)
{
    // The highest name is S198, 100 plus index 98. The file with 100 settings is built by the same
    // code and differs only in number, so its refusal comes from the limit. The table of 99 must
    // be gone after it.
    std::vector<uint8_t> f = dic_of(99);
    write_file(dic, std::string(f.begin(), f.end()));
    ASSERT_EQ(cload_dic(), 0);
    EXPECT_EQ(cenv_count(), 99);
    EXPECT_EQ(get("S198"), "v");
    f = dic_of(100);
    write_file(dic, std::string(f.begin(), f.end()));
    derr_clear();
    EXPECT_EQ(denv_load(nullptr), 211);
    EXPECT_EQ(cenv_table(), nullptr);
}

TEST_F(Settings, BuilderTakesNinetyNineSettingsAndNoMore)
{
    // The builder has to keep to the limit of the loader, or it could write dictionaries that no
    // load accepts. Entry 99 is the empty one that ends a full table.
    std::string src;
    for (int i = 0; i < 99; ++i)
        src += "S" + std::to_string(100 + i) + " v" + std::to_string(i) + "\n";
    write_file(tmp / "99.txt", src);
    ASSERT_EQ(ejdata_custom(tmp / "99.txt", dic), 0);
    ASSERT_EQ(cload_dic(), 0);
    EXPECT_EQ(cenv_count(), 99);
    EXPECT_EQ(get("S198"), "v98");
    EXPECT_STREQ(cenv_table()[99].name, "");
    write_file(tmp / "100.txt", src + "S199 v99\n");
    EXPECT_EQ(ejdata_custom(tmp / "100.txt", tmp / "100.dic"), 1);
}

TEST_F(Settings, BuilderRefusesBrokenSources)
{
    // In order: a name without a value, a name given twice, an unknown attribute, a number that is
    // not one, an empty choice, and a default that is not among its choices.
    const char *bad[] = {
        "DICT_TECH\n",
        "DICT_TECH a\nDICT_TECH b\n",
        "DICT_TECH a unknown=1\n",
        "DICT_TECH a number=x\n",
        "DICT_TECH a choices=a||b\n",
        "DICT_TECH a choices=b|c\n",
    };
    for (const char *src : bad) {
        write_file(tmp / "bad.txt", src);
        EXPECT_EQ(ejdata_custom(tmp / "bad.txt", tmp / "bad.dic"), 1) << src;
        // A refused source must not leave an output file, since a partial dictionary could later
        // be found and loaded.
        EXPECT_FALSE(std::filesystem::exists(tmp / "bad.dic")) << src;
    }
    // The limits match those of the control file: 49 characters for a name and 199 for a value.
    write_file(tmp / "bad.txt", name50 + " v\n");
    EXPECT_EQ(ejdata_custom(tmp / "bad.txt", tmp / "bad.dic"), 1);
    write_file(tmp / "bad.txt", "DICT_TECH " + std::string(200, 'v') + "\n");
    EXPECT_EQ(ejdata_custom(tmp / "bad.txt", tmp / "bad.dic"), 1);
}

TEST_F(Settings, LookUpAndChangeByName)
{
    ASSERT_EQ(cload_dic(), 0);
    // A name that sorts after all others is the risky miss, because a search for it ends at the
    // empty entry behind the table. The check of that entry's value below shows that nothing was
    // written there.
    EXPECT_EQ(cset_env("ZZZZ", "x"), 0);          // sorts after every name
    EXPECT_EQ(cset_env("AAAA", "x"), 0);          // before every name
    EXPECT_EQ(cset_env("", "x"), 0);
    EXPECT_EQ(cset_env(nullptr, "x"), 0);
    EXPECT_STREQ(cenv_table()[cenv_count()].value, "");
    // A value that is too long, or null, is refused as a whole and the old value stays. It is not
    // cut to 199 characters.
    EXPECT_EQ(cset_env("DICT_USER", std::string(200, 'u').c_str()), 0);
    EXPECT_EQ(cset_env("DICT_USER", nullptr), 0);
    EXPECT_EQ(get("DICT_USER"), "ejuser");
    EXPECT_EQ(cset_env("DICT_USER", std::string(199, 'u').c_str()), 1);
    EXPECT_EQ(get("DICT_USER"), std::string(199, 'u'));
    // Index 2 is DICT_USER, and its neighbour DICT_TECH is still unmarked.
    EXPECT_EQ(cenv_modified(2), 1);
    EXPECT_EQ(cenv_modified(1), 0);
    EXPECT_EQ(cset_env("DICT_TECH", "mine"), 1);
    EXPECT_EQ(cenv_cmp("DICT_TECH", "mine"), 0);
    // The whole value counts, so a prefix is a mismatch. An unknown name differs from everything,
    // even from the empty string.
    EXPECT_EQ(cenv_cmp("DICT_TECH", "min"), 1);
    EXPECT_EQ(cenv_cmp("ZZZZ", ""), 1);
    char out[CENV_VALSZ];
    // cset_env changes the current value only; the default stays available next to it.
    EXPECT_EQ(cget_envdef("DICT_TECH", out), 1);
    EXPECT_STREQ(out, "plindor");
    EXPECT_EQ(cget_env("", out), 0);
    EXPECT_STREQ(out, "");
    // A reload starts from the defaults again.
    ASSERT_EQ(cload_dic(), 0);
    EXPECT_EQ(get("DICT_TECH"), "plindor");
    // After the table is freed, look-ups and changes fail quietly in the same way as for an
    // unknown name.
    cfree_env();
    EXPECT_EQ(cget_env("DICT_TECH", out), 0);
    EXPECT_EQ(cset_env("DICT_TECH", "x"), 0);
    EXPECT_EQ(cenv_name(0), nullptr);
}

TEST_F(Settings, DefaultsFileReplacesDefaultsOnly)
{
    std::string base56(56, 'd'), base57(57, 'e');
    write_file(tmp / (base56 + ".defctl"), "DICT_TECH deftech\n");
    write_file(tmp / (base57 + ".defctl"), "DICT_TECH taken57\n");
    // The file mixes one usable pair with things to pass over: an unregistered name, a value of
    // 200 characters, a name of 50, and a last name without a value. Its last line has no newline
    // and still counts, unlike in a control file.
    write_file(tmp / "mine.defctl",
               "DICT_TECH  deftech   UNKNOWN x\n"
               "DICT_USER " + std::string(200, 'u') + "\n" +
               name50 + " toolong\n"
               "TECH_FIELD\tField\tDICT_USER");
    write_file(ctl, "DICT_TECH current\n");

    // This only names the file, which takes effect at the next load. The control file then sets
    // the current value, so DICT_TECH is "current" while its default becomes "deftech".
    cset_defctl("mine");
    ASSERT_EQ(cload_table(ctl.c_str()), 0);
    char out[CENV_VALSZ];
    EXPECT_EQ(get("DICT_TECH"), "current");
    cget_envdef("DICT_TECH", out);
    EXPECT_STREQ(out, "deftech");
    cget_envdef("DICT_USER", out);
    EXPECT_STREQ(out, "ejuser");
    cget_envdef("TECH_FIELD", out);
    EXPECT_STREQ(out, "Field");
    // The defaults are what is saved here, so DICT_TECH comes out as "deftech" although its value
    // is "current".
    std::string saved = tmp / "def.ctl";
    ASSERT_EQ(csave_envdef(saved.c_str()), 0);
    EXPECT_EQ(read_file(saved), "/*\tslashstar\nDICT_TECH\tdeftech\nDICT_USER\tejuser\nMCON_CAP_TEXT\tauto\n" +
                                    name49 + "\tlong\nTECH_FIELD\tField\n");

    cset_defctl(base56.c_str());
    ASSERT_EQ(cload_dic(), 0);
    cget_envdef("DICT_TECH", out);
    EXPECT_STREQ(out, "deftech");
    // A longer name is not ignored: any name whose file name fits the
    // file system is taken, and a longer one is a file not found, logged.
    cset_defctl(base57.c_str());
    ASSERT_EQ(cload_dic(), 0);
    cget_envdef("DICT_TECH", out);
    EXPECT_STREQ(out, "taken57");
    // The suffix .defctl has 7 characters, so these names make file names of 255 and 256, on and
    // just over the usual limit of a file system. The longer one is not an error of the load: the
    // built-in default simply stays.
    std::string base248(248, 'f'), base249(249, 'g');
    write_file(tmp / (base248 + ".defctl"), "DICT_TECH taken248\n");
    cset_defctl(base248.c_str());
    ASSERT_EQ(cload_dic(), 0);
    cget_envdef("DICT_TECH", out);
    EXPECT_STREQ(out, "taken248");
    put_env("INIT_LOG_FILE", tmp / "fail.log");
    cset_defctl(base249.c_str());
    ASSERT_EQ(cload_dic(), 0);
    cget_envdef("DICT_TECH", out);
    EXPECT_STREQ(out, "plindor");
    // A name that would leave the folder is a file not found, logged, and
    // the file outside is never read.
    write_file(tmp.str() + "/../" + tmp.path.filename().string() + "-out.defctl", "DICT_TECH outside\n");
    std::string escape = "../" + tmp.path.filename().string() + "-out";
    // Files for sub/x and .hidden are really created, so the default staying "plindor" shows that
    // the name was refused and not that nothing was there.
    for (const std::string &bad : {escape, std::string("sub/x"), std::string(".hidden"), std::string("a\\b")}) {
        SCOPED_TRACE(bad);
        write_file(tmp / "sub/x.defctl", "DICT_TECH sub\n");
        write_file(tmp / ".hidden.defctl", "DICT_TECH hidden\n");
        cset_defctl(bad.c_str());
        ASSERT_EQ(cload_dic(), 0);
        cget_envdef("DICT_TECH", out);
        EXPECT_STREQ(out, "plindor");
    }
    std::string log = read_file(tmp / "fail.log");
    // Only the first 240 characters of the long name are looked for, so the check does not depend
    // on how the log line ends.
    EXPECT_NE(log.find(base249.substr(0, 240)), std::string::npos);
    EXPECT_NE(log.find(escape + ".defctl\n"), std::string::npos) << log;
    // This file lies beside the temporary folder and not in it, so it has to be removed by hand.
    std::filesystem::remove(tmp.str() + "/../" + tmp.path.filename().string() + "-out.defctl");
    ::unsetenv("INIT_LOG_FILE");

    // Out of memory while copying a default fails the whole load.
    cset_defctl("mine");
    // The failure stays armed after this test unless it is used up, and TearDown clears it.
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(cload_dic(), -1);
}

// A read error part-way through the control file is not taken for its
// end: nothing of the file is used, and the load says it failed.
TEST_F(Settings, ControlFileReadErrorIsNotItsEnd)
{
    // The first line takes 16 characters with its newline, so a failure at the 20th falls inside
    // the second line. DICT_TECH must then be back at "plindor": a load that failed does not keep
    // the part it had read. In the defaults file below the first line takes 18, so the 20th is
    // again in the second.
    write_file(ctl, "DICT_TECH first\nDICT_USER second\n");
    ASSERT_EQ(cload_table(ctl.c_str()), 0);
    EXPECT_EQ(get("DICT_USER"), "second");
    // The 20th character read fails: the first line has been applied.
    plat_inject_fail(PLAT_GETC, 20, EIO);
    EXPECT_EQ(cload_table(ctl.c_str()), -1);
    plat_inject_reset();
    EXPECT_EQ(get("DICT_TECH"), "plindor");
    EXPECT_EQ(get("DICT_USER"), "ejuser");
    // The same in the defaults file.
    write_file(tmp / "mine.defctl", "DICT_TECH deftech\nDICT_USER defuser\n");
    cset_defctl("mine");
    ASSERT_EQ(cload_dic(), 0);
    char out[CENV_VALSZ];
    cget_envdef("DICT_USER", out);
    EXPECT_STREQ(out, "defuser");
    plat_inject_fail(PLAT_GETC, 20, EIO);
    EXPECT_EQ(cload_dic(), -1);
    plat_inject_reset();
}

TEST_F(Settings, ControlFileIsWrittenWholeByRename)
{
    write_file(ctl, "DICT_TECH old\n");
    ASSERT_EQ(cload_table(ctl.c_str()), 0);
    ASSERT_EQ(cset_env("DICT_USER", "newuser"), 1);
    // This descriptor keeps hold of the old file. A save that wrote into the file in place would
    // change what it reads, while a rename only moves the name to a new file.
    int reader = ::open(ctl.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(denv_save(ctl.c_str()), 0);
    // All settings are written in table order with a tab between name and value, including those
    // the control file never mentioned.
    std::string want = "/*\tslashstar\nDICT_TECH\told\nDICT_USER\tnewuser\nMCON_CAP_TEXT\tauto\n" + name49 +
                       "\tlong\nTECH_FIELD\tUnknown\n";
    EXPECT_EQ(read_file(ctl), want);
    // A reader of the old file still sees the old file whole.
    char buf[64] = {};
    EXPECT_EQ(::pread(reader, buf, sizeof buf - 1, 0), 14);
    EXPECT_STREQ(buf, "DICT_TECH old\n");
    ::close(reader);
    // The file written reads back to the same values.
    ASSERT_EQ(cload_table(ctl.c_str()), 0);
    EXPECT_EQ(get("DICT_USER"), "newuser");

    // A failed replacement leaves the old file and no temporary behind.
    cset_env("DICT_USER", "lost");
    // The failure is put at the last step, when the new content has been written but the old file
    // has not yet been replaced.
    plat_inject_fail(PLAT_RENAME, 1, EACCES);
    EXPECT_EQ(csave_env(ctl.c_str()), -1);
    EXPECT_EQ(read_file(ctl), want);
    int files = 0;
    // Counts the names that begin with custom.ctl, so a temporary file is noticed if it is named
    // after its target. One match means that only the control file itself is left.
    for (auto &e : std::filesystem::directory_iterator(tmp.path))
        files += e.path().filename().string().rfind("custom.ctl", 0) == 0;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(csave_env((tmp / "no/such/dir/x.ctl").c_str()), -1);
}

} // namespace
