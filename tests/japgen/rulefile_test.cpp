// The rule file: sources the compiler refuses, images the loader refuses
// (patched at offsets computed from a compiled file), and start-up without
// or with a damaged japmrl.dic.
#include <cerrno>
#include <filesystem>
#include <functional>

#include "ejmtdic.h"
#include "japgen/jg_fixture.h"
#include "japgen/japmrl_layout.h"
#include "japgen/jmtab.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"

namespace {

// The loader tests patch records of this source by position: record 0 is the head of the first
// set, and record 1 its tw, which carries the number of nai. They also need a push, a call and a
// second head, so a change here can upset their offsets.
const char *const base_src = R"(infl vk1 1:か 5:く 10:く
morph ta 9 "" 10:
morph nai 1 な 9:かった 10:い
rules v* nai
  tw
  push nai if neg = "y"
  call tail if tns = "pst"
rules ...
  tw
sub tail
  push ta
  return
)";

TEST(Compiler, RefusedSources)
{
    // One byte more than the 19 an ending may have.
    std::string long_end(20, 'a');
    std::string many_infl;
    for (int i = 0; i < 101; ++i)
        many_infl += "infl c" + std::to_string(i) + " 1:a\n";
    std::string big_pool = "morph m 1 a 1:\n";
    // The set names alone come to 56,290 bytes, over the 55,000 of the pool, though no single line
    // is at fault.
    for (int i = 0; i < 600; ++i)
        big_pool += "rules p" + std::to_string(i) + std::string(90, 'x') + "\n  tw\n";
    std::string deep = "rules v*\n  tw if ";
    std::string close;
    // Each pass opens two parentheses and close collects as many to shut them. Nine passes are
    // refused, while the eight of ok8 further down compile, so the two loops hold the limit from
    // both sides.
    for (int i = 0; i < 9; ++i) {
        deep += "a" + std::to_string(i) + " and (b" + std::to_string(i) + " or (";
        close += "))";
    }
    deep += "c" + close + "\n";
    struct rcase {
        const char *name;
        std::string src;
        // The line the message must name, counted from 1. With 0 only the file name is looked for.
        int line;
    };
    // Each source breaks one rule, and the line is that of the offending statement: an undefined
    // sub, for example, is reported where it is called, not at the end of the source.
    const rcase cases[] = {
        {"unknown morpheme", "rules v*\n  tw\n  push nothere\n", 3},
        {"ending over 19 bytes", "infl vk1 1:" + long_end + "\n", 1},
        {"101 infl rows", many_infl, 101},
        {"pool over 55,000 bytes", big_pool, 0},
        {"undefined sub", "rules v*\n  call nowhere\n", 2},
        {"unbalanced parentheses", "morph m 1 a\nrules v*\n  push m if (a and b\n", 3},
        {"unbalanced parentheses 2", "morph m 1 a\nrules v*\n  push m if a and b)\n", 3},
        {"label over 19 bytes", "morph m 1 a\nrules v*\n  test if #abcdefghijklmnopqrst := (a)\n", 3},
        {"depth 9", deep, 2},
        {"class over 15", "morph m 16 a\n", 1},
        {"statement outside a set", "tw\n", 1},
        {"alt without feature", "morph m 1 a\nrules v*\n  alt m\n", 3},
        {"return with a condition", "rules v*\n  return if a\n", 2},
        {"morpheme needs tw first", "morph m 1 a\nrules v* m\n  push m\n", 2},
        {"class 16 ending", "infl vk1 16:a\n", 1},
        {"unknown statement", "rules v*\n  jump x\n", 2},
    };
    for (const rcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string msg;
        EXPECT_EQ(jgt::compile(c.src, nullptr, &msg, "bad.rules"), 1);
        std::string where = "bad.rules:" + (c.line ? std::to_string(c.line) + ":" : std::string());
        EXPECT_NE(msg.find(where), std::string::npos) << msg;
    }
    // a deep condition just inside the limit compiles and loads
    std::string ok8 = "morph m 1 a\nrules v*\n  push m if ";
    std::string close8;
    for (int i = 0; i < 8; ++i) {
        ok8 += "a" + std::to_string(i) + " and (b" + std::to_string(i) + " or (";
        close8 += "))";
    }
    ok8 += "c" + close8 + "\n";
    std::vector<uint8_t> img;
    std::string msg;
    ASSERT_EQ(jgt::compile(ok8, &img, &msg), 0) << msg;
    // Compiling is not enough: the loader checks depth for itself, so the deepest accepted
    // condition has to pass there as well.
    EXPECT_EQ(jm_loadmem(img.data(), img.size()), 0);
    jm_free();
}

// Comments and blank lines are passed over before any conversion: a
// comment may hold text without an EUC-JP form, and a CRLF source compiles
// as its LF twin; a statement with such text is still refused at its line.
TEST(Compiler, CommentsNeedNoEucForm)
{
    std::vector<uint8_t> plain, commented, crlf;
    std::string msg;
    ASSERT_EQ(jgt::compile(base_src, &plain, &msg), 0) << msg;
    // The added lines move every statement down by two, so equal images also show that no line
    // number gets into the compiled file.
    std::string src = std::string("# \xe2\x98\x83 snowman\n\n") + base_src + "  # \xe2\x98\x83 again\n";
    ASSERT_EQ(jgt::compile(src, &commented, &msg), 0) << msg;
    EXPECT_EQ(commented, plain);
    std::string dos;
    // Every LF becomes CR LF. A CR left on the end of a statement would get into names or endings
    // and change the image.
    for (char c : std::string(base_src))
        dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_EQ(jgt::compile(dos, &crlf, &msg), 0) << msg;
    EXPECT_EQ(crlf, plain);
    EXPECT_EQ(jgt::compile("# ok\nmorph m 1 \xe2\x98\x83\n", nullptr, &msg, "bad.rules"), 1);
    EXPECT_NE(msg.find("bad.rules:2:"), std::string::npos) << msg;
}

TEST(Compiler, EmptySourceIsTheEmptyFile)
{
    std::vector<uint8_t> img;
    ASSERT_EQ(jgt::compile("# nothing\n", &img), 0);
    // Seven sections with a two-byte count each, all zero and with no data behind them, make 14
    // bytes.
    EXPECT_EQ(img, std::vector<uint8_t>(14, 0));
    EXPECT_EQ(jm_loadmem(img.data(), img.size()), 0);
    jm_free();
}

TEST(Compiler, BundledSourceCompiles)
{
    std::string msg;
    std::string out = jgt::folder() / "japmrl.dic";
    EXPECT_EQ(jgt::ejdata("japmrl -o " + out + " " + EJ_SOURCE_DIR + "/data/japmrl.rules", &msg), 0) << msg;
    // The command run here must give byte for byte the rule file that the build put in the sample
    // folder.
    EXPECT_EQ(jgt::read_file(out), jgt::read_file(std::string(EJ_BINARY_DIR) + "/sample/japmrl.dic"));
    // A command line without a source gives 2, apart from the 1 of a refused source.
    EXPECT_EQ(jgt::ejdata("japmrl -o " + out, &msg), 2);
}

// The sections of an image: offset of each count and of its data.
struct sections {
    size_t count[7], data[7], n[7], end;
};

// Walks the image from the front, since a section's place is known only from the counts before it:
// a two-byte little-endian count, then that many units. In the empty file the counts lie at 0, 2,
// 4 and so on to 12, and end is 14. Nothing is checked against the size of the image, so pass only
// one that the compiler made whole.
sections split(const std::vector<uint8_t> &img)
{
    static const size_t unit[7] = {JM_INFL_ROW, JM_MORPH_ROW, JM_RULE_REC, 1, JM_COND_REC, 1, 1};
    sections s{};
    size_t at = 0;
    for (int i = 0; i < 7; ++i) {
        s.count[i] = at;
        s.n[i] = rd_le16(&img[at]);
        s.data[i] = at + 2;
        at += 2 + s.n[i] * unit[i];
    }
    s.end = at;
    return s;
}

TEST(Loader, RefusedImages)
{
    std::vector<uint8_t> good;
    std::string msg;
    ASSERT_EQ(jgt::compile(base_src, &good, &msg), 0) << msg;
    ASSERT_EQ(jm_loadmem(good.data(), good.size()), 0);
    jm_free();
    sections s = split(good);
    // The walk has to end exactly at the last byte. Otherwise the unit sizes here disagree with
    // the compiler, and every offset patched below would be wrong.
    ASSERT_EQ(s.end, good.size());
    // records by status: the first head, the push, the call
    auto rule_at = [&](int i) { return s.data[2] + static_cast<size_t>(i) * JM_RULE_REC; };
    // The first push, the last call, and the first head after record 0. The assertions after the
    // loop keep a missing one from turning into a wild offset.
    int push = -1, call = -1, second_head = -1;
    for (size_t i = 0; i < s.n[2]; ++i) {
        uint8_t st = good[rule_at(static_cast<int>(i))];
        if (st == JR_PUSH && push < 0)
            push = static_cast<int>(i);
        if (st == JR_CALL)
            call = static_cast<int>(i);
        if (st == JR_HEAD && i > 0 && second_head < 0)
            second_head = static_cast<int>(i);
    }
    ASSERT_GE(push, 0);
    ASSERT_GE(call, 0);
    ASSERT_GT(second_head, 0);
    auto cnd_at = [&](int i) { return s.data[4] + static_cast<size_t>(i) * JM_COND_REC; };
    auto put16 = [](std::vector<uint8_t> &v, size_t at, size_t value) {
        wr_le16(&v[at], static_cast<uint16_t>(value));
    };
    using patch = std::function<void(std::vector<uint8_t> &)>;
    struct lcase {
        std::string name;
        patch p;
    };
    std::vector<lcase> cases;
    for (int i = 0; i < 7; ++i) {
        // Leaves one byte of the two-byte count.
        cases.push_back({"cut in count " + std::to_string(i + 1), [=](auto &v) { v.resize(s.count[i] + 1); }});
        // Leaves the first byte of the data. An empty section has no data to cut and is passed
        // over.
        if (s.n[i])
            cases.push_back({"cut in section " + std::to_string(i + 1), [=](auto &v) { v.resize(s.data[i] + 1); }});
    }
    // In the order of the first four sections, so that i picks both the count and its room. Only
    // the count is raised; the data stays as it was.
    const size_t rooms[4] = {JM_INFL_MAX, JM_MORPH_MAX, JM_RULE_MAX, JM_POOL_MAX};
    for (int i = 0; i < 4; ++i)
        cases.push_back({"room plus one in section " + std::to_string(i + 1),
                         [=](auto &v) { put16(v, s.count[i], rooms[i] + 1); }});
    // Numbers run from 0, so the count itself is the first one out of range. The other cases named
    // as past a table or pool use the same edge, where a check written with > in place of >= would
    // let the value through.
    cases.push_back({"morpheme number past the table",
                     [=](auto &v) { put16(v, rule_at(push) + JMO_RULE_VALUE, s.n[1]); }});
    cases.push_back({"call target past the table",
                     [=](auto &v) { put16(v, rule_at(call) + JMO_RULE_NEXT, s.n[2]); }});
    cases.push_back({"condition index past the table",
                     [=](auto &v) { put16(v, rule_at(push) + JMO_RULE_COND, s.n[4]); }});
    cases.push_back({"head pattern past the pool", [=](auto &v) { put16(v, rule_at(0) + JMO_RULE_VALUE, s.n[3]); }});
    cases.push_back({"dictionary-form morpheme past the table",
                     [=](auto &v) { put16(v, rule_at(1) + JMO_RULE_NEXT, s.n[1]); }});
    cases.push_back({"left operand past its pool", [=](auto &v) { put16(v, cnd_at(0) + JMO_COND_LEFT, s.n[5]); }});
    cases.push_back({"right operand past its pool", [=](auto &v) { put16(v, cnd_at(0) + JMO_COND_RIGHT, s.n[6]); }});
    // A slot is bounded by the number of condition records, not by a table of its own.
    cases.push_back({"cache slot past the table", [=](auto &v) { put16(v, cnd_at(0) + JMO_COND_SLOT, s.n[4]); }});
    cases.push_back({"depth 9", [=](auto &v) { v[cnd_at(0) + JMO_COND_DEPTH] = 9; }});
    cases.push_back({"unknown operator", [=](auto &v) { v[cnd_at(0) + JMO_COND_OP] = 'x'; }});
    // With every record linked by AND, no condition has an end, and a reader following the links
    // would run off the table.
    cases.push_back({"condition without its last record", [=](auto &v) {
                         for (size_t i = 0; i < s.n[4]; ++i)
                             v[cnd_at(static_cast<int>(i)) + JMO_COND_LINK] = JC_LINK_AND;
                     }});
    // Head links may only go forward. A link back, or to the head itself as in the next case,
    // would send a walk from head to head round for ever.
    cases.push_back({"backward head link", [=](auto &v) { put16(v, rule_at(second_head) + JMO_RULE_NEXT, 0); }});
    cases.push_back({"head linking to itself", [=](auto &v) { put16(v, rule_at(0) + JMO_RULE_NEXT, 0); }});
    cases.push_back({"head link past the table", [=](auto &v) { put16(v, rule_at(0) + JMO_RULE_NEXT, s.n[2]); }});
    cases.push_back({"morpheme class 16", [=](auto &v) { v[s.data[1] + JMO_MORPH_CLASS] = 16; }});
    // An inflection row is its name followed by the endings. Filling the whole field leaves no NUL
    // inside it, so a string read would run on into the first ending.
    cases.push_back({"inflection name without NUL",
                     [=](auto &v) { std::memset(&v[s.data[0]], 'a', JM_INFL_NAMESZ); }});
    cases.push_back({"ending without NUL",
                     [=](auto &v) { std::memset(&v[s.data[0] + JM_INFL_NAMESZ], 'a', JM_ENDSZ); }});
    cases.push_back({"morpheme text without NUL",
                     [=](auto &v) { std::memset(&v[s.data[1] + JMO_MORPH_TEXT], 'a', JM_MORPH_TEXTSZ); }});
    // Entry 15 is the highest class, so this shows that the check reaches the last ending and not
    // just the first.
    cases.push_back({"connection without NUL",
                     [=](auto &v) { std::memset(&v[s.data[1] + JMO_MORPH_CONN + 15 * JM_ENDSZ], 'a', JM_ENDSZ); }});
    // Sections 4, 6 and 7 are the text pools. Index 4 holds the condition records, which end in no
    // NUL.
    for (int i = 3; i < 7; ++i)
        if (s.n[i] && i != 4)
            cases.push_back({"pool " + std::to_string(i + 1) + " without its last NUL",
                             [=](auto &v) { v[s.data[i] + s.n[i] - 1] = 'a'; }});
    for (const lcase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the good image, so patches do not add up.
        std::vector<uint8_t> img = good;
        c.p(img);
        // a private copy of exactly the patched size, so a read past it is caught
        std::vector<uint8_t> exact(img);
        EXPECT_EQ(jm_loadmem(exact.data(), exact.size()), 1);
        // nothing stays loaded: dictionary mode renders the bare body
        jgt::sample_settings();
        EXPECT_EQ(jgt::gen(jgt::cand("/vk1書", "vt"), 0).form, "書");
    }
    // the good image loads again after all that
    EXPECT_EQ(jm_loadmem(good.data(), good.size()), 0);
    jm_free();
}

// Whether every byte of the fixed tables is zero, as in a fresh process.
bool tables_zero()
{
    auto zero = [](const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n; ++i)
            if (b[i])
                return false;
        return true;
    };
    return zero(jinfltbl, sizeof jinfltbl) && zero(omortbl, sizeof omortbl) && zero(jrule, sizeof jrule) &&
           zero(jrulepool, sizeof jrulepool);
}

// The fixed tables are zeros again after a free, after a refused image
// that wrote part of them, and after a larger image is replaced by a
// smaller one and freed.
TEST(Loader, FreeLeavesTheTablesZero)
{
    std::vector<uint8_t> good, small;
    std::string msg;
    ASSERT_EQ(jgt::compile(base_src, &good, &msg), 0) << msg;
    // Clears what an earlier test may have left, so that the check below starts from a known
    // state.
    jm_free();
    ASSERT_TRUE(tables_zero());
    ASSERT_EQ(jm_loadmem(good.data(), good.size()), 0);
    // Guards the checks that follow: if loading wrote nothing here, finding zeros later would
    // prove nothing.
    EXPECT_FALSE(tables_zero());
    jm_free();
    EXPECT_TRUE(tables_zero());
    // Cut inside the rule pool: the tables before it were written.
    sections s = split(good);
    // With a pool of one byte, the cut below would keep it whole and fall after the pool, not
    // inside it.
    ASSERT_GT(s.n[3], 1u);
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(s.data[3] + 1));
    EXPECT_EQ(jm_loadmem(cut.data(), cut.size()), 1);
    EXPECT_TRUE(tables_zero());
    // A smaller image after the whole one: what only the first wrote goes too.
    std::vector<uint8_t> fewer = good;
    // Takes the inflection rows and morphemes out of the image: first both counts become 0, then
    // the rows behind them go.
    for (int i : {0, 1})
        wr_le16(&fewer[s.count[i]], 0);
    // The later section goes first. Erasing the inflection rows before it would shift the
    // morphemes, and the offsets in s would no longer fit.
    fewer.erase(fewer.begin() + static_cast<long>(s.data[1]), fewer.begin() + static_cast<long>(s.count[2]));
    fewer.erase(fewer.begin() + static_cast<long>(s.data[0]), fewer.begin() + static_cast<long>(s.count[1]));
    ASSERT_EQ(jm_loadmem(good.data(), good.size()), 0);
    // The result is left open, because the rules still name morphemes by number while that table
    // is now empty. Loaded or refused, no inflection row of the first image may remain.
    jm_loadmem(fewer.data(), fewer.size());
    EXPECT_EQ(jinflcnt, 0);
    jm_free();
    EXPECT_TRUE(tables_zero());
}

// Start-up on a copy of the sample folder: 0, or the export's result and
// what it printed.  in_child runs in the starting process first.
int start_in(const std::function<void(const std::string &)> &prepare, std::string *out,
             const std::function<void()> &in_child = {})
{
    ejt::tmpdir d;
    std::filesystem::copy(std::string(EJ_BINARY_DIR) + "/sample", d.path / "dic",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(d.path / "tmp");
    prepare(d / "dic");
    std::string key = ejt::make_key({{"EJPATH", d / "dic"}, {"EJTMPDIR", d / "tmp"}, {"EJLOCKDIR", d / "tmp"}});
    std::string outf = d / "stdout.txt";
    // The engine starts in a child, so neither its state nor the redirected stdout reaches the
    // test process. The child reports through its exit code: 98 when stdout could not be
    // redirected, 97 when the last error differs from the result of the start.
    pid_t p = ejt::spawn([&] {
        if (!std::freopen(outf.c_str(), "w", stdout))
            return 98;
        if (in_child)
            in_child();
        ejmtdic_enable_morphana();
        int rc = ejmtdic_initialize(key.c_str(), 0);
        // Read before ejmtdic_terminate, so that the code compared below is the one the start
        // itself left.
        int err = ejmtdic_get_last_error();
        // Puts the printed text into the file before the child ends; the parent reads it once the
        // child has been reaped.
        std::fflush(stdout);
        ejmtdic_terminate();
        return rc == 0 ? 0 : err == rc ? rc : 97;
    });
    int rc = ejt::reap(p);
    *out = jgt::read_file(outf);
    return rc;
}

TEST(Loader, StartUpNeedsTheRuleFile)
{
    std::string out;
    // The untouched copy has to start first. Otherwise the 240 in the cases below could come from
    // the folder and not from the rule file.
    EXPECT_EQ(start_in([](const std::string &) {}, &out), 0);
    EXPECT_EQ(start_in([](const std::string &dir) { std::filesystem::remove(dir + "/japmrl.dic"); }, &out), 240);
    EXPECT_NE(out.find("File Open Error on japmrl.dic"), std::string::npos) << out;
    EXPECT_EQ(start_in(
                  [](const std::string &dir) {
                      // Two bytes holding the count 101, one more than the 100 inflection rows
                      // allowed, and nothing after them.
                      std::string many(2, '\0');
                      wr_le16(reinterpret_cast<uint8_t *>(many.data()), 101);
                      ejt::write_file(dir + "/japmrl.dic", many);
                  },
                  &out),
              240);
    // Fourteen zero bytes are a valid file without rules, so the start succeeds: an empty rule
    // file is accepted where a missing one is not.
    EXPECT_EQ(start_in([](const std::string &dir) { ejt::write_file(dir + "/japmrl.dic", std::string(14, '\0')); },
                       &out),
              0);
    // A read error is not taken for the end of the file.
    EXPECT_EQ(start_in([](const std::string &) {}, &out, [] { plat_inject_from(PLAT_FREAD, 1, EIO); }), 240);
    EXPECT_NE(out.find("File Read Error on japmrl.dic"), std::string::npos) << out;
}

} // namespace
