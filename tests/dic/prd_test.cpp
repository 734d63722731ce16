// The priority and mask dictionaries in one process: sequences of
// operations with the file's bytes after each, eviction at the limit, the
// reader on damaged files, failed opens, failed writes and faults.
#include <sys/mman.h>
#include <ostream>
#include <string>

#include "plat/plat_testing.h"
#include "dic/prd_support.h"
#include "plat/plat_file.h"
#include "plat/plat_guard.h"
#include "env/dlk.h"

namespace {

using ejt::entries;

// One step: an operation, its result and last error, and the file after
// it (`rewrite` false: the very file of the step before, bytes and inode).
struct step {
    int mode;
    const char *k1, *k2, *k3;
    int result;
    int err;
    bool rewrite;
    entries file;
};

const std::string L255(255, 'a'), L256(256, 'a'), L249(249, 'm'), L250(250, 'm');

struct Priority : ejt::RcFixture {};
struct Mask : ejt::RcFixture {};

void run_steps(const std::vector<step> &steps, const std::string &path, int nkeys,
               int (*op)(const step &))
{
    std::string before = ejt::slurp(path);
    ino_t ino = ejt::inode(path);
    for (size_t i = 0; i < steps.size(); ++i) {
        const step &s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + " mode " + std::to_string(s.mode) + " " +
                     (s.k1 ? std::string(s.k1).substr(0, 12) : "null") + " | " + (s.k2 ? s.k2 : "null"));
        derr_clear();
        EXPECT_EQ(op(s), s.result);
        EXPECT_EQ(derr_get(), s.err);
        if (s.rewrite) {
            EXPECT_EQ(ejt::slurp(path), ejt::rcfile(nkeys, s.file));
        } else {
            EXPECT_EQ(ejt::slurp(path), before);
            EXPECT_EQ(ejt::inode(path), ino);
        }
        before = ejt::slurp(path);
        ino = ejt::inode(path);
    }
}

TEST_F(Priority, OperationSequenceAndFileAfterEach)
{
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    EXPECT_FALSE(ejt::exists(pri));
    const std::vector<step> steps = {
        {1, "that", "cjs", nullptr, 0, 0, true, {{"that", "cjs"}}},
        {1, "run", "vi", nullptr, 0, 0, true, {{"run", "vi"}, {"that", "cjs"}}},
        // An existing pair moves to the front; the file is not rewritten.
        {1, "that", "cjs", nullptr, 0, 0, false, {}},
        // The new order reaches the file with the next real change.
        {1, "go", "ppt", nullptr, 0, 0, true, {{"go", "vt"}, {"that", "cjs"}, {"run", "vi"}}},
        {3, "go", "vt", nullptr, 1, 0, false, {}},
        {3, "go", "pst", nullptr, 1, 0, false, {}},
        {3, "go", "ppt", nullptr, 1, 0, false, {}},
        {3, "go", "vi", nullptr, 0, 0, false, {}},
        {3, "run", "vi", nullptr, 1, 0, false, {}},
        {2, "that", "cjs", nullptr, 0, 0, true, {{"run", "vi"}, {"go", "vt"}}},
        // Nothing deleted: no rewrite.
        {2, "that", "cjs", nullptr, 0, 0, false, {}},
        // Keys longer than their fields: refused, never found.
        {1, L256.c_str(), "n", nullptr, -1, 400, false, {}},
        {3, L256.c_str(), "n", nullptr, 0, 0, false, {}},
        {1, "x", "abcdefgh", nullptr, -1, 400, false, {}},
        {1, "x", "ppabcdefg", nullptr, -1, 400, false, {}},
        {1, L255.c_str(), "n", nullptr, 0, 0, true, {{L255, "n"}, {"run", "vi"}, {"go", "vt"}}},
        {1, "x", "ppabcdef", nullptr, 0, 0, true, {{"x", "vabcdef"}, {L255, "n"}, {"run", "vi"}, {"go", "vt"}}},
        {2, "x", "vabcdef", nullptr, 0, 0, true, {{L255, "n"}, {"run", "vi"}, {"go", "vt"}}},
        {0, "run", "vi", nullptr, -1, 0, false, {}},
        {5, "run", "vi", nullptr, -1, 0, false, {}},
        {4, nullptr, nullptr, nullptr, 0, 0, false, {}},
    };
    run_steps(steps, pri, RC_PRI, [](const step &s) { return prd_op(s.mode, s.k1, s.k2); });
    EXPECT_EQ(prd_count(), 3);
}

TEST_F(Mask, OperationSequenceAndFileAfterEach)
{
    ASSERT_EQ(maskdic_open(), -6);
    EXPECT_EQ(std::string(maskdic_path()), mask);
    EXPECT_FALSE(ejt::exists(mask));
    const std::vector<step> steps = {
        // The first change creates the file on the user path.
        {2, "no", "adv", "", 0, 0, true, {{"no", "adv", ""}}},
        {2, "no", "adv", nullptr, 0, 0, false, {}},
        {2, "well", "adv", "x", 0, 0, true, {{"well", "adv", "x"}, {"no", "adv", ""}}},
        // Mode 4 takes any key 3, mode 5 only the exact triple.
        {4, "well", "adv", "zz", 1, 0, false, {}},
        {5, "well", "adv", "zz", 0, 0, false, {}},
        {5, "well", "adv", "x", 1, 0, false, {}},
        {4, "no", "adv", "q", 1, 0, false, {}},
        {5, "no", "adv", nullptr, 1, 0, false, {}},
        {4, "no", "n", nullptr, 0, 0, false, {}},
        // A delete with another key 3 deletes nothing.
        {3, "well", "adv", "y", 0, 0, false, {}},
        {3, "well", "adv", "x", 0, 0, true, {{"no", "adv", ""}}},
        // No part-of-speech rewrite here.
        {2, "go", "ppt", "", 0, 0, true, {{"go", "ppt", ""}, {"no", "adv", ""}}},
        {5, "go", "vt", "", 0, 0, false, {}},
        {2, "x", "abcdefgh", "", -1, 400, false, {}},
        {2, "x", "v", "abcdefgh", -1, 400, false, {}},
        {2, L250.c_str(), "abcdef", "", -1, 400, false, {}},
        {4, L250.c_str(), "abcdef", "", 0, 0, false, {}},
        {2, L249.c_str(), "abcdef", "abcdefg", 0, 0, true,
         {{L249, "abcdef", "abcdefg"}, {"go", "ppt", ""}, {"no", "adv", ""}}},
        {1, "no", "adv", "", -1, 0, false, {}},
        {7, "no", "adv", "", -1, 0, false, {}},
        {6, nullptr, nullptr, nullptr, 0, 0, false, {}},
    };
    run_steps(steps, mask, RC_MASK, [](const step &s) { return maskdic_op(s.k1, s.k2, s.k3, s.mode); });
    EXPECT_EQ(maskdic_count(), 3);
}

TEST_F(Mask, FoundAlongTheUserPath)
{
    ejt::tmpdir other;
    ejt::write_file(other / "ejmask.dic", ejt::rcfile(RC_MASK, {{"no", "adv", ""}, {"those", "np", ""}}));
    std::string list = dir.str() + ";" + other.str();
    setenv("EJPATH_USER", list.c_str(), 1);
    EXPECT_EQ(maskdic_open(), 0);
    EXPECT_EQ(std::string(maskdic_path()), other / "ejmask.dic");
    EXPECT_EQ(maskdic_count(), 2);
    EXPECT_EQ(maskdic_op("those", "np", nullptr, 4), 1);
    EXPECT_EQ(maskdic_op("those", "det", nullptr, 4), 0);
    maskdic_setready(1);
    EXPECT_EQ(maskdic_ready(), 1);
    maskdic_close();
    EXPECT_EQ(maskdic_ready(), 0);
    EXPECT_EQ(maskdic_count(), 0);
    EXPECT_EQ(maskdic_op("those", "np", nullptr, 4), 0);
}

// Files of n pairs w0 (most recent) .. w<n-1>.
entries words(int n)
{
    entries e;
    for (int i = 0; i < n; ++i)
        e.push_back({"w" + std::to_string(i), "n"});
    return e;
}

TEST_F(Priority, AnAdditionAtTheLimitEvictsTheLeastRecent)
{
    struct limitcase {
        int before;  // records in the file
        int kept;    // of them, kept after the addition
    };
    for (const limitcase &c : {limitcase{999, 999}, limitcase{1000, 999}, limitcase{1005, 999}}) {
        SCOPED_TRACE(c.before);
        ejt::write_file(pri, ejt::rcfile(RC_PRI, words(c.before)));
        ASSERT_EQ(prd_open(pri.c_str()), 0);
        EXPECT_EQ(prd_count(), c.before);
        EXPECT_EQ(prd_op(1, "new", "n"), 0);
        entries want = words(c.kept);
        want.insert(want.begin(), {"new", "n"});
        EXPECT_EQ(ejt::slurp(pri), ejt::rcfile(RC_PRI, want));
        EXPECT_EQ(prd_count(), c.kept + 1);
        EXPECT_EQ(prd_op(3, ("w" + std::to_string(c.before - 1)).c_str(), "n"), c.kept == c.before ? 1 : 0);
        prd_close();
    }
}

// Reader cases on priority files.
struct readcase {
    const char *name;
    std::string bytes;
    int count;      // entries loaded
    bool countmsg;  // the trailer's count differs from the records read
    const char *damage = "";  // what the failure log says is wrong ("": nothing)
};

std::string cut(std::string s, size_t n) { return s.substr(0, s.size() - n); }

std::vector<readcase> prdreads()
{
    entries four = {{"that", "cjs"}, {"run", "vi"}, {"light", "adj"}, {"open", "vt"}};
    std::string recs = ejt::rcfile(RC_PRI, four);
    recs = cut(recs, 4);
    std::string big5 = recs + ejt::rcrec(RC_PRI, {"play", "vi"}) + std::string("\0\0\0\x05", 4);
    std::string big4 = recs + ejt::rcrec(RC_PRI, {"play", "vi"}) + std::string("\0\0\0\x04", 4);
    // A record header that promises more bytes than lie before the trailer.
    std::string into = recs + ejt::rcrec(RC_PRI, {"playing", "vi"}).substr(0, 12) + ejt::le32(5);
    // Key 1 longer than the record's keys.
    std::string badk1 = ejt::rcrec(RC_PRI, {"that", "cjs"});
    std::string k1rec = ejt::rcrec(RC_PRI, {"run", "vi"});
    k1rec[4] = 9;
    std::string k1 = badk1 + k1rec + ejt::rcrec(RC_PRI, {"open", "vt"}) + ejt::le32(3);
    // The second byte of a two-byte character lost: the record takes the
    // next record's first byte (a NUL) as its part of speech.
    std::string cutword = ejt::rcfile(RC_PRI, {{"that", "cjs"}, {"\xc7\xad", "n"}, {"open", "vt"}});
    cutword.erase(15 + PRD_HDR + 1, 1);
    return {
        {"trailer 5 with 4 records", recs + ejt::le32(5), 4, true, "trailer counts 5 records, 4 read"},
        {"trailer 4 with 4 records", recs + ejt::le32(4), 4, false},
        {"big-endian trailer 00 00 00 05", big5, 5, false},
        {"big-endian trailer 00 00 00 04 with 5", big4, 5, true, "trailer counts 4 records, 5 read"},
        {"empty file", "", 0, false},
        {"one byte", "\x01", 0, false, "cut short: 1 byte, no whole trailer"},
        {"trailer alone", ejt::le32(0), 0, false},
        {"a trailer alone that counts 3", ejt::le32(3), 0, false, "trailer counts 3 records, 0 read"},
        {"record reaching into the trailer", into, 4, true, "12 bytes after record 4 are not read"},
        {"key-1 length above n", k1, 1, true, "27 bytes after record 1 are not read"},
        {"part of speech too long", ejt::rcfile(RC_PRI, {{"a", "n"}, {"b", "abcdefgh"}, {"c", "n"}}), 1, true,
         "27 bytes after record 1 are not read"},
        {"repeated record", ejt::rcfile(RC_PRI, {{"a", "n"}, {"b", "n"}, {"a", "n"}}), 2, false},
        {"participle code read as verb", ejt::rcfile(RC_PRI, {{"go", "psi"}, {"go", "vi"}}), 1, false},
        {"trailer cut to three bytes", std::string("\0\0\0", 3), 0, false, "cut short: 3 bytes, no whole trailer"},
        {"a word byte flipped to a lone high byte",
         ejt::rcfile(RC_PRI, {{"that", "cjs"}, {"r\xf5n", "vi"}, {"open", "vt"}}), 1, true,
         "record 2: a key is not EUC-JP text; 27 bytes after record 1 are not read"},
        {"a control byte in a word", ejt::rcfile(RC_PRI, {{"that", "cjs"}, {"ru\x0en", "vi"}}), 1, true,
         "record 2: a key is not EUC-JP text; 14 bytes after record 1 are not read"},
        {"a part-of-speech byte flipped to a high byte",
         ejt::rcfile(RC_PRI, {{"that", "cjs"}, {"run", "v\xe9"}, {"open", "vt"}}), 1, true,
         "record 2: its part of speech is no part-of-speech code; 27 bytes after record 1 are not read"},
        {"a part of speech with a blank", ejt::rcfile(RC_PRI, {{"run", "v i"}}), 0, true,
         "record 1: its part of speech is no part-of-speech code; 14 bytes after record 0 are not read"},
        {"a byte cut from a Japanese word", cutword, 1, true,
         "record 2: its part of speech is no part-of-speech code; 24 bytes after record 1 are not read"},
        {"Japanese words read", ejt::rcfile(RC_PRI, {{"\xc7\xad", "n"}, {"\x8e\xb1\x8f\xb0\xa1", "n"}}), 2, false},
    };
}

TEST_F(Priority, ReaderTakesWholeRecordsBeforeTheTrailer)
{
    dtracesw = 1;
    for (const readcase &c : prdreads()) {
        SCOPED_TRACE(c.name);
        ejt::write_file(pri, c.bytes);
        derr_clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(prd_open(pri.c_str()), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(derr_get(), 0);
        EXPECT_EQ(prd_count(), c.count);
        EXPECT_EQ(err == "priodic. (entry number error)\n", c.countmsg) << err;
        prd_close();
    }
    // The records read before a damaged one stay, in order.
    ejt::write_file(pri, prdreads()[9].bytes);
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    EXPECT_EQ(prd_op(3, "that", "cjs"), 1);
    EXPECT_EQ(prd_op(3, "open", "vt"), 0);
    ejt::write_file(pri, prdreads()[12].bytes);
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    EXPECT_EQ(prd_op(3, "go", "vi"), 1);
}

// A file damaged where its structure shows it (cut short, records that
// do not end at the trailer or are not as many as it counts) opens with
// the entries read before the damage, no error, and one line in the
// failure log naming the file and the damage; a sound file adds none.
TEST_F(Priority, ADamagedFileIsNamedInTheFailureLog)
{
    std::string log = dir / "init.log";
    setenv("INIT_LOG_FILE", log.c_str(), 1);
    for (const readcase &c : prdreads()) {
        SCOPED_TRACE(c.name);
        ejt::write_file(pri, c.bytes);
        std::remove(log.c_str());
        derr_clear();
        EXPECT_EQ(prd_open(pri.c_str()), 0);
        EXPECT_EQ(derr_get(), 0);
        EXPECT_EQ(prd_count(), c.count);
        std::string used = c.count == 0   ? "none of it is used"
                           : c.count == 1 ? "the 1 entry read is used"
                                          : "the " + std::to_string(c.count) + " entries read are used";
        EXPECT_EQ(ejt::slurp(log),
                  *c.damage ? pri + "\tpriority dictionary damaged (" + c.damage + "); " + used + "\n" : "");
        prd_close();
    }
    // A sound file written by a change after a damaged one was read.
    ejt::write_file(pri, prdreads()[0].bytes);
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    ASSERT_EQ(prd_op(1, "new", "n"), 0);
    prd_close();
    std::remove(log.c_str());
    ASSERT_EQ(prd_open(pri.c_str()), 0);
    EXPECT_EQ(prd_count(), 5);
    EXPECT_EQ(ejt::slurp(log), "");
    prd_close();
    unsetenv("INIT_LOG_FILE");
}

TEST_F(Mask, ReaderStopsAtARecordWhoseKeyEndsContradictIt)
{
    std::string good = ejt::rcrec(RC_MASK, {"no", "adv", ""});
    std::string ends = ejt::rcrec(RC_MASK, {"well", "adv", "x"});
    ends[2] = 8;  // end of key 1 beyond the end of key 2
    std::string past = ejt::rcrec(RC_MASK, {"well", "adv", "x"});
    past[3] = 9;  // end of key 2 beyond the keys
    struct mcase {
        const char *name;
        std::string bytes;
        int count;
        const char *damage;  // in the failure log ("": none)
    } cases[] = {
        {"end 1 beyond end 2", good + ends + good + ejt::le32(3), 1, "21 bytes after record 1 are not read"},
        {"end 2 beyond n", good + past + ejt::le32(2), 1, "12 bytes after record 1 are not read"},
        {"key 3 too long", good + ejt::rcrec(RC_MASK, {"a", "n", "abcdefgh"}) + ejt::le32(2), 1,
         "14 bytes after record 1 are not read"},
        {"keys 1 and 2 too long", good + ejt::rcrec(RC_MASK, {L250, "abcdef", ""}) + ejt::le32(2), 1,
         "260 bytes after record 1 are not read"},
        {"three good ones", ejt::rcfile(RC_MASK, {{"no", "adv", ""}, {"a", "n", "k"}, {"a", "n", "j"}}), 3, ""},
        {"half-width katakana lead without its second byte",
         good + ejt::rcrec(RC_MASK, {"\x8e" "A", "n", ""}) + good + ejt::le32(3), 1,
         "record 2: a key is not EUC-JP text; 16 bytes after record 1 are not read"},
        {"a high byte in key 3", good + ejt::rcrec(RC_MASK, {"a", "n", "\xa4"}) + ejt::le32(2), 1,
         "record 2: a key is not EUC-JP text; 7 bytes after record 1 are not read"},
        {"a part of speech with a control byte", good + ejt::rcrec(RC_MASK, {"well", "ad\x01", ""}) + ejt::le32(2),
         1, "record 2: its part of speech is no part-of-speech code; 11 bytes after record 1 are not read"},
    };
    std::string log = dir / "init.log";
    setenv("INIT_LOG_FILE", log.c_str(), 1);
    for (const mcase &c : cases) {
        SCOPED_TRACE(c.name);
        ejt::write_file(mask, c.bytes);
        std::remove(log.c_str());
        EXPECT_EQ(maskdic_open(), 0);
        EXPECT_EQ(maskdic_count(), c.count);
        EXPECT_EQ(maskdic_op("no", "adv", "", 5), 1);
        EXPECT_EQ(ejt::slurp(log), *c.damage ? mask + "\tmask dictionary damaged (" + c.damage + "); the " +
                                                   std::to_string(c.count) + " entr" + (c.count == 1 ? "y read is" : "ies read are") + " used\n"
                                             : "");
        maskdic_close();
    }
    unsetenv("INIT_LOG_FILE");
}

// A front end under test: opening, a change, a look-up and its codes.
struct front {
    const char *name;
    std::string (*path)(ejt::RcFixture *);
    int (*open)(ejt::RcFixture *);
    int (*add)(const char *, const char *);
    int (*look)(const char *, const char *);
    int (*sync)();
    int nkeys;
    int err_read, err_write, err_closed;
};

// Test names and messages show the front end by name.
void PrintTo(const front &f, std::ostream *os) { *os << f.name; }

const front fronts[] = {
    {"priority", [](ejt::RcFixture *f) { return f->pri; },
     [](ejt::RcFixture *f) { return prd_open(f->pri.c_str()); },
     [](const char *a, const char *b) { return prd_op(1, a, b); },
     [](const char *a, const char *b) { return prd_op(3, a, b); }, [] { return prd_op(4, nullptr, nullptr); },
     RC_PRI, 231, 416, 231},
    {"mask", [](ejt::RcFixture *f) { return f->mask; },
     [](ejt::RcFixture *) {
         int r = maskdic_open();
         return r == -6 ? 0 : r;
     },
     [](const char *a, const char *b) { return maskdic_op(a, b, "", 2); },
     [](const char *a, const char *b) { return maskdic_op(a, b, "", 5); },
     [] { return maskdic_op(nullptr, nullptr, nullptr, 6); }, RC_MASK, 312, 413, 413},
};

struct Both : ejt::RcFixture, ::testing::WithParamInterface<front> {
    std::string file() { return GetParam().path(this); }
    entries one(const char *a, const char *b)
    {
        return GetParam().nkeys == RC_PRI ? entries{{a, b}} : entries{{a, b, ""}};
    }
};

// Keys that the reader would not take back are never written: the change
// fails with 400 and leaves no file; a look-up does not find them.
TEST_P(Both, KeysThatAreNotTextAreRefused)
{
    ASSERT_EQ(GetParam().open(this), 0);
    const struct {
        const char *word, *pos;
    } cases[] = {{"r\xf5n", "vi"}, {"ru\x01n", "vi"}, {"run", "v\xe9"}, {"run", "v i"}, {"\xc7", "n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word + std::string(" ") + c.pos);
        derr_clear();
        EXPECT_EQ(GetParam().add(c.word, c.pos), -1);
        EXPECT_EQ(derr_get(), 400);
        EXPECT_EQ(GetParam().look(c.word, c.pos), 0);
    }
    EXPECT_FALSE(ejt::exists(file()));
    EXPECT_EQ(GetParam().add("\xc7\xad", "n"), 0);
    EXPECT_EQ(GetParam().look("\xc7\xad", "n"), 1);
}

TEST_P(Both, InjectedWriteFailureLeavesTheFileAndTheTable)
{
    const front &f = GetParam();
    ejt::write_file(file(), ejt::rcfile(f.nkeys, one("no", "adv")));
    ASSERT_GE(f.open(this), 0);
    for (plat_call c : {PLAT_FSYNC, PLAT_RENAME, PLAT_WRITE, PLAT_OPEN}) {
        SCOPED_TRACE(static_cast<int>(c));
        std::string before = ejt::slurp(file());
        ino_t ino = ejt::inode(file());
        derr_clear();
        plat_inject_fail(c, 1, EIO);
        EXPECT_EQ(f.add("well", "adv"), -1);
        plat_inject_reset();
        EXPECT_EQ(derr_get(), f.err_write);
        EXPECT_EQ(ejt::slurp(file()), before);
        EXPECT_EQ(ejt::inode(file()), ino);
        // The table holds what the file holds.
        EXPECT_EQ(f.look("well", "adv"), 0);
        EXPECT_EQ(f.look("no", "adv"), 1);
    }
    // No temporary is left beside the file.
    int n = 0;
    for (auto &e : std::filesystem::directory_iterator(dir.path))
        n += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(n, 1);
    derr_clear();
    EXPECT_EQ(f.add("well", "adv"), 0);
    EXPECT_EQ(derr_get(), 0);
    EXPECT_EQ(f.look("well", "adv"), 1);
}

TEST_P(Both, OutOfMemoryForAnEntry)
{
    const front &f = GetParam();
    ASSERT_GE(f.open(this), 0);
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(f.add("well", "adv"), -1);
    plat_inject_reset();
    EXPECT_EQ(derr_get(), 101);
    EXPECT_FALSE(ejt::exists(file()));
    EXPECT_EQ(f.look("well", "adv"), 0);
}

TEST_P(Both, AfterAFailedOpenLookupsAndRereadsAnswer0AndChangesFail)
{
    const front &f = GetParam();
    // A file larger than any table is not read.
    ejt::write_file(file(), ejt::rcfile(f.nkeys, one("no", "adv")));
    std::filesystem::resize_file(file(), size_t{17} << 20);
    int rc = f.open(this);
    EXPECT_EQ(rc, f.nkeys == RC_PRI ? f.err_read : -1);
    EXPECT_EQ(derr_get(), f.err_read);
    EXPECT_EQ(f.look("no", "adv"), 0);
    EXPECT_EQ(f.sync(), 0);
    derr_clear();
    EXPECT_EQ(f.add("well", "adv"), -1);
    EXPECT_EQ(derr_get(), f.err_closed);
    EXPECT_EQ(ejt::slurp(file()).size(), size_t{17} << 20);
}

// A fault inside a change while the writer lock is held: the guard's
// release of every lock leaves nothing behind, and the next change starts
// from the file, not from the half-made table.
TEST_P(Both, AfterAFaultHoldingTheWriterLockTheNextChangeSucceeds)
{
    if (!plat_guard_enabled())
        GTEST_SKIP() << "faults are not caught in this build";
    const front &f = GetParam();
    ASSERT_GE(f.open(this), 0);
    ASSERT_EQ(f.add("no", "adv"), 0);
    plat_vfs_cur.fsync = [](int) -> int {
        static void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile char *>(page) = 1;  // a real access violation
        return 0;
    };
    bool done = plat_guarded([&] { f.add("well", "adv"); });
    plat_vfs_cur = plat_vfs_default;
    EXPECT_FALSE(done);
    dlk_release_all();
    derr_clear();
    EXPECT_EQ(f.add("so", "adv"), 0);
    EXPECT_EQ(derr_get(), 0);
    entries want = f.nkeys == RC_PRI ? entries{{"so", "adv"}, {"no", "adv"}}
                                     : entries{{"so", "adv", ""}, {"no", "adv", ""}};
    EXPECT_EQ(ejt::slurp(file()), ejt::rcfile(f.nkeys, want));
    EXPECT_EQ(f.look("well", "adv"), 0);
}

TEST_P(Both, AHoldLeftByAnAbandonedCallIsGivenBackByTheReleaseOfAll)
{
    const front &f = GetParam();
    ASSERT_GE(f.open(this), 0);
    int kind = f.nkeys == RC_PRI ? RWLK_PRI : RWLK_MASK;
    ASSERT_EQ(rwlk_lock(kind, file().c_str(), 1), 0);
    EXPECT_EQ(f.add("no", "adv"), -1);
    EXPECT_EQ(derr_get(), 104);
    dlk_release_all();
    derr_clear();
    EXPECT_EQ(f.add("no", "adv"), 0);
    EXPECT_EQ(derr_get(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, Both, ::testing::ValuesIn(fronts),
                         [](const auto &i) { return std::string(i.param.name); });

} // namespace
