// The rule files: the sample sources build, load, dump and rebuild to the
// same bytes; damaged files are refused; bad sources name their line.
#include <gtest/gtest.h>

#include <cstring>

#include "ejmtdic.h"
#include "env/byteorder.h"
#include "morph/filrule_layout.h"
#include "morph/ichie_layout.h"
#include "morph/lextbl.h"
#include "morph/lextbl_layout.h"
#include "morph/ordrule.h"
#include "dic/dic_fixture.h"
#include "morph/rules_eval.h"
#include "morph/rules_fixture.h"

namespace {

// Builds the three rule files in a temporary directory with the ejdata tool, points EJPATH there
// through make_key, and loads them with filrule_load or a full engine start. What was loaded is
// global state, seen through lxloaded, ich_word and ich_rule, so tests pair a load with
// filrule_free, lxunload or ejmtdic_terminate. Other tests spoil one file or one source line and
// check the refusal, its status or its message. The last one follows a lexical rule from its
// source into a dictionary entry.
TEST(RuleFiles, SampleSourcesBuildLoadDumpAndRebuild)
{
    ejt::tmpdir d;
    ASSERT_EQ(ejt::build_sample_rules(d), 0);
    ejt::make_key({{"EJPATH", d.str()}});
    ASSERT_EQ(filrule_load(1), 0);
    EXPECT_TRUE(lxloaded());
    EXPECT_GT(ich_word(1), 0);   // common rules
    EXPECT_GT(ich_word(4), 0);   // final rules
    // Word 18 holds the total number of rules and is also the length of the offset table; in the
    // sample, words 1 and 4 account for all of them.
    EXPECT_EQ(ich_word(18), ich_word(1) + ich_word(4));
    filrule_free();
    EXPECT_FALSE(lxloaded());
    EXPECT_EQ(ich_rule(0), nullptr);

    const std::string lx = " --lextbl " + ejt::src("ejlextbl.txt");
    struct {
        // A null dump_args marks the ordering rules, whose command also needs the path of the
        // lexical source and so can only be put together at run time.
        const char *file, *dump_args;
    } kinds[] = {
        {"ejlextbl.dic", "lextbl --dump "},
        {"efilrule.dic", "filrule --dump "},
        {"ichie.dic", nullptr},
    };
    for (auto &k : kinds) {
        SCOPED_TRACE(k.file);
        std::string args = k.dump_args ? std::string(k.dump_args) : "ichie" + lx + " --dump ";
        ASSERT_EQ(ejt::ejdata(args + (d / k.file) + " -o " + (d / "dumped.txt")), 0);
        // The tools take their arguments in different orders: lextbl and filrule want the source
        // before -o, while ichie takes its sources last. That is why the dumped text is in rebuild
        // for the first two and in tail for ichie.
        std::string rebuild = std::string(k.file) == "ejlextbl.dic" ? "lextbl " + (d / "dumped.txt") + " -o "
                              : std::string(k.file) == "efilrule.dic" ? "filrule " + (d / "dumped.txt") + " -o "
                                                                       : "ichie" + lx + " -o ";
        std::string tail = std::string(k.file) == "ichie.dic" ? " " + (d / "dumped.txt") : "";
        ASSERT_EQ(ejt::ejdata(rebuild + (d / "again.dic") + tail), 0);
        // Comparing bytes and not loaded contents means the dump has to carry everything the
        // builder writes, including the order of the entries.
        EXPECT_EQ(ejt::read_bytes(d / k.file), ejt::read_bytes(d / "again.dic"));
    }
}

// Damage to a good file at an offset computed from its layout.
struct damage {
    const char *name;
    const char *file;
    // Changes the bytes in memory, and may also shorten the vector; the caller writes the result
    // back as the whole file.
    void (*apply)(std::vector<uint8_t> &b);
    bool via_startup;   // also checked through ejmtdic_initialize (270)
};

// Overwrites four bytes in place, low byte first. The vector is not made longer, so at + 4 must
// not go past its end.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) { wr_le32(b.data() + at, v); }

// Most offsets are worked out from the layout constants and the file's own tables, so the entries
// still hit their target when the sample sources grow. A section entry takes eight bytes, so 8 * 5
// + 4 is the second word of the sixth one.
const damage damages[] = {
    {"filter byte order from a big-endian writer", "efilrule.dic",
     [](std::vector<uint8_t> &b) { put32(b, FRL_ORDER, 16777216); }, true},
    {"filter version text", "efilrule.dic", [](std::vector<uint8_t> &b) { b[4] = '9'; }, false},
    {"filter section count", "efilrule.dic", [](std::vector<uint8_t> &b) { put32(b, FRL_NSECT, 5); }, false},
    {"filter section 6 past the end", "efilrule.dic",
     [](std::vector<uint8_t> &b) { put32(b, FRL_SECTS + 8 * 5 + 4, uint32_t(b.size())); }, false},
    {"filter section 6 without its end record", "efilrule.dic",
     [](std::vector<uint8_t> &b) {
         // The cut comes first because the next line works out the section's new value from the
         // shortened length.
         b.resize(b.size() - FRL_RECSIZE);
         put32(b, FRL_SECTS + 8 * 5 + 4, uint32_t(b.size() - FRL_HEADER));
     },
     false},
    {"filter cut inside the header", "efilrule.dic", [](std::vector<uint8_t> &b) { b.resize(40); }, false},
    {"ordering header ends in 32001", "ichie.dic", [](std::vector<uint8_t> &b) { b[11] = '1'; }, true},
    {"ordering offset table past the end", "ichie.dic",
     [](std::vector<uint8_t> &b) { put32(b, ICH_WORDS + 4 * 18, 100000); }, false},
    {"ordering rule count past the table", "ichie.dic",
     [](std::vector<uint8_t> &b) { put32(b, ICH_WORDS + 4 * 1, rd_le32(b.data() + ICH_WORDS + 4 * 18) + 1); },
     false},
    {"ordering program past the area", "ichie.dic",
     [](std::vector<uint8_t> &b) {
         uint32_t n = rd_le32(b.data() + ICH_WORDS + 4 * 18);
         // The rule records start right after the n offsets of four bytes each; with three rules
         // the area would begin at ICH_TABLE + 12. Offsets in the table count from there.
         uint32_t area = ICH_TABLE + 4 * n;
         uint32_t off = rd_le32(b.data() + ICH_TABLE);
         // Sets the record's leading length word, which is stored high byte first although the
         // header and the offset table are low byte first.
         wr_be16(b.data() + area + off, 60000);
     },
     false},
    {"ordering child before its parent", "ichie.dic",
     [](std::vector<uint8_t> &b) {
         uint32_t n = rd_le32(b.data() + ICH_WORDS + 4 * 18);
         // The last 2 steps over the length word, so prog is the root node of the first rule.
         uint32_t prog = ICH_TABLE + 4 * n + rd_le32(b.data() + ICH_TABLE) + 2;
         // Children have to come after their parent; a walk that followed an operand back to the
         // root would never end.
         wr_be16(b.data() + prog + 3, 0);   // the root's second operand points at the root
     },
     false},
    {"ordering file cut inside the area", "ichie.dic", [](std::vector<uint8_t> &b) { b.resize(b.size() - 5); },
     false},
    {"lexical byte order", "ejlextbl.dic", [](std::vector<uint8_t> &b) { put32(b, LXT_ORDER, 16777216); }, true},
    {"lexical section count", "ejlextbl.dic", [](std::vector<uint8_t> &b) { put32(b, LXT_NSECT, 12); }, false},
    {"lexical rule version", "ejlextbl.dic", [](std::vector<uint8_t> &b) { wr_le16(b.data() + LXT_RULEVER, 2); },
     false},
    {"lexical extended version", "ejlextbl.dic",
     [](std::vector<uint8_t> &b) { wr_le16(b.data() + LXT_EXTVER, 2); }, false},
    {"lexical pool text without NUL", "ejlextbl.dic",
     [](std::vector<uint8_t> &b) {
         uint32_t poff = rd_le32(b.data() + LXT_POOL), psz = rd_le32(b.data() + LXT_POOL + 4);
         // The last byte of the pool ends its last text; without the NUL a reader of that text
         // would run on past the pool.
         b[poff + psz - 1] = 'x';
     },
     false},
    {"lexical record offset past the pool", "ejlextbl.dic",
     [](std::vector<uint8_t> &b) {
         uint32_t coff = rd_le32(b.data() + LXT_RECS);
         // The pool's size is the smallest offset that is out of range, since valid ones go from 0
         // to size - 1, so this checks the exact limit.
         put32(b, coff + 4, rd_le32(b.data() + LXT_POOL + 4));
     },
     false},
    {"lexical index entry past the records", "ejlextbl.dic",
     [](std::vector<uint8_t> &b) { put32(b, rd_le32(b.data() + LXT_IDX1), 1000); }, false},
    {"lexical records past the end", "ejlextbl.dic",
     [](std::vector<uint8_t> &b) { put32(b, LXT_RECS + 4, 1u << 28); }, false},
};

// The good set is built once and copied afresh for each entry, so just one file is damaged at a
// time and the refusal can be put down to that entry. The last part leaves out ichie.dic alone,
// then loads the untouched set to show that the set itself was not the reason.
TEST(RuleFiles, DamagedFilesAreRefused)
{
    ejt::tmpdir good;
    ASSERT_EQ(ejt::build_sample_rules(good), 0);
    for (const damage &dm : damages) {
        SCOPED_TRACE(dm.name);
        ejt::tmpdir d;
        for (const char *f : {"ejlextbl.dic", "efilrule.dic", "ichie.dic"})
            std::filesystem::copy_file(good / f, d / f);
        std::vector<uint8_t> b = ejt::read_bytes(d / dm.file);
        dm.apply(b);
        ejt::write_bytes(d / dm.file, b);
        ejt::make_key({{"EJPATH", d.str()}});
        EXPECT_EQ(filrule_load(1), -1);
        // Also called after a refused load, so that nothing from this round is left for the next.
        filrule_free();
    }
    // A missing file is refused as well; the intact set loads.
    ejt::tmpdir d;
    std::filesystem::copy_file(good / "efilrule.dic", d / "efilrule.dic");
    std::filesystem::copy_file(good / "ejlextbl.dic", d / "ejlextbl.dic");
    ejt::make_key({{"EJPATH", d.str()}});
    EXPECT_EQ(filrule_load(1), -1);
    filrule_free();
    ejt::make_key({{"EJPATH", good.str()}});
    EXPECT_EQ(filrule_load(1), 0);
    // Loads again with no filrule_free in between, so a second load over a loaded set has to work
    // too; -1 is accepted where 1 matched the table's rule version.
    EXPECT_EQ(filrule_load(-1), 0);
    filrule_free();
}

// The failing load comes while a good table is in place. That table must not live on: afterwards
// lxloaded is false, a word that was found before is not found, and the count is 0.
TEST(RuleFiles, LexicalTableThatFailsPublishesNothing)
{
    ejt::tmpdir d;
    ASSERT_EQ(ejt::build_sample_rules(d), 0);
    ejt::make_key({{"EJPATH", d.str()}});
    ASSERT_EQ(lxload(-1), 0);
    const char *code;
    EXPECT_EQ(lxfld_xlat("computer", &code), 1);
    EXPECT_EQ(lxload(2), -1);   // rule version 1 against 2
    EXPECT_FALSE(lxloaded());
    EXPECT_EQ(lxfld_xlat("computer", &code), 0);
    EXPECT_EQ(lxfld_count(), 0);
    lxunload();
}

TEST(RuleFiles, EmptyOrderingRulesLoadWithNoRule)
{
    ejt::tmpdir d;
    ASSERT_EQ(ejt::build_sample_rules(d), 0);
    ejt::write_file(d / "empty.rul", "# nothing\n");
    ASSERT_EQ(ejt::ejdata("ichie --lextbl " + ejt::src("ejlextbl.txt") + " -o " + (d / "ichie.dic") + " " +
                          (d / "empty.rul")),
              0);
    // With no rules there is neither an offset table nor an area, so the file ends where the table
    // would start.
    EXPECT_EQ(std::filesystem::file_size(d / "ichie.dic"), ICH_TABLE);
    ejt::make_key({{"EJPATH", d.str()}});
    ASSERT_EQ(filrule_load(1), 0);
    EXPECT_EQ(ich_word(18), 0);
    // Here the files are loaded, so the null comes from index 0 being outside a count of 0, not
    // from an absent table.
    EXPECT_EQ(ich_rule(0), nullptr);
    filrule_free();
}

TEST(RuleFiles, BadSourcesNameTheirLine)
{
    ejt::tmpdir d;
    const std::string lx = ejt::src("ejlextbl.txt");
    struct {
        const char *cmd, *source, *message;
    } cases[] = {
        {"lextbl", "version 1\nname 23 x\n", ":2: name takes a slot 0-22"},
        {"lextbl", "name 1 toolongname\n", ":1: a property name is 1-7"},
        {"lextbl", "field a | b\n", ":1: field takes CODE | NAME0 | NAME1"},
        {"lextbl", "field a | b | c\nfield a | d | e\n", ":2: field code or name given twice"},
        {"lextbl", "\nfrob\n", ":2: unknown line"},
        {"filrule", "budget 0 10 5\n", ":1: positions must be"},
        {"filrule", "#\nbudget 1 2\n", ":2: budget takes"},
        {"ichie", "common a (and (test \"*%pos=n\"))\n", ":1: (and ...) takes at least two operands"},
        {"ichie", "common a\n (if (test \"*%pos=n\")\n (frob \"x\"))\n", ":3: unknown operator 'frob'"},
        {"ichie", "final a (test \"*%color=red\")\n", ":1: node test: unknown name 'color'"},
        {"ichie", "common a (test \"*%pos=n with some pos=v\")\n", ":1: node test: unknown selector"},
        {"ichie", "common a (test \"*%pos=n\")\ncommon a (test \"*%pos=v\")\n", ":2: rule 'a' defined twice"},
        {"ichie", "lexical a (find \"*%pos=n\"\n", ":2: "},
        {"ichie", "common a (do \"inc(16)\")\n", ":1: bad action text"},
        {"ichie", "common a\n(do \"*.sem=plain\")\n", ":2: bad action text"},
        {"ichie", "common a (find \"*+1pos=n\")\n", ":1: bad search text"},
        {"ichie", "common a (test \"$X=1\")\n", ":1: bad test text"},
        {"ichie", "common a (and (test \"q%pos=n\") (do \"NUL\"))\n", ":1: bad test text"},
        {"ichie",
         "common a (test \"*%sw=1|sw=2|sw=3|sw=4|sw=5|sw=6|sw=7|sw=8|sw=9|sw=10|sw=11\")\n",
         ":1: node test: more than 10 items"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.source);
        ejt::write_file(d / "bad.txt", c.source);
        // ichie needs the lexical source for its names and takes the rule file last; the other two
        // take their source first.
        std::string args = std::string(c.cmd) == "ichie"
                               ? "ichie --lextbl " + lx + " -o " + (d / "out.dic") + " " + (d / "bad.txt")
                               : std::string(c.cmd) + " " + (d / "bad.txt") + " -o " + (d / "out.dic");
        // Status 1 stands for a source or file that was refused, against 2 at the end of this test
        // for a command with its input left out.
        EXPECT_EQ(ejt::ejdata(args, d / "log.txt"), 1);
        std::string log = ejt::read_text(d / "log.txt");
        EXPECT_NE(log.find(d / "bad.txt" + c.message), std::string::npos) << log;
    }
    // A built file not in the compiler's form is not dumped.
    ASSERT_EQ(ejt::build_sample_rules(d), 0);
    std::vector<uint8_t> b = ejt::read_bytes(d / "ichie.dic");
    // Words are stored low byte first, so setting this one byte makes the whole word 1. The dump
    // has to be refused because a rebuild would write 0 there and the bytes would differ.
    b[ICH_WORDS + 4 * 7] = 1;   // a header word the compiler writes 0
    ejt::write_bytes(d / "odd.dic", b);
    EXPECT_EQ(ejt::ejdata("ichie --lextbl " + lx + " --dump " + (d / "odd.dic"), d / "log.txt"), 1);
    EXPECT_NE(ejt::read_text(d / "log.txt").find("would not rebuild"), std::string::npos);
    EXPECT_EQ(ejt::ejdata("ichie -o x"), 2);
    EXPECT_EQ(ejt::ejdata("lextbl"), 2);
}

// Start-up maps the rule files: a missing or damaged one gives 270.
TEST(RuleFiles, StartUpAnswers270)
{
    const std::string sample = std::string(EJ_BINARY_DIR) + "/sample";
    struct {
        const char *name;
        void (*spoil)(const ejt::tmpdir &d);
    } cases[] = {
        {"no ichie.dic", [](const ejt::tmpdir &d) { std::filesystem::remove(d / "ichie.dic"); }},
        {"ichie.dic header ends in 32001",
         [](const ejt::tmpdir &d) {
             std::vector<uint8_t> b = ejt::read_bytes(d / "ichie.dic");
             b[11] = '1';
             ejt::write_bytes(d / "ichie.dic", b);
         }},
        {"no efilrule.dic", [](const ejt::tmpdir &d) { std::filesystem::remove(d / "efilrule.dic"); }},
        {"ejlextbl.dic from a big-endian writer",
         [](const ejt::tmpdir &d) {
             std::vector<uint8_t> b = ejt::read_bytes(d / "ejlextbl.dic");
             wr_le32(b.data() + LXT_ORDER, 16777216);
             ejt::write_bytes(d / "ejlextbl.dic", b);
         }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ejt::tmpdir d;
        std::filesystem::copy(sample, d.path, std::filesystem::copy_options::recursive);
        c.spoil(d);
        std::string key = ejt::make_key({{"EJPATH", d.str()}, {"EJTMPDIR", d / "tmp"}});
        ejmtdic_enable_morphana();
        EXPECT_EQ(ejmtdic_initialize(key.c_str(), 0), 270);
        EXPECT_EQ(ejmtdic_get_last_error(), 270);
        // Called after the failed start as well, so the next case does not begin on a half-started
        // engine.
        ejmtdic_terminate();
    }
    // Start-up, shut-down, start-up: the second start maps fresh files.
    ejt::tmpdir d;
    std::filesystem::copy(sample, d.path, std::filesystem::copy_options::recursive);
    std::string key = ejt::make_key({{"EJPATH", d.str()}, {"EJTMPDIR", d / "tmp"}});
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0);
    // Must be read before ejmtdic_terminate, while the sample rules are still loaded.
    int before = ich_word(1);
    EXPECT_EQ(ejmtdic_terminate(), 0);
    ejt::write_file(d / "one.rul", "common only (test \"*%pos=n\")\n");
    // Replaces ichie.dic between the stop and the next start, in the same directory and under the
    // same key.
    ASSERT_EQ(ejt::ejdata("ichie --lextbl " + ejt::src("ejlextbl.txt") + " -o " + (d / "ichie.dic") + " " +
                          (d / "one.rul")),
              0);
    ejmtdic_enable_morphana();
    ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0);
    EXPECT_EQ(ich_word(1), 1);
    // Without this the check above would prove nothing: if the sample also had one common rule, an
    // old mapping would give the same count.
    EXPECT_NE(before, 1);
    EXPECT_EQ(ejmtdic_terminate(), 0);
}

} // namespace

namespace {

// Lexicon entries carry lexical rules by name: the dictionary builder
// takes the rule's program from the rule source.
TEST(RuleFiles, DictionaryEntriesTakeLexicalRules)
{
    ejt::tmpdir d;
    ejt::write_file(d / "r.rul", "lexical that-cjs (and (find \">*+1%pos=np\") (do \"inc(*%,2)\"))\n"
                                 "common other (test \"*%pos=n\")\n");
    const std::string base = "dic --lexver 1 --rules " + (d / "r.rul") + " --lextbl " + ejt::src("ejlextbl.txt") +
                             " --schema " + ejt::src("dictbl.sch") + " -o " + (d / "x.dic") + " ";
    struct {
        const char *lexicon;
        int status;
        const char *message;
    } cases[] = {
        {"that | cjs | ということ | sec3=rule:that-cjs\n", 0, ""},
        {"that | cjs | ということ | sec3=rule:nope\n", 1, "no lexical rule 'nope'"},
        {"that | cjs | ということ | sec3=rule:other\n", 1, "no lexical rule 'other'"},
        {"that | cjs | ということ | sec2=rule:that-cjs\n", 1, "must be tw, hex:..., text:... or (sec3) rule:..."},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.lexicon);
        ejt::write_file(d / "x.lex", c.lexicon);
        EXPECT_EQ(ejt::ejdata(base + (d / "x.lex"), d / "log.txt"), c.status);
        EXPECT_NE(ejt::read_text(d / "log.txt").find(c.message), std::string::npos) << ejt::read_text(d / "log.txt");
    }
    // Without the rule sources such an option is refused.
    ejt::write_file(d / "x.lex", "that | cjs | x | sec3=rule:that-cjs\n");
    // The same entry as in the good case, but the command has no --rules, so there is nowhere to
    // look the name up.
    EXPECT_EQ(ejt::ejdata("dic --schema " + ejt::src("dictbl.sch") + " -o " + (d / "x.dic") + " " + (d / "x.lex"),
                          d / "log.txt"),
              1);
    EXPECT_NE(ejt::read_text(d / "log.txt").find("needs the rule sources"), std::string::npos);
    // The program is stored in the entry as its section 3: length, bytes.
    ichc_rules r = ejt::compile_rules("lexical that-cjs (and (find \">*+1%pos=np\") (do \"inc(*%,2)\"))");
    const std::string &prog = r.lexical["that-cjs"];
    ejt::write_file(d / "x.lex", "that | cjs | x | sec3=rule:that-cjs\n");
    ASSERT_EQ(ejt::ejdata(base + (d / "x.lex")), 0);
    std::vector<uint8_t> plain = dictest::plain_load(d / "x.dic");
    // Built from iterators and not from a C string, so zero bytes in the image do not cut it
    // short.
    std::string image(plain.begin(), plain.end());
    // The length is two bytes, high byte first, and counts itself: a program of 300 bytes would be
    // stored as 302, that is 01 2E, followed by the 300 bytes.
    std::string record = std::string(1, char((prog.size() + 2) >> 8)) + char((prog.size() + 2) & 0xFF) + prog;
    EXPECT_NE(image.find(record), std::string::npos);
}

} // namespace
