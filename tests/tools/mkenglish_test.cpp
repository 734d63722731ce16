// The English data set's builder (tools/mkenglish.py) over a small
// WordNet and EDICT written here: the merge keeps every part of speech of a
// headword the sample and WordNet share, levels keep a rare reading of a
// function word's form below the function word, bases of irregular forms
// get the star mark, translations come from EDICT read in reverse, and
// without WordNet the build stops and says what to install.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hostproc.h"
#include "support/missing.h"
#include "support/scratch.h"

namespace {

bool have_python() { return ejt::run("python3 -c pass >/dev/null 2>&1") == 0; }

// A WordNet folder of a few words with their tag counts, and an EDICT file
// in EUC-JP made from UTF-8 text.
void write_wordnet(const ejt::tmpdir &d)
{
    ejt::write_file(d / "wn/index.noun", "are n 1 2 @ #p 1 0 13613862  \n"
                                          "use n 2 5 @ ~ 2 1 00947128 05149325  \n"
                                          "port n 1 2 @ ~ 1 1 08633957  \n"
                                          "can n 1 2 @ ~ 1 1 02946921  \n"
                                          "software n 1 2 @ ~ 1 1 06566077  \n"
                                          "three n 1 2 @ ~ 1 1 13744304  \n"
                                          "file n 1 2 @ ~ 1 1 06505517  \n"
                                          "build n 1 2 @ ~ 1 1 05219561  \n");
    ejt::write_file(d / "wn/index.verb", "bind v 1 2 @ ~ 1 1 01285440  \n"
                                          "dwell v 1 2 @ ~ 1 0 02650552  \n"
                                          "modify v 1 2 @ ~ 1 1 00126264  \n"
                                          "file v 1 2 @ ~ 1 1 01000214  \n"
                                          "build v 1 2 @ ~ 1 1 01654628  \n"
                                          "exist v 1 2 @ ~ 1 1 02603699  \n");
    ejt::write_file(d / "wn/index.adj", "local a 1 2 ! & 1 1 01106405  \n"
                                         "modified a 1 1 & 1 0 00610532  \n"
                                         "existing a 1 1 & 1 0 00677021  \n");
    ejt::write_file(d / "wn/index.adv", "");
    ejt::write_file(d / "wn/data.verb",
                    "01285440 35 v 01 bind 0 001 @ 01296462 v 0000 01 + 08 00 | stick to firmly\n"
                    "02650552 42 v 01 dwell 0 001 @ 02649830 v 0000 01 + 02 00 | live somewhere\n");
    ejt::write_file(d / "wn/verb.exc", "bound bind\nsaw see\n");
    ejt::write_file(d / "wn/noun.exc", "");
    ejt::write_file(d / "wn/adj.exc", "");
    ejt::write_file(d / "wn/adv.exc", "");
    ejt::write_file(d / "wn/cntlist.rev", "use%1:04:00:: 1 90\n"
                                           "local%3:00:01:: 1 12\n"
                                           "port%1:06:00:: 1 3\n"
                                           "bind%2:35:00:: 1 25\n"
                                           "can%1:06:00:: 1 2\n"
                                           "three%1:23:00:: 1 60\n"
                                           "file%1:10:00:: 1 20\n"
                                           "file%2:32:00:: 1 66\n"
                                           "build%1:07:00:: 1 2\n"
                                           "build%2:36:00:: 1 139\n"
                                           "existing%3:00:00:: 1 24\n");
    ejt::write_file(d / "edict.txt", "港 [みなと] /(n) port/harbour/(P)/\n"
                                     "ポート /(n) (1) port/(n) (2) port wine/\n"
                                     "縛る [しばる] /(v5r,vt) to bind/to tie/(P)/\n");
    ASSERT_EQ(ejt::run("python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1], encoding='utf-8')"
                       ".read().encode('euc_jp'))\" " + (d / "edict.txt") + " > " + (d / "edict")),
              0);
}

int build(const ejt::tmpdir &d, const std::string &wordnet, std::string *out)
{
    return ejt::run("python3 " + std::string(EJ_SOURCE_DIR) + "/tools/mkenglish.py --source " + EJ_SOURCE_DIR +
                        " --sample " + EJ_BINARY_DIR + "/sample --ejdata " + EJDATA_EXE + " --out " +
                        (d / "english") + " --wordnet " + wordnet + " --edict " + (d / "edict") + " 2>&1",
                    out);
}

// The chosen path of a text as "surface/base/pos" items.
std::string path_of(const ejt::tmpdir &d, const std::string &text)
{
    std::string in = ejt::temp_file(text), out;
    EXPECT_EQ(ejt::run("LC_ALL=C " + std::string(EJMT_EXE) + " --user-dir none --format tokens -d " +
                           (d / "english") + " " + in,
                       &out),
              0);
    unlink(in.c_str());
    std::string r;
    size_t at = 0;
    while (at < out.size()) {
        size_t e = out.find('\n', at);
        std::string line = out.substr(at, e == std::string::npos ? std::string::npos : e - at);
        at = e == std::string::npos ? out.size() : e + 1;
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
        if (t3 == std::string::npos)
            continue;
        r += (r.empty() ? "" : " ") + line.substr(0, t1) + "/" + line.substr(t1 + 1, t2 - t1 - 1) + "/" +
             line.substr(t2 + 1, t3 - t2 - 1);
    }
    return r;
}

class MkEnglish : public ::testing::Test {
protected:
    static ejt::tmpdir *dir;
    static std::string log;
    static int status;
    static void SetUpTestSuite()
    {
        if (!have_python())
            return;
        dir = new ejt::tmpdir;
        write_wordnet(*dir);
        status = build(*dir, *dir / "wn", &log);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        if (!dir)
            EJT_MISSING("python3 not found (Debian: python3): the English data set's builder cannot run");
        ASSERT_EQ(status, 0) << log;
    }
};
ejt::tmpdir *MkEnglish::dir = nullptr;
std::string MkEnglish::log;
int MkEnglish::status = -1;

TEST_F(MkEnglish, ReadingsOfTheMergedData)
{
    struct {
        const char *text, *want;
    } cases[] = {
        // "are" has WordNet's noun, never tagged: it stays below the verb be.
        {"These programs are free.", "are/be/vb"},
        // The sample has "use" as a verb only; WordNet adds the noun.
        {"The use of software is free.", "use/use/n"},
        // bound -> bind through the exception list, which needs the star.
        {"The port is bound.", "bound/bind/"},
        // WordNet's adjective "modified" ranks below the verb's past tense.
        {"They modified it.", "modified/modify/"},
        // The inventory's punctuation and the particle.
        {"It is short (see the file).", "(/(/parl"},
        {"It is short; see the file.", ";/;/sbsc"},
        // The sample's mask dictionary hides "those" as a pronoun: a choice
        // of the sample's user, which the English set does not carry.
        {"I saw those.", "those/those/np"},
    };
    for (const auto &c : cases)
        EXPECT_NE(path_of(*dir, c.text).find(c.want), std::string::npos)
            << c.text << " -> " << path_of(*dir, c.text);
}

TEST_F(MkEnglish, LevelsStarsAndTranslationsInTheMergedLexicon)
{
    const std::string lex = ejt::read_file(dir->str() + "/english-src/english-all.lex");
    const char *lines[] = {
        "are | n |  | lv=2",                  // a function word's form, never tagged
        "use | n |  | \n",                    // tagged 90 times: the default level
        "local | adj |  | lv=6",              // tagged 12 times
        "port | n | 港 ポート | lv=4;sec0=tw", // tagged 3 times; EDICT's common word first
        "bind | vt | 縛る | lv=7;star;sec0=tw", // a frame with an object; base of "bound"
        "dwell | vi |  | lv=2",               // frames without an object only
        "modified | adj |  | lv=1",           // a participle of a WordNet verb: lowest
        "existing | adj |  | lv=7",          // a participle, but an adjective tagged 24 times
        "can | n | 缶 | sec0=tw;sem=cn;lv=4",  // the sample's noun of a modal: below the modal
        "three | n |  | lv=7",                // a number word's noun: below the number, however frequent
        "to | iot |  | sec0=tw",              // the inventory's particle
        "file | n |  | \n",                   // tagged 20 times, the verb 66: near enough to rank alike
        "file | vi |  | \n",
        "build | n |  | lv=4",                // tagged twice, the verb 139 times: below the verb
    };
    for (const char *l : lines)
        EXPECT_NE(lex.find(std::string("\n") + l), std::string::npos) << l;
    // The sample's entry of the same headword and kind wins over WordNet's.
    EXPECT_EQ(lex.find("\nuse | vt |  |"), std::string::npos);
    EXPECT_NE(lex.find("\nuse | vt | /vwt使"), std::string::npos);
}

// "saw see" is in the sample's irregular forms already (%verb see saw seen):
// a second row would give the lattice a second, identical reading.
TEST_F(MkEnglish, AnIrregularFormTheSampleListsIsNotAddedAgain)
{
    std::string in = ejt::temp_file("I saw it.\n"), out;
    ASSERT_EQ(ejt::run("LC_ALL=C " + std::string(EJMT_EXE) + " --user-dir none --format lattice -d " +
                           (dir->str() + "/english") + " " + in,
                       &out),
              0);
    unlink(in.c_str());
    size_t n = 0;
    for (size_t at = out.find("\tsee\tsee\t"); at != std::string::npos; at = out.find("\tsee\tsee\t", at + 1))
        ++n;
    EXPECT_EQ(n, 1u) << out;
}

TEST_F(MkEnglish, DisplayShowsTheTranslationFromEdict)
{
    std::string out;
    ASSERT_EQ(ejt::run("LC_ALL=C " + std::string(EJMT_EXE) + " --user-dir none -d " + (dir->str() + "/english") +
                           " show port",
                       &out),
              0);
    EXPECT_NE(out.find("港"), std::string::npos) << out;
}

TEST(MkEnglishSources, WithoutWordNetItStopsAndSaysWhatToInstall)
{
    if (!have_python())
        EJT_MISSING("python3 not found (Debian: python3)");
    ejt::tmpdir d;
    std::string out;
    EXPECT_EQ(build(d, d / "no-wordnet", &out), 1);
    EXPECT_NE(out.find("wordnet-base"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(d / "english"));
}

} // namespace
