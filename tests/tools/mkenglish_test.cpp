// The English data set's builder (tools/mkenglish.py) over a small
// WordNet and EDICT written here: the merge keeps every part of speech of a
// headword the sample and WordNet share, levels keep a rare reading of a
// function word's form below the function word, bases of irregular forms
// get the star mark, translations come from EDICT read in reverse, and
// without WordNet the build stops and says what to install; and the set
// built from the installed WordNet reads every form of its verb exception
// list as the verb.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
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
                                          "build n 1 2 @ ~ 1 1 05219561  \n"
                                          "gentleman n 1 2 @ ~ 1 1 10127689  \n");
    ejt::write_file(d / "wn/index.verb", "bind v 1 2 @ ~ 1 1 01285440  \n"
                                          "dwell v 1 2 @ ~ 1 0 02650552  \n"
                                          "modify v 1 2 @ ~ 1 1 00126264  \n"
                                          "file v 1 2 @ ~ 1 1 01000214  \n"
                                          "build v 1 2 @ ~ 1 1 01654628  \n"
                                          "exist v 1 2 @ ~ 1 1 02603699  \n"
                                          "work v 1 2 @ ~ 1 1 01523724  \n"
                                          "show v 1 2 @ ~ 1 1 02148788  \n"
                                          "die v 1 2 @ ~ 1 1 00358431  \n"
                                          "learn v 1 2 @ ~ 1 1 00597915  \n"
                                          "prove v 1 2 @ ~ 1 1 00664788  \n"
                                          "burn v 1 2 @ ~ 1 1 00378664  \n"
                                          "hang v 1 2 @ ~ 1 1 01481360  \n"
                                          "stop v 1 2 @ ~ 1 1 01860795  \n"
                                          "bid v 1 2 @ ~ 1 1 02302817  \n"
                                          "bide v 1 2 @ ~ 1 1 02637202  \n"
                                          "overcome v 1 2 @ ~ 1 1 01105639  \n"
                                          "travel v 1 2 @ ~ 1 1 01835496  \n"
                                          "compel v 1 2 @ ~ 1 1 02515934  \n"
                                          "coordinate v 1 2 @ ~ 1 1 01463965  \n");
    ejt::write_file(d / "wn/index.adj", "local a 1 2 ! & 1 1 01106405  \n"
                                         "modified a 1 1 & 1 0 00610532  \n"
                                         "existing a 1 1 & 1 0 00677021  \n"
                                         "home a 1 1 & 1 0 01038332  \n");
    ejt::write_file(d / "wn/index.adv", "");
    ejt::write_file(d / "wn/data.verb",
                    "01285440 35 v 01 bind 0 001 @ 01296462 v 0000 01 + 08 00 | stick to firmly\n"
                    "02650552 42 v 01 dwell 0 001 @ 02649830 v 0000 01 + 02 00 | live somewhere\n");
    // Irregular forms of verbs whose regular past is English too (wrought and
    // worked), of a verb of the sample's own irregular forms (hung: hanged is
    // the sample's), a regular form WordNet lists for its doubled consonant
    // (stopped) and one of a verb whose -ed form is another verb's (bade:
    // bided is bide's), a strong verb with no regular past (overcame, and
    // overcome listed as its own participle) and an entry whose form is its
    // base (popes); the doubled-l forms of a verb whose single-l past is
    // American English (travelled: traveled) and of one whose is not
    // (compelled), and a hyphened spelling (co-ordinated) the morphology
    // does not hold.
    ejt::write_file(d / "wn/verb.exc", "bound bind\nsaw see\nwrought work\nshown show\ndying die\n"
                                        "learnt learn\nproven prove\nburnt burn\nhung hang\nstopped stop\n"
                                        "bade bid\novercame overcome\novercome overcome\npopes popes\n"
                                        "travelled travel\ntravelling travel\ncompelled compel\ncompelling compel\n"
                                        "co-ordinated coordinate\n");
    ejt::write_file(d / "wn/noun.exc", "");
    ejt::write_file(d / "wn/adj.exc", "homer homer\n");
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

// The lattice of a text through the English data set: one row of fields
// a node.
std::vector<std::vector<std::string>> lattice_of(const ejt::tmpdir &d, const std::string &text)
{
    return ejt::analyse_rows(d / "english", text + "\n", "lattice");
}

// The readings of the lattice for one word of a text, as "base/pos".
std::vector<std::string> readings_of(const ejt::tmpdir &d, const std::string &text, const std::string &word)
{
    std::vector<std::string> r;
    for (const auto &f : lattice_of(d, text))
        if (f.size() > 8 && f[8].find("(suw " + word + ")") != std::string::npos)
            r.push_back(f[1] + "/" + f[5]);
    return r;
}

bool has_reading(const std::vector<std::string> &r, const std::string &base, const std::string &pos_prefix)
{
    for (const std::string &x : r)
        if (x.compare(0, base.size() + 1, base + "/") == 0 &&
            x.compare(base.size() + 1, pos_prefix.size(), pos_prefix) == 0)
            return true;
    return false;
}

std::string joined(const std::vector<std::string> &r)
{
    std::string s;
    for (const std::string &x : r)
        s += x + " ";
    return s;
}

// An irregular form adds a reading; it never takes the regular past and
// participle from its verb (the star mark the form needs keeps the
// inflection rules from reading them).
TEST_F(MkEnglish, IrregularFormsReadBesideTheRegularPast)
{
    struct {
        const char *form, *base;
    } regular[] = {{"worked", "work"}, {"showed", "show"}, {"died", "die"}, {"learned", "learn"},
                   {"proved", "prove"}, {"burned", "burn"}, {"hanged", "hang"}, {"stopped", "stop"}};
    for (const auto &c : regular) {
        std::vector<std::string> r = readings_of(*dir, std::string("They ") + c.form + " it.", c.form);
        EXPECT_TRUE(has_reading(r, c.base, "v")) << c.form << ": " << joined(r);
        EXPECT_TRUE(has_reading(r, c.base, "pp")) << c.form << ": " << joined(r);
    }
    struct {
        const char *form, *base, *pos;
    } irregular[] = {{"wrought", "work", "v"}, {"shown", "show", "v"},  {"learnt", "learn", "v"},
                     {"proven", "prove", "v"}, {"burnt", "burn", "v"},  {"hung", "hang", "v"},
                     {"hung", "hang", "pp"},   {"dying", "die", "ps"},  {"bade", "bid", "v"},
                     {"bound", "bind", "v"},   {"overcame", "overcome", "v"}};
    for (const auto &c : irregular) {
        std::vector<std::string> r = readings_of(*dir, std::string("They ") + c.form + " it.", c.form);
        EXPECT_TRUE(has_reading(r, c.base, c.pos)) << c.form << ": " << joined(r);
    }
    // No regular past is made up where it spells another verb's, nor for
    // the sample's own irregular verbs.
    EXPECT_FALSE(has_reading(readings_of(*dir, "They bided it.", "bided"), "bid", "")) << "bided";
    EXPECT_FALSE(has_reading(readings_of(*dir, "They seed it.", "seed"), "see", "")) << "seed";
    const std::string morph = ejt::read_file(dir->str() + "/english-src/english-morph.txt");
    EXPECT_NE(morph.find("\nworked work ; hpos=v*"), std::string::npos);
    EXPECT_EQ(morph.find("\nstoped "), std::string::npos);
    EXPECT_EQ(morph.find("\nseed see "), std::string::npos);
    // A strong verb gets no -ed form made up for it, nor does an entry
    // whose form is its base.
    EXPECT_EQ(morph.find("\novercomed "), std::string::npos);
    EXPECT_EQ(morph.find("\npopesed "), std::string::npos);
    EXPECT_FALSE(has_reading(readings_of(*dir, "They overcomed it.", "overcomed"), "overcome", ""));
}

// What WordNet's look-up finds by rule beside its exception lists: the
// single-l past of a verb the lists give the doubled l (not of compel), the
// regular past of a verb whose only listed form is hyphened, the plural in
// -men of a noun in -man and its possessive; and what the lists rule out: a
// form they give as its own base (homer) is no comparative (of home), and
// an -ing form (travelling) no past.
TEST_F(MkEnglish, WordNetsRulesBesideItsLists)
{
    struct {
        const char *text, *word, *base, *pos;
    } cases[] = {{"They traveled it.", "traveled", "travel", "v"},
                 {"They traveled it.", "traveled", "travel", "pp"},
                 {"They travelled it.", "travelled", "travel", "v"},
                 {"They coordinated it.", "coordinated", "coordinate", "v"},
                 {"The gentlemen came.", "gentlemen", "gentleman", "n"},
                 {"The gentlemen's port.", "gentlemen's", "gentleman", "n"}};
    for (const auto &c : cases) {
        std::vector<std::string> r = readings_of(*dir, c.text, c.word);
        EXPECT_TRUE(has_reading(r, c.base, c.pos)) << c.text << ": " << joined(r);
    }
    EXPECT_FALSE(has_reading(readings_of(*dir, "They compeled it.", "compeled"), "compel", ""));
    EXPECT_FALSE(has_reading(readings_of(*dir, "It is homer.", "homer"), "home", ""));
    for (const std::string &x : readings_of(*dir, "They are travelling.", "travelling"))
        EXPECT_EQ(x.compare(0, 9, "travel/ps"), 0) << x;
    const std::string morph = ejt::read_file(dir->str() + "/english-src/english-morph.txt");
    EXPECT_NE(morph.find("\n%noun gentleman gentlemen\n"), std::string::npos);
}

// The auxiliary readings of does, did, has and had have their verb's base
// form, as every other inflected word has.
TEST_F(MkEnglish, AuxiliaryFormsHaveTheirVerbsBaseForm)
{
    struct {
        const char *text, *word, *base;
    } cases[] = {{"He did it.", "did", "do"},
                 {"Does it work?", "Does", "do"},
                 {"It has been taken.", "has", "have"},
                 {"It had been taken.", "had", "have"}};
    for (const auto &c : cases) {
        std::vector<std::string> r = readings_of(*dir, c.text, c.word);
        EXPECT_TRUE(has_reading(r, c.base, "aux")) << c.text << ": " << joined(r);
        for (const std::string &x : r)
            EXPECT_EQ(x.compare(0, x.find('/'), c.base), 0) << c.text << ": " << joined(r);
    }
}

// The text's sentences as the host reads them, one string of words each.
std::vector<std::string> sentences_of(const ejt::tmpdir &d, const std::string &text)
{
    std::string in = ejt::temp_file(text + "\n"), out;
    EXPECT_EQ(ejt::run("LC_ALL=C " + std::string(EJMT_EXE) + " --user-dir none --format tokens -d " +
                           (d / "english") + " " + in,
                       &out),
              0);
    unlink(in.c_str());
    std::vector<std::string> r(1);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            r.emplace_back();
            continue;
        }
        r.back() += (r.back().empty() ? "" : " ") + line.substr(0, line.find('\t'));
    }
    if (r.back().empty())
        r.pop_back();
    return r;
}

// A full stop after a title of the lexicons does not end the sentence; after
// Jr. or Sr., which close a name, it may.
TEST_F(MkEnglish, TitlesDoNotEndTheSentence)
{
    struct {
        const char *text;
        size_t sentences;
    } cases[] = {{"Sen. Smith met Gov. Brown and Rev. Jones.", 1},
                 {"Gen. Cruz, Col. Dunn, Capt. Reyes, Lt. Chen and Sgt. Moore came.", 1},
                 {"Rep. Alvarez and Hon. Ruth Ames met Maj. Quinn and Adm. Foster.", 1},
                 {"He met Smith Jr. He left.", 2},
                 {"He met Smith Sr. He left.", 2},
                 {"He climbed Mt. Everest. Then he left.", 2}};
    for (const auto &c : cases) {
        std::vector<std::string> ss = sentences_of(*dir, c.text);
        std::string all;
        for (const std::string &x : ss)
            all += "[" + x + "] ";
        EXPECT_EQ(ss.size(), c.sentences) << c.text << ": " << all;
    }
}

// Whether a lattice node of the word holds a person's name reading.
bool read_as_person(const ejt::tmpdir &d, const std::string &text, const std::string &word)
{
    // A name node of the proper-noun stage has the word itself as its
    // base; a node of the look-up names it in its suw property.
    for (const auto &f : lattice_of(d, text))
        if (f.size() > 8 && (f[1] == word || f[8].find("(suw " + word + ")") != std::string::npos) &&
            f[8].find("(sem oh)") != std::string::npos)
            return true;
    return false;
}

// A place abbreviation of the name list (Mt., Ft.) keeps the full stop from
// ending the sentence without making the name after it a person's; a title
// still does.
TEST_F(MkEnglish, APlaceAbbreviationDoesNotHeadAPersonsName)
{
    EXPECT_FALSE(read_as_person(*dir, "He climbed Mt. Everest. Then he left.", "Everest"));
    EXPECT_FALSE(read_as_person(*dir, "They held Ft. Worth.", "Worth"));
    EXPECT_TRUE(read_as_person(*dir, "He met Dr. Everest. Then he left.", "Everest"));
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

// The English data set as `make english` built it from the installed
// WordNet: every verb of WordNet's verb exception list keeps a verb reading
// (a verb, or its past or present participle) of each form the list gives,
// and the American spellings the list leaves out (traveled beside
// travelled, coordinated beside co-ordinated) read as the verb too.
TEST(MkEnglishWordNet, EveryFormOfTheVerbExceptionListReadsAsTheVerb)
{
    const std::string wn = "/usr/share/wordnet", en = std::string(EJ_BINARY_DIR) + "/english";
    if (access((wn + "/verb.exc").c_str(), R_OK) != 0)
        EJT_MISSING(wn + "/verb.exc not found (Debian: wordnet-base)");
    if (access((en + "/ejcom.dic").c_str(), R_OK) != 0)
        GTEST_SKIP() << en << " not built: `make english` builds it (needs the package wordnet-base)";
    // The verbs of the index and the rows of plain words (the morphology
    // holds no hyphened or multi-word form).
    std::set<std::string> verbs;
    {
        std::istringstream idx(ejt::read_file(wn + "/index.verb"));
        std::string line;
        while (std::getline(idx, line))
            if (!line.empty() && line[0] != ' ')
                verbs.insert(line.substr(0, line.find(' ')));
    }
    auto plain = [](const std::string &w) {
        return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    };
    std::vector<std::pair<std::string, std::string>> rows;
    {
        std::istringstream exc(ejt::read_file(wn + "/verb.exc"));
        std::string form, base, line;
        while (std::getline(exc, line)) {
            std::istringstream ws(line);
            if (ws >> form >> base && plain(form) && plain(base) && verbs.count(base) && form != base)
                rows.emplace_back(form, base);
        }
    }
    ASSERT_GT(rows.size(), 1500u);
    const char *american[][2] = {
        {"traveled", "travel"},   {"canceled", "cancel"},     {"labeled", "label"},     {"modeled", "model"},
        {"leveled", "level"},     {"signaled", "signal"},     {"totaled", "total"},     {"channeled", "channel"},
        {"counseled", "counsel"}, {"dialed", "dial"},         {"fueled", "fuel"},       {"equaled", "equal"},
        {"paralleled", "parallel"}, {"coordinated", "coordinate"}, {"worshiped", "worship"}, {"biased", "bias"},
        {"traveling", "travel"},  {"canceling", "cancel"},    {"benefited", "benefit"}, {"combated", "combat"}};
    for (const auto &a : american)
        rows.emplace_back(a[0], a[1]);
    // One sentence a form, one run of the host.
    std::string text;
    for (const auto &r : rows)
        text += "They " + r.first + " it.\n\n";
    std::set<std::string> found; // "form base" of each verb reading
    for (const std::vector<std::string> &f : ejt::analyse_rows(en, text, "lattice")) {
        size_t s = f.size() > 8 ? f[8].find("(suw ") : std::string::npos;
        if (s == std::string::npos || !(f[6] == "VB"))
            continue;
        found.insert(f[8].substr(s + 5, f[8].find(')', s) - s - 5) + " " + f[1]);
    }
    size_t missing = 0;
    for (const auto &r : rows)
        if (!found.count(r.first + " " + r.second) && ++missing <= 40)
            ADD_FAILURE() << r.first << " has no verb reading of " << r.second;
    EXPECT_EQ(missing, 0u);
}

} // namespace
