// The host's editing commands on a copy of the sample data: add, the raw
// and readable candidate lists, del (twice, the second changing nothing),
// the batch session with its answer ends, the lock options, a refused
// edit's message and exit status, and the checker after the edits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "dic/dic_fixture.h"
#include "env/byteorder.h"
#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;

struct sample {
    ejt::tmpdir d;
    std::string eud;
    sample()
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", d.path, fs::copy_options::recursive);
        eud = d / "ejuser.eud";
    }
    // Runs ejmt on this folder (args after the folder option; `in` as the
    // standard input): the exit status.
    int run(const std::string &args, std::string *out, std::string *err, const std::string &in = "")
    {
        ejt::tmpdir t;
        ejt::write_file(t / "in", in);
        std::string cmd = std::string("LANG=C ") + EJMT_EXE + " --user-dir none --dic " + d.str() + " " + args + " <" +
                          (t / "in") + " >" + (t / "out") + " 2>" + (t / "err");
        int st = std::system(cmd.c_str());
        *out = ejt::read_file(t / "out");
        *err = ejt::read_file(t / "err");
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    int check()
    {
        std::string cmd = std::string(EJDATA_EXE) + " dicdump --check " + eud + " >/dev/null";
        int st = std::system(cmd.c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

TEST(HostEdit, AddListDeleteTwice)
{
    sample s;
    std::string out, err;
    EXPECT_EQ(s.run("add fork n フォーク 名詞", &out, &err), 0) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(s.run("--raw kouho fork", &out, &err), 0) << err;
    EXPECT_EQ(out, "fork\x11n\x11" "fork\x11名詞\x11フォーク\x12フォーク");
    EXPECT_EQ(s.run("kouho fork", &out, &err), 0) << err;
    EXPECT_EQ(out, "fork\tn\t名詞\n\tフォーク\tフォーク\n");
    EXPECT_EQ(s.check(), 0);
    EXPECT_EQ(s.run("del fork n フォーク", &out, &err), 0) << err;
    std::string after = ejt::read_file(s.eud);
    EXPECT_EQ(s.run("del fork n フォーク", &out, &err), 0) << err;
    EXPECT_EQ(ejt::read_file(s.eud), after);
    EXPECT_EQ(s.check(), 0);
    EXPECT_EQ(s.run("kouho fork", &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "ejmt: no entry for fork\n");
}

TEST(HostEdit, StoredFormsWithControlBytesReadBack)
{
    sample s;
    std::string out, err;
    // A stored translation carrying a TAB and its properties.
    ejt::write_file(s.d / "fx.lex", "tabbed | n | 見本\\ttfld=comp 手本\n");
    std::string data = std::string(EJ_SOURCE_DIR) + "/data/";
    std::string cmd = std::string(EJDATA_EXE) + " dic --kind user --lexver 1 --rules " + data +
                      "ichie.rul --lextbl " + data + "ejlextbl.txt --schema " + data + "dictbl.sch -o " +
                      s.eud + " " + (s.d / "fx.lex") + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(s.run("kouho tabbed", &out, &err), 0) << err;
    EXPECT_EQ(out, "tabbed\tn\t名詞\n\t見本\\ttfld=comp\t見本\n\t手本\t手本\n");
    EXPECT_EQ(s.run("del tabbed n '見本\\ttfld=comp'", &out, &err), 0) << err;
    EXPECT_EQ(s.run("kouho tabbed", &out, &err), 0) << err;
    EXPECT_EQ(out, "tabbed\tn\t名詞\n\t手本\t手本\n");
    EXPECT_EQ(s.check(), 0);
}

TEST(HostEdit, BatchSessionAndLockOptions)
{
    sample s;
    std::string out, err;
    const std::string in = "add\tpencil\tn\t鉛筆\t名詞\t数え方=本\n"
                           "kouho\tpencil\n"
                           "add\trely\tvt\t頼る\t五段活用動詞\t格助詞=に\n"
                           "kouho\trely\n"
                           "del\tpencil\tn\t*本鉛筆\n"
                           "kouho\tpencil\n";
    for (const char *lock : {"none", "files", "named"}) {
        SCOPED_TRACE(lock);
        // The last kouho finds no entry any more: said, and the status 1.
        EXPECT_EQ(s.run(std::string("--lock ") + lock + " batch", &out, &err, in), 1) << err;
        EXPECT_EQ(out, ".\n"
                       "pencil\tn\t名詞\n\t*本鉛筆\t鉛筆（本）\n.\n"
                       ".\n"
                       "rely\tvt\t他動詞\n\t+に+/vrt頼\t（〜に）頼る\n.\n"
                       ".\n"
                       ".\n");
        EXPECT_EQ(err, "ejmt: no entry for pencil\n");
        EXPECT_EQ(s.check(), 0);
    }
    // No lock file stays behind.
    for (const auto &e : fs::directory_iterator(s.d.path))
        EXPECT_EQ(e.path().filename().string().find(".tag-"), std::string::npos) << e.path();
    EXPECT_EQ(s.run("--lock sometimes kouho rely", &out, &err), 2);
}

TEST(HostEdit, RefusedEditSaysWhy)
{
    sample s;
    std::string out, err;
    std::string before = ejt::read_file(s.eud);
    EXPECT_EQ(s.run("add talk vt 話し 五段活用動詞", &out, &err), 1);
    EXPECT_EQ(err, "ejmt: add refused: result -1: error 400: Error detected in a dictioanry datum\n");
    EXPECT_EQ(s.run("del sample zz 見本", &out, &err), 1);
    EXPECT_EQ(err.rfind("ejmt: del refused: result 3: error 411: ", 0), 0u) << err;
    EXPECT_EQ(ejt::read_file(s.eud), before);
    // In a batch the session goes on after a refusal.
    EXPECT_EQ(s.run("batch", &out, &err, "add\ttalk\tvt\t話し\t五段活用動詞\nkouho\tsample\n"), 1);
    EXPECT_EQ(out, ".\nsample\tn\t名詞\n\t見本\t見本\n\tサンプル\tサンプル\n.\n");
    EXPECT_EQ(s.run("add fork n", &out, &err), 2);
}

// A user dictionary whose directory is full refuses the entry that needs a
// new page, and the host says so and how to make room.
TEST(HostEdit, FullDictionarySaysHowToMakeRoom)
{
    sample s;
    std::string out, err;
    // One page built, a directory of one block (room for 20 pages).
    ejt::write_file(s.d / "one.lex", "apple | n | 林檎\n");
    std::string data = std::string(EJ_SOURCE_DIR) + "/data/";
    std::string cmd = std::string(EJDATA_EXE) + " dic --kind user --room 1 --lexver 1 --rules " + data +
                      "ichie.rul --lextbl " + data + "ejlextbl.txt --schema " + data + "dictbl.sch -o " +
                      s.eud + " " + (s.d / "one.lex") + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Long headwords and translations: a few entries fill a page, so the
    // directory's pages are soon all used.
    std::string tr, tail = " " + std::string(38, 'q') + " " + std::string(38, 'r');
    for (int i = 0; i < 30; ++i)
        tr += "語";
    std::string in;
    for (int i = 0; i < 300; ++i)
        in += "add\t" + std::string(34, 'p') + std::to_string(1000 + i) + tail + "\tn\t" + tr + "\t名詞\n";
    EXPECT_EQ(s.run("batch", &out, &err, in), 1);
    size_t at = err.find("ejmt: add refused: result 1: error 410: Fail to add to a user dictionary\n");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.substr(0, at), "");  // the words before it went in
    std::string said = err.substr(at, err.find("ejmt: add refused", at + 1) - at);
    for (const char *part : {"the user dictionary is full", "ejmt del", "ejdata dicdump FILE",
                             "ejdata dic --kind user --room PAGES"})
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    EXPECT_EQ(s.check(), 0);
    // Other refusals say nothing of room.
    EXPECT_EQ(s.run("add talk vt 話し 五段活用動詞", &out, &err), 1);
    EXPECT_EQ(err.find("full"), std::string::npos) << err;
}

// An argument that does not convert to EUC-JP is refused before anything
// is written: a '?' in its place would be registered, deleted or looked up.
TEST(HostEdit, ArgumentsWithoutAnEucJpFormAreRefused)
{
    sample s;
    std::string out, err;
    std::string before = ejt::read_file(s.eud);
    struct {
        const char *name;
        std::string args, in;
        int rc;
        std::string err;
    } cases[] = {
        {"add with a snowman", "add fork n フォーク\xe2\x98\x83 名詞", "", 2,
         "ejmt: add: argument 3: '\xe2\x98\x83' (U+2603) has no EUC-JP form\n"},
        {"a batch line with an invalid byte", "batch", "add\tfo\xffrk\tn\tフォーク\t名詞\n", 2,
         "ejmt: add: argument 1: invalid UTF-8 \\xFF\n"},
        {"del", "del sample n 見本\xe2\x98\x83", "", 2,
         "ejmt: del: argument 3: '\xe2\x98\x83' (U+2603) has no EUC-JP form\n"},
        {"a batch line", "batch", "add\tfork\tn\tフォーク\xe2\x98\x83\t名詞\nkouho\tsample\n", 2,
         "ejmt: add: argument 3: '\xe2\x98\x83' (U+2603) has no EUC-JP form\n"},
        {"show", "show sample\xe2\x98\x83", "", 2,
         "ejmt: show: argument 1: '\xe2\x98\x83' (U+2603) has no EUC-JP form\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.run(c.args, &out, &err, c.in), c.rc) << err;
        EXPECT_EQ(err, c.err);
        EXPECT_TRUE(ejt::read_file(s.eud) == before) << "the user dictionary changed";
    }
}

// A batch line that is no command says what a line is: its fields are
// separated by TABs, so blanks in their place make the whole line the
// command word.  The session goes on with the next line.
TEST(HostEdit, BatchLineOfNoCommandSaysTheFieldsAreTabSeparated)
{
    sample s;
    std::string out, err;
    std::string before = ejt::read_file(s.eud);
    const std::string why = "' (a batch line is add, del, kouho or show and its arguments, separated by TABs, "
                            "not blanks)\n";
    struct {
        const char *name, *in;
        std::string err;
    } cases[] = {
        {"blanks for its TABs", "add gizmo n 仕掛け 名詞\n", "ejmt: unknown command 'add gizmo n 仕掛け 名詞" + why},
        {"a word that is no command", "frob\tfork\n", "ejmt: unknown command 'frob" + why},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.run("batch", &out, &err, std::string(c.in) + "kouho\tsample\n"), 2) << err;
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(out.substr(0, 2), ".\n");
        EXPECT_NE(out.find("sample\tn\t"), std::string::npos) << out;
        EXPECT_TRUE(ejt::read_file(s.eud) == before) << "the user dictionary changed";
    }
}

// What add cannot store is refused with the reason and nothing written; a
// word with no entry is said so, with exit status 1.
TEST(HostEdit, AddRefusesWhatItCannotStore)
{
    sample s;
    std::string out, err;
    std::string before = ejt::read_file(s.eud);
    const std::string long_word(40, 'a');
    struct {
        const char *name;
        std::string args;
        std::string err;
    } cases[] = {
        {"a class the part of speech does not have", "add fork n フォーク 動詞",
         "ejmt: add refused: '動詞' is not a class of part of speech n (its classes: 名詞)\n"},
        {"an unknown form", "add fork n フォーク 名詞 bogus=1",
         "ejmt: add refused: unknown form 'bogus' (forms: 数え方, 変化形, 格助詞)\n"},
        {"a known form, then an unknown one", "add fork n フォーク 名詞 数え方=本,colour=red",
         "ejmt: add refused: unknown form 'colour' (forms: 数え方, 変化形, 格助詞)\n"},
        {"a headword word too long", "add '" + long_word + "' n フォーク 名詞",
         "ejmt: add refused: headword too long: its word '" + long_word +
             "' is 40 bytes in EUC-JP, and a word of a headword has at most 39\n"},
        {"show of a word with no entry", "show nosuchword", "ejmt: no entry for nosuchword\n"},
        {"kouho of a word with no user entry", "kouho nosuchword", "ejmt: no entry for nosuchword\n"},
        {"raw show too", "--raw show nosuchword", "ejmt: no entry for nosuchword\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.run(c.args, &out, &err), 1) << err;
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
        EXPECT_TRUE(ejt::read_file(s.eud) == before) << "the user dictionary changed";
    }
    // What can be stored still is: 39 bytes a word, known forms.
    EXPECT_EQ(s.run("add '" + std::string(39, 'b') + " " + std::string(39, 'c') + "' n 鉛筆 名詞 数え方=本", &out, &err), 0)
        << err;
    EXPECT_EQ(s.check(), 0);
}

// A user dictionary damaged where an edit still succeeds on it: the edit
// is refused with the fault the image check names (the one `ejdata
// dicdump --check` names), and the file is left as it was.
TEST(HostEdit, AnEditOfADamagedFileNamesTheFaultAndWritesNothing)
{
    using damage = void (*)(std::vector<uint8_t> &v);
    const struct {
        const char *name;
        damage spoil;
    } cases[] = {
        {"an entry's part of speech unnamed",
         [](std::vector<uint8_t> &v) {
             size_t page0 = dictest::blockoff(v, DINF_DATA_BLOCK) +
                            static_cast<size_t>(rd_le16(dictest::blockoff(v, DINF_DIR_BLOCK) + v.data() + DDIR_PAGE)) *
                                DIC_PAGE;
             v[page0 + DSLOT_POS] = 250;
         }},
        {"the block count off by a page",
         [](std::vector<uint8_t> &v) {
             wr_le16(v.data() + DINF_NBLOCKS, static_cast<uint16_t>(rd_le16(v.data() + DINF_NBLOCKS) + 8));
         }},
        {"the free list at a page of the directory",
         [](std::vector<uint8_t> &v) {
             wr_le16(v.data() + DINF_RES_BLOCK, rd_le16(dictest::blockoff(v, DINF_DIR_BLOCK) + v.data() + DDIR_PAGE));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sample s;
        std::vector<uint8_t> v = dictest::plain_load(s.eud);
        c.spoil(v);
        dictest::plain_store(s.eud, v);
        const std::string before = ejt::read_file(s.eud);
        std::string out, err, checked;
        ejt::tmpdir t;
        std::string cmd = std::string(EJDATA_EXE) + " dicdump --check " + s.eud + " >/dev/null 2>" + (t / "err");
        ASSERT_NE(std::system(cmd.c_str()), 0);
        checked = ejt::read_file(t / "err");
        const std::string lead = "ejdata dicdump: " + s.eud + ": ";
        ASSERT_EQ(checked.rfind(lead, 0), 0u) << checked;
        std::string fault = checked.substr(lead.size(), checked.size() - lead.size() - 1);
        for (const char *edit : {"add fork n フォーク 名詞", "del sample n 見本"}) {
            SCOPED_TRACE(edit);
            EXPECT_EQ(s.run(edit, &out, &err), 1);
            std::string verb = std::string(edit).substr(0, 3);
            EXPECT_EQ(err.rfind("ejmt: " + verb + " refused: " + s.eud + " is damaged (" + fault + ")\n", 0), 0u)
                << err;
            EXPECT_TRUE(ejt::read_file(s.eud) == before) << "the file changed";
        }
    }
}

// A phrase index the open leaves out as damaged does not stop an edit: the
// edited file is stored without one, and passes the image check.
TEST(HostEdit, AnEditOfAFileWithADamagedPhraseIndexStoresItWithout)
{
    int seen = 0;
    for (const dictest::infdamage &d : dictest::info_damage()) {
        if (!d.opens)
            continue;
        SCOPED_TRACE(d.what);
        sample s;
        std::vector<uint8_t> v = dictest::plain_load(s.eud);
        ASSERT_NE(rd_le16(v.data() + DINF_PHX_BLOCK), 0) << "the sample's user dictionary declares no phrase index";
        d.hurt(v);
        dictest::plain_store(s.eud, v);
        std::string out, err;
        EXPECT_EQ(s.run("add fork n フォーク 名詞", &out, &err), 0) << err;
        EXPECT_EQ(s.run("del sample n 見本", &out, &err), 0) << err;
        EXPECT_EQ(s.check(), 0);
        EXPECT_EQ(rd_le16(dictest::plain_load(s.eud).data() + DINF_PHX_BLOCK), 0);
        ++seen;
    }
    EXPECT_GT(seen, 0) << "no damage of the phrase index that the open passes over";
}

} // namespace
