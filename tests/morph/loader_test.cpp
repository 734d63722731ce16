// The morphology dictionaries: the sample files' headers, damage patched
// at offsets computed from the files' own structure (refused at load and
// with 220 at start-up), a refused file left unmapped, the proper-noun
// database left out on request, and source errors of the builder.
#include "morph/mseries_fixture.h"

#include <algorithm>
#include <cstring>

#include "ejmtdic.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

// Reads a whole file into a byte vector, which the tests can patch by offset and hand to the
// checkers without touching the sample itself.
std::vector<uint8_t> bytes_of(const std::string &path)
{
    std::string s = mtest::read_text(path);
    return {s.begin(), s.end()};
}
// The counterpart of bytes_of: writes a patched image out, NUL bytes included, since the string is
// built from the full range and not from a C string.
void put(const std::string &path, const std::vector<uint8_t> &v)
{
    mtest::write_text(path, std::string(v.begin(), v.end()));
}

// A copy of the sample folder, with one file replaced (or removed).
struct sample_folder {
    // Owns the copy. Tests patch or remove files in it between construction and start().
    ejt::tmpdir d;
    // The last error of the latest start(), kept because the engine has already been terminated
    // when the caller looks at it.
    int last = 0;
    sample_folder()
    {
        // Only regular files at the top level are copied. The two folders below are created empty,
        // and tmp is the one start() names as EJTMPDIR.
        for (const auto &e : fs::directory_iterator(mtest::sample("")))
            if (e.is_regular_file())
                fs::copy_file(e.path(), d.path / e.path().filename());
        fs::create_directories(d.path / "tmp");
        fs::create_directories(d.path / "tm2_usr");
    }
    // Runs one full start-up and shutdown on the folder and returns the result of initialization.
    // Since it terminates on success and failure alike, a test can call it again on the same
    // folder with other settings.
    int start(const std::map<std::string, std::string> &more = {})
    {
        std::map<std::string, std::string> v = {{"EJPATH", d.str()}, {"EJTMPDIR", d / "tmp"}};
        // Settings of the caller are applied last, so they can also replace the two defaults.
        for (const auto &[k, x] : more)
            v[k] = x;
        std::string key = ejt::make_key(v);
        ejmtdic_enable_morphana();
        int r = ejmtdic_initialize(key.c_str(), 0);
        // Read before ejmtdic_terminate, so that the value belongs to the initialization and not
        // to the shutdown.
        last = ejmtdic_get_last_error();
        ejmtdic_terminate();
        return r;
    }
};

TEST(MorphFiles, SampleHeaders)
{
    std::vector<uint8_t> m = bytes_of(mtest::sample("morph.dic"));
    std::vector<uint8_t> r = bytes_of(mtest::sample("morph_rd.dic"));
    // The sizes are checked first because the reads below use fixed offsets: up to 244 in
    // morph.dic. In morph_rd.dic the 7 section entries of 8 bytes start at 24 and end at 80.
    ASSERT_GT(m.size(), 272u);
    ASSERT_GT(r.size(), 80u);
    // The explicit length of 11 takes in the NUL after the 10 visible characters, so a longer
    // version text would not pass.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m.data()), 11), std::string("1.6(0103-)\0", 11));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data()), 11), std::string("1.0(0107-)\0", 11));
    EXPECT_EQ(rd_le32(r.data() + 16), 1u);
    EXPECT_EQ(rd_le32(r.data() + 20), 7u);
    mdic_tabs t;
    mrd_tabs rt;
    ASSERT_EQ(mchk_morph(m.data(), static_cast<uint32_t>(m.size()), &t), 0);
    ASSERT_EQ(mchk_morph_rd(r.data(), static_cast<uint32_t>(r.size()), &rt), 0);
    // The counts and sizes the checker reports must be those stored in the header, here at offsets
    // 52 and 160.
    EXPECT_EQ(rd_le32(m.data() + 52), t.irgpool);
    EXPECT_EQ(t.rulecnt, static_cast<int>(rd_le32(m.data() + 160)));
    EXPECT_GT(t.irgcnt, 200);
    for (int w : {192, 208, 240})
        EXPECT_EQ(rd_le32(m.data() + w), 0u);
}

// A text of a loaded table.
const char *mt_txt(const mdic_tabs &t, int pool, uint32_t off) { return reinterpret_cast<const char *>(t.sec[pool]) + off; }

// Damage to morph.dic, each computed from the loaded sample's tables.
struct damage {
    // Shown when a case fails, and also the key by which StartUpAnswers220 picks its cases, so a
    // renamed entry must be renamed there too.
    const char *name;
    // The tables must come from a check of this very vector, because their section pointers point
    // into its buffer.
    void (*apply)(std::vector<uint8_t> &m, const mdic_tabs &t);
};

// Turns a section pointer back into an offset in m. With tables taken from another copy the
// subtraction would be between unrelated buffers.
size_t at(const std::vector<uint8_t> &m, const mdic_tabs &t, int s) { return static_cast<size_t>(t.sec[s] - m.data()); }

// Rows 0 and 1 of section s (rows of `size` bytes) change places.
void swap_rows(std::vector<uint8_t> &m, const mdic_tabs &t, int s, size_t size)
{
    // Whole rows move, so each stays well-formed in itself and only the sort order is broken. The
    // section needs at least two rows.
    auto a = m.begin() + static_cast<std::ptrdiff_t>(at(m, t, s));
    std::swap_ranges(a, a + static_cast<std::ptrdiff_t>(size), a + static_cast<std::ptrdiff_t>(size));
}
// Row 0 of section s (opening with an s16 text base into `pool`): the base
// on the pool's last byte, the relative text at byte k one past the pool.
void rel_past(std::vector<uint8_t> &m, const mdic_tabs &t, int s, int pool, int k)
{
    // The base alone is still in range and only the sum is not. With a pool of 100 bytes the base
    // becomes 99 and the relative offset 1, so the text would start at 100.
    wr_le16(&m[at(m, t, s)], static_cast<uint16_t>(t.len[pool] - 1));
    m[at(m, t, s) + static_cast<size_t>(k)] = 1;
}

const damage morph_damage[] = {
    {"version differs by one character", [](auto &m, auto &) { m[4] = '['; }},
    {"truncated", [](auto &m, auto &) { m.resize(m.size() / 2); }},
    {"header only", [](auto &m, auto &) { m.resize(272); }},
    {"section past the file",
     [](auto &m, auto &) { wr_le32(&m[268], static_cast<uint32_t>(m.size() + 4)); }},
    {"sections out of order", [](auto &m, auto &) { wr_le32(&m[44], rd_le32(&m[56]) + 4); }},
    {"irregular headword past its pool",
     [](auto &m, auto &t) { wr_le32(&m[at(m, t, MS_IRG)], t.irgpool); }},
    {"irregular base form past its pool",
     [](auto &m, auto &t) {
         // Rows are 20 bytes, so this is the start of the last one. Only its MR_HEAD byte changes;
         // the headword offset stays valid.
         size_t r = at(m, t, MS_IRG) + static_cast<size_t>(t.irgcnt - 1) * 20;
         m[r + MR_HEAD] = 255;
     }},
    {"rule text past its pool",
     [](auto &m, auto &t) { wr_le16(&m[at(m, t, MS_RULE) + 2], static_cast<uint16_t>(t.len[MS_RULETXT])); }},
    {"tree child pointing back",
     [](auto &m, auto &t) {
         // Looks for the first node whose word at +2 has the top bit set, which marks a child
         // link, and links it to itself: node 3 gets 0x8003. Following such a link would never
         // end. If no node qualified, the image would stay as it was and the caller's ASSERT_NE
         // would report it.
         for (int i = 0; i < t.treecnt; ++i) {
             size_t n = at(m, t, MS_TREE) + static_cast<size_t>(i) * 8;
             if (rd_le16(&m[n + 2]) & 0x8000) {
                 wr_le16(&m[n + 2], static_cast<uint16_t>(0x8000 | i));
                 return;
             }
         }
     }},
    {"tree sibling pointing back",
     [](auto &m, auto &t) { wr_le16(&m[at(m, t, MS_TREE) + 8 + 6], 0); }},
    {"tree rule past the rules",
     [](auto &m, auto &t) {
         // Without the top bit at +2 a node can carry a rule number at +4; negative values are
         // passed over. Rules count from 0, so rulecnt is the first number out of range.
         for (int i = 0; i < t.treecnt; ++i) {
             size_t n = at(m, t, MS_TREE) + static_cast<size_t>(i) * 8;
             if (!(rd_le16(&m[n + 2]) & 0x8000) && rd_les16(&m[n + 4]) >= 0) {
                 wr_le16(&m[n + 4], static_cast<uint16_t>(t.rulecnt));
                 return;
             }
         }
     }},
    {"self-referring condition",
     [](auto &m, auto &t) {
         // An entry with either of the top two bits set refers to another entry by its low 14
         // bits. The bits are kept and the index becomes its own: entry 5 marked 0x4000 turns into
         // 0x4005, which evaluation could never resolve.
         for (int i = 0; i < t.condcnt; ++i) {
             size_t c = at(m, t, MS_COND) + static_cast<size_t>(i) * 2;
             if (rd_le16(&m[c]) & 0xC000) {
                 wr_le16(&m[c], static_cast<uint16_t>((rd_le16(&m[c]) & 0xC000) | i));
                 return;
             }
         }
     }},
    {"condition with a bad selector",
     [](auto &m, auto &t) {
         // An entry with neither top bit holds an offset into the condition texts. The damage goes
         // into the first byte of that text, so the entry and its offset remain valid.
         for (int i = 0; i < t.condcnt; ++i) {
             size_t c = at(m, t, MS_COND) + static_cast<size_t>(i) * 2;
             if (!(rd_le16(&m[c]) & 0xC000)) {
                 m[at(m, t, MS_CONDTXT) + rd_le16(&m[c])] = 0x23;
                 return;
             }
         }
     }},
    {"5 alternatives", [](auto &m, auto &t) { m[at(m, t, MS_CUT) + 2] = static_cast<uint8_t>((m[at(m, t, MS_CUT) + 2] & 0xF0) | 5); }},
    {"cut mark not below the word's length",
     [](auto &m, auto &t) { m[at(m, t, MS_CUT) + 2] = static_cast<uint8_t>(0xF0 | (m[at(m, t, MS_CUT) + 2] & 0x0F)); }},
    {"unsorted irregular table",
     [](auto &m, auto &t) {
         // Exchanges only the headword offsets of the first and last rows, the two furthest apart
         // in the order. Both offsets remain inside the pool, so the order is all that can be
         // refused.
         size_t a = at(m, t, MS_IRG), b = a + static_cast<size_t>(t.irgcnt - 1) * 20;
         uint32_t x = rd_le32(&m[a]);
         wr_le32(&m[a], rd_le32(&m[b]));
         wr_le32(&m[b], x);
     }},
    {"unsorted word list",
     [](auto &m, auto &t) {
         // The first two rows trade text offsets while the second half of each 4-byte row stays in
         // place.
         size_t a = at(m, t, MS_WORD);
         uint16_t x = rd_le16(&m[a]);
         wr_le16(&m[a], rd_le16(&m[a + 4]));
         wr_le16(&m[a + 4], x);
     }},
    {"pool without its first NUL", [](auto &m, auto &t) { m[at(m, t, MS_WORDTXT)] = 'x'; }},
    {"reversed ending naming no inflection row",
     [](auto &m, auto &t) { m[at(m, t, MS_REV) + 2] = 255; }},
    {"letter index past the rows",
     [](auto &m, auto &t) { wr_le16(&m[at(m, t, MS_LET) + 4], static_cast<uint16_t>(t.revcnt)); }},
    {"name count past the lists",
     [](auto &m, auto &t) { wr_le32(&m[at(m, t, MS_NAMECNT) + 16], 100000); }},
    {"rule count past its section", [](auto &m, auto &) { wr_le32(&m[160], 100000); }},
    {"no end marker in the inflection rows",
     [](auto &m, auto &t) {
         // inflcnt does not count the closing row, so this is the row just after the counted ones.
         // A nonzero first word there takes the end marker away.
         size_t a = at(m, t, MS_INFL) + static_cast<size_t>(t.inflcnt) * 4;
         wr_le16(&m[a], 1);
     }},
    {"unsorted cut words", [](auto &m, auto &t) { swap_rows(m, t, MS_CUT, MF_CUTROW); }},
    {"unsorted number words", [](auto &m, auto &t) { swap_rows(m, t, MS_NUM, MF_ROW4); }},
    {"unsorted prefixes", [](auto &m, auto &t) { swap_rows(m, t, MS_PFX, MF_ROW4); }},
    {"reversed endings unsorted under their letter",
     [](auto &m, auto &t) {
         // Each letter row holds the first and last index of its endings, both inclusive, so k
         // stops one short of l and k + 1 is still under the same letter.
         for (int i = 0; i < t.letcnt; ++i) {
             const uint8_t *r = t.sec[MS_LET] + i * MF_LETROW;
             int f = rd_les16(r + 2), l = rd_les16(r + 4);
             for (int k = f; k < l; ++k) {
                 size_t a = at(m, t, MS_REV) + static_cast<size_t>(k) * MF_ROW4;
                 // Equal neighbours are passed over, since exchanging them would leave the order
                 // intact. The first strictly rising pair is exchanged, which makes it fall.
                 if (std::strcmp(mt_txt(t, MS_REVTXT, rd_le16(&m[a])), mt_txt(t, MS_REVTXT, rd_le16(&m[a + 4]))) < 0) {
                     uint16_t x = rd_le16(&m[a]);
                     wr_le16(&m[a], rd_le16(&m[a + 4]));
                     wr_le16(&m[a + 4], x);
                     return;
                 }
             }
         }
     }},
    {"inflection text past its pool", [](auto &m, auto &t) { rel_past(m, t, MS_INFL, MS_INFLTXT, 3); }},
    {"number text past its pool", [](auto &m, auto &t) { rel_past(m, t, MS_NUM, MS_NUMTXT, 3); }},
    {"prefix text past its pool", [](auto &m, auto &t) { rel_past(m, t, MS_PFX, MS_PFXTXT, 2); }},
    {"suffix text past its pool", [](auto &m, auto &t) { rel_past(m, t, MS_SFX, MS_SFXTXT, 6); }},
};

TEST(MorphFiles, DamagedMorphDicIsRefused)
{
    std::vector<uint8_t> good = bytes_of(mtest::sample("morph.dic"));
    mdic_tabs t;
    ASSERT_EQ(mchk_morph(good.data(), static_cast<uint32_t>(good.size()), &t), 0);
    // Each case starts from a fresh copy, so one kind of damage cannot hide behind another.
    for (const damage &d : morph_damage) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> m = good;
        mdic_tabs t2;
        // Repeated for the copy because the tables of good point into the buffer of good, while
        // apply needs offsets within m.
        ASSERT_EQ(mchk_morph(m.data(), static_cast<uint32_t>(m.size()), &t2), 0);
        d.apply(m, t2);
        // Several cases search for a suitable entry and do nothing when there is none. This
        // catches such a case before its result is judged.
        ASSERT_NE(m, good);
        mdic_tabs t3{};
        EXPECT_EQ(mchk_morph(m.data(), static_cast<uint32_t>(m.size()), &t3), -1);
    }
}

TEST(MorphFiles, StartUpAnswers220)
{
    std::vector<uint8_t> good = bytes_of(mtest::sample("morph.dic"));
    std::vector<uint8_t> rd = bytes_of(mtest::sample("morph_rd.dic"));
    {
        // The control: an untouched copy must start, otherwise the 220 answers below would prove
        // nothing about the damage.
        sample_folder f;
        EXPECT_EQ(f.start(), 0) << f.last;
    }
    mdic_tabs t;
    ASSERT_EQ(mchk_morph(good.data(), static_cast<uint32_t>(good.size()), &t), 0);
    // A selection is enough here, as the test above runs the whole list against the checker. A
    // name missing from the list would leave the file intact, and start() would then answer 0 and
    // fail the case.
    for (const char *name : {"version differs by one character", "section past the file",
                             "tree child pointing back", "self-referring condition", "5 alternatives",
                             "unsorted irregular table", "irregular headword past its pool"}) {
        SCOPED_TRACE(name);
        sample_folder f;
        std::vector<uint8_t> m = good;
        for (const damage &d : morph_damage)
            if (!std::strcmp(d.name, name)) {
                mdic_tabs t2;
                // The result needs no check: m is still equal to good, which has just passed.
                mchk_morph(m.data(), static_cast<uint32_t>(m.size()), &t2);
                d.apply(m, t2);
            }
        put(f.d / "morph.dic", m);
        EXPECT_EQ(f.start(), 220);
        EXPECT_EQ(f.last, 220);
    }
    struct rdcase {
        const char *name;
        // No tables are passed, because these cases find their places from the section entries in
        // the file: entry i is at 24 + 8 * i, with the offset first and the count 4 bytes later.
        void (*apply)(std::vector<uint8_t> &r);
    } rdcases[] = {
        {"byte order 2", [](auto &r) { wr_le32(&r[16], 2); }},
        {"6 sections", [](auto &r) { wr_le32(&r[20], 6); }},
        {"version", [](auto &r) { r[2] = '1'; }},
        {"block count past the blocks", [](auto &r) { wr_le32(&r[24 + 8 * 4 + 4], 1000); }},
        {"bitmap past the file", [](auto &r) { wr_le32(&r[24 + 8 * 6], static_cast<uint32_t>(r.size())); }},
        {"key directory past its block",
         [](auto &r) {
             // Entry 3 gives the start of the section, and the byte 2047 further on is raised by
             // 200. The cast wraps at 256, so 100 becomes 44, but the byte changes whatever its
             // value.
             uint32_t b = rd_le32(&r[24 + 8 * 3]);
             r[b + 2047] = static_cast<uint8_t>(r[b + 2047] + 200);
         }},
        {"truncated", [](auto &r) { r.resize(60); }},
    };
    for (const rdcase &c : rdcases) {
        SCOPED_TRACE(c.name);
        sample_folder f;
        std::vector<uint8_t> r = rd;
        // The same damaged folder is started twice, which shows that the refusal comes from this
        // file alone: with EMORPH_PROPN set to n the start succeeds.
        c.apply(r);
        put(f.d / "morph_rd.dic", r);
        EXPECT_EQ(f.start(), 220);
        // The proper-noun database is not read when switched off.
        EXPECT_EQ(f.start({{"EMORPH_PROPN", "n"}}), 0) << f.last;
    }
    sample_folder f;
    // A missing file is treated like a damaged one: 220 by default, no error when the database is
    // switched off. Both n and No switch it off.
    fs::remove(f.d / "morph_rd.dic");
    EXPECT_EQ(f.start(), 220);
    EXPECT_EQ(f.start({{"EMORPH_PROPN", "n"}}), 0);
    EXPECT_EQ(f.start({{"EMORPH_PROPN", "No"}}), 0);
    fs::remove(f.d / "morph.dic");
    // The switch covers only the proper-noun database, so a missing morph.dic is still refused.
    EXPECT_EQ(f.start({{"EMORPH_PROPN", "n"}}), 220);
}

TEST(MorphFiles, HostRefusesTheFolderWith220)
{
    std::vector<uint8_t> m = bytes_of(mtest::sample("morph.dic"));
    // Turns 0103 in the version text into 0193; the rest of the file stays valid.
    m[6] = '9';
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "no morph_rd.dic" : "other version");
        sample_folder f;
        if (which)
            fs::remove(f.d / "morph_rd.dic");
        else
            put(f.d / "morph.dic", m);
        std::string err = f.d / "err.txt";
        // The shell reports the status of the last command in the pipeline, which is the host's
        // and not that of echo. Standard error goes to a file so that the message can be searched.
        int st = std::system((std::string("echo Cats walk. | ") + EJMT_EXE + " --dic " + f.d.str() + " >/dev/null 2>" + err).c_str());
        // The exit status has a meaning only if the process ended by itself and not by a signal.
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 1);
        EXPECT_NE(mtest::read_text(err).find("error 220"), std::string::npos) << mtest::read_text(err);
    }
}

TEST(MorphFiles, RefusedFileIsUnmapped)
{
    std::vector<uint8_t> m = bytes_of(mtest::sample("morph.dic"));
    m[4] = '[';
    // A file name used nowhere else, so that finding it in the process's memory map can only mean
    // this file is still mapped.
    std::string path = mtest::tmpdir() + "/refused-morph.dic";
    put(path, m);
    EXPECT_EQ(mload_morph_path(path.c_str()), -1);
    // On Linux this file lists the current mappings with their paths. A refusal that returned
    // without unmapping would show up here.
    EXPECT_EQ(mtest::read_text("/proc/self/maps").find("refused-morph.dic"), std::string::npos);
    // The table loaded before stays in use.
    ASSERT_EQ(mload_morph_path(mtest::sample("morph.dic").c_str()), 0);
    EXPECT_EQ(mis_morphword("the"), 1);
}

TEST(MorphFiles, LookUpsOfTheSampleTables)
{
    ASSERT_EQ(mload_morph_path(mtest::sample("morph.dic").c_str()), 0);
    ASSERT_EQ(mload_morph_rd_path(mtest::sample("morph_rd.dic").c_str()), 0);
    EXPECT_EQ(mis_morphword("the"), 1);
    EXPECT_EQ(mis_morphword("The"), 1);   // its lower-cased form is listed
    EXPECT_EQ(mis_morphword("cat"), 0);
    // The period is part of the name: Mr. is listed and Mr is not.
    EXPECT_EQ(mis_name4("Mr."), 1);
    EXPECT_EQ(mis_name4("pp."), 1);
    EXPECT_EQ(mis_name4("Mr"), 0);
    EXPECT_EQ(mis_name0("Inc."), 1);
    char v[64];
    EXPECT_EQ(mname_srch(0, "Inc.", v, sizeof v), 1);
    EXPECT_EQ(std::string(v), mtest::euc("社"));
    // A name can be listed without a value. The result is still 1, so callers must go by the
    // result and not by an empty string.
    EXPECT_EQ(mname_srch(2, "President", v, sizeof v), 1);
    EXPECT_STREQ(v, "");
    // An overlong key is answered as not found.
    EXPECT_EQ(mname_srch(1, std::string(140, 'a').c_str(), v, sizeof v), 0);
    EXPECT_EQ(msrch_rd_db("london", v, sizeof v), 1);
    EXPECT_EQ(std::string(v), mtest::euc("ロンドン"));
    EXPECT_EQ(msrch_rd_db("kyoto", v, 4), 0);  // the value does not fit
    EXPECT_EQ(msrch_rd_db("zzz", v, sizeof v), 0);
    // The results do not follow msrch_rd_db: 0 is the answer for went and -1 for gone, so the two
    // functions cannot be tested in the same way.
    EXPECT_EQ(msrch_keytbl("went", v, sizeof v), 0);
    EXPECT_EQ(msrch_keytbl("gone", v, sizeof v), -1);
    uint32_t first, count;
    // Gives the range of pairs of one class as a start and a count. The count is asserted before
    // first is used as a pair number.
    ASSERT_EQ(mrd_class(2, &first, &count), 0);
    ASSERT_EQ(count, 1u);
    char e[16], r[16];
    // One size serves both output buffers, so e and r must stay equally large.
    ASSERT_EQ(mrd_pair(first, e, r, sizeof e), 0);
    EXPECT_STREQ(e, "ing");
    EXPECT_EQ(std::string(r), mtest::euc("イング"));
}

TEST(MorphFiles, SourceErrorsNameFileAndLine)
{
    struct row {
        const char *cmd, *src;
        // The line the message must name, counted from 1 with blank lines and section headers
        // included. A block left open is reported where it was opened, and a repeated name at its
        // second occurrence.
        int line;
        // A fragment of the message, so the rest of the wording may change without breaking the
        // test.
        const char *what;
    } rows[] = {
        {"morph", "[colours]\nred\n", 1, "unknown section"},   // told at its header
        {"morph", "red\n", 1, "outside a section"},
        {"morph", "[cut]\ncannot can 3 a b c d e\n", 2, "more than 4"},
        {"morph", "[cut]\n\ncannot can 9 not\n", 3, "first-position length"},
        {"morph", "[irregular]\nwent go ; pos=verbal*\n", 2, "over 4 characters"},
        {"morph", "[irregular]\nwent\n", 2, "FORM BASE"},
        {"morph", "[irregular]\nwent go ; colour=red\n", 2, "unknown option"},
        {"morph", "[tree]\nwhen code=pl {\n  rule go pl\n", 2, "not closed"},
        {"morph", "[tree]\n}\n", 2, "without a block"},
        {"morph", "[tree]\nwhen colour=red { rule go - }\n", 2, "unknown field"},
        {"morph", "[tree]\nwhen !(code=a|code=b) { rule go - }\n", 2, "one test"},
        {"morph", "[tree]\nrule maybe -\n", 2, "go, stop or last"},
        {"morph", "[inflection]\ns - pl\n- x pl\n", 3, "empty ending"},
        {"morph", "[numbers]\nxx one first\n", 2, "digits expected"},
        {"morph", "[name 7]\nSmith\n", 2, "0 to 4"},
        {"morph", "[name 1]\nSmith\nSmith\n", 3, "twice"},
        {"morphrd", "[names]\njohn\n", 2, "KEY = VALUE"},
        {"morphrd", "[endings 3]\ns x\n", 2, "0 to 2"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.src);
        std::string in = mtest::tmpdir() + "/bad.txt", msg;
        mtest::write_text(in, r.src);
        // A source error must end the builder with 1, and its message arrives in msg.
        EXPECT_EQ(mtest::ejdata(std::string(r.cmd) + " " + in + " " + mtest::tmpdir() + "/bad.out", &msg), 1);
        EXPECT_NE(msg.find(in + ":" + std::to_string(r.line) + ": "), std::string::npos) << msg;
        EXPECT_NE(msg.find(r.what), std::string::npos) << msg;
    }
}

} // namespace
