// The builder refuses what the format cannot hold, naming the entry, and
// the bundled sample dictionaries open and answer real words.
#include <sys/wait.h>

#include "dic_fixture.h"

using namespace dictest;

namespace {

// Runs the dictionary builder as a command on small sources written to tmpdir(), then checks its
// exit status and message, and the output where that matters. Status 1 means a refused source, 2 a
// bad command line. The last test opens the ready-made sample dictionaries instead and looks words
// up through the reader. Open dictionaries, the look-up cache and the patch table are shared by
// the whole process, so tests that open them must also release them.
struct refusecase {
    const char *name;
    std::string lex;
    const char *msg;  // part of the message
};

// Two digits make one byte, so the text is twice n long: hexbytes(1700) gives 3400 digits.
std::string hexbytes(int n)
{
    return std::string(2 * static_cast<size_t>(n), 'a');
}

TEST(DicBuild, RefusesWhatTheFormatCannotHold)
{
    // Several sources come close to a second limit, so the expected message also fixes which check
    // speaks first. The long headword is two words of 70 letters, 141 characters in all: each word
    // also breaks the limit of 39, yet the headword's length must be reported.
    const refusecase cases[] = {
        {"long headword", std::string(140, 'a').insert(70, " ") + " | n | x\n", "headword longer than 131"},
        {"long word", std::string(40, 'b') + " | n | x\n", "longer than 39"},
        {"unknown pos", "cat | zz | 猫\n", "unknown part of speech"},
        {"long code", "cat | n | 猫 | code=ABCDE\n", "second code"},
        {"level", "cat | n | 猫 | lv=16\n", "level"},
        {"long target", "cat | n | " + std::string(600, 't') + "\n", "longer than 599"},
        {"unknown value", "cat | n | 猫 | sem=xx\n", "has no value 'xx'"},
        {"non-ASCII headword", "café | n | x\n", "ASCII"},
        {"entry past a continuation page", "huge | n | x | sec1=hex:" + hexbytes(3700) + "\n", "does not fit a page"},
        {"target offset", "wide | n | x | code=AB; propgap; prop=" + std::string(190, 'p') + "; propitems=" + [] {
             // The property text of 190 characters stays under its own limit of 199, so it is the
             // offset rule that has to refuse this entry.
             std::string h;
             for (int i = 0; i < 30; ++i)
                 h += "010203";
             return h;
         }() + "\n", "target text offset beyond 255"},
        {"long property", "cat | n | 猫 | prop=" + std::string(200, 'p') + "\n", "longer than 199"},
        {"propgap without targets", "cat | n | | propgap; prop=(a b)\n", "propgap needs target"},
    };
    for (const refusecase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string src = tmpdir() + "/refuse.lex";
        write_text(src, "ok | n | 良い\n" + c.lex);
        std::string msg;
        int rc = ejdata("dic --schema " + schema_path() + " -o " + tmpdir() + "/refuse.dic " + src, &msg);
        EXPECT_EQ(rc, 1);
        EXPECT_NE(msg.find(c.msg), std::string::npos) << msg;
        EXPECT_NE(msg.find(":2:"), std::string::npos) << msg;  // names the source line
    }
    std::string msg;
    EXPECT_EQ(ejdata("dic --kind bogus --schema x -o y z", &msg), 2);
}

TEST(DicBuild, SchemaNamesThatOverflowTheStringAreaAreRefused)
{
    // The second long name no longer fits the 5,958-byte string area.
    std::string sch = tmpdir() + "/long-names.sch", src = tmpdir() + "/long-names.lex", msg;
    // Each long name would fit alone. After the 5,000 letters of the first, at most 958 bytes are
    // left for the 1,000 of the second.
    write_text(sch, "pos 1 n\nattr a 0 1\nvalue 1 x\nattr " + std::string(5000, 'b') + " 1 1\nattr " +
                        std::string(1000, 'c') + " 2 1\n");
    write_text(src, "ok | n | 良い | a=x\n");
    EXPECT_EQ(ejdata("dic --schema " + sch + " -o " + tmpdir() + "/long-names.dic " + src, &msg), 1);
    EXPECT_NE(msg.find("string area"), std::string::npos) << msg;
}

TEST(DicBuild, PipeAndFolderSourcesAreRefused)
{
    // Read through /dev/stdin the source is a pipe: it must not build an
    // empty dictionary and report success.
    std::string out = tmpdir() + "/piped.dic", msg;
    // A file left by an earlier run would make the final existence check fail for no reason.
    std::filesystem::remove(out);
    // A shell pipeline returns the status of its last command, so the status read below is the
    // builder's and not that of printf.
    std::string cmd = "printf 'cat | n | x\\n' | " + std::string(EJDATA_EXE) + " dic --schema " + schema_path() +
                      " -o " + out + " /dev/stdin 2>" + tmpdir() + "/piped.err";
    int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_NE(read_text(tmpdir() + "/piped.err").find("not a regular file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Here the folder is given as the schema, and the source is a regular file, so the refusal
    // must come from the schema's check.
    EXPECT_EQ(ejdata("dic --schema " + tmpdir() + " -o " + out + " " + schema_path(), &msg), 1);
    EXPECT_NE(msg.find("not a regular file"), std::string::npos) << msg;
}

TEST(DicBuild, OutputNeverGoesThroughAPlantedTemporary)
{
    // A symbolic link planted at the old fixed temporary name must neither
    // be followed nor end up as the output.
    std::string out = tmpdir() + "/planted.dic", victim = tmpdir() + "/victim.txt";
    write_text(victim, "precious\n");
    std::filesystem::remove(out);
    // create_symlink throws if the name is already taken, so a link from an earlier run has to go
    // first.
    std::filesystem::remove(out + ".tmp");
    std::filesystem::create_symlink(victim, out + ".tmp");
    std::string src = tmpdir() + "/planted.lex", msg;
    write_text(src, "cat | n | 猫\n");
    ASSERT_EQ(ejdata("dic --schema " + schema_path() + " -o " + out + " " + src, &msg), 0) << msg;
    EXPECT_EQ(read_text(victim), "precious\n");
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    // The planted link is still there, so the builder neither renamed it into place nor removed
    // it.
    EXPECT_TRUE(std::filesystem::is_symlink(out + ".tmp"));
    // Looks a word up as well, to show that the output is a working dictionary and not merely a
    // regular file.
    open_at(0, out);
    EXPECT_EQ(lookup(0, "cat", -1).rc, 1);
    dicfile_close_all();
}

TEST(DicBuild, TooManyPagesForTheDirectory)
{
    // Each entry needs a page of its own and a continuation page.
    std::string lex;
    // At two pages an entry, 4100 entries need 8,200 pages, more than the 8,191 the directory can
    // hold. 4,095 entries would need only 8,190.
    for (int i = 0; i < 4100; ++i)
        lex += "w" + std::to_string(i) + " | n | x | sec1=hex:" + hexbytes(1700) + "\n";
    std::string src = tmpdir() + "/pages.lex", msg;
    write_text(src, lex);
    EXPECT_EQ(ejdata("dic --schema " + schema_path() + " -o " + tmpdir() + "/pages.dic " + src, &msg), 1);
    EXPECT_NE(msg.find("8,191"), std::string::npos) << msg;
}

TEST(DicSample, BundledDictionariesAnswer)
{
    std::string dir = std::string(EJ_BINARY_DIR) + "/sample/";
    dicfile_close_all();
    // The cache outlives the files it was filled from, so answers from a dictionary opened earlier
    // under the same index must be dropped.
    dcache_reset();
    ASSERT_EQ(dicfile_open((dir + "ejcom.dic").c_str(), 0, DKIND_COMMON, false), 0);
    ASSERT_EQ(dicfile_open((dir + "plindor.etd").c_str(), 1, DKIND_TECH, false), 0);
    ASSERT_EQ(dicfile_open((dir + "ejuser.eud").c_str(), 2, DKIND_USER, true), 0);
    // The load returns nothing that is checked here; the loaded flag is what shows whether the
    // patches are in force.
    dpatch_load((dir + "ejpatch.dic").c_str());
    ASSERT_TRUE(dpatch.loaded);
    static drec recs[DREC_MAX];
    struct {
        int index, kind;
        const char *key;
        int rc;
        const char *pos0, *tw0;
    } cases[] = {
        {0, 0, "apple", 1, "n", "りんご"},
        {0, 0, "apple pie", 1, "n", "アップルパイ"},
        {0, 0, "look forward to", 1, "vpt", "/vttを楽しみに待"},
        {0, 0, "in front of", 1, "pre", "の前に"},
        {0, 0, "run", 2, "vi", "/vrt走"},
        {1, 1, "hard disk", 1, "n", "ハードディスク\ttfld=comp"},
        {2, 2, "machine translation", 1, "n", "機械翻訳"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.key);
        answer a = lookup(c.index, c.key, -1, c.kind, recs);
        ASSERT_EQ(a.rc, c.rc);
        EXPECT_STREQ(recs[0].pos, c.pos0);
        // Only the start of the target is compared, as an entry may list more after it. The length
        // is taken after euc(), since the converted text has a different number of bytes.
        EXPECT_EQ(std::string(recs[0].target).substr(0, euc(c.tw0).size()), euc(c.tw0));
    }
    // The patched records: light/adj and walk/vi; light/n stays.
    answer a = lookup(0, "light", -1, 0, recs);
    // The patch replaces one record and adds none: the count stays 2, and the noun keeps its own
    // target.
    ASSERT_EQ(a.rc, 2);
    EXPECT_STREQ(recs[0].pos, "adj");
    EXPECT_EQ(std::string(recs[0].target), euc("/a1.軽\n/a1.明る\n/a1.淡"));
    EXPECT_EQ(std::string(recs[1].target), euc("光\n明かり"));
    // walk/n stays, walk/vi is patched.
    a = lookup(0, "walk", -1, 0, recs);
    ASSERT_EQ(a.rc, 2);
    EXPECT_STREQ(recs[0].pos, "n");
    EXPECT_STREQ(recs[1].pos, "vi");
    EXPECT_EQ(std::string(recs[1].target), euc("/vk1歩\n/vS.散歩"));
    // Tagged look-up: every item carries TAB 0x02 and the label.
    dwords key[DWORDS_MAX + 1];
    dwords_split("thank you", key);
    uint8_t m;
    static dsrc labs[DREC_MAX];
    ASSERT_EQ(dlookup1(key, recs, labs, &m, -1, 0, 0, 0, "c", "c"), 1);
    // The literal is split because a hex escape takes in every hex digit that follows: "\x02c"
    // would be the single character 0x2C.
    EXPECT_EQ(std::string(recs[0].target), euc("ありがとう") + "\t\x02" "c");
    EXPECT_STREQ(labs[0].fr, "c");
    // The first two bytes of bin are a big-endian length whose top bit is not part of it, hence
    // the mask. Skipping those two bytes and the s0 bytes after them reaches the target text, so
    // the label must appear both here and in the target field.
    size_t s0 = rd_be16(recs[0].bin) & 0x7FFF;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(recs[0].bin + s0 + 2)), euc("ありがとう") + "\t\x02" "c");
    EXPECT_EQ(dusrcount(), 1);
    // Left loaded, the patches would go on changing look-ups in later tests.
    dpatch_free();
    dicfile_close_all();
}

} // namespace
