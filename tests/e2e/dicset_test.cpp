// The dictionary set through the exports: start-up on the sample data opens
// one dictionary of each kind and the patch dictionary, damaged or
// disagreeing dictionaries fail it, and the part-of-speech queries answer
// callers of both character codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dic/dicfile.h"
#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "dic/dpatch.h"
#include "dic/prd_layout.h"
#include "ejmtdic.h"
#include "env/iconv_oracle.h"
#include "support/hostproc.h"
#include "support/runkit.h"
#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;

// The UTF-8 text in the code `to`.
std::string conv(const std::string &s, const char *to)
{
    std::string out;
    EXPECT_TRUE(ic_conv("UTF-8", to, s, &out)) << s;
    return out;
}

// A private copy of the compiled sample data.
struct sample {
    ejt::tmpdir d;
    sample()
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", d.path, fs::copy_options::recursive);
        fs::create_directories(d.path / "tmp");
    }
    int start(int charcode = 0)
    {
        std::string key = ejt::make_key(
            {{"EJPATH", d.str()}, {"EJTMPDIR", d / "tmp"}, {"INIT_LOG_FILE", d / "tmp/init.log"}});
        ejmtdic_enable_morphana();
        return ejmtdic_initialize(key.c_str(), charcode);
    }
    std::string build(const std::string &name, const std::string &source, const std::string &opts)
    {
        std::string src = d / (name + ".lex");
        ejt::write_file(src, source);
        std::string cmd = std::string(EJDATA_EXE) + " dic " + opts + " --schema " + EJ_SOURCE_DIR +
                          "/data/dictbl.sch -o " + (d / name) + " " + src + " 2>/dev/null";
        return std::system(cmd.c_str()) == 0 ? d / name : "";
    }
};

TEST(DicSetStart, SampleDataOpensEveryKindAndThePatch)
{
    sample s;
    ASSERT_EQ(s.start(), 0);
    EXPECT_EQ(dkindcnt[DKIND_COMMON], 1);
    EXPECT_EQ(dkindcnt[DKIND_TECH], 1);
    EXPECT_EQ(dkindcnt[DKIND_USER], 1);
    EXPECT_TRUE(dpatch.loaded);
    EXPECT_TRUE(dicfiles[2].rw);
    EXPECT_EQ(ejmtdic_terminate(), 0);
    EXPECT_EQ(dkindcnt[DKIND_COMMON] + dkindcnt[DKIND_USER], 0);
    EXPECT_FALSE(dpatch.loaded);
}

TEST(DicSetStart, OptionalUserDictionariesFromTheControlFile)
{
    sample s;
    ASSERT_NE(s.build("extra1.eud", "extra | n | 余分\n", "--kind user"), "");
    ASSERT_NE(s.build("extra2.eud", "spare | n | 予備\n", "--kind user"), "");
    ejt::write_file(s.d / "custom.ctl", "DICT_USER_OPTIONAL extra1/extra2(open=rw)\n"
                                        "MULTIDIC_SRCH_MODE First_Found\n");
    ASSERT_EQ(s.start(), 0);
    EXPECT_EQ(dkindcnt[DKIND_USER], 3);
    EXPECT_EQ(dkindidx[DKIND_USER][1], 3);
    EXPECT_FALSE(dicfiles[3].rw);
    EXPECT_TRUE(dicfiles[4].rw);
    EXPECT_EQ(std::string(dicfiles[4].path), s.d / "extra2.eud");
    EXPECT_EQ(dmerge_sw.srchmode, 1);
    ejmtdic_terminate();
}

// Two dictionaries of one kind that both hold a word: the search mode of the
// control file decides, in the analysis and in the display alike, whether
// the second one's translation joins the first one's record ("Merge_All",
// also the default) or is left out ("First_Found").
TEST(DicSetSearchMode, TwoDictionariesOfOneKindInTheAnalysisAndTheDisplay)
{
    struct mcase {
        const char *name;
        const char *kind;     // of the second dictionary
        const char *mode;     // MULTIDIC_SRCH_MODE, "" not given
        const char *text;     // a sentence holding the word
        const char *word;
        const char *first;    // translation of the main dictionary of the kind
        const char *second;   // translation of the optional one
        bool merged;
        const char *frd;      // the word's node: its sources
    } const cases[] = {
        {"user, Merge_All", "user", "Merge_All", "A sample.", "sample", "見本", "テスト", true,
         "(fr u u1)(or uu1)(mn u)"},
        {"user, First_Found", "user", "First_Found", "A sample.", "sample", "見本", "テスト", false,
         "(fr u)(or u)(mn u)"},
        {"user, the default", "user", "", "A sample.", "sample", "見本", "テスト", true, "(fr u u1)(or uu1)(mn u)"},
        {"technical, Merge_All", "technical", "Merge_All", "The kernel.", "kernel", "カーネル", "中核", true,
         "(fr t t1)(or tt1)(mn t)"},
        {"technical, First_Found", "technical", "First_Found", "The kernel.", "kernel", "カーネル", "中核", false,
         "(fr t)(or t)(mn t)"},
    };
    for (const mcase &c : cases) {
        SCOPED_TRACE(c.name);
        sample s;
        bool user = std::string(c.kind) == "user";
        std::string file = user ? "extra.eud" : "extra.etd";
        ASSERT_NE(s.build(file, std::string(c.word) + " | n | " + c.second + "\n", std::string("--kind ") + c.kind),
                  "");
        std::string ctl = user ? "DICT_USER_OPTIONAL extra\n" : "DICT_TECH ejtech\nDICT_TECH_OPTIONAL extra\n";
        if (*c.mode)
            ctl += std::string("MULTIDIC_SRCH_MODE ") + c.mode + "\n";
        ejt::write_file(s.d / "custom.ctl", ctl);
        ASSERT_EQ(s.start(), 0) << ejmtdic_get_last_error();

        char *out = nullptr;
        ASSERT_EQ(ejmtdic_dic_show(c.word, &out), 0);
        ASSERT_NE(out, nullptr);
        std::string shown = out;
        EXPECT_NE(shown.find(conv(c.first, "EUC-JP")), std::string::npos);
        EXPECT_EQ(shown.find(conv(c.second, "EUC-JP")) != std::string::npos, c.merged);

        int rc = -1;
        std::string frd;
        for (const ejt::export_node &n : ejt::first_sentence(c.text, {"frd"}, &rc))
            if (n.word == c.word)
                frd = n.props;
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(frd, std::string("(frd ") + c.frd + ")");
        ejmtdic_terminate();
    }
}

// The search mode is read again when the settings change under a running
// engine: a changed control file's mode decides the very next analysis.
TEST(DicSetSearchMode, ChangedControlFileSwitchesTheModeOfTheNextAnalysis)
{
    sample s;
    ASSERT_NE(s.build("extra.eud", "sample | n | テスト\n", "--kind user"), "");
    ejt::write_file(s.d / "custom.ctl", "DICT_USER_OPTIONAL extra\nMULTIDIC_SRCH_MODE Merge_All\n");
    ejt::write_file(s.d / "first.ctl", "DICT_USER_OPTIONAL extra\nMULTIDIC_SRCH_MODE First_Found\n");
    ASSERT_EQ(s.start(), 0) << ejmtdic_get_last_error();
    auto frd = [] {
        int rc = -1;
        for (const ejt::export_node &n : ejt::first_sentence("A sample.", {"frd"}, &rc))
            if (n.word == "sample")
                return n.props;
        return std::string();
    };
    EXPECT_EQ(frd(), "(frd (fr u u1)(or uu1)(mn u))");
    ASSERT_EQ(ejmtdic_change_custom_name("first"), 0) << ejmtdic_get_last_error();
    EXPECT_EQ(frd(), "(frd (fr u)(or u)(mn u))");
    ASSERT_EQ(ejmtdic_change_custom_name("custom"), 0) << ejmtdic_get_last_error();
    EXPECT_EQ(frd(), "(frd (fr u u1)(or uu1)(mn u))");
    ejmtdic_terminate();
    ejmtdic_set_custom_name("custom");
}

// Changing the control file to one that names another user dictionary
// opens that dictionary: its words answer in the display and the analysis.
TEST(DicSetStart, ChangedControlFileOpensItsUserDictionary)
{
    sample s;
    ASSERT_NE(s.build("other.eud", "zebrafish | n | 縞魚\n", "--kind user"), "");
    ejt::write_file(s.d / "other.ctl", "DICT_USER other\n");
    ASSERT_EQ(s.start(), 0) << ejmtdic_get_last_error();
    const std::string fish = conv("縞魚", "EUC-JP");
    auto shown = [] {
        char *out = nullptr;
        return ejmtdic_dic_show("zebrafish", &out) == 0 && out ? std::string(out) : std::string();
    };
    auto frd = [] {
        int rc = -1;
        for (const ejt::export_node &n : ejt::first_sentence("A zebrafish.", {"frd"}, &rc))
            if (n.word == "zebrafish")
                return n.props;
        return std::string();
    };
    EXPECT_EQ(shown().find(fish), std::string::npos);
    EXPECT_EQ(frd(), "");
    ASSERT_EQ(ejmtdic_change_custom_name("other"), 0) << ejmtdic_get_last_error();
    EXPECT_NE(shown().find(fish), std::string::npos);
    EXPECT_EQ(frd(), "(frd (fr u)(or u)(mn u))");
    ejmtdic_terminate();
    ejmtdic_set_custom_name("custom");
}

TEST(DicSetStart, Failures)
{
    struct fcase {
        const char *name;
        int rc, err;
    } const cases[] = {
        {"ejcom.dic cut to 300 bytes", 212, 213},
        {"user and technical of lexical-rule versions 3 and 4", 212, 212},
    };
    for (const fcase &c : cases) {
        SCOPED_TRACE(c.name);
        sample s;
        if (&c == &cases[0]) {
            fs::resize_file(s.d / "ejcom.dic", 300);
        } else {
            ASSERT_NE(s.build("ejuser.eud", "cat | n | 猫\n", "--kind user --lexver 3"), "");
            ASSERT_NE(s.build("plindor.etd", "dog | n | 犬\n", "--kind technical --lexver 4"), "");
        }
        EXPECT_EQ(s.start(), c.rc);
        EXPECT_EQ(ejmtdic_get_last_error(), c.err);
        ejmtdic_terminate();
        // The dictionary that failed is logged, once.
        std::ifstream f(s.d / "tmp/init.log");
        std::vector<std::string> dics;
        // A line is the path, then a TAB and the reason where the file is there.
        for (std::string line; std::getline(f, line);) {
            line = line.substr(0, line.find('\t'));
            if (line.size() > 4 && (line.ends_with(".dic") || line.ends_with(".etd") || line.ends_with(".eud")))
                dics.push_back(line);
        }
        ASSERT_EQ(dics.size(), 1u);
        if (&c == &cases[0]) {
            EXPECT_EQ(dics[0], s.d / "ejcom.dic");
        }
    }
}

// The lines of the failure log that name `file` (by its last path step).
std::vector<std::string> logged(const sample &s, const std::string &file)
{
    std::ifstream f(s.d / "tmp/init.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);)
        if (line == s.d / file)
            out.push_back(line);
    return out;
}

// The patch dictionary is optional: one that is there but damaged is left
// out and the start-up goes on, with the engine's two-line message and the
// host's warning on standard error and the file and its reason in the
// failure log.
TEST(DicSetStart, DamagedPatchDictionaryIsLeftOutAndNamed)
{
    const size_t size = fs::file_size(std::string(EJ_BINARY_DIR) + "/sample/ejpatch.dic");
    ASSERT_GT(size, 100u);
    struct pcase {
        const char *name;
        size_t cut;
        const char *reason;
    } const cases[] = {
        {"empty", 0, "patch dictionary read error"},
        {"cut in its version", 4, "patch dictionary read error"},
        {"cut in its data", 100, "patch dictionary read error"},
        {"last byte missing", size - 1, "patch dictionary read error"},
        {"another version", size, "patch dictionary version error"},
    };
    for (const pcase &c : cases) {
        SCOPED_TRACE(c.name);
        sample s;
        std::string patch = s.d / "ejpatch.dic";
        if (c.cut == size) {
            std::string img = ejt::read_text(patch);
            img[2] = '9';
            ejt::write_file(patch, img);
        } else {
            fs::resize_file(patch, c.cut);
        }
        ASSERT_EQ(s.start(), 0);
        EXPECT_EQ(ejmtdic_get_last_error(), 0);
        EXPECT_FALSE(dpatch.loaded);
        EXPECT_EQ(dkindcnt[DKIND_COMMON], 1);
        char *out = nullptr;
        EXPECT_EQ(ejmtdic_dic_show("sample", &out), 0);
        EXPECT_NE(std::string(out ? out : ""), "") << "the engine answers without the patch dictionary";
        ejmtdic_terminate();
        std::string log = ejt::read_text(s.d / "tmp/init.log");
        // One line names the patch dictionary with its reason; the only
        // other lines are files that are merely absent (no reason).
        std::string line = patch + "\t" + c.reason, named;
        std::istringstream lines(log);
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind(patch, 0) == 0) {
                EXPECT_TRUE(named.empty()) << "one line: " << log;
                named = l;
            } else {
                EXPECT_EQ(l.find('\t'), std::string::npos) << log;
            }
        }
        EXPECT_EQ(named.rfind(line, 0), 0u) << log;
        EXPECT_NE(named.find("will not be used"), std::string::npos) << log;

        // The host starts and answers; the user is told once, by the
        // engine's two lines; the host's log names the file and the reason.
        std::string err;
        std::string cmd = "echo 'The cat.' | " + std::string(EJMT_EXE) + " --user-dir none --dic " + s.d.str() +
                          " --log " + (s.d / "tmp/host.log") + " - 2>&1 >/dev/null";
        EXPECT_EQ(ejt::run(cmd, &err), 0);
        std::string said = std::string(c.cut == size ? "***** Patch dictionary version error\n"
                                                      : "***** Patch dictionary read error\n") +
                            "\tThe patch dictionary will not be used.\n";
        EXPECT_EQ(err, said);
        EXPECT_NE(ejt::read_text(s.d / "tmp/host.log").find(line), std::string::npos);
    }
    sample s;
    fs::remove(s.d / "ejpatch.dic");
    EXPECT_EQ(s.start(), 0);
    EXPECT_FALSE(dpatch.loaded);
    ejmtdic_terminate();
    std::string err;
    EXPECT_EQ(ejt::run("echo 'The cat.' | " + std::string(EJMT_EXE) + " --user-dir none --dic " + s.d.str() +
                           " - 2>&1 >/dev/null",
                       &err),
              0);
    EXPECT_EQ(err, "") << "an absent patch dictionary is no warning";
}

// A priority or mask dictionary cut short, or with a byte of its first
// word turned into one that is no EUC-JP text, is read as far as its
// records go (the start-up goes on), and the host names it with the damage
// in a warning; a sound one, and an empty one (an empty table), is no
// warning.
TEST(DicSetStart, DamagedPriorityAndMaskDictionariesAreNamed)
{
    enum damage { none, cut, flip, empty };
    const struct {
        const char *name;
        damage how;
        const char *said;  // in the warning, after "damaged ("
    } cases[] = {
        {"", none, ""},
        {"ejuser.pri", cut, ""},
        {"ejmask.dic", cut, ""},
        {"ejuser.pri", flip, "record 1: a key is not EUC-JP text; "},
        {"ejmask.dic", flip, "record 1: a key is not EUC-JP text; "},
        {"ejuser.pri", empty, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.how));
        sample s;
        std::string file = s.d / c.name;
        bool pri = std::string(c.name).ends_with(".pri");
        if (c.how == cut) {
            fs::resize_file(file, fs::file_size(file) - 3);
        } else if (c.how == flip) {
            std::string img = ejt::read_text(file);
            img[pri ? PRD_HDR : MASK_HDR] = static_cast<char>(img[pri ? PRD_HDR : MASK_HDR] | 0x80);
            ejt::write_file(file, img);
        } else if (c.how == empty) {
            ejt::write_file(file, "");
        }
        std::string err;
        std::string cmd = "echo 'He ran.' | " + std::string(EJMT_EXE) + " --user-dir none --dic " + s.d.str() +
                          " - 2>&1 >/dev/null";
        EXPECT_EQ(ejt::run(cmd, &err), 0);
        if (c.how == none || c.how == empty) {
            EXPECT_EQ(err, "");
            continue;
        }
        std::string what = pri ? "priority" : "mask";
        EXPECT_EQ(err.rfind("ejmt: warning: " + file + ": " + what + " dictionary damaged (" + c.said, 0), 0u) << err;
        EXPECT_TRUE(err.ends_with(" used\n")) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one warning: " << err;
    }
}

// A rule file that fails its checks is named in the failure log, so the
// one code (270) of the three files says which one is at fault.
TEST(DicSetStart, DamagedRuleFileIsNamed)
{
    for (const char *name : {"efilrule.dic", "ejlextbl.dic", "ichie.dic"}) {
        SCOPED_TRACE(name);
        sample s;
        fs::resize_file(s.d / name, fs::file_size(s.d / name) / 2);
        EXPECT_EQ(s.start(), 270);
        ejmtdic_terminate();
        EXPECT_EQ(logged(s, name).size(), 1u);
        for (const char *other : {"efilrule.dic", "ejlextbl.dic", "ichie.dic"})
            if (std::string(other) != name) {
                EXPECT_TRUE(logged(s, other).empty()) << other;
            }
    }
    ejt::settle_engine();
}

TEST(DicSetStart, PartOfSpeechQueries)
{
    const std::string nouns = "名詞\x14名詞";
    struct qcase {
        const char *name;
        const char *pos, *target;
        int rc, err;
        std::string want;
    } const cases[] = {
        {"vt and a verb ending in ru", "vt", "走る", 0, 0, "五段活用動詞\x12一段活用動詞\x14五段活用動詞"},
        {"a noun by its Japanese name", "名詞", "", 0, 0, nouns},
        {"prep finds its own row first", "prep", "", 0, 0, "前置詞句\x14前置詞句"},
        {"vt without a translation",
         "vt", "", 0, 0,
         "五段活用動詞\x12一段活用動詞\x12さ行変格活用動詞\x12か行変格活用動詞\x12形容詞\x12形容動詞\x12"
         "名詞＋の・のある、動詞＋た・ている"},
        {"the longest ending is the default", "vi", "勉強する", 0, 0,
         "五段活用動詞\x12一段活用動詞\x12さ行変格活用動詞\x14さ行変格活用動詞"},
        {"an adjective", "adj", "静かな", 0, 0, "形容動詞\x14形容動詞"},
        {"a pos of 100 bytes", nullptr, "", 1, 400, ""},
    };
    for (int code : {0, 1}) {
        const char *cs = code ? "SHIFT_JIS" : "EUC-JP";
        SCOPED_TRACE(cs);
        sample s;
        ASSERT_EQ(s.start(code), 0);
        for (const qcase &c : cases) {
            SCOPED_TRACE(c.name);
            std::string pos = c.pos ? conv(c.pos, cs) : std::string(100, 'v');
            std::string tw = conv(c.target, cs);
            char *out = nullptr;
            EXPECT_EQ(ejmtdic_dic_y_pos(pos.c_str(), tw.c_str(), &out), c.rc);
            EXPECT_EQ(ejmtdic_get_last_error(), c.err);
            if (c.rc == 0) {
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(std::string(out), conv(c.want, cs));
            }
        }
        char *out = nullptr;
        ASSERT_EQ(ejmtdic_dic_m_pos("run", &out), 0);
        std::string mpos = out;
        std::string want =
            "名詞\x11固有名詞\x11単位名詞\x11他動詞\x11自動詞\x11形容詞\x11副詞\x11前置詞\x11"
            "従属副詞節\x11目的語を必要とする動詞句\x11目的語を必要としない動詞句\x11前置詞句\x11"
            "副詞句\x11文";
        EXPECT_EQ(mpos, conv(want, cs));
        ASSERT_EQ(ejmtdic_dic_m_pos("", &out), 0);
        EXPECT_EQ(std::string(out), mpos);
        EXPECT_EQ(ejmtdic_dic_m_pos(conv("語", cs).c_str(), &out), -1);
        EXPECT_EQ(ejmtdic_get_last_error(), 402);
        ASSERT_EQ(ejmtdic_dic_genkei("  running  ", &out), 0);
        EXPECT_STREQ(out, "running\x11runn\x11runne\x11run");
        EXPECT_EQ(ejmtdic_dic_genkei("", &out), -1);
        EXPECT_EQ(ejmtdic_get_last_error(), 401);
        EXPECT_EQ(ejmtdic_dic_y_pos("vt", conv("あ", cs).append(200, 'x').c_str(), &out), -1);
        EXPECT_EQ(ejmtdic_get_last_error(), 407);
        ejmtdic_terminate();
    }
}

// The base forms of a word over every part of speech, in the order the
// parts of speech and the rules give them; a word without base form, or
// one whose part is too long to have any, answers itself.
TEST(DicSetQueries, BaseFormsOfAWord)
{
    struct gcase {
        const char *word;
        const char *want;
    };
    std::string part40(40, 'w'), part39(39, 'w');
    const gcase cases[] = {
        {"stopping", "stopping|stopp|stoppe|stop"},
        {"Cities", "Cities|Citie|Citi|City|citie|citi|city"},
        {"happier", "happier|happi|happie|happy"},
        {"wolves", "wolves|wolve|wolv|wolfe|wolf"},
        {"dictionaries",
         "dictionaries|dictionarie|dictionari|dictionary"},
        {"cat", "cat"},
        {"look ups", "look ups|look up"},
    };
    sample s;
    ASSERT_EQ(s.start(), 0);
    char *out = nullptr;
    for (const gcase &c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(ejmtdic_dic_genkei(c.word, &out), 0);
        std::string want = c.want;
        for (char &ch : want)
            ch = ch == '|' ? '\x11' : ch;
        EXPECT_EQ(std::string(out), want);
    }
    std::string longpart = "big " + part40 + "s";
    ASSERT_EQ(ejmtdic_dic_genkei(longpart.c_str(), &out), 0);
    EXPECT_EQ(std::string(out), longpart);
    std::string shortpart = part39 + "s";
    ASSERT_EQ(ejmtdic_dic_genkei(shortpart.c_str(), &out), 0);
    EXPECT_EQ(std::string(out), shortpart);
    ejmtdic_terminate();
}

} // namespace
